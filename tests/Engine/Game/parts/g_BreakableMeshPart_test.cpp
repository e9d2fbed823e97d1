// The BreakableMesh part on a four-bone rig (root, arm, hand on a chain and a spare bone with no
// triangles) whose meshes keep their CPU geometry: which triangles make which piece, pieces held on
// the animated bones, released, thrown and written back into the bones, the bounds while they fly,
// a scaled entity, and the description.
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {
namespace breakable_mesh_test {

using game::BreakableMeshPart;
using game::Handle;
using game::InvalidHandle;

// Each vertex is 24 bytes of floats followed by 8 bytes of blend data. made_tube writes at offsets
// 0 and 24 by hand, so this size has to change together with those offsets.
constexpr u32 kVertexSize = 32;

// One vertex of a hand-made mesh: its position and its first blend index (a palette slot).
struct Corner {
    // Position in the model space of the rest pose, since the corners are built from the
    // skeleton's model_rest transforms.
    Vector3 p;
    // Not a bone index: the element's bone list turns it into one. With a list of {2, 0}, slot 0
    // means bone 2 and slot 1 means bone 0.
    u8 slot;
};

// Compares the distance between the points, not each component, and a distance equal to tol still
// counts as near.
bool near(const Vector3& a, const Vector3& b, f32 tol = 1e-3f)
{
    return (a - b).length() <= tol;
}

// Lets a loop over 0, 1 and 2 check a box side by side; every k other than 0 and 1 reads z.
f32 axis(const Vector3& v, int k)
{
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

::testing::AssertionResult same_xform(const Matrix4& a, const Matrix4& b, f32 tol = 1e-3f)
{
    // Stops at the first differing element and puts its index and both values in the message, so a
    // failure shows whether rotation or translation went wrong.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

// Reads the speed straight from the Bullet body, so tests can check a throw before any step has
// let gravity or damping change it.
Vector3 velocity_of(const phys::RigidBody* body)
{
    const btVector3 v = body->bt_body()->getLinearVelocity();
    return Vector3(v.x(), v.y(), v.z());
}

// The cast is unchecked, so pass only a shape known to be a convex hull, such as an entry of a
// part's _shape that is not null.
const btConvexHullShape* hull_of(const phys::CollisionShape* s)
{
    return static_cast<const btConvexHullShape*>(s->bt_shape());
}

// Gives each test a running physics world, the rig and its meshes in a freshly loaded package, and
// the "breaks" type. The derived fixtures change the world's settings or add description helpers
// without repeating this setup.
class BreakableMesh : public MeshParts {
protected:
    // The world runs and the part class is provided before the base fixture sets up and before a
    // type naming BreakableMesh is defined. load_rig comes ahead of ensure because "breaks" refers
    // to a mesh in that package.
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        // world_node() is virtual and is called from SetUp, not from a constructor, so a derived
        // fixture's settings reach the world before it starts.
        ASSERT_TRUE(phys::world()->start(world_node()));
        game::ProvideBreakableMeshPartClass();
        MeshParts::SetUp();
        load_rig();
        ensure("breaks", {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"tube.skmesh\"",
                          "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
        forget();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the base fixture is torn down while the physics world still
        // runs, and the world stops last.
        MeshParts::TearDown();
        phys::world()->stop();
    }
    // The physics world's settings: none here.
    virtual const da::Node* world_node() { return nullptr; }

    // The skeleton "chain.skel" and the meshes on it, all but "plain.skmesh" keeping their CPU
    // copies: "tube.skmesh" (and "plain.skmesh") a tube along root, arm and hand; "split.skmesh"
    // two triangles over a palette (hand, root); "many<N>.skmesh" N triangles on the arm.
    void load_rig()
    {
        // One unit up and a turn of 0.4 radians about z, used for both arm and hand. The turns add
        // up along the chain, so a bone's rest axes differ from the model's and a mix-up of the
        // two spaces shows in the results.
        const Matrix4 step = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(0.4f));
        // The returned indices are asserted because the rest of the tests address bones by number:
        // 0 root, 1 arm, 2 hand, 3 spare. A parent has to be added before its children, as they
        // name it by index.
        ASSERT_EQ(skeleton.add_bone("root", -1, Matrix4()), 0);
        ASSERT_EQ(skeleton.add_bone("arm", 0, step), 1);
        ASSERT_EQ(skeleton.add_bone("hand", 1, step), 2);
        ASSERT_EQ(skeleton.add_bone("spare", 0, Matrix4::make_translation(1, 0, 0)), 3);
        Array<u8> skel;
        ASSERT_TRUE(skeleton.write(skel));
        // The spare bone is left out of the tube, so it gets no triangles and its entries in the
        // part's arrays are expected to stay null.
        const u32 chain[3] = {0, 1, 2};
        viz3::SkinnedTube chain_tube;
        ASSERT_TRUE(viz3::make_skinned_tube(skeleton, chain, 3, 0.2f, 8, 2, 1.0f, chain_tube));
        // The flag is switched between the two writes, so "tube.skmesh" and "plain.skmesh" have
        // the same geometry and differ in whether they keep CPU copies. Moving either assignment
        // past its add_mesh call would swap or merge the two cases.
        chain_tube.cpu_copies = true;
        const std::vector<u8> preset = record_of(desc("bm_preset", "mp_skin"));
        rc::PackageWriter w;
        ASSERT_TRUE(w.add_record("MeshSkeleton", "chain.skel", 5, skel.data(), skel.count()));
        add_mesh(w, "tube.skmesh", chain_tube, preset);
        chain_tube.cpu_copies = false;
        add_mesh(w, "plain.skmesh", chain_tube, preset);
        // The first triangle's first corner is on the hand, its other two on the root.
        const Vector3 a = skeleton.model_rest(2).get_translation(), r = skeleton.model_rest(0).get_translation();
        // The palette runs against the bone order on purpose. Slot 0 leads to bone 2 and slot 1 to
        // bone 0; code that took slots for bone numbers would put the second triangle on the arm,
        // which the split test expects to be empty.
        viz3::SkinnedTube split = made_tube(chain_tube,
                                            {{a + Vector3(0.1f, 0, 0), 0},
                                             {r + Vector3(0, 0, 0.1f), 1},
                                             {r + Vector3(0.1f, 0, 0), 1},
                                             {r + Vector3(0, 0.1f, 0), 1}},
                                            {0, 1, 2, 1, 2, 3}, {2, 0});
        add_mesh(w, "split.skmesh", split, preset);
        // Three corners per triangle give 1365 points for 455 triangles and 1368 for 456: exactly
        // at the piece's limit and one triangle past it.
        for (u32 n : {455u, 456u})
            add_mesh(w, ("many" + std::to_string(n) + ".skmesh").c_str(), many_triangles(chain_tube, n), preset);
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        // A package stays listed once loaded while its classes come and go with each test: every
        // test loads its own.
        static u32 loads = 0;
        const std::string name = "BreakableRig" + std::to_string(++loads);
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, name.c_str()));
        packages.push_back(name);
    }
    // Writes a mesh of one part with one skin and a raw preset, bound to the skeleton by name. It
    // is a void function because the fatal gtest assertions return without a value.
    static void add_mesh(rc::PackageWriter& w, const char* name, const viz3::SkinnedTube& t,
                         const std::vector<u8>& preset)
    {
        viz3::SkeletalMeshWriter mw;
        const i32 p = mw.add_part("body", t.source());
        ASSERT_GE(p, 0);
        ASSERT_TRUE(mw.add_skin(u32(p), "default"));
        ASSERT_TRUE(mw.add_raw_preset(u32(p), preset.data(), u32(preset.size())));
        mw.set_skeleton("chain.skel");
        mw.set_bounds(t.sphere(), t.box);
        Array<u8> mesh;
        ASSERT_TRUE(mw.write(mesh));
        ASSERT_TRUE(w.add_record("SkeletalMesh3", name, 9, mesh.data(), mesh.count()));
    }
    // A mesh of the given corners and triangles over the palette, in the layout of like.
    static viz3::SkinnedTube made_tube(const viz3::SkinnedTube& like, const std::vector<Corner>& corners,
                                       const std::vector<u16>& indices, const std::vector<u32>& palette)
    {
        // Takes only the vertex layout from the example mesh. CPU copies are switched on here
        // whatever the example had, which matters because load_rig has already cleared the flag on
        // chain_tube.
        viz3::SkinnedTube t;
        t.layout = like.layout;
        t.cpu_copies = true;
        t.vertex_count = u32(corners.size());
        t.vertices.resize(t.vertex_count * kVertexSize);
        for (u32 i = 0; i < t.vertex_count; ++i) {
            u8* at = t.vertices.data() + i * kVertexSize;
            // Position first, then the constant (0, 1, 0), filling the 24 bytes ahead of the blend
            // data.
            const f32 f[6] = {corners[i].p.x, corners[i].p.y, corners[i].p.z, 0, 1, 0};
            std::memcpy(at, f, sizeof(f));
            // The full weight of 255 sits on the first influence and the corner's slot is the
            // first index, so each vertex follows a single bone.
            const u8 blend[8] = {255, 0, 0, 0, corners[i].slot, 0, 0, 0};
            std::memcpy(at + 24, blend, sizeof(blend));
            const AABB dot = AABB::from_center_extents(corners[i].p, Vector3());
            // The first corner starts the box rather than being merged into it; otherwise the box
            // would also take in whatever a default one covers.
            if (i == 0)
                t.box = dot;
            else
                t.box.merge(dot);
        }
        t.indices.append(u32(indices.size()), indices.data());
        // A single element covers all the indices and carries the palette, so a slot means the
        // same bone throughout the mesh.
        viz3::Mesh::Element e;
        e.triangle_count = u32(indices.size() / 3);
        for (u32 b : palette)
            e.bones.push_back(b);
        t.elements.push_back(e);
        return t;
    }
    // n small triangles spread on a sphere about the arm's origin, all on the arm.
    viz3::SkinnedTube many_triangles(const viz3::SkinnedTube& like, u32 n) const
    {
        // Centred on the arm's rest origin, so the points surround the bone that carries them.
        const Vector3 c = skeleton.model_rest(1).get_translation();
        std::vector<Corner> corners;
        std::vector<u16> indices;
        for (u32 i = 0; i < n; ++i) {
            // The half step keeps z off the poles: with n = 455 it runs from about -0.998 to
            // 0.998, so ring never becomes zero and the points do not gather on the axis. The
            // angle grows by 0.37 radians a triangle, which winds them into a spiral.
            const f32 a = 0.37f * f32(i), z = -1.0f + 2.0f * (f32(i) + 0.5f) / f32(n);
            const f32 ring = std::sqrt(1.0f - z * z);
            const Vector3 p = c + Vector3(ring * std::cos(a), z, ring * std::sin(a)) * 0.3f;
            // Each triangle gets three corners of its own and shares none, so the mesh has exactly
            // 3n vertices and the point count of the piece can be predicted.
            for (const Vector3& d : {Vector3(), Vector3(0.01f, 0, 0), Vector3(0, 0.01f, 0)}) {
                indices.push_back(u16(corners.size()));
                corners.push_back({p + d, 0});
            }
        }
        // The palette holds just bone 1, so slot 0, given to every corner above, is the arm.
        return made_tube(like, corners, indices, {1});
    }

    // Prototypes outlive the test: each type is registered by the first test that needs it.
    void ensure(const char* type, const std::vector<std::string>& parts)
    {
        // A name that is already registered keeps its first part list and the new one is ignored.
        // Tests with different parts therefore need different type names.
        if (!game::HasPrototype(type))
            define(type, parts);
    }
    static BreakableMeshPart* record(Handle entity)
    {
        // Resolved through the handle of the part with id "break", so each type used with this
        // helper has to give its BreakableMesh part that id.
        return game::BreakableMeshPartClass::resolve(part(entity, "break"));
    }
    static viz3::SkeletalMeshNode* node(Handle entity) { return skm(entity, "mesh"); }
    // Spawns the type and builds its pieces.
    Handle built(const char* type, const Matrix4& at = Matrix4())
    {
        // Checked with EXPECT because gtest's fatal assertions cannot be used in a function that
        // returns a value; on failure the test goes on with an invalid handle.
        const Handle e = spawn(type, at);
        EXPECT_NE(e, InvalidHandle);
        // Spawning alone makes no pieces; the test asks for them here, while the mesh still has
        // its rest pose.
        BreakableMeshPart::build_bodies(part(e, "break"));
        return e;
    }
    // Each piece's pose against the node's world matrix times its bone's model-space transform.
    static void expect_pieces_on_bones(Handle e)
    {
        // Works for held and released pieces alike: held ones should have taken the bone's pose,
        // released ones should have given it theirs. Either way the two must agree.
        BreakableMeshPart* r = record(e);
        viz3::SkeletalMeshNode* m = node(e);
        for (u32 b = 0; b < r->_body.count(); ++b) {
            // Bones without triangles have no body and are passed over, so a test that needs a
            // certain piece must check for it separately.
            if (r->_body[b] == nullptr)
                continue;
            Matrix4 expected = Matrix4::multiplied(m->world_matrix(), m->skeleton()->full_part_xform(b));
            // The piece's pose is compared without scale, so on an entity scaled by two the factor
            // is taken out of the expected matrix first.
            expected.extract_scale();
            EXPECT_TRUE(same_xform(r->_body[b]->get_xform(), expected)) << "bone " << b;
        }
    }
    // The hull points of the bone's piece, in order, lie on those vertices of the drawn mesh.
    static void expect_hull_on_vertices(Handle e, u32 bone, std::initializer_list<u32> vertices)
    {
        // Compares two routes to the same world point: the raw mesh position through the node's
        // world matrix, and the hull point through the body's pose. The mesh positions are not
        // skinned here, so this holds only while the bones are at rest.
        const BreakableMeshPart* r = record(e);
        viz3::MeshCpuGeometry g;
        ASSERT_TRUE(node(e)->mesh_data(0, g));
        const btConvexHullShape* hull = hull_of(r->_shape[bone]);
        ASSERT_EQ(hull->getNumPoints(), i32(vertices.size()));
        const btVector3* points = hull->getUnscaledPoints();
        // Bullet keeps a hull's points unscaled and its scaling apart. The two are multiplied
        // below before the body's pose is applied, or the check would fail on a scaled entity.
        const btVector3 scale = hull->getLocalScaling();
        const Matrix4 world = node(e)->world_matrix();
        const Matrix4 body = r->_body[bone]->get_xform();
        u32 k = 0;
        for (u32 v : vertices) {
            // Positions are packed as three floats per vertex, apart from the 32-byte vertices the
            // mesh was made from.
            const f32* p = g.positions + v * 3;
            const Vector3 on_mesh = Vector3::transformed(Vector3(p[0], p[1], p[2]), world);
            const btVector3 q = points[k++] * scale;
            const Vector3 on_piece = Vector3::transformed(Vector3(q.x(), q.y(), q.z()), body);
            EXPECT_TRUE(near(on_piece, on_mesh)) << "bone " << bone << " vertex " << v;
        }
    }
    static void frame(u32 n = 1)
    {
        // Entities update before physics in each round, so held pieces take the bones' new pose
        // before the step writes poses back. The same sixtieth of a second is given in seconds to
        // the first and in milliseconds to the second.
        for (u32 i = 0; i < n; ++i) {
            game::UpdateEntities(1.0f / 60.0f);
            phys::world()->update(1000.0f / 60.0f);
        }
    }

    // Kept as a member because its rest transforms are read again after the skeleton has been
    // written, to place the corners of the hand-made meshes.
    viz3::MeshSkeletonWriter skeleton;
};

TEST_F(BreakableMesh, every_bone_with_triangles_becomes_one_kinematic_marked_piece_on_its_bone)
{
    // Counted relative to the bodies that exist already, so the test does not depend on the world
    // being empty.
    const u32 bodies_before = phys::RigidBody::body_count();
    const Handle e = built("breaks", Matrix4::make_translation(3, 0, 0));
    BreakableMeshPart* r = record(e);
    ASSERT_NE(r, nullptr);
    // The arrays have an entry for each bone, the spare included, so that a bone's number is also
    // its piece's index.
    ASSERT_EQ(r->_body.count(), 4u);
    ASSERT_EQ(r->_shape.count(), 4u);
    for (u32 b = 0; b < 3; ++b) {
        ASSERT_NE(r->_body[b], nullptr) << b;
        EXPECT_EQ(r->_body[b]->body_type(), phys::RigidBody::bodyKinematic);
        EXPECT_EQ(r->_body[b]->owner_kind(), u32(phys::OwnerRigidBody));
        // The part's handle and the bone number together let code that meets a body find its way
        // back to the piece.
        EXPECT_EQ(r->_body[b]->userdata(0), part(e, "break"));
        EXPECT_EQ(r->_body[b]->userdata(1), b);
        EXPECT_EQ(r->_body[b]->motion_listener(), r);
    }
    EXPECT_EQ(r->_shape[3], nullptr);
    EXPECT_EQ(r->_body[3], nullptr);
    EXPECT_EQ(phys::RigidBody::body_count(), bodies_before + 3);
    EXPECT_FALSE(node(e)->skeleton()->motive_correction());
    expect_pieces_on_bones(e);

    // A second build changes nothing.
    const std::vector<phys::RigidBody*> first(r->_body.begin(), r->_body.end());
    // Comparing pointers as well as the count catches a rebuild that frees three bodies and makes
    // three new ones, which the count alone would miss.
    BreakableMeshPart::build_bodies(part(e, "break"));
    EXPECT_EQ(std::vector<phys::RigidBody*>(r->_body.begin(), r->_body.end()), first);
    EXPECT_EQ(phys::RigidBody::body_count(), bodies_before + 3);

    game::KillEntity(e);
    // The count is read after an update that follows the kill; the zero time step keeps anything
    // else from moving on.
    game::UpdateEntities(0.0f);
    EXPECT_EQ(phys::RigidBody::body_count(), bodies_before);
}

TEST_F(BreakableMesh, a_triangle_goes_wholly_to_the_bone_of_its_first_corner_through_the_palette)
{
    ensure("split", {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"split.skmesh\"",
                     "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
    // Away from the origin, so that a hull point left in model space would miss its vertex.
    const Handle e = built("split", Matrix4::make_translation(0, 2, 0));
    BreakableMeshPart* r = record(e);
    ASSERT_EQ(r->_shape.count(), 4u);
    // Slot 0 is the hand, slot 1 the root; the arm and the spare carry nothing.
    EXPECT_EQ(r->_shape[1], nullptr);
    EXPECT_EQ(r->_shape[3], nullptr);
    ASSERT_NE(r->_shape[2], nullptr);
    ASSERT_NE(r->_shape[0], nullptr);
    ASSERT_EQ(hull_of(r->_shape[2])->getNumPoints(), 3);
    ASSERT_EQ(hull_of(r->_shape[0])->getNumPoints(), 3);
    // The hand's hull holds the triangle's two root corners too, and every hull point sits on its
    // mesh vertex in the world while the mesh rests (the hand's bind is turned by 0.8 radians).
    expect_hull_on_vertices(e, 2, {0, 1, 2});
    // Vertices 1 and 2 belong to both triangles and so appear in both hulls; a shared vertex is
    // not given to one piece alone.
    expect_hull_on_vertices(e, 0, {1, 2, 3});
}

TEST_F(BreakableMesh, a_piece_stops_at_its_point_limit)
{
    const struct {
        u32 triangles;
        bool cut;
    } cases[] = {{455, false}, {456, true}};
    for (const auto& c : cases) {
        const std::string type = "many" + std::to_string(c.triangles);
        ensure(type.c_str(), {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"" + type + ".skmesh\"",
                              "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
        forget();
        const Handle e = built(type.c_str());
        BreakableMeshPart* r = record(e);
        // Both meshes end with the same number of points, so the log message is what tells a mesh
        // that just fits from one that was cut.
        ASSERT_NE(r->_shape[1], nullptr) << c.triangles;
        EXPECT_EQ(hull_of(r->_shape[1])->getNumPoints(), i32(BreakableMeshPart::MaxPiecePoints)) << c.triangles;
        EXPECT_EQ(logged("stops at 1365 points"), c.cut) << c.triangles;
    }
}

TEST_F(BreakableMesh, held_pieces_follow_the_animated_bones)
{
    const Handle e = built("breaks", Matrix4::make_translation(0, 0, -2));
    viz3::SkeletalMeshNode* m = node(e);
    // The arm's pose is set relative to the root. The hand is not set at all, yet its piece must
    // move too because its bone hangs from the arm.
    const Matrix4 arm = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_x(0.7f));
    // The second turn shows that the pieces follow each new pose and do not keep the first one.
    for (f32 turn : {0.3f, -0.5f}) {
        m->set_part_xform(1, Matrix4::multiplied(arm, Matrix4::rotation_z(turn)));
        game::UpdateEntities(1.0f / 60.0f);
        expect_pieces_on_bones(e);
        // The write-back of the physics step gives the bones what they had.
        const Matrix4 before = m->skeleton()->local_part_xform(1);
        phys::world()->update(1000.0f / 60.0f);
        EXPECT_TRUE(same_xform(m->skeleton()->local_part_xform(1), before)) << turn;
    }
}

TEST_F(BreakableMesh, released_pieces_move_the_bones_parent_relative_and_bound_the_mesh)
{
    const Handle e = built("breaks", Matrix4::make_translation(10, 0, 0));
    BreakableMeshPart* r = record(e);
    viz3::SkeletalMeshNode* m = node(e);
    // Remembered before release so the write-back can be shown to leave a bone without a piece
    // alone.
    const Matrix4 spare = m->skeleton()->local_part_xform(3);
    BreakableMeshPart::set_body_state(part(e, "break"), true);
    for (u32 b = 0; b < 3; ++b)
        EXPECT_EQ(r->_body[b]->body_type(), phys::RigidBody::bodyDynamic);
    // Thrown from the arm's piece: that one gets no speed, the others leave at 4.
    const Vector3 centre = r->_body[1]->get_xform().get_translation();
    BreakableMeshPart::explode(part(e, "break"), centre, 4.0f);
    for (u32 b = 0; b < 3; ++b) {
        const Vector3 away = r->_body[b]->get_xform().get_translation() - centre;
        const Vector3 v = velocity_of(r->_body[b]);
        if (b == 1) {
            EXPECT_TRUE(near(v, Vector3(), 1e-6f));
        } else {
            EXPECT_NEAR(v.length(), 4.0f, 1e-3f) << b;
            // The speed along the line away from the centre equals the whole speed, so no part of
            // it points sideways.
            EXPECT_NEAR(Vector3::dot(v, away) / away.length(), 4.0f, 1e-3f) << b;
        }
    }
    // A third of a second of flight, enough for the arm's piece to move. If the hand's local
    // transform were worked out against the arm's old pose, the hand's bone would end up away from
    // its piece.
    frame(20);
    // Each bone's model-space pose is its piece's, though the hand's parent moved too; the spare
    // bone keeps its own transform.
    expect_pieces_on_bones(e);
    EXPECT_TRUE(same_xform(m->skeleton()->local_part_xform(3), spare));
    // While released the mesh's box takes in the union of the pieces' boxes, which is kept.
    ASSERT_TRUE(r->flags & BreakableMeshPart::HasBounds);
    AABB pieces = r->_body[0]->get_aabb();
    for (u32 b = 1; b < 3; ++b)
        pieces.merge(r->_body[b]->get_aabb());
    // Refreshes the bounds from where the last physics step left the pieces; with a zero time step
    // the pieces themselves stay put.
    game::UpdateEntities(0.0f);
    EXPECT_TRUE(near(r->bounds.min_pt, pieces.min_pt, 1e-5f) && near(r->bounds.max_pt, pieces.max_pt, 1e-5f));
    // The entity stands at x = 10 and the throw carries a piece at most about 1.3 units in 20
    // frames. A smaller x would mean a box in local space or one stretched to the origin.
    EXPECT_GT(r->bounds.min_pt.x, 5.0f);
    ASSERT_TRUE(m->has_explicit_bounds());
    const AABB& drawn = m->world_box();
    for (int k = 0; k < 3; ++k) {
        // The drawn box may be larger than the pieces' union but must not cut into it, as
        // otherwise flying pieces could be culled while in view.
        EXPECT_LE(axis(drawn.min_pt, k), axis(pieces.min_pt, k) + 1e-5f) << k;
        EXPECT_GE(axis(drawn.max_pt, k), axis(pieces.max_pt, k) - 1e-5f) << k;
    }

    // Held again, they follow the bones, which keep the pose the pieces left.
    BreakableMeshPart::set_body_state(part(e, "break"), false);
    EXPECT_EQ(r->_body[0]->body_type(), phys::RigidBody::bodyKinematic);
    frame(3);
    expect_pieces_on_bones(e);
}

TEST_F(BreakableMesh, push_gives_every_piece_one_velocity_and_a_zero_direction_stops_them)
{
    const Handle e = built("breaks");
    BreakableMeshPart* r = record(e);
    ASSERT_EQ(r->_body.count(), 4u);
    BreakableMeshPart::set_body_state(part(e, "break"), true);
    // The direction of length 2 at speed 3 must give 3, not 6, so its length does not count. The
    // second case starts with the pieces still moving from the first, which shows that a push
    // replaces the velocity and does not add to it.
    const struct {
        Vector3 direction;
        f32 speed;
        Vector3 velocity;
    } cases[] = {{Vector3(0, 0, 2), 3.0f, Vector3(0, 0, 3)}, {Vector3(), 5.0f, Vector3()}};
    for (const auto& c : cases) {
        BreakableMeshPart::push(part(e, "break"), c.direction, c.speed);
        for (u32 b = 0; b < 3; ++b)
            EXPECT_TRUE(near(velocity_of(r->_body[b]), c.velocity, 1e-4f)) << b;
    }
}

TEST_F(BreakableMesh, on_an_entity_scaled_by_two_the_hulls_scale_and_the_bones_stay_rigid_on_their_pieces)
{
    // The scale applies before the move, so the entity stands at height 4 and not at 8.
    const Matrix4 at = Matrix4::multiplied(Matrix4::make_translation(0, 4, 0), Matrix4::scaling(2, 2, 2));
    ensure("split2", {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"split.skmesh\"",
                      "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
    const Handle e = built("split2", at);
    viz3::SkeletalMeshNode* m = node(e);
    ASSERT_NEAR(m->world_matrix().get_scale().x, 2.0f, 1e-5f);
    // The hand's scaled hull lies on its drawn corners.
    expect_hull_on_vertices(e, 2, {0, 1, 2});
    BreakableMeshPart::set_body_state(part(e, "break"), true);
    BreakableMeshPart::push(part(e, "break"), Vector3(1, 0, 0), 2.0f);
    frame(15);
    expect_pieces_on_bones(e);
    // Root and hand are the two bones with pieces in this mesh. Taking a rigid piece back through
    // a world matrix scaled by two would leave a scale of 0.5 in the bone, so the write-back has
    // to drop it.
    for (u32 b : {0u, 2u}) {
        const Vector3 s = m->skeleton()->full_part_xform(b).get_scale();
        EXPECT_TRUE(near(s, Vector3(1, 1, 1), 1e-4f)) << b;
    }
}

TEST_F(BreakableMesh, without_a_mesh_geometry_or_target_nothing_is_built_and_every_operation_is_safe)
{
    // One mesh is drawn but has no CPU geometry to cut up, the other is not there at all; the log
    // text tells the two apart.
    const struct {
        const char* type;
        const char* mesh_part;
        const char* logged_text;
    } cases[] = {
        {"no_copy", "rc_name:s = \"plain.skmesh\"", "keeps no copy"},
        {"no_mesh", "rc_name:s = \"\"", "no skeletal mesh"},
    };
    for (const auto& c : cases) {
        ensure(c.type, {std::string("id:s = \"mesh\" type:s = \"SkeletalMesh\" ") + c.mesh_part,
                        "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
        forget();
        const Handle e = built(c.type);
        const Handle p = part(e, "break");
        EXPECT_TRUE(logged(c.logged_text)) << c.type;
        EXPECT_EQ(record(e)->_body.count(), 0u) << c.type;
        // Release, throw, push and two frames all run on empty piece arrays, and none of them may
        // create a piece.
        BreakableMeshPart::set_body_state(p, true);
        BreakableMeshPart::explode(p, Vector3(), 1.0f);
        BreakableMeshPart::push(p, Vector3(0, 1, 0), 1.0f);
        frame(2);
        EXPECT_EQ(record(e)->_body.count(), 0u) << c.type;
    }
    ensure("no_target", {"id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"missing\""});
    const Handle e = built("no_target");
    // The target names a part the entity does not have. built() has already asked for the pieces,
    // so the empty array is the result of that request.
    EXPECT_EQ(record(e)->target, InvalidHandle);
    EXPECT_EQ(record(e)->_body.count(), 0u);
    BreakableMeshPart::build_bodies(InvalidHandle);
}

TEST_F(BreakableMesh, a_mesh_loaded_after_the_part_is_asked_for_again_and_breaks)
{
    ensure("late", {"id:s = \"mesh\" type:s = \"SkeletalMesh\"",
                    "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\""});
    const Handle e = spawn("late");
    BreakableMeshPart* r = record(e);
    EXPECT_EQ(r->mesh, nullptr);
    // One update passes with the mesh still missing, so the part has to keep asking and not give
    // up after its first failed try.
    game::UpdateEntities(1.0f / 60.0f);
    skm(e, "mesh")->load_mesh("tube.skmesh", Matrix4(), game::GetEntityNode(e), entity_scene());
    game::UpdateEntities(1.0f / 60.0f);
    // The update picks up the mesh node but the pieces still wait for an explicit build, as with a
    // mesh present from the start.
    EXPECT_EQ(r->mesh, node(e));
    BreakableMeshPart::build_bodies(part(e, "break"));
    EXPECT_EQ(r->_body.count(), 4u);
    EXPECT_NE(r->_body[0], nullptr);
}

// ---- the collision filter of the pieces ----

// Pieces whose description has an empty group went back into the world on release with the
// library's default filter for a zero word, not with the description's own bits.
class BreakableMeshFilter : public BreakableMesh {
protected:
    // Replaces the empty settings of the base fixture, so the names "solid" and "debris" stand for
    // real groups in the descriptions below.
    const da::Node* world_node() override
    {
        return parse_block("PhysWorld { collision-group-list { group { name = \"solid\" } "
                           "group { name = \"debris\" } } }\n",
                           "PhysWorld");
    }
    static std::pair<u32, u32> proxy_filter(const phys::RigidBody* body)
    {
        const btBroadphaseProxy* proxy = body->bt_body()->getBroadphaseHandle();
        // A body that is not in the world has no broadphase proxy. The marker pair then makes the
        // comparison fail with a recognisable value where reading the proxy would crash.
        return proxy != nullptr ? std::make_pair(u32(proxy->m_collisionFilterGroup), u32(proxy->m_collisionFilterMask))
                                : std::make_pair(0xDEADu, 0xDEADu);
    }
};

TEST_F(BreakableMeshFilter, released_pieces_enter_the_world_with_exactly_the_descriptions_bits)
{
    const u32 solid = da::TagSet::parse("CollisionGroup", "solid");
    const u32 debris = da::TagSet::parse("CollisionGroup", "debris");
    const u32 every = da::TagSet::parse("CollisionGroup", "*");
    // The cases rest on this: were a bit zero or both the same, the expected pairs would no longer
    // tell the description's filter from an empty one.
    ASSERT_TRUE(solid != 0 && debris != 0 && solid != debris && (every & (solid | debris)) == (solid | debris));
    // The words Bullet gives a body that is added without a filter: its default group and a mask
    // with every bit set.
    const std::pair<u32, u32> bullet_default{u32(btBroadphaseProxy::DefaultFilter), u32(btBroadphaseProxy::AllFilter)};
    const struct {
        const char* type;
        const char* body;
        // Held and released differ as soon as either word is empty: "debris" with an empty mask is
        // held with Bullet's whole default pair, then released with {debris, 0}. With both words
        // set the two states match.
        std::pair<u32, u32> held, released;
    } cases[] = {
        // The description's defaults: no group bit, every group in the mask.
        {"filter_default", "", bullet_default, {0u, every}},
        {"filter_no_mask", "body { group:s = \"debris\" mask:s = \"\" }", bullet_default, {debris, 0u}},
        {"filter_both", "body { group:s = \"debris\" mask:s = \"solid\" }", {debris, solid}, {debris, solid}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ensure(c.type, {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"tube.skmesh\"",
                        std::string("id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\" ") + c.body});
        const Handle e = built(c.type);
        const Handle p = part(e, "break");
        BreakableMeshPart* r = record(e);
        ASSERT_NE(r->_body[0], nullptr);
        // Read straight after the build, before a frame or a release could put the body back into
        // the world with other bits.
        EXPECT_EQ(proxy_filter(r->_body[0]), c.held);
        BreakableMeshPart::set_body_state(p, true);
        for (u32 b = 0; b < 3; ++b)
            EXPECT_EQ(proxy_filter(r->_body[b]), c.released) << b;
        // Held again and let go once more, they keep the description's bits.
        BreakableMeshPart::set_body_state(p, false);
        // Lets the pieces take part in entity updates and physics steps while held, so the second
        // release does not merely repeat the first.
        frame(2);
        BreakableMeshPart::set_body_state(p, true);
        EXPECT_EQ(proxy_filter(r->_body[1]), c.released);
        EXPECT_EQ(r->_body[1]->body_type(), phys::RigidBody::bodyDynamic);
    }
}

TEST_F(BreakableMeshFilter, released_default_pieces_pass_through_the_ground_that_held_them_up)
{
    // With no group bit a released piece collides with nothing: the debris falls through the
    // floor and no ray finds it.
    std::unique_ptr<phys::CollisionShape> slab(
        phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(20, 0.5f, 20)));
    // The object uses the slab's shape without owning it, so it is destroyed at the end of the
    // test, before the unique_ptr frees the shape. The checks in between use EXPECT so that this
    // line is still reached when one fails.
    phys::CollisionObject* ground = phys::CollisionObject::create(slab.get(), 0, 0);
    ground->set_position(0, -0.5f, 0);
    const Handle e = built("breaks");
    BreakableMeshPart* r = record(e);
    BreakableMeshPart::set_body_state(part(e, "break"), true);
    // A second and a half of falling, about 11 units at the default gravity of 9.86 if damping is
    // left out. The highest piece starts near 1.9, so every piece has time to pass -2, which lies
    // below the slab.
    frame(90);
    for (u32 b = 0; b < 3; ++b)
        EXPECT_LT(r->_body[b]->get_xform().get_translation().y, -2.0f) << b;
    phys::CollisionObject::destroy(ground);
}

// ---- the description ----

class BreakableMeshDesc : public BreakableMesh {
protected:
    using Desc = BreakableMeshPart::Desc;
    const Desc* read(const std::string& members)
    {
        // Wraps the members in a part node and adds it to the class, which keeps the description;
        // the caller gets a pointer into it and does not free it.
        const da::Node* n = parse_block("part { type:s = \"BreakableMesh\" " + members + " }\n", "part");
        EXPECT_NE(n, nullptr);
        const i32 uid = cls().add_desc(n);
        EXPECT_GE(uid, 0);
        return uid >= 0 ? cls().desc(u32(uid)) : nullptr;
    }
    static game::BreakableMeshPartClass& cls() { return game::BreakableMeshPartClass::instance(); }
};

TEST_F(BreakableMeshDesc, defaults_fill_what_the_node_leaves_out_and_return_on_reload)
{
    // Stays in use after a second description is added, so adding one must not move those already
    // there.
    const Desc* d = read("");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->target.c_str(), "");
    EXPECT_EQ(d->body.group.mask(), 0u);
    EXPECT_NE(d->body.mask.mask(), 0u);
    EXPECT_FLOAT_EQ(d->body.gravity, 9.86f);
    EXPECT_FLOAT_EQ(d->body.linear_damping, 0.1f);
    EXPECT_FLOAT_EQ(d->body.angular_damping, 0.1f);
    EXPECT_FLOAT_EQ(d->body.friction, 0.1f);
    EXPECT_FLOAT_EQ(d->body.restitution, 0.5f);

    // An empty mask that is written out must stay empty, whereas one left out gets the default.
    // The gravity in the unrelated block "other" must not reach the body, which keeps 9.86.
    const Desc* partial = read("target:s = \"mesh\" body { friction = 0.75 mask:s = \"\" } other { gravity = 1 }");
    ASSERT_NE(partial, nullptr);
    EXPECT_STREQ(partial->target.c_str(), "mesh");
    EXPECT_FLOAT_EQ(partial->body.friction, 0.75f);
    EXPECT_EQ(partial->body.mask.mask(), 0u);
    EXPECT_FLOAT_EQ(partial->body.gravity, 9.86f);
    EXPECT_FLOAT_EQ(partial->body.restitution, 0.5f);

    // The last description added, the one partial points to. The reload fills that same object, so
    // the old pointer shows the new values.
    const u32 uid = cls().desc_count() - 1;
    ASSERT_TRUE(cls().reload_desc(uid, parse_block("part { type:s = \"BreakableMesh\" }\n", "part")));
    EXPECT_STREQ(partial->target.c_str(), "");
    EXPECT_FLOAT_EQ(partial->body.friction, 0.1f);
    EXPECT_EQ(partial->body.mask.mask(), d->body.mask.mask());
}

TEST_F(BreakableMeshDesc, paths_reach_the_body_members_and_a_long_target_keeps_its_whole_hash)
{
    const std::string id = "a_skeletal_mesh_part_id_longer_than_the_kept_text";
    const Desc* d = read("target:s = \"" + id + "\"");
    ASSERT_NE(d, nullptr);
    // The kept text ends after 27 characters, yet the name still equals a ShortName made from the
    // full id, so parts should be matched by comparing names and not their text.
    EXPECT_EQ(std::string(d->target.c_str()), id.substr(0, 27));
    EXPECT_EQ(d->target, ShortName(id.c_str()));
    // The description is handed out as const; the cast is needed to change it through its data
    // object.
    Desc* edit = const_cast<Desc*>(d);
    da::DataObject* o = da::TypeOf<Desc>::data_object(edit);
    ASSERT_NE(o, nullptr);
    // The dotted path goes through the nested body block, and the change is visible at once
    // through d because the data object writes to the description itself.
    EXPECT_TRUE(o->set_float("body.restitution", 0.25f));
    EXPECT_FLOAT_EQ(d->body.restitution, 0.25f);
    // The pieces take the description's restitution.
    ensure("bouncy", {"id:s = \"mesh\" type:s = \"SkeletalMesh\" rc_name:s = \"tube.skmesh\"",
                      "id:s = \"break\" type:s = \"BreakableMesh\" target:s = \"mesh\" body { restitution = 0.25 }"});
    // This type has a description of its own with 0.25 in it, apart from the one edited above, so
    // the value must come from the entity's own node.
    const Handle e = built("bouncy");
    EXPECT_FLOAT_EQ(record(e)->_body[0]->bt_body()->getRestitution(), 0.25f);
}

} // namespace breakable_mesh_test
} // namespace tarnel::test
