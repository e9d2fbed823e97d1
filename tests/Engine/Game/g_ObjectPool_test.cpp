// Object pools: generations, zombies, overflow, free-list order, refused releases and walks.
#include "Engine/Game/g_ObjectPool.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Each test its own record type, so each sees a pool of its own.
template <int N>
struct Rec {
    i32 value = 7;
};

class ObjectPool : public PartTest {};

TEST_F(ObjectPool, sixteenth_reuse_of_a_slot_gives_generation_zero_again)
{
    using Pool = game::ObjectPool<Rec<1>, 101>;
    Pool::set_capacity(1);
    const Handle first = Pool::alloc();
    EXPECT_EQ(game::handle_generation(first), 1u);
    EXPECT_EQ(game::handle_type(first), 101u);
    Handle h = first;
    for (u32 reuse = 1; reuse <= 16; ++reuse) {
        Pool::release(h);
        Pool::collect_zombies();
        h = Pool::alloc();
        EXPECT_EQ(game::handle_index(h), 0u);
        EXPECT_EQ(game::handle_generation(h), (1u + reuse) % 16u) << reuse;
        // A kept handle resolves again only after a multiple of 16 reuses.
        EXPECT_EQ(Pool::is_valid(first), reuse % 16 == 0) << reuse;
    }
    EXPECT_EQ(game::handle_generation(h), 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ObjectPool, a_zombie_stays_readable_until_collection)
{
    using Pool = game::ObjectPool<Rec<2>, 102>;
    const Handle h = Pool::alloc();
    Rec<2>* r = Pool::get(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 7); // default-constructed at storage creation
    r->value = 42;
    Pool::release(h);
    EXPECT_FALSE(Pool::is_valid(h));
    EXPECT_EQ(Pool::used_count(), 1u);
    EXPECT_EQ(r->value, 42);
    game::PoolStats stats;
    Pool::stats(stats);
    EXPECT_EQ(stats.zombies, 1u);
    EXPECT_EQ(stats.capacity, 1024u);

    EXPECT_EQ(Pool::get(h), nullptr);
    EXPECT_TRUE(asserts.saw("!e->zombie"));
    Pool::collect_zombies();
    EXPECT_EQ(Pool::used_count(), 0u);
    Pool::stats(stats);
    EXPECT_EQ(stats.zombies, 0u);
}

TEST_F(ObjectPool, a_full_pool_logs_its_type_name_and_stays_full_until_collection)
{
    using Pool = game::ObjectPool<Rec<3>, 35>;
    Pool::set_capacity(2);
    const Handle a = Pool::alloc();
    const Handle b = Pool::alloc();
    ASSERT_NE(a, InvalidHandle);
    ASSERT_NE(b, InvalidHandle);
    forget();
    EXPECT_EQ(Pool::alloc(), InvalidHandle);
    ASSERT_EQ(count('W', "can't alloc more than 2 <unknown>s\n"), 1);
    EXPECT_EQ(RecordingOutput::of_level('W')[0].channel, "game");

    Pool::release(a);
    EXPECT_EQ(Pool::alloc(), InvalidHandle);
    Pool::collect_zombies();
    EXPECT_NE(Pool::alloc(), InvalidHandle);
}

TEST_F(ObjectPool, the_slot_released_last_is_handed_out_first)
{
    using Pool = game::ObjectPool<Rec<4>, 104>;
    const Handle a = Pool::alloc();
    const Handle b = Pool::alloc();
    const Handle c = Pool::alloc();
    Pool::release(a);
    Pool::release(c);
    Pool::collect_zombies();
    EXPECT_EQ(game::handle_index(Pool::alloc()), game::handle_index(c));
    EXPECT_EQ(game::handle_index(Pool::alloc()), game::handle_index(a));
    EXPECT_EQ(game::handle_index(Pool::alloc()), 3u);
    EXPECT_TRUE(Pool::is_valid(b));
}

// Emptied, by collection or by free, a pool lays out what it is given next from slot 0 up as a
// new pool does (a run that follows another keeps the first's order), with the generations kept.
TEST_F(ObjectPool, an_emptied_pool_hands_its_slots_out_from_the_first_again)
{
    using Pool = game::ObjectPool<Rec<30>, 130>;
    for (const bool by_free : {false, true}) {
        SCOPED_TRACE(by_free ? "free" : "release and collect");
        Handle h[3];
        for (Handle& x : h)
            x = Pool::alloc();
        // Given up out of order: as they were taken last first, c, a, b would come next.
        for (u32 i : {1u, 0u, 2u}) {
            if (by_free)
                Pool::free(h[i]);
            else
                Pool::release(h[i]);
        }
        Pool::collect_zombies();
        ASSERT_EQ(Pool::used_count(), 0u);
        for (u32 i = 0; i < 3; ++i) {
            const Handle again = Pool::alloc();
            EXPECT_EQ(game::handle_index(again), i);
            EXPECT_EQ(game::handle_generation(again), game::handle_generation(h[i]) + 1u);
            EXPECT_FALSE(Pool::is_valid(h[i]));
            h[i] = again;
        }
        for (Handle x : h)
            Pool::free(x);
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ObjectPool, refuses_a_second_release_and_a_stale_handle)
{
    using Pool = game::ObjectPool<Rec<5>, 105>;
    const Handle old = Pool::alloc();
    EXPECT_TRUE(Pool::release(old));
    EXPECT_FALSE(Pool::release(old));
    EXPECT_TRUE(asserts.saw("!e->zombie"));
    Pool::collect_zombies();
    EXPECT_EQ(Pool::used_count(), 0u);

    // Queued once, the slot comes back once: two allocations get two slots.
    const Handle now = Pool::alloc();
    const Handle other = Pool::alloc();
    EXPECT_EQ(game::handle_index(now), game::handle_index(old));
    EXPECT_NE(game::handle_index(other), game::handle_index(now));

    asserts.reset();
    EXPECT_FALSE(Pool::release(old));
    EXPECT_FALSE(Pool::free(old));
    EXPECT_TRUE(asserts.saw("e->generation == gen"));
    EXPECT_TRUE(Pool::is_valid(now));
    EXPECT_EQ(Pool::used_count(), 2u);

    // free of a zombie would hand the slot out while it waits for collection.
    asserts.reset();
    Pool::release(now);
    EXPECT_FALSE(Pool::free(now));
    EXPECT_TRUE(asserts.saw("!e->zombie"));
    Pool::collect_zombies();
    EXPECT_EQ(Pool::used_count(), 1u);
}

TEST_F(ObjectPool, checks_handles_of_other_types_and_addresses_outside_the_storage)
{
    using Pool = game::ObjectPool<Rec<6>, 106>;
    EXPECT_EQ(Pool::get(InvalidHandle), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_EQ(Pool::get(game::make_handle(0, 1, 106)), nullptr); // no storage yet
    const Handle h = Pool::alloc();
    const Rec<6>* r = Pool::get(h);
    EXPECT_EQ(Pool::handle_of(r), h);
    Rec<6> outside;
    EXPECT_EQ(Pool::handle_of(&outside), InvalidHandle);
    EXPECT_EQ(Pool::handle_of(reinterpret_cast<const Rec<6>*>(reinterpret_cast<const char*>(r) + 1)), InvalidHandle);

    asserts.reset();
    EXPECT_EQ(Pool::get(game::make_handle(game::handle_index(h), 1, 107)), nullptr);
    EXPECT_TRUE(asserts.saw("type == OT"));
    EXPECT_FALSE(Pool::is_valid(game::make_handle(2000, 1, 106)));
    EXPECT_TRUE(asserts.saw("index < _ObjectCount"));
    EXPECT_FALSE(Pool::is_valid(InvalidHandle));
    EXPECT_TRUE(asserts.saw("h != InvalidHandle"));
}

TEST_F(ObjectPool, capacity_is_refused_at_the_index_limit_and_once_storage_exists)
{
    using Pool = game::ObjectPool<Rec<7>, 107>;
    EXPECT_EQ(Pool::set_capacity(0xFFFFF), 1024u);
    EXPECT_TRUE(asserts.saw("max_cnt < handleIndexMask"));
    EXPECT_EQ(Pool::set_capacity(0xFFFFE), 0xFFFFEu);
    EXPECT_EQ(Pool::set_capacity(8), 8u);
    Pool::alloc();
    asserts.reset();
    EXPECT_EQ(Pool::set_capacity(16), 8u);
    EXPECT_FALSE(asserts.expressions.empty());
}

TEST_F(ObjectPool, a_capacity_of_zero_refuses_every_allocation)
{
    using Pool = game::ObjectPool<Rec<8>, 2>;
    Pool::set_capacity(0);
    EXPECT_EQ(Pool::alloc(), InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than 0 Debugs\n"), 1);
}

TEST_F(ObjectPool, the_walk_visits_live_objects_in_slot_order)
{
    using Pool = game::ObjectPool<Rec<9>, 109>;
    for (auto& r : Pool::active())
        (void)r, ADD_FAILURE() << "no storage, nothing to visit";
    std::vector<Handle> h;
    for (i32 i = 0; i < 5; ++i) {
        h.push_back(Pool::alloc());
        Pool::get(h.back())->value = i;
    }
    Pool::release(h[1]);
    std::vector<i32> seen;
    for (auto it = Pool::active().begin(); it != Pool::active().end(); ++it) {
        seen.push_back(it->value);
        EXPECT_EQ(it.handle(), h[u32(it->value)]);
        if (it->value == 2)
            Pool::release(h[3]); // skipped from now on
    }
    EXPECT_EQ(seen, (std::vector<i32>{0, 2, 4}));
}

// What a walk of a fresh pool of 4 objects (values 0 to 3, the second released) sees when it
// releases the fourth and allocates another (value 9) on meeting the third.
template <class Pool, class Walk>
std::vector<i32> walk_seen(Walk walk)
{
    walk([](auto&) { ADD_FAILURE() << "no storage, nothing to visit"; });
    std::vector<Handle> h;
    for (i32 i = 0; i < 4; ++i) {
        h.push_back(Pool::alloc());
        Pool::get(h.back())->value = i;
    }
    Pool::release(h[1]);
    std::vector<i32> seen;
    walk([&](auto& r) {
        seen.push_back(r.value);
        if (r.value == 2) {
            Pool::release(h[3]);
            Pool::get(Pool::alloc())->value = 9; // the next free slot, after this one
        }
    });
    return seen;
}

// The range and the callback walk (the part classes' update) see the same: live objects in slot
// order, not those released during the walk, and those allocated during it in later slots.
TEST_F(ObjectPool, both_walks_skip_what_the_walk_releases_and_visit_what_it_allocates_later)
{
    using RangePool = game::ObjectPool<Rec<20>, 120>;
    using CallbackPool = game::ObjectPool<Rec<21>, 121>;
    const std::vector<i32> expected = {0, 2, 9};
    EXPECT_EQ(walk_seen<RangePool>([](auto f) {
                  for (auto& r : RangePool::active())
                      f(r);
              }),
              expected);
    EXPECT_EQ(walk_seen<CallbackPool>([](auto f) { CallbackPool::for_each_live(f); }), expected);
}

// The walks cover the slots handed out, not the capacity: a pool of 1,024 slots holding a few
// objects is walked over those few. What lies past a freed run is still visited, a freed slot
// handed out again is visited once, and a pool emptied walks nothing until it hands out slot 0
// again.
TEST_F(ObjectPool, walks_cover_the_slots_handed_out_not_the_capacity)
{
    using Pool = game::ObjectPool<Rec<22>, 122>;
    auto seen = [] {
        std::vector<u32> slots;
        Pool::for_each_live([&](Rec<22>& r) { slots.push_back(Pool::slot_of(&r)); });
        std::vector<u32> ranged;
        for (auto it = Pool::active().begin(); it != Pool::active().end(); ++it)
            ranged.push_back(game::handle_index(it.handle()));
        EXPECT_EQ(slots, ranged);
        return slots;
    };
    std::vector<Handle> h;
    for (u32 i = 0; i < 10; ++i)
        h.push_back(Pool::alloc());
    for (u32 i = 0; i < 9; ++i)
        Pool::free(h[i]);
    EXPECT_EQ(Pool::core().capacity(), 1024u);
    EXPECT_EQ(Pool::core().slot_count(), 10u);
    EXPECT_EQ(seen(), (std::vector<u32>{9}));
    // Slot 8, freed last, comes back first; the walk's range stays.
    const Handle again = Pool::alloc();
    EXPECT_EQ(game::handle_index(again), 8u);
    EXPECT_EQ(Pool::core().slot_count(), 10u);
    EXPECT_EQ(seen(), (std::vector<u32>{8, 9}));
    Pool::release(again);
    Pool::release(h[9]);
    Pool::collect_zombies();
    EXPECT_EQ(Pool::core().slot_count(), 0u);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(game::handle_index(Pool::alloc()), 0u);
    EXPECT_EQ(seen(), (std::vector<u32>{0}));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ObjectPool, threads_allocating_and_releasing_together_never_share_a_slot)
{
    using Pool = game::ObjectPool<Rec<10>, 110>;
    constexpr u32 Threads = 4, PerThread = 200, Rounds = 50;
    Pool::set_capacity(Threads * PerThread);
    std::vector<std::vector<Handle>> kept(Threads);
    std::vector<std::thread> workers;
    for (u32 t = 0; t < Threads; ++t)
        workers.emplace_back([t, &kept] {
            std::vector<Handle> mine;
            for (u32 r = 0; r < Rounds; ++r) {
                mine.clear();
                for (u32 i = 0; i < PerThread; ++i)
                    mine.push_back(Pool::alloc());
                if (r + 1 < Rounds)
                    for (Handle h : mine)
                        Pool::free(h);
            }
            kept[t] = mine;
        });
    for (std::thread& w : workers)
        w.join();
    std::vector<u32> slots;
    for (const auto& mine : kept)
        for (Handle h : mine) {
            ASSERT_NE(h, InvalidHandle);
            slots.push_back(game::handle_index(h));
        }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
    EXPECT_EQ(Pool::used_count(), Threads * PerThread);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST(Handle, prints_type_name_index_and_generation)
{
    char text[32];
    EXPECT_STREQ(game::format_handle(text, game::make_handle(12, 3, game::BehaviourTypeCode)), "Behaviour-12 gen.3");
    EXPECT_STREQ(game::format_handle(text, game::make_handle(0, 0, 35)), "<unknown>-0 gen.0");
    EXPECT_STREQ(game::part_type_name(game::EntityTypeCode), "Entity");
}

// A loop that fills a pool keeps trying: within one frame the refusal is said once.
TEST_F(ObjectPool, a_full_pool_warns_once_a_frame_however_often_it_is_asked)
{
    using Pool = game::ObjectPool<Rec<11>, 111>;
    Pool::set_capacity(1);
    ASSERT_NE(Pool::alloc(), InvalidHandle);
    forget();
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(Pool::alloc(), InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than 1 "), 1);
    EXPECT_EQ(RecordingOutput::of_level('E').size(), 0u);
}

} // namespace
} // namespace tarnel::test
