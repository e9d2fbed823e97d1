// A pthread mutex with a condition variable on the monotonic clock: the waiting core of the
// POSIX events and semaphores. The owner keeps its own state beside it and reads and writes that
// state only with the lock held.
#pragma once
#include "Core/base/Types.h"

#include <ctime>
#include <pthread.h>

namespace tarnel::mt {

struct PosixCondition {
    pthread_mutex_t lock;
    pthread_cond_t cond;

    // False, with nothing left to destroy, when the mutex or the condition cannot be created.
    bool init()
    {
        if (pthread_mutex_init(&lock, nullptr) != 0)
            return false;
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        const int rc = pthread_cond_init(&cond, &attr);
        pthread_condattr_destroy(&attr);
        if (rc != 0) {
            pthread_mutex_destroy(&lock);
            return false;
        }
        return true;
    }

    void destroy()
    {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&lock);
    }

    // With the lock held: waits until ready() holds, or until the deadline passes when one is
    // given. The result of the last wait: 0, ETIMEDOUT or the error that ended the wait.
    template <class Ready>
    int wait_locked(Ready&& ready, const timespec* deadline = nullptr)
    {
        int rc = 0;
        while (!ready() && rc == 0)
            rc = deadline ? pthread_cond_timedwait(&cond, &lock, deadline) : pthread_cond_wait(&cond, &lock);
        return rc;
    }
};

// Absolute monotonic deadline ms milliseconds from now (a negative ms counts as 0).
inline timespec posix_monotonic_deadline(i64 ms)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const i64 ns = i64(ts.tv_nsec) + (ms < 0 ? 0 : ms) * 1000000;
    ts.tv_sec += time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}

} // namespace tarnel::mt
