// Events on a pthread mutex and a condition variable over the monotonic clock.
#include "Core/mt_Event.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace tarnel::mt {

namespace {

struct PosixEventState {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    bool signalled;
    bool auto_reset;
};

PosixEventState* posix_event_state(unsigned char* storage)
{
    return reinterpret_cast<PosixEventState*>(storage);
}

// Absolute monotonic deadline ms milliseconds from now.
timespec posix_event_deadline(int ms)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    i64 ns = i64(ts.tv_nsec) + i64(ms < 0 ? 0 : ms) * 1000000;
    ts.tv_sec += time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ts;
}

} // namespace

Event::Event(bool auto_reset)
{
    static_assert(sizeof(PosixEventState) <= sizeof(_storage), "event storage too small");
    PosixEventState* s = new (_storage) PosixEventState;
    s->signalled = false;
    s->auto_reset = auto_reset;
    if (pthread_mutex_init(&s->lock, nullptr) != 0) {
        report_error(core::SystemError, "cannot create event");
        return;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&s->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_destroy(&s->lock);
        report_error(core::SystemError, "cannot create event");
        return;
    }
    _valid = true;
}

Event::~Event()
{
    if (!_valid)
        return;
    PosixEventState* s = posix_event_state(_storage);
    pthread_cond_destroy(&s->cond);
    pthread_mutex_destroy(&s->lock);
    _valid = false;
}

void Event::signal()
{
    if (!_valid) {
        report_error(core::SystemError, "cannot signal event");
        return;
    }
    PosixEventState* s = posix_event_state(_storage);
    pthread_mutex_lock(&s->lock);
    s->signalled = true;
    // An auto-reset event releases one waiter; a manual-reset event all of them.
    int rc = s->auto_reset ? pthread_cond_signal(&s->cond) : pthread_cond_broadcast(&s->cond);
    pthread_mutex_unlock(&s->lock);
    if (rc != 0)
        report_error(core::SystemError, "cannot signal event");
}

void Event::reset()
{
    if (!_valid) {
        report_error(core::SystemError, "cannot reset event");
        return;
    }
    PosixEventState* s = posix_event_state(_storage);
    pthread_mutex_lock(&s->lock);
    s->signalled = false;
    pthread_mutex_unlock(&s->lock);
}

void Event::wait()
{
    if (!_valid)
        return;
    PosixEventState* s = posix_event_state(_storage);
    pthread_mutex_lock(&s->lock);
    int rc = 0;
    while (!s->signalled && rc == 0)
        rc = pthread_cond_wait(&s->cond, &s->lock);
    if (s->signalled && s->auto_reset)
        s->signalled = false;
    pthread_mutex_unlock(&s->lock);
    if (rc != 0)
        report_error(core::SystemError, "wait for event failed");
}

bool Event::wait_timeout(int ms)
{
    if (!_valid)
        return false;
    PosixEventState* s = posix_event_state(_storage);
    const timespec deadline = posix_event_deadline(ms);
    pthread_mutex_lock(&s->lock);
    int rc = 0;
    while (!s->signalled && rc == 0)
        rc = pthread_cond_timedwait(&s->cond, &s->lock, &deadline);
    const bool got = s->signalled;
    if (got && s->auto_reset)
        s->signalled = false;
    pthread_mutex_unlock(&s->lock);
    if (!got && rc != ETIMEDOUT)
        report_error(core::SystemError, "wait for event failed");
    return got;
}

} // namespace tarnel::mt
