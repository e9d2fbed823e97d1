// The physical entity parts: the part collision shapes, the constraint registry, the RigidBody
// part (its description, marks, queries, dumps and the two-way transform flow) and the
// FixedConstraint part, with the physics world started and prototypes written as text.
#include "Core/ContainerTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/g_PartCollisionShape.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_FixedConstraint.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_World.h"
#include "fuzz/PhysicsSeeds.h"
#include "Engine/Game/g_EntityTestSupport.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace physical_parts_test {

using fuzz::SquareGeometry;
using game::Handle;
using game::InvalidHandle;
using phys::CollisionShape;

// Starts the physics world, then the entity system with both physical part classes.
class PhysicalParts : public EntityTest {
protected:
    // The physics world has to run before entities exist, because a RigidBody part puts its body
    // into it. The scale is a global that some tests change, so it is set before the start.
    // RigidBody is registered with a priority 100 above that of FixedConstraint.
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        ASSERT_TRUE(phys::world()->start(nullptr));
        EntityTest::SetUp();
        game::RegisterPartClass(game::RigidBodyPartClass::instance(), game::DefaultPartClassUpdatePriority() + 100);
        game::RegisterPartClass(game::FixedConstraintPartClass::instance(), game::DefaultPartClassUpdatePriority());
    }
    // The update carries out the kills, so the bodies have left the world and the shapes have let
    // go of their geometry before the packages are unloaded and the world stops.
    void TearDown() override
    {
        for (Handle e : spawned)
            game::KillEntity(e);
        game::UpdateEntities(0.0f);
        rc::cache().unload_package("PartsTest");
        rc::cache().unload_package("PartsTest2");
        phys::world()->stop();
        phys::world_scale = 1.0f;
        EntityTest::TearDown();
    }

    // Spawns an entity and notes it for TearDown. A test that wants it gone earlier has to use
    // kill().
    Handle make(const char* type, const Matrix4& m = Matrix4())
    {
        const Handle h = spawn(type, m);
        if (h != InvalidHandle)
            spawned.push_back(h);
        return h;
    }
    // Ends an entity at once: the update completes the kill, so a test can look at the world right
    // after the call. The handle is also taken off the list, so TearDown does not kill it again.
    void kill(Handle e)
    {
        game::KillEntity(e);
        std::erase(spawned, e);
        game::UpdateEntities(0.0f);
    }
    static Handle part(Handle entity, const char* id)
    {
        Handle h = InvalidHandle;
        game::GetPart(&h, entity, ShortName(id));
        return h;
    }
    // The part's record from the pool. Tests read its object, shape and flags directly.
    static game::RigidBodyPart* record(Handle entity, const char* id)
    {
        return game::RigidBodyPool::get(part(entity, id));
    }
    // The world's update takes milliseconds, so one step is about 16.67 ms and step(60) is one
    // second.
    static void step(int n)
    {
        for (int i = 0; i < n; ++i)
            phys::world()->update(1000.0f / 60.0f);
    }
    // Loads a package holding the geometry under the name.
    static void load_geometry(const char* name, const phys::CollisionGeometrySource& source,
                              const char* package = "PartsTest")
    {
        // The geometry takes the same way as real content: written as a payload, wrapped in a
        // package, then loaded into the cache. A second package name lets one test hold two
        // geometries at the same time, and TearDown unloads both names.
        io::MemOutputStream payload;
        ASSERT_TRUE(phys::CollisionGeometry::write_payload(&payload, source));
        rc::PackageWriter w;
        ASSERT_TRUE(w.add_record(phys::CollisionGeometry::ClassName, name, 3, payload.data(), payload.size(), 4));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, package));
    }

    std::vector<Handle> spawned;
    // Collects assertions raised by the engine, so a test can demand that its bad input was turned
    // down before any assertion was hit.
    AssertRecorder asserts;
};

// ---- part collision shapes ----

struct ShapeEntry {
    // A type name, or a number written as text such as "12". build() tells them apart by the first
    // character.
    const char* type;
    Vector3 extent;
    Vector3 offset;
    Vector3 rotation;
    const char* rc_name = "";
};

class PartShape : public PhysicalParts {
protected:
    // Writes the entries into a collision description over its defaults and has the shape built
    // from it. The caller owns the result. The description's surface value is kept in a field, so
    // a test can compare the shape's surface with it.
    std::unique_ptr<CollisionShape> build(std::initializer_list<ShapeEntry> entries)
    {
        phys::CollisionDesc d;
        d.set_defaults();
        d.shape.set_count(u32(entries.size()));
        u32 i = 0;
        for (const ShapeEntry& e : entries) {
            phys::CollisionShapeDesc& s = d.shape[i++];
            if (e.type[0] >= '0' && e.type[0] <= '9')
                s.type.set_value(u32(std::atoi(e.type)));
            else
                EXPECT_TRUE(s.type.set_by_name(e.type)) << e.type;
            s.extent.x = e.extent.x, s.extent.y = e.extent.y, s.extent.z = e.extent.z;
            s.offset.x = e.offset.x, s.offset.y = e.offset.y, s.offset.z = e.offset.z;
            s.rotation.x = e.rotation.x, s.rotation.y = e.rotation.y, s.rotation.z = e.rotation.z;
            s.rc_name = ShortName(e.rc_name);
        }
        surface = d.surface.value();
        return std::unique_ptr<CollisionShape>(game::BuildPartCollisionShape(d));
    }
    // The cast holds only for a sphere, so the type has to be known or checked before the call.
    static f32 sphere_radius(const CollisionShape& s)
    {
        return static_cast<const btSphereShape*>(s.bt_shape())->getRadius();
    }
    u32 surface = 0;
};

TEST_F(PartShape, single_entries_stand_at_the_origin_by_their_extents)
{
    // No entry at all gives the same sphere of radius 0.5 that stands in for shapes that cannot be
    // built, and it still carries the described surface.
    std::unique_ptr<CollisionShape> none = build({});
    ASSERT_EQ(none->type(), CollisionShape::typeSphere);
    EXPECT_FLOAT_EQ(sphere_radius(*none), 0.5f);
    EXPECT_EQ(none->surface(), surface);

    // A single box ignores its offset and rotation.
    std::unique_ptr<CollisionShape> box = build({{"Box", {1, 2, 3}, {5, 0, 0}, {0, 45, 0}}});
    ASSERT_EQ(box->type(), CollisionShape::typeBox);
    // A box's extent is its half size. Bullet keeps the box reduced by a collision margin and adds
    // that back here, hence the small tolerance.
    const btVector3 half = static_cast<const btBoxShape*>(box->bt_shape())->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(half.y(), 2.0f, 1e-5f);
    EXPECT_NEAR(half.z(), 3.0f, 1e-5f);

    // For a capsule, x is the radius and y the full height of the part between the caps: an extent
    // of 2 gives 2 * half height = 2.
    std::unique_ptr<CollisionShape> capsule = build({{"CapsuleY", {0.5f, 2, 0}, {}, {}}});
    ASSERT_EQ(capsule->type(), CollisionShape::typeCapsuleY);
    const auto* cap = static_cast<const btCapsuleShape*>(capsule->bt_shape());
    EXPECT_FLOAT_EQ(cap->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(2.0f * cap->getHalfHeight(), 2.0f);

    // For a cylinder, y is half the height, unlike the capsule above: the same extent of 2 gives a
    // full height of 4.
    std::unique_ptr<CollisionShape> cylinder = build({{"CylinderY", {0.5f, 2, 0}, {}, {}}});
    ASSERT_EQ(cylinder->type(), CollisionShape::typeCylinderY);
    const btVector3 ch = static_cast<const btCylinderShape*>(cylinder->bt_shape())->getHalfExtentsWithMargin();
    EXPECT_NEAR(ch.x(), 0.5f, 1e-5f);
    EXPECT_NEAR(2.0f * ch.y(), 4.0f, 1e-5f);
}

TEST_F(PartShape, a_compound_child_stands_as_its_rotation_says)
{
    // Two entries make a compound, and only there do offset and rotation count. The child order
    // follows the entry order, so child 0 is the sphere and child 1 the box.
    std::unique_ptr<CollisionShape> c =
        build({{"Sphere", {0.5f, 0.5f, 0.5f}, {0, 1, 0}, {}}, {"Box", {1, 1, 1}, {}, {0, 0, 90}}});
    ASSERT_EQ(c->type(), CollisionShape::typeCompound);
    const auto* compound = static_cast<const btCompoundShape*>(c->bt_shape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    EXPECT_NEAR(compound->getChildTransform(0).getOrigin().y(), 1.0f, 1e-5f);
    // Turned +90 degrees about Z: the box's own x axis points along world +y.
    const btVector3 x_axis = compound->getChildTransform(1).getBasis().getColumn(0);
    EXPECT_NEAR(x_axis.x(), 0.0f, 1e-5f);
    EXPECT_NEAR(x_axis.y(), 1.0f, 1e-5f);
}

TEST_F(PartShape, what_cannot_be_built_gives_the_half_unit_sphere)
{
    // A hull that names nothing loaded, or nothing at all, falls back silently.
    for (const char* name : {"no_such_hull", ""}) {
        std::unique_ptr<CollisionShape> s = build({{"ConvexHull", {}, {}, {}, name}});
        ASSERT_EQ(s->type(), CollisionShape::typeSphere) << name;
        EXPECT_FLOAT_EQ(sphere_radius(*s), 0.5f);
    }
    EXPECT_EQ(count('W', "using a sphere"), 0);

    // A type no factory makes, and a compound of entries that cannot be children: with a warning.
    EXPECT_EQ(build({{"12", {2, 2, 2}, {}, {}}})->type(), CollisionShape::typeSphere);
    EXPECT_EQ(count('W', "collision shape type 12 cannot be built, using a sphere\n"), 1);
    // Neither a cylinder nor a hull is accepted as a child, which leaves the compound empty. The
    // one warning stands for the whole shape and not for each entry.
    std::unique_ptr<CollisionShape> cylinders =
        build({{"CylinderY", {1, 1, 1}, {}, {}}, {"ConvexHull", {}, {}, {}, "x"}});
    EXPECT_EQ(cylinders->type(), CollisionShape::typeSphere);
    EXPECT_EQ(count('W', "can be a compound child, using a sphere\n"), 1);
}

TEST_F(PartShape, hulls_and_meshes_come_from_loaded_geometry_and_an_empty_one_is_refused)
{
    SquareGeometry square;
    load_geometry("square", square.source());
    std::unique_ptr<CollisionShape> hull = build({{"ConvexHull", {}, {}, {}, "square"}});
    EXPECT_EQ(hull->type(), CollisionShape::typeConvexHull);
    // The square has four corner points, and each of them is on the hull.
    EXPECT_EQ(static_cast<const btConvexHullShape*>(hull->bt_shape())->getNumPoints(), 4);
    std::unique_ptr<CollisionShape> mesh = build({{"TriMesh", {}, {}, {}, "square"}});
    EXPECT_EQ(mesh->type(), CollisionShape::typeBvhMesh);
    ASSERT_NE(mesh->bt_shape(), nullptr);

    // Points without faces: a hull, but no mesh (Bullet never gets an empty mesh).
    phys::CollisionGeometrySource points_only = square.source();
    // The face pointer, the count and the attributes are cleared together, so the source stays
    // consistent: points, and simply no faces.
    points_only.faces = nullptr;
    points_only.face_count = 0;
    points_only.face_attributes = nullptr;
    load_geometry("points", points_only, "PartsTest2");
    // Makes sure that the geometry did load. The sphere below then comes from the missing faces
    // and not from a name that could not be found.
    ASSERT_NE(phys::CollisionGeometry::resolve(phys::CollisionGeometry::find("points")), nullptr);
    EXPECT_EQ(build({{"TriMesh", {}, {}, {}, "points"}})->type(), CollisionShape::typeSphere);
    EXPECT_EQ(count('W', "collision geometry \"points\" has no faces, using a sphere\n"), 1);
    EXPECT_EQ(build({{"ConvexHull", {}, {}, {}, "points"}})->type(), CollisionShape::typeConvexHull);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(PartShape, world_scale_two_doubles_radii_and_offsets_and_keeps_the_extent)
{
    phys::world_scale = 2.0f;
    // The Bullet shape has radius 1 * 2 = 2, while extent() still answers the unscaled 1. Code
    // that reads the extent therefore works in game units.
    std::unique_ptr<CollisionShape> s = build({{"Sphere", {1, 1, 1}, {}, {}}});
    EXPECT_FLOAT_EQ(sphere_radius(*s), 2.0f);
    EXPECT_FLOAT_EQ(s->extent().x, 1.0f);
    std::unique_ptr<CollisionShape> c =
        build({{"Sphere", {1, 1, 1}, {0, 1, 0}, {}}, {"Box", {1, 1, 1}, {3, 0, 0}, {}}});
    const auto* compound = static_cast<const btCompoundShape*>(c->bt_shape());
    // The offsets are scaled like the radii: 1 becomes 2 for the sphere and 3 becomes 6 for the
    // box.
    EXPECT_NEAR(compound->getChildTransform(0).getOrigin().y(), 2.0f, 1e-5f);
    EXPECT_NEAR(compound->getChildTransform(1).getOrigin().x(), 6.0f, 1e-5f);
}

// ---- the constraint registry ----

// Records the constraint removals its bodies are told of.
struct RemovalLog final : phys::MotionListener {
    // The listeners of a test append to one vector, so the order of the calls across several
    // bodies can be checked. The log is held by reference and must outlive the listener.
    explicit RemovalLog(std::vector<std::string>& into, const char* name) : log(into), name(name) {}
    void on_constraint_removed(phys::RigidBody*) override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

// Works on the registry with bare bodies, without entities or parts. The fixture owns the shapes
// and listeners, since the bodies only point to them.
class Registry : public PhysicalParts {
protected:
    void TearDown() override
    {
        // A Bullet constraint refers to its two bodies, so a body's constraints go before the body
        // does. The shapes follow once no body uses them, and all of this happens before the base
        // class stops the world.
        for (phys::RigidBody* b : bodies) {
            game::ConstraintRegistry::remove_body(b);
            phys::CollisionObject::destroy(b);
        }
        shapes.clear();
        PhysicalParts::TearDown();
    }
    // A dynamic sphere body with a listener that reports under the given name.
    phys::RigidBody* body(const char* name)
    {
        shapes.emplace_back(CollisionShape::create(CollisionShape::typeSphere, Vector3(0.5f, 0.5f, 0.5f)));
        phys::RigidBody* b = phys::RigidBody::create(shapes.back().get(), phys::RigidBody::bodyDynamic, 0, 0);
        listeners.push_back(std::make_unique<RemovalLog>(removed, name));
        b->set_motion_listener(listeners.back().get());
        bodies.push_back(b);
        return b;
    }
    // Answers the id and not the handle, because an id may still be used once the constraint is
    // gone. Both bodies must be given: add_point answers null when one is missing.
    static game::ConstraintId point(phys::RigidBody* a, phys::RigidBody* b)
    {
        return game::ConstraintRegistry::add_point(a, b, 0, 0, 0, 0, 0, 0)->id();
    }
    // The ids in the registry's own order, so a comparison also shows whether the constraints that
    // are left kept their order.
    static std::vector<game::ConstraintId> listed()
    {
        std::vector<game::ConstraintId> ids;
        for (u32 i = 0; i < game::ConstraintRegistry::count(); ++i)
            ids.push_back(game::ConstraintRegistry::at(i)->id());
        return ids;
    }

    std::vector<std::unique_ptr<CollisionShape>> shapes;
    std::vector<phys::RigidBody*> bodies;
    std::vector<std::unique_ptr<RemovalLog>> listeners;
    std::vector<std::string> removed;
};

TEST_F(Registry, remove_body_removes_exactly_its_constraints_in_order_telling_a_then_b)
{
    phys::RigidBody* x = body("x");
    phys::RigidBody* a = body("a");
    phys::RigidBody* b = body("b");
    phys::RigidBody* c = body("c");
    const game::ConstraintId other1 = point(a, b);
    point(x, a);
    const game::ConstraintId other2 = point(b, c);
    point(c, x);
    const game::ConstraintId other3 = point(a, c);
    // A constraint from x to itself counts as one constraint but tells x twice, once for each
    // side.
    point(x, x);
    ASSERT_EQ(phys::world()->dynamics_world()->getNumConstraints(), 6);

    game::ConstraintRegistry::remove_body(x);
    EXPECT_EQ(listed(), (std::vector<game::ConstraintId>{other1, other2, other3}));
    // Three constraints go, in the order they were added: x-a tells "x", "a"; c-x tells "c", "x";
    // x-x tells "x", "x". First and second body are told in the order given when adding, not with
    // x in front.
    EXPECT_EQ(removed, (std::vector<std::string>{"x", "a", "c", "x", "x", "x"}));
    EXPECT_EQ(phys::world()->dynamics_world()->getNumConstraints(), 3);
    // A second removal finds nothing and leaves the other three alone.
    game::ConstraintRegistry::remove_body(x);
    EXPECT_EQ(game::ConstraintRegistry::count(), 3u);
}

TEST_F(Registry, a_stale_id_removes_nothing_even_when_a_new_handle_takes_its_address)
{
    phys::RigidBody* a = body("a");
    phys::RigidBody* b = body("b");
    const game::ConstraintId stale = point(a, b);
    // The body goes first, as when an entity is killed; the freed handle's memory is reused.
    game::ConstraintRegistry::remove_body(a);
    const game::ConstraintId fresh = point(b, b);
    EXPECT_NE(stale, fresh);
    game::ConstraintRegistry::remove(stale);
    // The id 0 stands for no constraint, the value a FixedConstraint part holds when it has none,
    // so removing it must do nothing.
    game::ConstraintRegistry::remove(0);
    EXPECT_EQ(listed(), (std::vector<game::ConstraintId>{fresh}));
    game::ConstraintRegistry::remove(fresh);
    EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    EXPECT_EQ(phys::world()->dynamics_world()->getNumConstraints(), 0);
}

TEST_F(Registry, pivots_are_scaled_axes_are_not_and_each_kind_has_its_user_type)
{
    phys::world_scale = 2.0f;
    phys::RigidBody* a = body("a");
    phys::RigidBody* b = body("b");
    game::PointConstraint* p = game::ConstraintRegistry::add_point(a, b, 1, 0, 0, 0, 3, 0);
    // The numbers are the pivot in a, the pivot in b, the axis in a and the axis in b. The pivot x
    // of 1 becomes 2 at world scale 2, while the z axis keeps length 1 and appears as the third
    // column of the hinge frame.
    game::HingeConstraint* h = game::ConstraintRegistry::add_hinge(a, b, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1);
    game::ConeTwistConstraint* c = game::ConstraintRegistry::add_cone_twist(a, b, Vector3(1, 0, 0), Vector3(0, 1, 0));

    const auto* bp = static_cast<const btPoint2PointConstraint*>(p->bt_constraint());
    EXPECT_FLOAT_EQ(bp->getPivotInA().x(), 2.0f);
    EXPECT_FLOAT_EQ(bp->getPivotInB().y(), 6.0f);
    auto* bh = static_cast<btHingeConstraint*>(h->bt_constraint());
    EXPECT_FLOAT_EQ(bh->getAFrame().getOrigin().x(), 2.0f);
    EXPECT_NEAR(bh->getAFrame().getBasis().getColumn(2).z(), 1.0f, 1e-5f);
    auto* bc = static_cast<btConeTwistConstraint*>(c->bt_constraint());
    EXPECT_FLOAT_EQ(bc->getAFrame().getOrigin().x(), 2.0f);
    EXPECT_FLOAT_EQ(bc->getBFrame().getOrigin().y(), 2.0f);

    // The twist span comes first and the two swing spans follow: 0.5 is the twist, 0.25 the first
    // swing and 0.75 the second. Three different values show up any mix-up in the order.
    c->set_limit(0.5f, 0.25f, 0.75f, 1.0f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ(bc->getSwingSpan1(), 0.25f);
    EXPECT_FLOAT_EQ(bc->getSwingSpan2(), 0.75f);
    EXPECT_FLOAT_EQ(bc->getTwistSpan(), 0.5f);
    h->set_limit(-0.5f, 0.75f, 0.9f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ(bh->getLowerLimit(), -0.5f);
    EXPECT_FLOAT_EQ(bh->getUpperLimit(), 0.75f);

    // The kinds are told apart by these numbers on the Bullet constraint. The test pins the values
    // themselves, so renumbering them does not go unnoticed.
    EXPECT_EQ(p->bt_constraint()->getUserConstraintType(), 1);
    EXPECT_EQ(h->bt_constraint()->getUserConstraintType(), 2);
    EXPECT_EQ(c->bt_constraint()->getUserConstraintType(), 4);
    EXPECT_EQ(game::ConstraintRegistry::add_point(a, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
}

// ---- the RigidBody part and its description ----

const char* const BodyPrototypes = R"(
entity
{
 type:s = "crate"
 part
 {
  type:s = "RigidBody"
  id:s = "body"
  collision { shape { type:s = "Box" extent { x = 0.5 y = 0.5 z = 0.5 } } }
  body { mass = 2 }
 }
 part { type:s = "Mesh" id:s = "spy" }
}
entity
{
 type:s = "post"
 part
 {
  type:s = "RigidBody"
  id:s = "body"
  body { type:s = "bodyStatic" }
 }
}
entity
{
 type:s = "pair"
 part { type:s = "RigidBody" id:s = "a" }
 part { type:s = "RigidBody" id:s = "b" body { type:s = "bodyStatic" } }
}
entity
{
 type:s = "chain"
 part { type:s = "RigidBody" id:s = "a" }
 part { type:s = "RigidBody" id:s = "b" }
 part { type:s = "FixedConstraint" id:s = "joint" part1:s = "a" part2:s = "b" }
}
entity
{
 type:s = "loose"
 part { type:s = "FixedConstraint" id:s = "early" part1:s = "a" part2:s = "b" }
 part { type:s = "RigidBody" id:s = "a" }
 part { type:s = "RigidBody" id:s = "fixed" body { type:s = "bodyStatic" } }
 part { type:s = "Mesh" id:s = "mesh" }
 part { type:s = "FixedConstraint" id:s = "missing" part1:s = "nope" part2:s = "a" }
 part { type:s = "FixedConstraint" id:s = "both" part1:s = "nope" part2:s = "none" }
 part { type:s = "FixedConstraint" id:s = "to_mesh" part1:s = "a" part2:s = "mesh" }
 part { type:s = "FixedConstraint" id:s = "to_static" part1:s = "a" part2:s = "fixed" }
}
)";

class BodyPart : public PhysicalParts {
protected:
    void SetUp() override
    {
        PhysicalParts::SetUp();
        // The answer is the number of entity types registered, one for each entity block above. In
        // "crate", the "Mesh" part with the id "spy" belongs to a fake class that records the
        // transforms it is told.
        ASSERT_EQ(define(BodyPrototypes), 5);
        forget();
    }
};

TEST_F(BodyPart, a_description_reads_over_its_defaults_and_a_reload_returns_removed_members)
{
    game::RigidBodyPartClass& cls = game::RigidBodyPartClass::instance();
    // Only y of the angular factor is written, so x and z have to keep their default of 1. That is
    // why the expected list ends in 1, 0, 1.
    const i32 uid = cls.add_desc(parse("part { body { mass = 2 angular_factor { y = 0 } } }", "part"));
    ASSERT_GE(uid, 0);
    // The reference stays in use after the reload, so this also shows that a reload writes into
    // the same description instead of replacing it.
    const game::RigidBodyPart::Desc& d = *cls.desc(u32(uid));
    EXPECT_FALSE(d.inherit_entity_scale);
    EXPECT_STREQ(d.body.type.name(), "bodyDynamic");
    EXPECT_EQ(d.collision.shape.count(), 0u);
    EXPECT_FLOAT_EQ(d.body.mass, 2.0f);
    const f32 rest[] = {d.body.gravity,         d.body.linear_damping,    d.body.linear_damping_k,
                        d.body.angular_damping, d.body.angular_damping_k, d.body.friction,
                        d.body.restitution,     d.body.angular_factor.x,  d.body.angular_factor.y,
                        d.body.angular_factor.z};
    const f32 want[] = {10.0f, 0.1f, 1.0f, 0.1f, 1.0f, 0.1f, 0.5f, 1.0f, 0.0f, 1.0f};
    for (u32 i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(rest[i], want[i]) << i;

    // Mass and angular factor are absent from the new text and return to 1. The unknown type name
    // is logged once and leaves the default type in place.
    ASSERT_TRUE(cls.reload_desc(u32(uid), parse("part { body { type:s = \"bodySpinning\" } }", "part")));
    EXPECT_FLOAT_EQ(d.body.mass, 1.0f);
    EXPECT_FLOAT_EQ(d.body.angular_factor.y, 1.0f);
    EXPECT_STREQ(d.body.type.name(), "bodyDynamic");
    // The counts of both levels are added, so the test does not depend on whether the line is an
    // error or a warning.
    EXPECT_EQ(count('E', "unknown item \"bodySpinning\"") + count('W', "unknown item \"bodySpinning\""), 1);
    EXPECT_FALSE(cls.reload_desc(u32(uid) + 1, parse("part { }", "part")));
}

TEST_F(BodyPart, a_static_body_is_marked_answers_both_queries_and_never_moves_its_entity)
{
    const Handle e = make("post", at(1, 2, 3));
    const Handle h = part(e, "body");
    game::RigidBodyPart* r = game::RigidBodyPool::get(h);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->object, nullptr);
    // A static body is a plain collision object: the object is there, but rigid_body() is null.
    // Code that needs a moving body has to check for that.
    EXPECT_EQ(r->rigid_body(), nullptr);
    EXPECT_EQ(r->object->owner_kind(), u32(phys::OwnerRigidBody));
    // The first user value is the part's handle, so code that holds only the collision object can
    // get back to the part.
    EXPECT_EQ(r->object->userdata(0), h);
    EXPECT_EQ(r->object->userdata(1), 0u);
    game::Event get_body("GetRigidBody"), get_object("GetCollisionObject"), get_mesh("GetSkeletalMesh");
    EXPECT_EQ(game::QueryPart(h, get_body), r->object);
    EXPECT_EQ(game::QueryPart(h, get_object), r->object);
    EXPECT_EQ(game::QueryPart(h, get_mesh), nullptr);

    step(10);
    // Compared exactly: a static body does not write to its entity, so not even rounding may show.
    EXPECT_EQ(position(e), Vector3(1, 2, 3));
    float box[6];
    // The box holds the minimum x, y, z and then the maximum. "post" names no shape and gets the
    // sphere of radius 0.5, so around y = 2 it reaches from 1.5 to 2.5.
    ASSERT_TRUE(game::RigidBodyPart::get_bounds(h, box));
    EXPECT_NEAR(box[1], 1.5f, 0.05f);
    EXPECT_NEAR(box[4], 2.5f, 0.05f);

    game::RigidBodyPartClass::instance().dump(h, 2);
    const std::vector<LogLine> lines = RecordingOutput::of_level('p');
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "  collision-object (static)\n");
    EXPECT_EQ(lines[1].text.rfind("  collision group/mask : ", 0), 0u) << lines[1].text;
}

TEST_F(BodyPart, a_dynamic_body_carries_its_entity_which_keeps_its_scale)
{
    Matrix4 start = Matrix4::scaling(2, 2, 2);
    start.set_translation(Vector3(0, 50, 0));
    const Handle e = make("crate", start);
    game::RigidBodyPart* r = record(e, "body");
    ASSERT_NE(r->rigid_body(), nullptr);
    EXPECT_FLOAT_EQ(r->rigid_body()->mass(), 2.0f);
    // The described gravity of 10 is applied as a force and not as an acceleration, so a heavier
    // body falls more slowly: with mass 2 it gains 5 units per second each second.
    EXPECT_EQ(r->rigid_body()->constant_force(), Vector3(0, -10, 0));
    FakePartClass& spy = cls("Mesh");
    spy.xforms.clear();

    step(60);
    Matrix4 m;
    game::GetEntityXform(&m, e);
    // A force of 10 on a mass of 2 for one second: about 2.5 units down.
    EXPECT_LT(m.get_translation().y, 48.0f);
    EXPECT_GT(m.get_translation().y, 46.5f);
    EXPECT_NEAR(m.get_scale().x, 2.0f, 1e-4f);
    EXPECT_NEAR(m.get_scale().y, 2.0f, 1e-4f);
    // One transform for each update: the body writes its entity once per step, and the entity
    // passes that on to its other part.
    EXPECT_EQ(spy.xforms.size(), 60u);
    // The flag marks the time in which the part itself writes the entity. It has to be down again
    // between updates, or a later placement by the game could be taken for the part's own.
    EXPECT_EQ(r->flags & game::RigidBodyPart::WritingEntity, 0);

    // A teleport: the body continues from there.
    game::SetEntityXform(e, at(10, 100, 0));
    step(1);
    EXPECT_NEAR(position(e).x, 10.0f, 1e-3f);
    // The body keeps the speed it has gained, nearly 5 units per second, so it falls about 0.08 in
    // this one step. The tolerance of 0.2 allows for that.
    EXPECT_NEAR(position(e).y, 100.0f, 0.2f);

    game::RigidBodyPartClass::instance().dump(part(e, "body"), 0);
    EXPECT_EQ(count('p', "rigid-body           : bodyDynamic\n"), 1);
    EXPECT_EQ(count('p', "mass                 : 2.000\n"), 1);
}

// A sleeping body still tells its entity after every update, and every other part hears of it;
// the transform is the one the entity has, bit for bit, whatever its turn and scale, so its node
// stays as it was. A body that wakes and moves carries the entity again.
TEST_F(BodyPart, a_sleeping_body_tells_its_entity_every_update_the_transform_it_has)
{
    // Turned about all three axes, as resting crates lie, at scales 1 and others.
    struct Start {
        f32 turn, tilt, scale;
    };
    std::vector<Start> starts;
    // Twelve poses with the tilt running from -1.2 to 1.33. Every third one is scaled: 1 for i =
    // 0, then 1.45, 1.9 and 2.35 for i = 3, 6 and 9.
    for (u32 i = 0; i < 12; ++i)
        starts.push_back({0.37f * f32(i), 0.23f * f32(i) - 1.2f, i % 3 == 0 ? 1.0f + 0.15f * f32(i) : 1.0f});
    FakePartClass& spy = cls("Mesh");
    f32 x = 0.0f;
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::Message() << "turn " << s.turn << " tilt " << s.tilt << " scale " << s.scale);
        x += 10.0f; // apart: no body touches another
        // Scaled first, then turned about x, z and y in that order. The translation is set at the
        // end, so the turns do not swing the crate around the world origin.
        Matrix4 start = Matrix4::multiplied(Matrix4::rotation_x(s.tilt), Matrix4::scaling(s.scale, s.scale, s.scale));
        start.premultiply(Matrix4::rotation_z(0.5f * s.tilt));
        start.premultiply(Matrix4::rotation_y(s.turn));
        start.set_translation(Vector3(x, 50, 0));
        const Handle e = make("crate", start);
        btRigidBody* body = record(e, "body")->rigid_body()->bt_body();
        step(3);
        // Puts the body to sleep by hand instead of waiting for it to come to rest. The step after
        // it lets the entity take the final pose, which then serves as the reference.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->setActivationState(ISLAND_SLEEPING);
        step(1);
        Matrix4 rest;
        game::GetEntityXform(&rest, e);
        const Handle mesh = part(e, "spy");
        // The spy class records the transforms of each crate made so far, so only those of this
        // crate's own mesh part are counted. Each one is compared with the resting transform bit
        // by bit.
        auto told = [&] {
            u32 n = 0;
            for (const FakePartClass::Xform& x : spy.xforms)
                if (x.part == mesh) {
                    ++n;
                    EXPECT_EQ(std::memcmp(x.world.m, rest.m, sizeof(rest.m)), 0);
                }
            return n;
        };
        spy.xforms.clear();
        for (int i = 0; i < 8; ++i) {
            step(1);
            Matrix4 now;
            game::GetEntityXform(&now, e);
            // A comparison with a tolerance would let through a matrix put together anew from the
            // body's rotation and the entity's scale, which can differ in the last bits.
            ASSERT_EQ(std::memcmp(now.m, rest.m, sizeof(now.m)), 0) << "update " << i;
        }
        EXPECT_FALSE(body->isActive());
        EXPECT_EQ(told(), 8u);
        EXPECT_NEAR(rest.get_scale().x, s.scale, 1e-4f);

        // Giving the body a speed also wakes it. Exactly one lower transform must then arrive from
        // the single step.
        record(e, "body")->rigid_body()->set_linear_velocity(0, -5, 0);
        spy.xforms.clear();
        step(1);
        EXPECT_LT(position(e).y, rest.get_translation().y);
        u32 moved = 0;
        for (const FakePartClass::Xform& x : spy.xforms)
            moved += x.part == mesh && x.world.get_translation().y < rest.get_translation().y ? 1u : 0u;
        EXPECT_EQ(moved, 1u);
    }
}

// An entity whose parts only take their place from the transforms they are told is not told its
// pose again while its body sleeps, until something could make the telling matter: the body
// placed, the entity taking a part that keeps more than a place, an entity attached to it, or the
// entity attached to another.
TEST_F(BodyPart, a_sleeping_body_tells_an_entity_of_placed_parts_again_only_after_a_change)
{
    FakePartClass& spy = cls("Mesh");
    // Declares that the spy takes nothing but its place from a transform. This is what allows a
    // sleeping body to stop telling its entity.
    spy.places_only = true;
    // A static partner for the two rows that attach, far enough off not to touch the crates.
    const Handle other = make("post", at(40, 0, 0));
    struct Change {
        const char* what;
        void (*change)(Handle e, Handle other);
        u32 told; // the spy's transforms over the three updates after the change
    };
    // With three updates counted, 0 means that the entity is left alone, 1 that it is told once
    // after the change and then left alone, and 3 that it is told at each update because the
    // telling could matter again.
    const Change changes[] = {
        {"none", [](Handle, Handle) {}, 0},
        {"placed by hand", [](Handle e, Handle) { game::SetEntityXform(e, at(0, 30, 0)); }, 1},
        {"a part that keeps more than its place",
         [](Handle e, Handle) { game::AddPart(nullptr, e, ShortName("Brain"), 0); }, 3},
        {"an entity attached to it", [](Handle e, Handle other) { game::AttachEntity(e, other); }, 3},
        {"attached to another entity", [](Handle e, Handle other) { game::AttachEntity(other, e); }, 3},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const Handle e = make("crate", at(0, 50, 0));
        btRigidBody* body = record(e, "body")->rigid_body()->bt_body();
        step(2);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->setActivationState(ISLAND_SLEEPING);
        step(2); // told as it falls asleep
        Matrix4 rest;
        game::GetEntityXform(&rest, e);
        c.change(e, other);
        // A change may wake the body, as placing the entity does, and an awake body would tell its
        // entity anyway. Putting it back to sleep leaves the change as the only reason for being
        // told.
        body->setActivationState(ISLAND_SLEEPING);
        Matrix4 changed;
        game::GetEntityXform(&changed, e);
        // Cleared after the change, so the transforms sent by the change itself are not counted.
        spy.xforms.clear();
        step(3);
        EXPECT_FALSE(body->isActive());
        u32 told = 0;
        for (const FakePartClass::Xform& x : spy.xforms)
            told += x.part == part(e, "spy") ? 1u : 0u;
        EXPECT_EQ(told, c.told);
        Matrix4 now;
        game::GetEntityXform(&now, e);
        // Being told again must not alter anything: the entity still has the transform it had
        // right after the change.
        EXPECT_EQ(std::memcmp(now.m, changed.m, sizeof(now.m)), 0);
        // The next row spawns its crate at the same spot, so this one has to leave first.
        kill(e);
    }
}

// ---- resting crates: nudged within one update, placed anew while asleep ----

const char* const RestingCratePrototypes = R"(
entity
{
 type:s = "ground"
 part
 {
  type:s = "RigidBody"
  id:s = "body"
  collision { shape { type:s = "Box" extent { x = 80 y = 0.5 z = 8 } } }
  body { type:s = "bodyStatic" }
 }
}
entity
{
 type:s = "pebble"
 part
 {
  type:s = "RigidBody"
  id:s = "body"
  collision { shape { type:s = "Sphere" extent { x = 0.1 y = 0.1 z = 0.1 } } }
  body { mass = 0.05 gravity = 0 }
 }
}
)";

// The crates of the part's prototype resting in a row on a ground at Bullet's fixed step of
// 1/64 s, their meshes taking only their place from the transforms they are told.
class RestingCrates : public BodyPart {
protected:
    // 1000 / 64 = 15.625 has no rounding in binary, and neither has the step of 0.015625 s. One
    // update of StepMs is therefore exactly one Bullet substep with no time left over, which lets
    // the tests count substeps.
    static constexpr f32 StepMs = 1000.0f / 64.0f;
    static constexpr u32 CrateCount = 15;

    void SetUp() override
    {
        BodyPart::SetUp();
        ASSERT_EQ(define(RestingCratePrototypes), 2);
        // The world is already running here and only its simulation settings are changed. At most
        // 10 substeps are made in one update.
        simulate("PhysWorld { simulation { max_substep_count = 10 fixed_time_step = 0.015625 } }");
        cls("Mesh").places_only = true;
    }
    void TearDown() override
    {
        // The world is one shared object, so its step is put back to 1/60 s for the tests that
        // follow.
        simulate("PhysWorld { simulation { max_substep_count = 10 fixed_time_step = 0.016666668 } }");
        BodyPart::TearDown();
    }
    void simulate(const char* text) { phys::world()->configure(parse(text, "PhysWorld")); }

    static phys::RigidBody* body_of(Handle e) { return record(e, "body")->rigid_body(); }
    // The entity's transform (its node's own, the world one at the root) differs from its body's
    // pose: its position by any bit, its axes by more than rounding.
    static bool apart(Handle e)
    {
        // The node's local transform is compared, so for an entity attached to a parent this asks
        // whether the local transform, not the world one, equals the body's pose.
        Matrix4 pose;
        body_of(e)->get_world_xform(pose);
        Matrix4 m = game::GetEntityNode(e)->local_xform();
        if (!(m.get_translation() == pose.get_translation()))
            return true;
        // The scale is the entity's own and the body knows nothing of it, so it is taken out of
        // both matrices before the axes are compared.
        pose.extract_scale();
        m.extract_scale();
        for (u32 i = 0; i < 16; ++i)
            if (std::fabs(m.m[i] - pose.m[i]) > 1e-5f)
                return true;
        return false;
    }

    void settle()
    {
        // The ground's half height is 0.5 and its centre lies at y = -0.5, so its top is at 0. The
        // crates, also of half height 0.5, start at y = 0.5 and touch it without falling.
        ground = make("ground", at(0, -0.5f, 0));
        for (u32 i = 0; i < CrateCount; ++i) {
            // Each crate is turned 0.21 radians further than the one before, and crate 0 not at
            // all. They stand 4 units apart, so the last is at x = 56, well within the ground's
            // reach of 80.
            Matrix4 m = Matrix4::rotation_y(0.21f * f32(i));
            m.set_translation(Vector3(4.0f * f32(i), 0.5f, 0));
            crates.push_back(make("crate", m));
        }
        phys::world()->begin_run();
        auto awake = [&] {
            for (Handle c : crates)
                if (body_of(c)->is_active())
                    return true;
            return false;
        };
        // Real sleeping is wanted here, as Bullet itself decides it. The limit of 1000 updates is
        // about 15.6 s of simulated time, and it keeps the loop from running on if a crate stays
        // awake.
        for (int i = 0; i < 1000 && awake(); ++i)
            phys::world()->update(StepMs);
        ASSERT_FALSE(awake()) << "the crates never fell asleep";
    }

    Handle ground = InvalidHandle;
    std::vector<Handle> crates;
};

// Pebbles that Bullet's substeps bring in and take away within one update: at the first substep of
// the update each flies at its crate from beside it, at the third it is gone. What happens between
// is Bullet's: the pebble's island wakes the crate, the hit moves it and, the pebble gone, the
// solver puts it back to sleep.
struct PebbleVisit {
    struct Pebble {
        btRigidBody* body;
        btTransform at;
        btTransform away;
        btVector3 velocity;
    };
    std::vector<Pebble> pebbles;
    int substep = 0;

    static void before_substep(btDynamicsWorld* world, btScalar)
    {
        // Bullet takes a plain function as its callback, so the visit's state comes in through the
        // world's user pointer.
        auto* visit = static_cast<PebbleVisit*>(world->getWorldUserInfo());
        ++visit->substep;
        for (Pebble& p : visit->pebbles) {
            // The pebbles are handled only at the substeps 1 and 3. In between, Bullet alone moves
            // them.
            if (visit->substep == 1 || visit->substep == 3) {
                const bool comes = visit->substep == 1;
                p.body->setWorldTransform(comes ? p.at : p.away);
                // Bullet works out interpolated poses from a second transform and velocity. These
                // are set along with the real ones, or a pebble's reported pose would still come
                // from the place it has just left.
                p.body->setInterpolationWorldTransform(comes ? p.at : p.away);
                p.body->setLinearVelocity(comes ? p.velocity : btVector3(0, 0, 0));
                p.body->setInterpolationLinearVelocity(comes ? p.velocity : btVector3(0, 0, 0));
            }
        }
    }
};

// Another body wakes a resting crate and moves it, and the solver puts the crate back to sleep,
// all within one update of a few fixed steps: the crate's entity still takes the new pose.
TEST_F(RestingCrates, a_crate_woken_moved_and_asleep_again_within_one_update_carries_its_entity)
{
    struct Update {
        const char* what;
        f32 ms;
    };
    // Three steps are the shortest update in which the pebble both comes and goes. The long frame
    // of 160 ms is 10.24 steps, more than the 10 allowed, so it covers the case in which Bullet
    // drops time.
    const Update updates[] = {{"3 steps", 3 * StepMs}, {"5 steps", 5 * StepMs}, {"a long frame", 160.0f}};
    for (const Update& u : updates) {
        SCOPED_TRACE(u.what);
        settle();
        // A light pebble for each crate, far above the row.
        std::vector<Handle> pebbles;
        PebbleVisit visit;
        for (u32 i = 0; i < CrateCount; ++i) {
            pebbles.push_back(make("pebble", at(4.0f * f32(i), 40.0f, 0)));
            btRigidBody* pebble = body_of(pebbles.back())->bt_body();
            // Against the middle of the crate's face, along the crate's own x axis, faster crate by
            // crate.
            const btTransform& crate = body_of(crates[i])->bt_body()->getWorldTransform();
            const btVector3 axis = crate.getBasis().getColumn(0);
            btTransform near = btTransform::getIdentity();
            // 0.62 is the crate's half size of 0.5 plus the pebble's radius of 0.1 plus a gap of
            // 0.02. Even the slowest pebble, at 2 units per second, covers 0.031 in one substep
            // and so reaches the face.
            near.setOrigin(crate.getOrigin() - axis * 0.62f);
            // The pebble's present transform, high above the row, is also the place it goes back
            // to. The speeds run from 2 for crate 0 to 9 for crate 14, so the crates are hit with
            // different force.
            visit.pebbles.push_back({pebble, near, pebble->getWorldTransform(), axis * (2.0f + 0.5f * f32(i))});
        }
        // One quiet update with the pebbles in the world. The loop below then makes sure that the
        // crates still sleep and agree with their entities before anything hits them.
        phys::world()->update(StepMs);
        std::vector<Matrix4> before;
        for (Handle c : crates) {
            ASSERT_FALSE(body_of(c)->is_active());
            ASSERT_FALSE(apart(c));
            Matrix4 pose;
            body_of(c)->get_world_xform(pose);
            before.push_back(pose);
        }
        // The last argument asks for the call before each substep and not after it.
        phys::world()->dynamics_world()->setInternalTickCallback(PebbleVisit::before_substep, &visit, true);
        phys::world()->update(u.ms);
        // The visit is local to this loop, so the callback and its pointer have to be taken back
        // before it goes out of scope.
        phys::world()->dynamics_world()->setInternalTickCallback(nullptr, nullptr, true);
        EXPECT_GE(visit.substep, 3);

        u32 slept_again = 0;
        for (u32 i = 0; i < CrateCount; ++i) {
            Matrix4 pose;
            body_of(crates[i])->get_world_xform(pose);
            const bool moved = (pose.get_translation() - before[i].get_translation()).length() > 1e-4f;
            // Counts the crates whose body moved and yet sleeps at the end of the update. For
            // these, looking only at whether the body is awake after the update would miss the
            // move.
            slept_again += moved && !body_of(crates[i])->is_active() ? 1u : 0u;
            EXPECT_FALSE(apart(crates[i])) << "crate " << i;
        }
        // The fixture does what it is for: crates moved and fell asleep within the update.
        EXPECT_GE(slept_again, 8u);
        for (Handle p : pebbles)
            EXPECT_FALSE(apart(p));
        // Everything is removed, because the next pass calls settle() again, which builds a new
        // ground and row in the same places.
        for (Handle e : pebbles)
            kill(e);
        for (Handle e : crates)
            kill(e);
        crates.clear();
        kill(ground);
    }
}

// A resting crate's entity placed anew while the body sleeps. Placed or rescaled, the entity's
// transform moves the body there (its scale stays the entity's) and the body writes back the pose
// it was given. Attached to another entity, the entity is told nothing, its transform is now
// relative to the parent, and after the next update it takes the body's pose as that transform.
TEST_F(RestingCrates, an_entity_placed_anew_while_its_body_sleeps_keeps_what_each_side_gives_it)
{
    struct Change {
        const char* what;
        // The entity's new transform from its resting one, or the parent's for an attach.
        Matrix4 (*placed)(const Matrix4& rest);
        bool attach;
        Vector3 shift; // where the body goes from its resting place
        f32 scale;     // the entity's scale afterwards
        // The body's pose is the one it had, bit for bit: only the entity's node shows the change.
        bool same_pose;
    };
    const Change changes[] = {
        // The first crate stands square: its pose is the same after the rescale.
        {"rescaled", [](const Matrix4& rest) { return Matrix4::multiplied(rest, Matrix4::scaling(2, 2, 2)); }, false,
         Vector3(0, 0, 0), 2.0f, true},
        {"moved",
         [](const Matrix4& rest) {
             Matrix4 m = rest;
             m.set_translation(rest.get_translation() + Vector3(1.5f, 0, 0));
             return m;
         },
         false, Vector3(1.5f, 0, 0), 1.0f, false},
        {"attached in place to a turned entity",
         [](const Matrix4& rest) {
             Matrix4 m = Matrix4::rotation_y(0.5f);
             m.set_translation(rest.get_translation() + Vector3(0, 0, 3));
             return m;
         },
         true, Vector3(0, 0, 0), 1.0f, true},
    };
    settle();
    const Handle post = make("post", at(0, 0, -40)); // told nothing until it is placed below
    for (u32 i = 0; i < std::size(changes); ++i) {
        const Change& c = changes[i];
        SCOPED_TRACE(c.what);
        // Row i works on crate i, so the order of the table matters: the rescaling has to meet
        // crate 0, the one that is not turned.
        const Handle e = crates[i];
        Matrix4 rest, rest_pose, pose;
        game::GetEntityXform(&rest, e);
        body_of(e)->get_world_xform(rest_pose);
        ASSERT_FALSE(body_of(e)->is_active());
        ASSERT_FALSE(apart(e));
        if (c.attach) {
            // The parent is placed and turned first and the crate attached to it afterwards, in
            // place. The crate's local transform now differs from its body's pose, although the
            // crate has not moved in the world.
            game::SetEntityXform(post, c.placed(rest));
            game::AttachEntityInPlace(post, e);
        } else {
            game::SetEntityXform(e, c.placed(rest));
        }
        body_of(e)->get_world_xform(pose);
        // Checks both directions: the rows marked same_pose must leave the body's pose untouched
        // to the bit, and the moved row must really have changed it.
        ASSERT_EQ(std::memcmp(pose.m, rest_pose.m, sizeof(pose.m)) == 0, c.same_pose);
        // The first update brings entity and body together, and the other three show that they
        // stay so while the body sleeps.
        for (int u = 0; u < 4; ++u) {
            SCOPED_TRACE(testing::Message() << "update " << u);
            phys::world()->update(StepMs);
            EXPECT_FALSE(apart(e));
            body_of(e)->get_world_xform(pose);
            EXPECT_LT((pose.get_translation() - rest.get_translation() - c.shift).length(), 1e-3f);
            EXPECT_NEAR(game::GetEntityNode(e)->local_xform().get_scale().x, c.scale, 1e-4f);
        }
    }
}

TEST_F(BodyPart, a_body_writing_its_entity_does_not_teleport_a_sibling_body)
{
    // Body "a" falls and carries the entity with it, while "b" is static. The entity's new
    // transform reaches "b" as well and must not be taken as an order to move, so "b" still stands
    // at exactly y = 20 after 30 steps.
    const Handle e = make("pair", at(0, 20, 0));
    game::RigidBodyPart* b = record(e, "b");
    step(30);
    EXPECT_LT(position(e).y, 20.0f);
    Matrix4 m;
    b->object->get_world_xform(m);
    EXPECT_EQ(m.get_translation(), Vector3(0, 20, 0));
}

// ---- the FixedConstraint part ----

TEST_F(BodyPart, a_fixed_constraint_joins_two_bodies_and_dies_with_them_once)
{
    const Handle e = make("chain", at(0, 10, 0));
    // Asserted and not just expected, because the lines below read the registry's first entry.
    ASSERT_EQ(game::ConstraintRegistry::count(), 1u);
    game::RigidBodyPart* a = record(e, "a");
    game::RigidBodyPart* b = record(e, "b");
    auto* c = static_cast<btPoint2PointConstraint*>(game::ConstraintRegistry::at(0)->bt_constraint());
    // part1 becomes Bullet's body A and part2 its body B.
    EXPECT_EQ(&c->getRigidBodyA(), a->rigid_body()->bt_body());
    EXPECT_EQ(&c->getRigidBodyB(), b->rigid_body()->bt_body());
    EXPECT_EQ(phys::world()->dynamics_world()->getNumConstraints(), 1);

    // The first body takes the constraint with it; the joint's own release finds nothing.
    kill(e);
    EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    EXPECT_EQ(phys::world()->dynamics_world()->getNumConstraints(), 0);
    // A new entity's constraint survives whatever a stale joint would do.
    const Handle again = make("chain", at(0, 10, 0));
    (void)again;
    EXPECT_EQ(game::ConstraintRegistry::count(), 1u);
}

TEST_F(BodyPart, a_joint_without_two_rigid_bodies_keeps_no_constraint)
{
    const Handle e = make("loose");
    ASSERT_NE(e, InvalidHandle);
    EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    // "early" (before its bodies): both missing; "missing": one; "both": two.
    EXPECT_EQ(count('E', "has no part with id \"nope\"") + count('W', "has no part with id \"nope\""), 2);
    EXPECT_EQ(count('E', "has no part with id \"none\"") + count('W', "has no part with id \"none\""), 1);
    EXPECT_EQ(count('E', "has no part with id \"b\"") + count('W', "has no part with id \"b\""), 1);
    // In "to_mesh" one of the parts is found but is no body, and in "to_static" it has a collision
    // object but no rigid body. Both end like a missing part, with the id 0.
    for (const char* id : {"early", "missing", "both", "to_mesh", "to_static"})
        EXPECT_EQ(game::FixedConstraintPool::get(part(e, id))->constraint, 0u) << id;
    kill(e);
}

TEST_F(BodyPart, a_moving_body_over_a_triangle_mesh_is_made_static_with_an_error)
{
    SquareGeometry square;
    load_geometry("square", square.source());
    // The text names no body type, so the body would be dynamic by default. The triangle mesh
    // turns it into a static one, and the entity stays at its height instead of falling.
    ASSERT_EQ(define("entity { type:s = \"floor\" part { type:s = \"RigidBody\" id:s = \"body\" "
                     "collision { shape { type:s = \"TriMesh\" rc_name:s = \"square\" } } } }"),
              1);
    const Handle e = make("floor", at(0, 5, 0));
    game::RigidBodyPart* r = record(e, "body");
    EXPECT_EQ(r->rigid_body(), nullptr);
    EXPECT_EQ(count('E', "a moving RigidBody can't use a triangle mesh, making it static\n"), 1);
    EXPECT_TRUE(asserts.expressions.empty());
    step(5);
    EXPECT_EQ(position(e), Vector3(0, 5, 0));
    kill(e);
}

TEST_F(BodyPart, defaults_written_as_text_read_back_as_the_defaults)
{
    game::RigidBodyPartClass& cls = game::RigidBodyPartClass::instance();
    const i32 uid = cls.add_desc(parse("part { }", "part"));
    ASSERT_GE(uid, 0);
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<game::RigidBodyPart::Desc>::get().write_text(cls.desc(u32(uid)), &out));
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_NE(text.find("type:s = bodyDynamic"), std::string::npos) << text;
    // The writer names its block "part_RigidBody" and not "part", so the text has to be looked up
    // under that name.
    const i32 back = cls.add_desc(parse(text, "part_RigidBody"));
    ASSERT_GE(back, 0);
    const game::RigidBodyPart::Desc& d = *cls.desc(u32(back));
    EXPECT_STREQ(d.body.type.name(), "bodyDynamic");
    EXPECT_FLOAT_EQ(d.body.gravity, 10.0f);
    EXPECT_FLOAT_EQ(d.body.restitution, 0.5f);
    EXPECT_FLOAT_EQ(d.body.angular_factor.z, 1.0f);
    // Compared with the description that was written out, so the test holds whatever the default
    // mask is.
    EXPECT_EQ(d.collision.mask.mask(), cls.desc(u32(uid))->collision.mask.mask());
}

TEST_F(BodyPart, dumps_name_the_type_the_body_reports_and_the_shape_takes_the_entity_scale_when_asked)
{
    ASSERT_EQ(define("entity { type:s = \"lift\" part { type:s = \"RigidBody\" id:s = \"body\" "
                     "inherit_entity_scale:b = true body { type:s = \"bodyKinematic\" } } }\n"
                     "entity { type:s = \"weightless\" part { type:s = \"RigidBody\" id:s = \"body\" "
                     "body { mass = 0 } } }"),
              2);
    Matrix4 scaled = Matrix4::scaling(2, 2, 2);
    scaled.set_translation(Vector3(0, 3, 0));
    const Handle lift = make("lift", scaled);
    const Handle weightless = make("weightless", scaled);
    // Drops the lines logged while the two entities were made, so that the counts below see only
    // the dumps.
    forget();
    game::RigidBodyPartClass::instance().dump(part(lift, "body"), 0);
    game::RigidBodyPartClass::instance().dump(part(weightless, "body"), 0);
    EXPECT_EQ(count('p', "rigid-body           : bodyKinematic\n"), 1);
    // Bullet treats a body of mass 0 as static, and the dump names what the body reports and not
    // the bodyDynamic of its description. Its mass is printed as "inf" for the same reason.
    EXPECT_EQ(count('p', "rigid-body           : bodyStatic\n"), 1);
    // The kinematic body keeps the described mass; the dynamic one of mass 0 has none.
    EXPECT_EQ(count('p', "mass                 : 1.000\n"), 1);
    EXPECT_EQ(count('p', "mass                 : inf\n"), 1);

    // Both entities are scaled by 2, but only "lift" asks to inherit that. The other shape keeps a
    // local scaling of 1.
    const btVector3 big = record(lift, "body")->shape->bt_shape()->getLocalScaling();
    EXPECT_FLOAT_EQ(big.x(), 2.0f);
    const btVector3 unit = record(weightless, "body")->shape->bt_shape()->getLocalScaling();
    EXPECT_FLOAT_EQ(unit.x(), 1.0f);
    // A kinematic body gives its entity back the pose last set.
    step(3);
    EXPECT_NEAR(position(lift).y, 3.0f, 1e-4f);
}

TEST_F(BodyPart, dotted_paths_reach_the_nested_members_and_the_base)
{
    // Plain storage of the right size and alignment. create_desc builds the description inside it,
    // so the destructor has to be called by hand at the end.
    alignas(game::RigidBodyPart::Desc) unsigned char at[sizeof(game::RigidBodyPart::Desc)] = {};
    da::DataObject* o = game::RigidBodyPartClass::instance().create_desc(at, sizeof(at));
    ASSERT_NE(o, nullptr);
    auto& d = *reinterpret_cast<game::RigidBodyPart::Desc*>(at);
    EXPECT_TRUE(o->set_float("body.angular_factor.z", 0.25f));
    EXPECT_FLOAT_EQ(d.body.angular_factor.z, 0.25f);
    EXPECT_TRUE(o->set_enum("body.type", "bodyKinematic"));
    EXPECT_STREQ(d.body.type.name(), "bodyKinematic");
    EXPECT_TRUE(o->set_bool("inherit_entity_scale", true));
    EXPECT_TRUE(d.inherit_entity_scale);
    EXPECT_TRUE(o->has("local_xform.scale.y"));
    // A path starts at the description itself: without the leading "body." the member is not
    // found. The local_xform path above reaches a member of the base in the same way.
    EXPECT_FALSE(o->has("angular_factor.x"));
    // Eight bytes are too few for a description. The call answers null and leaves the one already
    // in the buffer as it is.
    EXPECT_EQ(game::RigidBodyPartClass::instance().create_desc(at, 8), nullptr);
    d.~Desc();
}

} // namespace physical_parts_test
} // namespace tarnel::test

namespace tarnel::test {
namespace physical_parts_test {

// Descriptions that cannot work as written pass with a warning naming the part class: a hull
// without its geometry's name, a box of no size, a negative frame rate.
TEST_F(PhysicalParts, descriptions_that_cannot_work_are_warned_about)
{
    struct Case {
        game::PartClass* cls;
        const char* text;
        const char* warning; // empty: none
    };
    // The rows without a warning are close to the faulty ones, with the name given, the extent
    // positive or the rate positive, so each check is shown not to fire on good input.
    const Case cases[] = {
        {&game::RigidBodyPartClass::instance(), "part { collision { shape { type:s = \"ConvexHull\" } } }",
         "RigidBody: collision shape 0 is a ConvexHull without \"rc_name\""},
        {&game::RigidBodyPartClass::instance(),
         "part { collision { shape { type:s = \"ConvexHull\" rc_name:s = \"crate\" } } }", ""},
        {&game::ColliderPartClass::instance(),
         "part { collision { shape { type:s = \"Box\" extent { x = 1 y = 0 z = 1 } } } }",
         "Collider: collision shape 0 is a box of extent (1 0 1)"},
        {&game::ColliderPartClass::instance(),
         "part { collision { shape { type:s = \"Box\" extent { x = 1 y = 2 z = 1 } } } }", ""},
        {&game::BillboardPartClass::instance(), "part { animation { frame_rate = -4 } }",
         "Billboard: animation frame_rate -4 is not a rate of 0 or more"},
        {&game::SegmentBillboardPartClass::instance(), "part { animation { frame_rate = -1 } }",
         "SegmentBillboard: animation frame_rate -1"},
        {&game::BillboardPartClass::instance(), "part { animation { frame_rate = 12 } }", ""},
    };
    for (const Case& c : cases) {
        // The log is emptied for each row, so a warning from an earlier row cannot count for this
        // one.
        forget();
        // A warning does not refuse the description: it still gets a valid uid, whether or not it
        // can work.
        EXPECT_GE(c.cls->add_desc(parse(c.text, "part")), 0) << c.text;
        // In the second branch, the first warning is read only when the expectation has failed,
        // since GoogleTest evaluates the streamed message only then. The index is therefore not
        // used on an empty list.
        if (c.warning[0] != 0)
            EXPECT_EQ(count('W', c.warning), 1) << c.text;
        else
            EXPECT_TRUE(texts('W').empty()) << c.text << ": " << texts('W')[0];
    }
}

} // namespace physical_parts_test
} // namespace tarnel::test
