// Recursive mutex and its scoped guard.
//
// Contract: the owning thread may lock again and must unlock as often. lock never returns
// without holding the lock. Objects are shared between threads; init/destroy bracket their use
// (the constructor and destructor call them).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mt {

class Mutex {
public:
    Mutex() { init(); }
    ~Mutex() { destroy(); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void init();
    void destroy();
    void lock();
    bool try_lock();
    // Polls in 5 ms steps until ms milliseconds have passed; one attempt for 0.
    bool try_lock_timeout(int ms);
    void unlock();

    static constexpr u32 StorageSize = 48;

private:
    // Storage for the platform lock (a recursive pthread mutex on Linux).
    alignas(8) unsigned char m_storage[StorageSize];
    bool m_initialized = false;
};

class ScopedLock {
public:
    explicit ScopedLock(Mutex& m) : m_mutex(&m) { m_mutex->lock(); }
    explicit ScopedLock(Mutex* m) : m_mutex(m) { m_mutex->lock(); }
    ~ScopedLock() { m_mutex->unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* m_mutex;
};

} // namespace tarnel::mt
