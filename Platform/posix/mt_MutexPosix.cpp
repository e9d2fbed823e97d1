// Recursive mutex on a pthread mutex.
#include "Core/base/Mutex.h"
#include "Core/base/OsServices.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace tarnel::mt {

namespace {

pthread_mutex_t* posix_mutex_of(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

i64 monotonic_us_mutex()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return i64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

static_assert(sizeof(pthread_mutex_t) <= Mutex::StorageSize && alignof(pthread_mutex_t) <= 8,
              "the mutex storage is too small for pthread_mutex_t");

void Mutex::init()
{
    if (m_initialized)
        return;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t* m = new (m_storage) pthread_mutex_t;
    m_initialized = pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
}

void Mutex::destroy()
{
    if (!m_initialized)
        return;
    pthread_mutex_destroy(posix_mutex_of(m_storage));
    m_initialized = false;
}

void Mutex::lock()
{
    if (!m_initialized)
        init();
    // Only return holding the lock: a failed attempt (recursion count exhausted, a passing
    // system shortage) is retried rather than handed back as if it had succeeded.
    bool told = false;
    while (pthread_mutex_lock(posix_mutex_of(m_storage)) != 0) {
        if (!told) {
            os::debugger_output("cannot lock mutex\n");
            told = true;
        }
        sched_yield();
    }
}

bool Mutex::try_lock()
{
    if (!m_initialized)
        init();
    int rc = pthread_mutex_trylock(posix_mutex_of(m_storage));
    if (rc == 0)
        return true;
    if (rc != EBUSY)
        os::debugger_output("cannot try-lock mutex\n");
    return false;
}

bool Mutex::try_lock_timeout(int ms)
{
    // The monotonic clock keeps the wait right when the wall clock is set meanwhile.
    const i64 start = monotonic_us_mutex();
    const i64 limit = i64(ms) * 1000;
    for (;;) {
        if (try_lock())
            return true;
        os::sleep_ms(5);
        if (monotonic_us_mutex() - start >= limit)
            return false;
    }
}

void Mutex::unlock()
{
    if (m_initialized)
        pthread_mutex_unlock(posix_mutex_of(m_storage));
}

} // namespace tarnel::mt
