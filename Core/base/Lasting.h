// lasting<T>(): the one object of type T of the process, made on first use and never destroyed.
//
// For pools and tables that shutdown empties in a fixed order (resources before the device
// objects they hold): a static destructor would run in the reverse order of first use instead,
// after objects it still reaches are gone. What such an object keeps after shutdown stays
// reachable until the process ends. Each T names one object; first use is thread-safe. Once the
// object is made, lasting<T>() is a pointer read in line, so per-query and per-shot callers may
// ask for it each time.
#pragma once

#include <atomic>

namespace tarnel {

namespace lasting_detail {

template <class T>
inline constinit std::atomic<T*> made{nullptr};

// Out of line: the first use's guard stays off the callers' path.
template <class T>
[[gnu::noinline]] T& make()
{
    static T* object = new T();
    made<T>.store(object, std::memory_order_release);
    return *object;
}

} // namespace lasting_detail

template <class T>
inline T& lasting()
{
    T* object = lasting_detail::made<T>.load(std::memory_order_acquire);
    return object != nullptr ? *object : lasting_detail::make<T>();
}

} // namespace tarnel
