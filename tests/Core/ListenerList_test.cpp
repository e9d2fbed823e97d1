/*
 * Checks the order in which a listener list calls its entries and how it takes changes made from
 * inside a walk. The tests put single-letter listeners in a list, let a callback add, remove,
 * re-prioritise or stop, and compare two strings: the calls made during the walk and the entries
 * left after it. Comparing both separates what a change does at once from what waits for the
 * walk's end.
 */
#include "Core/base/ListenerList.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

namespace {

struct Listener {
    explicit Listener(char n) : name(n) {}
    char name;
    std::function<void()> on_call;
};

using List = core::ListenerList<Listener>;

std::string g_calls;

std::string walk(List& list)
{
    g_calls.clear();
    // The lambda captures nothing: g_calls is reachable because it has static storage. The name is
    // recorded before on_call runs, so a listener that stops the walk still appears in the result.
    list.for_each([](Listener* l) {
        g_calls += l->name;
        if (l->on_call)
            l->on_call();
    });
    return g_calls;
}

std::string order(const List& list)
{
    std::string out;
    // An empty entry shows as '-', so a removed listener whose slot stayed behind would fail the
    // comparison.
    for (u32 i = 0; i < list.count(); ++i)
        out += list.listener_at(i) ? list.listener_at(i)->name : '-';
    return out;
}

} // namespace

TEST(ListenerList, adding_twice_keeps_one_entry_at_priority_1000)
{
    List list;
    Listener a('a');
    list.add(&a);
    list.add(&a);
    EXPECT_EQ(order(list), "a");
    EXPECT_EQ(list.priority_at(0), 1000);
}

TEST(ListenerList, priorities_order_highest_first_and_ties_keep_their_order)
{
    List list;
    Listener a('a'), b('b'), c('c');
    list.add(&a);
    list.add(&b);
    list.add(&c);
    list.set_priority(&b, 2000);
    EXPECT_EQ(order(list), "bac");
    // Back at 1000, b ties with a and c but stays in front: a tie does not restore the order of
    // adding.
    list.set_priority(&b, 1000);
    EXPECT_EQ(order(list), "bac");
    list.set_priority(&a, 10);
    EXPECT_EQ(order(list), "bca");
    list.set_priority(&c, 10);
    EXPECT_EQ(order(list), "bca");
    list.remove(&c);
    EXPECT_EQ(order(list), "ba");
}

TEST(ListenerList, removal_during_a_walk_is_skipped_then_flushed)
{
    List list;
    Listener a('a'), b('b'), c('c');
    a.on_call = [&] { list.remove(&b); };
    list.add(&a);
    list.add(&b);
    list.add(&c);
    EXPECT_EQ(walk(list), "ac");
    EXPECT_EQ(order(list), "ac");
    EXPECT_FALSE(list.is_walking());
}

TEST(ListenerList, addition_during_a_walk_joins_after_it)
{
    List list;
    Listener a('a'), b('b'), late('l');
    a.on_call = [&] { list.add(&late); };
    list.add(&a);
    list.add(&b);
    // With b at 5, the late listener at 1000 has to land between a and b; plain appending would
    // give "abl".
    list.set_priority(&b, 5);
    EXPECT_EQ(walk(list), "ab");
    EXPECT_EQ(order(list), "alb");
    EXPECT_EQ(list.priority_at(1), 1000);
    a.on_call = nullptr;
    EXPECT_EQ(walk(list), "alb");
}

TEST(ListenerList, mutations_inside_a_walk_never_call_a_listener_twice_or_keep_a_dead_one)
{
    List list;
    Listener a('a'), b('b'), c('c'), d('d');
    // Raising c above a during the walk would re-sort under the walk; the order changes after it.
    a.on_call = [&] {
        list.set_priority(&c, 5000);
        list.add(&a); // already present: no second entry
        list.add(&d);
        list.remove(&d); // added and removed in the same walk: never joins
    };
    list.add(&a);
    list.add(&b);
    list.add(&c);
    // c is still called third although a has already raised it to 5000.
    EXPECT_EQ(walk(list), "abc");
    EXPECT_EQ(order(list), "cab");
    a.on_call = nullptr;
    EXPECT_EQ(walk(list), "cab");
}

TEST(ListenerList, a_stop_request_ends_the_walk_and_the_flush_still_runs)
{
    List list;
    Listener a('a'), b('b'), c('c');
    b.on_call = [&] {
        // The walk has already passed a, so this removal shows only in the order afterwards.
        list.remove(&a);
        list.request_stop();
    };
    list.add(&a);
    list.add(&b);
    list.add(&c);
    EXPECT_EQ(walk(list), "ab");
    // The stop request must not outlast its walk, or the next one would not reach c.
    EXPECT_EQ(list.flags, 0);
    EXPECT_EQ(order(list), "bc");
    b.on_call = nullptr;
    EXPECT_EQ(walk(list), "bc");
}

TEST(ListenerList, function_and_user_data_form_walks_the_same_way)
{
    List list;
    Listener a('a'), b('b');
    list.add(&a);
    list.add(&b);
    std::string seen;
    list.for_each([](Listener* l, void* user) { *static_cast<std::string*>(user) += l->name; }, &seen);
    EXPECT_EQ(seen, "ab");
}
