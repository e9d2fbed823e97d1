// The Projectile part: the contact ray and sweep, the hit part by owner kind, dying on contact,
// the energy curve with its fades, homing selection, the course rule, spin, teleports and the
// description.
#include "Core/math/Math.h"
#include "Engine/Game/g_PartFade.h"
#include "Engine/Game/g_PointTree.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Game/parts/g_ContactPartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnel::test {
namespace projectile_part_test {

using game::Event;
using game::Handle;
using game::InvalidHandle;
using game::ProjectilePart;

// One entry per call into a fade row, kept in call order, so a test can check the class, the part
// handle and the factor as well as the order in which the parts were faded.
struct FadeCall {
    std::string cls;
    Handle part;
    f32 factor;
};

// Fade rows are registered as plain function pointers, which cannot capture a fixture, so the
// calls are collected in one static list. The list outlives each test, which is why SetUp clears
// it.
std::vector<FadeCall>& fade_calls()
{
    static std::vector<FadeCall> calls;
    return calls;
}

template <int I>
void record_fade(Handle part, f32 factor)
{
    static const char* const names[] = {"Billboard", "SegmentBillboard", "VisualFX"};
    fade_calls().push_back({names[I], part, factor});
}

// Degrees between two directions.
f32 angle_between(const Vector3& a, const Vector3& b)
{
    const f32 c = Vector3::dot(Vector3::normalized_copy(a), Vector3::normalized_copy(b));
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN and every comparison with an expected angle would fail. Clamping makes equal
    // directions give exactly 0 degrees.
    return std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c) * 180.0f / 3.14159265f;
}

// Builds entity types from description text, spawns shots and targets from them and reads the
// Projectile part's record directly. Boxes, event keeping, spawning and killing come from
// ContactParts; what is added here is the shot type builder, the tagged target and the fade call
// list.
class Projectile : public ContactParts {
protected:
    void SetUp() override
    {
        ContactParts::SetUp();
        fade_calls().clear();
        target_type = unique_type("target");
        ASSERT_EQ(define("entity { type:s = \"" + target_type + "\" part { type:s = \"Light\" } }"), 1);
    }
    // Defines an entity type whose part "p" is a Projectile with the members given, after the
    // extra parts.
    std::string shot_type(const std::string& members, const std::string& before = "")
    {
        // The extra parts go in front of the Projectile, so they take the lower part indices; the
        // fade test relies on this when it looks up index 0. A definition that fails is reported
        // here, but the name is still returned.
        const std::string type = unique_type("shot");
        EXPECT_EQ(define("entity { type:s = \"" + type + "\" " + before +
                         " part { type:s = \"Projectile\" id:s = \"p\" " + members + " } }"),
                  1);
        return type;
    }
    static ProjectilePart* record(Handle shot) { return game::ProjectilePool::get(part(shot, "p")); }
    // A target tagged "target" at the position, its Z axis along facing.
    Handle target_at(const Vector3& at, const Vector3& facing)
    {
        // The rotation is built first and the translation set on top of it. The facing matters
        // only to shots with front_only; for the others just the position counts.
        Matrix4 m;
        Matrix4::from_forward(m, facing);
        m.set_translation(at);
        const Handle h = make(target_type.c_str(), m);
        // The searches look for entities by tag, so the tag, not the entity type, is what makes
        // this a candidate for a shot whose entity_tags is "target".
        game::AddEntityTags(h, game::ParseEntityTags("target"));
        return h;
    }
    static Vector3 heading(Handle e)
    {
        Matrix4 m;
        game::GetEntityXform(&m, e);
        return m.get_axis_z();
    }
    std::string target_type;
    void drop_objects()
    {
        for (phys::CollisionObject* o : objects)
            phys::CollisionObject::destroy(o);
        // The list is emptied along with the objects so that no destroyed pointer stays in it.
        // Tests with several rows call this after each row, because a box left standing would be
        // met by the next row's shot.
        objects.clear();
    }
};

TEST_F(Projectile, the_ray_reaches_half_a_length_behind_the_start_and_ahead_of_the_end)
{
    // Length 0.5, heading +Z, one second at 1 per second from the origin: the ray runs from
    // (0, 0, -0.25) to (0, 0, 1.25).
    const std::string shot_name = shot_type("length = 0.5 contact_event:s = \"hit\" movement { velocity = 1 }");
    // Bullet's rays meet boxes to within about 0.005, hence the clearances of 0.015.
    struct Row {
        f32 z; // centre of a box of half size 0.05 on the axis
        bool hit;
        f32 hit_z; // where the ray meets it
    };
    // Each box lies 0.015 to one side of a ray end. The box at -0.185 spans -0.235 to -0.135, just
    // ahead of the ray's start at -0.25; the one at -0.315 ends at -0.265, just behind it. At the
    // far end, 1.285 has its near face at 1.235, inside the reach of 1.25, and 1.315 has it at
    // 1.265, beyond.
    const Row rows[] = {{-0.185f, true, -0.235f}, {-0.315f, false, 0}, {1.285f, true, 1.235f}, {1.315f, false, 0}};
    for (const Row& row : rows) {
        keeper.events.clear();
        box(Vector3(0, 0, row.z), 0.05f);
        const Handle shot = make(shot_name.c_str());
        game::UpdateEntities(1.0f);
        EXPECT_EQ(keeper.events.size(), row.hit ? 1u : 0u) << row.z;
        if (row.hit && !keeper.events.empty()) {
            const Vector3 p = keeper.events[0].get_vector3(core::hash_string("point"));
            EXPECT_NEAR(p.z, row.hit_z, 0.01f) << row.z;
            EXPECT_FALSE(game::IsEntityAlive(shot)); // dies on contact by default
        } else {
            EXPECT_NEAR(position(shot).z, 1.0f, 1e-5f);
            // A shot that met nothing is still flying and would take part in the next row's
            // update, so it has to be removed here.
            kill(shot);
        }
        drop_objects();
    }
}

TEST_F(Projectile, the_hit_part_is_user_word_zero_only_for_bodies_and_collider_objects)
{
    const std::string shot_name = shot_type("contact_event:s = \"hit\" movement { velocity = 1 }");
    // The first three kinds carry a part handle in the user word and the last three do not. Every
    // box gets the same word, 0x1f000007, so only the kind can make the reported part differ.
    const u32 kinds[] = {20, 31, 32, 0, 10, 40};
    for (u32 kind : kinds) {
        keeper.events.clear();
        box(Vector3(0, 0, 0.5f), 0.1f, kind, 0x1f000007u);
        const Handle shot = make(shot_name.c_str());
        game::UpdateEntities(1.0f);
        ASSERT_EQ(keeper.events.size(), 1u) << kind;
        const Event& e = keeper.events[0];
        const std::vector<std::string> hit_layout = {"point:4", "normal:4", "part:5", "self_part:5"};
        EXPECT_EQ(EventKeeper::layout(e, hit_layout), hit_layout);
        const bool marks = kind == 20 || kind == 31 || kind == 32;
        EXPECT_EQ(e.get_handle(core::hash_string("part")), marks ? 0x1f000007u : InvalidHandle) << kind;
        EXPECT_NE(e.get_handle(core::hash_string("self_part")), InvalidHandle);
        // The shot flies along +Z into the face that looks toward -Z, so the normal points back
        // against the flight.
        EXPECT_NEAR(e.get_vector3(core::hash_string("normal")).z, -1.0f, 1e-4f);
        // The contact has already killed the shot, so its handle is only taken off the fixture's
        // list instead of going through kill().
        std::erase(spawned, shot);
        drop_objects();
    }
}

TEST_F(Projectile, a_shot_meets_a_swept_mover_flying_at_it_at_short_and_long_steps)
{
    // A shot at 20 along +Z from the origin, a box of half size 0.5 at z 10 coming at it at 25,
    // moved (as the game moves the mount's body) before the shots' update, the physics updating
    // after it: at 0.16 s a step they pass each other between two steps (the box from 6 to 2
    // while the shot goes from 3.2 to 6.4), unless the move is also tested as the box saw it.
    const std::string shot_name = shot_type("contact_event:s = \"hit\" movement { velocity = 20 }");
    struct Row {
        f32 step;
        bool swept;
        bool hit;
    };
    // At 1/64 s the two close by 45 / 64, about 0.7, per step, less than the box's depth of 1, so
    // they cannot pass unseen. At 0.16 s the second step's ray runs from 2.95 to 6.65 with the
    // default length of 0.5, while the box already spans 1.5 to 2.5, so the plain test misses it.
    const Row rows[] = {
        {1.0f / 64.0f, false, true}, {1.0f / 64.0f, true, true}, {0.16f, false, false}, {0.16f, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.step << " s, swept " << row.swept);
        keeper.events.clear();
        phys::CollisionObject* mover = box(Vector3(0, 0, 10), 0.5f, 32, 0x20000001u);
        if (row.swept) {
            ASSERT_TRUE(phys::Phantom::set_swept(mover, true));
        }
        // The world is stepped once with the box at its starting place before the shot exists.
        // Physics time is given in milliseconds here, while UpdateEntities takes seconds.
        phys::world()->update(row.step * 1000.0f);
        const Handle shot = make(shot_name.c_str());
        f32 z = 10.0f;
        // Runs for about one second, 64 or 6 steps, and stops at the first event, so the count
        // checked afterwards is that of the first contact. The order inside matters: the box
        // moves, then the shot is updated against it, and only then does the physics world step.
        for (int i = 0; i < int(1.0f / row.step) && keeper.events.empty(); ++i) {
            z -= 25.0f * row.step;
            mover->set_world_xform(Matrix4::make_translation(0, 0, z));
            if (row.swept)
                mover->refresh_bounds();
            game::UpdateEntities(row.step);
            phys::world()->update(row.step * 1000.0f);
        }
        ASSERT_EQ(keeper.events.size(), row.hit ? 1u : 0u);
        if (row.hit) {
            EXPECT_EQ(keeper.events[0].get_handle(core::hash_string("part")), 0x20000001u);
            EXPECT_FALSE(game::IsEntityAlive(shot));
        } else {
            kill(shot);
        }
        drop_objects();
    }
}

TEST_F(Projectile, a_convex_shape_is_swept_out_of_the_world_and_a_compound_falls_back_to_the_ray)
{
    const std::string ball_type = shot_type("contact_event:s = \"hit\" movement { velocity = 1 } "
                                            "collision { shape { type:s = \"Sphere\" extent { x = 0.25 } } }");
    const std::string pair_type =
        shot_type("contact_event:s = \"hit\" movement { velocity = 1 } collision { "
                  "shape { type:s = \"Sphere\" extent { x = 0.25 } } shape { type:s = \"Box\" } }");
    // The sweep object never stands in the world: nothing at the origin.
    const Handle ball = make(ball_type.c_str());
    ASSERT_NE(record(ball)->_collision_object, nullptr);
    EXPECT_FALSE(record(ball)->_collision_object->is_enabled());
    // The ray crosses the origin from above and accepts phantoms, collision objects and rigid
    // bodies, so a sweep object standing in the world at the shot's place would be hit whichever
    // of these it was.
    phys::RayQuery q;
    q.from = Vector3(0, 5, 0);
    q.to = Vector3(0, -5, 0);
    q.flags = phys::RayQuery::HitPhantoms | phys::RayQuery::HitCollisionObjects | phys::RayQuery::HitRigidBodies;
    phys::RayQueryResult r;
    EXPECT_FALSE(phys::world()->ray_test(q, r));

    // Off the axis by 0.2: the sphere's sweep touches it, the ray does not.
    box(Vector3(0.2f, 0, 0.9f), 0.05f);
    // The box spans 0.15 to 0.25 in x, so the ray along x = 0 passes it by and only a shape
    // reaching more than 0.15 sideways can touch it. The event therefore shows that the sphere was
    // swept.
    game::UpdateEntities(1.0f);
    EXPECT_EQ(keeper.ids(), std::vector<std::string>{"hit"});
    EXPECT_FALSE(game::IsEntityAlive(ball));

    // The off-axis box is left standing on purpose for the compound shot. In its first update that
    // shot passes the same box without an event, which shows it tests with the bare ray.
    keeper.events.clear();
    const Handle pair = make(pair_type.c_str());
    EXPECT_TRUE(logged('W', "a Projectile sweeps convex shapes only (type 16 given), testing with a ray\n"));
    EXPECT_EQ(record(pair)->_collision_object, nullptr);
    EXPECT_EQ(record(pair)->_shape, nullptr);
    game::UpdateEntities(1.0f);
    EXPECT_TRUE(keeper.events.empty());
    // This box is on the axis, from z 1.45 to 1.55, beyond the first update's ray end at 1.25. The
    // second update's ray runs from 0.75 to 2.25 and meets it.
    box(Vector3(0, 0, 1.5f), 0.05f);
    game::UpdateEntities(1.0f);
    EXPECT_EQ(keeper.ids(), std::vector<std::string>{"hit"});
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(Projectile, contacts_kill_once_or_let_the_shot_fly_on_and_freeze_the_curve)
{
    const std::string dart_type =
        shot_type("contact_event:s = \"hit\" die_on_contact:b = false movement { velocity = 0 } "
                  "decay { point { time = 0 energy = 1 } point { time = 10 energy = 0 } }");
    const std::string shot_name = shot_type("contact_event:s = \"hit\" movement { velocity = 1 }");
    // Without dying: every update that meets something reports it and the curve waits.
    phys::CollisionObject* b = box(Vector3(0, 0, 0.1f), 0.05f);
    const Handle dart = make(dart_type.c_str());
    for (int i = 0; i < 3; ++i)
        game::UpdateEntities(0.5f);
    EXPECT_EQ(keeper.events.size(), 3u);
    EXPECT_TRUE(game::IsEntityAlive(dart));
    // After 1.5 seconds of contact the curve's clock has not advanced at all; an update with a
    // contact adds no time to it.
    EXPECT_FLOAT_EQ(record(dart)->_decay_time, 0.0f);
    EXPECT_FLOAT_EQ(record(dart)->_energy, 1.0f);
    phys::CollisionObject::destroy(b);
    objects.clear();
    game::UpdateEntities(0.5f);
    EXPECT_EQ(keeper.events.size(), 3u);
    // The first update without a contact lets the curve run: 0.5 of its 10 seconds gives 1 - 0.05
    // = 0.95.
    EXPECT_NEAR(record(dart)->_energy, 0.95f, 1e-5f);

    // A listener that kills the shot itself: the part kills nothing more, the listener's new
    // entity lives on.
    keeper.events.clear();
    // The dart is still alive at the origin, but its ray ends at 0.25 and this box starts at 0.4,
    // so the single event expected below comes from the new shot.
    box(Vector3(0, 0, 0.5f), 0.1f);
    const Handle shot = make(shot_name.c_str());
    Handle spawned_by_listener = InvalidHandle;
    // The hook runs inside the update, while the part is still dealing with its contact. The part
    // therefore has to cope with its own entity being gone and another one having been made by the
    // time the event returns.
    keeper.hook = [&](const Event&) {
        kill(shot);
        spawned_by_listener = make(target_type.c_str());
    };
    game::UpdateEntities(1.0f);
    EXPECT_EQ(keeper.events.size(), 1u);
    EXPECT_FALSE(game::IsEntityAlive(shot));
    EXPECT_TRUE(game::IsEntityAlive(spawned_by_listener));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(Projectile, the_energy_curve_runs_in_list_order_and_passes_over_segments_without_span)
{
    struct Row {
        const char* points;
        f32 dt;
        std::vector<f32> energies; // after each update
        // The update in which the energy reaches 0 at the end of the curve is the one that kills
        // the shot, so this is also the index of the last energy in the row.
        int killed_in;             // index of the update that kills, -1: none
    };
    // No point leaves the energy at 1, and a single point gives its own energy from the first
    // update on; neither kills. Leaving a segment costs one update in which the energy holds: with
    // steps of 0.3 the times are 0.3, 0.6, 0.9 and 1.2, and at 0.6 the first segment has just
    // ended, so 0.7 is kept; at 0.9 the second gives 0.5 * (1 - 0.4 / 0.5) = 0.1.
    const Row rows[] = {
        {"", 0.5f, {1, 1, 1, 1}, -1},
        {"point { time = 0.5 energy = 0.3 }", 0.5f, {0.3f, 0.3f, 0.3f}, -1},
        {"point { time = 0 energy = 1 } point { time = 1 energy = 0 }", 0.25f, {0.75f, 0.5f, 0.25f, 0}, 3},
        {"point { time = 0 energy = 1 } point { time = 0.5 energy = 0.5 } point { time = 1 energy = 0 }",
         0.3f,
         {0.7f, 0.7f, 0.1f, 0},
         3},
        // Before the first point the first segment runs backward.
        {"point { time = 1 energy = 1 } point { time = 2 energy = 0 }", 0.5f, {1.5f, 1.0f, 0.5f, 0}, 3},
        // Equal times: the segment without span is passed over, no division.
        {"point { time = 0 energy = 1 } point { time = 0 energy = 0.5 } point { time = 1 energy = 0 }",
         0.25f,
         {1, 0.25f, 0.125f, 0},
         3},
        {"point { time = 1 energy = 1 } point { time = 1 energy = 0 }", 0.5f, {1, 0}, 1},
        {"point { time = 2 energy = 1 } point { time = 1 energy = 0 }", 0.5f, {1, 0}, 1},
    };
    for (const Row& row : rows) {
        const Handle shot =
            make(shot_type(std::string("movement { velocity = 0 } decay { ") + row.points + " }").c_str());
        // The record is looked up before the updates because the row's last energy is read after
        // the update that kills the shot.
        const ProjectilePart* r = record(shot);
        for (size_t i = 0; i < row.energies.size(); ++i) {
            game::UpdateEntities(row.dt);
            EXPECT_NEAR(r->_energy, row.energies[i], 1e-5f) << row.points << " update " << i;
            // True up to the update before killed_in and false from it on; a row with -1 expects
            // the shot to outlive every update.
            EXPECT_EQ(game::IsEntityAlive(shot), row.killed_in < 0 || int(i) < row.killed_in)
                << row.points << " update " << i;
        }
        if (game::IsEntityAlive(shot))
            kill(shot);
        else
            std::erase(spawned, shot);
    }
}

TEST_F(Projectile, energy_fades_the_fading_parts_in_part_order_and_nothing_else)
{
    for (const char* name : {"Billboard", "SegmentBillboard", "VisualFX"})
        lasting_fake(name);
    ASSERT_TRUE(game::ProvidePartFade("Billboard", &record_fade<0>));
    ASSERT_TRUE(game::ProvidePartFade("SegmentBillboard", &record_fade<1>));
    ASSERT_TRUE(game::ProvidePartFade("VisualFX", &record_fade<2>));
    // Only certain part classes have a fade row. Offering a function for another class is refused
    // with false and a warning, and the rows already filled keep working.
    EXPECT_FALSE(game::ProvidePartFade("Light", &record_fade<0>));
    EXPECT_TRUE(logged('W', "no fade row for part class \"Light\", ignoring\n"));
    // The order of the parts differs from the order in which the rows were provided above, so the
    // check on the calls can tell part order from row order. The Light has no row and must add no
    // fourth call.
    const std::string parts = "part { type:s = \"VisualFX\" } part { type:s = \"Light\" } "
                              "part { type:s = \"Billboard\" } part { type:s = \"SegmentBillboard\" }";
    const std::string curve = "point { time = 0 energy = 1 } point { time = 1 energy = 0 }";
    const std::string flare_type = shot_type("movement { velocity = 0 } decay { " + curve + " }", parts);
    const std::string plain_type =
        shot_type("movement { velocity = 0 } decay { fade_by_energy:b = false " + curve + " }", parts);
    const Handle flare = make(flare_type.c_str());
    game::UpdateEntities(0.25f);
    ASSERT_EQ(fade_calls().size(), 3u);
    const char* const order[] = {"VisualFX", "Billboard", "SegmentBillboard"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(fade_calls()[i].cls, order[i]);
        // A quarter of the way down a curve from 1 to 0 the energy is 0.75, and that value is
        // passed on unchanged as the factor.
        EXPECT_FLOAT_EQ(fade_calls()[i].factor, 0.75f);
    }
    Handle first = InvalidHandle;
    game::GetPartByIndex(&first, flare, 0);
    EXPECT_EQ(fade_calls()[0].part, first);
    // With the first shot gone and the list cleared, any call recorded below could only come from
    // the shot that has fade_by_energy off.
    kill(flare);
    fade_calls().clear();
    make(plain_type.c_str());
    game::UpdateEntities(0.25f);
    EXPECT_TRUE(fade_calls().empty());
}

TEST_F(Projectile, each_move_is_the_entitys_world_transform_and_is_told_to_the_other_parts)
{
    // The shot holds the transform it writes and is not told it again, but what it holds and what
    // each other part is told is the entity's world transform, under a parent too.
    FakePartClass& sparks = lasting_fake("Sparks");
    const std::string shot_name = shot_type("movement { velocity = 1 }", "part { type:s = \"Sparks\" }");
    const std::string holder_name = unique_type("holder");
    ASSERT_EQ(define("entity { type:s = \"" + holder_name + "\" }"), 1);
    for (const bool parented : {false, true}) {
        const Handle shot = make(shot_name.c_str(), heading_x(Vector3(0, 2, 0)));
        if (parented)
            game::AttachEntity(make(holder_name.c_str(), Matrix4::make_translation(0, 0, 5)), shot);
        for (int i = 0; i < 3; ++i) {
            // Cleared before each update, so transforms told while the shot was made or attached
            // do not count, and a size of 1 means the part was told exactly once for this move.
            sparks.xforms.clear();
            game::UpdateEntities(0.25f);
            Matrix4 world;
            game::GetEntityXform(&world, shot);
            ASSERT_EQ(sparks.xforms.size(), 1u) << parented << i;
            for (int k = 0; k < 16; ++k) {
                EXPECT_FLOAT_EQ(sparks.xforms[0].world.m[k], world.m[k]) << parented << i << k;
                EXPECT_FLOAT_EQ(record(shot)->_xform.m[k], world.m[k]) << parented << i << k;
            }
        }
        // Three updates of 0.25 s at speed 1 along X give 0.75. The parented shot is checked only
        // against the entity's world transform.
        if (!parented) {
            EXPECT_NEAR(position(shot).x, 0.75f, 1e-5f);
        }
        kill(shot);
    }
}

TEST(ProjectileFades, the_billboard_and_effect_part_classes_fill_their_fade_rows)
{
    // The fade table is shared by the whole program, so it is emptied first to make sure the rows
    // found were filled by the two calls below, and emptied again at the end for the tests that
    // follow.
    game::ClearPartFades();
    game::ProvideBillboardPartClasses();
    game::ProvideEffectPartClasses();
    EXPECT_EQ(game::FindPartFade(core::hash_string("Billboard")), &game::BillboardPart::set_fade);
    EXPECT_EQ(game::FindPartFade(core::hash_string("SegmentBillboard")), &game::SegmentBillboardPart::set_fade);
    EXPECT_EQ(game::FindPartFade(core::hash_string("VisualFX")), &game::VisualFXPart::set_fade);
    game::ClearPartFades();
}

TEST_F(Projectile, homing_takes_the_nearest_acceptable_candidate_of_each_search)
{
    struct Candidate {
        Vector3 at;
        Vector3 facing;
    };
    struct Row {
        const char* what;
        bool front_only;
        std::vector<Candidate> candidates;
        int chosen; // index into candidates, -1: none, -2: the first of the search's list
        bool homing_after;
    };
    const Vector3 back(0, 0, -1);
    // The shot sits at the origin heading +Z. In the first row the second target is about 15.8
    // away against 30. The target at (20, 0, 0) is exactly 90 degrees off, the default
    // lockon_angle, and is not taken. With front_only, a target facing -Z has the shot before it
    // and is chosen; one facing +Z has it behind, which ends homing. The target at 500 is past the
    // range of 100, and homing stays on.
    const Row rows[] = {
        {"nearest", false, {{{0, 0, 30}, back}, {{5, 0, 15}, back}}, 1, true},
        {"cone edge is outside", false, {{{20, 0, 0}, {-1, 0, 0}}}, -1, true},
        {"equal distances keep the earlier", false, {{{-10, 0, 20}, back}, {{10, 0, 20}, back}}, -2, true},
        {"front only ahead of the target", true, {{{0, 0, 20}, back}}, 0, true},
        {"front only behind the target switches off", true, {{{0, 0, 20}, {0, 0, 1}}}, -1, false},
        {"front only with nothing in range stays on", true, {{{0, 0, 500}, back}}, -1, true},
    };
    for (const Row& row : rows) {
        const std::string type =
            shot_type(std::string("movement { velocity = 0 } targeting { enabled:b = true ") +
                      "entity_tags:s = \"target\" cutoff_distance = 1 target_selection_interval = 0.25 " +
                      (row.front_only ? "front_only:b = true " : "") + "}");
        std::vector<Handle> targets;
        for (const Candidate& c : row.candidates)
            targets.push_back(target_at(c.at, c.facing));
        const Handle shot = make(type.c_str());
        Array<Handle> found;
        // Two targets at equal distance are decided by their order in the search's list, which the
        // test does not predict. It runs the same query from the shot's place with the default
        // range of 100 and expects the first entry.
        game::FindEntitiesInRadius(Vector3(0, 0, 0), 100.0f, game::ParseEntityTags("target"), found);
        // A search comes once the time gathered exceeds the interval, so a step of 0.5 against an
        // interval of 0.25 brings it in the very first update.
        game::UpdateEntities(0.5f); // the first search
        const ProjectilePart* r = record(shot);
        // When nothing is chosen the course keeps the shot's own heading.
        Vector3 expected(0, 0, 1);
        if (row.chosen == -2) {
            ASSERT_GE(found.count(), 1u);
            Vector3 q;
            game::GetEntityPosition(&q, found[0]);
            expected = Vector3::normalized_copy(q);
        } else if (row.chosen >= 0) {
            expected = Vector3::normalized_copy(row.candidates[size_t(row.chosen)].at);
        }
        EXPECT_NEAR(angle_between(r->_course.target, expected), 0.0f, 0.01f) << row.what;
        // Finding no target leaves homing on; only the front_only row whose target faces away is
        // expected to clear the flag.
        EXPECT_EQ((r->_targeting & ProjectilePart::HomingOn) != 0, row.homing_after) << row.what;
        kill(shot);
        for (Handle t : targets)
            kill(t);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Projectile, a_target_once_inside_the_cutoff_stays_ignored)
{
    const std::string homer_type =
        shot_type("movement { velocity = 0 } targeting { enabled:b = true entity_tags:s = \"target\" "
                  "target_selection_interval = 0.25 }");
    const Handle near = target_at(Vector3(0, 0, 5), Vector3(0, 0, -1)); // 5 in front, cutoff 10
    const Handle shot = make(homer_type.c_str());
    game::UpdateEntities(0.5f);
    ProjectilePart* r = record(shot);
    ASSERT_EQ(r->_ignored_targets.count(), 1u);
    EXPECT_EQ(r->_ignored_targets[0], near);
    EXPECT_NEAR(angle_between(r->_course.target, Vector3(0, 0, 1)), 0.0f, 0.01f);
    // Far away now, and still never chosen; a new one is.
    Matrix4 m;
    // The whole transform is read and only its translation replaced, so the target keeps its
    // facing.
    game::GetEntityXform(&m, near);
    m.set_translation(Vector3(0, 0, 50));
    game::SetEntityXform(near, m);
    game::UpdateEntities(0.5f);
    EXPECT_NEAR(angle_between(r->_course.target, Vector3(0, 0, 1)), 0.0f, 0.01f);
    // Both targets are now 50 away, so distance does not favour the new one. The course goes to
    // (0.6, 0, 0.8) because the moved target is still on the ignored list.
    target_at(Vector3(30, 0, 40), Vector3(-0.6f, 0, -0.8f));
    game::UpdateEntities(0.5f);
    EXPECT_NEAR(angle_between(r->_course.target, Vector3(0.6f, 0, 0.8f)), 0.0f, 0.01f);
    // The new target is well outside the cutoff of 10, so choosing it does not put it on the list.
    EXPECT_EQ(r->_ignored_targets.count(), 1u);
}

TEST_F(Projectile, the_heading_turns_only_in_search_updates_and_a_teleport_restarts_the_course)
{
    // The part's own transform write comes back as a pickup that resets the course to the
    // heading: between searches the heading holds, and a search turns it by dt / interval of
    // the angle to the aim.
    const std::string homer_type =
        shot_type("movement { velocity = 0 } targeting { enabled:b = true entity_tags:s = \"target\" "
                  "cutoff_distance = 1 target_selection_interval = 0.25 course_correction_interval = 0.5 }");
    target_at(Vector3(20, 0, 20), Vector3(-1, 0, -1));
    const Handle shot = make(homer_type.c_str());
    const Vector3 ahead(0, 0, 1);
    game::UpdateEntities(0.125f);
    EXPECT_NEAR(angle_between(heading(shot), ahead), 0.0f, 0.01f);
    game::UpdateEntities(0.125f);
    EXPECT_NEAR(angle_between(heading(shot), ahead), 0.0f, 0.01f);
    // The gathered time is now 0.375, past the interval of 0.25; at 0.25 in the update before, it
    // had only reached it. The turn is 0.125 / 0.5, a quarter of the 45 degrees to the target.
    game::UpdateEntities(0.125f); // the search: a quarter of 45 degrees
    EXPECT_NEAR(angle_between(heading(shot), ahead), 11.25f, 0.05f);
    game::UpdateEntities(0.125f);
    EXPECT_NEAR(angle_between(heading(shot), ahead), 11.25f, 0.05f);
    // Teleported to heading +X: the next update flies from there, not back along the old course.
    game::SetEntityXform(shot, heading_x(Vector3(0, 0, 0)));
    // No search falls in this update, so both the heading and the course's target must come from
    // the teleported transform alone.
    game::UpdateEntities(0.125f);
    EXPECT_NEAR(angle_between(heading(shot), Vector3(1, 0, 0)), 0.0f, 0.01f);
    EXPECT_NEAR(angle_between(record(shot)->_course.target, Vector3(1, 0, 0)), 0.0f, 0.01f);
}

TEST_F(Projectile, the_activation_delay_holds_the_first_search_and_game_code_can_switch_and_move_it)
{
    const std::string homer_type = shot_type("movement { velocity = 0 } targeting { enabled:b = true "
                                             "entity_tags:s = \"target\" cutoff_distance = 1 activation_delay = 1 "
                                             "target_selection_interval = 0.25 }");
    target_at(Vector3(10, 0, 20), Vector3(-0.447214f, 0, -0.894427f));
    const Vector3 aim = Vector3::normalized_copy(Vector3(10, 0, 20));
    const Handle late = make(homer_type.c_str());
    // One second of delay, then one selection interval: the search comes in the sixth update.
    for (int i = 0; i < 5; ++i) {
        // Four updates use up the delay of 1 second. The fifth brings the gathered time to the
        // selection interval of 0.25 without exceeding it, so the course still points ahead.
        game::UpdateEntities(0.25f);
        EXPECT_NEAR(angle_between(record(late)->_course.target, Vector3(0, 0, 1)), 0.0f, 0.01f) << i;
    }
    game::UpdateEntities(0.25f);
    EXPECT_NEAR(angle_between(record(late)->_course.target, aim), 0.0f, 0.01f);
    kill(late);

    // Switched off by game code: no search however long it flies; switched on with the delay
    // moved below zero, the search waits only for its interval.
    const Handle held = make(homer_type.c_str());
    ProjectilePart::set_enabled(part(held, "p"), false);
    for (int i = 0; i < 8; ++i)
        game::UpdateEntities(0.25f);
    EXPECT_NEAR(angle_between(heading(held), Vector3(0, 0, 1)), 0.0f, 0.01f);
    // Eight updates of 0.25 s would have used up the delay twice over; the untouched value shows
    // the countdown stands still while homing is off.
    EXPECT_FLOAT_EQ(record(held)->_activation_countdown, 1.0f); // counted only while on
    ProjectilePart::set_enabled(part(held, "p"), true);
    ProjectilePart::set_activation_delay(part(held, "p"), -1.0f);
    // With no delay left, this update only reaches the interval; the next one exceeds it and
    // searches.
    game::UpdateEntities(0.25f);
    EXPECT_NEAR(angle_between(record(held)->_course.target, Vector3(0, 0, 1)), 0.0f, 0.01f);
    game::UpdateEntities(0.25f);
    EXPECT_NEAR(angle_between(record(held)->_course.target, aim), 0.0f, 0.01f);
}

TEST_F(Projectile, the_spin_rate_is_the_same_with_homing_on_and_off)
{
    // The rate has to hold on both paths. With homing on, no entity_tags are given, so there is no
    // target to turn the shot and only the spin changes its axes.
    for (const char* homing : {"false", "true"}) {
        const std::string type =
            shot_type(std::string("movement { velocity = 0 } rotation { enabled:b = true speed = 90 } "
                                  "targeting { enabled:b = ") +
                      homing + " }");
        const Handle shot = make(type.c_str());
        Matrix4 m;
        for (int i = 0; i < 2; ++i)
            game::UpdateEntities(0.25f);
        game::GetEntityXform(&m, shot);
        // At 90 degrees per second, half a second turns the X axis 45 degrees toward Y, and the
        // second half brings it onto Y. The Z axis stays put, as the spin is about the heading.
        EXPECT_NEAR(angle_between(m.get_axis_x(), Vector3(1, 1, 0)), 0.0f, 0.05f) << homing;
        for (int i = 0; i < 2; ++i)
            game::UpdateEntities(0.25f);
        game::GetEntityXform(&m, shot);
        EXPECT_NEAR(angle_between(m.get_axis_x(), Vector3(0, 1, 0)), 0.0f, 0.05f) << homing;
        EXPECT_NEAR(angle_between(m.get_axis_z(), Vector3(0, 0, 1)), 0.0f, 0.05f) << homing;
        kill(shot);
    }
}

TEST_F(Projectile, a_description_keeps_its_defaults_and_reads_the_first_four_points)
{
    game::ProjectilePartClass& c = game::ProjectilePartClass::instance();
    // add_desc returns the description's index, negative on failure, so it is checked before it is
    // used for the lookup.
    const i32 plain = c.add_desc(parse("part { targeting { enabled:b = true } }", "part"));
    ASSERT_GE(plain, 0);
    const ProjectilePart::Desc& d = *c.desc(u32(plain));
    EXPECT_FLOAT_EQ(d.length, 0.5f);
    EXPECT_TRUE(d.die_on_contact);
    EXPECT_FLOAT_EQ(d.movement.velocity, 1.0f);
    EXPECT_TRUE(d.targeting.enabled);
    EXPECT_FALSE(d.targeting.front_only);
    EXPECT_FLOAT_EQ(d.targeting.lockon_range, 100.0f);
    EXPECT_FLOAT_EQ(d.targeting.lockon_angle, 90.0f);
    EXPECT_FLOAT_EQ(d.targeting.cutoff_distance, 10.0f);
    EXPECT_FLOAT_EQ(d.targeting.target_selection_interval, 0.2f);
    EXPECT_FLOAT_EQ(d.targeting.course_correction_interval, 0.5f);
    EXPECT_EQ(d.targeting.entity_tags.mask(), 0u);
    EXPECT_FALSE(d.rotation.enabled);
    EXPECT_FLOAT_EQ(d.rotation.speed, 20.0f);
    EXPECT_TRUE(d.decay.fade_by_energy);
    EXPECT_EQ(d.decay.point.count(), 0u);

    // Six points are given to exceed the four that are kept, and the point with time 1 has no
    // energy, so its value must come from the default of 0.
    std::string six = "part { decay { ";
    for (int i = 0; i < 6; ++i)
        six += "point { time = " + std::to_string(i) + (i == 1 ? "" : " energy = 0.5") + " } ";
    six += "} }";
    const i32 uid = c.add_desc(parse(six, "part"));
    ASSERT_GE(uid, 0);
    // This reference is also used after the reload below, which changes the description in place:
    // the same object must then show an empty point list.
    const ProjectilePart::Desc& p = *c.desc(u32(uid));
    ASSERT_EQ(p.decay.point.count(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.decay.point[i].time, f32(i));
        EXPECT_FLOAT_EQ(p.decay.point[i].energy, i == 1 ? 0.0f : 0.5f);
    }
    // Written as text and read back, the four points and the blocks' names survive.
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<ProjectilePart::Desc>::get().write_text(&p, &out));
    // The stream holds bytes with a length, so the string is built from both rather than relying
    // on a terminating zero.
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    for (const char* block : {"part_Projectile", "movement", "targeting", "rotation", "decay", "point"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
    // A reload without the decay block empties the list again.
    ASSERT_TRUE(c.reload_desc(u32(uid), parse("part { }", "part")));
    EXPECT_EQ(p.decay.point.count(), 0u);
}

} // namespace projectile_part_test
} // namespace tarnel::test
