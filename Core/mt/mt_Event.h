// Event: a signalled state that threads wait for.
//
// Contract: manual-reset unless built with auto_reset (then one waiting thread takes the signal
// and the event resets itself). A failing system call is reported with SystemError through the
// object's ErrorReporter (ok becomes false) and the call returns; waits on an event whose
// creation failed return at once. Shared between threads; construct and destroy on one thread.
#pragma once
#include "Core/log/Error.h"

namespace tarnel::mt {

class Event : public core::ErrorReporter {
public:
    explicit Event(bool auto_reset = false);
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void signal();
    void reset();
    // Waits without time limit.
    void wait();
    // Waits at most ms milliseconds; true when signalled, false on timeout or a failed event.
    bool wait_timeout(int ms);

    bool is_valid() const { return _valid; }

private:
    // Platform lock, condition and state (pthread mutex and condition variable on Linux).
    alignas(8) unsigned char _storage[112];
    bool _valid = false;
};

} // namespace tarnel::mt
