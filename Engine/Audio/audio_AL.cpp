/*
 * Guards OpenAL calls with one process-wide lock, turns error codes into texts and reads the
 * output clock in samples. A wrapper opens an AlCall, which takes the lock and drops stale errors,
 * makes its calls and asks check for the outcome. AlCall also counts the threads that block on the
 * lock, and al_let_waiters_in watches that count. Clock readings in nanoseconds pass through
 * clock_ns_to_samples, unless an override clock replaces them.
 */
#include "Engine/Audio/audio_AL.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Mutex.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tarnel::audio {

namespace {

mt::Mutex& al_device_lock()
{
    static mt::Mutex lock;
    return lock;
}

// Threads blocked on the device lock, and how deep the calling thread holds it.
std::atomic<u32> g_al_waiting{0};
thread_local u32 t_al_depth = 0;

char g_al_unknown[1024];
char g_alc_unknown[1024];

} // namespace

const char* al_error_text(ALenum code)
{
    switch (code) {
    case AL_NO_ERROR: return "The function completed successfully. there is not currently an error.";
    case AL_INVALID_NAME: return "A bad name (ID) was passed to an OpenAL function.";
    case AL_INVALID_ENUM: return "An invalid enum value was passed to an OpenAL function.";
    case AL_INVALID_VALUE: return "An invalid value was passed to an OpenAL function.";
    case AL_INVALID_OPERATION: return "The requested operation is not valid.";
    case AL_OUT_OF_MEMORY: return "The requested operation resulted in OpenAL running out of memory.";
    default:
        core::format_to(g_al_unknown, sizeof(g_al_unknown), "Unknown OpenAL error (%08X)\n", u32(code));
        return g_al_unknown;
    }
}

const char* alc_error_text(ALCenum code)
{
    switch (code) {
    case ALC_NO_ERROR: return "There is no current error.";
    case ALC_INVALID_DEVICE: return "The device handle or specifier accessible driver/server.";
    case ALC_INVALID_CONTEXT: return "The context argument does not valid context.";
    case ALC_INVALID_ENUM: return "A token used is not valid, or not applicable.";
    case ALC_INVALID_VALUE: return "A value (e.g. Attribute) is not applicable.";
    case ALC_OUT_OF_MEMORY: return "Unable to allocate memory.";
    default:
        core::format_to(g_alc_unknown, sizeof(g_alc_unknown), "Unknown OpenAL Context error (%08X)\n", u32(code));
        return g_alc_unknown;
    }
}

AlCall::AlCall()
{
    mt::Mutex& lock = al_device_lock();
    // An uncontended or nested take succeeds here and leaves the waiting count alone; only a
    // thread about to block is counted.
    if (!lock.try_lock()) {
        g_al_waiting.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
        // Counted down only once the lock is held, so the thread stays counted for its whole wait.
        g_al_waiting.fetch_sub(1, std::memory_order_release);
    }
    ++t_al_depth;
    // A nested AlCall clears the error here too, so check your own calls before calling another
    // wrapper.
    alGetError();
}

AlCall::~AlCall()
{
    --t_al_depth;
    al_device_lock().unlock();
}

void al_let_waiters_in()
{
    // A thread that still holds the lock would wait for itself.
    if (t_al_depth != 0)
        return;
    while (g_al_waiting.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

bool AlCall::check(const char* channel, const char* fmt)
{
    const ALenum code = alGetError();
    if (code == AL_NO_ERROR)
        return true;
    log::error(channel, fmt, al_error_text(code));
    return false;
}

// Sample 1 lies at 22,675.7 ns and arrives as 22,675: times 44,100 that is 999,967,500, which
// plain division turns into 0 and the added half second into 1. An unsplit product would overflow
// after about 4.8 days.
u64 clock_ns_to_samples(u64 ns)
{
    constexpr u64 Second = 1000000000ull;
    // Whole seconds apart so that the product cannot overflow; the device clock's nanoseconds
    // are truncated from whole samples, so rounding gives those samples back.
    return ns / Second * 44100ull + (ns % Second * 44100ull + Second / 2) / Second;
}

namespace {
std::atomic<u64 (*)()> g_clock_override{nullptr};
} // namespace

void set_output_clock_override(u64 (*clock)())
{
    g_clock_override.store(clock);
}

u64 output_clock_samples(ALCdevice* device, bool device_clock)
{
    if (u64(*clock)() = g_clock_override.load())
        return clock();
    // Set at the first reading without an override, ahead of the device branch, so later fallbacks
    // count from that same moment; half a second after it gives 22,050.
    static const auto steady_start = std::chrono::steady_clock::now();
    if (device != nullptr && device_clock) {
        ALCint64SOFT ns = 0;
        alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
        // A negative reading would become a huge unsigned value.
        if (ns >= 0)
            return clock_ns_to_samples(u64(ns));
    }
    const auto since = std::chrono::steady_clock::now() - steady_start;
    return clock_ns_to_samples(u64(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()));
}

} // namespace tarnel::audio
