// Counting semaphores with a maximum, on a pthread mutex and a condition variable.
#include "Core/mt_Semaphore.h"
#include "Core/Assert.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace tarnel::mt {

namespace {

struct PosixSemaphoreState {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    i64 count;
    i64 max;
};

PosixSemaphoreState* posix_semaphore_state(unsigned char* storage)
{
    return reinterpret_cast<PosixSemaphoreState*>(storage);
}

timespec posix_semaphore_deadline(i64 ms)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    i64 ns = i64(ts.tv_nsec) + (ms < 0 ? 0 : ms) * 1000000;
    ts.tv_sec += time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}

} // namespace

Semaphore::Semaphore(int n)
{
    create(n, n);
}

Semaphore::Semaphore(int n, int max)
{
    create(n, max);
}

bool Semaphore::create(int n, int max)
{
    static_assert(sizeof(PosixSemaphoreState) <= sizeof(_storage), "semaphore storage too small");
    TARNEL_ASSERT(n >= 0 && max > 0 && n <= max);
    // Counts the system would refuse leave the semaphore without its object.
    if (n < 0 || max <= 0 || n > max) {
        report_error(core::SystemError, "cannot create semaphore");
        return false;
    }
    PosixSemaphoreState* s = new (_storage) PosixSemaphoreState;
    s->count = n;
    s->max = max;
    if (pthread_mutex_init(&s->lock, nullptr) != 0) {
        report_error(core::SystemError, "cannot create semaphore");
        return false;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&s->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_destroy(&s->lock);
        report_error(core::SystemError, "cannot create semaphore");
        return false;
    }
    _valid = true;
    return true;
}

Semaphore::~Semaphore()
{
    if (!_valid)
        return;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    pthread_cond_destroy(&s->cond);
    pthread_mutex_destroy(&s->lock);
    _valid = false;
}

void Semaphore::signal(int count)
{
    if (!_valid)
        return;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    pthread_mutex_lock(&s->lock);
    // As the system semaphore: a release past the maximum changes nothing and fails.
    const bool fits = count > 0 && s->count + count <= s->max;
    if (fits) {
        s->count += count;
        if (count == 1)
            pthread_cond_signal(&s->cond);
        else
            pthread_cond_broadcast(&s->cond);
    }
    pthread_mutex_unlock(&s->lock);
    if (!fits)
        report_error(core::SystemError, "cannot signal semaphore");
}

void Semaphore::wait()
{
    if (!_valid)
        return;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    pthread_mutex_lock(&s->lock);
    int rc = 0;
    while (s->count == 0 && rc == 0)
        rc = pthread_cond_wait(&s->cond, &s->lock);
    if (s->count > 0)
        --s->count;
    pthread_mutex_unlock(&s->lock);
    if (rc != 0)
        report_error(core::SystemError, "wait for semaphore failed");
}

bool Semaphore::wait_timeout(int ms)
{
    if (!_valid)
        return false;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    const timespec deadline = posix_semaphore_deadline(i64(ms) + 1);
    pthread_mutex_lock(&s->lock);
    int rc = 0;
    while (s->count == 0 && rc == 0)
        rc = pthread_cond_timedwait(&s->cond, &s->lock, &deadline);
    const bool got = s->count > 0;
    if (got)
        --s->count;
    pthread_mutex_unlock(&s->lock);
    if (!got && rc != ETIMEDOUT)
        report_error(core::SystemError, "wait for semaphore failed");
    return got;
}

} // namespace tarnel::mt
