// The weapon part: the four firing modes at the fixed step, barrels from sockets or the owner,
// deviations, aim points, shot events, blasts, the dump, and the named prototypes.
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include "Core/base/Name.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_World.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace tarnel::test {
namespace weapon_part_test {

using game::Handle;
using quarn::WeaponPart;

// Fires weapon parts built from short desc texts and judges them by the entities and events they
// cause. The projectile and flash prototypes announce their spawning to the world, where the
// fixture's Listener records type and transform, so a shot is counted when its entity appears.
// gun() defines and spawns a carrier and empties the record; press_trigger() and run() then fire,
// and of() and shots() read the result. The entity system is global, so the fixture saves it
// before each test and restores it afterwards. A second fixture loads weapon prototypes from
// files.
constexpr f32 kStep = 1.0f / 64.0f;

// One record serves both kinds of event: spawns fill type and xform, all others fill weapon and
// blast_count, and the rest keep their defaults.
struct Heard {
    std::string id;
    std::string type; // of a spawned entity
    Matrix4 xform;
    Handle weapon = game::InvalidHandle;
    // -1 means that the event carried no such value. It has to differ from 0, which a blast
    // without projectiles reports.
    i32 blast_count = -1;
};

struct Listener final : game::EventListener {
    void on_event(const game::Event& e) override
    {
        Heard h;
        h.id = e.id.c_str();
        if (h.id == "spawned") {
            // Type and transform are copied while the event is handled, since the entity may have
            // moved or be gone by the time a test looks.
            const Handle ent = e.get_handle(core::hash_string("entity"));
            h.type = game::GetEntityType(ent)->c_str();
            game::GetEntityXform(&h.xform, ent);
        } else {
            h.weapon = e.get_handle(core::hash_string("weapon"));
            // Asked for first, so that an event without the value keeps the -1.
            if (e.find(core::hash_string("blast_count")) != nullptr)
                h.blast_count = e.get_int(core::hash_string("blast_count"));
        }
        heard.push_back(h);
    }
    std::vector<Heard> heard;
};

class Weapon : public MeshParts {
protected:
    void SetUp() override
    {
        // The snapshot is taken before anything is registered, and TearDown() undoes the steps in
        // reverse, restoring it last.
        _saved = game::SaveEntitySystem();
        MeshParts::SetUp();
        quarn::register_part_desc_types();
        quarn::RegisterPartClasses();
        // These types have no parts, so they stay where they were spawned. The spawn event is what
        // makes them visible to the listener.
        for (const char* t : {"bullet", "rocket", "flash"})
            define(t, {}, "spawn_event:s = \"spawned\"");
        game::World::instance().listeners().add(&events);
        forget();
    }
    void TearDown() override
    {
        // The listener is a member of the fixture, so the world must let go of it before the
        // fixture is destroyed.
        game::World::instance().listeners().remove(&events);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        MeshParts::TearDown();
        game::RestoreEntitySystem(_saved);
    }
    void define(const std::string& type, const std::vector<std::string>& parts, const std::string& extra = "")
    {
        std::string text = "entity { type:s = \"" + type + "\" " + extra + "\n";
        for (const std::string& p : parts)
            text += " part { " + p + " }\n";
        text += "}\n";
        // The tree goes into the fixture's list and not into a local, so the node handed to
        // RegisterPrototype outlives this call.
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        // A failed ASSERT leaves this helper only; the calling test runs on and then fails at its
        // spawn.
        ASSERT_TRUE(da::parse_stream(&in, *trees.back())) << text;
        ASSERT_TRUE(game::RegisterPrototype(trees.back()->root()->child(0))) << text;
    }
    // A gunner (with the rig when asked) carrying a weapon of those desc members.
    Handle gun(const std::string& members, bool rig = false, const Matrix4& at = Matrix4())
    {
        // Counts on through all tests of the process, so each gun gets a type name of its own,
        // such as "gunner-1" and then "gunner-2".
        static int n = 0;
        const std::string type = "gunner-" + std::to_string(++n);
        std::vector<std::string> parts;
        if (rig)
            parts.push_back("type:s = \"SkeletalMesh\" id:s = \"body\" rc_name:s = \"rig.skmesh\"");
        parts.push_back("type:s = \"quarn.Weapon\" id:s = \"gun\" projectile_type:s = \"bullet\" " + members);
        define(type, parts);
        // owner is the latest gunner. In tests with two guns, socket() and the checks on the owner
        // refer to the second one after this.
        owner = spawn(type.c_str(), at);
        const Handle h = part(owner, "gun");
        EXPECT_NE(h, game::InvalidHandle);
        // Counting starts at 0 for each gun; shots of an earlier one are dropped from the record
        // here.
        events.heard.clear();
        return h;
    }
    std::vector<Heard> of(const char* what) const
    {
        std::vector<Heard> out;
        // Matches the type of a spawned entity or the name of an event, so of("rocket") gives
        // projectiles and of("boom") shot events.
        for (const Heard& h : events.heard)
            if (h.type == what || h.id == what)
                out.push_back(h);
        return out;
    }
    // Counts bullets alone; the rockets of a blast have to be asked for by their own type.
    size_t shots() const { return of("bullet").size(); }
    // Steps the part classes; answers the steps after which a shot was added.
    std::vector<int> run(int steps, f32 step = kStep)
    {
        std::vector<int> fired;
        for (int i = 1; i <= steps; ++i) {
            const size_t before = shots();
            // Updates the weapon class and nothing else, so owners stand still. It steps every
            // living weapon, not just the latest. A step with several volleys is listed once,
            // which is why tests with long steps count the shots instead.
            quarn::WeaponPartClass::instance().update(step);
            if (shots() != before)
                fired.push_back(i);
        }
        return fired;
    }
    Matrix4 socket(u32 n)
    {
        Matrix4 m;
        // n picks among the sockets that share the name "barrel".
        EXPECT_TRUE(game::SkeletalMeshPart::socket_world_xform(part(owner, "body"), "barrel", n, m));
        return m;
    }

    static int count(char level, const std::string& part)
    {
        int n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            if (l.text.find(part) != std::string::npos)
                ++n;
        return n;
    }

    Listener events;
    Handle owner = game::InvalidHandle;

private:
    game::EntitySystemSnapshot* _saved = nullptr;
};

void expect_near(const Vector3& got, const Vector3& want, const char* what, f32 eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.z, want.z, eps) << what;
}

TEST_F(Weapon, single_shots_wait_for_their_interval_only_at_a_press)
{
    const Handle w = gun("firing { single_mode { min_interval:n = 0.25 } }");
    EXPECT_EQ(WeaponPart::mode(w), WeaponPart::Mode::Single);
    // The default barrel mode 1 fires all barrels at once.
    EXPECT_EQ(quarn::WeaponPartClass::resolve(w)->_barrel_mode, 1);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 1u);
    WeaponPart::release_trigger(w);
    // 0.125 s is half the interval, so the next press is refused. Eight further steps reach
    // exactly 0.25 s, and reaching the interval is enough.
    run(8); // 0.125 s
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 1u);
    EXPECT_TRUE(run(8).empty()); // updates never fire in single mode
    // This press follows the refused one without a release between them: in single mode each press
    // asks anew.
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 2u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(Weapon, a_burst_fires_its_count_at_its_interval_and_a_press_restarts_the_count)
{
    const Handle w = gun("firing { burst_mode { available:b = true count:n = 3 min_interval:n = 0.1 } }");
    WeaponPart::set_mode(w, WeaponPart::Mode::Burst);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 1u);
    // Releasing does not cut a burst short; the press fired the first of the three volleys and two
    // are still to come.
    WeaponPart::release_trigger(w); // the burst runs on
    // 0.1 s is 6.4 steps: the volleys fall due at 0.1 and 0.2 s, in the 7th and 13th.
    EXPECT_EQ(run(40), (std::vector<int>{7, 13}));
    // The last volley ends the burst by itself, with no release or further update needed.
    EXPECT_EQ(quarn::WeaponPartClass::resolve(w)->_flags & WeaponPart::FlagFiring, 0);

    events.heard.clear();
    WeaponPart::press_trigger(w);
    run(7);
    WeaponPart::press_trigger(w); // mid-burst: nothing now, three more timed shots
    EXPECT_EQ(shots(), 2u);
    // The restart keeps the running interval. Counted from the first press, volleys fall due at
    // 0.2, 0.3 and 0.4 s, that is in steps 13, 20 and 26; seven steps have passed, which leaves 6,
    // 13 and 19.
    EXPECT_EQ(run(40), (std::vector<int>{6, 13, 19}));
}

TEST_F(Weapon, a_burst_of_one_or_none_fires_one_volley_a_press)
{
    // Counts below 1 behave like 1: the press itself fires a volley, and nothing is left for the
    // updates.
    for (const char* count : {"1", "0", "-2"}) {
        SCOPED_TRACE(count);
        const Handle w = gun(std::string("firing { burst_mode { available:b = true count:n = ") + count + " } }");
        WeaponPart::set_mode(w, WeaponPart::Mode::Burst);
        WeaponPart::press_trigger(w);
        EXPECT_TRUE(run(64).empty());
        WeaponPart::press_trigger(w);
        EXPECT_EQ(shots(), 2u);
    }
}

TEST_F(Weapon, auto_fires_at_its_interval_until_released)
{
    const Handle w = gun("firing { auto_mode { available:b = true min_interval:n = 0.125 } }");
    WeaponPart::set_mode(w, WeaponPart::Mode::Auto);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 1u);
    // 0.125 s is exactly eight steps, and a volley fires in the step that reaches its time.
    EXPECT_EQ(run(24), (std::vector<int>{8, 16, 24}));
    WeaponPart::release_trigger(w);
    EXPECT_TRUE(run(24).empty());
    // After a release, a press fires at once without waiting for the interval. Four shots so far
    // and these two presses make six.
    WeaponPart::press_trigger(w);
    WeaponPart::release_trigger(w);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 6u);
}

TEST_F(Weapon, timed_volleys_keep_their_rate_at_any_frame_time)
{
    // Automatic fire every 0.125 s for about 3.9 s: the press's volley and one for each interval
    // that has run out, however the time is cut (one volley an update would give 25 at 0.16 s).
    struct Case {
        f32 step;
        int steps;
        size_t volleys;
    };
    // Volleys are 1 plus the whole intervals in the total time: 250/64 = 3.906 s holds 31
    // intervals and gives 32, while 24 * 0.16 = 3.84 s holds 30 and gives 31.
    for (const Case& c : {Case{1.0f / 64.0f, 250, 32}, Case{1.0f / 60.0f, 235, 32}, Case{0.033f, 118, 32},
                          Case{0.1f, 39, 32}, Case{0.16f, 24, 31}}) {
        SCOPED_TRACE(c.step);
        events.heard.clear();
        const Handle w = gun("firing { auto_mode { available:b = true min_interval:n = 0.125 } }");
        WeaponPart::set_mode(w, WeaponPart::Mode::Auto);
        WeaponPart::press_trigger(w);
        run(c.steps, c.step);
        EXPECT_EQ(shots(), c.volleys);
        // The trigger is still held, and run() steps all weapons, so this gun would add its shots
        // to the next case if it stayed.
        game::KillEntity(owner);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Weapon, one_long_update_fires_every_volley_due_in_it_within_a_bound)
{
    const Handle w = gun("firing { auto_mode { available:b = true min_interval:n = 0.125 } }");
    WeaponPart::set_mode(w, WeaponPart::Mode::Auto);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 1u);
    run(1, 0.3f); // due at 0.125 and 0.25
    EXPECT_EQ(shots(), 3u);
    // The time left over is carried on: the next volley is due at 0.375 s, 0.075 s after this
    // update. Setting a full interval instead would slow the rate at long frames.
    EXPECT_NEAR(quarn::WeaponPartClass::resolve(w)->_cooldown, 0.075f, 1e-5f);
    // Released so that it stays silent while the next gun is stepped and counted.
    WeaponPart::release_trigger(w);
    // A burst stops at its count inside the update.
    const Handle b = gun("firing { burst_mode { available:b = true count:n = 3 min_interval:n = 0.1 } }");
    WeaponPart::set_mode(b, WeaponPart::Mode::Burst);
    WeaponPart::press_trigger(b);
    // Nine or more intervals fit into this second, but the count of 3 ends the burst.
    run(1, 1.0f);
    EXPECT_EQ(of("bullet").size(), 3u);
    // A tiny interval fires at most the bound in one update; none fires one volley an update.
    const Handle t = gun("firing { auto_mode { available:b = true min_interval:n = 0.001 } }");
    WeaponPart::set_mode(t, WeaponPart::Mode::Auto);
    WeaponPart::press_trigger(t);
    // About a thousand volleys would be due. The bound caps the update's work, and the backlog is
    // dropped: the cooldown afterwards is one whole interval.
    run(1, 1.0f);
    EXPECT_EQ(shots(), 1u + WeaponPart::MaxVolleysPerUpdate);
    EXPECT_NEAR(quarn::WeaponPartClass::resolve(t)->_cooldown, 0.001f, 1e-6f);
    WeaponPart::release_trigger(t);
    const Handle z = gun("firing { auto_mode { available:b = true min_interval:n = 0 } }");
    WeaponPart::set_mode(z, WeaponPart::Mode::Auto);
    WeaponPart::press_trigger(z);
    // An interval of 0 would make endlessly many volleys due, so each update fires one whatever
    // its length.
    EXPECT_EQ(run(3, 0.5f), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(shots(), 4u);
}

TEST_F(Weapon, a_blast_fills_a_cone_once_per_press_with_one_effect_and_one_event)
{
    // Firing straight ahead is off because it would level the shots and hide the vertical half of
    // the spread. A spread of 60 allows 30 degrees to either side.
    const Handle w = gun("firing { fire_straight_forward:b = false blast_mode { available:b = true projectile_type:s = "
                         "\"rocket\" shot_count:n = 5 spread:n = 60 } } shot { fx_type:s = \"flash\" }");
    WeaponPart::set_shot_event(w, ShortName("boom"));
    WeaponPart::set_mode(w, WeaponPart::Mode::Blast);
    WeaponPart::press_trigger(w);
    const std::vector<Heard> rockets = of("rocket");
    ASSERT_EQ(rockets.size(), 5u);
    for (const Heard& r : rockets) {
        expect_near(r.xform.get_translation(), Vector3(0, 0, 0), "at the shot");
        const Vector3 d = r.xform.get_axis_z();
        // Turned about Y by a, then about X by b: x = sin a, and b is the tilt of (y, z).
        const f32 a = std::asin(Mathf::abs(d.x)) * 57.29578f;
        const f32 b = std::atan2(Mathf::abs(d.y), d.z) * 57.29578f;
        EXPECT_LE(a, 30.0001f);
        EXPECT_LE(b, 30.0001f);
        EXPECT_NEAR(d.length(), 1.0f, 1e-4f);
    }
    // Flash and event belong to the blast as a whole: five rockets, one of each, and the event
    // carries the number.
    EXPECT_EQ(of("flash").size(), 1u);
    ASSERT_EQ(of("boom").size(), 1u);
    EXPECT_EQ(of("boom")[0].blast_count, 5);
    EXPECT_EQ(of("boom")[0].weapon, w);
    EXPECT_EQ(of("bullet").size(), 0u);
    // A press without a release before it does nothing in blast mode, however much time passes.
    // The release below arms it again.
    WeaponPart::press_trigger(w);
    run(200);
    EXPECT_EQ(of("rocket").size(), 5u);
    WeaponPart::release_trigger(w);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(of("rocket").size(), 10u);
}

TEST_F(Weapon, a_negative_blast_count_fires_no_projectile_but_the_effect_and_event)
{
    const Handle w = gun("firing { blast_mode { available:b = true projectile_type:s = \"rocket\" shot_count:n = -3 } "
                         "} shot { fx_type:s = \"flash\" }");
    WeaponPart::set_shot_event(w, ShortName("boom"));
    WeaponPart::set_mode(w, WeaponPart::Mode::Blast);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(of("rocket").size(), 0u);
    EXPECT_EQ(of("flash").size(), 1u);
    ASSERT_EQ(of("boom").size(), 1u);
    // The event reports the number actually fired, 0, and neither the -3 of the desc nor the
    // listener's -1.
    EXPECT_EQ(of("boom")[0].blast_count, 0);
}

TEST_F(Weapon, shot_k_takes_deviation_entry_min_k_last_drawn_from_the_parts_generator)
{
    const Handle w = gun("firing { fire_straight_forward:b = false auto_mode { available:b = true "
                         "shot { deviation:n = 0 } shot { deviation:n = 10 } } }");
    WeaponPart::set_mode(w, WeaponPart::Mode::Auto);
    Random copy;
    // Seeding has to happen before the state is copied; if the part seeded itself at its first
    // draw, the copy would give other numbers.
    quarn::WeaponPartClass::resolve(w)->_random.ensure_seeded();
    u8 state[64];
    quarn::WeaponPartClass::resolve(w)->_random.get_state(state);
    copy.set_state(state);
    WeaponPart::press_trigger(w);
    run(6 * 3 + 2);
    const std::vector<Heard> b = of("bullet");
    ASSERT_GE(b.size(), 3u);
    // Shot 0: entry 0, no deviation and no draw.
    expect_near(b[0].xform.get_axis_z(), Vector3(0, 0, 1), "shot 0", 1e-6f);
    // Shots 1 and 2 both use entry 1, the last of the two, as min(2, 1) = 1.
    for (size_t k = 1; k < 3; ++k) {
        // The draws must come in the part's order, first the turn about Y and then the one about
        // X, each from -10 to 10 degrees.
        const f32 a = copy.next_float(20.0f) - 10.0f;
        const f32 bb = copy.next_float(20.0f) - 10.0f;
        const Vector3 turned_y = Matrix4::rotation_axis(Vector3(0, 1, 0), Mathf::deg_to_rad(a)).rotate_vector3(Vector3(0, 0, 1));
        const Vector3 want = Matrix4::rotation_axis(Vector3(1, 0, 0), Mathf::deg_to_rad(bb)).rotate_vector3(turned_y);
        expect_near(b[k].xform.get_axis_z(), want, "shot k");
        // Two turns of up to 10 degrees each combine to at most about 14.1, so 15 is a bound on
        // the whole deviation.
        EXPECT_GT(Vector3::dot(want, Vector3(0, 0, 1)), std::cos(Mathf::deg_to_rad(15.0f)));
    }
}

TEST_F(Weapon, three_sockets_fire_all_in_turn_or_at_random)
{
    const Handle w = gun("firing { fire_straight_forward:b = false } shot { fx_type:s = \"flash\" attach_locator { "
                         "name:s = \"barrel\" } }",
                         true, Matrix4::make_translation(0, 0, 4));
    WeaponPart::set_shot_event(w, ShortName("bang"));
    WeaponPart::press_trigger(w);
    ASSERT_EQ(shots(), 3u);
    // With all barrels firing, the flash and the event come once for each barrel.
    EXPECT_EQ(of("flash").size(), 3u);
    EXPECT_EQ(of("bang").size(), 3u);
    for (u32 n = 0; n < 3; ++n)
        expect_near(of("bullet")[n].xform.get_translation(), socket(n).get_translation(), "socket");
    // The index is for taking turns and stays at 0 when all barrels fire together.
    EXPECT_EQ(quarn::WeaponPartClass::resolve(w)->_barrel_index, 0u);

    // Finds the socket a shot came from by its position; -1 means it came from none of them.
    auto socket_of = [&](const Heard& h) {
        for (u32 n = 0; n < 3; ++n)
            if ((h.xform.get_translation() - socket(n).get_translation()).length() < 1e-4f)
                return int(n);
        return -1;
    };
    WeaponPart::set_barrels(w, "barrel", 2);
    events.heard.clear();
    std::vector<int> used;
    // The pause of seven steps lets the default interval run out, so each press fires. Mode 2 uses
    // one barrel a press and wraps after the third.
    for (int i = 0; i < 4; ++i) {
        run(7);
        WeaponPart::press_trigger(w);
        used.push_back(socket_of(of("bullet").back()));
    }
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(of("bullet").size(), 4u);

    WeaponPart::set_barrels(w, "barrel", 3);
    events.heard.clear();
    used.clear();
    for (int i = 0; i < 40; ++i) {
        run(7);
        WeaponPart::press_trigger(w);
        used.push_back(socket_of(of("bullet").back()));
    }
    // Never the same socket twice running (10 equal draws in a row do not happen here).
    for (size_t i = 1; i < used.size(); ++i)
        EXPECT_NE(used[i], used[i - 1]);
    EXPECT_EQ(std::count(used.begin(), used.end(), -1), 0);
}

// The flashes stay (their type has no life time): once the owner holds all the entities it can,
// on its barrel sockets or in place, a shot goes without its flash and no error line is logged.
TEST_F(Weapon, a_full_owner_takes_no_further_flash_and_logs_nothing)
{
    for (const bool on_socket : {true, false}) {
        // Three sockets add three flashes a press, the fixed place adds one, so the owner fills up
        // at different speeds.
        const Handle w = on_socket ? gun("shot { fx_type:s = \"flash\" attach_locator { name:s = \"barrel\" } }", true)
                                   : gun("shot { fx_type:s = \"flash\" attach_pos { y = 1 } }");
        forget();
        // In place, twelve presses make at most twelve flashes. The check for a full owner
        // therefore needs Entity::MaxChildren to be no more than 12.
        for (int i = 0; i < 12; ++i) {
            WeaponPart::press_trigger(w);
            run(7);
            WeaponPart::release_trigger(w);
        }
        // The projectiles are not children of the owner, so a full owner still shoots.
        EXPECT_GE(shots(), 12u) << on_socket;
        EXPECT_EQ(of("flash").size(), size_t(game::Entity::MaxChildren)) << on_socket;
        EXPECT_EQ(game::GetEntityChildCount(owner), game::Entity::MaxChildren) << on_socket;
        EXPECT_EQ(RecordingOutput::of_level('E').size(), 0u) << on_socket;
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Weapon, without_a_mesh_the_owner_is_the_barrel_and_a_mesh_without_such_sockets_has_none)
{
    const Handle w = gun("projectile_offset:n = 2", false, Matrix4::make_translation(3, 1, 0));
    WeaponPart::press_trigger(w);
    ASSERT_EQ(shots(), 1u);
    // The offset runs along the owner's z axis: (3, 1, 0) becomes (3, 1, 2).
    expect_near(of("bullet")[0].xform.get_translation(), Vector3(3, 1, 2), "owner + offset");

    // This owner has a mesh but the weapon names no socket. The search for "" finds none, and the
    // owner does not step in as the barrel.
    const Handle v = gun("", true);
    forget();
    WeaponPart::press_trigger(v);
    EXPECT_EQ(shots(), 0u);
    EXPECT_EQ(count('E', "weapon has no barrels (skeletal-mesh has no sockets named \"\")\n"), 1);
    EXPECT_TRUE(asserts.saw("_barrel_count"));
    run(7);
    WeaponPart::press_trigger(v);
    // Each attempted shot reports again; the error is not limited to the first.
    EXPECT_EQ(count('E', "weapon has no barrels"), 2);
    EXPECT_EQ(shots(), 0u);
}

TEST_F(Weapon, a_missing_socket_or_mesh_shoots_from_the_owner)
{
    // Barrel mode 2 with no barrels: one shot, from the owner.
    const Handle w = gun("", true, Matrix4::make_translation(0, 0, 7));
    // Taking turns falls back to the owner when no socket is found, whereas firing all barrels, as
    // in the test above, shoots nothing.
    WeaponPart::set_barrels(w, "nowhere", 2);
    WeaponPart::press_trigger(w);
    ASSERT_EQ(shots(), 1u);
    expect_near(of("bullet")[0].xform.get_translation(), Vector3(0, 0, 7), "owner");

    // A locator on an owner without mesh: one barrel, the owner's transform, the report.
    const Handle v = gun("shot { attach_locator { name:s = \"barrel\" } }", false, Matrix4::make_translation(5, 0, 0));
    asserts.expressions.clear();
    WeaponPart::press_trigger(v);
    ASSERT_EQ(shots(), 1u);
    expect_near(of("bullet")[0].xform.get_translation(), Vector3(5, 0, 0), "owner");
    EXPECT_TRUE(asserts.saw("smesh.is_valid()"));
}

TEST_F(Weapon, unfocused_barrels_aim_parallel_and_focused_ones_at_the_point)
{
    // Sockets 0 and 1 lie apart; unfocused shots keep that offset at the aim point.
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        const Handle w = gun(std::string("firing { focused_shot:b = ") + (focused ? "true" : "false") +
                                 " } shot { attach_locator { name:s = \"barrel\" } }",
                             true);
        WeaponPart::set_target_point(w, 0, 0, 20);
        WeaponPart::press_trigger(w);
        const std::vector<Heard> b = of("bullet");
        ASSERT_EQ(b.size(), 3u);
        const Vector3 origin = Vector3(0, 0, 0);
        for (u32 n = 0; n < 2; ++n) {
            const Vector3 p = socket(n).get_translation();
            // Unfocused, the aim point moves by the barrel's own offset p, which cancels out: (0,
            // 0, 20) + p - p leaves (0, 0, 20), the same direction for each barrel. Focused, the
            // directions meet at the point.
            const Vector3 target = focused ? Vector3(0, 0, 20) : Vector3(0, 0, 20) + (p - origin);
            expect_near(b[n].xform.get_axis_z(), Vector3::normalized_copy(target - p), "toward");
        }
    }
}

TEST_F(Weapon, straight_forward_levels_a_raised_barrel)
{
    // The owner pitched 30 degrees up; the shot keeps the heading and flies level.
    const Matrix4 up30 = Matrix4::rotation_axis(Vector3(1, 0, 0), Mathf::deg_to_rad(30.0f));
    Matrix4 at = up30;
    at.set_translation(Vector3(1, 2, 3));
    const Handle w = gun("projectile_offset:n = 2", false, at);
    WeaponPart::press_trigger(w);
    ASSERT_EQ(shots(), 1u);
    const Matrix4 got = of("bullet")[0].xform;
    // The barrel's height component is removed and the rest brought back to length 1, which here
    // gives (0, 0, 1).
    const Vector3 heading = Vector3::normalized_copy(Vector3(at.get_axis_z().x, 0, at.get_axis_z().z));
    expect_near(got.get_axis_z(), heading, "level");
    // The offset follows the levelled direction and not the raised barrel: (1, 2, 3) becomes (1,
    // 2, 5), with the height unchanged.
    expect_near(got.get_translation(), Vector3(1, 2, 3) + heading * 2.0f, "offset along it");
}

TEST_F(Weapon, shot_events_go_per_projectile_only_when_named)
{
    const Handle w = gun("shot { attach_locator { name:s = \"barrel\" } }", true);
    WeaponPart::press_trigger(w);
    EXPECT_EQ(shots(), 3u);
    EXPECT_EQ(events.heard.size(), 3u); // the spawns only
    WeaponPart::set_shot_event(w, ShortName("vesk.PlayerShot"));
    run(7);
    WeaponPart::press_trigger(w);
    const std::vector<Heard> e = of("vesk.PlayerShot");
    ASSERT_EQ(e.size(), 3u);
    for (const Heard& h : e) {
        EXPECT_EQ(h.weapon, w);
        // Ordinary shots carry no blast_count at all, so a receiver can tell them from a blast.
        EXPECT_EQ(h.blast_count, -1);
    }
}

TEST_F(Weapon, non_finite_values_count_as_zero)
{
    const Handle w = gun("projectile_offset:n = nan firing { fire_straight_forward:b = false auto_mode { available:b = "
                         "true min_interval:n = -1 shot { deviation:n = inf } } }");
    WeaponPart::set_mode(w, WeaponPart::Mode::Auto);
    WeaponPart::press_trigger(w);
    ASSERT_EQ(shots(), 1u);
    // A tolerance of 0 demands exact values, and a NaN would fail it as well, since no comparison
    // with NaN holds.
    expect_near(of("bullet")[0].xform.get_translation(), Vector3(0, 0, 0), "no offset", 0.0f);
    expect_near(of("bullet")[0].xform.get_axis_z(), Vector3(0, 0, 1), "no deviation", 0.0f);
    // A negative interval: a shot every step.
    EXPECT_EQ(run(3), (std::vector<int>{1, 2, 3}));
}

TEST_F(Weapon, dump_prints_the_projectile_type)
{
    const Handle w = gun("");
    forget();
    quarn::WeaponPartClass::instance().dump(w, 4);
    // The four leading spaces match the 4 passed as the indent.
    EXPECT_NE(printed().find("    prj.type = \"bullet\"\n"), std::string::npos) << printed();
}

// ---- Prototypes.

class WeaponPrototypes : public Weapon {
protected:
    void write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before load() reads it.
        std::ofstream(dir.path + "/" + name) << text;
    }
    // The pattern takes in files whose names start with "weapon" and end in ".tc"; other.tc is
    // written to show that the rest stay out.
    u32 load() { return WeaponPart::load_part_prototypes((dir.path + "/weapon*.tc").c_str()); }
    static std::string proto(const std::string& uid, const std::string& type = "quarn.Weapon",
                             const std::string& projectile = "bullet")
    {
        return "part { uid:s = \"" + uid + "\" type:s = \"" + type + "\" projectile_type:s = \"" + projectile +
               "\" }\n";
    }
    static i32 find(const char* uid) { return WeaponPart::find_part_prototype(core::hash_string(uid)); }
    TempDir dir;
};

TEST_F(WeaponPrototypes, no_file_enters_nothing)
{
    EXPECT_EQ(load(), 0u);
    EXPECT_EQ(find("t-none"), -1);
    EXPECT_EQ(WeaponPart::find_part_prototype(0), -1);
}

TEST_F(WeaponPrototypes, good_files_enter_in_order_and_bad_ones_warn)
{
    // The class may already hold descs, so the indices are checked relative to this count.
    const u32 before = quarn::WeaponPartClass::instance().desc_count();
    // A projectile of its own tells this file from the later duplicate: the desc must still say
    // "rocket" after loading, so the first entry wins.
    write("weapon-a.tc", proto("t-alpha", "quarn.Weapon", "rocket"));
    write("weapon-b.tc", proto("t-beta"));
    write("weapon-c.tc", proto("t-gamma"));
    write("weapon-d.tc", proto("t-alpha")); // duplicate
    write("weapon-e.tc", "thing { uid:s = \"t-e\" }\n");
    write("weapon-f.tc", "part { type:s = \"quarn.Weapon\" }\n");
    // A uid that is a number counts as missing, so this file and the one before it give the two
    // 'uid' warnings.
    write("weapon-g.tc", "part { uid:n = 5 type:s = \"quarn.Weapon\" }\n");
    // The class is unknown, yet the uid is taken: the valid file after it is turned away as a
    // duplicate, and find() answers -1 for both.
    write("weapon-h.tc", proto("t-odd", "no.SuchClass"));
    write("weapon-i.tc", proto("t-odd"));
    write("other.tc", proto("t-other"));
    // The four are alpha, beta, gamma and the entry with the unknown class, which counts although
    // it cannot be found.
    EXPECT_EQ(load(), 4u);
    EXPECT_EQ(find("t-alpha"), i32(before));
    EXPECT_EQ(find("t-beta"), i32(before + 1));
    EXPECT_EQ(find("t-gamma"), i32(before + 2));
    EXPECT_EQ(find("t-odd"), -1);
    EXPECT_EQ(find("t-other"), -1);
    EXPECT_EQ(quarn::WeaponPartClass::instance().desc(before)->projectile_type, ShortName("rocket"));
    EXPECT_EQ(count('W', "duplicate uid \"t-alpha\" found, ignoring part-prototype adding from"), 1);
    EXPECT_EQ(count('W', "duplicate uid \"t-odd\" found"), 1);
    EXPECT_EQ(count('W', "config has no 'part' node, ignoring part-prototype adding from"), 1);
    EXPECT_EQ(count('W', "config has no 'uid' attribute, ignoring part-prototype adding from"), 2);

    // A weapon added at run time from a prototype.
    define("target", {});
    const Handle e = spawn("target");
    Handle h = game::InvalidHandle;
    // The index found for a prototype serves directly as the desc index when a part is added.
    game::AddPart(&h, e, ShortName("quarn.Weapon"), u32(find("t-beta")));
    ASSERT_NE(h, game::InvalidHandle);
    events.heard.clear();
    WeaponPart::press_trigger(h);
    EXPECT_EQ(shots(), 1u);
}

} // namespace weapon_part_test
} // namespace tarnel::test

namespace tarnel::test {
namespace weapon_part_test {

TEST_F(WeaponPrototypes, the_games_weapon_files_load_without_warnings)
{
    const std::string root = TARNEL_BINARY_DIR;
    // Drops what set-up logged, so the two checks after the load see nothing but its own lines.
    forget();
    WeaponPart::load_part_prototypes((root + "/config/part/weapon*.tc").c_str());
    EXPECT_EQ(RecordingOutput::of_level('W').size(), 0u);
    EXPECT_EQ(RecordingOutput::of_level('E').size(), 0u);
    struct Want {
        const char* uid;
        const char* projectile;
    };
    for (const Want& w : {Want{"r-vulcan--ball-s1", "ball-s1"}, Want{"r-launcher--rocket-e4", "rocket-e4"},
                          Want{"r-gun--beam-p1", "beam-p1"}}) {
        SCOPED_TRACE(w.uid);
        const i32 uid = find(w.uid);
        // Has to stop the test here, because a -1 cast to u32 below would become a huge index.
        ASSERT_GE(uid, 0);
        const quarn::WeaponDesc* d = quarn::WeaponPartClass::instance().desc(u32(uid));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->projectile_type, ShortName(w.projectile));
        EXPECT_EQ(d->shot.fx_type, ShortName("muzzle-flash"));
    }
    const quarn::WeaponDesc* vulcan = quarn::WeaponPartClass::instance().desc(u32(find("r-vulcan--ball-s1")));
    EXPECT_TRUE(vulcan->firing.auto_mode.available);
    EXPECT_STREQ(vulcan->shot.attach_locator.name.c_str(), "shot_fast");
    const quarn::WeaponDesc* launcher = quarn::WeaponPartClass::instance().desc(u32(find("r-launcher--rocket-e4")));
    EXPECT_EQ(launcher->firing.blast_mode.shot_count, 5);
    EXPECT_EQ(launcher->firing.blast_mode.spread, 40.0f);
    const quarn::WeaponDesc* beam = quarn::WeaponPartClass::instance().desc(u32(find("r-gun--beam-p1")));
    EXPECT_EQ(beam->firing.burst_mode.count, 3);
    // One deviation entry for each of the burst's three volleys; with fewer, the last entry would
    // be used again.
    EXPECT_EQ(beam->firing.burst_mode.shot.count(), 3u);
    // The drones carry it on their rig: it fires from the rig's "shot" socket (a weapon on a rig
    // without a barrel name finds no barrels and says so on every shot).
    EXPECT_STREQ(beam->shot.attach_locator.name.c_str(), "shot");
}

} // namespace weapon_part_test
} // namespace tarnel::test
