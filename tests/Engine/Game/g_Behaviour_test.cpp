// Behaviour parts and behaviour events: frame timing of start and update, unknown and shared
// behaviours, a behaviour removing its own part, dumps, registration, and event tokens.
#include "Engine/Game/g_Behaviour.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Runs behaviour parts through whole frames and checks the order of the calls they get. Tracer
// writes each call it receives into the shared journal(), and the tests compare that journal with
// the expected lines. Parts are made from a description that names a registered behaviour class;
// they are started when added, updated by the part class and removed by destroy_part() and
// collect_zombies(). The last tests cover behaviour events, tokens in a fixed-size pool that live
// as long as their reference count.
constexpr Handle BehaviourEntity = 0x01000002u;

// Shared by all tracers so that calls to different parts stay in one order; SetUp empties it.
std::vector<std::string>& journal()
{
    static std::vector<std::string> all;
    return all;
}

// Returns a reference, so SetUp can store the fixture's part class here. A Tracer needs it to
// destroy its own part, and the pointer is good only while that fixture lives.
game::PartClass*& host()
{
    static game::PartClass* cls = nullptr;
    return cls;
}

// Writes every call into the journal under its name; may destroy its own part from a call.
class Tracer : public game::Behaviour {
public:
    // Names the call from which the tracer destroys its own part.
    enum RemoveIn { Never, InUpdate, InEvent, InStart };

    // Keeps only the pointer to the name, so the text must outlive the tracer; string literals do.
    explicit Tracer(const char* name, RemoveIn remove = Never) : _name(name), _remove(remove) {}
    // _in_call is set only while remove_own_part() runs, so a deletion from inside the call leaves
    // a different line than one after it.
    ~Tracer() override { note(_in_call ? "deleted during its own call" : "delete"); }

    const char* class_name() const override { return "Tracer"; }
    void start(Handle entity) override
    {
        note(entity == BehaviourEntity ? "start" : "start with a wrong entity");
        if (_remove == InStart)
            remove_own_part();
    }
    void shutdown() override { note("shutdown"); }
    void update(f32 dt) override
    {
        // Whole milliseconds, rounded by the 0.5, because a float step may come out just below the
        // number: 0.016 is written as "update 16".
        note("update " + std::to_string(int(dt * 1000.0f + 0.5f)));
        if (_remove == InUpdate)
            remove_own_part();
    }
    void on_event(const game::Event& e) override
    {
        note(std::string("event ") + e.id.c_str());
        if (_remove == InEvent)
            remove_own_part();
    }

private:
    void note(const std::string& what) { journal().push_back(std::string(_name) + " " + what); }
    // Destroys the part that is calling this object. The lines after destroy_part() still use the
    // object, so it must not be deleted before the call has returned.
    void remove_own_part()
    {
        _in_call = true;
        host()->destroy_part(owner(), nullptr);
        note("removed");
        _in_call = false;
    }

    const char* _name;
    RemoveIn _remove;
    bool _in_call = false;
};

// Create functions take no arguments, so a test leaves the mode here before it adds the part, and
// make_a() reads it.
Tracer::RemoveIn& next_remove()
{
    static Tracer::RemoveIn mode = Tracer::Never;
    return mode;
}

game::Behaviour* make_a()
{
    return new Tracer("a", next_remove());
}
game::Behaviour* make_b()
{
    return new Tracer("b");
}
// Hands out the one shared instance, although the class is registered with destroy_any(). That
// function must never be called on the dummy, which is not allocated with new.
game::Behaviour* make_dummy()
{
    return &game::DummyBehaviour::instance();
}
void destroy_any(game::Behaviour* b)
{
    delete b;
}

class BehaviourPart : public PartTest {
protected:
    void SetUp() override
    {
        PartTest::SetUp();
        // The journal and the mode survive from test to test and must be reset before a part is
        // created.
        journal().clear();
        next_remove() = Tracer::Never;
        host() = &cls;
        game::RegisterBehaviourClass("TracerA", &make_a, &destroy_any);
        game::RegisterBehaviourClass("TracerB", &make_b, &destroy_any);
        game::RegisterBehaviourClass("DummyHost", &make_dummy, &destroy_any);
    }
    void TearDown() override
    {
        // The pool of behaviours is shared, so parts a test left behind are destroyed while cls
        // still exists; the collection then clears them away.
        for (auto it = game::BehaviourPool::active().begin(); it != game::BehaviourPool::active().end(); ++it)
            cls.destroy_part(it.handle(), nullptr);
        cls.collect_zombies();
        PartTest::TearDown();
    }
    // Writes a small description block that names the behaviour class, parses it and answers the
    // number under which cls keeps it; add_part() takes that number.
    u32 desc_of(const char* class_id)
    {
        const std::string text = std::string("part_Behaviour\n{\n class_id:s = \"") + class_id + "\"\n}\n";
        return u32(cls.add_desc(parse(text, "part_Behaviour")));
    }
    // Creates a part and adds it to the entity.
    Handle add_part(u32 uid)
    {
        Handle part = InvalidHandle;
        cls.create_part(&part, BehaviourEntity, uid, nullptr, nullptr);
        cls.on_part_added(BehaviourEntity, part);
        return part;
    }
    // One frame of the Behaviour class: its update, then the end-of-frame collection.
    void frame(f32 dt)
    {
        cls.update(dt);
        cls.collect_zombies();
    }

    game::BehaviourPartClass cls;
};

TEST_F(BehaviourPart, starts_when_added_and_updates_from_the_next_class_update_on)
{
    const u32 a = desc_of("TracerA"), b = desc_of("TracerB");
    // Frame 1: a is added before the class update, b after it.
    add_part(a);
    // a has been added but is not updated yet: a part sits out the first class update after it was
    // added.
    cls.update(0.016f);
    add_part(b);
    cls.collect_zombies();
    // This is b's first class update, so only a is updated; from frame 3 on both are.
    frame(0.020f); // frame 2
    frame(0.030f); // frame 3
    // Within a frame the parts update in pool-slot order, which the run's earlier parts decide.
    const std::vector<std::string> j = journal();
    ASSERT_EQ(j.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(j.begin(), j.begin() + 3),
              (std::vector<std::string>{"a start", "b start", "a update 20"}));
    // The two lines of frame 3 may come in either order, so they are sorted before the comparison.
    std::vector<std::string> third(j.begin() + 3, j.end());
    std::sort(third.begin(), third.end());
    EXPECT_EQ(third, (std::vector<std::string>{"a update 30", "b update 30"}));
}

TEST_F(BehaviourPart, an_unknown_class_leaves_a_part_that_does_nothing)
{
    const Handle part = add_part(desc_of("NoSuchClass"));
    ASSERT_NE(part, InvalidHandle);
    EXPECT_EQ(count('E', "can't create behaviour of unknown class \"NoSuchClass\"\n"), 1);
    EXPECT_TRUE(asserts.saw("cls"));
    // Forgets the error of the creation, so the empty log at the end speaks for the update, dump,
    // event and removal.
    forget();
    frame(0.016f);
    frame(0.016f);
    cls.dump(part, 6);
    game::SendBehaviourEvent(part, game::Event("die"));
    cls.destroy_part(part, nullptr);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(journal().empty());
}

TEST_F(BehaviourPart, the_shared_dummy_outlives_the_parts_that_host_it)
{
    const u32 uid = desc_of("DummyHost");
    const Handle first = add_part(uid);
    const Handle second = add_part(uid);
    cls.destroy_part(first, nullptr);
    // The frame collects the first part; the second must still find the shared dummy in working
    // order.
    frame(0.016f);
    game::SendBehaviourEvent(second, game::Event("die"));
    cls.dump(second, 0);
    EXPECT_EQ(count('p', "class_id = \"{Dummy}\"\n"), 1);
    cls.destroy_part(second, nullptr);
    // The call is virtual, so it needs an instance that neither removal has destroyed.
    EXPECT_STREQ(game::DummyBehaviour::instance().class_name(), "{Dummy}");
}

TEST_F(BehaviourPart, a_behaviour_removing_its_own_part_is_deleted_after_its_call_returns)
{
    struct Case {
        Tracer::RemoveIn mode;
        const char* call;
    };
    for (const Case& c : {Case{Tracer::InUpdate, "a update 16"}, Case{Tracer::InEvent, "a event die"},
                          Case{Tracer::InStart, "a start"}}) {
        journal().clear();
        next_remove() = c.mode;
        const Handle part = add_part(desc_of("TracerA"));
        // Two frames are needed, as the first update after adding passes the part by.
        frame(0.016f);
        frame(0.016f);
        // In the start and update modes the part is gone by now, and the event must go nowhere.
        game::SendBehaviourEvent(part, game::Event("die"));
        EXPECT_FALSE(game::BehaviourPool::is_valid(part)) << c.call;
        // Start mode: start, shutdown, removed, delete. Update mode has "update 16" as a fifth
        // line, event mode the event as a sixth.
        EXPECT_EQ(journal().size(), (c.mode == Tracer::InStart ? 4u : c.mode == Tracer::InUpdate ? 5u : 6u)) << c.call;
        const std::vector<std::string> tail(journal().end() - 4, journal().end());
        // "removed" before "delete" shows that the object outlived its own call. In event mode no
        // frame has followed yet, so the deletion does not wait for the collection at the frame's
        // end.
        EXPECT_EQ(tail, (std::vector<std::string>{c.call, "a shutdown", "a removed", "a delete"})) << c.call;
        frame(0.016f);
    }
}

TEST_F(BehaviourPart, dump_prints_the_class_name_after_the_indent)
{
    const Handle part = add_part(desc_of("TracerB"));
    forget();
    cls.dump(part, 6);
    ASSERT_EQ(RecordingOutput::of_level('p').size(), 1u);
    // The name printed is the behaviour's own class_name(), not the registered "TracerB"; the
    // indent of 6 becomes six spaces.
    EXPECT_EQ(RecordingOutput::of_level('p')[0].text, "      class_id = \"Tracer\"\n");
}

TEST_F(BehaviourPart, registering_a_name_again_replaces_its_create_function)
{
    game::RegisterBehaviourClass("Swapped", &make_b, &destroy_any);
    game::RegisterBehaviourClass("Swapped", &make_a, &destroy_any);
    EXPECT_EQ(count('i', "registered class \"Swapped\"\n"), 2);
    add_part(desc_of("Swapped"));
    // Only make_a() has run, so the second registration took the place of the first.
    EXPECT_EQ(journal(), (std::vector<std::string>{"a start"}));
}

// The fixture has the same name as the function game::BehaviourEvent(), which the tests must
// therefore call with its namespace.
class BehaviourEvent : public PartTest {};

TEST_F(BehaviourEvent, a_token_lives_until_its_last_reference_is_released)
{
    Handle two = InvalidHandle, one = InvalidHandle, zero = InvalidHandle;
    game::BehaviourEvent(&two, 2);
    game::BehaviourEvent(&one, 1);
    game::MarkBehaviourEventHandled(two);
    // Marking twice changes nothing more and gives up no reference.
    game::MarkBehaviourEventHandled(two);
    game::ReleaseBehaviourEvent(two);
    // One of two references is released, so the token lives on and still knows that it was
    // handled.
    EXPECT_TRUE(game::BehaviourEventPool::is_valid(two));
    EXPECT_TRUE(game::ReleaseBehaviourEventRefCheck(two));
    EXPECT_FALSE(game::ReleaseBehaviourEventRefCheck(one));
    game::ReleaseBehaviourEvent(two);
    game::ReleaseBehaviourEvent(one);
    EXPECT_FALSE(game::BehaviourEventPool::is_valid(two));
    EXPECT_FALSE(game::BehaviourEventPool::is_valid(one));
    EXPECT_TRUE(asserts.expressions.empty());

    // A count of 0 trips the assertion, yet a usable token comes out, which a single release
    // frees.
    game::BehaviourEvent(&zero, 0);
    EXPECT_TRUE(asserts.saw("initial_ref_count > 0"));
    ASSERT_TRUE(game::BehaviourEventPool::is_valid(zero));
    game::ReleaseBehaviourEvent(zero);
    EXPECT_FALSE(game::BehaviourEventPool::is_valid(zero));
    EXPECT_EQ(game::BehaviourEventPool::used_count(), 0u);
}

TEST_F(BehaviourEvent, the_1025th_live_token_is_refused_until_one_is_freed)
{
    std::vector<Handle> tokens(1024);
    for (Handle& t : tokens) {
        game::BehaviourEvent(&t, 1);
        ASSERT_NE(t, InvalidHandle);
    }
    Handle extra = 0;
    game::BehaviourEvent(&extra, 1);
    EXPECT_EQ(extra, InvalidHandle);
    EXPECT_EQ(count('W', "can't alloc more than 1024 BehaviourEvents\n"), 1);
    // Freeing one token in the middle is enough for the next request to succeed.
    game::ReleaseBehaviourEvent(tokens[10]);
    game::BehaviourEvent(&extra, 1);
    EXPECT_NE(extra, InvalidHandle);
    EXPECT_FALSE(game::ReleaseBehaviourEventRefCheck(extra)); // the reused slot starts unhandled
    // The old handle is dead, so the new one takes its place and the loop below releases each live
    // token once.
    tokens[10] = extra;
    for (Handle t : tokens)
        game::ReleaseBehaviourEvent(t);
    EXPECT_EQ(game::BehaviourEventPool::used_count(), 0u);
}

} // namespace
} // namespace tarnel::test
