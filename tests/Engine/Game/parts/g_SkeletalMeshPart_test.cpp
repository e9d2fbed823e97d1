// The SkeletalMesh part on the rig: shared skeletons between a host and its guests, refused
// hosts, queries with and without mesh, bone and socket world transforms, the node operations
// and the attachments other parts make through it.
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_StaticMesh.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace skeletal_mesh_part_test {

using game::Handle;
using game::SkeletalMeshPart;

// Material parameters are passed by address, so the value needs a variable to point to.
const f32 kGlow = 1.0f;
// The id is the host name that the guests below refer to. The text ends without a trailing space,
// so anything appended has to start with one.
const char kRig[] = "type:s = \"SkeletalMesh\" id:s = \"body\" rc_name:s = \"rig.skmesh\"";

// With mesh set, the guest loads a mesh of its own and is drawn with the host's skeleton; without
// it the part only shares the skeleton and has nothing to draw.
std::string guest(const char* id, const char* host, bool mesh)
{
    return std::string("type:s = \"SkeletalMesh\" id:s = \"") + id + "\" host:s = \"" + host + "\"" +
           (mesh ? " rc_name:s = \"rig.skmesh\"" : "");
}

TEST_F(MeshParts, the_mesh_parts_install_the_tracker_and_mesh_operations_of_their_nodes)
{
    // Compares addresses, not behaviour: the table found through the tracker has to be the very
    // one that the skeletal mesh node provides.
    EXPECT_EQ(game::skeletal_tracker_ops(), &game::SkeletalMeshNodeTrackerOps());
    // ... and the calls the vanish effect makes on mesh parts by handle.
    const game::MeshPartOps& ops = game::mesh_part_ops();
    EXPECT_EQ(ops.skeletal_set_mesh_flag, &game::SkeletalMeshPart::set_mesh_flag);
    EXPECT_EQ(ops.static_set_mesh_flag_inverted, &game::StaticMeshPart::set_mesh_flag_inverted);
    EXPECT_NE(ops.skeletal_pass_packets, nullptr);
    EXPECT_NE(ops.static_pass_packets, nullptr);
}

// The trio covers both kinds of guest, one with a mesh and one without, and then takes them apart
// in two steps: first a guest goes while its host lives, then the host goes while a guest lives.
TEST_F(MeshParts, a_host_shares_its_skeleton_with_two_guests_until_it_goes)
{
    define("trio", {kRig, guest("head", "body", true), guest("ghost", "body", false)});
    const Handle e = spawn("trio");
    SkeletalMeshPart* body = skm(e, "body");
    SkeletalMeshPart* head = skm(e, "head");
    SkeletalMeshPart* ghost = skm(e, "ghost");
    ASSERT_TRUE(body && head && ghost);
    viz3::MeshSkeletonObject* shared = body->skeleton();
    ASSERT_NE(shared, nullptr);
    // Just one part owns the shared skeleton. The guests hold the same pointer without owning it,
    // so destroying a guest must not free it.
    EXPECT_TRUE(body->owns_skeleton());
    EXPECT_EQ(head->skeleton(), shared);
    EXPECT_EQ(ghost->skeleton(), shared);
    EXPECT_FALSE(head->owns_skeleton());
    ASSERT_EQ(body->guests.count(), 2u);
    EXPECT_EQ(body->guests[0], head);
    EXPECT_EQ(body->guests[1], ghost);
    // The guests are also the targets of the host's motion array, which is how a composition on
    // the host reaches their skinning. Both lists therefore grow and shrink together.
    ASSERT_EQ(body->motion_array.target_count(), 2u);
    EXPECT_EQ(body->motion_array.object(), body);
    EXPECT_EQ(body->motion_array.pose(), &body->pose);
    // A composition poses the shared skeleton and refreshes the skinning of both guests.
    EXPECT_EQ(ghost->palette_count(), 0u);
    ASSERT_EQ(body->motion_array.add(ani::SkeletalMotionArray::modeOverride, nullptr), 0);
    // The slot above was added without a motion, so nothing overwrites this hand-made change, and
    // the report of that single slot is enough to make the array compose.
    body->pose.set_part(1, Quaternion(), Vector3(5, 0, 0));
    body->motion_array.report(0, 1.0f);
    EXPECT_EQ(shared->local_part_xform(1).get_translation(), Vector3(5, 0, 0));
    // One palette entry for each of the rig's three bones. The ghost gets them too, although it
    // has no mesh.
    EXPECT_EQ(head->palette_count(), 3u);
    EXPECT_EQ(ghost->palette_count(), 3u);
    // Every pose follows the skeleton its part uses.
    for (SkeletalMeshPart* p : {body, head, ghost})
        EXPECT_EQ(p->pose.part_count(), 3u);
    // Queries: the mesh and skeleton only where a mesh is loaded, the array always.
    EXPECT_EQ(query(part(e, "body"), "GetSkeletalMesh"), static_cast<viz3::SkeletalMeshNode*>(body));
    EXPECT_EQ(query(part(e, "body"), "GetHierarchy"), shared);
    EXPECT_EQ(query(part(e, "head"), "GetHierarchy"), shared);
    // The ghost does use the shared skeleton, as checked above, but a part without mesh does not
    // hand it out through queries.
    EXPECT_EQ(query(part(e, "ghost"), "GetSkeletalMesh"), nullptr);
    EXPECT_EQ(query(part(e, "ghost"), "GetHierarchy"), nullptr);
    EXPECT_EQ(query(part(e, "ghost"), "GetSkeletalMotionArray"), &ghost->motion_array);
    EXPECT_EQ(query(part(e, "body"), "GetSomethingElse"), nullptr);
    EXPECT_TRUE(entity_scene()->contains(head));
    EXPECT_FALSE(entity_scene()->contains(ghost));

    // A guest's destruction takes it off its host's lists.
    ASSERT_TRUE(game::RemovePart(e, part(e, "ghost")));
    // The lists are checked with no update in between, so the guest has to sign off from its host
    // as part of the removal itself.
    ASSERT_EQ(body->guests.count(), 1u);
    EXPECT_EQ(body->guests[0], head);
    EXPECT_EQ(body->motion_array.target_count(), 1u);

    // The host's destruction leaves its guest with its mesh but without skeleton or host.
    const Handle head_h = part(e, "head");
    ASSERT_TRUE(game::RemovePart(e, part(e, "body")));
    // The skeleton went with its owner, so any pointer the guest still kept would dangle. Its pose
    // drops to zero bones for the same reason.
    EXPECT_EQ(head->skeleton(), nullptr);
    EXPECT_EQ(head->host_part, nullptr);
    EXPECT_EQ(head->pose.part_count(), 0u);
    EXPECT_NE(query(head_h, "GetSkeletalMesh"), nullptr);
    // The sevens are a marker: both failed lookups below get this matrix, and finding 7 still in
    // m[3] shows that neither wrote to it.
    Matrix4 out = Matrix4::make_translation(7, 7, 7);
    forget();
    EXPECT_FALSE(SkeletalMeshPart::bone_world_xform(head_h, "mid", out));
    // Without a skeleton the bone lookup fails silently, while the socket lookup below logs a
    // warning.
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(SkeletalMeshPart::socket_world_xform(head_h, "grip", 0, out));
    EXPECT_TRUE(logged('W', "mesh has no skeleton, can't get socket-xform"));
    EXPECT_EQ(out.m[3], 7.0f);
    EXPECT_EQ(SkeletalMeshPart::skeleton_lookup(head_h, "barrel"), 0u);
    EXPECT_TRUE(asserts.expressions.empty());
}

// A refused host is not fatal. The part has a mesh of its own in each case, so it falls back to
// owning that mesh's skeleton, as if no host had been named.
TEST_F(MeshParts, hosts_that_are_no_other_skeletal_mesh_part_are_refused)
{
    struct Case {
        const char* host;
        const char* line;
    };
    const Case cases[] = {
        {"nobody", "has no part with id \"nobody\""},
        {"prop", "host \"prop\" is no SkeletalMesh part"},
        {"self", "host \"self\" is the part itself"},
    };
    for (const Case& c : cases) {
        // Each case defines an entity type of its own, named after the host it tries, such as
        // refuse_prop.
        const std::string type = std::string("refuse_") + c.host;
        define(type.c_str(),
               {"type:s = \"StaticMesh\" id:s = \"prop\" rc_name:s = \"tube\"", guest("self", c.host, true)});
        // Empties the log so that a line from the previous case cannot satisfy this one's check.
        forget();
        const Handle e = spawn(type.c_str());
        SkeletalMeshPart* p = skm(e, "self");
        ASSERT_NE(p, nullptr) << c.host;
        EXPECT_TRUE(logged(c.line)) << c.host;
        EXPECT_EQ(p->host_part, nullptr) << c.host;
        EXPECT_NE(p->skeleton(), nullptr) << c.host;
        EXPECT_TRUE(p->owns_skeleton()) << c.host;
        EXPECT_TRUE(p->guests.count() == 0) << c.host;
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MeshParts, a_ninth_guest_is_refused_and_a_guest_of_a_guest_shares_the_root)
{
    // Nine guests, g0 to g8, ask for a host that takes eight, so g8 is the one left over. The part
    // far comes last and names g0, which is itself a guest.
    std::vector<std::string> parts = {kRig};
    for (int i = 0; i < 9; ++i)
        parts.push_back(guest(("g" + std::to_string(i)).c_str(), "body", false));
    parts.push_back(guest("far", "g0", false));
    define("crowd", parts);
    const Handle e = spawn("crowd");
    SkeletalMeshPart* body = skm(e, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->guests.count(), 8u);
    EXPECT_EQ(body->motion_array.target_count(), 8u);
    EXPECT_TRUE(logged("has 8 guests already, not sharing its skeleton"));
    EXPECT_EQ(skm(e, "g8")->host_part, nullptr);
    // This guest was given no mesh, so unlike a refused part with a mesh it has no skeleton to
    // fall back on.
    EXPECT_EQ(skm(e, "g8")->skeleton(), nullptr);
    // The host's list is full, so the guest of a guest is refused as well, not hung on g0.
    EXPECT_EQ(skm(e, "far")->host_part, nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MeshParts, a_guest_of_a_guest_uses_the_root_skeleton_and_loses_it_with_the_root)
{
    define("chain", {kRig, guest("mid", "body", false), guest("far", "mid", true)});
    const Handle e = spawn("chain");
    SkeletalMeshPart* body = skm(e, "body");
    SkeletalMeshPart* far = skm(e, "far");
    ASSERT_TRUE(body && far);
    // The description names mid as the host, but the link is made to the root of the chain. Guests
    // are therefore never nested, and the root's list alone covers all users of its skeleton.
    EXPECT_EQ(far->host_part, body);
    EXPECT_EQ(far->skeleton(), body->skeleton());
    EXPECT_EQ(body->guests.count(), 2u);
    ASSERT_TRUE(game::RemovePart(e, part(e, "body")));
    EXPECT_EQ(far->skeleton(), nullptr);
    // Losing the root takes the skeleton from both guests at once, including the one that had
    // named mid and not the root.
    EXPECT_EQ(skm(e, "mid")->skeleton(), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

// One part names no resource and the other names one that cannot be found; from the outside both
// have to behave alike.
TEST_F(MeshParts, a_part_without_mesh_is_neither_attached_nor_drawn)
{
    define("bare", {"type:s = \"SkeletalMesh\" id:s = \"empty\"",
                    "type:s = \"SkeletalMesh\" id:s = \"lost\" rc_name:s = \"nowhere\""});
    const Handle e = spawn("bare");
    for (const char* id : {"empty", "lost"}) {
        SkeletalMeshPart* p = skm(e, id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_FALSE(p->mesh_loaded()) << id;
        EXPECT_EQ(p->parent(), nullptr) << id;
        EXPECT_FALSE(entity_scene()->contains(p)) << id;
        EXPECT_EQ(query(part(e, id), "GetSkeletalMesh"), nullptr) << id;
        EXPECT_EQ(query(part(e, id), "GetHierarchy"), nullptr) << id;
        EXPECT_EQ(query(part(e, id), "GetSkeletalMotionArray"), &p->motion_array) << id;
        EXPECT_EQ(p->motion_array.object(), nullptr) << id;
        EXPECT_EQ(p->motion_array.pose(), nullptr) << id;
        // With no pose to compose into, the array accepts no motion and answers -1 instead of a
        // slot.
        EXPECT_EQ(p->motion_array.add(ani::SkeletalMotionArray::modeOverride, nullptr), -1) << id;
        // Reporting a slot that does not exist has to be harmless, because the caller may not know
        // that its add was refused.
        p->motion_array.report(0, 1.0f);
        EXPECT_EQ(p->motion_array.slot_count(), 0u) << id;
        EXPECT_EQ(SkeletalMeshPart::skeleton_lookup(part(e, id), "barrel"), 0u) << id;
        // Setting a parameter counts as done when there is no mesh, whereas a loaded mesh refuses
        // a name it does not know.
        EXPECT_TRUE(SkeletalMeshPart::set_material_param(part(e, id), ShortName("GlowIntensity"), &kGlow)) << id;
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MeshParts, bone_and_socket_world_transforms_chain_entity_node_bone_and_socket)
{
    define("gun", {std::string(kRig) + " local_xform { offset { z:n = 5 } rotation { y:n = 90 } }"});
    // The entity is turned about x and the node about y. Such turns do not commute, so a product
    // taken in the wrong order gives a different matrix.
    const Matrix4 E = Matrix4::multiplied(Matrix4::make_translation(1, 2, 3), Matrix4::rotation_x(0.5f));
    const Handle e = spawn("gun", E);
    const Handle h = part(e, "body");
    SkeletalMeshPart* p = skm(e, "body");
    ASSERT_NE(p, nullptr);
    // The node is turned first and then moved, so the offset stays (0, 0, 5) and is not itself
    // turned. The description gives 90 in degrees while the matrix function takes radians.
    const Matrix4 L =
        Matrix4::multiplied(Matrix4::make_translation(0, 0, 5), Matrix4::rotation_y(Mathf::deg_to_rad(90)));
    expect_matrix_near(p->local_xform(), L, 1e-5f, "local");
    Matrix4 got;
    SkeletalMeshPart::get_local_xform(got, h);
    expect_matrix_near(got, L, 1e-5f, "get_local_xform");
    expect_matrix_near(SkeletalMeshPart::get_world_xform(h), Matrix4::multiplied(E, L), 1e-5f, "world");

    const Matrix4 B = p->skeleton()->part_xform(1);
    ASSERT_TRUE(SkeletalMeshPart::bone_world_xform(h, "mid", got));
    expect_matrix_near(got, Matrix4::multiplied(E, Matrix4::multiplied(L, B)), 1e-5f, "bone");

    // The lookup returns how many sockets bear the name, not an index, so the valid values of n
    // for this one run from 0 to 2.
    ASSERT_EQ(SkeletalMeshPart::skeleton_lookup(h, "barrel"), 3u);
    for (u32 n = 0; n < 3; ++n) {
        const Matrix4 Bn = p->skeleton()->part_xform(n);
        // Socket n sits on bone n, 0.1 · (n + 1) along that bone's x: the third, with n = 2, is
        // 0.3 away from bone 2.
        const Matrix4 S = Matrix4::make_translation(0.1f * f32(n + 1), 0, 0);
        ASSERT_TRUE(SkeletalMeshPart::socket_world_xform(h, "barrel", n, got));
        expect_matrix_near(got, Matrix4::multiplied(Matrix4::multiplied(E, L), Matrix4::multiplied(Bn, S)), 1e-5f,
                           "socket");
    }
    ASSERT_TRUE(SkeletalMeshPart::socket_world_xform_v(h, "grip", got));

    // Failed socket lookups leave the caller's matrix alone; failed bone lookups give the identity.
    struct Miss {
        const char* name;
        u32 n;
        const char* line;
    };
    // Three ways to miss: n one past the last of three sockets, a name that is not there, and a
    // socket that exists but points to no valid bone. The first two give the same message.
    const Miss misses[] = {
        {"barrel", 3, "skeleton has no socket named \"barrel\""},
        {"nope", 0, "skeleton has no socket named \"nope\""},
        {"loose", 0, "skeleton socket \"loose\" has invalid bone-index"},
    };
    for (const Miss& m : misses) {
        forget();
        Matrix4 kept = Matrix4::make_translation(9, 9, 9);
        EXPECT_FALSE(SkeletalMeshPart::socket_world_xform(h, m.name, m.n, kept)) << m.line;
        EXPECT_TRUE(logged('W', m.line)) << m.line;
        EXPECT_EQ(kept.m[3], 9.0f) << m.line;
    }
    // The empty name is looked up and reported like any other unknown name.
    for (const char* bone : {"nope", ""}) {
        forget();
        Matrix4 reset = Matrix4::make_translation(9, 9, 9);
        EXPECT_FALSE(SkeletalMeshPart::bone_world_xform(h, bone, reset)) << bone;
        expect_matrix_near(reset, Matrix4(), 0.0f, bone);
        EXPECT_TRUE(logged('W', std::string("skeleton has no bone named \"") + bone + "\", returning identity-xform"));
    }
    // Messages name the part as {index.generation}.
    char prefix[32];
    // Built from the handle's own index and generation, since both depend on the parts made
    // before. The lines searched are those of the last failed bone lookup.
    std::snprintf(prefix, sizeof(prefix), "{%u.%u}", game::handle_index(h), game::handle_generation(h));
    EXPECT_TRUE(logged('W', prefix));
    // The invalid handle: nothing.
    EXPECT_FALSE(SkeletalMeshPart::bone_world_xform(game::InvalidHandle, "mid", got));
    EXPECT_FALSE(SkeletalMeshPart::socket_world_xform(game::InvalidHandle, "grip", 0, got));
    EXPECT_TRUE(asserts.expressions.empty());
}

// The part starts hidden but is still attached to the entity's node and in the scene, unlike a
// part without a mesh, so clearing the flag is enough to show it.
TEST_F(MeshParts, node_operations_hide_move_set_materials_and_give_passes)
{
    define("shy", {std::string(kRig) + " initially_visible:b = false"});
    const Handle e = spawn("shy");
    const Handle h = part(e, "body");
    SkeletalMeshPart* p = skm(e, "body");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is_hidden());
    EXPECT_TRUE(entity_scene()->contains(p));
    EXPECT_EQ(p->parent(), game::GetEntityNode(e));
    // The flag stands for hidden, so passing false makes the mesh visible.
    SkeletalMeshPart::set_mesh_flag(h, false);
    EXPECT_FALSE(p->is_hidden());
    SkeletalMeshPart::set_local_xform(h, Matrix4::make_translation(0, 4, 0));
    // Element 7 is the y of the translation.
    EXPECT_EQ(p->local_xform().m[7], 4.0f);
    const f32 glow = 2.0f;
    EXPECT_TRUE(SkeletalMeshPart::set_material_param(h, ShortName("GlowIntensity"), &glow));
    forget();
    EXPECT_FALSE(SkeletalMeshPart::set_material_param(h, ShortName("Nope"), &glow));
    EXPECT_TRUE(logged('W', "ignoring unknown unique.prop \"Nope\""));
    viz3::Node3D::PacketRange r;
    SkeletalMeshPart::pass_packets(r, h, ShortName("p0"));
    EXPECT_NE(r.packets, nullptr);
    EXPECT_GT(r.count, 0u);
    // The same range is passed again while it still holds the packets of the first call, so an
    // unknown pass has to reset both members and not merely leave them alone.
    SkeletalMeshPart::pass_packets(r, h, ShortName("vanish"));
    EXPECT_EQ(r.packets, nullptr);
    EXPECT_EQ(r.count, 0u);
    forget();
    SkeletalMeshPart::update_mesh_node(h);
    EXPECT_FALSE(logged('W', "World"));
    // The dump names the resource two places in.
    forget();
    game::SkeletalMeshPartClass::instance().dump(h, 2);
    // An indent of 2 comes out as four spaces, two for each place.
    EXPECT_EQ(printed(), "    rc.name : \"rig.skmesh\"\n");
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace skeletal_mesh_part_test
} // namespace tarnel::test
