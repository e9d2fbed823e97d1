// Two small locks for state held for a few instructions at a time.
//
// ShortLock guards the heap's arenas, its growth and the threads' counter tables of the heap
// allocators. Contract: constant-initialised (usable before main() and from any thread), never
// destroyed, never taken twice by one thread. Taking a free lock is one compare-exchange; leaving
// it is a plain store-release and a look at the sleeper count, so a thread that is alone on the
// lock pays one read-modify-write per hold. A taker that finds it held polls it briefly, then
// sleeps. The leave's store may pass its read of the sleeper count in the processor, so a
// sleeper raises a barrier on every thread after counting itself (as the allocator lock's
// sleepers do): each holder then either made its store visible before the sleeper looks at the
// word or reads the count after the barrier. Where the system offers no barrier a missed wake
// costs one slice of sleep, never a hang.
//
// HomeLock guards state that one thread takes nearly always and others seldom, if ever (the
// game's object pools, which the main thread fills and empties). Contract: constant-initialised,
// any thread, taken again by the thread that holds it (counted). The first thread to take it
// becomes its home for the life of the lock and takes it with plain stores and loads, no locked
// instruction; every other thread (a guest) takes the guests' lock (one compare-exchange), marks
// itself busy and raises the process barrier (sys_process_barrier) before it looks at the home's
// busy mark, so that the two never both see the other idle. A guest's take costs a system call;
// the home's a few instructions. Where the system has no such barrier there is no home and every
// thread takes the guests' lock. Neither side sleeps: a taker that finds it held polls, then
// yields.
#pragma once
#include "Core/base/Types.h"
#include "Core/mem/mem_System.h"

#include <atomic>

namespace tarnel::mem {

// One pause of a polling loop: the processor's spin-wait hint.
inline void lock_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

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
            for (u32 i = 0; i < pause; ++i)
                lock_pause();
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

class HomeLock {
public:
    constexpr HomeLock() = default;
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    void lock()
    {
        const u32 self = thread_token();
        if (_home.load(std::memory_order_relaxed) == self) {
            if (_home_depth++ == 0)
                lock_home();
            return;
        }
        lock_guest(self);
    }
    void unlock()
    {
        if (_home.load(std::memory_order_relaxed) == thread_token()) {
            if (--_home_depth == 0)
                _home_busy.store(0, std::memory_order_release);
            return;
        }
        if (--_guest_depth == 0) {
            _guest_busy.store(0, std::memory_order_release);
            _guest_owner.store(0, std::memory_order_release);
        }
    }

private:
    // A non-zero number for the calling thread, the same for its whole life; read in line once
    // the thread has one.
    static u32 thread_token() { return _token != 0 ? _token : new_thread_token(); }
    static u32 new_thread_token();
    void lock_home()
    {
        _home_busy.store(1, std::memory_order_relaxed);
        // The guest's barrier orders this store before the load below on the processor; the
        // compiler must not reorder them either.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (_guest_busy.load(std::memory_order_acquire) != 0) [[unlikely]]
            wait_home();
    }
    // The home's way when a guest holds the lock: step back until it leaves.
    void wait_home();
    void lock_guest(u32 self);

    static inline thread_local u32 _token = 0;
    std::atomic<u32> _home{0};       // the home thread's token; 0 while there is none
    std::atomic<u32> _home_busy{0};  // set while the home holds the lock or tries to
    std::atomic<u32> _guest_busy{0}; // set while a guest holds the lock or tries to
    std::atomic<u32> _guest_owner{0};
    u32 _home_depth = 0;
    u32 _guest_depth = 0;
};

class HomeLockScope {
public:
    explicit HomeLockScope(HomeLock& lock) : _lock(lock) { _lock.lock(); }
    ~HomeLockScope() { _lock.unlock(); }
    HomeLockScope(const HomeLockScope&) = delete;
    HomeLockScope& operator=(const HomeLockScope&) = delete;

private:
    HomeLock& _lock;
};

} // namespace tarnel::mem
