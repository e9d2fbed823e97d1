// The rising pickup, the key spawners and the token spawners, through fixed steps of the entity
// system with the real Behaviour, Billboard and XformAnimation parts.
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// Both random generators of the pickup are reached through static calls, so their state would
// carry over from one test to the next; resetting them before any spawn keeps a test independent
// of those run earlier.
class Spawners : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        vesk::PickupSpawn::start_random().reset();
        vesk::PickupSpawn::offset_random().reset();
    }

    bool invincible(Handle e) { return game::EntityHasTag(e, game::ParseEntityTags("Invincible")); }
    // A false result covers a live entity that has dropped its behaviour as well as a dead one, so
    // the tests check IsEntityAlive separately.
    static bool has_behaviour(Handle e) { return part_of(e, "Behaviour") != game::InvalidHandle; }
    static game::XformAnimationPart* animation(Handle e)
    {
        return game::XformAnimationPartClass::resolve(part_of(e, "XformAnimation"));
    }
};

// The spawners spawn types by their exact names; prototypes live for the process, so these are
// defined once.
class SharedTypes : public Spawners {
protected:
    void SetUp() override
    {
        Spawners::SetUp();
        // "Key" stands for all three types: they are defined together, so finding it means the
        // other two exist as well.
        if (game::FindPrototype(ShortName("Key")) == nullptr) {
            define("entity { type:s = \"Key\" part { type:s = \"Billboard\" } }");
            define("entity { type:s = \"TokenPickup\" part { type:s = \"Billboard\" } }");
            define("entity { type:s = \"TokenTarget\" tags:s = \"Enemy,Target\" part { type:s = \"Billboard\" } }");
        }
        forget();
    }
};

TEST_F(Spawners, pickup_rises_on_the_smootherstep_while_invincible_then_idles)
{
    const std::string t = behaviour_type("vesk.PickupSpawn", "part { type:s = \"XformAnimation\" looped:b = true }");
    const Handle e = spawn(t.c_str(), at(5, 2, 30));
    ASSERT_NE(e, game::InvalidHandle);
    vesk::PickupSpawn* p = behaviour<vesk::PickupSpawn>(e);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(animation(e), nullptr);
    EXPECT_FALSE(animation(e)->is_playing());
    EXPECT_TRUE(invincible(e));
    // The entity was spawned at y = 2, so this is the height of the rise alone, drawn from 12 up
    // to but not including 15.
    const f32 rise = p->_rise_target.y - 2.0f;
    EXPECT_GE(rise, 12.0f);
    EXPECT_LT(rise, 15.0f);
    EXPECT_GE(p->_rise_duration, 0.7f);
    EXPECT_LT(p->_rise_duration, 0.85f);
    // Copied out because the behaviour part is gone once the rise ends, and p must not be read
    // after that.
    const f32 duration = p->_rise_duration;

    step(); // the frame the part was added: no update
    EXPECT_EQ(position(e).y, 2.0f);
    f32 elapsed = 0.0f;
    // Runs only while the next step still ends short of the duration, which leaves the finishing
    // step to the code after the loop. With steps of 1/64 s and a duration of 0.75 s, the loop
    // takes 47 steps and the 48th completes the rise.
    while (elapsed + Dt < duration) {
        step();
        elapsed += Dt;
        const f32 s = elapsed / duration;
        // The curve 6s^5 - 15s^4 + 10s^3 is written out here as an independent check. At s = 0.5
        // it gives 0.1875 - 0.9375 + 1.25 = 0.5, half the rise.
        const f32 want = 2.0f + rise * (6 * s * s * s * s * s - 15 * s * s * s * s + 10 * s * s * s);
        ASSERT_NEAR(position(e).y, want, 1e-3f) << elapsed;
        EXPECT_EQ(position(e).x, 5.0f);
        EXPECT_EQ(position(e).z, 30.0f);
        ASSERT_TRUE(invincible(e));
        ASSERT_TRUE(has_behaviour(e));
    }
    step();
    // Compared exactly, unlike the heights in the loop: the last step has to land on the target
    // itself, whatever fraction of a step was left over.
    EXPECT_EQ(position(e).y, 2.0f + rise);
    EXPECT_FALSE(invincible(e));
    EXPECT_FALSE(has_behaviour(e));
    ASSERT_NE(animation(e), nullptr);
    EXPECT_TRUE(animation(e)->is_playing());
    step(4);
    EXPECT_TRUE(game::IsEntityAlive(e));
}

TEST_F(Spawners, set_offset_retargets_the_rise_under_way)
{
    const std::string t = behaviour_type("vesk.PickupSpawn");
    // The rise may exceed the offset by up to a quarter: 4 gives 4 to 5, so a target between y = 5
    // and 6, while 0 leaves no spread at all and the pickup stays exactly at y = 1.
    for (f32 offset : {0.0f, 4.0f}) {
        const Handle e = spawn(t.c_str(), at(0, 1, 0));
        set_var(e, "offset", offset);
        // The variable has to be set before the command is sent. The target is read below with no
        // step in between, so the command must take effect at once.
        send(e, "set_offset");
        send(e, "push"); // not one of its commands
        vesk::PickupSpawn* p = behaviour<vesk::PickupSpawn>(e);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(p->_rise_target.y - 1.0f, offset);
        EXPECT_LE(p->_rise_target.y - 1.0f, 1.25f * offset);
        step(80);
        EXPECT_FALSE(has_behaviour(e));
        if (offset == 0.0f)
            EXPECT_EQ(position(e).y, 1.0f);
        else
            EXPECT_GE(position(e).y, 1.0f + offset);
        EXPECT_FALSE(invincible(e));
    }
    // Without an XformAnimation part the pickup rises and simply stops.
    const Handle plain = spawn(t.c_str());
    step(80);
    EXPECT_FALSE(has_behaviour(plain));
    EXPECT_TRUE(game::IsEntityAlive(plain));
}

TEST_F(SharedTypes, key_spawners_place_each_letter_once_and_vanish)
{
    const std::string spawner = behaviour_type("vesk.KeySpawner");
    // The second round shows that setting the word again frees its letters and restarts both
    // counters; otherwise the new spawners would find every letter taken.
    for (int round = 0; round < 2; ++round) {
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        Behaviours::set_key_word("KEY");
        std::vector<Handle> spawners;
        // Five spawners compete for three letters, so two of them must vanish without leaving a
        // key.
        for (int i = 0; i < 5; ++i)
            spawners.push_back(spawn(spawner.c_str(), at(f32(i) * 10.0f, 3, 50)));
        step(2);
        for (Handle s : spawners)
            EXPECT_FALSE(game::IsEntityAlive(s));
        const std::vector<Handle> keys = alive_of_type("Key");
        ASSERT_EQ(keys.size(), 3u);
        std::string letters, vars;
        for (Handle k : keys) {
            letters += letter_of(k);
            vars += vesk::var_text(k, "key", "?");
            EXPECT_EQ(position(k).y, 3.0f);
            EXPECT_EQ(position(k).z, 50.0f);
        }
        // Both strings are gathered in the same key order, so equality means each key shows the
        // letter held in its own variable; a key lacking the variable adds "?" and fails.
        EXPECT_EQ(letters, vars);
        std::string sorted = letters;
        // Which spawner gets which letter is left to chance, so only the sorted set is compared; a
        // repeated letter such as "KKY" would fail.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "EKY");
        EXPECT_EQ(Behaviours::keys_spawned(), 3u);
        // 7 is binary 111, one bit for each of the word's three letter positions.
        EXPECT_EQ(Behaviours::key_positions_used(), 7u);
    }

    // An empty word leaves no key; every spawner goes.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    Behaviours::set_key_word("");
    const Handle s = spawn(spawner.c_str());
    step(2);
    EXPECT_FALSE(game::IsEntityAlive(s));
    EXPECT_TRUE(alive_of_type("Key").empty());
}

TEST_F(SharedTypes, key_letter_follows_the_spawner_handle)
{
    const std::string spawner = behaviour_type("vesk.KeySpawner");
    for (int i = 0; i < 4; ++i) {
        // Setting the word anew makes all three letters available again, so each draw is over the
        // full word.
        Behaviours::set_key_word("KEY");
        const Handle s = spawn(spawner.c_str());
        // Repeats the spawner's own choice: a generator seeded with its handle, whose first draw
        // picks the letter, so a draw of 1 gives 'E'. An extra draw in the spawner ahead of this
        // one would break the match.
        Random r;
        r.seed(u32(s));
        const char expected = "KEY"[r.next_int(3)];
        step(2);
        const std::vector<Handle> keys = alive_of_type("Key");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(letter_of(keys[0]), expected);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
    }
}

TEST_F(SharedTypes, token_spawner_follows_the_token_mode)
{
    const std::string spawner = behaviour_type("vesk.TokenSpawner");
    const Handle s = spawn(spawner.c_str(), at(4, 5, 6));
    step(2);
    EXPECT_TRUE(alive_of_type("TokenPickup").empty());

    Behaviours::set_mode_1();
    step();
    std::vector<Handle> pickups = alive_of_type("TokenPickup");
    ASSERT_EQ(pickups.size(), 1u);
    const Handle first = pickups[0];
    EXPECT_EQ(position(first), Vector3(4, 5, 6));
    const char a = letter_of(first);
    EXPECT_GE(a, 'a');
    EXPECT_LE(a, 'y');
    step(3);
    // Compares handles rather than counts, so a spawner that replaced its token every step would
    // fail here.
    EXPECT_EQ(alive_of_type("TokenPickup"), pickups);

    Behaviours::set_mode_2();
    step();
    // The old token goes and its replacement appears within the same step after a mode change.
    EXPECT_FALSE(game::IsEntityAlive(first));
    std::vector<Handle> targets = alive_of_type("TokenTarget");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(position(targets[0]), Vector3(4, 5, 6));
    EXPECT_TRUE(game::EntityHasTag(targets[0], game::ParseEntityTags("Target")));
    const char b = letter_of(targets[0]);
    EXPECT_GE(b, 'a');
    EXPECT_LE(b, 'y');

    Behaviours::set_mode_1();
    step();
    EXPECT_FALSE(game::IsEntityAlive(targets[0]));
    pickups = alive_of_type("TokenPickup");
    ASSERT_EQ(pickups.size(), 1u);
    // Returning to mode 1 makes a new entity; the first pickup is not brought back.
    EXPECT_NE(pickups[0], first);
    EXPECT_NE(letter_of(pickups[0]), 0);

    // A collected token stays away until the mode changes.
    game::KillEntity(pickups[0]);
    step(3);
    EXPECT_TRUE(alive_of_type("TokenPickup").empty());
    Behaviours::set_mode_2();
    step();
    EXPECT_EQ(alive_of_type("TokenTarget").size(), 1u);

    // Mode 0 clears.
    Behaviours::set_mode_0();
    step();
    EXPECT_TRUE(alive_of_type("TokenTarget").empty());
    EXPECT_TRUE(alive_of_type("TokenPickup").empty());
    // Clearing removes just the spawned token; unlike a key spawner, this one lives on and can
    // answer later mode changes.
    EXPECT_TRUE(game::IsEntityAlive(s));
}

} // namespace
} // namespace tarnel::test
