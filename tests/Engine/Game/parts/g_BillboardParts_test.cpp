// The Billboard and SegmentBillboard parts on the null device with a four-frame atlas made by
// our TextureAtlas3 writer: what init sets, attachments (a failed one included), the preset
// props, the animation query protocol, sockets of a generated rig, reused records, destroy,
// the dump, and both descriptions with the paths and indices they refuse.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Game/g_AnimationParamBinding.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_TestSupport.h"
#include "Engine/Game/g_EntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnel::test {
namespace billboard_parts_test {

using game::BillboardPart;
using game::Handle;
using game::InvalidHandle;
using game::SegmentBillboardPart;

// A generated rig: bones with world-free transforms, sockets naming a bone and an offset, and
// the node the mesh hangs its children from.
struct Rig {
    // A socket's place in Rig::sockets is its index, and bone is an index into both bone_names and
    // bones. The three vectors must agree, because the callbacks below index them without a range
    // check in most cases.
    struct Socket {
        std::string name;
        i32 bone;
        Matrix4 offset;
    };
    std::vector<std::string> bone_names;
    std::vector<Matrix4> bones;
    std::vector<Socket> sockets;
    // Not owned. SetUp points it at the fixture's rig_node before a part can attach, since
    // attach_child_to_bone dereferences it unchecked.
    viz3::Node3D* node = nullptr;

    // Turns the opaque mesh pointer handed to the callbacks back into the rig. Nothing is
    // verified, so the pointer must be the address of a live Rig, as SetUp stores it in
    // mesh_class.mesh.
    static Rig& of(void* mesh) { return *static_cast<Rig*>(mesh); }
    // Linear search by exact name. The first match wins, and -1 stands for an unknown name, which
    // attach_child_to_bone tests before it indexes sockets.
    i32 socket(const char* name) const
    {
        for (size_t i = 0; i < sockets.size(); ++i)
            if (sockets[i].name == name)
                return i32(i);
        return -1;
    }
};

// Builds the callback table the parts use to talk to a mesh. The lambdas capture nothing and reach
// their rig through the mesh argument alone; ops{} value-initialises whatever is not assigned
// here.
game::SkeletalMeshOps rig_ops()
{
    game::SkeletalMeshOps ops{};
    ops.attach_child_to_bone = [](void* mesh, viz3::Node3D* child, const char* name, u32, const Matrix4& offset) {
        Rig& r = Rig::of(mesh);
        const i32 s = r.socket(name);
        if (s < 0)
            return; // the mesh code reports an unknown name and attaches nothing
        // The child's old local transform is overwritten, not combined. The bone's own transform
        // is left out as well: "tip" with an identity offset puts the child at (0, 0, 1) under the
        // rig's node.
        child->set_local_xform(Matrix4::multiplied(r.sockets[size_t(s)].offset, offset));
        r.node->attach_child(child);
    };
    // Does nothing, so a child attached through this table stays under the rig's node until
    // someone else detaches it; TearDown does so for whatever is left.
    ops.remove_child = [](void*, viz3::Node3D*) {};
    ops.socket_name = [](void* mesh, u32 socket) {
        Rig& r = Rig::of(mesh);
        // Answers with the name of the bone the socket sits on, not the socket's own name: index
        // 0, "grip_l", gives "hand_l". The pointer leads into bone_names, so it holds as long as
        // that vector is unchanged.
        return socket < r.sockets.size() ? r.bone_names[size_t(r.sockets[socket].bone)].c_str() : "";
    };
    // Complements socket_name: the bone name from there becomes the index that bone_xform takes.
    // For "grip_l" the chain is socket 0, "hand_l", bone 1.
    ops.bone_index = [](void* mesh, const char* name) {
        Rig& r = Rig::of(mesh);
        for (size_t i = 0; i < r.bone_names.size(); ++i)
            if (r.bone_names[i] == name)
                return i32(i);
        return -1;
    };
    ops.socket_index = [](void* mesh, const char* name, u32) { return Rig::of(mesh).socket(name); };
    // Gives the offset relative to the bone. Together with bone_xform it places a band end: bone 1
    // at (-1, 0, 0) and the offset (0, 0.5, 0) make (-1, 0.5, 0) in the mesh. The index must be
    // valid here and in bone_xform.
    ops.socket_xform = [](void* mesh, Matrix4& out, u32 socket) { out = Rig::of(mesh).sockets[socket].offset; };
    ops.bone_xform = [](void* mesh, Matrix4& out, i32 bone) { out = Rig::of(mesh).bones[size_t(bone)]; };
    ops.mesh_local_xform = [](void*, Matrix4& out) { out = Matrix4(); };
    return ops;
}

// What an Animation part does with a target: the count, the bindings, then the block.
struct FakeAnimation {
    // One scale factor followed by four colour components, the layout the bindings announce with
    // offsets 0 and 1. All ones means unscaled, opaque white.
    float block[game::BillboardParamFloats] = {1, 1, 1, 1, 1};

    static u32 count(Handle part)
    {
        game::Event q(game::QueryBindingCountName());
        return game::QueryIntValue(game::QueryPart(part, q));
    }
    // The part writes its bindings straight into out, so the array needs room for at least as many
    // entries as count() reports.
    static void bindings(Handle part, game::AnimationParamBinding* out)
    {
        game::Event q(game::QueryBindingsName());
        q.set_userdata(game::BindingPropId(), "binding", out);
        game::QueryPart(part, q);
    }
    // The part keeps the address of block rather than a copy: tests change block afterwards and
    // see the change at the next update. The object must therefore stay alive while the part may
    // still read it. With with_block false the query carries no "data" property at all.
    void give(Handle part, bool with_block = true)
    {
        game::Event q(game::QueryAnimationDataName());
        if (with_block)
            q.set_userdata(game::AnimationDataPropId(), "data", block);
        game::QueryPart(part, q);
    }
    // Unlike give(part, false), the "data" property is present here but holds null. Both forms end
    // the reading.
    static void take_back(Handle part)
    {
        game::Event q(game::QueryAnimationDataName());
        q.set_userdata(game::AnimationDataPropId(), "data", nullptr);
        game::QueryPart(part, q);
    }
};

// Fixture with a device, rig, callback table and atlas package made anew for each test, while
// registered part classes and entity types live on in the process. Tests make entities through
// make(), which records them so that TearDown can kill them.
class BillboardParts : public EntityTest {
protected:
    void SetUp() override
    {
        rhi::dx11::set_device(&device);
        EntityTest::SetUp();
        viz3::register_shading_enums();
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        BillboardPart::Desc::register_types();
        SegmentBillboardPart::Desc::register_types();
        game::RegisterPartClassDefault(game::BillboardPartClass::instance());
        game::RegisterPartClassDefault(game::SegmentBillboardPartClass::instance());
        game::RegisterPartClassDefault(mesh_class);
        // Comes after the texture and atlas classes are registered, because the package holds one
        // record of each of those kinds.
        load_atlas();

        rig.node = &rig_node;
        rig.bone_names = {"root", "hand_l", "hand_r"};
        // Default matrices are identity, so the hands sit one unit to either side of the root.
        // With the socket offsets below, "grip_l" and "grip_r" end up at (-1, 0.5, 0) and (1, 0.5,
        // 0).
        rig.bones = {Matrix4(), Matrix4::make_translation(-1, 0, 0), Matrix4::make_translation(1, 0, 0)};
        rig.sockets = {{"grip_l", 1, Matrix4::make_translation(0, 0.5f, 0)},
                       {"grip_r", 2, Matrix4::make_translation(0, 0.5f, 0)},
                       {"tip", 0, Matrix4::make_translation(0, 0, 1)}};
        // The class object outlives the test, so its mesh is pointed at the current rig each time.
        // This also undoes a test that set it to null.
        mesh_class.mesh = &rig;
        // The address of the member is installed, not a copy made here, which is why TearDown sets
        // it back to null before the fixture goes away.
        game::set_skeletal_mesh_ops(&ops);
        // Empties the captured log, so that tests which count messages do not see those of the
        // setup.
        forget();
    }
    void TearDown() override
    {
        // Entities are killed and given one update of zero seconds while the mesh callbacks, the
        // atlas and the device are still in place, so parts being destroyed can still reach them.
        for (Handle e : spawned)
            game::KillEntity(e);
        game::UpdateEntities(0.0f);
        game::set_skeletal_mesh_ops(nullptr);
        // rig_node is a member of the fixture and the rig's remove_child is empty, so nodes still
        // hanging from it are let go before it is destroyed.
        rig_node.detach_children();
        // Records go before the classes that describe them; the device, installed first, is
        // cleared last.
        rc::cache().unload_all_packages();
        rhi::unregister_atlas_class();
        rhi::unregister_texture3_class();
        EntityTest::TearDown();
        rhi::dx11::set_device(nullptr);
    }

    // The atlas "fx": four frames "spark_0".."spark_3" and a single "dot" on one page.
    void load_atlas()
    {
        const char* pages[] = {"fx_page0"};
        // The rows are out of name order, while names and positions agree: spark_0 to spark_3 each
        // take a quarter of the page's width from left to right in the upper half, and "dot" fills
        // the lower half. Each row's first number is its index into pages.
        const rhi::AtlasRecordImage images[] = {{"spark_2", 0, 0.5f, 0, 0.75f, 0.5f, false},
                                                {"spark_0", 0, 0, 0, 0.25f, 0.5f, false},
                                                {"spark_3", 0, 0.75f, 0, 1, 0.5f, false},
                                                {"spark_1", 0, 0.25f, 0, 0.5f, 0.5f, false},
                                                {"dot", 0, 0, 0.5f, 1, 1, false}};
        io::MemOutputStream atlas;
        ASSERT_TRUE(rhi::write_texture_atlas3_payload(pages, 1, images, 5, &atlas));
        const std::string page = plain_texture_payload(16, 16);
        const std::string record = stream_text(atlas);
        rc::PackageWriter w;
        // The record must carry the same name as the entry in pages, since that is how the atlas
        // refers to its page.
        w.add_record("Texture3", "fx_page0", 4, page.data(), u32(page.size()));
        w.add_record("TextureAtlas3", "fx", 6, record.data(), u32(record.size()));
        io::MemOutputStream out;
        w.write(&out);
        package = stream_text(out);
        io::MemInputStream in(package.data(), u32(package.size()));
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "BillboardPartsTest"));
    }

    // Defines an entity type holding the given part and spawns one at `where`.
    // Types live for the process: each test's names get a number of their own.
    Handle make(const std::string& name, const std::string& part, const Matrix4& where = Matrix4(),
                const std::string& more = "")
    {
        static int made = 0;
        const std::string type = name + "#" + std::to_string(++made);
        // Anything in more comes before the tested part, so an additional SkeletalMesh part is
        // listed ahead of the billboard that attaches to it. The result reads like entity { type:s
        // = "bb#7" ... part { ... } }.
        define("entity { type:s = \"" + type + "\" " + more + " part { " + part + " } }");
        const Handle e = spawn(type.c_str(), where);
        if (e != InvalidHandle)
            spawned.push_back(e);
        return e;
    }
    // Destroys an entity in the middle of a test. It is taken off the spawned list so that
    // TearDown does not kill it a second time, and the zero-second update carries the destruction
    // through before the caller looks at the result.
    void kill(Handle e)
    {
        game::KillEntity(e);
        std::erase(spawned, e);
        game::UpdateEntities(0.0f);
    }
    // Gives the pool record behind the entity's first part of that class, or null when there is
    // none. Tests go on reading such a pointer after kill(), because the record stays in its pool
    // and is handed out again to a later part.
    template <class Part>
    static Part* first(Handle entity)
    {
        Handle h = InvalidHandle;
        game::FindPartByClass(&h, entity, ShortName(Part::ClassName));
        return h == InvalidHandle ? nullptr : game::EntityImpl<Part>::Pool::get(h);
    }
    static Handle first_handle(Handle entity, const char* cls)
    {
        Handle h = InvalidHandle;
        game::FindPartByClass(&h, entity, ShortName(cls));
        return h;
    }
    // The ends of a band in world space, from its box: z from min to max for a band along z.
    static void ends(SegmentBillboardPart* s, Vector3* lo, Vector3* hi)
    {
        // The box spans the band's axis and leaves out its width. Its corners are the ends when
        // the band runs along one axis; for a slanted band each corner mixes components of both
        // ends.
        const AABB& box = s->world_box();
        *lo = box.min_pt;
        *hi = box.max_pt;
    }
    // The band's width from its first quad (eye at the origin, band away from it).
    static float band_width(SegmentBillboardPart* s)
    {
        // Room for eight quads of six vertices. write_vertices gets no size, so the count is
        // checked first; an empty or longer band returns -1, which no expected width equals.
        viz3::SegmentVertex v[6 * 8];
        if (s->quad_count() == 0 || s->quad_count() > 8)
            return -1.0f;
        s->write_vertices(v);
        // Vertices 0 and 5 are the two corners at the same end of the first quad, so their
        // distance is the width and not the length.
        const Vector3 a(v[0].position[0], v[0].position[1], v[0].position[2]);
        const Vector3 b(v[5].position[0], v[5].position[1], v[5].position[2]);
        return (a - b).length();
    }
    static std::string all_lines()
    {
        std::string s;
        for (const LogLine& l : lines())
            s += l.text;
        return s;
    }
    static std::vector<std::string> print_lines()
    {
        std::vector<std::string> out;
        // Keeps the printed lines at level 'p' and drops warnings and errors, so a dump can be
        // compared as a whole.
        for (const LogLine& l : lines())
            if (l.level == 'p')
                out.push_back(l.text);
        return out;
    }

    d3d::NullDevice device;
    // The registry keeps classes for the process: this one lives as long.
    static FakePartClass& billboard_mesh_class()
    {
        static FakePartClass c("SkeletalMesh", game::SkeletalMeshTypeCode);
        return c;
    }
    FakePartClass& mesh_class = billboard_mesh_class();
    viz3::NullNode rig_node;
    Rig rig;
    // A member rather than a local of SetUp, because its address stays installed for the duration
    // of the test.
    game::SkeletalMeshOps ops = rig_ops();
    std::string package;
    std::vector<Handle> spawned;
};

void expect_near(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(BillboardParts, init_sets_size_pivot_offset_colour_order_and_frames)
{
    struct Row {
        const char* part;
        float width, height, pivot, offset;
        u32 packed;
        u32 order;
        u32 frames;
        i32 animation;
        u32 duration;
    };
    // Order is 10000 plus the priority, so -3 gives 9997. Duration is in milliseconds: 4 frames at
    // 5 per second make 800, at 10 per second 400. The text colour is written red first, while the
    // packed one has alpha in the top byte and red in the lowest, so #FF000080 becomes 0x800000FF.
    const Row rows[] = {
        {"type:s = \"Billboard\"", 1, 1, 0, 0, 0xFFFFFFFFu, 10000, 0, core::AnimationNone, 0},
        {"type:s = \"Billboard\" image:s = \"fx.spark*\" color:c = #FF000080 priority:n = -3 offset:n = 0.25 "
         "size { width:n = 2 height:n = 0.5 } pivot { y:n = -0.25 } animation { frame_rate:n = 5 }",
         2, 0.5f, -0.25f, 0.25f, 0x800000FFu, 9997, 4, core::AnimationLoop, 800},
        {"type:s = \"Billboard\" image:s = \"fx.spark*\" animation { play_once:b = true frame_rate:n = 10 }", 1, 1, 0,
         0, 0xFFFFFFFFu, 10000, 4, core::AnimationOnce, 400},
        // One frame never animates, whatever the rate.
        {"type:s = \"Billboard\" image:s = \"fx.dot\" animation { frame_rate:n = 10 }", 1, 1, 0, 0, 0xFFFFFFFFu, 10000,
         1, core::AnimationNone, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.part);
        const Handle e = make("bb" + std::to_string(n++), r.part);
        BillboardPart* b = first<BillboardPart>(e);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width(), r.width);
        EXPECT_EQ(b->height(), r.height);
        viz3::BillboardVertex v[6];
        b->write_vertices(v);
        // The pivot is subtracted from the corner: in the second row -0.5 * 0.5 + 0.25 = 0, so a
        // pivot of -0.25 lifts the bottom edge to the node's height.
        EXPECT_FLOAT_EQ(v[5].corner[1], -0.5f * r.height - r.pivot); // bottom edge
        EXPECT_FLOAT_EQ(v[0].corner[2], r.offset);
        EXPECT_EQ(b->packed_color(), r.packed);
        EXPECT_EQ(b->render_order(), r.order);
        EXPECT_EQ(b->image().frame_count(), r.frames);
        EXPECT_EQ(b->animation().type, r.animation);
        EXPECT_EQ(b->animation().duration, r.duration);
        // With the default frame rate of 0, or with a single frame, the type stays AnimationNone
        // and nothing runs.
        EXPECT_EQ(b->animation().is_running(), r.animation != core::AnimationNone);
        EXPECT_FALSE(b->is_hidden());
        EXPECT_TRUE(game::entity_scene()->contains(b));
    }
}

// A part without an image in its description (its owner names one later) starts with none and
// logs nothing; a wrong name still warns.
TEST_F(BillboardParts, a_part_described_without_an_image_starts_with_none_quietly)
{
    for (const char* cls : {"Billboard", "SegmentBillboard"}) {
        lines().clear();
        const Handle e = make("plain", std::string("type:s = \"") + cls + "\"");
        ASSERT_NE(e, InvalidHandle) << cls;
        EXPECT_EQ(all_lines().find("invalid image name"), std::string::npos) << cls << all_lines();
        // The first entity is removed and the log cleared, so the warning looked for next can come
        // from the second part alone.
        kill(e);
        lines().clear();
        // The name lacks the dot that separates atlas from image, so the whole text turns up as
        // the missing resource.
        make("wrong", std::string("type:s = \"") + cls + "\" image:s = \"nodot\"");
        EXPECT_TRUE(logged('W', "resource \"nodot\" not found")) << cls << all_lines();
    }
    const Handle key = make("key", "type:s = \"Billboard\"");
    EXPECT_EQ(first<BillboardPart>(key)->image().frame_count(), 0u);
    BillboardPart::set_image(first_handle(key, "Billboard"), "fx.dot");
    EXPECT_EQ(first<BillboardPart>(key)->image().frame_count(), 1u);
}

TEST_F(BillboardParts, a_reused_record_is_shown_opaque_and_unanimated_again)
{
    const Handle e = make("bb", "type:s = \"Billboard\" image:s = \"fx.dot\" blending:s = Additive");
    BillboardPart* b = first<BillboardPart>(e);
    ASSERT_NE(b, nullptr);
    const Handle h = first_handle(e, "Billboard");
    // set_fade changes the same opacity that set_opacity does. The next call passes 3 and reads
    // back 1, which shows the upper clamp.
    BillboardPart::set_fade(h, 0.25f);
    EXPECT_EQ(b->opacity(), 0.25f);
    BillboardPart::set_opacity(h, 3.0f);
    EXPECT_EQ(b->opacity(), 1.0f);
    // Leaves the record half transparent, hidden and bound to a block, so that anything its next
    // user failed to reset would show.
    BillboardPart::set_opacity(h, 0.5f);
    b->set_hidden(true);
    FakeAnimation anim;
    anim.give(h);
    kill(e);
    EXPECT_EQ(b->image().frame_count(), 0u); // an idle record holds no frames

    const Handle again = make("bb", "type:s = \"Billboard\" image:s = \"fx.dot\"");
    // The checks below mean something only if the pool hands out the very same record, hence an
    // ASSERT.
    ASSERT_EQ(first<BillboardPart>(again), b);
    EXPECT_EQ(b->opacity(), 1.0f);
    EXPECT_FALSE(b->is_hidden());
    EXPECT_EQ(b->animation_data, nullptr);
    // Calls with a handle that is no longer a live part are refused.
    asserts.reset();
    // The old handle names the same record under its former owner. Were it accepted, opacity would
    // drop to 0.1 and the image would have four frames instead of one.
    BillboardPart::set_opacity(h, 0.1f);
    BillboardPart::set_image(h, "fx.spark*");
    EXPECT_EQ(b->opacity(), 1.0f);
    EXPECT_EQ(b->image().frame_count(), 1u);
}

TEST_F(BillboardParts, the_node_hangs_from_the_entity_with_local_xform_or_from_the_locator_without_it)
{
    const std::string xform = " local_xform { offset { x:n = 1 y:n = 2 z:n = 3 } scale { x:n = 2 y:n = 2 z:n = 2 } "
                              "rotation { z:n = 90 } }";
    const Handle plain = make("plain", "type:s = \"Billboard\"" + xform, Matrix4::make_translation(10, 0, 0));
    BillboardPart* b = first<BillboardPart>(plain);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent(), game::GetEntityNode(plain));
    expect_near(b->local_xform().get_translation(), Vector3(1, 2, 3), "offset");
    expect_near(b->local_xform().get_scale(), Vector3(2, 2, 2), "scale, no rotation");
    expect_near(b->world_position(), Vector3(11, 2, 3), "follows the entity");

    const std::string mesh = "part { type:s = \"SkeletalMesh\" id:s = \"body\" }";
    // Same local_xform as above, but now with a locator. Attaching replaces the node's local
    // transform by the socket's offset, so neither the offset (1, 2, 3) nor the scale of 2 is
    // left.
    const Handle held = make("held", "type:s = \"Billboard\" attach { locator:s = \"tip\" }" + xform, Matrix4(), mesh);
    b = first<BillboardPart>(held);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent(), rig.node);
    expect_near(b->local_xform().get_translation(), Vector3(0, 0, 1), "the socket's offset only");
    expect_near(b->local_xform().get_scale(), Vector3(1, 1, 1), "local_xform does not survive");
}

TEST_F(BillboardParts, a_failed_attach_hangs_the_node_from_the_entity)
{
    struct Row {
        const char* what;
        const char* attach;
        const char* more;
        const char* message;
    };
    // The last row has no message to look for: reporting an unknown socket is the mesh code's
    // task, and the rig's callback just returns.
    const Row rows[] = {
        {"no SkeletalMesh part", "attach { locator:s = \"tip\" }", "", "entity has no SkeletalMesh-part"},
        {"no part of that ID", "attach { target:s = \"arm\" locator:s = \"tip\" }",
         "part { type:s = \"SkeletalMesh\" id:s = \"body\" }", "entity has no SkeletalMesh-part \"arm\""},
        {"no such socket", "attach { locator:s = \"knee\" }", "part { type:s = \"SkeletalMesh\" }", nullptr},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        forget();
        const Handle e = make("f" + std::to_string(n++), std::string("type:s = \"Billboard\" ") + r.attach,
                              Matrix4::make_translation(0, 4, 0), r.more);
        BillboardPart* b = first<BillboardPart>(e);
        ASSERT_NE(b, nullptr);
        // Whatever made the attachment fail, the node must end up under the entity's own node, or
        // it would neither move with the entity nor be drawn at its place.
        EXPECT_EQ(b->parent(), game::GetEntityNode(e));
        expect_near(b->world_position(), Vector3(0, 4, 0), "at the entity, not the origin");
        if (r.message != nullptr) {
            EXPECT_TRUE(logged('E', r.message)) << r.message;
        }
    }
}

TEST_F(BillboardParts, prop_values_give_four_numbers)
{
    struct Row {
        const char* text;
        float v[4];
    };
    // A word that is no number counts as 0 but keeps its place, so "bright, 2" gives 0 and 2.
    // Repeated separators count as one, so " -1 ,, 2e1" gives -1 and 20. Values past the fourth
    // are dropped and missing ones become 0.
    const Row rows[] = {
        {"1 0.5", {1, 0.5f, 0, 0}},  {"1,2,3,4,5,6", {1, 2, 3, 4}},  {"", {0, 0, 0, 0}},
        {"bright, 2", {0, 2, 0, 0}}, {" -1 ,, 2e1", {-1, 20, 0, 0}},
    };
    for (const Row& r : rows) {
        // Filled with 9 beforehand, so a component the parser leaves unwritten does not pass for
        // 0.
        f32 v[4] = {9, 9, 9, 9};
        game::ParseBillboardPropValue(r.text, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], r.v[i]) << "\"" << r.text << "\" component " << i;
    }
}

TEST_F(BillboardParts, an_empty_material_uid_ignores_the_preset_and_its_props)
{
    const std::string props = "prop { uid:s = \"Tint\" value:s = \"1 0 0 1\" }";
    // Without material_uid the preset is not even looked up, so no warning appears although "glow"
    // does not exist.
    make("plain", "type:s = \"Billboard\" material { preset_uid:s = \"glow\" " + props + " }");
    EXPECT_EQ(count('W', "preset"), 0);
    EXPECT_EQ(first<BillboardPart>(spawned.back())->preset(), nullptr);
    // With both names the lookup key is material and preset joined by a slash. No such preset is
    // registered, so the part warns and goes on without one.
    make("named", "type:s = \"Billboard\" material { material_uid:s = \"fx\" preset_uid:s = \"glow\" " + props + " }");
    EXPECT_TRUE(logged('W', "preset \"fx/glow\" not found")) << all_lines();
    EXPECT_EQ(first<BillboardPart>(spawned.back())->preset(), nullptr);
}

TEST_F(BillboardParts, the_animation_protocol_binds_scale_and_colour)
{
    const std::string parts = "type:s = \"Billboard\" color:c = #FF804020 size { width:n = 2 height:n = 1 }";
    const Handle e = make("bb", parts);
    const Handle h = first_handle(e, "Billboard");
    BillboardPart* b = first<BillboardPart>(e);
    ASSERT_NE(b, nullptr);

    EXPECT_EQ(FakeAnimation::count(h), 2u);
    // One entry more than the part binds. The filler values reveal a write past the second
    // binding, or past a binding's own count of defaults.
    game::AnimationParamBinding got[3] = {};
    for (game::AnimationParamBinding& g : got)
        g = {"untouched", 77, 77, {7, 7, 7, 7}};
    FakeAnimation::bindings(h, got);
    EXPECT_STREQ(got[0].name, "scale");
    EXPECT_EQ(got[0].offset, 0u);
    EXPECT_EQ(got[0].count, 1u);
    EXPECT_EQ(got[0].defaults[0], 1.0f);
    EXPECT_EQ(got[0].defaults[1], 7.0f); // beyond count: the caller's
    EXPECT_STREQ(got[1].name, "color");
    EXPECT_EQ(got[1].offset, 1u);
    EXPECT_EQ(got[1].count, 4u);
    // The colour's defaults come from the part's description rather than being white: #FF804020
    // divided by 255 per component. The scale's default is 1.
    const float color[4] = {1.0f, 0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(got[1].defaults[i], color[i]) << i;
    EXPECT_STREQ(got[2].name, "untouched");
    game::Event bare(game::QueryBindingsName()); // no "binding": nothing written, no crash
    EXPECT_EQ(game::QueryPart(h, bare), nullptr);

    FakeAnimation anim;
    // Scale 0.5 turns the configured 2 by 1 into 1 by 0.5. Red 1 and alpha 2, cut to 1, pack to
    // 0xFF0000FF. A Billboard applies the block as soon as it is given, without waiting for an
    // update.
    const float block[5] = {0.5f, 1, 0, 0, 2};
    std::copy(block, block + 5, anim.block);
    anim.give(h);
    EXPECT_EQ(b->width(), 1.0f); // at once
    EXPECT_EQ(b->height(), 0.5f);
    EXPECT_EQ(b->packed_color(), 0xFF0000FFu); // alpha 2 clamped
    // The block is changed without another query, so the new width proves that each update reads
    // through the kept pointer. Green -1 is clamped to 0, which leaves the packed colour as it
    // was.
    anim.block[0] = 0.0f;
    anim.block[2] = -1.0f;
    game::UpdateEntities(0.016f);
    EXPECT_EQ(b->width(), 0.0f);
    EXPECT_EQ(b->packed_color(), 0xFF0000FFu);
    forget();
    game::DumpEntity(e, 0);
    EXPECT_TRUE(logged('p', "size   : 2.00 x 1.00")) << all_lines(); // the configured size

    // Null data, or none at all, stops the reading at once; the last values stay.
    for (bool with_null : {true, false}) {
        // Each pass binds the block again, which by now holds scale 0, and then cuts it off in one
        // of the two ways. Were it still read, the 3 written below would give a width of 6.
        anim.give(h);
        if (with_null)
            FakeAnimation::take_back(h);
        else
            anim.give(h, false);
        EXPECT_EQ(b->animation_data, nullptr);
        anim.block[0] = 3.0f;
        game::UpdateEntities(0.016f);
        EXPECT_EQ(b->width(), 0.0f);
        // Back to 0, because giving the block in the next pass applies it at once and would
        // otherwise set the width to 6.
        anim.block[0] = 0.0f;
    }
}

TEST_F(BillboardParts, a_segment_takes_its_block_at_the_next_update_and_scales_only_an_unbound_band)
{
    const std::string part = "type:s = \"SegmentBillboard\" image:s = \"fx.spark*\" color:c = #FFFFFFFF "
                             "size { width:n = 0.5 length:n = 2 } animation { frame_rate:n = 5 }";
    const std::string mesh = "part { type:s = \"SkeletalMesh\" }";
    const Handle loose = make("loose", part, Matrix4::make_translation(0, 5, 0));
    // Same description, but tied to the two hand sockets, so one run compares a free band with a
    // bound one under the same block.
    const Handle bound =
        make("bound", part + " attach { locator:s = \"grip_l,grip_r\" }", Matrix4::make_translation(0, 5, 0), mesh);
    SegmentBillboardPart* s = first<SegmentBillboardPart>(loose);
    SegmentBillboardPart* t = first<SegmentBillboardPart>(bound);
    ASSERT_TRUE(s && t);
    EXPECT_FALSE(s->is_bound());
    EXPECT_TRUE(t->is_bound());
    EXPECT_EQ(s->animation().type, core::AnimationLoop);
    EXPECT_EQ(s->animation().duration, 800u);
    // The animated value runs over frame indices, so four frames end at 3.
    EXPECT_EQ(s->animation().end_value, 3.0f);
    Vector3 lo, hi;
    ends(s, &lo, &hi);
    // A free band runs along z and is centred on its node: length 2 at (0, 5, 0) goes from z = -1
    // to z = 1.
    expect_near(lo, Vector3(0, 5, -1), "fixed start");
    expect_near(hi, Vector3(0, 5, 1), "fixed end");
    EXPECT_NEAR(band_width(s), 0.5f, 1e-4f);

    FakeAnimation anim;
    const float block[5] = {2.0f, 1, 0, 0, 1};
    std::copy(block, block + 5, anim.block);
    EXPECT_EQ(FakeAnimation::count(first_handle(loose, "SegmentBillboard")), 2u);
    anim.give(first_handle(loose, "SegmentBillboard"));
    anim.give(first_handle(bound, "SegmentBillboard"));
    game::entity_scene()->update(0.016f); // the scene's node update is not the part's
    ends(s, &lo, &hi);
    expect_near(hi, Vector3(0, 5, 1), "nothing before the update");
    EXPECT_EQ(s->packed_color(), 0xFFFFFFFFu);

    // The parts' own update reads the block. For the free band the scale of 2 stretches the length
    // from 2 to 4, thus z from -2 to 2, while the width stays 0.5.
    game::UpdateEntities(0.016f);
    ends(s, &lo, &hi);
    expect_near(lo, Vector3(0, 5, -2), "twice the length");
    expect_near(hi, Vector3(0, 5, 2), "twice the length");
    EXPECT_NEAR(band_width(s), 0.5f, 1e-4f); // not the width
    EXPECT_EQ(s->packed_color(), 0xFF0000FFu);
    EXPECT_EQ(t->packed_color(), 0xFF0000FFu);
    ends(t, &lo, &hi);
    // Its ends come from the sockets: the entity's height 5 plus the offset 0.5, one unit to
    // either side. The colour of the block still applies to it.
    expect_near(lo, Vector3(-1, 5.5f, 0), "the bound band ignores the scale");
    expect_near(hi, Vector3(1, 5.5f, 0), "the bound band ignores the scale");

    FakeAnimation::take_back(first_handle(loose, "SegmentBillboard"));
    // Had the part kept on reading, scale 1 would bring the end back to z = 1.
    anim.block[0] = 1.0f;
    game::UpdateEntities(0.016f);
    ends(s, &lo, &hi);
    expect_near(hi, Vector3(0, 5, 2), "no reading after null");
}

TEST_F(BillboardParts, locators_need_exactly_two_socket_names)
{
    struct Row {
        const char* locator;
        bool bound;
        bool logged;
    };
    // Comma, semicolon and blank all separate names, and blanks around them are ignored. A count
    // other than two is logged as an error. Two names of which one is unknown leave the band
    // unbound without that message.
    const Row rows[] = {
        {"grip_l,grip_r", true, false},    {"grip_l;grip_r", true, false}, {"grip_l grip_r", true, false},
        {" grip_l , grip_r", true, false}, {"grip_l", false, true},        {"grip_l,grip_r,tip", false, true},
        {"grip_l,knee", false, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.locator);
        forget();
        const Handle e = make("s" + std::to_string(n++),
                              std::string("type:s = \"SegmentBillboard\" attach { locator:s = \"") + r.locator + "\" }",
                              Matrix4(), "part { type:s = \"SkeletalMesh\" }");
        SegmentBillboardPart* s = first<SegmentBillboardPart>(e);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->is_bound(), r.bound);
        // Exactly one message for a wrong count, and none for a right one, so a repeated report
        // would fail too.
        EXPECT_EQ(count('E', "invalid locator count (" + std::string(r.locator) + ")"), r.logged ? 1 : 0);
        EXPECT_EQ(s->parent(), game::GetEntityNode(e)); // whatever attach says
        game::UpdateEntities(0.016f);
        Vector3 lo, hi;
        ends(s, &lo, &hi);
        // Looks at the corner that tells the cases apart: a bound band starts at grip_l, (-1, 0.5,
        // 0), and an unbound one has the default length 1 and ends at z = 0.5.
        expect_near(r.bound ? lo : hi, r.bound ? Vector3(-1, 0.5f, 0) : Vector3(0, 0, 0.5f), "segment");
    }
    // No SkeletalMesh part: unbound without a message of this part.
    forget();
    const Handle bare = make("bare", "type:s = \"SegmentBillboard\" attach { locator:s = \"grip_l,grip_r\" }");
    EXPECT_FALSE(first<SegmentBillboardPart>(bare)->is_bound());
    EXPECT_EQ(count('E', ""), 0);
}

TEST_F(BillboardParts, a_bound_band_follows_its_sockets_and_a_reused_record_starts_unbound)
{
    const Handle e = make("arc", "type:s = \"SegmentBillboard\" attach { locator:s = \"grip_r;grip_l\" }", Matrix4(),
                          "part { type:s = \"SkeletalMesh\" }");
    SegmentBillboardPart* s = first<SegmentBillboardPart>(e);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->is_bound());
    // The indices keep the order of the names in the text: grip_r is socket 1 and grip_l socket 0,
    // although the rig lists them the other way round.
    EXPECT_EQ(s->locators[0], 1); // first name first
    EXPECT_EQ(s->locators[1], 0);
    // Moves the hands after binding. With the offset of 0.5 the ends are (-3, 1.5, 0) and (2, 0.5,
    // 4), so the box corners checked below take y from opposite ends.
    rig.bones[1] = Matrix4::make_translation(-3, 1, 0);
    rig.bones[2] = Matrix4::make_translation(2, 0, 4);
    game::UpdateEntities(0.016f);
    Vector3 lo, hi;
    ends(s, &lo, &hi);
    expect_near(lo, Vector3(-3, 0.5f, 0), "min of the sockets");
    expect_near(hi, Vector3(2, 1.5f, 4), "max of the sockets");
    // A mesh that no longer answers keeps the last segment.
    mesh_class.mesh = nullptr;
    // If the part still read the rig, this would pull grip_l to x = 0 and with it the smallest x
    // of the box.
    rig.bones[1] = Matrix4();
    game::UpdateEntities(0.016f);
    ends(s, &lo, &hi);
    expect_near(lo, Vector3(-3, 0.5f, 0), "kept");
    // Given back so that the next entity's SkeletalMesh part has a rig to resolve its sockets
    // with.
    mesh_class.mesh = &rig;

    kill(e);
    EXPECT_FALSE(game::entity_scene()->contains(s));
    EXPECT_EQ(s->parent(), nullptr);
    // One known and one unknown name: finding grip_r must not leave the record half bound.
    const Handle next = make("next", "type:s = \"SegmentBillboard\" attach { locator:s = \"grip_r,knee\" }", Matrix4(),
                             "part { type:s = \"SkeletalMesh\" }");
    ASSERT_EQ(first<SegmentBillboardPart>(next), s);
    EXPECT_FALSE(s->is_bound());
    EXPECT_EQ(s->mesh_part, InvalidHandle);
    // Moves the bone behind grip_r, which the record's former owner followed. A leftover binding
    // would carry the band out to 9.
    rig.bones[2] = Matrix4::make_translation(9, 9, 9);
    game::UpdateEntities(0.016f);
    ends(s, &lo, &hi);
    expect_near(hi, Vector3(0, 0, 0.5f), "the fixed segment, not the former sockets");
}

TEST_F(BillboardParts, destroy_detaches_the_node_and_removes_the_renderable)
{
    // Both kinds of part on one entity, so a single kill destroys them together. The frame rate
    // makes the billboard's animation run beforehand, which gives the later check something to
    // stop.
    const Handle e = make("pair", "type:s = \"Billboard\" image:s = \"fx.spark*\" animation { frame_rate:n = 4 }",
                          Matrix4::make_translation(5, 0, 0), "part { type:s = \"SegmentBillboard\" }");
    BillboardPart* b = first<BillboardPart>(e);
    SegmentBillboardPart* s = first<SegmentBillboardPart>(e);
    ASSERT_TRUE(b && s);
    EXPECT_TRUE(game::entity_scene()->contains(b));
    EXPECT_TRUE(game::entity_scene()->contains(s));
    FakeAnimation anim;
    // Gives both parts a pointer that destruction has to clear; it leads to a local of this test.
    anim.give(first_handle(e, "Billboard"));
    anim.give(first_handle(e, "SegmentBillboard"));
    kill(e);
    // The casts to the shared base let both parts go through one loop.
    for (viz3::Node3D* n : {static_cast<viz3::Node3D*>(b), static_cast<viz3::Node3D*>(s)}) {
        EXPECT_FALSE(game::entity_scene()->contains(n));
        EXPECT_EQ(n->parent(), nullptr);
    }
    // Detaching moves the world position into the node: without its parent it still reports (5, 0,
    // 0).
    expect_near(b->world_position(), Vector3(5, 0, 0), "keeps its world place");
    EXPECT_FALSE(b->animation().is_running());
    EXPECT_EQ(b->animation().type, core::AnimationNone);
    EXPECT_EQ(b->animation_data, nullptr);
    EXPECT_EQ(s->animation_data, nullptr);
}

TEST_F(BillboardParts, dumps_print_the_image_blend_mode_and_configured_size)
{
    struct Row {
        const char* part;
        const char* image_line;
        const char* size_line;
    };
    const Row rows[] = {
        {"type:s = \"Billboard\" image:s = \"fx.spark\" blending:s = Additive size { width:n = 1 height:n = 2 }",
         "      image  : \"fx.spark\" Additive\n", "      size   : 1.00 x 2.00\n"},
        {"type:s = \"SegmentBillboard\"", "      image  : \"\" Opaque\n", "      size   : 0.50 x 1.00\n"},
        {"type:s = \"SegmentBillboard\" blending:s = Alpha", "      image  : \"\" Alpha\n",
         "      size   : 0.50 x 1.00\n"},
    };
    int n = 0;
    for (const Row& r : rows) {
        // n is raised here, so further down n == 1 means the first row, the one Billboard among
        // them; the other rows are SegmentBillboards.
        const Handle e = make("d" + std::to_string(n++), r.part);
        const Handle h = first_handle(e, n == 1 ? "Billboard" : "SegmentBillboard");
        forget();
        // The cast gives both branches of the conditional the common base type, without which two
        // unrelated class types could not meet.
        game::PartClass& cls = n == 1 ? static_cast<game::PartClass&>(game::BillboardPartClass::instance())
                                      : game::SegmentBillboardPartClass::instance();
        // The second argument is the indent; the expected lines begin with six blanks for it.
        cls.dump(h, 6);
        EXPECT_EQ(print_lines(), (std::vector<std::string>{r.image_line, r.size_line})) << r.part;
    }
    // A value outside the three items.
    BillboardPart::Desc d;
    d.set_defaults();
    // The items have the values 1 for Opaque, 2 for Alpha and 4 for Additive, so 3 matches none of
    // them and the dump has to fall back to a text of its own.
    d.blending.set_value(3);
    forget();
    game::DumpBillboardPart(0, d.image, d.blending.value(), 1, 1);
    EXPECT_EQ(print_lines().at(0), "image  : \"\" <unknown>\n");
}

TEST_F(BillboardParts, a_band_width_too_small_is_raised_with_a_warning)
{
    // Zero, a negative value and a positive one below the minimum are all raised to MinWidth, with
    // a warning and without an assertion.
    for (const char* w : {"0", "-1", "0.0000005"}) {
        forget();
        const Handle e =
            make(std::string("w") + w, std::string("type:s = \"SegmentBillboard\" size { width:n = ") + w + " }",
                 Matrix4::make_translation(0, 5, 0));
        SegmentBillboardPart* s = first<SegmentBillboardPart>(e);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(logged('W', "band width")) << w;
        EXPECT_EQ(s->width, SegmentBillboardPart::MinWidth);
        EXPECT_NEAR(band_width(s), SegmentBillboardPart::MinWidth, 1e-6f);
        EXPECT_EQ(asserts.expressions.size(), 0u) << w;
    }
}

// ---- Descriptions

class BillboardDescs : public BillboardParts {
protected:
    // Builds a description in the caller's buffer through the part class, as the engine would in
    // memory of its own. The object returned depends on that buffer, which must stay alive and
    // keep its size while the object is used.
    template <class Class>
    da::DataObject* fresh(Class& cls, std::vector<char>& buffer)
    {
        // The 64 spare bytes leave room to move the start up to an aligned address. The zero fill
        // ensures that any other default found later was written by create_desc.
        buffer.assign(sizeof(typename Class::Desc) + 64, 0);
        // Distance to the next aligned address: with alignment 16 and an address ending in 8 the
        // start moves by 8. The outer remainder turns a full step of 16 into 0 when the address is
        // aligned already.
        void* at =
            buffer.data() + (alignof(typename Class::Desc) - uintptr_t(buffer.data()) % alignof(typename Class::Desc)) %
                                alignof(typename Class::Desc);
        return cls.create_desc(at, u32(sizeof(typename Class::Desc)));
    }
};

TEST_F(BillboardDescs, part_classes_make_descriptions_with_their_defaults)
{
    std::vector<char> a, b;
    da::DataObject* bb = fresh(game::BillboardPartClass::instance(), a);
    da::DataObject* sb = fresh(game::SegmentBillboardPartClass::instance(), b);
    ASSERT_TRUE(bb && sb);
    struct FloatRow {
        da::DataObject* o;
        const char* path;
        float value;
    };
    const FloatRow floats[] = {{bb, "offset", 0},      {bb, "size.width", 1},           {bb, "size.height", 1},
                               {bb, "pivot.y", 0},     {bb, "animation.frame_rate", 0}, {sb, "size.width", 0.5f},
                               {sb, "size.length", 1}, {sb, "animation.frame_rate", 0}, {bb, "local_xform.scale.y", 1}};
    for (const FloatRow& r : floats) {
        EXPECT_TRUE(r.o->is_float(r.path)) << r.path;
        EXPECT_EQ(r.o->get_float(r.path), r.value) << r.path;
    }
    for (da::DataObject* o : {bb, sb}) {
        EXPECT_STREQ(o->get_name32("image")->c_str(), "");
        EXPECT_EQ(o->get_enum("blending").value(), 1u);
        EXPECT_STREQ(o->get_enum("blending").name(), "Opaque");
        EXPECT_EQ(o->get_color("color"), 0xFFFFFFFFu);
        EXPECT_EQ(o->get_int("priority"), 0);
    }
    EXPECT_FALSE(bb->get_bool("animation.play_once"));
    EXPECT_STREQ(bb->get_name32("material.material_uid")->c_str(), "");
    // The two descriptions differ although their blocks share names: a segment's animation has no
    // play_once, and a segment has no offset.
    EXPECT_FALSE(sb->has("animation.play_once"));
    EXPECT_FALSE(sb->has("offset"));
    // Reading the blend items by name.
    EXPECT_TRUE(bb->set_enum("blending", "Additive"));
    EXPECT_EQ(bb->get_enum("blending").value(), 4u);
    EXPECT_TRUE(sb->set_enum("blending", "Alpha"));
    EXPECT_EQ(sb->get_enum("blending").value(), 2u);
    // Reset goes back to the member's default, Opaque with the value 1, and not to zero, which is
    // no item.
    EXPECT_TRUE(sb->reset("blending"));
    EXPECT_EQ(sb->get_enum("blending").value(), 1u);
}

TEST_F(BillboardDescs, nested_names_resolve_and_the_factory_keeps_the_billboard_types)
{
    const i32 uid = game::BillboardPartClass::instance().add_desc(
        parse("part_Billboard { material { prop { uid:s = \"Glow\" } } }", "part_Billboard"));
    ASSERT_GE(uid, 0);
    // desc() hands out a const description; the cast allows changing it through its paths, which
    // affects the stored description itself.
    da::DataObject* bb = da::TypeOf<BillboardPart::Desc>::data_object(
        const_cast<BillboardPart::Desc*>(game::BillboardPartClass::instance().desc(u32(uid))));
    ASSERT_NE(bb, nullptr);
    EXPECT_STREQ(bb->get_name32("material.prop[0].uid")->c_str(), "Glow");
    EXPECT_TRUE(bb->set_name32("material.prop[0].uid", "Tint"));
    EXPECT_STREQ(bb->get_name32("material.prop[0].uid")->c_str(), "Tint");
    EXPECT_TRUE(bb->set_bool("animation.play_once", true));
    EXPECT_TRUE(bb->get_bool("animation.play_once"));
    EXPECT_EQ(bb->array_capacity("material.prop"), 0u); // a path is not an array name
    // The factory table's "size" and "animation" are the Billboard description's.
    for (const char* name : {"size", "animation", "material", "prop", "pivot", "game.EntityPart.Billboard.Desc",
                             "game.EntityPart.SegmentBillboard.Desc"})
        EXPECT_NE(da::Serializable<>::find_factory(name), nullptr) << name;
    // Both descriptions have a nested "size" type but the factory knows one per name. A height
    // without a length shows that it is the Billboard's.
    FactoryMade<BillboardPart::Desc::Size> size("size");
    ASSERT_NE(size.object, nullptr);
    EXPECT_TRUE(size.object->has("height"));
    EXPECT_FALSE(size.object->has("length"));
    EXPECT_EQ(size.object->get_float("width"), 0.0f); // made, not reset
    // A factory-made object starts out as zeros; the defaults, such as width 1, appear after
    // reset_all.
    size.object->reset_all();
    EXPECT_EQ(size.object->get_float("width"), 1.0f);
    FactoryMade<BillboardPart::Desc::Animation> anim("animation");
    EXPECT_TRUE(anim.object->has("play_once"));
}

TEST_F(BillboardDescs, five_prop_blocks_give_four_and_indices_past_four_are_refused)
{
    std::string text = "part_Billboard { material { material_uid:s = \"fx\"";
    // One block more than the list can hold, named p0 to p4. The fifth is dropped and the
    // description is still accepted, with the first four in their order.
    for (int i = 0; i < 5; ++i)
        text += " prop { uid:s = \"p" + std::to_string(i) + "\" value:s = \"" + std::to_string(i) + "\" }";
    text += " } }";
    const da::Node* node = parse(text, "part_Billboard");
    ASSERT_NE(node, nullptr);
    const i32 uid = game::BillboardPartClass::instance().add_desc(node);
    ASSERT_GE(uid, 0);
    const BillboardPart::Desc* d = game::BillboardPartClass::instance().desc(u32(uid));
    ASSERT_EQ(d->material.prop.count(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(d->material.prop[i].uid.c_str()), "p" + std::to_string(i));

    auto* m = const_cast<BillboardPart::Desc::Material*>(&d->material);
    da::DataObject* o = m->data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->array_count("prop"), 4u);
    EXPECT_EQ(o->array_capacity("prop"), 4u);
    // The list is full, so inserting at its end is refused instead of growing it or pushing an
    // element out.
    EXPECT_FALSE(o->insert_element("prop", 4));
    EXPECT_STREQ(o->get_name32("prop[3].uid")->c_str(), "p3");
    // Past the capacity no slot exists: what reads or writes refuses it; a kind test reads the
    // member tables alone and names the member whatever the index.
    for (const char* path : {"prop[4].uid", "prop[7].value", "prop[99].uid"}) {
        EXPECT_TRUE(o->has(path)) << path;
        EXPECT_FALSE(o->set_string64(path, "x")) << path;
        EXPECT_STREQ(o->get_name32(path)->c_str(), "<dummy>") << path;
    }
    EXPECT_EQ(o->bind_member("prop", 4), nullptr);
    EXPECT_EQ(o->bind_member("prop", 1000), nullptr);
    // Binding an element gives an object through which writes reach the list itself, as the read
    // through d shows. The caller owns it and deletes it when done.
    da::Property* p3 = o->bind_member("prop", 3);
    ASSERT_NE(p3, nullptr);
    EXPECT_TRUE(p3->set_string64("value", "1 2"));
    EXPECT_STREQ(d->material.prop[3].value.c_str(), "1 2");
    delete p3;

    // A reload with fewer blocks, and a "material" block without any, empties the list.
    ASSERT_TRUE(game::BillboardPartClass::instance().reload_desc(
        u32(uid), parse("part_Billboard { material { prop { uid:s = \"only\" } } }", "part_Billboard")));
    // d was taken before the reload and already shows the new content, so reload_desc refills the
    // description in place and pointers to it stay usable. The old elements are gone, not merged
    // with the new one.
    EXPECT_EQ(d->material.prop.count(), 1u);
    EXPECT_STREQ(d->material.prop[0].value.c_str(), "");
    ASSERT_TRUE(game::BillboardPartClass::instance().reload_desc(
        u32(uid), parse("part_Billboard { material { } }", "part_Billboard")));
    EXPECT_EQ(d->material.prop.count(), 0u);
}

// A size block that names just one member must not clear its neighbour: length keeps its default
// of 1, and the frame rate, whose block is absent altogether, stays 0.
TEST_F(BillboardDescs, a_segment_node_with_only_width_keeps_the_length)
{
    const i32 uid = game::SegmentBillboardPartClass::instance().add_desc(
        parse("part_SegmentBillboard { image:s = \"fx.spark*\" size { width:n = 0.25 } }", "part_SegmentBillboard"));
    ASSERT_GE(uid, 0);
    const SegmentBillboardPart::Desc* d = game::SegmentBillboardPartClass::instance().desc(u32(uid));
    EXPECT_EQ(d->size.width, 0.25f);
    EXPECT_EQ(d->size.length, 1.0f);
    EXPECT_EQ(d->animation.frame_rate, 0.0f);
    EXPECT_STREQ(d->image.c_str(), "fx.spark*");
}

} // namespace billboard_parts_test
} // namespace tarnel::test
