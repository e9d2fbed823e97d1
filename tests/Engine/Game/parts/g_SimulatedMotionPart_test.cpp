// The SimulatedMotion part on a generated ten-bone rig (a chain 0-1-2-5-9 with side branches, its
// tube skinned along the chain), with the physics world started: bodies placed on bones and
// written back as bones, constraints between them, refused bodies and constraints, release, a
// scaled entity; and its description with the nested types.
#include "Core/da/da_Enum.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Game/g_ConstraintRegistry.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_SimulatedMotion.h"
#include "Engine/Physics20/phys_Bullet.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace simulated_motion_test {

using game::Handle;
using game::InvalidHandle;
using game::SimulatedMotionPart;

// Parents of the rig's bones: 9's parent is 5, 5's is 2; 3-4 and 6-7-8 are side branches.
constexpr i32 kParents[10] = {-1, 0, 1, 2, 3, 2, 5, 6, 7, 5};

// The rc_name has to match the SkeletalMesh3 record that load_chain packs, and the id is the
// target that sim names by default and that skeleton_of and mesh_world look up.
const char kMesh[] = "type:s = \"SkeletalMesh\" id:s = \"mesh\" rc_name:s = \"chain.skmesh\"";

// Starts with a space so that several blocks can be strung together without separators. Whatever
// is in extra lands between the joint and the collision block, so it may hold plain fields such as
// mass or whole sub-blocks such as local_xform.
std::string body(const char* id, const char* joint, const char* extra = "")
{
    return std::string(" body { id:s = \"") + id + "\" joint_uid:s = \"" + joint + "\" " + extra +
           " collision { shape { type:s = \"Box\" extent { x = 0.1 y = 0.2 z = 0.1 } } } }";
}

// The text in inside follows the closing quote of the target directly, so it has to bring its own
// leading space, as the strings from body do.
std::string sim(const std::string& inside, const char* target = "mesh")
{
    return std::string("type:s = \"SimulatedMotion\" id:s = \"sim\" target:s = \"") + target + "\"" + inside;
}

// Compares the first twelve elements only, which are the three rows holding the axes and, in m[3],
// m[7] and m[11], the translation. The fourth row is not looked at.
void expect_near(const Matrix4& got, const Matrix4& want, const std::string& what, f32 tol = 1e-4f)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tol) << what << " element " << i;
}

void expect_near(const Vector3& got, const Vector3& want, const std::string& what, f32 tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// For matrices that have an inverse only; the tests pass it a rigid mesh transform and pure
// translations.
Matrix4 inverse(const Matrix4& m)
{
    Matrix4 out;
    m.inverted(out);
    return out;
}

// The right factor acts on a point first: mul(translation, rotation) turns a point and then moves
// it, and mul(world, model) takes a point from bone space through model space to world space.
Matrix4 mul(const Matrix4& a, const Matrix4& b)
{
    return Matrix4::multiplied(a, b);
}

Matrix4 translation(const Vector3& v)
{
    return Matrix4::make_translation(v.x, v.y, v.z);
}

Vector3 to_vector(const btVector3& v)
{
    return Vector3(v.x(), v.y(), v.z());
}

// A world point of a constraint frame: the body's transform times the frame's origin.
Vector3 world_point(const btRigidBody& body, const btVector3& local)
{
    return to_vector(body.getWorldTransform() * local);
}

// Each test gets a started physics world, the chain rig in a package of its own, and an emptied
// log. The fixture also frees the one loose body a test may ask for, so a test that stops early at
// an ASSERT still leaves nothing of it behind.
class SimMotion : public MeshParts {
protected:
    void SetUp() override
    {
        game::ProvideKeyframedMotionPartClass(); // its pool size registers "game.MotionBlend"
        game::ProvideSimulatedMotionPartClass();
        MeshParts::SetUp();
        // The tests compare Bullet's transforms directly with mesh and entity matrices, which
        // needs one physics unit to equal one engine unit.
        phys::world_scale = 1.0f;
        ASSERT_TRUE(phys::world()->start(nullptr));
        // A world started without configuration names no surfaces; the collision defaults need one.
        if (!da::Enum::is_registered("CollisionSurface")) {
            // The check around this lets the setup run whether or not an earlier test in the same
            // process has left the type registered.
            da::Enum::register_type("CollisionSurface");
            da::Enum::register_item("CollisionSurface", 0, "default");
        }
        load_chain();
        // Drops the lines logged during setup. Tests that expect an empty log, or search it for a
        // message, then see only what they caused themselves.
        forget();
    }
    // Goes from users to what they use: entities with their bodies and constraints first, then the
    // loose body, its shape, the package with the mesh and skeleton, and the physics world last,
    // since bodies must be gone before the world that holds them stops.
    void TearDown() override
    {
        for (Handle e : spawned)
            game::KillEntity(e);
        spawned.clear();
        // KillEntity is followed by an update wherever these tests expect an entity's bodies to be
        // gone; the zero time step lets no game time pass while that happens.
        game::UpdateEntities(0.0f);
        if (loose != nullptr)
            phys::CollisionObject::destroy(loose);
        // Deleted after the body that refers to it. Deleting a null pointer does nothing, so tests
        // that made no loose body need no check here.
        delete loose_shape;
        rc::cache().unload_package(package.c_str());
        MeshParts::TearDown();
        phys::world()->stop();
    }

    // Ten bones one unit apart along each parent's y, turned 0.3 about z from it; the tube follows
    // the chain 0, 1, 2, 5, 9.
    void load_chain()
    {
        // Steps add up along the chain: bone 9 is four steps from the root (0-1-2-5-9), so it is
        // turned by 1.2 in model space. A result that mixes up local and model transforms
        // therefore differs clearly from the right one.
        const Matrix4 step = mul(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(0.3f));
        // Comparing the returned index with b ties each bone's number to its place in kParents,
        // which the tests use as a literal index. Every parent has a lower number than its child,
        // so it has been added before the child refers to it.
        for (i32 b = 0; b < 10; ++b)
            ASSERT_EQ(writer.add_bone(("bone" + std::to_string(b)).c_str(), kParents[b], b == 0 ? Matrix4() : step), b);
        Array<u8> skel;
        ASSERT_TRUE(writer.write(skel));
        const u32 chain[5] = {0, 1, 2, 5, 9};
        ASSERT_TRUE(viz3::make_skinned_tube(writer, chain, 5, 0.2f, 8, 2, 1.0f, chain_tube));
        const std::vector<u8> preset = record_of(desc("mp_preset", "mp_skin"));
        viz3::SkeletalMeshWriter mw;
        const i32 p = mw.add_part("body", chain_tube.source());
        // A negative index means failure, and it has to be ruled out before the casts to u32
        // below, which would turn -1 into a huge part number.
        ASSERT_GE(p, 0);
        ASSERT_TRUE(mw.add_skin(u32(p), "default"));
        ASSERT_TRUE(mw.add_raw_preset(u32(p), preset.data(), u32(preset.size())));
        // The mesh refers to its skeleton by record name, so this has to be the name under which
        // the MeshSkeleton record is added to the package further down.
        mw.set_skeleton("chain.skel");
        mw.set_bounds(chain_tube.sphere(), chain_tube.box);
        Array<u8> mesh;
        ASSERT_TRUE(mw.write(mesh));
        rc::PackageWriter w;
        ASSERT_TRUE(w.add_record("MeshSkeleton", "chain.skel", 5, skel.data(), skel.count()));
        ASSERT_TRUE(w.add_record("SkeletalMesh3", "chain.skmesh", 9, mesh.data(), mesh.count()));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        // A package name of its own each time: the cache may keep a name it could not unload.
        static u32 loads = 0;
        package = "SimMotion" + std::to_string(loads++);
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, package.c_str()));
    }

    static SimulatedMotionPart* sim_of(Handle e) { return game::SimulatedMotionPartClass::resolve(part(e, "sim")); }
    static viz3::MeshSkeletonObject* skeleton_of(Handle e) { return skm(e, "mesh")->skeleton(); }
    static Matrix4 mesh_world(Handle e) { return skm(e, "mesh")->world_matrix(); }
    // The index is the registry's own order. With one constraint of each kind from a single part
    // that order is hinge, point, twist, whatever bodies they join.
    static btTypedConstraint* constraint(u32 i) { return game::ConstraintRegistry::at(i)->bt_constraint(); }

    // A kinematic body outside every part.
    phys::RigidBody* make_loose_body()
    {
        // Shape and body go into members, not locals, so that TearDown can free them. There is
        // room for one of each, so a test calls this at most once.
        loose_shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(0.5f, 0.5f, 0.5f));
        loose = phys::RigidBody::create(loose_shape, phys::RigidBody::bodyKinematic, 1, 0xFFFFFFFFu);
        return loose;
    }

    // Joins the error lines and then the warnings, so the text is grouped by level and not in the
    // order of logging. An empty result means that neither level was used.
    static std::string printed_all()
    {
        std::string all;
        for (char c : {'E', 'W'})
            for (const LogLine& l : RecordingOutput::of_level(c))
                all += l.text;
        return all;
    }

    // Kept from load_chain to TearDown, which has to unload exactly the name that was loaded.
    std::string package;
    viz3::MeshSkeletonWriter writer;
    viz3::SkinnedTube chain_tube;
    phys::CollisionShape* loose_shape = nullptr;
    phys::RigidBody* loose = nullptr;
};

// Offsets of the three bodies, listed 9, 2, 5.
const Vector3 kOffsets[3] = {Vector3(0, 0.5f, 0), Vector3(0.1f, 0, 0), Vector3(0, 0, 0.2f)};

// The offsets in the text repeat kOffsets, entry by entry, and both have to change together.
// Listing the bones as 9, 2, 5 makes the order of the description differ from the order by bone,
// so a test can tell which of the two an index follows.
std::string three_bodies(const char* type)
{
    const std::string t = std::string("type:s = \"") + type + "\"";
    return body("b9", "bone9", (t + " local_xform { offset { y = 0.5 } }").c_str()) +
           body("b2", "bone2", (t + " local_xform { offset { x = 0.1 } }").c_str()) +
           body("b5", "bone5", (t + " local_xform { offset { z = 0.2 } }").c_str());
}

// The bodies are kinematic, so Bullet's solver does not move them, and their placements are those
// the part gave at spawn and later those the test sets by hand.
TEST_F(SimMotion, bodies_sit_on_their_bones_in_bone_order_and_write_their_placements_back_as_bones)
{
    define("ragdoll", {kMesh, sim(three_bodies("bodyKinematic"))});
    // The entity is both moved and turned, so a placement that left out the mesh's world matrix,
    // or multiplied it on the wrong side, would not match.
    const Matrix4 at = mul(Matrix4::make_translation(1, 2, 3), Matrix4::rotation_y(0.7f));
    const Handle e = spawn("ragdoll", at);
    SimulatedMotionPart* s = sim_of(e);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->is_bound());
    ASSERT_EQ(s->bodies.count(), 3u);
    viz3::MeshSkeletonObject* skeleton = skeleton_of(e);
    const Matrix4 w = mesh_world(e);

    // Sorted 2, 5, 9; user word 1 keeps the description position; placed at W · P · offset.
    const i32 bones[3] = {2, 5, 9};
    // These are kParents[2], kParents[5] and kParents[9]. Bones 5 and 9 have a parent that carries
    // a body itself, while bone 2 hangs from a bone without one.
    const i32 parents[3] = {1, 2, 5};
    // Maps a sorted slot to its place in the description: slot 0 holds the body on bone 2, which
    // was listed at position 1, so its offset is kOffsets[1], or 0.1 along x.
    const u32 listed[3] = {1, 2, 0};
    for (u32 i = 0; i < 3; ++i) {
        const SimulatedMotionPart::BodyRef& r = s->bodies[i];
        EXPECT_EQ(r.bone, bones[i]);
        EXPECT_EQ(r.parent_bone, parents[i]);
        EXPECT_EQ(r.body->userdata(1), listed[i]);
        EXPECT_EQ(r.body->body_type(), phys::RigidBody::bodyKinematic);
        EXPECT_EQ(s->find_body(r.id), r.body);
        const Matrix4 model = skeleton->full_part_xform(u32(r.bone));
        expect_near(r.body->get_xform(), mul(w, mul(model, translation(kOffsets[listed[i]]))),
                    "placed body on bone " + std::to_string(r.bone));
    }

    // Bodies moved by hand: each bone takes V · B · offset⁻¹ in model space.
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 0.6f, 0.8f), Vector3(0.8f, 0.6f, 0)};
    Matrix4 placed[3];
    for (u32 i = 0; i < 3; ++i) {
        // Gives positions (0, 2, -1), (1, 3, -1) and (2, 4, -1) with turns of 0.4, 0.8 and 1.2
        // about different unit axes, so two swapped bodies or a wrong product order cannot pass
        // unnoticed.
        placed[i] = mul(Matrix4::make_translation(f32(i), 2.0f + f32(i), -1.0f),
                        Matrix4::rotation_axis(axes[i], 0.4f * f32(i + 1)));
        s->bodies[i].body->set_xform(placed[i]);
    }
    // The bones take over the new placements in this update, not in set_xform. No time passes, so
    // the difference comes from the placements alone.
    game::UpdateEntities(0.0f);
    // A body is placed at B = W · P · offset. Solved for the bone this gives P = W⁻¹ · B ·
    // offset⁻¹, and v is that W⁻¹.
    const Matrix4 v = inverse(w);
    for (u32 i = 0; i < 3; ++i) {
        const Matrix4 want = mul(v, mul(placed[i], inverse(translation(kOffsets[listed[i]]))));
        expect_near(skeleton->full_part_xform(u32(bones[i])), want, "bone " + std::to_string(bones[i]), 2e-4f);
    }
    // Bones without bodies keep their rest transforms relative to their parents.
    for (u32 b : {0u, 1u, 3u, 4u, 6u, 7u, 8u})
        expect_near(skeleton->local_part_xform(b), skeleton->rest_xform(b), "rest of bone " + std::to_string(b));
}

// Both bodies are given in bone order, bone1 before bone2, so after sorting index 0 is still the
// one asked to be static and index 1 the dynamic one.
TEST_F(SimMotion, a_body_type_other_than_dynamic_makes_a_kinematic_body_and_gravity_is_a_force)
{
    define("types", {kMesh, sim(body("s", "bone1", "type:s = \"bodyStatic\" mass = 4") +
                                body("d", "bone2", "type:s = \"bodyDynamic\" mass = 4 gravity = 3"))});
    SimulatedMotionPart* s = sim_of(spawn("types"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bodies.count(), 2u) << printed_all();
    EXPECT_EQ(s->bodies[0].body->body_type(), phys::RigidBody::bodyKinematic);
    EXPECT_EQ(s->bodies[1].body->body_type(), phys::RigidBody::bodyDynamic);
    // With mass 4 and gravity 3 the force is 3 and not 12: the value is applied as it stands and
    // not multiplied by the mass, so a heavier body falls more slowly, here at 3 / 4 = 0.75.
    EXPECT_EQ(s->bodies[1].body->constant_force(), Vector3(0, -3, 0));
    // No gravity is given for this body, so it carries the default of 9.86, even though a
    // kinematic body is not moved by forces.
    EXPECT_EQ(s->bodies[0].body->constant_force(), Vector3(0, -9.86f, 0));
    EXPECT_FLOAT_EQ(s->bodies[1].body->mass(), 4.0f);
    EXPECT_EQ(printed_all(), ""); // a sound description makes its bodies without a line
}

// Each constraint stores its pivot twice, once in the space of either body. The test takes both
// back to world space and expects the same point, because a gap between them would make the solver
// pull the bodies together on the first step.
TEST_F(SimMotion, constraints_join_their_bodies_at_one_world_pivot_with_limits_in_radians)
{
    // The hinge writes x = 0 next to z = 1 because the default axis is (1, 0, 0); with z alone the
    // axis would be (1, 0, 1). Pivot members that are left out stay 0, so the hinge's pivot is
    // (0.5, 2, 0).
    const std::string joints = three_bodies("bodyDynamic") +
                               " hinge_constraint { body1_id:s = \"b2\" body2_id:s = \"b5\" pivot { x = 0.5 y = 2 }"
                               " axis { x = 0 z = 1 } }"
                               " point_constraint { body1_id:s = \"b5\" body2_id:s = \"b9\" pivot { y = 3 z = 0.2 } }"
                               " twist_constraint { body1_id:s = \"b2\" body2_id:s = \"b9\" twist_span = 90"
                               " swing1_span = 45 swing2_span = 30 pivot { x = -1 } }";
    define("jointed", {kMesh, sim(joints)});
    struct Case {
        const char* what;
        Matrix4 at;
    } cases[] = {
        {"turned", mul(Matrix4::make_translation(4, 0, -2), Matrix4::rotation_x(0.5f))},
        {"turned and scaled by 2",
         mul(mul(Matrix4::make_translation(4, 0, -2), Matrix4::rotation_x(0.5f)), Matrix4::scaling(2, 2, 2))},
    };
    // The entity of one case is killed at the end of the loop, so that in the next one the
    // registry again holds just three constraints and the indices 0, 1 and 2 fit the casts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Handle e = spawn("jointed", c.at);
        ASSERT_NE(sim_of(e), nullptr);
        ASSERT_EQ(game::ConstraintRegistry::count(), 3u);
        const Matrix4 w = mesh_world(e);

        // static_cast does not check the type, so the index has to name the right kind of
        // constraint.
        auto* hinge = static_cast<btHingeConstraint*>(constraint(0));
        // Pivots are given in the mesh's space and grow with the entity: in the second case (0.5,
        // 2, 0) becomes (1, 4, 0) before it is turned and moved.
        const Vector3 hinge_pivot = Vector3::transformed(Vector3(0.5f, 2, 0), w);
        expect_near(world_point(hinge->getRigidBodyA(), hinge->getAFrame().getOrigin()), hinge_pivot, "hinge A");
        expect_near(world_point(hinge->getRigidBodyB(), hinge->getBFrame().getOrigin()), hinge_pivot, "hinge B");
        Matrix4 rigid = w;
        // Takes the scale out of the copy in place. In the scaled case the axis would otherwise
        // come out with length 2, while the columns of a Bullet basis have length 1.
        rigid.extract_scale();
        const Vector3 axis = rigid.rotate_vector3(Vector3(0, 0, 1));
        // Bullet's hinge turns about the z axis of its frame, which is column 2 of the basis;
        // multiplying by the body's own basis brings it to world space.
        expect_near(to_vector(hinge->getRigidBodyA().getWorldTransform().getBasis() *
                              hinge->getAFrame().getBasis().getColumn(2)),
                    axis, "hinge axis A");
        expect_near(to_vector(hinge->getRigidBodyB().getWorldTransform().getBasis() *
                              hinge->getBFrame().getBasis().getColumn(2)),
                    axis, "hinge axis B");
        // The hinge in the text gives no angles, so these are the defaults, with the upper one of
        // 180 degrees arriving in radians.
        EXPECT_FLOAT_EQ(hinge->getLowerLimit(), 0.0f);
        EXPECT_FLOAT_EQ(hinge->getUpperLimit(), 3.141592f);

        auto* point = static_cast<btPoint2PointConstraint*>(constraint(1));
        const Vector3 point_pivot = Vector3::transformed(Vector3(0, 3, 0.2f), w);
        expect_near(world_point(point->getRigidBodyA(), point->getPivotInA()), point_pivot, "point A");
        expect_near(world_point(point->getRigidBodyB(), point->getPivotInB()), point_pivot, "point B");

        // Bones 2 and 9 are not neighbours in the rig, so this also shows that a constraint may
        // join two bodies without following parent links.
        auto* twist = static_cast<btConeTwistConstraint*>(constraint(2));
        const Vector3 twist_pivot = Vector3::transformed(Vector3(-1, 0, 0), w);
        expect_near(world_point(twist->getRigidBodyA(), twist->getAFrame().getOrigin()), twist_pivot, "twist A");
        expect_near(world_point(twist->getRigidBodyB(), twist->getBFrame().getOrigin()), twist_pivot, "twist B");
        EXPECT_FLOAT_EQ(twist->getTwistSpan(), Mathf::deg_to_rad(90.0f));
        EXPECT_FLOAT_EQ(twist->getSwingSpan1(), Mathf::deg_to_rad(45.0f));
        EXPECT_FLOAT_EQ(twist->getSwingSpan2(), Mathf::deg_to_rad(30.0f));

        SimulatedMotionPart* s = sim_of(e);
        EXPECT_EQ(s->hinges.count(), 1u);
        EXPECT_EQ(s->points.count(), 1u);
        EXPECT_EQ(s->twists.count(), 1u);
        game::KillEntity(e);
        game::UpdateEntities(0.0f);
        EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    }
}

// Four bodies are described and two can be made. Each of the three constraints then fails for a
// different reason: both ends are one body, an id that was never given, and an id whose body was
// refused.
TEST_F(SimMotion, unknown_bones_missing_bodies_and_bodies_joined_to_themselves_are_refused)
{
    const std::string parts = body("#", "bone5") + body("#", "bone2") + body("lost", "nope") + body("blank", "") +
                              " hinge_constraint { body1_id:s = \"#\" body2_id:s = \"#\" }"
                              " point_constraint { body1_id:s = \"#\" body2_id:s = \"ghost\" }"
                              " twist_constraint { body1_id:s = \"lost\" body2_id:s = \"#\" }";
    define("faulty", {kMesh, sim(parts)});
    // The count covers all rigid bodies, not just this part's, so the test works with differences
    // from the value before the spawn.
    const u32 before = phys::RigidBody::body_count();
    const Handle e = spawn("faulty");
    SimulatedMotionPart* s = sim_of(e);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bodies.count(), 2u);
    EXPECT_EQ(phys::RigidBody::body_count(), before + 2);
    // Both default ids name the body with the lower bone.
    EXPECT_EQ(s->find_body(ShortName("#")), s->bodies[0].body);
    // The body on bone 5 is listed first, but sorting puts bone 2 in front and the search returns
    // the first match. Both ends of the hinge therefore resolve to this body, which is why it is
    // refused.
    EXPECT_EQ(s->bodies[0].bone, 2);
    EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    EXPECT_TRUE(logged("joint_uid \"nope\" names no bone"));
    EXPECT_TRUE(logged("joint_uid \"\" names no bone"));
    EXPECT_TRUE(logged("hinge 0: \"#\" and \"#\" are one body"));
    EXPECT_TRUE(logged("point 0: no body \"ghost\""));
    // The description does contain a body with this id, but its joint names no bone. Constraints
    // are matched against the bodies that were made, not against those described.
    EXPECT_TRUE(logged("twist 0: no body \"lost\""));
    game::UpdateEntities(0.0f);
    game::KillEntity(e);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(phys::RigidBody::body_count(), before);
}

// The first type has the target part but its mesh resource is not in the package; the second names
// a target id that no part has. In both the part itself still exists, only unbound.
TEST_F(SimMotion, a_target_without_skeleton_or_no_target_makes_nothing)
{
    define("unloaded",
           {"type:s = \"SkeletalMesh\" id:s = \"mesh\" rc_name:s = \"nowhere.skmesh\"", sim(body("a", "bone1"))});
    define("untargeted", {kMesh, sim(body("a", "bone1"), "elsewhere")});
    const u32 before = phys::RigidBody::body_count();
    for (const char* type : {"unloaded", "untargeted"}) {
        SCOPED_TRACE(type);
        const Handle e = spawn(type);
        SimulatedMotionPart* s = sim_of(e);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->is_bound());
        EXPECT_EQ(s->bodies.count(), 0u);
        EXPECT_EQ(phys::RigidBody::body_count(), before);
        // An unbound part also has to get through an update, with no skeleton to write to.
        game::UpdateEntities(0.0f);
    }
    EXPECT_TRUE(logged("target \"mesh\" has no skeleton, mesh or motion array"));
}

TEST_F(SimMotion, release_removes_every_constraint_on_its_bodies_and_the_target_animates_again)
{
    define("ragdoll2", {kMesh, sim(three_bodies("bodyKinematic") +
                                   " point_constraint { body1_id:s = \"b2\" body2_id:s = \"b5\" }")});
    const Handle e = spawn("ragdoll2");
    SimulatedMotionPart* s = sim_of(e);
    ASSERT_NE(s, nullptr);
    // Another owner's constraint on one of the part's bodies.
    ASSERT_NE(make_loose_body(), nullptr);
    // The part did not make this constraint, yet it has to go with the part's body: a Bullet
    // constraint keeps references to both its bodies and must not outlive either of them.
    ASSERT_NE(game::ConstraintRegistry::add_point(loose, s->find_body(ShortName("b9")), 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_EQ(game::ConstraintRegistry::count(), 2u);

    // A second motion on the target: a pose node moving bone 1.
    game::SkeletalMeshPart* mesh = skm(e, "mesh");
    viz3::MultipartPose moved;
    // Starting from the mesh's own pose gives the node the right number of bones and leaves bone 1
    // as the only one that differs.
    ASSERT_TRUE(moved.assign(mesh->pose));
    moved.set_part(1, Quaternion(), Vector3(0, 7, 0));
    ani2::Motion other;
    other.set_object(mesh->skeleton());
    ASSERT_NE(other.add_pose_node(moved), nullptr);
    const i32 other_slot = mesh->motion_array.add(ani::SkeletalMotionArray::modeOverride, &other);
    ASSERT_GE(other_slot, 0);
    // While the part lives the array waits for its report too.
    mesh->motion_array.report(u32(other_slot), 1.0f);
    // The array composes once all its slots have reported. The part's slot has not done so yet, so
    // the report of the other motion alone leaves bone 1 where it was.
    EXPECT_NE(mesh->skeleton()->local_part_xform(1).get_translation(), Vector3(0, 7, 0));

    const u32 bodies_before = phys::RigidBody::body_count();
    ASSERT_TRUE(game::RemovePart(e, part(e, "sim")));
    game::UpdateEntities(0.0f);
    EXPECT_EQ(game::ConstraintRegistry::count(), 0u);
    // The loose body was made before bodies_before was read and stays alive, so exactly the part's
    // three are missing.
    EXPECT_EQ(phys::RigidBody::body_count(), bodies_before - 3);
    // With the part's slot gone this is the only report the array waits for, so it composes at
    // once and bone 1 moves to (0, 7, 0).
    mesh->motion_array.report(u32(other_slot), 1.0f);
    EXPECT_EQ(mesh->skeleton()->local_part_xform(1).get_translation(), Vector3(0, 7, 0));
    // The motion is a local of this test while the array belongs to the mesh, which lives until
    // TearDown, so it has to be taken out before the motion is destroyed.
    mesh->motion_array.remove(u32(other_slot));
}

// A Bullet body has a position and a turn but no scale. The entity's scale therefore goes into the
// shapes, and the bones get back rigid transforms while the mesh's world matrix supplies the
// factor 2.
TEST_F(SimMotion, a_scaled_entity_scales_the_shapes_and_keeps_rigid_bones_on_their_bodies)
{
    define("ragdoll3", {kMesh, sim(three_bodies("bodyDynamic"))});
    const Matrix4 at =
        mul(mul(Matrix4::make_translation(0, 5, 0), Matrix4::rotation_z(0.2f)), Matrix4::scaling(2, 2, 2));
    const Handle e = spawn("ragdoll3", at);
    SimulatedMotionPart* s = sim_of(e);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bodies.count(), 3u);
    for (const SimulatedMotionPart::BodyRef& r : s->bodies)
        expect_near(to_vector(r.shape->bt_shape()->getLocalScaling()), Vector3(2, 2, 2), "shape scale");
    // Twenty steps of about 16.7 ms let the dynamic bodies fall for a third of a second, so the
    // update below writes back simulated placements and not the ones from the spawn.
    for (int i = 0; i < 20; ++i)
        phys::world()->update(1000.0f / 60.0f);
    game::UpdateEntities(0.0f);
    viz3::MeshSkeletonObject* skeleton = skeleton_of(e);
    const Matrix4 w = mesh_world(e);
    const u32 listed[3] = {1, 2, 0};
    for (u32 i = 0; i < 3; ++i) {
        const SimulatedMotionPart::BodyRef& r = s->bodies[i];
        const std::string what = "bone " + std::to_string(r.bone);
        const Matrix4 model = skeleton->full_part_xform(u32(r.bone));
        // The factor 2 is already in w. If the bones carried it as well, the skin would be drawn
        // at four times its size.
        expect_near(model.get_scale(), Vector3(1, 1, 1), what + " stays rigid", 1e-3f);
        // The bone's offset point lies at the body's origin, its axes along the body's.
        const Matrix4 b = r.body->get_xform();
        // The offset is scaled along with the mesh: 0.5 along y in the description puts the origin
        // of bone 9's body one world unit from the bone.
        expect_near(Vector3::transformed(kOffsets[listed[i]], mul(w, model)), b.get_translation(), what + " position",
                    1e-3f);
        Matrix4 world = mul(w, model);
        world.extract_scale();
        // These nine elements are the axes. Elements 3, 7 and 11 are left out because they hold
        // the bone's own position, which differs from the body's by the offset.
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            EXPECT_NEAR(world.m[k], b.m[k], 1e-3f) << what << " axis element " << k;
    }
}

// ---- the description ----

using Desc = game::SimulatedMotionDesc;

TEST_F(SimMotion, a_description_starts_from_defaults_in_every_slot_and_reads_what_a_node_gives)
{
    game::SimulatedMotionPartClass& cls = game::SimulatedMotionPartClass::instance();
    // The block is left open here; the loop appends more bodies and the closing brace comes with
    // the call to parse_block.
    std::string text = "part { target:s = \"mesh\" body { joint_uid:s = \"bone1\" }"
                       " hinge_constraint { body1_id:s = \"a\" } twist_constraint { }"
                       " point_constraint { pivot { y = 2 } }";
    for (int i = 0; i < 39; ++i)
        text += " body { }";
    const i32 uid = cls.add_desc(parse_block(text + " }", "part"));
    ASSERT_GE(uid, 0);
    // A reference to the description the class holds, not a copy, so after the reload below the
    // same d shows the new content.
    const Desc& d = *cls.desc(u32(uid));
    EXPECT_STREQ(d.target.c_str(), "mesh");
    EXPECT_STREQ(d.blend_type.name(), "Override");
    EXPECT_EQ(d.body.count(), 32u); // 40 given, the first 32 kept
    const Desc::Body& b = d.body[0];
    EXPECT_STREQ(b.id.c_str(), "#");
    EXPECT_STREQ(b.joint_uid.c_str(), "bone1");
    EXPECT_STREQ(b.type.name(), "bodyDynamic");
    const f32 got[] = {b.mass,
                       b.gravity,
                       b.linear_damping,
                       b.angular_damping,
                       b.friction,
                       b.restitution,
                       b.local_xform.offset.x,
                       b.local_xform.offset.y,
                       b.local_xform.offset.z};
    // Has to stay in the order of got: mass, gravity, the two dampings, friction, restitution,
    // then the offset. A failure prints the index in this list.
    const f32 want[] = {1.0f, 9.86f, 0.1f, 0.1f, 0.1f, 0.5f, 0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(b.collision.shape.count(), 0u);
    ASSERT_EQ(d.hinge_constraint.count(), 1u);
    EXPECT_FLOAT_EQ(d.hinge_constraint[0].high_angle, 180.0f);
    EXPECT_EQ(d.hinge_constraint[0].axis, Vector3(1, 0, 0));
    ASSERT_EQ(d.twist_constraint.count(), 1u);
    EXPECT_FLOAT_EQ(d.twist_constraint[0].swing2_span, 180.0f);
    ASSERT_EQ(d.point_constraint.count(), 1u);
    EXPECT_FLOAT_EQ(d.point_constraint[0].pivot.y, 2.0f);
    // Unused slots hold the element defaults too.
    EXPECT_FLOAT_EQ(d.hinge_constraint.data()[31].high_angle, 180.0f);
    // With 32 bodies kept, index 31 is the last one in use. It was read from an empty node, so it
    // has to hold the defaults.
    EXPECT_FLOAT_EQ(d.body.data()[31].restitution, 0.5f);

    // A reload without bodies empties the array.
    ASSERT_TRUE(cls.reload_desc(u32(uid), parse_block("part { }", "part")));
    EXPECT_EQ(d.body.count(), 0u);
    EXPECT_EQ(d.hinge_constraint.count(), 0u);
}

// The text written from one description is read into a second, separate one, and values that
// differ from the defaults are compared, so a field that was lost on the way cannot pass by
// falling back to its default.
TEST_F(SimMotion, a_description_writes_as_text_and_reads_back_with_paths_into_nested_records)
{
    game::SimulatedMotionPartClass& cls = game::SimulatedMotionPartClass::instance();
    const i32 uid = cls.add_desc(parse_block(
        "part { target:s = \"mesh\" blend_type:s = \"Partial\""
        " body { id:s = \"a\" joint_uid:s = \"bone2\" mass = 3 local_xform { offset { x = 0.25 } } }"
        " body { id:s = \"b\" joint_uid:s = \"bone5\" type:s = \"bodyKinematic\" }"
        " hinge_constraint { body1_id:s = \"a\" body2_id:s = \"b\" low_angle = -30 axis { x = 0 y = 1 } } }",
        "part"));
    ASSERT_GE(uid, 0);
    const Desc& d = *cls.desc(u32(uid));
    io::MemOutputStream out;
    ASSERT_TRUE(da::TypeOf<Desc>::get().write_text(&d, &out));
    // Built with an explicit size, because the stream's bytes need not end in a zero.
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_NE(text.find("part_SimulatedMotion"), std::string::npos) << text;
    EXPECT_NE(text.find("local_xform"), std::string::npos) << text;
    EXPECT_NE(text.find("axis"), std::string::npos) << text;

    alignas(Desc) unsigned char storage[sizeof(Desc)] = {};
    // Built in place in aligned, zeroed storage on the stack, so no delete belongs to it and its
    // destructor has to be called by hand at the end.
    Desc* back = new (storage) Desc();
    back->set_defaults();
    io::MemInputStream in(out.data(), u32(out.size()));
    ASSERT_TRUE(back->load_from_stream(&in)) << text;
    ASSERT_EQ(back->body.count(), 2u);
    EXPECT_STREQ(back->body[0].id.c_str(), "a");
    EXPECT_STREQ(back->body[1].joint_uid.c_str(), "bone5");
    EXPECT_STREQ(back->body[1].type.name(), "bodyKinematic");
    EXPECT_FLOAT_EQ(back->body[0].mass, 3.0f);
    EXPECT_FLOAT_EQ(back->body[0].local_xform.offset.x, 0.25f);
    ASSERT_EQ(back->hinge_constraint.count(), 1u);
    EXPECT_FLOAT_EQ(back->hinge_constraint[0].low_angle, -30.0f);
    // The x of 0 has to survive the trip as well: if it were dropped as an empty value, the
    // default of 1 would come back and the axis would read (1, 1, 0).
    EXPECT_EQ(back->hinge_constraint[0].axis, Vector3(0, 1, 0));
    EXPECT_STREQ(back->blend_type.name(), "Partial");

    // Paths reach nested members of an element through the body's data object.
    da::DataObject* o = da::TypeOf<Desc::Body>::data_object(&back->body[0]);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->get_float("local_xform.offset.x"), 0.25f);
    // A path starts at the object it is asked on, here the body, so it has to name local_xform
    // first; nested members are not found by a shortened path.
    EXPECT_FALSE(o->has("offset.x"));
    // The data object works on the body itself and not on a copy, so the value set by path shows
    // up in the struct member read next.
    EXPECT_TRUE(o->set_float("local_xform.offset.y", 1.5f));
    EXPECT_FLOAT_EQ(back->body[0].local_xform.offset.y, 1.5f);
    back->~Desc();
}

} // namespace simulated_motion_test
} // namespace tarnel::test
