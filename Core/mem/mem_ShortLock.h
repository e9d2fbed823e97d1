// A small non-recursive lock for state held for a few instructions at a time: the heap's arenas,
// its growth and the threads' counter tables of the heap allocators.
//
// Contract: constant-initialised (usable before main() and from any thread), never destroyed,
// never taken twice by one thread. Taking a free lock is one compare-exchange and leaving it one
// exchange; a taker that finds it held polls it briefly, then sleeps until the holder leaves.
#pragma once
#include "Core/base/Types.h"
#include "Core/mem/mem_System.h"

#include <atomic>

namespace tarnel::mem {

class ShortLock {
public:
    constexpr ShortLock() = default;
    ShortLock(const ShortLock&) = delete;
    ShortLock& operator=(const ShortLock&) = delete;

    void lock()
    {
        u32 expected = Free;
        if (__builtin_expect(_word.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                                           std::memory_order_relaxed),
                             1))
            return;
        lock_contended();
    }

    void unlock()
    {
        if (__builtin_expect(_word.exchange(Free, std::memory_order_release) == Contended, 0))
            sys_futex_wake(&_word, 1);
    }

private:
    static constexpr u32 Free = 0;
    static constexpr u32 Held = 1;
    static constexpr u32 Contended = 2; // held, and a taker may be asleep

    __attribute__((noinline)) void lock_contended()
    {
        for (u32 i = 0; i < 128; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
            u32 expected = Free;
            if (_word.load(std::memory_order_relaxed) == Free &&
                _word.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        // From here the holder's leave must wake someone, so the word says Contended while
        // anyone may sleep; a taker that gets through that way keeps it so (one spare wake at worst).
        while (_word.exchange(Contended, std::memory_order_acquire) != Free)
            sys_futex_wait(&_word, Contended, 0);
    }

    std::atomic<u32> _word{Free};
};

class ShortLockScope {
public:
    explicit ShortLockScope(ShortLock& lock) : _lock(lock) { _lock.lock(); }
    ~ShortLockScope() { _lock.unlock(); }
    ShortLockScope(const ShortLockScope&) = delete;
    ShortLockScope& operator=(const ShortLockScope&) = delete;

private:
    ShortLock& _lock;
};

} // namespace tarnel::mem
