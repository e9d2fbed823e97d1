// Counting semaphores with a maximum, on a pthread mutex and a condition variable.
#include "Core/mt/mt_Semaphore.h"
#include "Core/log/Assert.h"
#include "Platform/posix/mt_PosixCondition.h"

#include <cerrno>
#include <new>

namespace tarnel::mt {

namespace {

// Built in the Semaphore's _storage by create. count holds the units free to take and stays
// between 0 and max; signal adds units and the waits take one each, all under sync.lock.
struct PosixSemaphoreState {
    PosixCondition sync;
    i64 count;
    i64 max;
};

PosixSemaphoreState* posix_semaphore_state(unsigned char* storage)
{
    return reinterpret_cast<PosixSemaphoreState*>(storage);
}

} // namespace

Semaphore::Semaphore(int n)
{
    // Starts full: with n = 4, four waits pass at once, and a signal is refused until one unit has
    // been taken. An n of 0 fails, since create needs a positive max.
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
    if (!s->sync.init()) {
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
    posix_semaphore_state(_storage)->sync.destroy();
    _valid = false;
}

void Semaphore::signal(int count)
{
    if (!_valid)
        return;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    pthread_mutex_lock(&s->sync.lock);
    // As the system semaphore: a release past the maximum changes nothing and fails.
    const bool fits = count > 0 && s->count + count <= s->max;
    // With count 3 and max 4, signal(2) would reach 5, so count stays 3 and the error is reported;
    // signal(1) reaches 4 and passes.
    if (fits) {
        s->count += count;
        if (count == 1)
            pthread_cond_signal(&s->sync.cond);
        else
            pthread_cond_broadcast(&s->sync.cond);
    }
    pthread_mutex_unlock(&s->sync.lock);
    if (!fits)
        report_error(core::SystemError, "cannot signal semaphore");
}

void Semaphore::wait()
{
    if (!_valid)
        return;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    pthread_mutex_lock(&s->sync.lock);
    const int rc = s->sync.wait_locked([s] { return s->count != 0; });
    // count can still be 0 here if an error ended the wait; then no unit is taken and count cannot
    // go negative.
    if (s->count > 0)
        --s->count;
    pthread_mutex_unlock(&s->sync.lock);
    if (rc != 0)
        report_error(core::SystemError, "wait for semaphore failed");
}

bool Semaphore::wait_timeout(int ms)
{
    if (!_valid)
        return false;
    PosixSemaphoreState* s = posix_semaphore_state(_storage);
    // Widening to i64 first keeps the added millisecond from overflowing at the largest int. A
    // timeout of 0 therefore waits up to 1 ms, and -1 becomes 0, a deadline already due.
    const timespec deadline = posix_monotonic_deadline(i64(ms) + 1);
    pthread_mutex_lock(&s->sync.lock);
    const int rc = s->sync.wait_locked([s] { return s->count != 0; }, &deadline);
    // A unit released right at the deadline is still taken, even when rc is ETIMEDOUT.
    const bool got = s->count > 0;
    if (got)
        --s->count;
    pthread_mutex_unlock(&s->sync.lock);
    if (!got && rc != ETIMEDOUT)
        report_error(core::SystemError, "wait for semaphore failed");
    return got;
}

} // namespace tarnel::mt
