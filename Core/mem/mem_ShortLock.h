// A small non-recursive lock for state held for a few instructions at a time: the heap's arenas,
// its growth and the threads' counter tables of the heap allocators.
//
// Contract: constant-initialised (usable before main() and from any thread), never destroyed,
// never taken twice by one thread. Taking a free lock is one compare-exchange; leaving it is a
// plain store-release and a look at the sleeper count, so a thread that is alone on the lock pays
// one read-modify-write per hold. A taker that finds it held polls it briefly, then sleeps.
//
// The leave's store may pass its read of the sleeper count in the processor, so a sleeper raises
// a barrier on every thread after counting itself (as the allocator lock's sleepers do): each
// holder then either made its store visible before the sleeper looks at the word or reads the
// count after the barrier. Where the system offers no barrier a missed wake costs one slice of
// sleep, never a hang.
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
        if (__builtin_expect(try_lock(), 1))
            return;
        lock_contended();
    }

    void unlock()
    {
        _word.store(0, std::memory_order_release);
        // Only the compiler must keep the count read after the store; the sleepers' barrier
        // orders the processor.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (__builtin_expect(_sleepers.load(std::memory_order_relaxed) != 0, 0))
            wake();
    }

private:
    static constexpr u32 SpinLooks = 64;
    static constexpr u32 SliceMicros = 2000;

    bool try_lock()
    {
        u32 expected = 0;
        return _word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    bool spin()
    {
        for (u32 look = 0, pause = 1; look < SpinLooks; ++look, pause += pause < 64 ? pause : 0) {
            for (u32 i = 0; i < pause; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#elif defined(__aarch64__)
                __asm__ __volatile__("yield");
#endif
            }
            if (_word.load(std::memory_order_relaxed) == 0 && try_lock())
                return true;
        }
        return false;
    }

    __attribute__((noinline)) void lock_contended()
    {
        if (spin())
            return;
        _sleepers.fetch_add(1, std::memory_order_seq_cst);
        sys_process_barrier();
        for (;;) {
            const u32 seen = _wakes.load(std::memory_order_acquire);
            if (_word.load(std::memory_order_relaxed) == 0 && try_lock())
                break;
            sys_futex_wait(&_wakes, seen, SliceMicros);
            if (spin())
                break;
        }
        _sleepers.fetch_sub(1, std::memory_order_relaxed);
    }

    __attribute__((noinline)) void wake()
    {
        _wakes.fetch_add(1, std::memory_order_release);
        sys_futex_wake(&_wakes, 1);
    }

    std::atomic<u32> _word{0};     // 1 while held
    std::atomic<u32> _sleepers{0}; // takers that sleep, or are about to
    std::atomic<u32> _wakes{0};    // the sleepers' futex word: counts wakes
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
