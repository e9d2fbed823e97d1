/*
 * Runs the physics world through small configuration texts and checks which settings it takes,
 * refuses or falls back from, then checks object lifetime, ray tests and convex sweeps against a
 * two-box scene. The tests share one global world, the global world scale and the recorded log, so
 * the fixture stops the world and puts the scale back after each test. The fixture's start()
 * clears the log once the world is up. A test about a startup message therefore calls the world's
 * own start, or configures the running world a second time, and reads the log afterwards.
 */
#include "Engine/Physics20/phys_TestSupport.h"

#include "Core/base/Stats.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Utility.h"

#include <cmath>
#include <memory>
#include <string>

using namespace tarnel;
using namespace tarnel::test;

namespace {

using PhysWorld = PhysFixture;

TEST_F(PhysWorld, keeps_the_defaults_without_a_configuration_node)
{
    start();
    phys::World* w = phys::world();
    EXPECT_EQ(phys::world_scale, 1.0f);
    EXPECT_EQ(w->max_substep_count(), 10u);
    EXPECT_FLOAT_EQ(w->fixed_time_step(), 1.0f / 60.0f);
    EXPECT_FALSE(w->multipoint_enabled());
    EXPECT_EQ(w->surfaces().count(), 0u);
    // The wildcard gives all 32 bits even though this world was configured with no named group.
    EXPECT_EQ(da::TagSet::parse("CollisionGroup", "*"), 0xFFFFFFFFu);
    EXPECT_TRUE(da::Enum::is_registered("CollisionShape.Type"));
    EXPECT_TRUE(da::Enum::is_registered("RigidBody.Type"));
    ASSERT_NE(w->dynamics_world(), nullptr);
    EXPECT_FLOAT_EQ(w->dynamics_world()->getGravity().y(), -10.0f);
}

// The lower limit is inclusive: 0.1 is taken without a warning, while 0.05, NAN and INFINITY leave
// the scale at 1 and log one.
TEST_F(PhysWorld, refuses_a_scale_below_a_tenth_or_not_finite)
{
    struct Case {
        float value;
        float scale;
        bool warned;
    };
    const Case cases[] = {
        {0.05f, 1.0f, true}, {0.1f, 0.1f, false}, {2.0f, 2.0f, false}, {NAN, 1.0f, true}, {INFINITY, 1.0f, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case has to begin at 1, because the scale is global and outlives a configure call.
        // The NAN case follows the one that sets 2.0 and still expects 1.0.
        phys::world_scale = 1.0f;
        RecordingOutput::clear();
        da::Tree tree;
        // The tree is built by hand so that NAN and INFINITY reach the attribute as floats,
        // without passing through the text parser.
        tree.create_root();
        const u32 node = tree.add_node(tree.root_id(), "PhysWorld");
        ASSERT_TRUE(da::Utility::set_float(&tree, node, "scale", c.value));
        phys::world()->configure(tree.node(node));
        EXPECT_FLOAT_EQ(phys::world_scale, c.scale);
        EXPECT_EQ(!RecordingOutput::of_level('W').empty(), c.warned);
    }
}

// Bits are handed out to named groups only. "player" gets bit 0 (mask 1), the empty group uses
// none, and "enemy" gets bit 1 (mask 2) where counting by list position would give 4.
TEST_F(PhysWorld, gives_named_groups_consecutive_bits_and_skips_an_unnamed_one)
{
    start("PhysWorld { collision-group-list { group { name = \"player\" } group { } group { name = \"enemy\" } }"
          " surface { name = \"metal\" dbg_color = #FF0000FF } surface { name = \"wood\" } surface { } }");
    EXPECT_EQ(da::TagSet::parse("CollisionGroup", "player"), 1u);
    EXPECT_EQ(da::TagSet::parse("CollisionGroup", "enemy"), 2u);
    // The warning from the first configuration was cleared at the end of start(), so a second tree
    // is configured directly to see it. The number in the message is the group's zero-based place
    // in the list, hence 1 for the second group.
    da::Tree tree;
    ASSERT_TRUE(parse_tc("PhysWorld { collision-group-list { group { name = \"player\" } group { } } }", tree).ok);
    RecordingOutput::clear();
    phys::world()->configure(tree.find_node("/PhysWorld"));
    EXPECT_TRUE(logged('W', "collision-group 1 has no name specified, ignoring"));
}

// Entry 0 is a built-in "default", and the surface nodes follow in document order, so three nodes
// make four entries. Unlike an unnamed group, an unnamed surface keeps its place, under a
// placeholder name.
TEST_F(PhysWorld, builds_the_surface_table_from_the_surface_nodes)
{
    start("PhysWorld { collision-group-list { group { name = \"player\" } }"
          " surface { name = \"metal\" dbg_color = #FF0000FF } surface { name = \"wood\" } surface { } }");
    const Array<phys::SurfaceInfo>& s = phys::world()->surfaces();
    ASSERT_EQ(s.count(), 4u);
    EXPECT_STREQ(s[0].name, "default");
    EXPECT_STREQ(s[1].name, "metal");
    EXPECT_STREQ(s[2].name, "wood");
    EXPECT_STREQ(s[3].name, "<unnamed>");
    EXPECT_NE(s[1].dbg_color, 0u);
    // The enum items mirror the table: an item's value is the index of its surface, so "wood" is 2
    // in both.
    da::EnumValue v(core::hash_string("CollisionSurface"));
    EXPECT_TRUE(v.set_by_name("wood"));
    EXPECT_EQ(v.value(), 2u);
    EXPECT_TRUE(v.set_by_name("default"));
    EXPECT_EQ(v.value(), 0u);
}

// A second configuration (or a restart) registered the surface enum anew: every surface value
// made before was left bound to a record that had gone, and named another type's item.
TEST_F(PhysWorld, surface_values_stay_bound_through_a_second_configuration_and_a_restart)
{
    const std::string surfaces = "PhysWorld { collision-group-list { group { name = \"player\" } }"
                                 " surface { name = \"metal\" } surface { name = \"wood\" } }";
    start(surfaces);
    da::EnumValue wood(core::hash_string("CollisionSurface"));
    ASSERT_TRUE(wood.set_by_name("wood"));
    // The first tree repeats the running configuration and the second replaces the surfaces with a
    // shorter list, which covers both an unchanged and a changed table.
    da::Tree again, other;
    ASSERT_TRUE(parse_tc(surfaces, again).ok);
    ASSERT_TRUE(parse_tc("PhysWorld { collision-group-list { group { name = \"player\" } }"
                         " surface { name = \"stone\" } }",
                         other)
                    .ok);
    RecordingOutput::clear();
    phys::world()->configure(again.find_node("/PhysWorld"));
    EXPECT_STREQ(wood.name(), "wood");
    // Three items are "default", "metal" and "wood"; configuring the same surfaces again must not
    // add them twice.
    EXPECT_EQ(da::Enum::item_count("CollisionSurface"), 3u);
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());
    // Another table: the old items go, the value names what its number is now.
    phys::world()->configure(other.find_node("/PhysWorld"));
    EXPECT_EQ(da::Enum::item_count("CollisionSurface"), 2u);
    // The value still holds 2, but the new table ends at 1 ("stone"), so the number has no name
    // until it is set to one that exists.
    EXPECT_STREQ(wood.name(), "<unknown>");
    wood.set_value(1);
    EXPECT_STREQ(wood.name(), "stone");
    // Stopped, the items go with the names but the enum stays: a value made while the world is
    // down (a part description read between two games) binds to it, not to "Default".
    phys::world()->stop();
    EXPECT_TRUE(da::Enum::is_registered("CollisionSurface"));
    EXPECT_EQ(da::Enum::item_count("CollisionSurface"), 0u);
    da::EnumValue between(core::hash_string("CollisionSurface"));
    EXPECT_EQ(between.type(), da::Enum::find_type(core::hash_string("CollisionSurface")));
    start(); // without surfaces: "default" again
    // The value was never set, so it names item 0. The enum has this item even when the surface
    // table itself is empty, as it is after a start without a configuration.
    EXPECT_STREQ(between.name(), "default");
    phys::world()->stop();
    start(surfaces);
    // The number has to be set again because it was changed to 1 above; the binding to the enum is
    // what survived both stops.
    wood.set_value(2);
    EXPECT_STREQ(wood.name(), "wood");
    between.set_value(1);
    EXPECT_STREQ(between.name(), "metal");
}

// Without a collision-group-list the surface nodes are not read at all, and the table does not
// even get its "default" entry.
TEST_F(PhysWorld, ignores_surfaces_without_a_group_list)
{
    start("PhysWorld { surface { name = \"metal\" } }");
    EXPECT_EQ(phys::world()->surfaces().count(), 0u);
}

// A refused step keeps the last good value, here 0.02 from the start, and does not return to the
// default of 1/60. Besides zero and negative values, a positive step as small as 0.000001 is
// refused too.
TEST_F(PhysWorld, reads_the_step_values_and_refuses_a_step_Bullet_cannot_divide_by)
{
    start("PhysWorld { simulation { max_substep_count = 4 fixed_time_step = 0.02 } }");
    EXPECT_EQ(phys::world()->max_substep_count(), 4u);
    EXPECT_FLOAT_EQ(phys::world()->fixed_time_step(), 0.02f);
    for (const char* step : {"0", "0.000001", "-1"}) {
        SCOPED_TRACE(step);
        da::Tree tree;
        ASSERT_TRUE(parse_tc(std::string("PhysWorld { simulation { fixed_time_step = ") + step + " } }", tree).ok);
        RecordingOutput::clear();
        phys::world()->configure(tree.find_node("/PhysWorld"));
        EXPECT_FLOAT_EQ(phys::world()->fixed_time_step(), 0.02f);
        EXPECT_FALSE(RecordingOutput::of_level('W').empty());
    }
    phys::world()->update(16.0f); // steps with the kept value
}

// A world started again kept the step values of the earlier start: a restart without them ran at
// the old rate.
TEST_F(PhysWorld, a_restart_takes_the_step_values_of_its_own_configuration)
{
    struct Case {
        const char* config;
        u32 substeps;
        float step;
    };
    // Row order matters, since each row must not inherit from the one before. The second row sets
    // only the step, so its substep count must be 10 again and not 4; the last row shows that
    // multipoint is switched off again after the row that enabled it.
    const Case cases[] = {
        {"PhysWorld { simulation { max_substep_count = 4 fixed_time_step = 0.02 } }", 4, 0.02f},
        {"PhysWorld { simulation { fixed_time_step = 0.03 } }", 10, 0.03f},
        {"", 10, 1.0f / 60.0f},
        {"PhysWorld { collision { convex_multipoint_iteration { enabled = true } } }", 10, 1.0f / 60.0f},
        {"", 10, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // The first pass stops a world that this test has not started yet, so stop() has to accept
        // that.
        phys::world()->stop();
        start(c.config);
        EXPECT_EQ(phys::world()->max_substep_count(), c.substeps);
        EXPECT_FLOAT_EQ(phys::world()->fixed_time_step(), c.step);
        // The expected flag is read from the text itself: only the fourth row contains "enabled".
        EXPECT_EQ(phys::world()->multipoint_enabled(), std::string(c.config).find("enabled") != std::string::npos);
    }
}

TEST_F(PhysWorld, notes_the_step_with_its_rate)
{
    da::Tree tree;
    ASSERT_TRUE(parse_tc("PhysWorld { simulation { fixed_time_step = 0.02 } }", tree).ok);
    // Called on the world directly, because the fixture's start() would clear the message before
    // it could be checked. The rate is the inverse of the step: 1 / 0.02 = 50 Hz.
    ASSERT_TRUE(phys::world()->start(tree.find_node("/PhysWorld")));
    EXPECT_TRUE(logged('i', "using fixed timestep 0.020 (50.0 Hz)"));
}

// Asking for the parallel dispatcher is not an error: start still succeeds, with a warning and a
// note of the dispatcher really used.
TEST_F(PhysWorld, falls_back_to_the_plain_dispatcher_when_asked_for_the_parallel_one)
{
    da::Tree tree;
    ASSERT_TRUE(parse_tc("PhysWorld { use_parallel_dispatcher = true }", tree).ok);
    ASSERT_TRUE(phys::world()->start(tree.find_node("/PhysWorld")));
    EXPECT_TRUE(logged('W', "falling back"));
    EXPECT_TRUE(logged('i', "using non-parallel collision-dispatcher"));
}

// Stopping with objects alive took the Bullet world from under them; their destruction then
// removed them from a deleted world.
TEST_F(PhysWorld, takes_live_objects_out_before_it_stops)
{
    start();
    // The shape belongs to the test, not to the world or the objects. It lives through the stop
    // and is used again for the object made after the restart.
    std::unique_ptr<phys::CollisionShape> box(
        phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 1, 1)));
    phys::CollisionObject* object = phys::CollisionObject::create(box.get(), 1, 1);
    phys::RigidBody* body = phys::RigidBody::create(box.get(), phys::RigidBody::bodyDynamic, 1, 1);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(body, nullptr);
    phys::world()->stop();
    // The rigid body counts as a collision object as well, so one of each makes 2.
    EXPECT_TRUE(logged('W', "2 collision object(s) still alive at stop"));
    EXPECT_TRUE(object->is_detached());
    object->set_enabled(true); // refused, the world is gone
    EXPECT_FALSE(object->is_enabled());
    // Stopping detaches the objects but does not free them; their creator still has to destroy
    // both, and the body count reaches zero only then.
    phys::CollisionObject::destroy(object);
    phys::CollisionObject::destroy(body);
    EXPECT_EQ(phys::RigidBody::body_count(), 0u);
    // With no running world, create returns null, so callers must check the result.
    EXPECT_EQ(phys::CollisionObject::create(box.get(), 1, 1), nullptr);

    // Started again, the first step meets only what lives in the new world (the plain object was
    // awake for a step that never came).
    start();
    phys::CollisionObject* again = phys::CollisionObject::create(box.get(), 1, 1);
    phys::world()->update(20.0f); // past one step
    EXPECT_FALSE(again->is_active());
    phys::CollisionObject::destroy(again);
}

// A ray scene along x = 0: a plain object low, a static rigid body above it.
class PhysWorldRay : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        start();
        // The sizes are half extents: the box reaches 0.5 above its centre. The plain object's top
        // is therefore at y 0.5 and the body's at 3.5, which the expected distances below rely on.
        box.reset(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 0.5f, 1)));
        plain = phys::CollisionObject::create(box.get(), 1, 0xFFFFFFFFu);
        plain->set_position(0, 0, 0);
        plain->kind = 32;
        body = phys::RigidBody::create(box.get(), phys::RigidBody::bodyStatic, 2, 0xFFFFFFFFu);
        body->set_position(0, 3, 0);
        body->kind = 7;
    }
    // The objects go first, while their shape and the world still exist; then the shape, then the
    // world. Left to the base class, the stop would find them alive and log a warning.
    void TearDown() override
    {
        phys::CollisionObject::destroy(body);
        phys::CollisionObject::destroy(plain);
        box.reset();
        PhysFixture::TearDown();
    }

    std::unique_ptr<phys::CollisionShape> box;
    phys::CollisionObject* plain = nullptr;
    phys::RigidBody* body = nullptr;
};

// An object that fails a filter does not block the ray: with rigid bodies left out, the ray passes
// the upper box and hits the plain one. The kind values count only when their match flag is set.
TEST_F(PhysWorldRay, filters_hits_by_object_type_kind_and_group)
{
    struct Case {
        const char* name;
        u8 flags;
        u32 kind_a, kind_b, group_mask;
        int expect; // 0 none, 1 plain, 2 body
    };
    const u8 both = phys::RayQuery::HitCollisionObjects | phys::RayQuery::HitRigidBodies;
    const Case cases[] = {
        {"defaults: the body is nearest", both, 0, 0, 0xFFFFFFFFu, 2},
        {"no rigid bodies", phys::RayQuery::HitCollisionObjects, 0, 0, 0xFFFFFFFFu, 1},
        {"phantoms only", phys::RayQuery::HitPhantoms, 0, 0, 0xFFFFFFFFu, 0},
        {"kind a of the plain object", u8(both | phys::RayQuery::MatchKindA), 32, 0, 0xFFFFFFFFu, 1},
        {"kind b of the body", u8(both | phys::RayQuery::MatchKindB), 0, 7, 0xFFFFFFFFu, 2},
        {"kind b of nothing", u8(both | phys::RayQuery::MatchKindB), 0, 99, 0xFFFFFFFFu, 0},
        {"group of the plain object", both, 0, 0, 1u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phys::RayQuery q = down_ray(0, 0);
        q.flags = c.flags;
        q.kind_a = c.kind_a;
        q.kind_b = c.kind_b;
        q.set_group_mask(c.group_mask);
        phys::RayQueryResult r;
        // A distance no hit can produce, so that a miss can be seen to leave the result alone.
        r.distance = -1.0f;
        const bool hit = phys::world()->ray_test(q, r);
        EXPECT_EQ(hit, c.expect != 0);
        if (c.expect == 0) {
            EXPECT_EQ(r.object, nullptr);
            EXPECT_EQ(r.distance, -1.0f); // untouched
            continue;
        }
        EXPECT_EQ(r.object, c.expect == 1 ? plain : static_cast<phys::CollisionObject*>(body));
        // The ray starts at y 10, so the distance is 10 - 0.5 = 9.5 to the plain object and 10 -
        // 3.5 = 6.5 to the body.
        EXPECT_NEAR(r.distance, c.expect == 1 ? 9.5f : 6.5f, 1e-3f);
        EXPECT_NEAR(r.normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(r.triangle, -1);
    }
}

TEST_F(PhysWorldRay, reports_distances_in_engine_units_and_counts_the_calls)
{
    phys::world_scale = 2.0f; // the scene stays where it was built; only the ray scales
    Array<u32> ids;
    stats::find("phys'raytest-count", -1, &ids);
    ASSERT_EQ(ids.count(), 1u);
    // The counter is global and may already have counted other rays, so the test compares with
    // this reading and not with zero.
    const u32 before = stats::value(ids[0]);
    phys::RayQuery q = down_ray(0, 0);
    phys::RayQueryResult r;
    ASSERT_TRUE(phys::world()->ray_test(q, r));
    EXPECT_EQ(r.object, body);
    // Bullet ray from y 20 down; the body's top sits at Bullet y 3.5: 16.5 Bullet units, 8.25 engine units.
    EXPECT_NEAR(r.distance, 8.25f, 1e-3f);
    EXPECT_EQ(stats::value(ids[0]), before + 1);
}

TEST_F(PhysWorldRay, takes_a_candidate_within_a_millionth_of_the_closest)
{
    phys::RayQuery q = down_ray(0, 0);
    phys::RayQueryResult r;
    // The callback is fed by hand to control the exact fractions. It writes accepted hits straight
    // into r, which is why r can be checked between candidates. The ray is 20 long, so fraction
    // 0.5 means distance 10.
    phys::ClosestRayCallback callback(btVector3(0, 10, 0), btVector3(0, -10, 0), q, r);
    btCollisionWorld::LocalRayResult first(body->bt_object(), nullptr, btVector3(0, 1, 0), 0.5f);
    btCollisionWorld::LocalRayResult second(plain->bt_object(), nullptr, btVector3(0, 1, 0), 0.5000005f);
    btCollisionWorld::LocalRayResult far(body->bt_object(), nullptr, btVector3(0, 1, 0), 0.6f);
    callback.addSingleResult(first, true);
    // This candidate is farther by 0.0000005, which is inside the tolerance of 0.000001, so it
    // replaces the first although it is not closer.
    callback.addSingleResult(second, true);
    EXPECT_EQ(r.object, plain);
    // A candidate clearly behind the closest hit is refused: the call returns 1.0, the full ray,
    // and the result stays as it was.
    EXPECT_EQ(callback.addSingleResult(far, true), 1.0f);
    EXPECT_EQ(r.object, plain);
    EXPECT_NEAR(r.distance, 10.00001f, 1e-4f);
}

// The sweep begins exactly where the sweeping object stands, so without leaving that object out it
// would be the first thing hit.
TEST_F(PhysWorldRay, sweeps_past_the_sweeping_object_itself)
{
    std::unique_ptr<phys::CollisionShape> ball(
        phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(0.25f, 0, 0)));
    phys::CollisionObject* self = phys::CollisionObject::create(ball.get(), 4, 0xFFFFFFFFu);
    self->set_position(0, 6, 0);
    phys::SweepQuery q;
    q.from = at(0, 6, 0);
    q.to = at(0, -5, 0);
    phys::SweepResult r;
    ASSERT_TRUE(phys::world()->convex_sweep(*self, q, r));
    EXPECT_EQ(r.object, body);
    // The reported point is the contact on the body's top face at 3.5, not the ball's centre,
    // which is one radius higher at 3.75.
    EXPECT_NEAR(r.point.y, 3.5f, 1e-2f);
    EXPECT_NEAR(r.normal.y, 1.0f, 1e-3f);
    // The body is in group 2, so the mask drops it and the same sweep goes on to the plain object.
    // The result is reused and overwritten.
    q.group_mask = 1; // only the plain object's group
    ASSERT_TRUE(phys::world()->convex_sweep(*self, q, r));
    EXPECT_EQ(r.object, plain);
    phys::CollisionObject::destroy(self);
}

TEST_F(PhysWorldRay, refuses_to_sweep_a_shape_that_is_not_convex)
{
    // A single triangle is enough: a triangle mesh is a concave shape to Bullet, whatever its
    // geometry.
    const float points[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5};
    const u32 faces[] = {0, 1, 2};
    std::unique_ptr<phys::CollisionShape> mesh(phys::CollisionShape::create_trimesh(points, 3, faces, 1, nullptr));
    phys::CollisionObject* object = phys::CollisionObject::create(mesh.get(), 4, 0xFFFFFFFFu);
    phys::SweepQuery q;
    q.from = at(0, 6, 0);
    q.to = at(0, -5, 0);
    phys::SweepResult r;
    EXPECT_FALSE(phys::world()->convex_sweep(*object, q, r));
    // The fixture's recorder takes the failed assertion, so the test can go on to check that the
    // call returned false and set no object.
    EXPECT_TRUE(asserts.saw("shape->isConvex()"));
    EXPECT_EQ(r.object, nullptr);
    phys::CollisionObject::destroy(object);
}

} // namespace
