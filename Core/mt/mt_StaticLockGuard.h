// The guard around the creation of an engine singleton on first use.
//
// Contract: singletons are created from the main thread, so taking and dropping the guard does
// nothing; it marks the places that would need a lock if that ever changed.
#pragma once

namespace tarnel::mt {

class StaticLockGuard {
public:
    StaticLockGuard() {}
    ~StaticLockGuard() {}
    StaticLockGuard(const StaticLockGuard&) = delete;
    StaticLockGuard& operator=(const StaticLockGuard&) = delete;
};

} // namespace tarnel::mt
