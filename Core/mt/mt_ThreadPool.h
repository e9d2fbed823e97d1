// A pool of worker threads that each run one job at a time.
//
// Contract: there is no job queue. run hands the job to an idle worker, starts a new worker
// when none is idle and the pool is below its maximum, and otherwise refuses: it logs
// "No threads available" on channel "ThreadPool" and answers null, so the caller must be ready
// for that. Every 32nd request trims workers idle for idle_time seconds or more, never below
// the minimum. Requests may come from any thread; the pool lock is always taken before a
// worker's lock. Jobs run outside every lock. A released worker ends after its current job and
// deletes itself on its own thread.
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

        // The worker loop (on the worker's own thread).
        void run() override;

        bool _idle = true;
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

    // Runs job on a worker at normal priority; the worker, or null when the pool is full.
    Worker* run(Runnable* job);
    // An idle worker, reserved for the caller, or null when the pool is full.
    Worker* acquire_worker();

    u32 worker_count();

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
