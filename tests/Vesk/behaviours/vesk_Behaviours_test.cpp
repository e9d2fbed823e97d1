// The behaviours' common ground: class registration and the default attack prototype, entity
// variables, the activation trigger, the shaker, the key word, the boss-fight range, drone
// arming and shot modes, entity activity and the deferred collision probe.
#include "Core/da/da_Config.h"
#include "Engine/Game/g_BlendName.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourProbes.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/behaviours/vesk_Shaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>

namespace tarnel::test {
namespace {

using vesk::BehaviourRegistry;
using vesk::Behaviours;

// An empty alias that gives the suite its name. Inside this namespace a bare Behaviour means the
// fixture, so the engine's class has to be written game::Behaviour.
class Behaviour : public BehaviourTest {};

TEST_F(Behaviour, classes_register_in_the_fixed_order_by_their_exact_names)
{
    // The order is part of the check: a newly registered class has to be added here at the same
    // position, not just at the end.
    const char* all[] = {"vesk.Flow",
                         "vesk.Mine",
                         "vesk.Drone_Hover",
                         "vesk.Drone_Lurk",
                         "vesk.Drone_Guard",
                         "vesk.Turret",
                         "vesk.MultiTurret",
                         "vesk.LightningTurret",
                         "vesk.Guardian",
                         "vesk.BreakableObstacle",
                         "vesk.HailStorm",
                         "vesk.Explosion",
                         "vesk.Cubex",
                         "vesk.PickupSpawn",
                         "vesk.KeySpawner",
                         "vesk.TokenSpawner",
                         "vesk.EncounterTest",
                         "vesk.EncounterAmbush1",
                         "vesk.EncounterAmbush3",
                         "vesk.EncounterSlide5",
                         "vesk.EncounterSwarm",
                         "vesk.EncounterGuardian"};
    u32 count = 0;
    // count is an out parameter, so this call has to come before names + count is formed. The
    // names are then copied into std::string so that the comparison is by content and not by
    // pointer.
    const char* const* names = BehaviourRegistry::class_names(&count);
    // Every class, by its name, in its place: none left out of the registration or the list.
    ASSERT_EQ(std::vector<std::string>(names, names + count), std::vector<std::string>(std::begin(all), std::end(all)));
    // class_names and the engine's registry are two separate views. This loop proves that every
    // listed name can also be found by its hash, which is how the class_id values of the
    // configuration are looked up further down.
    for (const char* n : all)
        EXPECT_NE(game::BehaviourClassRegistry::instance().find(core::hash_string(n)), nullptr) << n;
    // Each factory makes a zero-filled object of its class, which names itself.
    for (u32 i = 0; i < count; ++i) {
        const game::BehaviourClassRegistry::Entry* e =
            game::BehaviourClassRegistry::instance().find(core::hash_string(names[i]));
        game::Behaviour* b = e->create();
        EXPECT_STREQ(b->class_name(), names[i]);
        EXPECT_EQ(b->part_handle(), game::InvalidHandle);
        // An empty list still has to hand out a non-null data pointer; only its count says that
        // there is nothing in it.
        for (game::Behaviour::ListView v : {b->extra_list_1(), b->extra_list_2(), b->extra_list_3()}) {
            EXPECT_NE(v.data, nullptr);
            EXPECT_EQ(v.count, 0u);
        }
        // The object goes back through the same registry entry that created it, so creation and
        // destruction stay paired.
        e->destroy(b);
    }
    // There is nothing to expect here: the check is that destroying null simply returns.
    vesk::destroy_behaviour(nullptr);

    // Names match exactly, letter case included.
    EXPECT_EQ(game::BehaviourClassRegistry::instance().find(core::hash_string("vesk.keyspawner")), nullptr);
    // A wrong class name costs the entity its behaviour but not its life: the spawn logs the
    // error, and the entity is still there after two steps.
    const Handle e = spawn(behaviour_type("vesk.keyspawner").c_str());
    EXPECT_TRUE(logged('E', "can't create behaviour of unknown class \"vesk.keyspawner\"\n"));
    step(2);
    EXPECT_TRUE(game::IsEntityAlive(e));
}

TEST_F(Behaviour, default_attack_prototype_is_valid_only_for_a_usable_file)
{
    TempDir dir;
    const std::filesystem::path was = std::filesystem::current_path();
    // The prototype's path is relative, so the working directory decides which file is read. The
    // test moves into an empty temporary directory and has to move back at the end. Keep to EXPECT
    // in between: a failing ASSERT returns from the function and would leave later tests in the
    // wrong directory.
    std::filesystem::current_path(dir.path);
    std::filesystem::create_directories("config/part");
    const char* path = "config/part/attack--default.tc";
    struct Case {
        const char* text; // null: no file
        bool valid;
        // Null means that the row says nothing about the log, not that the log has to be empty.
        const char* line;
    } cases[] = {
        {"part\n{\n type:s = \"vesk.Attack\"\n}\n", true, nullptr},
        {nullptr, false, nullptr},
        {"other\n{\n type:s = \"vesk.Attack\"\n}\n", false,
         "config has no 'part' node, ignoring part-prototype adding"},
        {"part\n{\n id:s = \"a\"\n}\n", false, "part has no 'type' attribute, ignoring part-prototype adding"},
        {"part\n{\n type:s = \"vesk.Nothing\"\n}\n", false,
         "unknown part-class \"vesk.Nothing\", ignoring part-prototype"},
    };
    for (const Case& c : cases) {
        // Drops the file of the previous row, so that the row without text really runs with no
        // file. On the first pass there is nothing to remove, which is not an error.
        std::filesystem::remove(path);
        if (c.text != nullptr)
            write_bytes(dir / path, c.text);
        forget();
        // Registration runs again for every row, and the prototype's validity has to follow the
        // file found by this latest run: the second row must turn invalid although the first one
        // was valid.
        BehaviourRegistry::register_all();
        EXPECT_EQ(Behaviours::default_attack_prototype() != vesk::InvalidDescUid, c.valid)
            << (c.text ? c.text : "none");
        if (c.line != nullptr) {
            EXPECT_TRUE(logged('W', c.line)) << c.line;
        }
    }
    std::filesystem::current_path(was);
}

TEST_F(Behaviour, entity_variables_keep_defaults_when_absent_or_not_finite)
{
    const Handle e = spawn(type("vars", "var { n:n = 2.5 flag3:n = 3 flag2:n = 2 count:n = 7.9 neg:n = -3.7 "
                                        "name:s = \"hello\" }")
                               .c_str());
    ASSERT_NE(e, game::InvalidHandle);
    EXPECT_EQ(vesk::var_number(e, "n", 1.0f), 2.5f);
    EXPECT_EQ(vesk::var_number(e, "absent", 1.0f), 1.0f);
    // A flag is not a plain test for non-zero: 3 reads as true, while 2 reads as false even
    // against a default of true.
    EXPECT_TRUE(vesk::var_flag(e, "flag3", false));
    EXPECT_FALSE(vesk::var_flag(e, "flag2", true));
    EXPECT_TRUE(vesk::var_flag(e, "absent", true));
    // Fractions are cut toward zero and not rounded: 7.9 gives 7, and -3.7 gives -3 rather than
    // -4.
    EXPECT_EQ(vesk::var_count(e, "count", 0), 7u);
    EXPECT_EQ(vesk::var_int(e, "neg", 0), -3);
    // A negative number is present, so the default of 5 does not apply; the unsigned count stops
    // at 0 instead of wrapping to a huge value.
    EXPECT_EQ(vesk::var_count(e, "neg", 5), 0u);
    EXPECT_EQ(vesk::var_count(e, "absent", 5), 5u);
    EXPECT_STREQ(vesk::var_text(e, "name", "x"), "hello");
    EXPECT_STREQ(vesk::var_text(e, "absent", "x"), "x");
    // NaN and both infinities count as absent for all three numeric readers, so each one falls
    // back to its own default and no non-finite value is converted to an integer.
    for (f32 bad : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                    -std::numeric_limits<f32>::infinity()}) {
        set_var(e, "n", bad);
        EXPECT_EQ(vesk::var_number(e, "n", 1.0f), 1.0f);
        EXPECT_EQ(vesk::var_count(e, "n", 4), 4u);
        EXPECT_EQ(vesk::var_int(e, "n", -4), -4);
    }
    // A text longer than the variable table keeps is cut there, with a warning.
    set_text(e, "name", std::string(40, 'q').c_str());
    EXPECT_TRUE(logged('W', "cut to 27 characters"));
    ShortName s("before");
    vesk::var_short_name(e, "name", &s);
    EXPECT_EQ(std::string(s.c_str()), std::string(27, 'q'));
    // An absent variable leaves the output untouched, so the caller's earlier content serves as
    // the default.
    ShortName kept("before");
    vesk::var_short_name(e, "absent", &kept);
    EXPECT_STREQ(kept.c_str(), "before");
}

TEST_F(Behaviour, activation_trigger_fires_once_and_only_for_forward_motion)
{
    const Handle e = spawn(type("spot", "").c_str(), at(0, 0, 100));
    struct Case {
        f32 vz;
        // With the entity 100 ahead, a speed of -1 gives d / v = -100, which is below 2, so
        // comparing the quotient alone would fire while moving away. A speed of 0 has no usable
        // quotient, and 1e-6 gives about 1e8, far above the limit.
        bool fires;
    } cases[] = {{0.0f, false}, {-1.0f, false}, {1e-6f, false}, {50.0f, true}};
    for (const Case& c : cases) {
        vesk::ActivationTrigger t;
        t.arm(e, 2.0f);
        // d / v = 100 / 50 = 2: not yet below the time.
        Behaviours::set_player_state(Matrix4(), Vector3(0.0f, 0.0f, c.vz));
        // The comparison is strict: at exactly 2 the trigger still waits.
        EXPECT_FALSE(t.check());
        // Slightly closer: d / v just below 2.
        Behaviours::set_player_state(Matrix4::make_translation(0, 0, 0.01f), Vector3(0.0f, 0.0f, c.vz));
        // Now d / v = 99.99 / 50 = 1.9998, so of the four rows only the one with speed 50 fires.
        EXPECT_EQ(t.check(), c.fires) << c.vz;
        EXPECT_EQ(t.fired(), c.fires);
        // Nothing has moved since the last check, so the row that fired would still meet the
        // condition. It answers false because check reports the event once, while fired() keeps
        // the state.
        EXPECT_FALSE(t.check());
    }
    vesk::ActivationTrigger t;
    asserts.reset();
    // An activation time of zero is refused by an assertion when arming, before any check runs.
    t.arm(e, 0.0f);
    EXPECT_TRUE(asserts.saw("activation_time > Mathf::Epsilon"));
}

TEST_F(Behaviour, shaker_alternates_pulses_carries_overshoot_and_follows_its_curve)
{
    vesk::Shaker s;
    // update returns true when there is nothing left to play, so a shaker that was never started
    // is finished at once and its value is 0.
    EXPECT_TRUE(s.update(Dt));
    EXPECT_EQ(s.value, 0.0f);
    s.start(3);
    std::vector<int> signs;
    // The step limit keeps a shaker that never finishes from hanging the test; the sequence of
    // signs would then not match.
    for (int i = 0; i < 1000 && !s.update(Dt); ++i) {
        // The value may be exactly 0 on a step, which has no sign. Only changes of sign are
        // recorded, so many steps within one pulse give a single entry.
        if (s.value != 0.0f) {
            const int sign = s.value > 0 ? 1 : -1;
            if (signs.empty() || signs.back() != sign)
                signs.push_back(sign);
        }
    }
    EXPECT_EQ(signs, (std::vector<int>{1, -1, 1}));
    EXPECT_TRUE(s.update(Dt));
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_EQ(s.pulses_left(), 0);

    // A step longer than the pulse: one pulse, the overshoot kept.
    s.start(3);
    const f32 d = s.pulse_duration();
    // The step passes the first pulse by 0.05, less than the shortest default pulse of 0.1, so the
    // shaker ends up inside the second pulse: two of three are left, and the amplitude has turned
    // negative.
    EXPECT_FALSE(s.update(d + 0.05f));
    EXPECT_EQ(s.pulses_left(), 2);
    // Adding 0.05 to the duration and taking the duration off again rounds in f32, hence the
    // tolerance.
    EXPECT_NEAR(s.elapsed(), 0.05f, 1e-6f);
    EXPECT_LT(s.pulse_amplitude(), 0.0f);

    // Endless never ends.
    s.start_endless();
    for (int i = 0; i < 2000; ++i)
        ASSERT_FALSE(s.update(Dt));

    // At an eighth of the pulse the value is the curve at 0.25 of the rise.
    const struct {
        vesk::Shaker::Curve curve;
        // The curve's value at x = 0.25. Smoothstep: 3x^2 - 2x^3 = 0.1875 - 0.03125 = 0.15625.
        // Smootherstep: 6x^5 - 15x^4 + 10x^3 = 0.005859375 - 0.05859375 + 0.15625 = 0.103515625.
        f32 share;
    } curves[] = {{vesk::Shaker::Linear, 0.25f},
                  {vesk::Shaker::Smoothstep, 0.15625f},
                  {vesk::Shaker::Smootherstep, 0.103515625f}};
    for (const auto& c : curves) {
        vesk::Shaker k;
        // Equal ends take the chance out of the draw: the pulse lasts exactly 1 and peaks at
        // exactly 2, so the linear curve has to give 2 * 0.25 = 0.5 after 0.125. The ranges are
        // set before start, because a started shaker already has its first pulse drawn.
        k.set_duration_range(1.0f, 1.0f);
        k.set_amplitude_range(2.0f, 2.0f);
        k.set_curve(c.curve);
        k.start(1);
        EXPECT_FALSE(k.update(0.125f));
        EXPECT_FLOAT_EQ(k.value, 2.0f * c.share) << int(c.curve);
    }
    // Every new shaker draws the same sequence.
    vesk::Shaker a, b;
    a.start(2);
    b.start(2);
    EXPECT_EQ(a.pulse_duration(), b.pulse_duration());
    EXPECT_EQ(a.pulse_amplitude(), b.pulse_amplitude());
    EXPECT_GE(a.pulse_duration(), 0.1f);
    // The upper ends are exclusive: durations lie in [0.1, 0.2) and amplitudes in [1.0, 1.1).
    EXPECT_LT(a.pulse_duration(), 0.2f);
    EXPECT_GE(a.pulse_amplitude(), 1.0f);
    EXPECT_LT(a.pulse_amplitude(), 1.1f);
}

TEST_F(Behaviour, key_word_counts_positions_and_keeps_at_most_fourteen_letters)
{
    Behaviours::set_key_word("AVA");
    EXPECT_EQ(Behaviours::key_count(), 3u);
    EXPECT_FALSE(Behaviours::all_keys_picked());
    // Picking goes by letter but is stored by position: one 'A' marks places 0 and 2 of "AVA"
    // together, so two picks complete a word of three.
    EXPECT_TRUE(Behaviours::pick_key('A'));
    EXPECT_EQ(Behaviours::key_picked(0), 1);
    EXPECT_EQ(Behaviours::key_picked(2), 1);
    // False covers both a letter that was already picked and, on the next line, one that is not in
    // the word.
    EXPECT_FALSE(Behaviours::pick_key('A'));
    EXPECT_FALSE(Behaviours::pick_key('Q'));
    EXPECT_FALSE(Behaviours::all_keys_picked());
    EXPECT_TRUE(Behaviours::pick_key('V'));
    EXPECT_TRUE(Behaviours::all_keys_picked());
    // Positions past the word read as not picked, whether just behind it or far outside the
    // record, so callers need no range check of their own.
    EXPECT_EQ(Behaviours::key_picked(3), 0);
    EXPECT_EQ(Behaviours::key_picked(1000), 0);

    Behaviours::set_key_word("");
    EXPECT_EQ(Behaviours::key_count(), 0u);
    // An empty word has nothing left to pick and therefore counts as complete.
    EXPECT_TRUE(Behaviours::all_keys_picked());

    forget();
    // Fifteen letters, one more than the record holds: the last one, 'O', is dropped with a
    // warning.
    Behaviours::set_key_word("ABCDEFGHIJKLMNO");
    EXPECT_EQ(Behaviours::key_count(), 14u);
    EXPECT_STREQ(Behaviours::key_word(), "ABCDEFGHIJKLMN");
    EXPECT_TRUE(logged('W', "keeping the first 14"));
    // A much longer word stays inside the record too.
    Behaviours::set_key_word(std::string(200, 'Z').c_str());
    EXPECT_EQ(Behaviours::key_count(), 14u);
    EXPECT_EQ(Behaviours::key_picked(15), 0);
    // Null acts like an empty word and clears the long one set before.
    Behaviours::set_key_word(nullptr);
    EXPECT_EQ(Behaviours::key_count(), 0u);
}

TEST_F(Behaviour, range_not_above_zero_is_reported_and_leaves_the_previous_one)
{
    Behaviours::set_range(40.0f);
    // NaN belongs here because every comparison with it is false: a test for r <= 0 would let it
    // through, while requiring r > 0 stops it.
    for (f32 bad : {0.0f, -3.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        asserts.reset();
        Behaviours::set_range(bad);
        EXPECT_TRUE(asserts.saw("r > 0"));
        EXPECT_EQ(Behaviours::range(), 40.0f);
    }
    // A refused value does not block later ones: the next valid range is taken as usual.
    Behaviours::set_range(50.0f);
    EXPECT_EQ(Behaviours::range(), 50.0f);
}

TEST_F(Behaviour, shot_mode_table)
{
    const struct Case {
        const char* vars;
        // The numbers follow from the variables: a pause of 1 gives 0.8 and a pause of 2 gives
        // 1.6, so the last pair is 0.8 times the pause. For auto the first pair is 0.8 times the
        // active time: 0.5 gives 0.4. Unlike class names, mode names match in any letter case.
        const char* call; // null: nothing
    } cases[] = {
        {"", nullptr},
        {"drone_shot_mode:s = \"\"", nullptr},
        {"drone_shot_mode:s = \"SINGLE\"", "attack.fire_single 1 1.3 0.4 0.4"},
        {"drone_shot_mode:s = \"burst\"", "attack.fire_burst 1 1.3 0.56 0.56"},
        {"drone_shot_mode:s = \"auto\"", "attack.fire_auto 1.36 1.36 0.56 0.56"},
        {"drone_shot_mode:s = \"single\" drone_shot_pause_t:n = 1", "attack.fire_single 1 1.3 0.8 0.8"},
        {"drone_shot_mode:s = \"Auto\" drone_shot_pause_t:n = 2 drone_shot_active_t:n = 0.5",
         "attack.fire_auto 0.4 0.4 1.6 1.6"},
        {"drone_shot_mode:s = \"laser\"", nullptr},
    };
    for (const Case& c : cases) {
        const Handle e = spawn(type("shooter", std::string("var { ") + c.vars + " }").c_str());
        script().calls.clear();
        forget();
        // 77 is an arbitrary part handle; it only has to reach the script call unchanged.
        Behaviours::parse_shot_mode(e, 77);
        if (c.call == nullptr) {
            EXPECT_TRUE(script().calls.empty()) << c.vars;
        } else {
            // ASSERT and not EXPECT, because the lines below index the first call and must not run
            // when there is none.
            ASSERT_EQ(script().texts().size(), 1u) << c.vars;
            EXPECT_EQ(script().texts()[0], c.call);
            EXPECT_EQ(script().calls[0].part, 77u);
        }
    }
    // This runs after the loop, and forget() is called before every row's parse, so the row with
    // the invalid mode has to stay last in the table.
    EXPECT_TRUE(logged('E', "invalid weapon_mode \"laser\"\n"));
}

TEST_F(Behaviour, arm_drone_replaces_the_weapon_by_the_named_prototype)
{
    // Each name maps to its own uid, so the uid the fake weapon class was last created with shows
    // which prototype was chosen.
    script().weapon_prototypes = {{"r-gun--beam-p1", 3}, {"r-vulcan--ball-s1", 5}};
    FakePartClass& weapons = game_fake("quarn.Weapon", 232);
    const std::string plain = type("drone", "part { type:s = \"quarn.Weapon\" }");
    const Handle e = spawn(plain.c_str());
    const Handle old = part_of(e, "quarn.Weapon");
    ASSERT_NE(old, game::InvalidHandle);
    // This entity has no drone_weapon variable, so the name passed as the argument is used, and
    // the new weapon takes the place of the old one, which must be destroyed.
    const Handle w = Behaviours::arm_drone(e, "r-gun--beam-p1");
    EXPECT_NE(w, game::InvalidHandle);
    EXPECT_EQ(part_of(e, "quarn.Weapon"), w);
    EXPECT_EQ(weapons.created_uids.back(), 3u);
    EXPECT_NE(std::find(weapons.destroyed.begin(), weapons.destroyed.end(), old), weapons.destroyed.end());

    const Handle named = spawn(type("drone", "var { drone_weapon:s = \"r-vulcan--ball-s1\" }").c_str());
    // The entity's own variable wins over the argument: uid 5 is created although the argument
    // names the prototype with uid 3.
    EXPECT_NE(Behaviours::arm_drone(named, "r-gun--beam-p1"), game::InvalidHandle);
    EXPECT_EQ(weapons.created_uids.back(), 5u);

    const Handle unknown = spawn(type("drone", "var { drone_weapon:s = \"r-nothing\" }").c_str());
    forget();
    // An unknown name in the variable does not fall back to the argument, even though that one is
    // valid: the drone stays unarmed and the bad name is logged.
    EXPECT_EQ(Behaviours::arm_drone(unknown, "r-gun--beam-p1"), game::InvalidHandle);
    EXPECT_EQ(part_of(unknown, "quarn.Weapon"), game::InvalidHandle);
    EXPECT_TRUE(logged('E', "r-nothing"));
    // Without the weapon area nothing is found.
    vesk::behaviour_ops().find_weapon_prototype = nullptr;
    // The lookup goes through a replaceable function pointer, so null has to be handled: the same
    // entity and name that worked above now give an invalid handle.
    EXPECT_EQ(Behaviours::arm_drone(e, "r-gun--beam-p1"), game::InvalidHandle);
}

TEST_F(Behaviour, an_entity_is_active_while_alive_and_not_vanishing)
{
    const Handle e = spawn(type("thing", "").c_str());
    EXPECT_FALSE(Behaviours::is_entity_active(game::InvalidHandle));
    EXPECT_TRUE(Behaviours::is_entity_active(e));
    // The tag alone makes a living entity inactive, and taking it off makes it active again, so
    // the state is read afresh on each call.
    game::AddEntityTags(e, game::ParseEntityTags("Vanishing"));
    EXPECT_FALSE(Behaviours::is_entity_active(e));
    game::RemoveEntityTags(e, game::ParseEntityTags("Vanishing"));
    EXPECT_TRUE(Behaviours::is_entity_active(e));
    game::KillEntity(e);
    // No step lies between the kill and this check: the entity stops being active at once.
    EXPECT_FALSE(Behaviours::is_entity_active(e));
}

TEST_F(Behaviour, collision_probe_resubmits_and_answers_after_processing)
{
    vesk::CollisionProbe p;
    EXPECT_FALSE(p.ready());
    // The scripted sweep takes two steps to answer, which leaves a step in between where the probe
    // must not be ready yet.
    script().sweep_frames = 2;
    p.submit(Vector3(0, 10, 0), Vector3(0, -10, 0), 0.5f);
    EXPECT_EQ(p.request.query.group_mask, da::TagSet::parse("CollisionGroup", "world"));
    EXPECT_EQ(p.request.query.from.get_translation().y, 10.0f);
    // The third argument of submit travels as the scale of the end matrix, so it shows up in the
    // matrix's first element.
    EXPECT_EQ(p.request.query.to.m[0], 0.5f);
    // A second submit takes the first out of the queue.
    script().sweep_hit = true;
    script().sweep_point = Vector3(0, 2, 0);
    p.submit(Vector3(0, 10, 0), Vector3(0, -20, 0), 0.5f);
    // The first request is cancelled and replaced, so a probe never has more than one entry in the
    // queue, however often it is submitted.
    EXPECT_EQ(script().cancels, 1u);
    EXPECT_EQ(script().queue.size(), 1u);
    step();
    EXPECT_FALSE(p.ready());
    step();
    EXPECT_TRUE(p.ready());
    EXPECT_EQ(p.result_position().y, 2.0f);
    // Without a hit the answer is the end point.
    script().sweep_hit = false;
    script().sweep_frames = 1;
    p.submit(Vector3(0, 10, 0), Vector3(0, -20, 0), 0.5f);
    // Submitting again withdraws the earlier answer: the probe was ready a moment ago and must not
    // offer the old position for the new sweep.
    EXPECT_FALSE(p.ready());
    step();
    EXPECT_TRUE(p.ready());
    EXPECT_EQ(p.result_position().y, -20.0f);
    // A probe that dies queued leaves the queue.
    {
        // The request is a member of the probe, so it must not stay queued once the probe is gone.
        // The inner scope ends the probe's life before the queue is checked.
        vesk::CollisionProbe q;
        q.submit(Vector3(), Vector3(0, 0, 1), 1.0f);
        EXPECT_EQ(script().queue.size(), 1u);
    }
    EXPECT_TRUE(script().queue.empty());
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// Every behaviour the shipped prototypes and part files name is a registered class, and the
// default attack file names the Attack part class.
TEST_F(Behaviour, shipped_configuration_names_registered_classes)
{
    // The path is built from the source directory and not from the working directory, so the test
    // reads the shipped files wherever it is started.
    const std::string root = std::string(TARNEL_SOURCE_DIR) + "/content/config/";
    const char* files[] = {
        "entity/key.tc",    "entity/token.tc",           "entity/spawners.tc",     "entity/mine.tc",
        "entity/blasts.tc", "entity/flows.tc",           "entity/rock.tc",         "entity/turrets.tc",
        "entity/bosses.tc", "part/bhv--pickup-spawn.tc", "part/attack--default.tc"};
    u32 behaviours = 0;
    for (const char* file : files) {
        da::Tree tree;
        da::DataParser parser;
        parser.set_flags(1);
        ASSERT_TRUE(parser.parse_file((root + file).c_str(), tree)) << file;
        // These pointers lead into the tree, which lives for one pass of the loop, so they are
        // used up before the next file is parsed.
        std::vector<const da::Node*> parts;
        const da::Node* r = tree.root();
        // Parts are taken from two places: directly under the root, as in the part files, and
        // directly under an entity. Deeper ones are not collected.
        for (u32 i = 0; r != nullptr && i < r->child_count(); ++i) {
            const da::Node* n = r->child(i);
            if (std::strcmp(n->name(), "part") == 0)
                parts.push_back(n);
            for (u32 k = 0; std::strcmp(n->name(), "entity") == 0 && k < n->child_count(); ++k)
                if (std::strcmp(n->child(k)->name(), "part") == 0)
                    parts.push_back(n->child(k));
        }
        EXPECT_FALSE(parts.empty()) << file;
        for (const da::Node* p : parts) {
            const da::Attribute* type = p->find_attribute("type");
            ASSERT_NE(type, nullptr) << file;
            // Parts of other types only need to have a type; the class lookup applies to
            // behaviours alone.
            if (std::strcmp(type->as_string(), "Behaviour") != 0)
                continue;
            const da::Attribute* cls = p->find_attribute("class_id");
            ASSERT_NE(cls, nullptr) << file;
            EXPECT_NE(game::BehaviourClassRegistry::instance().find(core::hash_string(cls->as_string())), nullptr)
                << file << ": " << cls->as_string();
            ++behaviours;
        }
    }
    // The exact total keeps the test from passing because no behaviour was found. It has to be
    // changed when a behaviour part is added to or removed from the listed files.
    EXPECT_EQ(behaviours, 15u);
}

// The letters the spawners show stand on a transparent ground: their billboards blend by alpha
// (the description's default, opaque, draws each letter as a dark box).
TEST_F(Behaviour, letter_billboards_blend_their_transparent_ground_away)
{
    const std::string root = std::string(TARNEL_SOURCE_DIR) + "/content/config/entity/";
    const struct {
        const char* file;
        // token.tc is listed twice because it holds two separate entities, each with a billboard
        // of its own.
        const char* entity;
    } letters[] = {{"key.tc", "Key"}, {"token.tc", "TokenPickup"}, {"token.tc", "TokenTarget"}};
    for (const auto& l : letters) {
        da::Tree tree;
        da::DataParser parser;
        parser.set_flags(1);
        ASSERT_TRUE(parser.parse_file((root + l.file).c_str(), tree)) << l.file;
        const da::Node* billboard = nullptr;
        const da::Node* r = tree.root();
        for (u32 i = 0; r != nullptr && i < r->child_count(); ++i) {
            const da::Node* e = r->child(i);
            const da::Attribute* type = e->find_attribute("type");
            if (std::strcmp(e->name(), "entity") != 0 || type == nullptr ||
                std::strcmp(type->as_string(), l.entity) != 0)
                continue;
            for (u32 k = 0; k < e->child_count(); ++k) {
                const da::Attribute* part = e->child(k)->find_attribute("type");
                if (part != nullptr && std::strcmp(part->as_string(), "Billboard") == 0)
                    billboard = e->child(k);
            }
        }
        ASSERT_NE(billboard, nullptr) << l.entity;
        const da::Attribute* blending = billboard->find_attribute("blending");
        // The attribute has to be written out in the file: leaving it away would mean the opaque
        // default.
        ASSERT_NE(blending, nullptr) << l.entity;
        // Comparing with the engine's own name for the mode ties the file to the spelling the
        // engine uses, instead of repeating it here as text.
        EXPECT_STREQ(blending->as_string(), game::BlendName(game::BlendAlpha)) << l.entity;
    }
}

} // namespace
} // namespace tarnel::test
