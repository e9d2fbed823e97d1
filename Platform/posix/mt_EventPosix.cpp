// Events on a pthread mutex and a condition variable over the monotonic clock.
#include "Core/mt/mt_Event.h"
#include "Platform/posix/mt_PosixCondition.h"

#include <cerrno>
#include <new>

namespace tarnel::mt {

namespace {

// Lives inside the Event's own _storage bytes: the constructor builds it there and the other
// methods reach it through posix_event_state. Once the event is valid, signalled is read and
// written only under sync.lock, while auto_reset is fixed at construction.
struct PosixEventState {
    PosixCondition sync;
    bool signalled;
    bool auto_reset;
};

PosixEventState* posix_event_state(unsigned char* storage)
{
    return reinterpret_cast<PosixEventState*>(storage);
}

} // namespace

Event::Event(bool auto_reset)
{
    static_assert(sizeof(PosixEventState) <= sizeof(_storage), "event storage too small");
    PosixEventState* s = new (_storage) PosixEventState;
    s->signalled = false;
    s->auto_reset = auto_reset;
    if (!s->sync.init()) {
        report_error(core::SystemError, "cannot create event");
        return;
    }
    // Set only after the mutex and condition exist. The other methods test it before touching the
    // storage, so a failed init leaves them nothing to lock or destroy.
    _valid = true;
}

Event::~Event()
{
    if (!_valid)
        return;
    posix_event_state(_storage)->sync.destroy();
    _valid = false;
}

void Event::signal()
{
    if (!_valid) {
        report_error(core::SystemError, "cannot signal event");
        return;
    }
    PosixEventState* s = posix_event_state(_storage);
    pthread_mutex_lock(&s->sync.lock);
    // The flag persists when nobody is waiting, so a later wait returns at once. Signals do not
    // add up: two before a wait count as one.
    s->signalled = true;
    // An auto-reset event releases one waiter; a manual-reset event all of them.
    int rc = s->auto_reset ? pthread_cond_signal(&s->sync.cond) : pthread_cond_broadcast(&s->sync.cond);
    pthread_mutex_unlock(&s->sync.lock);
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
    pthread_mutex_lock(&s->sync.lock);
    s->signalled = false;
    pthread_mutex_unlock(&s->sync.lock);
}

void Event::wait()
{
    if (!_valid)
        return;
    PosixEventState* s = posix_event_state(_storage);
    pthread_mutex_lock(&s->sync.lock);
    // The flag is tested before sleeping and after each wakeup, so a spurious wakeup just sleeps
    // again. Clearing it below under the same lock lets one waiter through per auto-reset signal.
    const int rc = s->sync.wait_locked([s] { return s->signalled; });
    if (s->signalled && s->auto_reset)
        s->signalled = false;
    pthread_mutex_unlock(&s->sync.lock);
    if (rc != 0)
        report_error(core::SystemError, "wait for event failed");
}

bool Event::wait_timeout(int ms)
{
    if (!_valid)
        return false;
    PosixEventState* s = posix_event_state(_storage);
    const timespec deadline = posix_monotonic_deadline(ms);
    pthread_mutex_lock(&s->sync.lock);
    const int rc = s->sync.wait_locked([s] { return s->signalled; }, &deadline);
    // The flag decides, not rc: a signal that lands just as the wait times out still counts.
    const bool got = s->signalled;
    if (got && s->auto_reset)
        s->signalled = false;
    pthread_mutex_unlock(&s->sync.lock);
    if (!got && rc != ETIMEDOUT)
        report_error(core::SystemError, "wait for event failed");
    return got;
}

} // namespace tarnel::mt
