// The health part: creation from its desc, damage and its "quarn.HPDepleted" broadcast,
// set_max_hp and the dump.
#include "quarn_GameplayPartTestSupport.h"

#include "Core/base/Name.h"
#include "Engine/Game/g_World.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarnel::test {
namespace health_part_test {

using game::Handle;
using quarn::HealthPart;

// Records the part handle carried by each "quarn.HPDepleted" event, so that a test can count the
// depletions and see which part they came from. The Health fixture below keeps one recorder on the
// world's listener list for the length of a test and spawns entities that hold a health part
// described by text. The tests then drive that part through HealthPart's static functions, by
// handle. Events with another id are ignored. on_fire runs inside the broadcast, which lets a test
// change the health while a damage call is still under way.
struct Depleted final : game::EventListener {
    void on_event(const game::Event& e) override
    {
        if (e.id != ShortName("quarn.HPDepleted"))
            return;
        parts.push_back(e.get_handle(core::hash_string("part")));
        if (on_fire)
            on_fire();
    }
    std::vector<Handle> parts;
    std::function<void()> on_fire;
};

class Health : public GameplayPartTest {
protected:
    void SetUp() override
    {
        GameplayPartTest::SetUp();
        game::World::instance().listeners().add(&heard);
    }
    void TearDown() override
    {
        // The world was given the address of a fixture member, so the listener must come off its
        // list before the fixture is destroyed.
        game::World::instance().listeners().remove(&heard);
        GameplayPartTest::TearDown();
    }
    // A health part of max_hp (unset when the text is empty).
    Handle make(const std::string& members)
    {
        // type_of makes a new entity type on each call, so the members of one part never mix with
        // those of an earlier one.
        const Handle e = spawn(type_of("part { type:s = \"quarn.Health\" " + members + " }").c_str());
        const Handle h = part_of(e, "quarn.Health");
        EXPECT_NE(h, game::InvalidHandle);
        return h;
    }
    Depleted heard;
};

TEST_F(Health, damage_clamps_at_zero_and_broadcasts_whenever_it_leaves_zero)
{
    struct Case {
        const char* members;
        i32 start_damage; // brought to the start value first, without the broadcast counted
        i32 amount;
        i32 returns;
        size_t events;
    };
    // The new value is the old one minus the amount, held at 0 from below, and an event follows
    // when the result is 0: 3 - 5 ends at 0 with one event, 0 - (-2) ends at 2 with none.
    const Case cases[] = {
        {"", 0, 1, 0, 1},                // unset desc: 1 / 1
        {"max_hp:n = 3", 0, 5, 0, 1},    // not -2
        {"max_hp:n = 3", 3, 0, 0, 1},    // at 0 already: again
        {"max_hp:n = 3", 3, -2, 2, 0},   // healing from 0
        {"max_hp:n = 5", 0, -10, 15, 0}, // no cap at the maximum
        {"max_hp:n = 7", 0, 7, 0, 1},
        {"max_hp:n = 7", 0, 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.members) + " amount " + std::to_string(c.amount));
        const Handle h = make(c.members);
        if (c.start_damage != 0)
            HealthPart::damage(h, c.start_damage);
        heard.parts.clear();
        EXPECT_EQ(HealthPart::damage(h, c.amount), c.returns);
        EXPECT_EQ(HealthPart::hp(h), c.returns);
        // An ASSERT, because the handle check below indexes the list. Parts of earlier rows are
        // not killed in the loop, so that check also shows that the event names this row's part.
        ASSERT_EQ(heard.parts.size(), c.events);
        if (c.events != 0) {
            EXPECT_EQ(heard.parts[0], h);
        }
    }
    const Handle unset = make("");
    EXPECT_EQ(HealthPart::hp(unset), 1);
    EXPECT_EQ(HealthPart::max_hp(unset), 1);
}

TEST_F(Health, set_max_hp_sets_both_values_without_an_event_and_keeps_the_current_value_at_or_above_zero)
{
    const Handle h = make("max_hp:n = 4");
    HealthPart::set_max_hp(h, 0);
    EXPECT_EQ(HealthPart::hp(h), 0);
    EXPECT_EQ(HealthPart::max_hp(h), 0);
    EXPECT_TRUE(heard.parts.empty());
    // 0 - 0 is still 0, so this call broadcasts although set_max_hp reached the same value
    // silently.
    EXPECT_EQ(HealthPart::damage(h, 0), 0);
    EXPECT_EQ(heard.parts.size(), 1u);
    HealthPart::set_max_hp(h, 9);
    EXPECT_EQ(HealthPart::hp(h), 9);
    // A negative maximum is kept, the current value is 0: from set_max_hp and from the desc.
    HealthPart::set_max_hp(h, -3);
    EXPECT_EQ(HealthPart::hp(h), 0);
    EXPECT_EQ(HealthPart::max_hp(h), -3);
    const Handle negative = make("max_hp:n = -5");
    EXPECT_EQ(HealthPart::hp(negative), 0);
    EXPECT_EQ(HealthPart::max_hp(negative), -5);
    // The invalid handle reads 0 and changes nothing.
    EXPECT_EQ(HealthPart::damage(game::InvalidHandle, 1), 0);
    EXPECT_EQ(HealthPart::hp(game::InvalidHandle), 0);
}

TEST_F(Health, a_listener_that_heals_inside_the_broadcast_is_seen_in_the_result)
{
    const Handle h = make("max_hp:n = 2");
    heard.on_fire = [&] {
        heard.on_fire = nullptr;
        HealthPart::damage(h, -6);
    };
    // 2 - 2 gives 0 and broadcasts, the listener's -6 raises it to 6, and the outer call answers
    // the value as it stands after the broadcast. The nested call ends above 0, so there is no
    // second event.
    EXPECT_EQ(HealthPart::damage(h, 2), 6);
    EXPECT_EQ(HealthPart::hp(h), 6);
    EXPECT_EQ(heard.parts.size(), 1u);
}

TEST_F(Health, the_dump_prints_the_indent_and_both_values)
{
    const Handle h = make("max_hp:n = 10");
    HealthPart::damage(h, 7);
    forget();
    quarn::HealthPartClass::instance().dump(h, 6);
    bool found = false;
    // The 6 passed to dump becomes six leading spaces, and 10 - 7 leaves 3.
    for (const LogLine& l : lines())
        found = found || l.text == "      HP = 3 / 10\n";
    EXPECT_TRUE(found);
}

} // namespace health_part_test
} // namespace tarnel::test
