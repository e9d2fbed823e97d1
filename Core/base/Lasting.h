// lasting<T>(): the one object of type T of the process, made on first use and never destroyed.
//
// For pools and tables that shutdown empties in a fixed order (resources before the device
// objects they hold): a static destructor would run in the reverse order of first use instead,
// after objects it still reaches are gone. What such an object keeps after shutdown stays
// reachable until the process ends. Each T names one object; first use is thread-safe.
#pragma once

namespace tarnel {

template <class T>
T& lasting()
{
    static T* object = new T();
    return *object;
}

} // namespace tarnel
