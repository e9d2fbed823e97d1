// The StaticMesh and StaticScene parts on the tube mesh and the two-tube scene, and the
// descriptions of the three mesh parts (factory and class, printed).
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include "Engine/Visualization30/v3_TestSupport.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace static_mesh_part_test {

using game::Handle;
using game::StaticMeshPart;
using game::StaticScenePart;

// Looks a part up by its id and resolves it to the object. The handle starts out invalid, so
// resolve has a defined value even if the lookup finds nothing.
game::StaticMeshPart* stm(Handle entity, const char* id)
{
    Handle h = game::InvalidHandle;
    game::GetPart(&h, entity, ShortName(id));
    return game::StaticMeshPartClass::resolve(h);
}

TEST_F(MeshParts, static_meshes_take_priority_visibility_and_follow_their_entity)
{
    // Each part stands for one case: a negative priority, an attach target without a locator plus
    // an offset, a high priority that starts hidden, and a part with no mesh name.
    define("lamp", {"type:s = \"StaticMesh\" id:s = \"low\" rc_name:s = \"tube\" priority:n = -5",
                    "type:s = \"StaticMesh\" id:s = \"mid\" rc_name:s = \"tube\" attach { target:s = \"x\" } "
                    "local_xform { offset { y:n = 2 } }",
                    "type:s = \"StaticMesh\" id:s = \"high\" rc_name:s = \"tube\" priority:n = 20 "
                    "initially_visible:b = false",
                    "type:s = \"StaticMesh\" id:s = \"none\""});
    const Handle e = spawn("lamp", Matrix4::make_translation(10, 0, 0));
    // The render order is 10000 plus the priority: -5 gives 9995, 20 gives 10020, and a part that
    // names no priority stays at 10000.
    const u32 orders[] = {9995, 10000, 10020, 10000};
    const char* ids[] = {"low", "mid", "high", "none"};
    for (u32 i = 0; i < 4; ++i) {
        StaticMeshPart* p = stm(e, ids[i]);
        ASSERT_NE(p, nullptr) << ids[i];
        EXPECT_EQ(p->render_order(), orders[i]) << ids[i];
        EXPECT_EQ(p->parent(), game::GetEntityNode(e)) << ids[i];
        EXPECT_TRUE(entity_scene()->contains(p)) << ids[i];
        // Index 2 is "high", the one part with initially_visible set to false.
        EXPECT_EQ(p->is_hidden(), i == 2) << ids[i];
        // A static mesh must answer this query with null.
        EXPECT_EQ(query(part(e, ids[i]), "GetSkeletalMesh"), nullptr) << ids[i];
    }
    // Without rc_name the part is still a node in the scene under its entity; it just has no
    // resource.
    EXPECT_EQ(stm(e, "none")->resource(), nullptr);
    // The flag is inverted: true means shown, so the hidden part becomes visible.
    StaticMeshPart::set_mesh_flag_inverted(part(e, "high"), true);
    EXPECT_FALSE(stm(e, "high")->is_hidden());
    // A target without a locator is ignored; moving the entity moves the mesh.
    game::SetEntityXform(e, Matrix4::make_translation(20, 0, 0));
    // The entity's (20, 0, 0) plus the described offset of 2 in y gives (20, 2, 0).
    expect_vec3_near(stm(e, "mid")->world_position(), Vector3(20, 2, 0), 1e-5f);
    // The new transform replaces the described one instead of adding to it, so the 2 in y is gone
    // and (20, 0, 1) remains.
    StaticMeshPart::set_local_xform(part(e, "mid"), Matrix4::make_translation(0, 0, 1));
    expect_vec3_near(stm(e, "mid")->world_position(), Vector3(20, 0, 1), 1e-5f);

    // Material properties, passes and the "World" refresh.
    const f32 glow = 3.0f;
    EXPECT_TRUE(StaticMeshPart::set_param(part(e, "low"), ShortName("GlowIntensity"), &glow));
    // Clears the recorded log so that the count below covers the next two calls alone.
    forget();
    EXPECT_FALSE(StaticMeshPart::set_param(part(e, "low"), ShortName("Nope"), &glow));
    EXPECT_FALSE(StaticMeshPart::set_param(part(e, "none"), ShortName("GlowIntensity"), &glow));
    // One warning comes from the unknown name and one from the part without a mesh, where even a
    // valid name counts as unknown.
    EXPECT_EQ(count_logged('W', "ignoring unknown unique.prop"), 2u);
    forget();
    // An invalid handle also returns false but logs nothing, which the empty log after the next
    // call confirms.
    EXPECT_FALSE(StaticMeshPart::set_param(game::InvalidHandle, ShortName("Nope"), &glow));
    StaticMeshPart::update_mesh_node(part(e, "low"));
    EXPECT_TRUE(lines().empty());
    const viz3::Node3D::PacketRange r = StaticMeshPart::pass_packets(part(e, "low"), ShortName("p0"));
    EXPECT_NE(r.packets, nullptr);
    EXPECT_GT(r.count, 0u);
    // A pass the material does not have yields an empty range, not an error.
    EXPECT_EQ(StaticMeshPart::pass_packets(part(e, "low"), ShortName("vanish")).count, 0u);
    EXPECT_EQ(StaticMeshPart::pass_packets(part(e, "none"), ShortName("p0")).packets, nullptr);

    // Destruction keeps the world transform as the node's own.
    StaticMeshPart* mid = stm(e, "mid");
    ASSERT_TRUE(game::RemovePart(e, part(e, "mid")));
    // After removal the node has no parent and has left the scene.
    EXPECT_EQ(mid->parent(), nullptr);
    EXPECT_FALSE(entity_scene()->contains(mid));
    // Under the entity at (20, 0, 0) the local translation was (0, 0, 1). Now that the parent is
    // gone, the local transform itself has to hold (20, 0, 1).
    expect_vec3_near(mid->local_xform().get_translation(), Vector3(20, 0, 1), 1e-5f);
    EXPECT_EQ(mid->resource(), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(MeshParts, a_locator_hangs_the_mesh_on_a_socket_or_bone_and_failures_leave_it_free)
{
    // An x offset of 4 shared by the attached parts shows which cases use local_xform: 4 in the
    // result means it was applied, 0 means something else placed the mesh.
    const std::string L = " local_xform { offset { x:n = 4 } }";
    define("rigged",
           {"type:s = \"SkeletalMesh\" id:s = \"body\" rc_name:s = \"rig.skmesh\"",
            "type:s = \"SkeletalMesh\" id:s = \"bare\"",
            "type:s = \"StaticMesh\" id:s = \"on_socket\" rc_name:s = \"tube\" attach { locator:s = \"grip\" }" + L,
            "type:s = \"StaticMesh\" id:s = \"on_bone\" rc_name:s = \"tube\" attach { target:s = \"body\" "
            "locator:s = \"mid\" }" +
                L,
            "type:s = \"StaticMesh\" id:s = \"no_part\" rc_name:s = \"tube\" attach { target:s = \"ghost\" "
            "locator:s = \"mid\" }" +
                L,
            "type:s = \"StaticMesh\" id:s = \"no_mesh\" rc_name:s = \"tube\" attach { target:s = \"bare\" "
            "locator:s = \"mid\" }" +
                L,
            "type:s = \"StaticMesh\" id:s = \"no_bone\" rc_name:s = \"tube\" attach { locator:s = \"elbow\" }" + L});
    const Handle e = spawn("rigged");
    game::SkeletalMeshPart* body = skm(e, "body");
    ASSERT_NE(body, nullptr);
    // On the socket: the socket's offset, not local_xform.
    StaticMeshPart* s = stm(e, "on_socket");
    // The scene parent is the mesh part, while the attach target is that part's skeleton; the two
    // links are kept separately and both must be cleared on release.
    EXPECT_EQ(s->parent(), body);
    EXPECT_EQ(s->attach_target(), body->skeleton());
    // The x is 0 and not 4, so the description's offset was dropped in favour of the socket's 0.5
    // in y.
    expect_matrix_near(s->local_xform(), Matrix4::make_translation(0, 0.5f, 0), 1e-6f, "socket");
    StaticMeshPart* b = stm(e, "on_bone");
    EXPECT_EQ(b->parent(), body);
    // The bone "mid" has index 1 in the skeleton.
    EXPECT_EQ(b->part_index(), 1);
    // On a bone the local transform is exactly the identity, so the offset of 4 is not used here
    // either.
    expect_matrix_near(b->local_xform(), Matrix4(), 0.0f, "bone");
    EXPECT_TRUE(logged('E', "entity has no SkeletalMesh-part \"ghost\", aborting attach"));
    EXPECT_TRUE(logged('E', "mesh-skeleton has no bone named \"elbow\", ignoring attaching child"));
    // Both fail before a skeleton is reached, one for lack of the target part and the other
    // because the target has no mesh. They stay in the scene without a parent and keep their own
    // local_xform, with the x translation in m[3].
    for (const char* id : {"no_part", "no_mesh"}) {
        EXPECT_EQ(stm(e, id)->parent(), nullptr) << id;
        EXPECT_EQ(stm(e, id)->local_xform().m[3], 4.0f) << id;
        EXPECT_TRUE(entity_scene()->contains(stm(e, id))) << id;
    }
    // This failure comes later, when the skeleton is found but the bone is not. The mesh is free
    // as well, yet its local transform is the identity and the offset of 4 is not applied.
    EXPECT_EQ(stm(e, "no_bone")->parent(), nullptr);
    expect_matrix_near(stm(e, "no_bone")->local_xform(), Matrix4(), 0.0f, "no bone");
    // The mesh part goes first: what hangs on its bones lets go where it stands.
    const Vector3 on_socket = s->world_position();
    ASSERT_TRUE(game::RemovePart(e, part(e, "body")));
    EXPECT_EQ(s->parent(), nullptr);
    // A target left in place would point at the skeleton of a removed part.
    EXPECT_EQ(s->attach_target(), nullptr);
    expect_vec3_near(s->world_position(), on_socket, 1e-5f);
    EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(MeshParts, a_static_scene_stays_where_its_entity_stood)
{
    define("camp", {"type:s = \"StaticScene\" id:s = \"yard\" rc_name:s = \"yard\" attach { locator:s = \"grip\" } "
                    "local_xform { offset { y:n = 3 } }",
                    "type:s = \"StaticScene\" id:s = \"dark\" rc_name:s = \"yard\" initially_visible:b = false",
                    "type:s = \"StaticScene\" id:s = \"lost\" rc_name:s = \"nowhere\""});
    viz3::VisualWorld3D& world = viz3::VisualWorld3D::instance();
    // Called before counting so that the entity scene is already among the scenes, and the
    // differences below come from the parts alone.
    entity_scene();
    const u32 scenes = world.scene_count();
    // The rotation makes the order of the product matter: the entity's transform comes first and
    // the part's offset is applied within it.
    const Matrix4 W = Matrix4::multiplied(Matrix4::make_translation(5, 0, 0), Matrix4::rotation_y(0.3f));
    const Handle e = spawn("camp", W);
    // Only "yard" and "dark" add a scene; "lost" names a resource that does not exist and adds
    // none.
    EXPECT_EQ(world.scene_count(), scenes + 2);
    auto scene_of = [&](const char* id) { return game::StaticScenePartClass::resolve(part(e, id)); };
    StaticScenePart* yard = scene_of("yard");
    StaticScenePart* dark = scene_of("dark");
    ASSERT_TRUE(yard && dark && scene_of("lost"));
    // The locator "grip" plays no role in the expected matrix. A turn about y leaves the offset of
    // 3 upright, so the scene stands at (5, 3, 0).
    const Matrix4 P = Matrix4::multiplied(W, Matrix4::make_translation(0, 3, 0));
    expect_matrix_near(yard->world_matrix(), P, 1e-5f, "placed");
    EXPECT_TRUE(yard->scene()->is_enabled());
    // A scene that starts invisible is created all the same but disabled.
    EXPECT_FALSE(dark->scene()->is_enabled());
    EXPECT_EQ(yard->node_count(), 2u);
    // The nodes belong to the part's own scene and not to the one the entities share.
    EXPECT_FALSE(entity_scene()->contains(yard->node(0)));
    EXPECT_EQ(scene_of("lost")->scene(), nullptr);
    EXPECT_EQ(query(part(e, "yard"), "GetSkeletalMesh"), nullptr);
    // The placement is taken once at spawn, so moving the entity must leave the matrix as it was.
    game::SetEntityXform(e, Matrix4::make_translation(-50, 0, 0));
    expect_matrix_near(yard->world_matrix(), P, 1e-5f, "after the move");
    ASSERT_TRUE(game::RemovePart(e, part(e, "yard")));
    // Each removal gives back just the scene that part owned: "yard" takes one away, "lost" none,
    // and "dark" the last one.
    EXPECT_EQ(world.scene_count(), scenes + 1);
    EXPECT_EQ(yard->scene(), nullptr);
    ASSERT_TRUE(game::RemovePart(e, part(e, "lost")));
    ASSERT_TRUE(game::RemovePart(e, part(e, "dark")));
    EXPECT_EQ(world.scene_count(), scenes);
    EXPECT_TRUE(asserts.expressions.empty());
}

// The name members of a desc type made by its factory (null) and by its part class (empty).
template <class Class, class... Names>
void expect_desc_names(const char* registry, Names... members)
{
    using Desc = typename Class::Desc;
    // The first of the two ways to make a description: by registry name through the factory.
    FactoryMade<Desc> made(registry);
    ASSERT_NE(made.record, nullptr) << registry;
    // Raw storage with the alignment of Desc. The class constructs the description in place, so no
    // delete follows and the destructor is called by hand at the end.
    alignas(Desc) static u8 buffer[sizeof(Desc)];
    ASSERT_NE(Class::instance().create_desc(buffer, sizeof(buffer)), nullptr) << registry;
    const Desc* from_class = reinterpret_cast<const Desc*>(buffer);
    // The names are pointers to ShortName members, which lets one loop read the same member from
    // both records.
    for (ShortName Desc::*m : {members...}) {
        // A null name has id 0, whereas an empty name has the id of the empty string; code that
        // compares ids can tell them apart.
        EXPECT_EQ((made.record->*m).id(), 0u) << registry;
        EXPECT_EQ((from_class->*m).id(), ShortName("").id()) << registry;
        EXPECT_STREQ((from_class->*m).c_str(), "") << registry;
    }
    // The visible flag differs as well: the factory leaves it false and the part class sets it to
    // true.
    EXPECT_FALSE(made.record->initially_visible) << registry;
    EXPECT_TRUE(from_class->initially_visible) << registry;
    from_class->~Desc();
}

TEST_F(MeshParts, descriptions_hold_null_names_from_the_factory_and_empty_ones_from_the_class)
{
    using game::SkeletalMeshPart;
    expect_desc_names<game::StaticMeshPartClass>("game.EntityPart.StaticMesh.Desc", &StaticMeshPart::Desc::rc_name);
    expect_desc_names<game::StaticScenePartClass>("game.EntityPart.StaticScene.Desc", &StaticScenePart::Desc::rc_name);
    expect_desc_names<game::SkeletalMeshPartClass>("game.EntityPart.SkeletalMesh.Desc", &SkeletalMeshPart::Desc::host,
                                                   &SkeletalMeshPart::Desc::rc_name);
}

TEST_F(MeshParts, a_skeletal_mesh_description_prints_base_members_first)
{
    game::SkeletalMeshPartClass& cls = game::SkeletalMeshPartClass::instance();
    // Only host and rc_name are given, so the other printed values are the defaults.
    const i32 uid = cls.add_desc(parse_block("part { host:s = \"body\" rc_name:s = \"rig.skmesh\" }", "part"));
    ASSERT_GE(uid, 0);
    // Drops whatever adding the description logged, so that only the printed text is joined below.
    forget();
    // data_object takes a pointer to a mutable description while the class hands out a const one,
    // hence the cast; the object is only printed.
    da::TypeOf<game::SkeletalMeshPart::Desc>::data_object(const_cast<game::SkeletalMeshPart::Desc*>(cls.desc(u32(uid))))
        ->print();
    std::string all;
    for (const LogLine& l : lines())
        all += l.text;
    // spawn_event, attach and local_xform come from the base and precede host, rc_name and
    // initially_visible. An unset scale prints as 1, not 0, since 0 would collapse the mesh.
    EXPECT_EQ(all, "spawn_event = \"\" [BD49D10D]\nattach :\n  target = \"\" [BD49D10D]\n  locator = \"\"\n"
                   "local_xform :\n  offset :\n    x = 0.000000\n    y = 0.000000\n    z = 0.000000\n"
                   "  rotation :\n    x = 0.000000\n    y = 0.000000\n    z = 0.000000\n"
                   "  scale :\n    x = 1.000000\n    y = 1.000000\n    z = 1.000000\n"
                   "host = \"body\" [E9512F0E]\nrc_name = \"rig.skmesh\" [BBDDEA02]\ninitially_visible = true\n");
}

} // namespace static_mesh_part_test
} // namespace tarnel::test
