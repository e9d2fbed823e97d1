// A pool of worker threads that each run one job at a time.
//
// Contract: there is no job queue. run hands the job to an idle worker, starts a new worker
// when none is idle and the pool is below its maximum, and otherwise refuses: it logs
// "No threads available" on channel "ThreadPool" and answers null, so the caller must be ready
// for that. Every 32nd request trims workers idle for idle_time seconds or more, never below
// the minimum. Requests may come from any thread; the pool lock is always taken before a
// worker's lock. Jobs run outside every lock. A released worker ends after its current job and
// deletes itself on its own thread.
//
// A test mode, set_inline_jobs, runs each job handed to run on the calling thread instead (a
// worker is still reserved for it and is idle again when run returns), so that a run of the game
// can be repeated with every job in a known order. A job that only ends when asked to (a stream's
// loop) goes through run_endless, which always takes a worker of its own; one that can wait
// behind every other thread goes through run_background, on a worker outside the list.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/mt/mt_Event.h"
#include "Core/base/Mutex.h"
#include "Core/mt/mt_Thread.h"
#include "Core/base/Types.h"

namespace tarnel::mt {

class ThreadPool {
public:
    class Worker : public Runnable {
    public:
        Worker(const char* name, int stack_size);
        ~Worker() override;

        // Starts the worker's thread and returns once its loop runs.
        void start();
        // Takes an idle worker for a job: clears idle and resets done.
        void reserve();
        // Hands a reserved worker its job at the given thread priority and wakes it.
        void assign(int priority, Runnable* job);
        // Seconds since the end of the last job (or since construction).
        int idle_seconds();
        // Ends the worker: after its current job when busy, at once when its thread does not run.
        void release();
        bool is_idle();
        // Waits until the current job has ended.
        void wait_done() { done.wait(); }
        // Runs a reserved worker's job on the calling thread and makes the worker idle again.
        void run_here(Runnable* job);

        // The worker loop (on the worker's own thread).
        void run() override;

        // The end of a job: idle again and done signalled (under lock).
        void finish_job();

        bool _idle = true;
        // Ends after its job (a background worker, in no pool's list).
        bool _retire = false;
        i64 idle_since = 0;
        Runnable* _target = nullptr;
        CharBuffer<16> name;
        Thread thread;
        Event wake;
        Event done;
        Event started;
        Mutex lock;
    };

    // Starts min_capacity workers; asserts min_capacity >= 1, max_capacity >= min_capacity and
    // idle_time > 0.
    ThreadPool(const char* name, int min_capacity, u32 max_capacity, int idle_time, int stack_size);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs job on a worker at normal priority (on the calling thread in the inline mode); the
    // worker, or null when the pool is full.
    Worker* run(Runnable* job);
    // As run, but always on a worker's thread: for a job that runs until it is asked to stop.
    Worker* run_endless(Runnable* job);
    // Runs job at the lowest priority on a worker of its own that ends with it (a thread whose
    // priority was lowered cannot take it back without privileges): work nobody waits for soon,
    // such as a start-up's probe. On the calling thread in the inline mode. False when no thread
    // could start.
    bool run_background(Runnable* job);
    // An idle worker, reserved for the caller, or null when the pool is full.
    Worker* acquire_worker();

    u32 worker_count();

    // The inline mode of every pool (tests): off at start.
    static void set_inline_jobs(bool on);
    static bool inline_jobs();

    CharBuffer<16> name;
    int min_capacity = 1;
    u32 max_capacity = 1;
    int idle_time = 1;
    u32 created = 0;
    u32 acquire_count = 0;
    int stack_size = 0;
    Array<Worker*> workers;
    Mutex lock;

private:
    Worker* create_worker();
    void trim();
};

// The default pool "default" (2 to 16 workers, 60 seconds idle time), created on first use and
// destroyed at program exit.
ThreadPool* default_pool();

} // namespace tarnel::mt
