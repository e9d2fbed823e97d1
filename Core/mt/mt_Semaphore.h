// Counting semaphore with a maximum count.
//
// Contract: built with an initial count n and a maximum (n for both by default); valid only for
// 0 <= n <= max and max > 0 (other values fail an assertion and leave the semaphore invalid).
// signal(count) fails when count is not positive or would raise the count above the maximum.
// Failures are reported with SystemError through the object's ErrorReporter; waits on an
// invalid semaphore return at once (wait_timeout answers false). Shared between threads.
#pragma once
#include "Core/log/Error.h"

namespace tarnel::mt {

class Semaphore : public core::ErrorReporter {
public:
    explicit Semaphore(int n);
    Semaphore(int n, int max);
    ~Semaphore() override;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal(int count = 1);
    // Waits without time limit for a count and takes it.
    void wait();
    // Waits up to ms + 1 milliseconds; true when a count was taken.
    bool wait_timeout(int ms);

    bool is_valid() const { return _valid; }

private:
    bool create(int n, int max);

    // Platform lock, condition and counts (pthread mutex and condition variable on Linux).
    alignas(8) unsigned char _storage[112];
    bool _valid = false;
};

} // namespace tarnel::mt
