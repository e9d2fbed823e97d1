// Entity attachments: the eight-child limit, attaching in place, refused cycles, moving a child
// between parents, sockets through the skeletal-mesh operations, and the attachment transform.
#include "Core/math/Math.h"
#include "Engine/Game/g_PartDesc.h"
#include "g_EntityTestSupport.h"

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Builds small trees of entities and checks parent links, child counts and world positions after
// attaching, moving and killing. A refused attach shows in the log and in links that stay as they
// were. The socket test puts a table of plain callbacks in place of a real mesh, so the way from
// entity to part to mesh to bone runs without a skeleton. The last test checks the transform built
// from a part description, with no entity involved.
class EntityAttach : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_EQ(define("entity\n{\n type:s = \"box\"\n part\n {\n  type:s = \"Light\"\n }\n}\n"), 1);
    }
    // For living handles only: the pool's result is dereferenced without a check.
    static game::Entity& record(Handle h) { return *game::EntityPool::get(h); }
    static void expect_near(const Vector3& a, const Vector3& b)
    {
        // The tolerance is needed because a quarter turn computed from radians does not give exact
        // zeros and ones.
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
};

TEST_F(EntityAttach, the_ninth_child_is_refused)
{
    const Handle parent = spawn("box");
    for (int i = 0; i < 8; ++i)
        game::AttachEntity(parent, spawn("box"));
    const Handle ninth = spawn("box");
    game::AttachEntity(parent, ninth);
    EXPECT_TRUE(logged('E', "can't attach more than 8 entities\n"));
    EXPECT_EQ(record(parent).children.count(), 8u);
    // The refused child stays a root; a parent link without an entry in the parent's list would
    // leave the two sides disagreeing.
    EXPECT_EQ(record(ninth).parent, nullptr);
}

TEST_F(EntityAttach, in_place_keeps_the_world_position_and_plain_attach_makes_the_transform_relative)
{
    Matrix4 turned = Matrix4::multiplied(at(10, 0, 0), Matrix4::rotation_z(Mathf::deg_to_rad(90.0f)));
    const Handle parent = spawn("box", turned);
    const Handle kept = spawn("box", at(3, 4, 5));
    const Handle moved = spawn("box", at(1, 0, 0));
    game::AttachEntityInPlace(parent, kept);
    game::AttachEntity(parent, moved);
    expect_near(position(kept), Vector3(3, 4, 5));
    // The old position now counts in the parent's space: (1, 0, 0) turned by 90 degrees is (0, 1,
    // 0), and adding the parent's 10 along x gives (10, 1, 0).
    expect_near(position(moved), Vector3(10, 1, 0));
    // Moving the parent carries both along and tells the children's parts.
    const size_t before = cls("Light").xforms.size();
    game::SetEntityXform(parent, Matrix4::multiplied(at(20, 0, 0), Matrix4::rotation_z(Mathf::deg_to_rad(90.0f))));
    // The parent keeps its turn and moves 10 along x, so the kept child goes from 3 to 13 and
    // nothing else changes.
    expect_near(position(kept), Vector3(13, 4, 5));
    // One Light part each for the parent and its two children makes three notifications.
    EXPECT_EQ(cls("Light").xforms.size(), before + 3);
}

TEST_F(EntityAttach, attaching_to_itself_or_a_descendant_is_refused)
{
    const Handle a = spawn("box");
    const Handle b = spawn("box");
    const Handle c = spawn("box");
    game::AttachEntity(a, b);
    game::AttachEntity(b, c);
    // Three ways to close a loop: a below itself, a below its grandchild c, and a below its child
    // b by the in-place call. Both attach calls have to make the check.
    game::AttachEntity(a, a);
    game::AttachEntity(c, a);
    game::AttachEntityInPlace(b, a);
    EXPECT_EQ(count('E', "below itself or its descendant"), 3);
    EXPECT_EQ(record(a).parent, nullptr);
    EXPECT_EQ(record(a).children.count(), 1u);
    EXPECT_EQ(record(c).children.count(), 0u);
    game::SetEntityXform(a, at(1, 1, 1)); // the push down the children ends
    // Neither b nor c has an offset of its own, so the position given to a reaches c through b
    // unchanged.
    expect_near(position(c), Vector3(1, 1, 1));
}

TEST_F(EntityAttach, a_child_attached_elsewhere_leaves_its_old_parent_first)
{
    const Handle first = spawn("box", at(5, 0, 0));
    const Handle second = spawn("box", at(0, 5, 0));
    const Handle child = spawn("box", at(1, 1, 1));
    game::AttachEntity(first, child);
    // The first attach made (1, 1, 1) relative to the parent at x = 5, so the child stands at (6,
    // 1, 1) in the world. That is the position the in-place attach must keep, not the one it was
    // spawned with.
    game::AttachEntityInPlace(second, child);
    EXPECT_EQ(record(first).children.count(), 0u);
    EXPECT_EQ(record(second).children.count(), 1u);
    EXPECT_EQ(record(child).parent, &record(second));
    expect_near(position(child), Vector3(6, 1, 1));
    game::KillEntity(first); // nothing of the child is left in the old parent
    EXPECT_TRUE(game::IsEntityAlive(child));
    expect_near(position(child), Vector3(6, 1, 1));
}

struct FakeMesh {
    std::vector<std::string> attached;
};

// The callbacks capture nothing; their state arrives as the void pointer, which must be a FakeMesh
// where it is used. One chain resolves fully: "grip" is socket 0, on bone "arm" with index 3.
// Socket 1 names the bone "none", which gives -1.
game::SkeletalMeshOps fake_mesh_ops()
{
    game::SkeletalMeshOps ops{};
    ops.attach_child_to_bone = [](void* mesh, viz3::Node3D*, const char* name, u32 occurrence, const Matrix4&) {
        static_cast<FakeMesh*>(mesh)->attached.push_back(std::string(name) + "#" + std::to_string(occurrence));
    };
    ops.remove_child = [](void*, viz3::Node3D*) {};
    ops.socket_name = [](void*, u32 socket) { return socket == 0 ? "arm" : "none"; };
    ops.bone_index = [](void*, const char* name) { return std::string(name) == "arm" ? 3 : -1; };
    ops.socket_index = [](void*, const char* name, u32) { return std::string(name) == "grip" ? 0 : -1; };
    // The three offsets lie on different axes, 1 along z, 2 along y and 3 along x, so the combined
    // result shows whether each was applied exactly once.
    ops.socket_xform = [](void*, Matrix4& out, u32) { out = Matrix4::make_translation(0, 0, 1); };
    ops.bone_xform = [](void*, Matrix4& out, i32) { out = Matrix4::make_translation(0, 2, 0); };
    ops.mesh_local_xform = [](void*, Matrix4& out) { out = Matrix4::make_translation(3, 0, 0); };
    return ops;
}

TEST_F(EntityAttach, sockets_go_through_the_skeletal_mesh_part)
{
    // Owned by the fixture: the entities still alive at tear-down reach it.
    classes["SkeletalMesh"] = std::make_unique<FakePartClass>("SkeletalMesh", 22);
    FakePartClass& mesh_class = cls("SkeletalMesh");
    FakeMesh mesh;
    mesh_class.mesh = &mesh;
    // The class must be known before the prototype below names it, as a definition with an unknown
    // part type is refused.
    game::RegisterPartClassDefault(mesh_class);
    const game::SkeletalMeshOps ops = fake_mesh_ops();
    game::set_skeletal_mesh_ops(&ops);
    ASSERT_EQ(
        define("entity\n{\n type:s = \"mech\"\n part\n {\n  type:s = \"SkeletalMesh\"\n  id:s = \"body\"\n }\n}\n"), 1);
    const Handle mech = spawn("mech");
    const Handle plain = spawn("box");
    const Handle gun = spawn("box");

    // A "box" has a Light part only, so the search for a skeletal mesh ends here.
    EXPECT_FALSE(game::AttachEntityToSocket(plain, gun, "grip", 0));
    EXPECT_TRUE(logged('E', "entity doesn't have SkeletalMesh-part, attach failed\n"));
    // A name the skeleton lacks is the mesh's to report; the child counts as attached.
    EXPECT_TRUE(game::AttachEntityToSocket(mech, gun, "nowhere", 1));
    EXPECT_EQ(mesh.attached, std::vector<std::string>{"nowhere#1"});
    EXPECT_EQ(record(mech).children.count(), 1u);
    EXPECT_NE(record(gun).flags & game::Entity::FlagOnSkeletalMesh, 0);

    // One mech has been spawned, so its part is the first living one of this class.
    const Handle part = mesh_class.live[0];
    Matrix4 sockets[2];
    const u32 wanted[2] = {0, 1};
    EXPECT_FALSE(game::GetSkeletalMeshOfPart(part, 2, wanted, sockets)); // socket 1's bone is missing
    // The same list cut to its first entry succeeds, so the failure above came from socket 1
    // alone.
    EXPECT_TRUE(game::GetSkeletalMeshOfPart(part, 1, wanted, sockets));
    expect_near(sockets[0].get_translation(), Vector3(3, 2, 1));
    const char* names[2] = {"grip", "thumb"};
    // Started at 9, a value neither lookup gives, so that an entry left unwritten would show. The
    // call returns how many names were found and writes -1 for a missing one.
    i32 found[2] = {9, 9};
    EXPECT_EQ(game::GetSkeletalMeshOfPartB(part, 2, names, found), 1u);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], -1);
    EXPECT_TRUE(game::AttachEntityToSkeletalMesh(part, game::GetEntityNode(gun), ShortName("body"), "hand", Matrix4()));
    // The part's id is "body", so asking for "legs" ends in the error below, with no node given.
    EXPECT_FALSE(game::AttachEntityToSkeletalMesh(part, nullptr, ShortName("legs"), "hand", Matrix4()));
    EXPECT_TRUE(logged('E', "entity has no SkeletalMesh-part \"legs\", aborting attach\n"));
    // The table is a local of this test, so its address is taken back before the test ends. This
    // also sets up the last case.
    game::set_skeletal_mesh_ops(nullptr);
    // Without the operations nothing hangs on a mesh.
    EXPECT_FALSE(game::AttachEntityToSocket(mech, spawn("box"), "grip", 0));
    EXPECT_TRUE(logged('E', "failed to get skeletal-mesh from SkeletalMesh-part, attach failed\n"));
}

TEST_F(EntityAttach, the_attachment_transform_is_translation_rotations_z_y_x_then_scale)
{
    game::PartDesc desc;
    desc.local_xform.offset = {Vector3(1, 2, 3)};
    desc.local_xform.rotation = {Vector3(0, 0, 90)};
    desc.local_xform.scale = {Vector3(2, 2, 2)};
    Matrix4 m;
    game::AttachmentXform(desc, &m);
    // The scale of 2 does not reach the translation, which comes out as it was given. The rotation
    // is in degrees.
    expect_near(m.get_translation(), Vector3(1, 2, 3));
    // The x axis, scaled by 2, turned a quarter about z.
    expect_near(m.get_axis_x(), Vector3(0, 2, 0));
}

} // namespace
} // namespace tarnel::test
