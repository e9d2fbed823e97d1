// Scene nodes: world transforms through parents and multipart parts, the hierarchy operations,
// render order, pass lookup and the "Null" node.
#include "v3_SceneTestSupport.h"

#include "Engine/Visualization30/v3_NullNode.h"

#include <functional>

namespace tarnel::test {
namespace {

using viz3::Node3D;

class SceneNode : public V3Test {};

TEST_F(SceneNode, world_transforms_follow_the_parent_chain)
{
    SceneTestNode root, child, grandchild;
    EXPECT_EQ(root.world_matrix().m[3], 0.0f);
    root.place(10.0f, 0.0f, 0.0f);
    // A root answers its new local transform at once.
    expect_vec3_near(root.world_position(), Vector3(10, 0, 0), 1e-6f, "root");

    child.set_local_xform(Matrix4::multiplied(Matrix4::make_translation(0, 5, 0), Matrix4::rotation_y(Mathf::HalfPi)));
    grandchild.place(0.0f, 0.0f, 2.0f);
    root.attach_child(&child);
    child.attach_child(&grandchild);
    // The child's quarter turn about y takes the grandchild's +z offset onto +x.
    expect_vec3_near(grandchild.world_position(), Vector3(12, 5, 0), 1e-5f, "grandchild");

    // Moving the root reaches the grandchild, which nobody invalidated.
    root.place(-10.0f, 0.0f, 0.0f);
    expect_vec3_near(grandchild.world_position(), Vector3(-8, 5, 0), 1e-5f, "after the move");

    // The rotation comes without the scale.
    child.set_local_xform(Matrix4::multiplied(Matrix4::rotation_y(Mathf::HalfPi), Matrix4::scaling(3, 3, 3)));
    Quaternion want;
    Quaternion::from_matrix4(Matrix4::rotation_y(Mathf::HalfPi), &want);
    const Quaternion got = child.world_orientation();
    EXPECT_NEAR(Mathf::abs(Quaternion::dot4(got, want)), 1.0f, 1e-5f);
    const Matrix3 r = child.world_rotation_matrix();
    EXPECT_NEAR(r.m[2], 1.0f, 1e-5f); // row 0 column 2: z goes onto x

    // Translation, then the turns about z, y and x, then the scale.
    root.reset_local_xform();
    child.set_local_trs(Vector3(1, 2, 3), Vector3(0, Mathf::HalfPi, 0), Vector3(2, 2, 2));
    grandchild.place(0.0f, 0.0f, 1.0f);
    expect_vec3_near(grandchild.world_position(), Vector3(3, 2, 3), 1e-5f, "through set_local_trs");
}

TEST_F(SceneNode, world_transforms_pass_through_a_multipart_part)
{
    FakeParts body;
    body.add("root", Matrix4());
    body.add("hand", Matrix4::make_translation(0, 0, 5));
    SceneTestNode owner, held;
    owner.place(1.0f, 0.0f, 0.0f);
    held.place(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(owner.attach_to_part(&held, &body, "hand"));
    EXPECT_EQ(held.parent(), &owner);
    EXPECT_EQ(held.attach_target(), &body);
    EXPECT_EQ(held.part_index(), 1);
    expect_vec3_near(held.world_position(), Vector3(1, 1, 5), 1e-6f, "on the hand");

    // The part moving moves the node.
    body.set_part_xform(1, Matrix4::make_translation(0, 0, -5));
    expect_vec3_near(held.world_position(), Vector3(1, 1, -5), 1e-6f, "hand moved");

    // An unknown part is logged and leaves the node where it was.
    SceneTestNode other;
    forget();
    EXPECT_FALSE(other.attach_to_part(&held, &body, "tail"));
    EXPECT_TRUE(logged('E', "part named \"tail\" not found, child attaching ignored"));
    EXPECT_EQ(held.parent(), &owner);
    EXPECT_EQ(held.part_index(), 1);
    EXPECT_EQ(other.children().count(), 0u);

    // With the motive correction every other part is taken relative to the motive part.
    body.set_part_xform(0, Matrix4::make_translation(0, 2, 0));
    body.set_motive_part(true, 0);
    expect_vec3_near(held.world_position(), Vector3(1, -1, -5), 1e-6f, "motive correction");
    expect_vec3_near(body.part_xform(0).get_translation(), Vector3(0, 2, 0), 0.0f, "motive part itself");
    body.set_motive_part(false, 0);
    EXPECT_EQ(body.part_index(""), -1);
    EXPECT_EQ(body.part_index(nullptr), -1);

    // A plain attach clears the part; a null object is a programming error.
    owner.attach_child(&held);
    EXPECT_EQ(held.attach_target(), nullptr);
    EXPECT_EQ(held.part_index(), -1);
    expect_vec3_near(held.world_position(), Vector3(1, 1, 0), 1e-6f, "plain child");
    EXPECT_FALSE(other.attach_to_part(&held, nullptr, "hand"));
    EXPECT_TRUE(asserts.saw("obj"));
    EXPECT_EQ(held.parent(), &owner);
}

// remove_child and detach_children used to leave the former child's world transform cached through
// its parent, so a node let go answered a world transform it no longer had.
TEST_F(SceneNode, detach_keeps_the_world_transform_and_remove_child_the_local_one)
{
    SceneTestNode parent, a, b;
    parent.place(4.0f, 0.0f, 0.0f);
    a.place(0.0f, 2.0f, 0.0f);
    b.place(0.0f, 3.0f, 0.0f);
    parent.attach_child(&a);
    parent.attach_child(&b);
    expect_vec3_near(b.world_position(), Vector3(4, 3, 0), 1e-6f, "child world");

    a.detach();
    EXPECT_EQ(a.parent(), nullptr);
    expect_vec3_near(a.world_position(), Vector3(4, 2, 0), 1e-6f, "detached world");
    expect_vec3_near(a.local_xform().get_translation(), Vector3(4, 2, 0), 1e-6f, "detached local");

    parent.remove_child(&b);
    EXPECT_EQ(b.parent(), nullptr);
    expect_vec3_near(b.local_xform().get_translation(), Vector3(0, 3, 0), 1e-6f, "removed local");
    expect_vec3_near(b.world_position(), Vector3(0, 3, 0), 1e-6f, "removed world");
    EXPECT_EQ(parent.children().count(), 0u);

    // Neither is a child any more: both calls change nothing.
    parent.remove_child(&b);
    b.detach();
    expect_vec3_near(b.world_position(), Vector3(0, 3, 0), 1e-6f, "again");
}

// A current root answers its world position in place: every change must leave that position in
// step with the world transform. Each step runs with every node's world read just before (the
// caches current), then the changed node's position is read before its matrix.
TEST_F(SceneNode, world_position_follows_every_change_read_before_the_matrix)
{
    FakeParts body;
    body.add("root", Matrix4());
    body.add("hand", Matrix4::make_translation(0, 0, 5));
    SceneTestNode a, b, c;
    a.place(1.0f, 0.0f, 0.0f);
    b.place(0.0f, 2.0f, 0.0f);
    c.place(0.0f, 0.0f, 3.0f);
    struct Step {
        const char* what;
        std::function<void()> change;
        SceneTestNode* node;
        Vector3 want;
    };
    const Step steps[] = {
        {"root placed", [&] { a.place(4.0f, 0.0f, 0.0f); }, &a, Vector3(4, 0, 0)},
        {"attached", [&] { a.attach_child(&b); }, &b, Vector3(4, 2, 0)},
        {"parent moved", [&] { a.place(-1.0f, 0.0f, 0.0f); }, &b, Vector3(-1, 2, 0)},
        {"on a part", [&] { a.attach_to_part(&c, &body, "hand"); }, &c, Vector3(-1, 0, 8)},
        {"part moved", [&] { body.set_part_xform(1, Matrix4::make_translation(0, 0, -5)); }, &c, Vector3(-1, 0, -2)},
        {"detached in place", [&] { b.detach(); }, &b, Vector3(-1, 2, 0)},
        {"detached then moved", [&] { b.place(7.0f, 0.0f, 0.0f); }, &b, Vector3(7, 0, 0)},
        {"removed: the local one", [&] { a.remove_child(&c); }, &c, Vector3(0, 0, 3)},
        {"attached below a child",
         [&] {
             a.attach_child(&b);
             b.attach_child(&c);
         },
         &c, Vector3(6, 0, 3)},
        {"its parent taken off", [&] { a.remove_child(&b); }, &c, Vector3(7, 0, 3)},
        {"its parent hung back", [&] { a.attach_child(&b); }, &c, Vector3(6, 0, 3)},
        {"reset", [&] { b.reset(); }, &c, Vector3(-1, 0, 3)},
        {"children let go", [&] { a.detach_children(); }, &b, Vector3(0, 0, 0)},
        {"its child let go", [&] { b.detach_children(); }, &c, Vector3(0, 0, 3)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (SceneTestNode* n : {&a, &b, &c})
            (void)n->world_matrix();
        step.change();
        expect_vec3_near(step.node->world_position(), step.want, 1e-5f, step.what);
        expect_vec3_near(step.node->world_matrix().get_translation(), step.want, 1e-5f, step.what);
    }
}

// A transform set again bit for bit leaves the world values current (the root's and its
// child's), and a child whose chain did not change does not make its product again; a change of
// any one element still makes both stale, and the new world follows it.
TEST_F(SceneNode, the_same_transform_again_refreshes_nothing_and_any_change_does)
{
    SceneTestNode root, child;
    root.attach_child(&child);
    child.place(0.0f, 1.0f, 0.0f);
    const Matrix4 at = Matrix4::multiplied(Matrix4::make_translation(1, 2, 3), Matrix4::rotation_y(0.5f));
    auto current = [](const Node3D& n) { return (n.flags() & Node3D::FlagWorldValid) != 0; };
    for (u32 i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        root.set_local_xform(at);
        (void)child.world_matrix();
        ASSERT_TRUE(current(root) && current(child));
        const u32 remakes = child.world_remakes();
        const Matrix4 same = at;
        EXPECT_FALSE(root.set_local_xform(same));
        EXPECT_TRUE(current(root));
        EXPECT_TRUE(current(child));
        (void)child.world_matrix();
        (void)child.world_position();
        EXPECT_EQ(child.world_remakes(), remakes);
        Matrix4 moved = at;
        moved.m[i] += 0.25f;
        EXPECT_TRUE(root.set_local_xform(moved));
        EXPECT_FALSE(current(root));
        EXPECT_FALSE(current(child));
        EXPECT_EQ(root.world_matrix().m[i], moved.m[i]);
        Matrix4 want;
        Matrix4::mul_affine(moved, child.local_xform(), want);
        for (u32 k = 0; k < 16; ++k)
            EXPECT_EQ(child.world_matrix().m[k], want.m[k]) << k;
        EXPECT_EQ(child.world_remakes(), remakes + 1);
    }
}

// Attaching a node that has a parent used to leave it in the former parent's list, whose
// detach_children (or destructor) then wrote into a node it no longer owned.
TEST_F(SceneNode, reattaching_takes_the_child_out_of_its_first_parent)
{
    SceneTestNode child;
    SceneTestNode second;
    {
        SceneTestNode first;
        first.attach_child(&child);
        second.attach_child(&child);
        EXPECT_EQ(first.children().count(), 0u);
        ASSERT_EQ(second.children().count(), 1u);
        EXPECT_EQ(child.parent(), &second);
        first.detach_children();
        // The first parent's destructor runs here.
    }
    EXPECT_EQ(child.parent(), &second);
    second.place(0.0f, 7.0f, 0.0f);
    expect_vec3_near(child.world_position(), Vector3(0, 7, 0), 1e-6f);

    // Attaching twice to the same parent keeps one entry.
    second.attach_child(&child);
    EXPECT_EQ(second.children().count(), 1u);
}

TEST_F(SceneNode, refuses_to_hang_a_node_below_itself)
{
    SceneTestNode a, b, c;
    a.attach_child(&b);
    b.attach_child(&c);
    forget();
    c.attach_child(&a);
    b.attach_child(&b);
    EXPECT_EQ(texts('E').size(), 2u);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(c.children().count(), 0u);
    expect_vec3_near(c.world_position(), Vector3(), 1e-6f);
}

// Also a fault mended: the children answered their old parent-relative world transform.
TEST_F(SceneNode, destroying_a_parent_leaves_its_children_as_roots)
{
    SceneTestNode child;
    child.place(1.0f, 0.0f, 0.0f);
    {
        SceneTestNode parent;
        parent.place(0.0f, 9.0f, 0.0f);
        parent.attach_child(&child);
        expect_vec3_near(child.world_position(), Vector3(1, 9, 0), 1e-6f, "while a child");
        SceneTestNode grandparent;
        grandparent.attach_child(&parent);
    }
    EXPECT_EQ(child.parent(), nullptr);
    expect_vec3_near(child.world_position(), Vector3(1, 0, 0), 1e-6f);
}

TEST_F(SceneNode, stores_the_render_order_biased_by_ten_thousand)
{
    SceneTestNode n;
    EXPECT_EQ(n.render_order(), 10000u);
    const struct {
        i32 order;
        u32 stored;
    } cases[] = {{0, 10000u}, {5, 10005u}, {-10000, 0u}, {-10001, 0xffffffffu}};
    for (const auto& c : cases) {
        n.set_render_order(c.order);
        EXPECT_EQ(n.render_order(), c.stored) << c.order;
    }
    n.set_render_order_raw(77u);
    EXPECT_EQ(n.render_order(), 77u);
    EXPECT_TRUE(n.is_visible());
    n.set_hidden(true);
    EXPECT_FALSE(n.is_visible());
    EXPECT_TRUE(n.in_layer(31));
    EXPECT_FALSE(n.in_layer(32));
}

TEST_F(SceneNode, finds_the_first_pass_record_of_a_name)
{
    SceneTestNode n;
    n.add_pass("gbuffer", 2, 1, 1);
    n.add_pass("default", 1, 2, 2);
    n.add_pass("gbuffer", 4, 0, 3); // a second record of the name does not count

    const Node3D::PacketRange all = n.pass_packets("gbuffer");
    ASSERT_EQ(all.count, 3u);
    EXPECT_EQ(all.packets[0].words[0], 100u);
    const Node3D::PacketRange opaque = n.opaque_packets("default");
    ASSERT_EQ(opaque.count, 1u);
    EXPECT_EQ(opaque.packets[0].words[0], 200u);
    const Node3D::PacketRange blended = n.blended_packets("default");
    ASSERT_EQ(blended.count, 2u);
    EXPECT_EQ(blended.packets[0].words[0], 201u);
    EXPECT_EQ(n.blended_packets("gbuffer").count, 1u);

    const Node3D::PacketRange none = n.pass_packets("shadow");
    EXPECT_EQ(none.packets, nullptr);
    EXPECT_EQ(none.count, 0u);

    // A record that claims more packets than the array holds yields only those that exist.
    viz3::PassRange bad;
    bad.name = ShortName("shadow");
    bad.first = 5;
    bad.count = 100;
    bad.opaque_count = 200;
    n.pass_table().push_back(bad);
    EXPECT_EQ(n.opaque_packets("shadow").count, n.packets().count() - 5);
    EXPECT_EQ(n.blended_packets("shadow").count, 0u);
}

TEST_F(SceneNode, null_node_bounds_stay_around_the_origin)
{
    viz3::NullNode n;
    EXPECT_STREQ(n.type_name().c_str(), "Null");
    n.set_local_xform(Matrix4::make_translation(300, 0, 0));
    const core::Sphere& s = n.world_sphere();
    expect_vec3_near(s.center, Vector3(), 0.0f, "centre");
    EXPECT_EQ(s.radius(), 10000.0f);
    EXPECT_EQ(s.radius_sq(), 1.0e8f);
    const AABB& box = n.world_box();
    expect_vec3_near(box.min_pt, Vector3(-5000, -5000, -5000), 0.0f, "min");
    expect_vec3_near(box.max_pt, Vector3(5000, 5000, 5000), 0.0f, "max");
    expect_vec3_near(n.world_position(), Vector3(300, 0, 0), 0.0f, "position");
}

} // namespace
} // namespace tarnel::test
