// The allocator lock: it excludes every other thread while held, nests, and keeps the heap,
// the blocks and the counters of several allocators intact while threads hammer them. The heap
// allocators keep themselves safe without it, so what must wait on it here is a space allocator.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarnel;

namespace {

// An allocator whose entry points take the lock; it lives as long as the process.
mem::Allocator* locked_allocator()
{
    static mem::SpaceAlloc* space = [] {
        const u32 size = 1u << 20;
        return new mem::SpaceAlloc("LockedSpace", mem::std_mem()->alloc(size), size);
    }();
    return space;
}

// Starts a thread that allocates and frees one block; done is set once both calls returned.
std::thread start_allocating_thread(std::atomic<bool>& done)
{
    mem::Allocator* a = locked_allocator();
    return std::thread([&done, a] {
        void* p = a->alloc(64);
        a->free(p);
        done.store(true);
    });
}

bool finishes_within(const std::atomic<bool>& done, int ms)
{
    for (int waited = 0; waited < ms && !done.load(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done.load();
}

// Whether the thread came as far as sleeping on the held lock (it spins briefly first) without
// its allocation going through: waits for the lock's sleeper, not for a time, within a net of 20 s.
bool sleeps_on_the_held_lock(const std::atomic<bool>& done)
{
    for (int waited = 0; waited < 20000 && !done.load() && mem::allocator_lock_sleepers() == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !done.load() && mem::allocator_lock_sleepers() > 0;
}

} // namespace

// First in the file: while this test starts, the process may still have a single thread, and the
// lock must be just as real then as later.
TEST(AllocatorLock, excludes_a_thread_started_while_it_is_held)
{
    std::atomic<bool> done{false};
    std::thread t;
    {
        mem::AllocatorLockGuard guard;
        t = start_allocating_thread(done);
        {
            mem::AllocatorLockGuard nested;
        }
        // Leaving the nested guard must not release the outer one.
        EXPECT_TRUE(sleeps_on_the_held_lock(done)) << "an allocation went through while the lock was held";
    }
    EXPECT_TRUE(finishes_within(done, 10000));
    t.join();
}

TEST(AllocatorLock, entry_points_nest_inside_a_held_lock_and_release_it_fully)
{
    std::atomic<bool> done{false};
    std::thread t;
    {
        mem::AllocatorLockGuard guard;
        // resize re-enters shrink through the locked entry points.
        mem::Allocator* a = locked_allocator();
        void* p = a->alloc(1000);
        EXPECT_EQ(a->resize(p, 100), p);
        a->free(p);
        t = start_allocating_thread(done);
        EXPECT_TRUE(sleeps_on_the_held_lock(done));
    }
    EXPECT_TRUE(finishes_within(done, 10000));
    t.join();
}

TEST(AllocatorLock, unlock_without_holding_changes_nothing)
{
    mem::unlock_allocators(true); // this thread holds nothing
    mem::unlock_allocators(false);
    std::atomic<bool> done{false};
    std::atomic<bool> stray_done{false};
    std::thread t;
    std::thread stray;
    {
        mem::AllocatorLockGuard guard;
        t = start_allocating_thread(done);
        // The allocating thread asleep on the lock first, so that a wrong release would wake it.
        EXPECT_TRUE(sleeps_on_the_held_lock(done));
        // Not the owner. (Joined only after the guard: the thread frees its own state on exit.)
        stray = std::thread([&stray_done] {
            mem::unlock_allocators(true);
            stray_done.store(true);
        });
        ASSERT_TRUE(finishes_within(stray_done, 10000));
        // A wrong release wakes the sleeper at once; the 50 ms only give it the time to get
        // through, so a slow machine can miss the fault here but never report one falsely.
        EXPECT_FALSE(finishes_within(done, 50)) << "another thread released the lock";
    }
    EXPECT_TRUE(finishes_within(done, 10000));
    t.join();
    stray.join();
}

namespace {

// A block of one worker: where, how big, its fill byte and the allocator it belongs to.
struct HammerBlock {
    u8* ptr;
    size_t size;
    u8 fill;
    u32 alloc_index;
};

// What a worker did to each allocator, to check the shared counters after the run.
struct HammerTally {
    u32 allocs = 0;
    u32 frees = 0;
    u32 reallocs = 0;
};

constexpr u32 HammerThreads = 6;
constexpr u32 HammerSteps = 12000;
constexpr u32 HammerAllocators = 5;

size_t hammer_size(std::mt19937& rng)
{
    u32 kind = rng() % 10;
    return kind < 7 ? 1 + rng() % 256 : kind < 9 ? 257 + rng() % 4000 : 4096 + rng() % 30000;
}

bool hammer_holds(const HammerBlock& b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (b.ptr[i] != b.fill)
            return false;
    return true;
}

// Random allocate / free / realloc / resize on two of the allocators, every block filled with its
// own byte and checked whenever it is touched; answers the first fault seen.
std::string hammer(u32 seed, mem::Allocator* const* allocators, HammerTally* tallies)
{
    std::mt19937 rng(seed);
    std::vector<HammerBlock> live;
    live.reserve(512);
    const u32 mine[2] = {seed % HammerAllocators, (seed + 1) % HammerAllocators};
    for (u32 step = 0; step < HammerSteps; ++step) {
        u32 op = rng() % 10;
        if (live.size() < 16 || (op < 4 && live.size() < 400)) {
            const u32 ai = mine[rng() % 2];
            size_t n = hammer_size(rng);
            u8* p = static_cast<u8*>(allocators[ai]->alloc(n));
            if (!p)
                return "alloc refused at step " + std::to_string(step);
            tallies[ai].allocs++;
            HammerBlock b{p, n, u8(rng() | 1), ai};
            std::memset(p, b.fill, n);
            live.push_back(b);
            continue;
        }
        size_t i = rng() % live.size();
        HammerBlock& b = live[i];
        if (!hammer_holds(b, b.size))
            return "block contents changed under a worker at step " + std::to_string(step);
        mem::Allocator* a = allocators[b.alloc_index];
        if (op < 7) {
            a->free(b.ptr);
            tallies[b.alloc_index].frees++;
            b = live.back();
            live.pop_back();
        } else if (op < 9) {
            size_t n = hammer_size(rng);
            u8* q = static_cast<u8*>(a->realloc(b.ptr, n));
            if (!q)
                return "realloc refused at step " + std::to_string(step);
            tallies[b.alloc_index].reallocs++;
            b.ptr = q;
            if (!hammer_holds(b, n < b.size ? n : b.size))
                return "realloc lost contents at step " + std::to_string(step);
            b.size = n;
            b.fill = u8(rng() | 1);
            std::memset(q, b.fill, n);
        } else {
            size_t n = b.size / 2 + 1;
            if (a->resize(b.ptr, n) != b.ptr)
                return "a smaller resize did not keep the block at step " + std::to_string(step);
            b.size = n;
        }
        if (step % 3000 == 0) {
            mem::AllocatorLockGuard guard;
            if (!mem::heap_check())
                return "the heap is inconsistent at step " + std::to_string(step);
        }
    }
    for (const HammerBlock& b : live) {
        if (!hammer_holds(b, b.size))
            return "block contents changed under a worker at the end";
        allocators[b.alloc_index]->free(b.ptr);
        tallies[b.alloc_index].frees++;
    }
    return "";
}

} // namespace

TEST(AllocatorLock, keeps_blocks_and_counters_intact_under_threads_on_several_allocators)
{
    // Far more than the workers ever hold at once, so the space refuses nothing.
    const u32 space_size = 32u << 20;
    void* space_block = mem::std_mem()->alloc(space_size);
    ASSERT_TRUE(space_block);
    mem::SpaceAlloc space("LockSpace", space_block, space_size);
    mem::Allocator* const allocators[HammerAllocators] = {mem::std_mem(), mem::string_mem(), mem::hstr_mem(),
                                                          mem::test_mem(), &space};
    mem::AllocatorStats before[HammerAllocators];
    for (u32 i = 0; i < HammerAllocators; ++i)
        before[i] = allocators[i]->statistics();

    HammerTally tallies[HammerThreads][HammerAllocators];
    std::string faults[HammerThreads];
    std::vector<std::thread> threads;
    threads.reserve(HammerThreads);
    for (u32 t = 0; t < HammerThreads; ++t)
        threads.emplace_back([&, t] { faults[t] = hammer(100 + t, allocators, tallies[t]); });
    for (std::thread& t : threads)
        t.join();

    for (u32 t = 0; t < HammerThreads; ++t)
        EXPECT_EQ(faults[t], "") << "worker " << t;
    // Counters are plain words guarded by the lock: a lost update shows here.
    for (u32 i = 0; i < HammerAllocators; ++i) {
        HammerTally sum;
        for (u32 t = 0; t < HammerThreads; ++t) {
            sum.allocs += tallies[t][i].allocs;
            sum.frees += tallies[t][i].frees;
            sum.reallocs += tallies[t][i].reallocs;
        }
        const mem::AllocatorStats& s = allocators[i]->statistics();
        EXPECT_EQ(s.allocs - before[i].allocs, sum.allocs) << s.name;
        EXPECT_EQ(s.frees - before[i].frees, sum.frees) << s.name;
        EXPECT_EQ(s.reallocs - before[i].reallocs, sum.reallocs) << s.name;
        EXPECT_EQ(s.live, before[i].live) << s.name;
        EXPECT_EQ(s.current, before[i].current) << s.name;
    }
    {
        mem::AllocatorLockGuard guard;
        EXPECT_TRUE(mem::heap_check());
    }
    EXPECT_EQ(space.free_space(), space.initial_free_space());
    space.reset();
    mem::std_mem()->free(space_block);
}

// Waiters that gave up polling and sleep while the lock is held long are each woken in turn
// once it is free (only one wake is on its way at a time, so each waiter that gets through must
// pass the wake on), and then go on sharing it without losing a wake.
TEST(AllocatorLock, every_sleeping_waiter_gets_through_after_a_long_hold)
{
    constexpr u32 Waiters = 4;
    constexpr u32 Rounds = 2000;
    std::atomic<u32> finished{0};
    std::vector<std::thread> threads;
    mem::Allocator* a = locked_allocator();
    {
        mem::AllocatorLockGuard guard;
        for (u32 t = 0; t < Waiters; ++t)
            threads.emplace_back([&finished, a] {
                for (u32 i = 0; i < Rounds; ++i) {
                    void* p = a->alloc(24 + i % 200);
                    a->free(p);
                }
                finished.fetch_add(1);
            });
        // Every waiter stops polling and sleeps; none gets through while the lock is held.
        for (int waited = 0; waited < 20000 && mem::allocator_lock_sleepers() < Waiters; waited += 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(mem::allocator_lock_sleepers(), Waiters);
        EXPECT_EQ(finished.load(), 0u);
    }
    for (int waited = 0; waited < 20000 && finished.load() < Waiters; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(finished.load(), Waiters);
    for (std::thread& t : threads)
        t.join();
}
