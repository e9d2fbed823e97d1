// The high-resolution counter on Linux: CLOCK_MONOTONIC in nanoseconds.
#include "Core/base/Stopwatch.h"

#include <time.h>

namespace tarnel::os {

i64 perf_counter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return i64(now.tv_sec) * 1000000000 + i64(now.tv_nsec);
}

i64 perf_frequency()
{
    return 1000000000;
}

} // namespace tarnel::os
