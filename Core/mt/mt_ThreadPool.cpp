/*
 * Hands jobs to reusable threads without queueing them. A request goes through acquire_worker,
 * which picks or starts a worker and reserves it under the pool lock; assign then stores the job
 * and signals wake, and the worker's loop runs it and marks itself idle again through finish_job.
 * A null job is the order to end, which is how release stops a worker. Background jobs bypass the
 * list and get a worker that ends with its job. In the inline mode run and run_background call the
 * job on the requesting thread.
 */
#include "Core/mt/mt_ThreadPool.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include <atomic>
#include <ctime>
#include <new>

namespace tarnel::mt {

namespace {

// One flag for all pools; atomic because requests read it without holding a lock.
std::atomic<bool> g_inline_jobs{false};

i64 pool_calendar_seconds()
{
    return i64(std::time(nullptr));
}

} // namespace

// ---- Worker

ThreadPool::Worker::Worker(const char* worker_name, int worker_stack_size)
    : name(worker_name), thread(worker_name), wake(true), done(false), started(true)
{
    TARNEL_ASSERT(worker_stack_size >= 0);
    thread.set_stack_size(worker_stack_size > 0 ? u32(worker_stack_size) : 0u);
    // Idle time counts from here, so a worker that never had a job can age and be trimmed as well.
    idle_since = pool_calendar_seconds();
}

ThreadPool::Worker::~Worker() = default;

void ThreadPool::Worker::start()
{
    thread.start(this);
    // Without a thread nobody would signal started.
    if (thread.handle != nullptr)
        started.wait();
}

void ThreadPool::Worker::reserve()
{
    ScopedLock guard(lock);
    TARNEL_ASSERT(_idle);
    _idle = false;
    // Reset before the job is handed over, so that wait_done cannot return on the signal left by
    // the previous job.
    done.reset();
}

void ThreadPool::Worker::assign(int job_priority, Runnable* job)
{
    ScopedLock guard(lock);
    TARNEL_ASSERT(_target == 0);
    // Job and priority are set before the wake, since the loop reads the job as soon as it passes
    // wake. The event keeps its signal, so a wake sent before the loop waits is not lost.
    _target = job;
    thread.set_priority(job_priority);
    wake.signal();
}

int ThreadPool::Worker::idle_seconds()
{
    ScopedLock guard(lock);
    return int(pool_calendar_seconds() - idle_since);
}

bool ThreadPool::Worker::is_idle()
{
    ScopedLock guard(lock);
    return _idle;
}

void ThreadPool::Worker::release()
{
    bool running;
    {
        ScopedLock guard(lock);
        _target = nullptr;
        // Kept in a local because the worker may be gone once the lock is dropped. A worker in the
        // middle of a job finds wake signalled when it comes back to the loop, reads a null job
        // and ends.
        running = thread.is_running();
        // The loop may delete this worker as soon as it sees the wake: signal last.
        if (running)
            wake.signal();
    }
    if (!running)
        delete this;
}

void ThreadPool::Worker::run()
{
    started.signal();
    for (;;) {
        wake.wait();
        Runnable* job;
        {
            ScopedLock guard(lock);
            job = _target;
        }
        if (job == nullptr)
            break;
        job->run();
        ScopedLock guard(lock);
        finish_job();
        // Per-thread objects made by one job are destroyed here, so the next job on this worker
        // starts without them.
        release_current_context();
        if (_retire)
            break;
        // The job may have renamed the thread or changed its priority through Thread::current, so
        // both are put back.
        thread.set_name(name.c_str());
        thread.set_priority(0);
    }
    // Both ways out of the loop have dropped the worker's lock by now, which matters because the
    // mutex is destroyed with the object.
    delete this;
}

void ThreadPool::Worker::finish_job()
{
    // The job is cleared and the worker marked idle before done is signalled. assign asserts that
    // no job is left over from the last run.
    _target = nullptr;
    idle_since = pool_calendar_seconds();
    _idle = true;
    done.signal();
}

void ThreadPool::Worker::run_here(Runnable* job)
{
    job->run();
    ScopedLock guard(lock);
    finish_job();
}

// ---- Pool

ThreadPool::ThreadPool(const char* pool_name, int min_count, u32 max_count, int idle_seconds, int worker_stack_size)
    : name(pool_name), min_capacity(min_count), max_capacity(max_count), idle_time(idle_seconds),
      stack_size(worker_stack_size)
{
    TARNEL_ASSERT(min_capacity >= 1 && max_capacity >= u32(min_capacity) && idle_time > 0);
    ScopedLock guard(lock);
    for (int i = 0; i < min_capacity; ++i) {
        Worker* w = create_worker();
        if (w == nullptr)
            break;
        w->start();
        // A failed start leaves the pool with fewer workers than its minimum; acquire_worker
        // starts more when they are needed.
        if (!w->thread.is_running()) {
            delete w;
            log::error("ThreadPool", "cannot start a worker thread\n");
            break;
        }
        workers.push_back(w, 8);
    }
}

ThreadPool::~ThreadPool()
{
    ScopedLock guard(lock);
    // Does not wait for the workers: each one ends and deletes itself, so the pool just forgets
    // the pointers.
    for (Worker* w : workers)
        w->release();
    workers.clear();
}

ThreadPool::Worker* ThreadPool::create_worker()
{
    // The counter is plain, so callers hold the pool lock. The first worker is named "[#000001]".
    ++created;
    CharBuffer<16> worker_name;
    worker_name.format("[#%06d]", int(created));
    return new (std::nothrow) Worker(worker_name.c_str(), stack_size);
}

ThreadPool::Worker* ThreadPool::run(Runnable* job)
{
    Worker* w = acquire_worker();
    if (w != nullptr && inline_jobs())
        w->run_here(job);
    else if (w != nullptr)
        w->assign(0, job);
    return w;
}

ThreadPool::Worker* ThreadPool::run_endless(Runnable* job)
{
    Worker* w = acquire_worker();
    if (w != nullptr)
        w->assign(0, job);
    return w;
}

bool ThreadPool::run_background(Runnable* job)
{
    if (inline_jobs()) {
        job->run();
        return true;
    }
    Worker* w = nullptr;
    {
        // The lock covers the creation alone; start waits for the new thread and would hold up
        // other requests.
        ScopedLock guard(lock);
        w = create_worker();
    }
    if (w == nullptr)
        return false;
    // Set before the thread starts, so the loop can read it without a race.
    w->_retire = true;
    w->start();
    if (!w->thread.is_running()) {
        delete w;
        log::error("ThreadPool", "cannot start a worker thread, ignoring request\n");
        return false;
    }
    w->reserve();
    // From here on the worker may already have run the job and deleted itself, so w must not be
    // used again. That is why the answer is a bool and not the worker.
    w->assign(PriorityLowest, job);
    return true;
}

void ThreadPool::set_inline_jobs(bool on) { g_inline_jobs.store(on); }

bool ThreadPool::inline_jobs() { return g_inline_jobs.load(); }

ThreadPool::Worker* ThreadPool::acquire_worker()
{
    ScopedLock guard(lock);
    // The first 31 requests see the values 0 to 30 and the 32nd sees 31; trim sets the count back
    // to 0.
    if (acquire_count++ == 31)
        trim();

    Worker* found = nullptr;
    for (Worker* w : workers) {
        if (w->is_idle()) {
            found = w;
            break;
        }
    }
    if (found == nullptr) {
        // Background workers are not in the list and do not count towards the maximum.
        if (workers.count() >= max_capacity) {
            log::error("ThreadPool", "No threads available\n");
            return nullptr;
        }
        found = create_worker();
        if (found == nullptr)
            return nullptr;
        if (workers.push_back(found, 8) < 0) {
            delete found;
            return nullptr;
        }
        found->start();
        if (!found->thread.is_running()) {
            workers.erase(workers.count() - 1);
            delete found;
            log::error("ThreadPool", "cannot start a worker thread, ignoring request\n");
            return nullptr;
        }
    }
    // Still under the pool lock, so two requests cannot pick the same idle worker.
    found->reserve();
    return found;
}

u32 ThreadPool::worker_count()
{
    ScopedLock guard(lock);
    return workers.count();
}

// Called with the pool lock held. With a minimum of 2, one busy worker and three old ones, keep is
// 1 and is raised to 2; kept starts at 1, so the first old worker stays and the other two are
// released. Young workers all stay, since keep is never below busy plus young.
void ThreadPool::trim()
{
    acquire_count = 0;
    const u32 total = workers.count();
    if (total <= u32(min_capacity > 0 ? min_capacity : 0))
        return;

    Array<Worker*> young;
    Array<Worker*> old;
    Array<Worker*> busy;
    for (Worker* w : workers) {
        if (!w->is_idle())
            busy.push_back(w, 8);
        else if (w->idle_seconds() < idle_time)
            young.push_back(w, 8);
        else
            old.push_back(w, 8);
    }
    u32 keep = busy.count() + young.count();
    if (keep < u32(min_capacity))
        keep = u32(min_capacity);

    workers.clear();
    u32 kept = busy.count();
    for (Worker* w : young) {
        if (kept < keep) {
            workers.push_back(w, 8);
            ++kept;
        } else {
            w->release();
        }
    }
    for (Worker* w : old) {
        if (kept < keep) {
            workers.push_back(w, 8);
            ++kept;
        } else {
            w->release();
        }
    }
    // Busy workers go to the end, so the search in acquire_worker meets the idle ones first.
    for (Worker* w : busy)
        workers.push_back(w, 8);
}

// ---- The default pool

namespace {

struct DefaultPoolHolder {
    ~DefaultPoolHolder()
    {
        ScopedLock guard(lock);
        delete pool;
        pool = nullptr;
    }
    ThreadPool* pool = nullptr;
    Mutex lock;
};

DefaultPoolHolder& default_pool_holder()
{
    static DefaultPoolHolder holder;
    return holder;
}

} // namespace

ThreadPool* default_pool()
{
    DefaultPoolHolder& holder = default_pool_holder();
    ScopedLock guard(holder.lock);
    // Checked under the holder's lock, so two first callers cannot create two pools. If the
    // allocation fails the answer is null and the next call tries again.
    if (holder.pool == nullptr)
        holder.pool = new (std::nothrow) ThreadPool("default", 2, 16, 60, 0);
    return holder.pool;
}

} // namespace tarnel::mt
