// Stopwatch on the high-resolution monotonic counter.
//
// Contract: a plain value object; start and stop store the counter, the elapsed_* queries
// never change it. The counter's frequency is read once at construction. Any thread may use
// its own stopwatch; one stopwatch is not shared between threads.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::os {
// The monotonic high-resolution counter and its ticks per second (the platform layer's).
i64 perf_counter();
i64 perf_frequency();
} // namespace tarnel::os

namespace tarnel::core {

class Stopwatch {
public:
    Stopwatch() : frequency(os::perf_frequency()) {}

    void start() { start_ticks = os::perf_counter(); }
    void stop() { stop_ticks = os::perf_counter(); }

    // stop - start in milliseconds.
    double elapsed_ms() const { return ticks_to_ms(u64(stop_ticks - start_ticks), frequency); }
    // now - start in milliseconds; the stopwatch keeps running.
    float elapsed_now_ms() const { return float(ticks_to_ms(u64(os::perf_counter() - start_ticks), frequency)); }
    // now - start in whole microseconds.
    u64 elapsed_us() const { return ticks_to_us(u64(os::perf_counter() - start_ticks), frequency); }
    u64 elapsed_ticks() const { return elapsed_us(); }

    // Conversions of an unsigned tick difference; a frequency of 0 gives 0.
    static double ticks_to_ms(u64 ticks, i64 freq) { return freq > 0 ? double(ticks) * 1000.0 / double(freq) : 0.0; }
    // Split into whole seconds and the rest so that long spans never overflow.
    static u64 ticks_to_us(u64 ticks, i64 freq)
    {
        if (freq <= 0)
            return 0;
        const u64 f = u64(freq);
        return ticks / f * 1000000u + ticks % f * 1000000u / f;
    }

    i64 frequency = 0;
    i64 start_ticks = 0;
    i64 stop_ticks = 0;
};

// The program-wide stopwatch, started during static initialisation.
Stopwatch& program_stopwatch();

} // namespace tarnel::core
