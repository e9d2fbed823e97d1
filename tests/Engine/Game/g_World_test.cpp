// The world module: start with a handed-in package image, and the event dispatch after the part
// updates (posted in a part update, posted by a listener, broadcast at once, full listener list).
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Game/g_World.h"
#include "g_EntityTestSupport.h"

namespace tarnel::test {
namespace {

using game::Event;

// Records the events it receives, by name, into the shared call list.
class RecordingListener final : public game::EventListener {
public:
    explicit RecordingListener(const char* name) : name(name) {}
    void on_event(const Event& event) override
    {
        fake_calls().push_back(name + ":" + event.id.c_str());
        if (reaction)
            reaction(event);
    }
    std::string name;
    std::function<void(const Event&)> reaction;
};

class WorldDispatch : public EntityTest {
protected:
    void TearDown() override
    {
        for (RecordingListener* l : {&first, &second})
            world.remove(l);
        EntityTest::TearDown();
    }
    // The calls after the last update of the fakes, from the first listener call on.
    static std::vector<std::string> calls_from(const std::string& start)
    {
        std::vector<std::string> out;
        bool on = false;
        for (const std::string& c : fake_calls())
            if (on || c == start) {
                on = true;
                out.push_back(c);
            }
        return out;
    }

    game::World& world = game::World::instance();
    RecordingListener first{"first"};
    RecordingListener second{"second"};
};

TEST_F(WorldDispatch, an_event_posted_in_a_part_update_arrives_once_after_every_part_class)
{
    world.add(&first);
    world.add(&second);
    bool posted = false;
    cls("Mesh").on_update = [&] {
        if (!posted)
            world.post_event(Event("hit"));
        posted = true;
    };
    world.update(16.0f);
    // Every fake class updated before the first listener call; both listeners once, in order.
    const std::vector<std::string>& calls = fake_calls();
    ASSERT_EQ(calls.size(), 5u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_NE(calls[i].find(".update"), std::string::npos) << calls[i];
    EXPECT_EQ(calls[3], "first:hit");
    EXPECT_EQ(calls[4], "second:hit");
    EXPECT_EQ(world.queued_count(), 0u);
    fake_calls().clear();
    world.update(16.0f);
    EXPECT_EQ(calls_from("first:hit").size(), 0u);
}

TEST_F(WorldDispatch, an_event_posted_by_a_listener_arrives_in_the_next_frame_exactly_once)
{
    world.add(&first);
    world.add(&second);
    world.post_event(Event("start"));
    bool posted = false;
    first.reaction = [&](const Event& e) {
        if (e.id == ShortName("start") && !posted) {
            posted = true;
            // Grows the queue while the frame's events are being handed out.
            for (int i = 0; i < 20; ++i)
                world.post_event(Event(i == 0 ? "echo" : "filler"));
        }
    };
    world.update(16.0f);
    EXPECT_EQ(calls_from("first:start"), (std::vector<std::string>{"first:start", "second:start"}));
    EXPECT_EQ(world.queued_count(), 20u);
    fake_calls().clear();
    world.update(16.0f);
    std::vector<std::string> echoes;
    for (const std::string& c : fake_calls())
        if (c.find(":echo") != std::string::npos)
            echoes.push_back(c);
    EXPECT_EQ(echoes, (std::vector<std::string>{"first:echo", "second:echo"}));
    EXPECT_EQ(world.queued_count(), 0u);
}

TEST_F(WorldDispatch, a_broadcast_during_a_part_update_comes_before_the_events_posted_earlier)
{
    world.add(&first);
    cls("Mesh").on_update = [this] {
        world.post_event(Event("queued"));
        world.listeners().notify(Event("now"));
    };
    world.update(16.0f);
    const std::vector<std::string> heard = calls_from("first:now");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "first:now");
    EXPECT_EQ(heard.back(), "first:queued");
}

TEST_F(WorldDispatch, the_listener_list_keeps_one_slot_per_listener_and_refuses_a_33rd)
{
    std::vector<std::unique_ptr<RecordingListener>> many;
    for (int i = 0; i < 32; ++i) {
        many.push_back(std::make_unique<RecordingListener>("l"));
        world.add(many.back().get());
    }
    world.add(many.front().get());
    EXPECT_EQ(world.count(), 32u);
    EXPECT_FALSE(asserts.saw("!do_reg"));
    world.add(&first);
    EXPECT_TRUE(asserts.saw("!do_reg"));
    EXPECT_EQ(world.count(), 32u);
    world.listeners().notify(Event("x"));
    EXPECT_EQ(std::count(fake_calls().begin(), fake_calls().end(), std::string("l:x")), 32);
    EXPECT_EQ(std::count(fake_calls().begin(), fake_calls().end(), std::string("first:x")), 0);
    for (auto& l : many)
        world.remove(l.get());
}

TEST_F(WorldDispatch, a_listener_that_removes_itself_hears_nothing_more_and_one_added_later_hears_the_event)
{
    first.reaction = [this](const Event& e) {
        if (e.id == ShortName("a"))
            world.add(&second); // into the slot after the current one
        else
            world.remove(&first);
    };
    world.add(&first);
    for (const char* name : {"a", "b", "c"})
        world.listeners().notify(Event(name));
    EXPECT_EQ(fake_calls(), (std::vector<std::string>{"first:a", "second:a", "first:b", "second:b", "second:c"}));
}

TEST_F(WorldDispatch, an_event_without_a_name_is_reported_and_queued_all_the_same)
{
    world.post_event(Event(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(asserts.saw("event.id != InvalidHash"));
    EXPECT_EQ(world.queued_count(), 1u);
    world.update(16.0f); // no listener: the event is dropped
    EXPECT_EQ(world.queued_count(), 0u);
}

TEST(WorldStart, loads_the_handed_in_image_as_the_package_game_and_names_itself)
{
    rc::PackageWriter w;
    w.add_record("Nothing", "spine", 1, "x", 1);
    io::MemOutputStream out;
    ASSERT_TRUE(w.write(&out));
    rc::cache().initialize();
    game::World& world = game::World::instance();
    EXPECT_STREQ(world.name(), "game");
    EXPECT_EQ(world.updatable().priority, game::World::UpdatePriority);
    world.set_package_image(out.data(), out.size());
    EXPECT_TRUE(world.initialize(nullptr));
    EXPECT_TRUE(rc::cache().is_package_loaded("Game"));
    EXPECT_TRUE(game::HasPrototype("__Empty"));
    EXPECT_TRUE(world.uninitialize());
    // The image is this test's: the world must not load it again after the test.
    world.set_package_image(nullptr, 0);
    rc::cache().uninitialize();
}

} // namespace
} // namespace tarnel::test
