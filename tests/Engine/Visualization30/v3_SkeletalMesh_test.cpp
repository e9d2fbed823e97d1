// Mesh skeletons, skeleton objects, multipart trackers and skeletal-mesh nodes on the null device:
// the MeshSkeleton and SkeletalMesh3 records through their writers and readers (and what they
// refuse), lookups, sockets, model-space paths, skinning, poses, trackers and node bindings.
#include "v3_PresetTestSupport.h"
#include "v3_SceneTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Animation/ani_Channel.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"

#include <cmath>
#include <functional>
#include <cstring>

namespace tarnel::test {
namespace {

using viz3::MeshSkeleton;
using viz3::MeshSkeletonObject;
using viz3::MeshSkeletonWriter;
using viz3::MultipartPose;
using viz3::SkeletalMeshNode;

// Runs skeletons and skinned meshes from writer to node: a writer makes a record, a memory stream
// feeds it to the reader, and the result is bound to a skeleton object or a mesh node whose
// transforms, palette and log lines are checked. Tests of records and skeletons stream them in
// directly, while tests of nodes go through load_rig or load_package, which put both records into
// the resource cache under the names the node looks up. Much of the arithmetic rests on the bent
// tube, a chain of three bones with the tip at index 2. Log checks call forget() first, so that
// they see only the lines of the step under test.
Array<u8> skt_record(const MeshSkeletonWriter& w, u8 version = 5)
{
    Array<u8> r;
    EXPECT_TRUE(w.write_record(r, version));
    return r;
}

// The stream reads the record's own memory, so the array has to outlive the call; a temporary from
// skt_record does, as it lasts to the end of the full expression. The result is handed back
// unchecked because many tests expect a refusal.
bool skt_load(MeshSkeleton& s, const Array<u8>& record)
{
    io::MemInputStream in(record.data(), record.count());
    return s.stream_in(&in);
}

// Programs with the skinning palette and the world matrix as Unique properties (read in the
// fragment stage, whose per-packet buffers the null device keeps).
const char kSkinVs[] = "vertex_in { float3 pos : POSITION; };\n"
                       "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                       "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 1.0); o.uv = float2(0, 0); "
                       "return o; }\n";
// main multiplies by both properties, so neither is a mere declaration. BoneWeight has room for
// four matrices, enough for the three bones that bone_weights reads back.
const char kSkinFs[] = "[unique][bones] property float4x4 BoneWeight[4];\n"
                       "[unique] property float4x4 World;\n"
                       "fragment_in { float2 uv : TEXCOORD0; };\n"
                       "fragment_out { float4 color : SV_TARGET; };\n"
                       "fragment_out main(fragment_in i) { fragment_out o; o.color = mul(World, mul(BoneWeight[0], "
                       "float4(i.uv, 1, 1))); return o; }\n";

// Fixture that adds the two resource classes to PresetTest and keeps what a test has loaded, so
// that TearDown can take it out again.
class SkeletalTest : public PresetTest {
protected:
    void SetUp() override
    {
        // The base goes up first and comes down last; the classes are registered on top of it.
        PresetTest::SetUp();
        MeshSkeleton::register_class();
        viz3::SkeletalMesh::register_class();
    }
    void TearDown() override
    {
        // Packages leave the cache while the classes of their records are still registered;
        // unregistering first would leave loaded records without their class.
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        viz3::SkeletalMesh::unregister_class();
        MeshSkeleton::unregister_class();
        PresetTest::TearDown();
    }
    void load_package(const std::string& name,
                      const std::vector<std::tuple<const char*, std::string, u8, Array<u8>*>>& records)
    {
        // Each tuple holds type name, record name, version and payload. The payloads are passed as
        // pointers and must stay alive during the call. A failed ASSERT leaves only this helper,
        // not the test that called it.
        rc::PackageWriter w;
        for (const auto& r : records)
            ASSERT_TRUE(w.add_record(std::get<0>(r), std::get<1>(r).c_str(), std::get<2>(r), std::get<3>(r)->data(),
                                     std::get<3>(r)->count()));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, name.c_str()));
        // Noted only after a successful load, so TearDown does not unload a package that never got
        // in.
        packages.push_back(name);
    }
    // The skinning material's preset record.
    std::vector<u8> skin_preset()
    {
        // A test may build several payloads, but the material is made once; the preset record is
        // written anew on each call and refers to the material by name.
        if (!have_material) {
            EXPECT_NE(make_material("skt_skin", {{"p0", source("skin.vs", kSkinVs), source("skin.fs", kSkinFs)}}, {}),
                      nullptr);
            have_material = true;
        }
        return record_of(desc("skt_preset", "skt_skin"));
    }
    // A SkeletalMesh3 payload of the given tubes (one part each) over the named skeleton.
    Array<u8> mesh_payload(const std::vector<viz3::SkinnedTube*>& tubes, const char* skeleton)
    {
        viz3::SkeletalMeshWriter w;
        const std::vector<u8> preset = skin_preset();
        for (u32 i = 0; i < tubes.size(); ++i) {
            // A part gets one skin and one preset, the least that the reader accepts: the refusal
            // test near the end shows that zero of either is turned down.
            const i32 p = w.add_part(("part" + std::to_string(i)).c_str(), tubes[i]->source());
            EXPECT_GE(p, 0);
            EXPECT_TRUE(w.add_skin(u32(p), "default"));
            EXPECT_TRUE(w.add_raw_preset(u32(p), preset.data(), u32(preset.size())));
        }
        w.set_skeleton(skeleton);
        // The first tube's bounds stand for the whole mesh, so the list must not be empty. For
        // load_rig this fits, as its tubes are made with the same sizes over the same bones.
        w.set_bounds(tubes[0]->sphere(), tubes[0]->box);
        Array<u8> payload;
        EXPECT_TRUE(w.write(payload));
        return payload;
    }
    // The bent tube rig loaded as "rig.skel" and "rig.skmesh" (over skeleton_name).
    void load_rig(const char* skeleton_name = "rig.skel", u32 parts = 1)
    {
        // The skeleton record is stored as "rig.skel" whatever skeleton_name says; that argument
        // only sets the name written into the mesh. Passing another name therefore gives a mesh
        // whose skeleton cannot be found.
        MeshSkeletonWriter sw;
        viz3::make_bent_tube_skeleton(sw);
        // The socket sits half a unit up the tip bone, without a turn; the attachment test counts
        // on this offset.
        sw.add_socket("grip", 2, Vector3(0, 0.5f, 0), Vector3());
        Array<u8> skel;
        ASSERT_TRUE(sw.write(skel));
        tubes.clear();
        // Odd parts list their bones tip first. With two parts the same bone then has a different
        // slot in each, which shows up any mix-up between slot and bone index.
        const u32 chains[2][3] = {{0, 1, 2}, {2, 1, 0}};
        for (u32 i = 0; i < parts; ++i) {
            tubes.push_back(std::make_unique<viz3::SkinnedTube>());
            ASSERT_TRUE(viz3::make_skinned_tube(sw, chains[i % 2], 3, 0.2f, 6, 1, 1.0f, *tubes.back()));
        }
        std::vector<viz3::SkinnedTube*> raw;
        for (auto& t : tubes)
            raw.push_back(t.get());
        Array<u8> mesh = mesh_payload(raw, skeleton_name);
        // The serial keeps package names apart when a test loads more than one rig: "rig0", then
        // "rig1".
        load_package("rig" + std::to_string(serial++),
                     {{"MeshSkeleton", "rig.skel", 5, &skel}, {"SkeletalMesh3", "rig.skmesh", 9, &mesh}});
    }
    // The BoneWeight floats of packet k of a node (bones x 16).
    static std::vector<f32> bone_weights(const SkeletalMeshNode& node, u32 instance, u32 k, u32 bones)
    {
        // The property's place is not fixed, so it is looked up by name: from the instance to its
        // first element's preset, on to the variant, and there to the fragment properties of the
        // preset's first pass.
        const viz3::MeshInstance& inst = node.instance(instance);
        const viz3::MaterialPreset* pr = inst.element(0).preset;
        viz3::MaterialVariant* v = pr->variant();
        u32 n = 0;
        const rhi::ShaderProp* props = v->fragment_properties(*v->find_pass(pr->pass(0).name), n);
        // The property gives buffer and first register, and a matrix takes four registers of four
        // floats: three bones are 12 registers, or 48 floats.
        for (u32 i = 0; i < n; ++i)
            if (std::strcmp(props[i].name.c_str(), "BoneWeight") == 0)
                return buffer_floats(inst.packets()[k].fragment_const_buffers[props[i].buffer], props[i].reg,
                                     4 * bones);
        // No such property gives an empty vector, so callers assert the size before they index
        // into it.
        return {};
    }

    static std::string printed()
    {
        // The lines are joined with nothing between them, as their texts bring their own line
        // breaks. A search can thus span lines, as the check of the dump's mirror list does.
        std::string all;
        for (const LogLine& l : RecordingOutput::of_level('p'))
            all += l.text;
        return all;
    }

    // Names of the loaded packages, which TearDown unloads.
    std::vector<std::string> packages;
    // Held by pointer so that a tube keeps its address while the vector grows; load_rig hands
    // these addresses on to mesh_payload.
    std::vector<std::unique_ptr<viz3::SkinnedTube>> tubes;
    bool have_material = false;
    u32 serial = 0;
};

// A matrix as the parameter buffers hold it (its floats in memory order).
std::vector<f32> skt_floats(const Matrix4& m)
{
    return std::vector<f32>(m.m, m.m + 16);
}

// ---- records -----------------------------------------------------------------------------------

TEST_F(SkeletalTest, parent_first_records_and_later_parents_give_the_same_model_space)
{
    // Both skeletons describe one chain, once with parents first and once with the tip first, so
    // the model-space results can be compared bone by bone.
    MeshSkeletonWriter ordered;
    viz3::make_bent_tube_skeleton(ordered);
    // The same chain listed tip first: every parent comes after its child.
    MeshSkeletonWriter reversed;
    const Matrix4 step = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(0.4f));
    // Here the tip is 0 with parent 1, the mid is 1 with parent 2, and the base is 2 without a
    // parent. An object that composed the bones in plain index order would use parents not yet
    // computed.
    reversed.add_bone("tip", 1, step);
    reversed.add_bone("mid", 2, step);
    reversed.add_bone("base", -1, Matrix4());
    MeshSkeleton a("a"), b("b");
    ASSERT_TRUE(skt_load(a, skt_record(ordered)));
    ASSERT_TRUE(skt_load(b, skt_record(reversed)));
    EXPECT_TRUE(a.is_parent_first());
    EXPECT_FALSE(b.is_parent_first());
    MeshSkeletonObject oa, ob;
    oa.bind(&a);
    ob.bind(&b);
    // Bones are matched by name, as the same bone has a different index in each skeleton: "tip" is
    // 2 in one and 0 in the other.
    for (const char* name : {"base", "mid", "tip"})
        expect_matrix_near(ob.full_part_xform(u32(ob.bone_index(name))), oa.full_part_xform(u32(oa.bone_index(name))),
                           1e-5f, name);
    // The tip sits two bends up the chain; a changed local transform is seen on the next read.
    expect_vec3_near(oa.full_part_xform(2).get_translation(), Vector3(-std::sin(0.4f), 1 + std::cos(0.4f), 0), 1e-5f);
    // The reads above have brought the model-space transforms up to date. Setting a local
    // transform only makes them stale, and the next read composes them again.
    EXPECT_TRUE(oa.is_up_to_date());
    oa.set_part_xform(0, Matrix4::make_translation(5, 0, 0));
    EXPECT_FALSE(oa.is_up_to_date());
    // The base moved from the origin to x = 5 and carries the chain along: the tip goes from x =
    // -0.389 to about 4.611.
    EXPECT_NEAR(oa.full_part_xform(2).get_translation().x, 5 - std::sin(0.4f), 1e-5f);
    // The writer's inverse binds undo the model-space rest transforms.
    expect_matrix_near(Matrix4::multiplied(ob.full_part_xform(0), b.bone_inverse_bind(0)), Matrix4(), 1e-5f);
}

TEST_F(SkeletalTest, skeleton_records_with_bad_references_are_refused_with_a_line)
{
    // A row builds a skeleton with one kind of bad reference and names a part of the log line it
    // must cause.
    struct Case {
        const char* what;
        std::function<void(MeshSkeletonWriter&)> build;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"cycle",
         [](MeshSkeletonWriter& w) {
             // Both parents are in range here, so a range check alone would pass them; the loop
             // shows only when the parents are followed.
             w.add_bone("a", 1, Matrix4());
             w.add_bone("b", 0, Matrix4());
         },
         "the bone parents form a cycle"},
        {"self", [](MeshSkeletonWriter& w) { w.add_bone("a", 0, Matrix4()); }, "names parent 0"},
        {"parent", [](MeshSkeletonWriter& w) { w.add_bone("a", 7, Matrix4()); }, "names parent 7"},
        {"mirror", [](MeshSkeletonWriter& w) { w.add_bone("a", -1, Matrix4(), "", 3); }, "mirror 3"},
        {"alias",
         [](MeshSkeletonWriter& w) {
             w.add_bone("a", -1, Matrix4());
             w.add_alias("x", 1);
         },
         "alias #0 names bone 1"},
        {"socket",
         [](MeshSkeletonWriter& w) {
             w.add_bone("a", -1, Matrix4());
             w.add_socket("s", 4, {}, {});
         },
         "socket #0 names bone 4"},
    };
    for (const Case& c : cases) {
        MeshSkeletonWriter w;
        c.build(w);
        MeshSkeleton s("bad");
        forget();
        // skt_record expects the write to succeed, so the writer lets bad references through and
        // it is the reader that refuses them. A refused skeleton is left with no bones.
        EXPECT_FALSE(skt_load(s, skt_record(w))) << c.what;
        EXPECT_TRUE(RhiTest::logged('E', c.message)) << c.what;
        EXPECT_EQ(s.bone_count(), 0u) << c.what;
    }
    // A name index past the table, every cut of a good record, and another version.
    MeshSkeletonWriter good;
    viz3::make_bent_tube_skeleton(good);
    good.add_socket("s", 1, {}, {});
    Array<u8> record = skt_record(good);
    Array<u8> bad = record;
    // The payload starts with the size of its text block, which is needed to find the bones: the
    // offset below steps over the header, eight bytes, the text and four bytes more.
    u32 text_size = 0;
    std::memcpy(&text_size, record.data() + rc::RecordHeader::Size, 4);
    // Only one byte is changed. The message expected below speaks of string 200, so the other
    // bytes of the index are zero.
    bad[rc::RecordHeader::Size + 8 + text_size + 4] = 200; // bone 0's name index
    forget();
    MeshSkeleton s("names");
    EXPECT_FALSE(skt_load(s, bad));
    EXPECT_TRUE(RhiTest::logged('E', "the name of #0 names string 200"));
    // The cuts start just after the header, so the header is whole in each of them and it is the
    // payload that ends early. Steps of five bytes sample the lengths and keep the test short.
    for (u32 cut = rc::RecordHeader::Size; cut < record.count(); cut += 5) {
        MeshSkeleton part("cut");
        io::MemInputStream in(record.data(), cut);
        EXPECT_FALSE(part.stream_in(&in)) << cut;
    }
    forget();
    // The writer stamps whatever version it is given, so an old record can be made without
    // patching bytes. The reader takes exactly version 5.
    EXPECT_FALSE(skt_load(s, skt_record(good, 4)));
    EXPECT_TRUE(RhiTest::logged('E', "need 5, got 4"));
}

// ---- lookups and sockets -----------------------------------------------------------------------

TEST_F(SkeletalTest, bone_lookups_take_names_before_aliases_and_keep_minus_two_from_parts)
{
    MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    w.add_alias("tip", 0); // a bone's own name beats an alias of it
    MeshSkeleton s("lookups");
    ASSERT_TRUE(skt_load(s, skt_record(w)));
    MeshSkeletonObject o;
    o.bind(&s);
    // The skeleton tells no name at all (-2) from a name it does not know (-1). "tip" has to give
    // 2 although an alias of that name points to bone 0.
    const std::vector<std::pair<const char*, i32>> cases = {{nullptr, -2}, {"", -2},   {"nope", -1},  {"spine", 0},
                                                            {"mid", 1},    {"tip", 2}, {"centre", -1}};
    for (const auto& [name, want] : cases) {
        EXPECT_EQ(s.bone_index(name), want) << (name ? name : "null");
        // The object's part_index folds both negative answers into -1, so its callers have a
        // single failure value.
        EXPECT_EQ(o.part_index(name), want < 0 ? -1 : want) << (name ? name : "null");
    }
    EXPECT_STREQ(o.part_label(1), "left");
    // Mirrors are stored on both sides: bone 1 names 2 and bone 2 names 1.
    EXPECT_EQ(o.part_mirror(1), 2);
    EXPECT_EQ(o.part_mirror(2), 1);
    EXPECT_EQ(o.motive_bone(), 2);
    // A skeleton without bones has no motive bone and dumps none.
    MeshSkeletonWriter empty;
    // A skeleton without bones is a valid record: it loads, unlike the ones with bad references.
    MeshSkeleton bare("bare");
    ASSERT_TRUE(skt_load(bare, skt_record(empty)));
    EXPECT_EQ(bare.motive_bone(), -1);
    forget();
    bare.dump(0);
    EXPECT_EQ(printed().find("motive-bone"), std::string::npos);
    EXPECT_NE(printed().find("bare (0 bones) :"), std::string::npos);
    // An unbound object answers the defaults.
    MeshSkeletonObject none;
    // Without a skeleton the object still answers: counts are 0, indices -1, names null, and the
    // rest transform is an exact identity even for index 3.
    EXPECT_EQ(none.part_count(), 0u);
    EXPECT_EQ(none.bone_index("mid"), -1);
    EXPECT_EQ(none.motive_bone(), -1);
    EXPECT_EQ(none.part_name(0), nullptr);
    expect_matrix_near(none.rest_xform(3), Matrix4(), 0.0f);
}

TEST_F(SkeletalTest, sockets_count_occurrences_and_turn_about_z_then_y_then_x_before_the_offset)
{
    MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    w.add_socket("grip", 2, Vector3(1, 2, 3), Vector3(0.3f, -0.2f, 0.7f));
    // A socket may hang on no bone at all: -2 comes back as NoBone and the reader accepts it,
    // whereas a bone index past the table makes it refuse the record.
    w.add_socket("ground", -2, Vector3(0, -1, 0), Vector3());
    w.add_socket("grip", 1, Vector3(), Vector3());
    MeshSkeleton s("sockets");
    ASSERT_TRUE(skt_load(s, skt_record(w)));
    EXPECT_EQ(s.socket_count_named("grip"), 2u);
    EXPECT_EQ(s.socket_count_named(""), 0u);
    EXPECT_EQ(s.socket_index("grip", 0), 0);
    // The second argument counts sockets of that name only. "ground" lies between the two grips,
    // so occurrence 1 is socket 2, and occurrence 2 does not exist.
    EXPECT_EQ(s.socket_index("grip", 1), 2);
    EXPECT_EQ(s.socket_index("grip", 2), -1);
    EXPECT_EQ(s.socket_bone(1), MeshSkeleton::NoBone);
    EXPECT_STREQ(s.socket_bone_name(1), "");
    EXPECT_STREQ(s.socket_bone_name(2), "mid");
    // Matrices act on column vectors, so the rightmost factor comes first: the turn by 0.7 about
    // z, then -0.2 about y, then 0.3 about x, and the offset last. The socket's angles are given
    // in x, y, z order.
    const Matrix4 want = Matrix4::multiplied(
        Matrix4::make_translation(1, 2, 3),
        Matrix4::multiplied(Matrix4::rotation_x(0.3f),
                            Matrix4::multiplied(Matrix4::rotation_y(-0.2f), Matrix4::rotation_z(0.7f))));
    expect_matrix_near(s.socket_xform(0), want, 1e-6f);
    // The dump names the socket's bone, or <none>.
    forget();
    s.dump(0);
    EXPECT_NE(printed().find("motive-bone : [02] \"tip\""), std::string::npos);
    EXPECT_NE(printed().find("bone     : \"<none>\""), std::string::npos);
    EXPECT_NE(printed().find("    mid - tip\n    tip - mid\n"), std::string::npos);
}

// ---- skinning and poses ------------------------------------------------------------------------

TEST_F(SkeletalTest, skinning_takes_the_motive_translation_out_only_in_motive_mode)
{
    MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    MeshSkeleton s("skin");
    ASSERT_TRUE(skt_load(s, skt_record(w)));
    MeshSkeletonObject o;
    o.bind(&s);
    // Only the base moves, but the bones above it follow, so the whole palette differs from the
    // rest pose.
    o.set_part_xform(0, Matrix4::make_translation(0, 0, 4));
    Matrix4 out[3];
    o.compute_skin_xforms(out, 3);
    // Bit for bit the product of the model transform and the inverse bind, as the palette has
    // always been made.
    for (u32 i = 0; i < 3; ++i) {
        Matrix4 want;
        // The tolerance is zero, so the expected value has to come from the same mul_affine call
        // on the same inputs; another way of multiplying could round differently.
        Matrix4::mul_affine(o.full_part_xform(i), s.bone_inverse_bind(i), want);
        expect_matrix_near(out[i], want, 0.0f);
    }
    // Bone 0 moved by (0, 0, 4): its skinning matrix is that translation.
    expect_vec3_near(out[0].get_translation(), Vector3(0, 0, 4), 1e-5f);
    // A turned middle bone, so that the products and the motive's translation round.
    o.set_part_xform(1, Matrix4::multiplied(Matrix4::make_translation(0.37f, -1.3f, 0.71f), Matrix4::rotation_x(0.7f)));
    // From here on, the skinning matrices are taken relative to the tip, the skeleton's motive
    // bone.
    o.set_motive_part(true, o.motive_bone());
    o.compute_skin_xforms(out, 3);
    const Vector3 t = o.full_part_xform(2).get_translation();
    for (u32 i = 0; i < 3; ++i) {
        Matrix4 m = o.full_part_xform(i), want;
        // The tip's translation comes off the model transform before the product with the inverse
        // bind. Taking it off afterwards could round differently and fail the exact comparison.
        m.translate(-t.x, -t.y, -t.z);
        Matrix4::mul_affine(m, s.bone_inverse_bind(i), want);
        expect_matrix_near(out[i], want, 0.0f);
    }
    // The motive correction of part transforms leaves the motive part alone.
    expect_matrix_near(o.part_xform(2), o.full_part_xform(2), 0.0f);
    // Other parts are shifted by the motive's translation as they are read, while full_part_xform
    // still gives the uncorrected transform.
    expect_vec3_near(o.part_xform(0).get_translation(), o.full_part_xform(0).get_translation() - t, 1e-5f);
}

TEST_F(SkeletalTest, apply_pose_blends_below_one_and_applies_in_full_just_under_it)
{
    MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    MeshSkeleton s("pose");
    ASSERT_TRUE(skt_load(s, skt_record(w)));
    MultipartPose pose;
    // The pose must have as many parts as the skeleton has bones; the end of this test shows that
    // another count is ignored.
    ASSERT_TRUE(pose.resize_to(3));
    pose.reset();
    Quaternion q;
    Quaternion::from_axis_angle(Vector3(0, 1, 0), 1.0f, &q);
    for (u32 i = 0; i < 3; ++i)
        pose.set_part(i, q, Vector3(2, 0, 0));
    // The parts were all given the same turn and shift, so the transform of part 0 serves as the
    // expected pose for each bone.
    const Matrix4 p = pose.part_xform(0);
    // One weight is a true blend. The other is 0.0000005 short of one, a distinct float that still
    // has to count as full weight.
    for (f32 weight : {0.5f, 0.9999995f}) {
        // A new object for each weight, since the pose is applied on top of the current transforms
        // and a second one would add to the first.
        MeshSkeletonObject o;
        o.bind(&s);
        std::vector<Matrix4> before;
        for (u32 i = 0; i < 3; ++i)
            before.push_back(o.full_part_xform(i));
        o.apply_pose(pose, weight);
        for (u32 i = 0; i < 3; ++i) {
            // The pose multiplies from the left, so it acts in model space on the whole transform
            // of a bone and not in the frame of its parent.
            const Matrix4 full = Matrix4::multiplied(p, before[i]);
            if (weight > 0.9f) {
                expect_matrix_near(o.full_part_xform(i), full, 1e-5f, "full");
                continue;
            }
            const Vector3 ta = before[i].get_translation();
            // Translations blend along a straight line. The base starts at the origin and its full
            // pose puts it at (2, 0, 0), so weight 0.5 leaves it at (1, 0, 0).
            expect_vec3_near(o.full_part_xform(i).get_translation(), ta + (full.get_translation() - ta) * 0.5f, 1e-5f);
            Quaternion qa, qt, got;
            Quaternion::from_matrix4(before[i], &qa);
            Quaternion::from_matrix4(full, &qt);
            Quaternion::from_matrix4(o.full_part_xform(i), &got);
            const Quaternion want = ani2::slerp_blend(qa, qt, 0.5f);
            // A quaternion and its negative are the same turn, hence the absolute value: a dot
            // product of 1 or -1 means equal rotations.
            EXPECT_NEAR(std::fabs(Quaternion::dot4(got, want)), 1.0f, 1e-5f);
        }
        // The result stands until a local transform changes.
        EXPECT_TRUE(o.is_up_to_date());
    }
    // A pose of another part count changes nothing.
    MeshSkeletonObject o;
    o.bind(&s);
    const Matrix4 tip = o.full_part_xform(2);
    MultipartPose small;
    ASSERT_TRUE(small.resize_to(2));
    small.reset();
    small.set_part(0, q, Vector3(9, 9, 9));
    // Weight one and a shift of (9, 9, 9) would be plain to see if any of this pose got through.
    o.apply_pose(small, 1.0f);
    expect_matrix_near(o.full_part_xform(2), tip, 0.0f);
}

// ---- trackers ----------------------------------------------------------------------------------

TEST_F(SkeletalTest, trackers_take_four_parts_and_aim_fully_at_weight_one)
{
    MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    MeshSkeleton s("track");
    ASSERT_TRUE(skt_load(s, skt_record(w)));
    MeshSkeletonObject o;
    o.bind(&s);
    forget();
    // An unknown name and an empty one log and leave their slot free: both come back as slot 0.
    EXPECT_EQ(o.add_tracker("nope", Matrix4(), 4), 0);
    EXPECT_TRUE(RhiTest::logged('E', "part named \"nope\" not found, tracker ignored"));
    EXPECT_EQ(o.add_tracker("", Matrix4(), 4), 0);
    EXPECT_FALSE(o.tracker(0).used);
    // Filling starts at slot 0, which shows that the two failed calls used nothing up. The first
    // three slots match the bone indices; the fourth takes "spine", another name for bone 0, as a
    // part may have more than one tracker.
    for (i32 i = 0; i < 4; ++i)
        EXPECT_EQ(o.add_tracker(i == 3 ? "spine" : s.bone_name(u32(i)), Matrix4(), 4), i);
    forget();
    // With the four slots taken the answer is -1, unlike the 0 for an unknown name, so a caller
    // cannot tell an unknown name from a tracker in slot 0 by the result.
    EXPECT_EQ(o.add_tracker("tip", Matrix4(), 4), -1);
    EXPECT_TRUE(RhiTest::logged('E', "can't have more than 4 trackers, tracker for \"tip\" ignored"));

    // Added but never enabled: nothing moves, the target stays unset.
    const Matrix4 world = Matrix4::make_translation(0, 0, 1);
    const Vector3 target(3, 1, 5);
    const Matrix4 before = o.local_part_xform(1);
    // Adding a tracker does not start it: until enable_tracker, an update neither turns the part
    // nor stores the target.
    o.update_tracker(1, world, target, 1.0f);
    expect_matrix_near(o.local_part_xform(1), before, 0.0f);
    expect_vec3_near(o.tracker_point(1), Vector3(), 0.0f);
    o.enable_tracker(4); // ignored
    o.enable_tracker(1);
    o.update_tracker(1, world, target, 1.0f);
    // The target is in world space, so the part is brought there too before the two are compared.
    // The part is at (0, 1, 1) and the target at (3, 1, 5); the difference (3, 0, 4) has length 5,
    // which gives the direction (0.6, 0, 0.8).
    const Matrix4 aimed = Matrix4::multiplied(world, o.full_part_xform(1));
    const Vector3 to = Vector3::normalized_copy(target - aimed.get_translation());
    expect_vec3_near(Vector3::normalized_copy(aimed.get_axis_z()), to, 1e-4f, "z aims at the target");
    expect_vec3_near(aimed.get_translation(),
                     Matrix4::multiplied(world, s.bone_rest_xform(0)).get_translation() + Vector3(0, 1, 0), 1e-4f,
                     "the part stays where it was");
    expect_vec3_near(o.tracker_point(1), target, 0.0f);
    // An index past the slots answers the zero vector, the same as a tracker without a target.
    expect_vec3_near(o.tracker_point(7), Vector3(), 0.0f);
    // Restricted to y: the part's y axis keeps its local direction.
    MeshSkeletonObject r;
    r.bind(&s);
    ASSERT_EQ(r.add_tracker("mid", Matrix4(), 3), 0); // no such axis: unrestricted
    EXPECT_EQ(r.tracker(0).axis, 4);
    // Axis 1 limits the turn to the y axis. The tracker takes slot 1 because the unrestricted one
    // above holds slot 0, and only this one is enabled.
    ASSERT_EQ(r.add_tracker("tip", Matrix4(), 1), 1);
    r.enable_tracker(1);
    // Read before the update, which rewrites the local transform.
    const Vector3 y_before = r.local_part_xform(2).get_axis_y();
    r.update_tracker(1, Matrix4(), Vector3(4, 0, 4), 1.0f);
    expect_vec3_near(r.local_part_xform(2).get_axis_y(), y_before, 1e-4f, "y kept");
}

// The mode picks the axis of ref that the target takes over: 0 for x, 1 for y, 2 for z. The other
// two are rebuilt around it.
TEST(SkeletalAlign, modes_keep_their_axis_and_give_an_orthonormal_turn_of_the_target)
{
    const Matrix4 ref = Matrix4::rotation_axis(Vector3(1, 2, 3), 0.7f);
    const Matrix4 target0 = Matrix4::rotation_axis(Vector3(-2, 1, 0.5f), 1.1f);
    for (int mode = 0; mode < 3; ++mode) {
        // align_axes changes its last argument in place, so each mode starts from a new copy.
        Matrix4 t = target0;
        t.set_position(1, 2, 3);
        Matrix4::align_axes(mode, ref, t);
        const Vector3 keep[3] = {ref.get_axis_x(), ref.get_axis_y(), ref.get_axis_z()};
        const Vector3 got[3] = {t.get_axis_x(), t.get_axis_y(), t.get_axis_z()};
        expect_vec3_near(got[mode], keep[mode], 1e-5f, "kept axis");
        for (int a = 0; a < 3; ++a) {
            // With (a + 1) % 3 the loop covers the pairs x-y, y-z and z-x. Unit lengths and right
            // angles alone would let a mirrored frame pass, which is why the cross product is
            // checked as well.
            EXPECT_NEAR(got[a].length(), 1.0f, 1e-5f) << mode;
            EXPECT_NEAR(Vector3::dot(got[a], got[(a + 1) % 3]), 0.0f, 1e-5f) << mode;
        }
        expect_vec3_near(Vector3::cross(got[0], got[1]), got[2], 1e-5f, "right-handed");
        // Compared exactly: the alignment must leave the position untouched.
        EXPECT_EQ(t.get_translation(), Vector3(1, 2, 3));
    }
}

// ---- records of meshes and nodes ---------------------------------------------------------------

TEST_F(SkeletalTest, two_parts_merge_into_one_node_and_each_element_takes_its_own_bones)
{
    load_rig("rig.skel", 2);
    SkeletalMeshNode node;
    ASSERT_TRUE(node.set_mesh("rig.skmesh"));
    ASSERT_NE(node.skeleton(), nullptr);
    EXPECT_TRUE(node.owns_skeleton());
    // The parts stay separate instances but share one palette with a matrix for each of the
    // skeleton's three bones.
    EXPECT_EQ(node.instance_count(), 2u);
    EXPECT_EQ(node.palette_count(), 3u);
    // One pass, one packet per part, in the node's own lists.
    ASSERT_EQ(node.pass_table().count(), 1u);
    EXPECT_EQ(node.pass_table()[0].count, 2u);
    EXPECT_EQ(node.packets().count(), 2u);
    // Bend the tip, skin, and read each part's palette: part 1 lists the bones tip first.
    node.set_part_xform(2, Matrix4::multiplied(node.skeleton()->local_part_xform(2), Matrix4::rotation_x(0.5f)));
    // A change made through the node marks the skinning stale; the new matrices reach the packets
    // in before_draw, so the buffers must not be read earlier.
    EXPECT_TRUE(node.skinning_stale());
    node.before_draw();
    EXPECT_FALSE(node.skinning_stale());
    Matrix4 palette[3];
    // The expected palette is asked from the skeleton directly and then compared with what ended
    // up in the packets' constant buffers.
    node.skeleton()->compute_skin_xforms(palette, 3);
    const std::vector<f32> a = bone_weights(node, 0, 0, 3), b = bone_weights(node, 1, 0, 3);
    ASSERT_EQ(a.size(), 48u);
    ASSERT_EQ(b.size(), 48u);
    // Maps a part's slot to a bone. In part 1, slot 0 is bone 2, so its floats 0 to 15 must equal
    // palette[2].
    const u32 order[2][3] = {{0, 1, 2}, {2, 1, 0}};
    for (u32 part = 0; part < 2; ++part)
        for (u32 j = 0; j < 3; ++j) {
            const std::vector<f32> want = skt_floats(palette[order[part][j]]);
            const std::vector<f32>& got = part == 0 ? a : b;
            for (u32 k = 0; k < 16; ++k)
                EXPECT_NEAR(got[16 * j + k], want[k], 1e-5f) << "part " << part << " bone " << j << " float " << k;
        }
    // The entity parts' names reach the same operations.
    EXPECT_EQ(node.bone_index("spine"), 0);
    EXPECT_EQ(node.bone_count(), 3u);
    EXPECT_EQ(node.socket_index("grip", 0), 0);
    // socket_name gives the name of the bone that carries the socket, not "grip".
    EXPECT_STREQ(node.socket_name(0), "tip");
    forget();
    node.dump(2);
    EXPECT_NE(printed().find("  rc.name : \"rig.skmesh\""), std::string::npos);
    node.release_mesh();
    node.release_skeleton();
}

TEST_F(SkeletalTest, a_missing_skeleton_is_logged_and_skins_with_identities)
{
    // The mesh names a skeleton that no record provides, while the rig's own skeleton is loaded
    // under its usual name.
    load_rig("no-such.skel");
    SkeletalMeshNode node;
    forget();
    // A missing skeleton does not make set_mesh fail. The node gets a skeleton object with no
    // parts, so callers need not check it for null.
    ASSERT_TRUE(node.set_mesh("rig.skmesh"));
    EXPECT_TRUE(RhiTest::logged('E', "FAILED to construct skeleton from \"no-such.skel\""));
    ASSERT_NE(node.skeleton(), nullptr);
    EXPECT_EQ(node.skeleton()->part_count(), 0u);
    EXPECT_EQ(node.palette_count(), 0u);
    const std::vector<f32> w = bone_weights(node, 0, 0, 3);
    ASSERT_EQ(w.size(), 48u);
    for (u32 j = 0; j < 3; ++j)
        for (u32 k = 0; k < 16; ++k)
            EXPECT_EQ(w[16 * j + k], (k % 5 == 0) ? 1.0f : 0.0f) << j << " " << k;
    // In a 4 x 4 matrix the diagonal floats are 0, 5, 10 and 15, the multiples of five. With no
    // parts, name lookups answer -1.
    EXPECT_EQ(node.bone_index("mid"), -1);
    // A failed set_mesh keeps the mesh that was there before.
    EXPECT_FALSE(node.set_mesh("not-loaded"));
    EXPECT_EQ(node.data()->name, HString("rig.skmesh"));
    node.release_mesh();
    node.release_skeleton();
}

TEST_F(SkeletalTest, bounds_come_from_the_resource_sphere_or_the_explicit_box)
{
    load_rig();
    SkeletalMeshNode node;
    ASSERT_TRUE(node.set_mesh("rig.skmesh"));
    const f32 r = node.data()->bounding_sphere().r;
    // The scale doubles the resource's radius r. The box is then a cube around the node's position
    // whose edge is twice the new radius, 4r.
    node.set_xform(Matrix4::multiplied(Matrix4::make_translation(1, 2, 3), Matrix4::scaling(2, 2, 2)));
    core::Sphere s;
    AABB box;
    node.bounding_sphere(s);
    node.bounding_box(box);
    EXPECT_NEAR(s.r, 2 * r, 1e-5f);
    expect_vec3_near(box.max_pt - box.min_pt, Vector3(4 * r, 4 * r, 4 * r), 1e-4f);
    expect_vec3_near(box.center(), Vector3(1, 2, 3), 1e-5f);
    // An explicit box follows the node's position but not its scale: from (-1, -2, -3)..(1, 2, 3)
    // at (1, 2, 3) it becomes (0, 0, 0)..(2, 4, 6). The sphere's radius is the largest half
    // extent, 3, and not the half diagonal of about 3.74.
    node.set_bounds(AABB(-1, -2, -3, 1, 2, 3));
    node.bounding_sphere(s);
    node.bounding_box(box);
    EXPECT_FLOAT_EQ(s.r, 3.0f);
    expect_vec3_near(s.center, Vector3(1, 2, 3), 1e-6f);
    expect_vec3_near(box.min_pt, Vector3(0, 0, 0), 1e-6f);
    expect_vec3_near(box.max_pt, Vector3(2, 4, 6), 1e-6f);
    node.release_mesh();
    node.release_skeleton();
}

TEST_F(SkeletalTest, children_hang_on_sockets_bones_or_the_node_and_unknown_names_are_refused)
{
    load_rig();
    SkeletalMeshNode node;
    ASSERT_TRUE(node.set_mesh("rig.skmesh"));
    const Matrix4 offset = Matrix4::make_translation(0, 0, 1);
    // part is the index the child reports afterwards; -1 stands for a child that was not attached.
    struct Case {
        const char* name;
        bool attached;
        i32 part;
    };
    // The one list of names covers a socket, an alias and a bone. "grip" is no bone, so its part 2
    // is the bone that the socket hangs on.
    const std::vector<Case> cases = {
        {"grip", true, 2}, {"spine", true, 0}, {"mid", true, 1}, {"nope", false, -1}, {"", false, -1}};
    for (const Case& c : cases) {
        viz3::NullNode child;
        forget();
        node.attach_child_to_bone(&child, c.name, 0, offset);
        // A refused child gets no parent at all; it does not fall back to hanging on the node
        // itself.
        EXPECT_EQ(child.parent() == &node, c.attached) << c.name;
        EXPECT_EQ(child.part_index(), c.part) << c.name;
        if (!c.attached) {
            EXPECT_TRUE(RhiTest::logged('E', std::string("mesh-skeleton has no bone named \"") + c.name + "\""))
                << c.name;
        }
        if (c.part == 2) // the socket then the offset
            expect_vec3_near(child.local_xform().get_translation(), Vector3(0, 0.5f, 1), 1e-6f);
        // The child lives in the loop body, so it is taken off before it goes out of scope and the
        // node is left with no pointer to it.
        node.remove_child(&child);
    }
    node.release_mesh();
    node.release_skeleton();
}

TEST_F(SkeletalTest, a_shared_skeleton_survives_its_sharer_and_poses_reach_the_palette)
{
    load_rig();
    SkeletalMeshNode host, guest;
    ASSERT_TRUE(host.set_mesh("rig.skmesh"));
    ASSERT_TRUE(guest.set_mesh("rig.skmesh"));
    // From here both nodes use one skeleton object, which belongs to the host.
    EXPECT_TRUE(guest.use_shared_skeleton(host.skeleton()));
    EXPECT_FALSE(guest.owns_skeleton());
    EXPECT_EQ(guest.skeleton(), host.skeleton());
    // For a sharer, releasing lets go of the pointer and leaves the object alone. The guest then
    // counts as an owner again, and the host's skeleton still has its three parts.
    guest.release_skeleton();
    EXPECT_TRUE(guest.owns_skeleton());
    ASSERT_NE(host.skeleton(), nullptr);
    EXPECT_EQ(host.skeleton()->part_count(), 3u);

    // The rest pose read back and set again leaves the bones where they were.
    MultipartPose pose;
    // bind_pose sizes the pose itself: it goes in empty and comes back with three parts.
    host.bind_pose(pose);
    ASSERT_EQ(pose.part_count(), 3u);
    const Matrix4 tip = host.skeleton()->full_part_xform(2);
    host.set_pose(pose);
    expect_matrix_near(host.skeleton()->full_part_xform(2), tip, 1e-5f);
    // The base rests at the origin, so a shift of 3 along y, applied at full weight in object
    // space, puts it at y = 3.
    pose.set_part(0, Quaternion(), Vector3(0, 3, 0));
    host.apply_objspace_pose(pose, 1.0f);
    EXPECT_NEAR(host.skeleton()->full_part_xform(0).get_translation().y, 3.0f, 1e-5f);
    host.reset_pose();
    expect_matrix_near(host.skeleton()->full_part_xform(2), tip, 1e-5f);
    // Trackers on the node go through the skeleton with the bone's inverse bind as reference.
    EXPECT_EQ(host.add_tracker("tip", 4), 0);
    host.enable_tracker(0, true);
    host.set_tracker(0, Vector3(5, 5, 5), 1.0f);
    expect_vec3_near(host.tracker_target(0), Vector3(5, 5, 5), 0.0f);
    // The guest has only its mesh left to release, as it gave up the shared skeleton above.
    guest.release_mesh();
    host.release_mesh();
    host.release_skeleton();
}

TEST_F(SkeletalTest, mesh_records_without_skins_presets_or_a_sound_box_are_refused)
{
    MeshSkeletonWriter sw;
    viz3::make_bent_tube_skeleton(sw);
    viz3::SkinnedTube tube;
    ASSERT_TRUE(viz3::make_bent_tube_mesh(sw, tube));
    const std::vector<u8> preset = skin_preset();
    // A null message marks the row that has to load.
    struct Case {
        const char* what;
        u32 skins;
        u32 presets;
        AABB box;
        const char* message;
    };
    // The rows go wrong one step later each time. The first lacks presets too, but the skins are
    // reported first; in the box row the minimum y of 2 lies above the maximum of 1.
    const std::vector<Case> cases = {{"no skin", 0, 0, AABB(0, 0, 0, 1, 1, 1), "has 0 visual skins"},
                                     {"no preset", 1, 0, AABB(0, 0, 0, 1, 1, 1), "has 0 presets"},
                                     {"box", 1, 1, AABB(0, 2, 0, 1, 1, 1), "the box minimum lies above its maximum"},
                                     {"good", 1, 1, AABB(0, 0, 0, 1, 1, 1), nullptr}};
    for (const Case& c : cases) {
        viz3::SkeletalMeshWriter w;
        w.add_part("p", tube.source());
        if (c.skins)
            w.add_skin(0, "s");
        if (c.presets)
            w.add_raw_preset(0, preset.data(), u32(preset.size()));
        // The mesh keeps just the name. No package is loaded in this test, so reading a mesh
        // record does not need its skeleton to exist.
        w.set_skeleton("rig.skel");
        w.set_bounds(tube.sphere(), c.box);
        Array<u8> record;
        // The writer accepts incomplete parts, so the reader is the one that must refuse them.
        ASSERT_TRUE(w.write_record(record)) << c.what;
        viz3::SkeletalMesh m("m");
        io::MemInputStream in(record.data(), record.count());
        forget();
        EXPECT_EQ(m.stream_in(&in), c.message == nullptr) << c.what;
        if (c.message) {
            EXPECT_TRUE(RhiTest::logged('E', c.message)) << c.what;
        } else {
            EXPECT_STREQ(m.skeleton_name(), "rig.skel");
        }
        // Cuts are tried on the good record only; a bad one would be refused at full length anyway
        // and prove nothing.
        if (c.message == nullptr) {
            // Every cut of the good record fails and keeps nothing.
            for (u32 cut = rc::RecordHeader::Size; cut < record.count(); cut += 7) {
                viz3::SkeletalMesh part("cut");
                io::MemInputStream cin(record.data(), cut);
                EXPECT_FALSE(part.stream_in(&cin)) << cut;
                // A failed read must not keep the parts it had already taken in.
                EXPECT_EQ(part.part_count(), 0u) << cut;
            }
        }
    }
}

TEST_F(SkeletalTest, a_skeleton_past_the_palette_binds_but_is_not_skinned)
{
    MeshSkeletonWriter big;
    // One long chain: bone 0 has parent -1, bone 1 has parent 0, up to bone 299 with parent 298.
    for (u32 i = 0; i < 300; ++i)
        big.add_bone(("b" + std::to_string(i)).c_str(), i32(i) - 1, Matrix4::make_translation(0, 0.1f, 0));
    Array<u8> skel;
    ASSERT_TRUE(big.write(skel));
    viz3::SkinnedTube tube;
    // The tube uses just two bones, the first and the last. The limit is on the bones of the
    // skeleton, not on those the mesh refers to.
    const u32 chain[2] = {0, 299};
    ASSERT_TRUE(viz3::make_skinned_tube(big, chain, 2, 0.1f, 4, 1, 0.1f, tube));
    Array<u8> mesh = mesh_payload({&tube}, "big.skel");
    load_package("big", {{"MeshSkeleton", "big.skel", 5, &skel}, {"SkeletalMesh3", "big.skmesh", 9, &mesh}});
    SkeletalMeshNode node;
    forget();
    // The mesh and skeleton are still bound with all 300 parts. Only the palette is left empty,
    // just as it is for a missing skeleton.
    ASSERT_TRUE(node.set_mesh("big.skmesh"));
    EXPECT_EQ(node.skeleton()->part_count(), 300u);
    EXPECT_EQ(node.palette_count(), 0u);
    EXPECT_TRUE(RhiTest::logged('E', "skeleton of 300 bones, more than the 256 a palette holds; not skinned"));
    node.release_mesh();
    node.release_skeleton();
}

} // namespace
} // namespace tarnel::test
