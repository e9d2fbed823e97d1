// Threads on Linux: detached pthreads whose state block is shared by the thread and its owner.
#include "Core/mt/mt_ThreadOs.h"
#include "Core/base/OsServices.h"
#include "Core/log/Crash.h"

#include <cerrno>
#include <climits>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnel::os {

// Shared by the owner and the thread; the last one to let go frees it.
struct ThreadHandle {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int refs = 2;
    bool ready = false;  // the thread knows its id
    bool go = false;     // the owner has finished setting it up
    bool running = true; // the entry has not returned
    pid_t tid = 0;
    ThreadEntry entry = nullptr;
    void* arg = nullptr;
};

namespace {

void thread_handle_release(ThreadHandle* h)
{
    pthread_mutex_lock(&h->lock);
    const int left = --h->refs;
    pthread_mutex_unlock(&h->lock);
    if (left == 0) {
        pthread_cond_destroy(&h->cond);
        pthread_mutex_destroy(&h->lock);
        delete h;
    }
}

void* thread_posix_start(void* arg)
{
    ThreadHandle* h = static_cast<ThreadHandle*>(arg);
    pthread_mutex_lock(&h->lock);
    h->tid = pid_t(syscall(SYS_gettid));
    h->ready = true;
    pthread_cond_broadcast(&h->cond);
    while (!h->go)
        pthread_cond_wait(&h->cond, &h->lock);
    pthread_mutex_unlock(&h->lock);

    // A fault on this thread, a stack overflow included, needs a stack of its own for the handler.
    crash_thread_enter();
    h->entry(h->arg);
    crash_thread_leave();

    pthread_mutex_lock(&h->lock);
    h->running = false;
    pthread_mutex_unlock(&h->lock);
    thread_handle_release(h);
    return nullptr;
}

// Windows-style priorities as nice values: each step is 5 nice levels.
int thread_priority_to_nice(int priority)
{
    if (priority <= -15)
        return 19;
    if (priority >= 15)
        return -20;
    int nice = -priority * 5;
    if (nice > 19)
        nice = 19;
    if (nice < -20)
        nice = -20;
    return nice;
}

} // namespace

ThreadHandle* thread_create(u32 stack_size, ThreadEntry entry, void* arg)
{
    ThreadHandle* h = new (std::nothrow) ThreadHandle;
    if (h == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    h->entry = entry;
    h->arg = arg;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) {
        const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        size_t size = (size_t(stack_size) + size_t(page) - 1) / size_t(page) * size_t(page);
        if (size < size_t(PTHREAD_STACK_MIN))
            size = size_t(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attr, size);
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &thread_posix_start, h);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        pthread_cond_destroy(&h->cond);
        pthread_mutex_destroy(&h->lock);
        delete h;
        errno = rc;
        return nullptr;
    }
    pthread_mutex_lock(&h->lock);
    while (!h->ready)
        pthread_cond_wait(&h->cond, &h->lock);
    pthread_mutex_unlock(&h->lock);
    return h;
}

void thread_go(ThreadHandle* h)
{
    if (h == nullptr)
        return;
    pthread_mutex_lock(&h->lock);
    h->go = true;
    pthread_cond_broadcast(&h->cond);
    pthread_mutex_unlock(&h->lock);
}

bool thread_is_running(const ThreadHandle* h)
{
    if (h == nullptr)
        return false;
    ThreadHandle* m = const_cast<ThreadHandle*>(h);
    pthread_mutex_lock(&m->lock);
    const bool running = m->running;
    pthread_mutex_unlock(&m->lock);
    return running;
}

void thread_close(ThreadHandle* h)
{
    if (h == nullptr)
        return;
    // A thread never let go would wait forever: let it run rather than leak it blocked.
    thread_go(h);
    thread_handle_release(h);
}

bool thread_set_priority(ThreadHandle* h, int priority)
{
    if (h == nullptr) {
        errno = EINVAL;
        return false;
    }
    // Under the lock the thread cannot finish, so its id cannot pass to another thread.
    pthread_mutex_lock(&h->lock);
    bool ok = false;
    if (h->running) {
        ok = setpriority(PRIO_PROCESS, id_t(h->tid), thread_priority_to_nice(priority)) == 0;
    } else {
        errno = ESRCH;
    }
    const int saved = errno;
    pthread_mutex_unlock(&h->lock);
    errno = saved;
    return ok;
}

bool process_affinity(u64* mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(getpid(), sizeof(set), &set) != 0)
        return false;
    u64 bits = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            bits |= u64(1) << cpu;
    if (mask != nullptr)
        *mask = bits;
    return true;
}

bool thread_set_affinity(ThreadHandle* h, u64 mask)
{
    if (h == nullptr || mask == 0) {
        errno = EINVAL;
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (u64(1) << cpu))
            CPU_SET(cpu, &set);
    pthread_mutex_lock(&h->lock);
    bool ok = false;
    if (h->running) {
        ok = sched_setaffinity(h->tid, sizeof(set), &set) == 0;
    } else {
        errno = ESRCH;
    }
    const int saved = errno;
    pthread_mutex_unlock(&h->lock);
    errno = saved;
    return ok;
}

void set_current_thread_name(const char* name)
{
    char cut[16];
    u32 n = 0;
    if (name != nullptr)
        for (; name[n] != 0 && n < 15; ++n)
            cut[n] = name[n];
    cut[n] = 0;
    pthread_setname_np(pthread_self(), cut);
}

u32 current_thread_id()
{
    return u32(syscall(SYS_gettid));
}

u32 processor_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? u32(n) : 1u;
}

} // namespace tarnel::os
