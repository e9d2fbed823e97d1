// The attack part with a recording weapon: the firing cycle's timing, the presses at the start and
// at the end of each pause, the aim, stop, destroy, the weapon it uses, the dump and the default
// description the behaviours load.
#include "Vesk/parts/vesk_EnemyPartsTestSupport.h"

#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_EntityPart_Weapon.h"

namespace tarnel::test {
namespace {

using vesk::AttackPart;
using Calls = std::vector<std::string>;

// Drives an attack part through its firing cycle by hand and compares its phase, its timer and the
// calls that reach a recording weapon. A start sets the weapon's mode, presses and aims; the
// updates then switch between Active, which ends with a release, and Pause, which ends with a
// press only when the owner is far enough ahead. EnemyScript keeps the calls, the aims and the set
// of weapons that count as alive, and some cases clear it between steps. shooter() must come
// first, because it sets the handles the other helpers use.
class AttackTest : public EnemyPartTest {
protected:
    // An enemy with a weapon part (alive) and an attack part at the position.
    Handle shooter(const Vector3& at = Vector3(), bool with_weapon = true)
    {
        entity = enemy(std::string(with_weapon ? "part { type:s = \"quarn.Weapon\" id:s = \"gun\" } " : "") +
                           "part { type:s = \"vesk.Attack\" id:s = \"attack\" }",
                       at);
        attack = part_of(entity, "vesk.Attack");
        gun = part_of(entity, "quarn.Weapon");
        // The recording weapon counts as alive only while its handle is in this set. Taking the
        // handle out makes the weapon gone without destroying its part.
        if (gun != game::InvalidHandle)
            EnemyScript::get().live_weapons.insert(gun);
        return entity;
    }
    AttackPart& arec() { return *vesk::AttackPool::get(attack); }
    void tick(int n, f32 dt)
    {
        for (int i = 0; i < n; ++i)
            vesk::AttackPartClass::instance().update(dt);
    }
    static Calls calls() { return EnemyScript::get().weapon_calls; }
    // Both spreads are zero, so each phase lasts exactly 1.0. With steps of 0.25, which floats
    // hold exactly, the timers can be compared without a tolerance.
    static AttackPart::Timing ones()
    {
        AttackPart::Timing t;
        t.set_active_spread(1.0f, 0.0f);
        t.set_pause_spread(1.0f, 0.0f);
        return t;
    }

    Handle attack = game::InvalidHandle;
    Handle gun = game::InvalidHandle;
};

TEST_F(AttackTest, the_cycle_counts_whole_steps_and_carries_the_overshoot)
{
    shooter();
    const AttackPart::Timing t = ones();
    AttackPart::fire_auto(attack, &t);
    EXPECT_EQ(calls(), (Calls{"mode 3", "press"}));
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
    EXPECT_EQ(arec()._timer, 1.0f);
    // A phase ends when the timer falls below zero, not at it: four steps bring 1.0 to 0.0 and the
    // part is still Active. The fifth gives -0.25, and the pause starts with that added to its
    // length, 1.0 - 0.25 = 0.75.
    tick(4, 0.25f);
    EXPECT_EQ(arec()._timer, 0.0f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
    EXPECT_EQ(calls().size(), 2u);
    tick(1, 0.25f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Pause);
    EXPECT_EQ(arec()._timer, 0.75f);
    EXPECT_EQ(calls(), (Calls{"mode 3", "press", "release"}));
    tick(3, 0.25f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Pause);
    tick(1, 0.25f); // the pause's fourth update
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
    EXPECT_EQ(arec()._timer, 0.75f);
    // The owner is not ahead of the player: no press, the release still comes.
    EXPECT_EQ(calls().size(), 3u);
    tick(4, 0.25f);
    EXPECT_EQ(calls(), (Calls{"mode 3", "press", "release", "release"}));
    // One aim at the start and one in every active update that did not end the phase.
    EXPECT_EQ(EnemyScript::get().aims.size(), 1u + 4u + 3u);
}

TEST_F(AttackTest, a_pause_ends_with_a_press_only_more_than_ten_units_ahead)
{
    struct Case {
        f32 z;
        bool press;
    };
    // Only z counts: at z 10 the offsets 3 and 4 in x and y put the owner about 11.2 from the
    // origin, and still no press comes. The limit itself is not enough, but 10.001 is.
    for (const Case c : {Case{10.0f, false}, Case{10.001f, true}, Case{30.0f, true}, Case{-5.0f, false}}) {
        SCOPED_TRACE(c.z);
        EnemyScript::get().weapon_calls.clear();
        shooter(Vector3(3.0f, 4.0f, c.z));
        const AttackPart::Timing t = ones();
        AttackPart::fire_single(attack, &t);
        tick(9, 0.25f);
        EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
        Calls expected{"mode 1", "press", "release"};
        if (c.press)
            expected.push_back("press");
        EXPECT_EQ(calls(), expected);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(AttackTest, a_step_longer_than_a_phase_changes_phase_again_next_update)
{
    shooter(Vector3(0.0f, 0.0f, 50.0f));
    const AttackPart::Timing t = ones();
    AttackPart::fire_burst(attack, &t);
    // One update changes the phase once at most and keeps what is left over: 1.0 - 2.5 + 1.0 =
    // -0.5, and the next update gives -0.5 - 2.5 + 1.0 = -2.0. The releases and the press still
    // come, one per update.
    tick(1, 2.5f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Pause);
    EXPECT_EQ(arec()._timer, -0.5f);
    tick(1, 2.5f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
    EXPECT_EQ(arec()._timer, -2.0f);
    tick(1, 2.5f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Pause);
    EXPECT_EQ(calls(), (Calls{"mode 2", "press", "release", "press", "release"}));
}

TEST_F(AttackTest, a_start_while_active_restarts_with_the_new_timing_and_presses)
{
    shooter();
    AttackPart::fire_auto(attack, nullptr); // the default record: 1.0 active, 1.0 pause
    EXPECT_EQ(arec()._timer, 1.0f);
    tick(6, 0.25f);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Pause);
    AttackPart::Timing t;
    t.set_active_spread(10.0f, 1.0f);
    t.set_pause_spread(0.5f, 0.1f);
    AttackPart::fire_burst(attack, &t);
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active);
    // The low end of 10.0 with a spread of 1.0; nothing of the old timer is carried over. The
    // pause's low end is 0.5 - 0.1 = 0.4 in the same way.
    EXPECT_EQ(arec()._timer, 9.0f);
    EXPECT_NEAR(arec()._timing.pause_lo, 0.4f, 1e-6f);
    EXPECT_EQ(calls(), (Calls{"mode 3", "press", "release", "mode 2", "press"}));
}

TEST_F(AttackTest, the_aim_is_one_hundred_units_along_the_owners_forward_axis)
{
    shooter();
    Matrix4 m = Matrix4::rotation_y(0.5f);
    m.set_translation(Vector3(1.0f, 2.0f, 3.0f));
    // The owner is placed before the start, because the start already aims once; with three active
    // updates that makes the four aims checked below.
    game::SetEntityXform(entity, m);
    const AttackPart::Timing t = ones();
    AttackPart::fire_auto(attack, &t);
    tick(3, 0.25f);
    const Vector3 expected = Vector3(1.0f, 2.0f, 3.0f) + m.get_axis_z() * 100.0f;
    ASSERT_EQ(EnemyScript::get().aims.size(), 4u);
    for (const Vector3& a : EnemyScript::get().aims) {
        EXPECT_NEAR(a.x, expected.x, 1e-4f);
        EXPECT_NEAR(a.y, expected.y, 1e-4f);
        EXPECT_NEAR(a.z, expected.z, 1e-4f);
    }
}

TEST_F(AttackTest, stop_and_destroy_release_the_trigger_of_a_live_weapon)
{
    shooter();
    AttackPart::stop_fire(attack); // never started: only the flag
    EXPECT_EQ(calls(), (Calls{"release"}));
    EXPECT_FALSE(arec().is_active());
    AttackPart::fire_auto(attack, nullptr);
    AttackPart::stop_fire(attack);
    EXPECT_FALSE(arec().is_active());
    // These 2.5 seconds would run past the end of the phase if the cycle still ran. Stopping ends
    // the running state but leaves the phase at Active and the timer at 1.0.
    tick(10, 0.25f); // stopped: the cycle is frozen
    EXPECT_EQ(calls(), (Calls{"release", "mode 3", "press", "release"}));
    const AttackPart::Phase phase = arec()._phase;
    const f32 timer = arec()._timer;
    EXPECT_EQ(phase, AttackPart::Phase::Active);
    EXPECT_EQ(timer, 1.0f);

    // Started again so that the trigger is held when the entity goes; the list is then cleared so
    // that only the release from the destruction is left.
    AttackPart::fire_auto(attack, nullptr);
    EnemyScript::get().weapon_calls.clear();
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(calls(), (Calls{"release"}));

    // A weapon that is gone already gets no call.
    shooter();
    AttackPart::fire_auto(attack, nullptr);
    EnemyScript::get().live_weapons.clear();
    EnemyScript::get().weapon_calls.clear();
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    EXPECT_TRUE(calls().empty());
}

TEST_F(AttackTest, the_weapon_is_the_bound_live_one_else_the_owners)
{
    shooter();
    const Handle own = gun;
    const Handle other_entity = enemy("part { type:s = \"quarn.Weapon\" id:s = \"gun\" }");
    const Handle other = part_of(other_entity, "quarn.Weapon");
    EnemyScript::get().live_weapons.insert(other);
    EXPECT_EQ(AttackPart::weapon(attack), own);
    AttackPart::set_weapon(attack, other);
    EXPECT_EQ(AttackPart::weapon(attack), other);
    AttackPart::fire_auto(attack, nullptr);
    EXPECT_EQ(EnemyScript::get().called_weapons, (std::vector<Handle>{other, other}));
    // The bound weapon dies: the owner's is used again.
    EnemyScript::get().live_weapons.erase(other);
    EXPECT_EQ(AttackPart::weapon(attack), own);
    // Alive again, so that the next fallback can only come from the cleared binding.
    EnemyScript::get().live_weapons.insert(other);
    AttackPart::set_weapon(attack, game::InvalidHandle);
    EXPECT_EQ(AttackPart::weapon(attack), own);
}

// With the shared layer's own weapon part: the engine's seams tell live weapons from gone ones
// and from handles of other parts without a report.
TEST_F(AttackTest, real_weapons_are_used_while_alive)
{
    // The real class has to be in place before shooter() creates the parts; the type check on the
    // handle below confirms that it was used.
    game::RegisterPartClassDefault(quarn::WeaponPartClass::instance());
    vesk::AttackPartClass::instance().reset_attack_ops();
    shooter();
    const Handle own = gun;
    const Handle other_entity = enemy("part { type:s = \"quarn.Weapon\" id:s = \"gun\" }");
    const Handle other = part_of(other_entity, "quarn.Weapon");
    ASSERT_EQ(game::handle_type(own), quarn::WeaponPart::TypeCode);
    asserts.reset();
    EXPECT_EQ(AttackPart::weapon(attack), own);
    AttackPart::set_weapon(attack, other);
    EXPECT_EQ(AttackPart::weapon(attack), other);
    game::KillEntity(other_entity);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(AttackPart::weapon(attack), own);
    // A living part of another class is passed over like a weapon that is gone, without an
    // assertion.
    AttackPart::set_weapon(attack, attack); // not a weapon at all
    EXPECT_EQ(AttackPart::weapon(attack), own);
    AttackPart::stop_fire(attack);
    EXPECT_TRUE(asserts.expressions.empty());
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(AttackTest, without_a_weapon_the_cycle_runs_without_weapon_calls)
{
    shooter(Vector3(0.0f, 0.0f, 50.0f), false);
    EXPECT_EQ(AttackPart::weapon(attack), game::InvalidHandle);
    const AttackPart::Timing t = ones();
    AttackPart::fire_auto(attack, &t);
    // At z 50 each pause would end with a press, so the empty call list is due to the missing
    // weapon alone. The phase changes at steps 5, 9, 13 and 17.
    tick(20, 0.25f);
    AttackPart::stop_fire(attack);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(EnemyScript::get().aims.empty());
    EXPECT_EQ(arec()._phase, AttackPart::Phase::Active); // 5 s: two whole cycles and a fresh start
}

TEST_F(AttackTest, the_dump_says_whether_the_cycle_runs)
{
    shooter();
    for (bool on : {false, true}) {
        if (on)
            AttackPart::fire_single(attack, nullptr);
        forget();
        AttackPart::dump(attack, 4);
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0].text, on ? "    is_active : yes\n" : "    is_active : no\n");
    }
}

TEST_F(AttackTest, the_default_description_file_makes_attack_parts)
{
    const std::string path = TARNEL_SOURCE_DIR "/content/config/part/attack--default.tc";
    da::Tree tree;
    ASSERT_TRUE(da::parse_file(path.c_str(), tree)) << path;
    const da::Node* node = tree.root() != nullptr ? tree.root()->find_child("part") : nullptr;
    ASSERT_NE(node, nullptr);
    const da::Attribute* type = node->find_attribute("type");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->as_string(), "vesk.Attack");
    const i32 uid = vesk::AttackPartClass::instance().add_desc(node);
    ASSERT_GE(uid, 0);
    shooter(Vector3(), true);
    Handle added = game::InvalidHandle;
    // shooter() already gave the entity an attack part, and the one added here is a second. Only
    // the second is started, so the two calls expected are all its own.
    game::AddPart(&added, entity, ShortName("vesk.Attack"), u32(uid));
    ASSERT_NE(added, game::InvalidHandle);
    AttackPart::fire_auto(added, nullptr);
    EXPECT_EQ(calls(), (Calls{"mode 3", "press"}));
}

TEST_F(AttackTest, operations_on_handles_of_no_attack_part_do_nothing)
{
    shooter();
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    // Drops whatever the destruction sent to the weapon, so the empty list at the end speaks for
    // the calls below alone.
    EnemyScript::get().weapon_calls.clear();
    asserts.reset();
    AttackPart::fire_auto(attack, nullptr);
    AttackPart::stop_fire(attack);
    EXPECT_EQ(AttackPart::weapon(attack), game::InvalidHandle);
    EXPECT_FALSE(asserts.expressions.empty());
    AttackPart::fire_single(game::InvalidHandle, nullptr);
    AttackPart::dump(game::InvalidHandle, 0);
    EXPECT_TRUE(calls().empty());
}

} // namespace
} // namespace tarnel::test
