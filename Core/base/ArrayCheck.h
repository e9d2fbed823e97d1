// Bounds reports shared by the engine's arrays.
//
// Contract: report_bounds hands a failed index check to the assertion reporter with the
// expression text the array uses and the position of the check; bounds_sink gives an accessor
// that must return a reference something harmless to return after such a report, so that a
// refused index never reads or writes outside a block. Any thread (the sink is per thread).
#pragma once
#include "Core/base/Types.h"
#include <type_traits>

namespace tarnel::core {

void report_bounds(const char* expression, const char* file, int line);

// A value-initialised element per thread and type, returned in place of an element after an
// index was refused.
template <typename T>
T& bounds_sink(T* fallback)
{
    if constexpr (std::is_default_constructible_v<T>) {
        thread_local T sink{};
        return sink;
    } else {
        return *fallback;
    }
}

} // namespace tarnel::core
