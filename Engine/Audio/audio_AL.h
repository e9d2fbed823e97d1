// The audio layer's private door to OpenAL: the one device lock, the checked call, error texts
// and the output clock.
//
// Contract: OpenAL keeps one error state per context, and the main thread and the music worker
// share the context. Every wrapper therefore makes each AL call and reads its error inside one
// AlCall, which holds the process-wide device lock and clears any pending error first: a wrapper
// sees exactly the error of its own call and leaves none pending. The lock is recursive, so a
// wrapper may nest calls of other wrappers. The error texts are shared by every thread: texts of
// unknown codes go to one static buffer each (AL, ALC) that the next unknown code overwrites.
// Only sources of Engine/Audio include this header.
#pragma once
#include "Core/base/Types.h"

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace tarnel::audio {

const char* al_error_text(ALenum code);
const char* alc_error_text(ALCenum code);

// The device lock for a scope; the pending AL error is cleared when it is taken.
class AlCall {
public:
    AlCall();
    ~AlCall();
    AlCall(const AlCall&) = delete;
    AlCall& operator=(const AlCall&) = delete;

    // The error of the calls made since the lock was taken (or since the last check); reading
    // it clears it.
    ALenum error() { return alGetError(); }
    // True without an error; otherwise logs fmt (one "%s" for the AL error text) on channel.
    bool check(const char* channel, const char* fmt);
};

// For background work that takes the device lock many times in a row (the buffer probe): called
// between two of its calls, it lets every thread blocked on the lock take it first. A mutex hands
// itself back to the thread that has just let it go far more often than to one that sleeps on it,
// so without this a game thread's single call could wait out the whole run. Nothing while the
// calling thread holds the lock.
void al_let_waiters_in();

// Output samples (at 44,100 per second, whatever the device rate) the device has played, read
// from its clock when device_clock says it has one, else from the process's steady clock.
u64 output_clock_samples(ALCdevice* device, bool device_clock);

// For tests that advance time themselves: a clock in samples that stands in for every output's
// clock while it is set (the fades read it); null gives the outputs their own clocks back.
void set_output_clock_override(u64 (*clock)());

// The conversion behind it: nanoseconds to samples at 44,100 per second, rounded to the nearest.
u64 clock_ns_to_samples(u64 ns);

} // namespace tarnel::audio
