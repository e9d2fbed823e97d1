// The home lock's ways out of line: the thread tokens, a guest's take and the home's wait.
#include "Core/mem/mem_ShortLock.h"

#include "Core/mem/mem_System.h"

#include <thread>

namespace tarnel::mem {

namespace {

// Pauses a little, then yields: the lock is held for a few dozen instructions.
void pause_or_yield(u32 tries)
{
    if (tries >= 64)
        std::this_thread::yield();
    else
        lock_pause();
}

} // namespace

u32 HomeLock::new_thread_token()
{
    static constinit std::atomic<u32> next{0};
    _token = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return _token;
}

void HomeLock::wait_home()
{
    for (;;) {
        _home_busy.store(0, std::memory_order_release);
        for (u32 tries = 0; _guest_busy.load(std::memory_order_acquire) != 0; ++tries)
            pause_or_yield(tries);
        _home_busy.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (_guest_busy.load(std::memory_order_acquire) == 0)
            return;
    }
}

void HomeLock::lock_guest(u32 self)
{
    // The first thread to take the lock becomes its home, where the system gives the barrier.
    u32 none = 0;
    if (_home.load(std::memory_order_relaxed) == 0 && sys_has_process_barrier() &&
        _home.compare_exchange_strong(none, self, std::memory_order_relaxed)) {
        _home_depth = 1;
        lock_home();
        return;
    }
    for (u32 tries = 0;; ++tries) {
        u32 expected = 0;
        if (_guest_owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if (expected == self) {
            ++_guest_depth;
            return;
        }
        pause_or_yield(tries);
    }
    _guest_depth = 1;
    _guest_busy.store(1, std::memory_order_relaxed);
    if (sys_has_process_barrier()) {
        // After it, either the home's busy mark is seen here or this one is seen by the home.
        sys_process_barrier();
        for (u32 tries = 0; _home_busy.load(std::memory_order_acquire) != 0; ++tries)
            pause_or_yield(tries);
    }
}

} // namespace tarnel::mem
