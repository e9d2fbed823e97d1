// The frame timer's counter on Linux: CLOCK_MONOTONIC in nanoseconds.
#include "Core/app/Timer.h"

#include <time.h>

namespace tarnel::os {

bool timer_counter(i64* out)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    if (out != nullptr)
        *out = i64(now.tv_sec) * 1000000000 + i64(now.tv_nsec);
    return true;
}

bool timer_frequency(i64* out)
{
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
        return false;
    if (out != nullptr)
        *out = 1000000000;
    return true;
}

u32 timer_milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return u32(u64(now.tv_sec) * 1000u + u64(now.tv_nsec) / 1000000u);
}

} // namespace tarnel::os
