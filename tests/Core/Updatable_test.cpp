/*
 * Drives Updatable::update_all with small probe members and compares the order in which they are
 * called, then checks the flags, hooks, paths and options of app::App. A probe adds its name to
 * one shared string when updated, and walk() clears that string, runs one walk and returns it, so
 * a result such as "ac" is the exact call order. list_order() reads the member list itself, which
 * also shows idle members and holes. The list is shared by the whole process, so the fixture
 * tidies it before a test. Higher priorities run first, but a change made through set_priority
 * shows one walk later, which is why many tests walk twice.
 */
#include "Core/base/AppFlags.h"
#include "Core/base/Updatable.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

std::string g_walk; // names of the members called, in call order

class Probe : public Updatable {
public:
    explicit Probe(char n, i32 prio = 0) : name(n)
    {
        // Set in the field and not through set_priority, so constructing a probe does not ask for
        // a sort. Tests that need the list sorted call set_priority themselves.
        priority = prio;
        set_enabled(true);
    }
    void update(float step) override
    {
        last_step = step;
        g_walk += name;
        // Runs last, after the name is recorded, so a callback may create, destroy or switch
        // members without changing what this call has logged.
        if (on_update)
            on_update();
    }
    char name;
    // -1 means never updated; the steps used here are zero or more.
    float last_step = -1.0f;
    std::function<void()> on_update;
};

std::string walk(float step = 16.0f)
{
    // Tests also call update_all directly, and those calls append names too. Without the clear
    // they would lead the next result.
    g_walk.clear();
    Updatable::update_all(step);
    return g_walk;
}

// Names of the members in list order ('-' for a hole).
std::string list_order()
{
    std::string out;
    for (u32 i = 0; i < Updatable::member_count(); ++i) {
        // The cast gives null for a null entry, so a hole prints as '-'.
        const Probe* p = dynamic_cast<const Probe*>(Updatable::member_at(i));
        out += p ? p->name : '-';
    }
    return out;
}

class UpdatableWalk : public ::testing::Test {
protected:
    // Members of earlier tests are gone: one empty walk closes their holes and sorts.
    void SetUp() override { Updatable::update_all(0.0f); }
    // The flag is held by address and the frozen test passes a local variable. Clearing it keeps
    // later walks from reading a byte that no longer exists.
    void TearDown() override { Updatable::set_frozen_flag(nullptr); }
};

} // namespace

TEST_F(UpdatableWalk, calls_active_members_with_the_step_and_skips_inactive_ones)
{
    Probe a('a'), b('b'), c('c');
    b.set_enabled(false);
    EXPECT_EQ(walk(12.5f), "ac");
    EXPECT_FLOAT_EQ(a.last_step, 12.5f);
    EXPECT_FLOAT_EQ(b.last_step, -1.0f);
}

TEST_F(UpdatableWalk, member_created_during_a_walk_runs_from_the_next_walk_at_the_list_end)
{
    Probe a('a', 5), b('b', 1);
    Updatable::update_all(0.0f); // sorted: a, b
    std::unique_ptr<Probe> child;
    a.on_update = [&] {
        // a runs in both walks below, so the guard keeps the second from replacing the child.
        if (!child) {
            child = std::make_unique<Probe>('c');
            child->priority = 50; // not through set_priority: the list is not re-sorted
        }
    };
    EXPECT_EQ(walk(), "ab");
    EXPECT_EQ(list_order(), "abc");
    EXPECT_EQ(walk(), "abc");
}

TEST_F(UpdatableWalk, member_created_and_destroyed_in_one_walk_never_joins)
{
    Probe a('a');
    a.on_update = [] { Probe temp('t'); };
    EXPECT_EQ(walk(), "a");
    EXPECT_EQ(list_order(), "a");
}

TEST_F(UpdatableWalk, member_destroyed_during_a_walk_is_skipped_and_leaves_no_hole)
{
    Probe a('a', 3);
    auto victim = std::make_unique<Probe>('v', 2);
    Probe c('c', 1);
    // The value stays 3, but the call still asks for a sort; assigning the field would not.
    a.set_priority(3);
    Updatable::update_all(0.0f);
    ASSERT_EQ(list_order(), "avc");
    // v stands behind a and is still to come when it is destroyed, so this same walk has to pass
    // over it.
    a.on_update = [&] { victim.reset(); };
    EXPECT_EQ(walk(), "ac");
    EXPECT_EQ(list_order(), "ac");
    EXPECT_EQ(walk(), "ac");
}

TEST_F(UpdatableWalk, priority_changed_during_a_walk_takes_effect_in_the_next_walk)
{
    Probe a('a', 10), b('b', 0);
    a.set_priority(10);
    Updatable::update_all(0.0f);
    a.on_update = [&] {
        // Asks for the sort once: in the second walk b is already at 20.
        if (b.priority != 20)
            b.set_priority(20);
    };
    EXPECT_EQ(walk(), "ab");
    EXPECT_EQ(walk(), "ba");
}

TEST_F(UpdatableWalk, frozen_clock_runs_only_active_members_that_run_while_frozen)
{
    u8 frozen = 1;
    Updatable::set_frozen_flag(&frozen);
    Probe pausable('p'), runner('r'), idle('i');
    runner.set_pausable(false);
    idle.set_pausable(false);
    idle.set_enabled(false);
    EXPECT_EQ(walk(), "r");
    // The flag is read through the pointer at each walk, so changing the byte is enough. The idle
    // member stays out either way, as being unpausable does not enable it.
    frozen = 0;
    EXPECT_EQ(walk(), "pr");
}

// The order the sort leaves equal priorities in is part of the walk order the game relies on.
TEST_F(UpdatableWalk, sort_gives_the_exact_order_for_ties)
{
    // The sort is not stable, so ties have an exact order of their own: five equal priorities give
    // DECAB, and 0, 5, 0, 5, 0, 10 gives FDBEAC where a stable sort would give FBDACE. Replacing
    // the algorithm would break these cases even with the priorities still in order.
    struct Case {
        std::vector<i32> priorities;
        const char* order;
    };
    const Case cases[] = {
        {{0, 5, 0, 5, 0, 10}, "FDBEAC"},
        {{3, 3, 3, 3, 3}, "DECAB"},
        {{1, 2, 3, 4, 5, 6, 7}, "GFEDCBA"},
        {{1010, 0, 1000, 1020, 0, 0, 990, 0}, "DACGHFBE"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Probe>> members;
        for (size_t i = 0; i < c.priorities.size(); ++i)
            members.push_back(std::make_unique<Probe>(char('A' + i)));
        // Priorities are set after all members exist, so the sort always starts from creation
        // order, on which the order of ties depends.
        for (size_t i = 0; i < c.priorities.size(); ++i)
            members[i]->set_priority(c.priorities[i]);
        EXPECT_EQ(walk(), std::string("ABCDEFGH").substr(0, c.priorities.size()))
            << "the walk after the change keeps the old order";
        EXPECT_EQ(walk(), c.order);
        members.clear();
        // Closes the holes of the destroyed members, so the next case starts from an empty list.
        Updatable::update_all(0.0f);
    }
}

// A sparse member keeps its place in the list while idle and runs there again when enabled.
TEST_F(UpdatableWalk, sparse_member_runs_at_its_place_only_while_enabled)
{
    Probe a('a', 3), s('s', 2), c('c', 1);
    s.set_sparse(true);
    s.set_enabled(false);
    for (Probe* p : {&a, &s, &c})
        p->set_priority(p->priority);
    EXPECT_EQ(walk(), "ac");
    EXPECT_EQ(list_order(), "asc");
    s.set_enabled(true);
    EXPECT_EQ(walk(), "asc");
    {
        Probe gone('g');
    }
    Probe late('l', 4);
    // Needed although the priority is already 4: creation puts l at the end, and this call asks
    // for the sort that moves it to the front.
    late.set_priority(4);
    s.set_enabled(false);
    EXPECT_EQ(walk(), "acl") << "the old order until the walk after the priority change";
    // s was idle while the list was sorted, so it must be found at its new place, third, and not
    // at its old one.
    s.set_enabled(true);
    EXPECT_EQ(walk(), "lasc");
    EXPECT_EQ(list_order(), "lasc");
    // Sparse may be switched while the member is enabled or disabled, and neither order may lose
    // its place or leave it running.
    s.set_sparse(false);
    s.set_enabled(false);
    s.set_sparse(true);
    EXPECT_EQ(walk(), "lac");
    s.set_sparse(false);
    s.set_enabled(true);
    EXPECT_EQ(walk(), "lasc");
}

// Switched during a walk, a sparse member behaves as a plain one: it runs in that walk when its
// place is still ahead, and not when it has been passed.
TEST_F(UpdatableWalk, sparse_member_switched_during_a_walk_runs_when_its_place_is_ahead)
{
    Probe a('a', 4), b('b', 3), c('c', 2), d('d', 1);
    for (Probe* p : {&a, &b, &c, &d})
        p->set_priority(p->priority);
    Updatable::update_all(0.0f);
    for (Probe* p : {&a, &b, &d}) {
        p->set_sparse(true);
        p->set_enabled(false);
    }
    c.on_update = [&] {
        a.set_enabled(true); // passed
        d.set_enabled(true); // ahead
    };
    EXPECT_EQ(walk(), "cd");
    EXPECT_EQ(walk(), "acd");
    c.on_update = [&] {
        // d is ahead and drops out of this walk. a has already run, so switching it off and on
        // must not run it twice, and b is behind c, so it waits for the next walk.
        d.set_enabled(false);
        a.set_enabled(false);
        a.set_enabled(true);
        b.set_enabled(true);
    };
    EXPECT_EQ(walk(), "ac");
    EXPECT_EQ(walk(), "abc");
    // A new sparse member joins at the end, behind the idle d, and is destroyed by a before its
    // turn comes.
    std::unique_ptr<Probe> e = std::make_unique<Probe>('e');
    e->set_sparse(true);
    a.on_update = [&] { e.reset(); };
    c.on_update = nullptr;
    EXPECT_EQ(walk(), "abc");
    EXPECT_EQ(list_order(), "abcd");
    b.on_update = [&] {
        if (!e) {
            e = std::make_unique<Probe>('e');
            e->set_sparse(true);
        }
    };
    // Otherwise a would destroy e at the start of the second walk, before e could run.
    a.on_update = nullptr;
    EXPECT_EQ(walk(), "abc") << "created during the walk: from the next one";
    EXPECT_EQ(walk(), "abce");
    e->set_enabled(false);
    EXPECT_EQ(walk(), "abc");
}

namespace {

class CountingApp : public app::App {
public:
    void pre_init() override {}
    void on_activate() override { ++activations; }
    void on_deactivate() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

} // namespace

TEST(App, set_active_calls_the_hooks_only_when_the_flag_changes)
{
    CountingApp a;
    a.set_active(true);
    a.set_active(true);
    EXPECT_TRUE(a.is_active());
    EXPECT_EQ(a.activations, 1);
    a.set_active(false);
    a.set_active(false);
    EXPECT_EQ(a.deactivations, 1);
    EXPECT_EQ(a.flags, 0);
}

// Quitting drops the active flag directly, without on_deactivate, so cleanup placed in that hook
// does not run on this path. The minimized flag is kept.
TEST(App, request_quit_sets_quit_and_clears_active_without_deactivating)
{
    CountingApp a;
    a.set_active(true);
    a.set_minimized(true);
    a.request_quit();
    EXPECT_TRUE(a.quit_requested());
    EXPECT_FALSE(a.is_active());
    EXPECT_TRUE(a.is_minimized());
    EXPECT_EQ(a.activations, 1);
    EXPECT_EQ(a.deactivations, 0);
    EXPECT_EQ(a.flags, app::App::FlagQuit | app::App::FlagMinimized);
}

TEST(App, flags_use_their_bits_and_directories_are_owned_copies)
{
    CountingApp a;
    EXPECT_EQ(a.flags, 0);
    // Captured input is bit 0x4 and minimized is 0x2, so both give 0x6 and clearing the first must
    // leave 0x2 alone.
    a.set_input_captured(true);
    EXPECT_EQ(a.flags, 0x4);
    a.set_minimized(true);
    EXPECT_EQ(a.flags, 0x6);
    a.set_input_captured(false);
    EXPECT_EQ(a.flags, 0x2);

    char dir[] = "/opt/game";
    a.set_app_dir(dir);
    // Changes the caller's array after the call; the stored path must not follow it.
    dir[1] = 'X';
    EXPECT_STREQ(a.app_dir(), "/opt/game");
    a.set_app_dir("/srv");
    a.set_working_dir("/tmp/w");
    EXPECT_STREQ(a.app_dir(), "/srv");
    EXPECT_STREQ(a.working_dir(), "/tmp/w");
}

TEST(App, startup_script_becomes_the_startup_options)
{
    CountingApp a;
    a.set_startup_script("level=q1-tutor; fast=yes");
    EXPECT_STREQ(a.startup_options().get_string("level"), "q1-tutor");
    EXPECT_TRUE(a.startup_options().get_bool("fast"));
    // A null script clears the options of the previous one.
    a.set_startup_script(nullptr);
    EXPECT_FALSE(a.startup_options().has("level"));
}
