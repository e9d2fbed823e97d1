// The home lock: one thread at a time holds it, whether the home or a guest, and either takes it
// again while it holds it.
#include "Core/mem/mem_ShortLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tarnel;

namespace {

// The thread that takes a lock first is its home, every other thread a guest. One side holds the
// lock over long turns and says so while inside; the other side takes it only while the first
// says it is inside. Each changes a plain counter between a read and a write apart, so a take
// that ignored the holder finds it there and the counter comes out short.
struct Contest {
    static constexpr u32 LongSteps = 16384, ShortSteps = 16;
    mem::HomeLock lock;
    volatile u64 counter = 0;
    volatile u32 inside = 0;
    std::atomic<bool> overlapped{false};
    std::atomic<bool> long_inside{false};
    u64 steps = 0; // changed under the lock

    void turn(bool long_one)
    {
        mem::HomeLockScope guard(lock);
        if (inside != 0)
            overlapped = true;
        inside = 1;
        long_inside = long_one;
        const u32 n = long_one ? LongSteps : ShortSteps;
        for (u32 k = 0; k < n; ++k) {
            const u64 seen = counter;
            counter = seen + 1;
        }
        steps += n;
        long_inside = false;
        inside = 0;
    }
    void wait_for_long_turn(const std::atomic<u32>& done, u32 all) const
    {
        while (!long_inside.load() && done.load() < all)
            std::this_thread::yield();
    }
};

TEST(HomeLock, the_home_and_its_guests_never_hold_it_together)
{
    constexpr u32 Turns = 200;
    for (const bool home_holds_long : {true, false}) {
        SCOPED_TRACE(home_holds_long ? "guests take it while the home holds it"
                                     : "the home takes it while a guest holds it");
        Contest c;
        c.lock.lock(); // this thread becomes the home
        c.lock.unlock();
        const u32 guests = home_holds_long ? 3 : 1;
        std::atomic<u32> done{0};
        std::vector<std::thread> threads;
        for (u32 t = 0; t < guests; ++t)
            threads.emplace_back([&] {
                for (u32 i = 0; i < Turns; ++i) {
                    if (home_holds_long)
                        c.wait_for_long_turn(done, guests + 1);
                    c.turn(!home_holds_long);
                }
                done.fetch_add(1);
            });
        while (done.load() < guests) {
            if (!home_holds_long)
                c.wait_for_long_turn(done, guests);
            c.turn(home_holds_long);
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(c.counter, c.steps);
        EXPECT_FALSE(c.overlapped);
    }
}

TEST(HomeLock, either_side_takes_it_again_while_holding_it)
{
    static mem::HomeLock lock;
    u32 turns = 0;
    // The home's second take and first release keep it held: a guest gets it only after both.
    lock.lock();
    lock.lock();
    lock.unlock();
    std::thread guest([&] {
        lock.lock();
        lock.lock();
        ++turns;
        lock.unlock();
        lock.unlock();
    });
    ++turns;
    EXPECT_EQ(turns, 1u);
    lock.unlock();
    guest.join();
    lock.lock();
    EXPECT_EQ(turns, 2u);
    lock.unlock();
}

} // namespace
