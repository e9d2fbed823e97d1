// Mesh instances, static meshes and static scenes on the null device: pass lists and packets of
// a bind, merges, unique parameters, the StaticMesh3 and StaticScene3 records through their
// writers and readers, nodes bound through the resource cache, and the static-scene object.
#include "v3_PresetTestSupport.h"

#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshInstance.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_RecordMatrix.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "Engine/Visualization30/v3_VisualList.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using viz3::MaterialPreset;
using viz3::Mesh;
using viz3::MeshInstance;

// A unit cube of 8 positions, 12 triangles in elements of the given material indices (the
// triangles split evenly), 16-bit indices or none.
struct StaticMeshGeometry {
    std::vector<f32> positions;
    std::vector<u16> indices;
    std::vector<Mesh::Element> elements;
    viz3::GeometrySource src;

    explicit StaticMeshGeometry(std::vector<u32> materials, bool indexed = true)
    {
        for (u32 v = 0; v < 8; ++v) {
            positions.push_back(f32(v & 1));
            positions.push_back(f32((v >> 1) & 1));
            positions.push_back(f32((v >> 2) & 1));
        }
        const u16 tris[36] = {0, 1, 2, 2, 1, 3, 4, 6, 5, 5, 6, 7, 0, 2, 4, 4, 2, 6,
                              1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 6, 3, 7};
        if (indexed)
            indices.assign(tris, tris + 36);
        const u32 per = 2;
        for (u32 i = 0; i < materials.size(); ++i) {
            Mesh::Element e;
            e.first_index = indexed ? i * per * 3 : 0;
            e.base_vertex = 0;
            e.triangle_count = indexed ? per : 2;
            e.material_index = materials[i];
            elements.push_back(e);
        }
        rhi::VertexLayout l;
        l.add_stream(rhi::VertexLayout::VertexData);
        l.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        src.flags = Mesh::keepCpuCopies;
        src.layout = l;
        src.vertex_count = 8;
        src.vertex_data = positions.data();
        src.vertex_data_size = u32(positions.size() * 4);
        src.index_data = indexed ? indices.data() : nullptr;
        src.index_data_size = u32(indices.size() * 2);
        src.index_size = 2;
        src.elements = elements.data();
        src.element_count = u32(elements.size());
    }
    bool load(Mesh& mesh) const
    {
        io::MemOutputStream out;
        EXPECT_TRUE(viz3::write_geometry_record(src, &out));
        io::MemInputStream in(out.data(), out.size());
        return mesh.stream_in(in);
    }
};

class StaticMeshTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        viz3::StaticMesh::register_class();
        viz3::StaticScene::register_class();
    }
    void TearDown() override
    {
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        viz3::StaticScene::unregister_class();
        viz3::StaticMesh::unregister_class();
        delete[] presets;
        PresetTest::TearDown();
    }

    // Presets, one per material (passes "p0".."pn", true: blended), made from descriptions.
    MaterialPreset* make_presets(const std::vector<std::vector<bool>>& materials)
    {
        presets = new MaterialPreset[materials.size()];
        for (u32 i = 0; i < materials.size(); ++i) {
            const std::string name = "sm_mat" + std::to_string(serial++);
            EXPECT_NE(preset_material(name.c_str(), materials[i]), nullptr);
            core::MessageList list;
            EXPECT_TRUE(presets[i].init(desc(("pr" + name).c_str(), name.c_str()), &list));
            presets[i].build_passes();
            descs.push_back(desc(("pr" + name).c_str(), name.c_str()));
        }
        return presets;
    }
    static std::vector<u32> pass_counts(const Array<viz3::PassRange>& passes, std::vector<std::string>* names = nullptr,
                                        std::vector<u32>* opaque = nullptr)
    {
        std::vector<u32> out;
        for (u32 i = 0; i < passes.count(); ++i) {
            out.push_back(passes[i].count);
            if (names)
                names->push_back(passes[i].name.c_str());
            if (opaque)
                opaque->push_back(passes[i].opaque_count);
        }
        return out;
    }
    // A package of records (class, name, version, payload) loaded into the cache.
    void load_package(const std::string& pkg_name,
                      const std::vector<std::tuple<const char*, std::string, u8, Array<u8>*>>& records)
    {
        rc::PackageWriter w;
        for (const auto& r : records)
            ASSERT_TRUE(w.add_record(std::get<0>(r), std::get<1>(r).c_str(), std::get<2>(r), std::get<3>(r)->data(),
                                     std::get<3>(r)->count()));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, pkg_name.c_str()));
        packages.push_back(pkg_name);
    }
    // A StaticMesh3 payload of the cube with one element per material, bounds about the cube.
    void mesh_payload(Array<u8>& payload, u32 materials = 1)
    {
        std::vector<u32> idx;
        std::vector<std::vector<bool>> mats;
        for (u32 i = 0; i < materials; ++i) {
            idx.push_back(i);
            mats.push_back({false, true});
        }
        geometry = std::make_unique<StaticMeshGeometry>(idx);
        make_presets(mats);
        viz3::StaticMeshWriter w;
        w.set_geometry(geometry->src);
        for (const auto& d : descs)
            ASSERT_TRUE(w.add_preset(d));
        w.set_bounds(core::Sphere(0.5f, 0.5f, 0.5f, 0.87f), AABB(0, 0, 0, 1, 1, 1));
        ASSERT_TRUE(w.write(payload));
    }

    MaterialPreset* presets = nullptr;
    std::vector<viz3::MaterialPresetDesc> descs;
    std::unique_ptr<StaticMeshGeometry> geometry;
    std::vector<std::string> packages;
    u32 serial = 0;
};

TEST_F(StaticMeshTest, passes_follow_first_sight_with_new_ones_before_the_blended)
{
    // Element 0: p0 opaque, p1 blended. Element 1: p0 opaque, p1 blended, p2 opaque.
    StaticMeshGeometry g({0, 1});
    Mesh mesh;
    ASSERT_TRUE(g.load(mesh));
    MaterialPreset* p = make_presets({{false, true}, {false, true, false}});
    MeshInstance inst;
    ASSERT_TRUE(mesh.attach(inst));
    ASSERT_TRUE(inst.init(p, 2));
    EXPECT_TRUE(inst.is_bound());
    std::vector<std::string> names;
    std::vector<u32> opaque;
    EXPECT_EQ(pass_counts(inst.passes(), &names, &opaque), (std::vector<u32>{2, 1, 2}));
    EXPECT_EQ(names, (std::vector<std::string>{"p0", "p2", "p1"}));
    EXPECT_EQ(opaque, (std::vector<u32>{2, 1, 0}));
    ASSERT_EQ(inst.packets().count(), 5u);
    const rhi::Packet& k = inst.packets()[0];
    EXPECT_EQ(k.streams[0], mesh.vertex_buffer());
    EXPECT_EQ(k.index_buffer, mesh.index_buffer());
    EXPECT_EQ(k.primitive_count, 2u);
    EXPECT_EQ(inst.packets()[1].first_index, 6u);
    EXPECT_EQ(k.words[0], p[0].sort_key());

    // copy_passes gives the same lists; a node's copy shares the instance's buffers.
    Array<viz3::PassRange> passes;
    Array<rhi::Packet> packets;
    inst.copy_passes(passes, packets);
    EXPECT_EQ(pass_counts(passes), (std::vector<u32>{2, 1, 2}));
    EXPECT_EQ(packets.count(), 5u);

    // A unique parameter the passes have reaches them; an unknown one warns once per call.
    const f32 mine[4] = {1, 2, 3, 4};
    EXPECT_TRUE(inst.set_unique_param(ShortName("Mine"), mine));
    forget();
    EXPECT_FALSE(inst.set_unique_param(ShortName("Nope"), mine));
    EXPECT_EQ(RecordingOutput::of_level('W').size(), 1u);
    EXPECT_TRUE(RhiTest::logged('W', "ignoring unknown unique.prop \"Nope\""));
    inst.release_presets();
    EXPECT_EQ(inst.mesh(), nullptr);
    EXPECT_EQ(inst.packets().count(), 0u);
}

TEST_F(StaticMeshTest, an_index_past_the_presets_fails_and_later_elements_get_no_packets)
{
    StaticMeshGeometry g({0, 2, 0});
    Mesh mesh;
    ASSERT_TRUE(g.load(mesh));
    MaterialPreset* p = make_presets({{false}, {false}});
    MeshInstance inst;
    mesh.attach(inst);
    forget();
    EXPECT_FALSE(inst.init(p, 2));
    EXPECT_FALSE(inst.is_bound());
    EXPECT_TRUE(RhiTest::logged('E', "elem[1] mat.index exceeds preset count (2 >= 2)"));
    EXPECT_EQ(inst.element(1).preset, nullptr);
    EXPECT_EQ(inst.element(2).preset, nullptr);
    // Only element 0 draws; unique parameters and release walk only what has a preset.
    ASSERT_EQ(inst.packets().count(), 1u);
    const f32 mine[4] = {1, 2, 3, 4};
    EXPECT_TRUE(inst.set_unique_param(ShortName("Mine"), mine));
    // A second bind with enough presets replaces the first packets.
    MaterialPreset more[3];
    core::MessageList list;
    for (MaterialPreset& m : more) {
        ASSERT_TRUE(m.init(descs[0], &list));
        m.build_passes();
    }
    EXPECT_TRUE(inst.init(more, 3));
    EXPECT_EQ(inst.packets().count(), 3u);
    inst.release_presets();
}

TEST_F(StaticMeshTest, merges_keep_opaque_packets_first_and_unindexed_meshes_draw_without_indices)
{
    // Element 0 draws p0 opaque, element 1 draws p0 blended.
    StaticMeshGeometry g({0, 1}, false);
    Mesh mesh;
    ASSERT_TRUE(g.load(mesh));
    MaterialPreset* p = make_presets({{false}, {true}});
    MeshInstance a, b;
    mesh.attach(a);
    mesh.attach(b);
    ASSERT_TRUE(a.init(p, 2));
    ASSERT_TRUE(b.init(p, 2));
    for (u32 i = 0; i < a.packets().count(); ++i)
        EXPECT_EQ(a.packets()[i].index_buffer, rhi::InvalidHandle);
    std::vector<u32> opaque;
    EXPECT_EQ(pass_counts(a.passes(), nullptr, &opaque), (std::vector<u32>{2}));
    EXPECT_EQ(opaque, (std::vector<u32>{1}));
    EXPECT_EQ(a.packets()[0].flags & 1u, 0u);
    EXPECT_EQ(a.packets()[1].flags & 1u, 1u);

    Array<viz3::PassRange> passes, copied;
    Array<rhi::Packet> packets, copied_packets;
    a.merge_passes(passes, packets);
    a.copy_passes(copied, copied_packets);
    ASSERT_EQ(passes.count(), copied.count());
    EXPECT_EQ(std::memcmp(packets.data(), copied_packets.data(), sizeof(rhi::Packet) * packets.count()), 0);
    b.merge_passes(passes, packets);
    b.merge_passes(passes, packets);
    ASSERT_EQ(passes.count(), 1u);
    EXPECT_EQ(passes[0].count, 6u);
    EXPECT_EQ(passes[0].opaque_count, 3u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(packets[i].flags & 1u, i < 3 ? 0u : 1u) << i;
    a.release_presets();
    b.release_presets();
}

TEST_F(StaticMeshTest, records_of_other_versions_or_a_failed_geometry_are_refused)
{
    Array<u8> payload;
    mesh_payload(payload);
    for (u8 version : {u8(12), u8(14)}) {
        Array<u8> record;
        ASSERT_TRUE(viz3::wrap_resource_record("StaticMesh3", version, payload, record));
        viz3::StaticMesh sm("old");
        io::MemInputStream in(record.data(), record.count());
        forget();
        EXPECT_FALSE(sm.stream_in(&in));
        EXPECT_TRUE(RhiTest::logged('E', "need 13, got " + std::to_string(version)));
    }
    // Every cut of a good record fails, the geometry's cuts included, and keeps nothing.
    Array<u8> record;
    ASSERT_TRUE(viz3::wrap_resource_record("StaticMesh3", 13, payload, record));
    for (u32 cut = rc::RecordHeader::Size; cut < record.count(); cut += 3) {
        viz3::StaticMesh sm("cut");
        io::MemInputStream in(record.data(), cut);
        EXPECT_FALSE(sm.stream_in(&in)) << cut;
        EXPECT_EQ(sm.preset_count(), 0u) << cut;
        EXPECT_EQ(sm.mesh().element_count(), 0u) << cut;
    }
    viz3::StaticMesh whole("whole");
    io::MemInputStream in(record.data(), record.count());
    ASSERT_TRUE(whole.stream_in(&in));
    EXPECT_EQ(whole.preset_count(), 1u);
    EXPECT_FLOAT_EQ(whole.sphere().r, 0.87f);
    EXPECT_FLOAT_EQ(whole.sphere().r_sq, 0.87f * 0.87f);
    EXPECT_EQ(whole.box().max_pt.y, 1.0f);
}

TEST_F(StaticMeshTest, a_node_binds_through_the_cache_and_scales_its_bounds)
{
    Array<u8> payload;
    mesh_payload(payload);
    load_package("SmTest", {{"StaticMesh3", "cube", 13, &payload}});
    viz3::StaticMeshNode node;
    EXPECT_FALSE(node.set_mesh("absent"));
    EXPECT_EQ(node.resource(), nullptr);
    core::Sphere s;
    node.bounding_sphere(s); // no resource: a point at the node
    EXPECT_EQ(s.r, 0.0f);
    node.set_xform(Matrix4::make_translation(5, 0, 0));
    ASSERT_TRUE(node.set_mesh("cube"));
    EXPECT_EQ(node.local_xform().m[3], 0.0f); // set_mesh resets the placement
    EXPECT_EQ(node.pass_table().count(), 2u);
    EXPECT_EQ(node.packets().count(), 2u);
    node.set_xform(Matrix4::scaling(1, 3, 2));
    node.bounding_sphere(s);
    EXPECT_FLOAT_EQ(s.r, 3 * 0.87f);
    EXPECT_FLOAT_EQ(s.center.y, 1.5f);
    // The sphere follows every move: the node's own, and its parent's.
    viz3::StaticMeshNode parent; // no mesh
    parent.attach_child(&node);
    struct Move {
        Matrix4 own, parent;
        f32 r, y;
    } moves[] = {
        {Matrix4::scaling(1, 3, 2), Matrix4(), 3 * 0.87f, 1.5f},
        {Matrix4::scaling(2, 1, 1), Matrix4(), 2 * 0.87f, 0.5f},
        {Matrix4::scaling(2, 1, 1), Matrix4::make_translation(0, 10, 0), 2 * 0.87f, 10.5f},
        {Matrix4::scaling(2, 1, 1), Matrix4::scaling(1, 1, 4), 4 * 0.87f, 0.5f},
    };
    for (const Move& m : moves) {
        node.set_xform(m.own);
        parent.set_xform(m.parent);
        for (int ask = 0; ask < 2; ++ask) {
            node.bounding_sphere(s);
            EXPECT_FLOAT_EQ(s.r, m.r) << m.y << " " << ask;
            EXPECT_FLOAT_EQ(s.center.y, m.y) << m.r << " " << ask;
        }
    }
    node.detach();
    node.set_xform(Matrix4::scaling(1, 3, 2));
    AABB box;
    EXPECT_TRUE(node.bounding_box_of(box));
    EXPECT_FLOAT_EQ(box.max_pt.y, 3.0f);
    EXPECT_FLOAT_EQ(box.max_pt.z, 2.0f);
    // "World" is not a unique parameter of these materials: one warning per draw.
    forget();
    node.before_draw();
    EXPECT_EQ(RecordingOutput::of_level('W').size(), 1u);
    // Own presets re-bind the node; a failed re-bind leaves it unbound.
    Array<viz3::MaterialPresetDesc> own;
    own.push_back(descs[0]);
    EXPECT_TRUE(node.apply_presets(own));
    EXPECT_EQ(node.own_preset_count(), 1u);
    EXPECT_EQ(node.packets().count(), 2u);
    Array<viz3::MaterialPresetDesc> none;
    EXPECT_FALSE(node.apply_presets(none));
    EXPECT_EQ(node.resource(), nullptr);
    EXPECT_EQ(node.packets().count(), 0u);
    node.clear();
}

// Resting meshes (their world sphere read in place by the cull) just outside each plane of the
// view and outside its cone, and just inside each, for a view along +z from the origin and a
// turned one: the cull keeps exactly the inside ones. "Just" is 0.05 past the sphere's reach
// (radius 0.87): each outside mesh is outside its own plane or the cone alone, and each inside
// one reaches in by 0.05 across its plane. The far plane's outside mesh is beyond the cone's
// range as well, as every sphere past the far plane is.
TEST_F(StaticMeshTest, a_scene_keeps_the_resting_meshes_inside_every_plane_and_the_cone_and_no_other)
{
    Array<u8> payload;
    mesh_payload(payload);
    load_package("SmCull", {{"StaticMesh3", "cube", 13, &payload}});
    constexpr f32 kNear = 1.0f, kFar = 100.0f, kReach = 0.87f, kJust = 0.05f;
    const f32 h_fov = 90.0f * Mathf::DegToRad, v_fov = 60.0f * Mathf::DegToRad;
    const char* const plane_names[Frustum::PlaneCount] = {"left", "right", "top", "bottom", "near", "far"};
    const struct {
        const char* what;
        Vector3 eye, forward, up_hint;
    } views[] = {
        {"along +z", Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)},
        {"turned", Vector3(10, -5, 3), Vector3(1, 0.5f, 2), Vector3(0.3f, 1, 0)},
    };
    // One mesh a row, placed again for each view.
    std::vector<std::unique_ptr<viz3::StaticMeshNode>> nodes;
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        Frustum::BuildDesc d;
        d.position = view.eye;
        d.forward = Vector3::normalized_copy(view.forward);
        d.right = Vector3::normalized_copy(Vector3::cross(view.up_hint, d.forward));
        d.up = Vector3::cross(d.forward, d.right);
        d.near_dist = kNear;
        d.far_dist = kFar;
        d.h_fov = h_fov;
        d.v_fov = v_fov;
        Frustum frustum;
        frustum.build_planes(d);

        struct Row {
            std::string what;
            Vector3 centre;
            bool inside;
        };
        std::vector<Row> rows;
        // Each plane's mesh from a point on the axis, moved along the plane's normal to just
        // past the sphere's reach or just within it.
        const Vector3 middle = view.eye + d.forward * 50.0f;
        for (u32 i = 0; i < Frustum::PlaneCount; ++i) {
            const Vector4& pl = frustum.planes[i];
            const Vector3 n(pl.x, pl.y, pl.z);
            const f32 from = Vector3::dot(n, middle) + pl.w;
            for (const bool inside : {false, true}) {
                const f32 depth = inside ? kReach - kJust : kReach + kJust;
                rows.push_back({std::string(inside ? "inside " : "outside ") + plane_names[i],
                                middle - n * (from + depth), inside});
            }
        }
        // The cone's meshes towards a corner of the view, inside every plane, just past or just
        // within the cone's range.
        const f32 th = std::tan(0.5f * h_fov), tv = std::tan(0.5f * v_fov);
        const Vector3 corner = Vector3::normalized_copy(d.forward + d.right * (0.9f * th) + d.up * (0.9f * tv));
        rows.push_back({"outside the cone", view.eye + corner * (kFar + kReach + kJust), false});
        rows.push_back({"inside the cone", view.eye + corner * (kFar + kReach - kJust), true});

        viz3::Scene3D scene("cull");
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (i == nodes.size()) {
                nodes.push_back(std::make_unique<viz3::StaticMeshNode>());
                ASSERT_TRUE(nodes.back()->set_mesh("cube"));
            }
            viz3::StaticMeshNode& node = *nodes[i];
            // The cube's sphere is centred at (0.5, 0.5, 0.5) of its own.
            node.set_xform(Matrix4::make_translation(r.centre.x - 0.5f, r.centre.y - 0.5f, r.centre.z - 0.5f));
            const core::Sphere& s = node.world_sphere();
            // The row is what it says: outside one plane or the cone alone.
            u32 planes_out = 0;
            for (const Vector4& pl : frustum.planes)
                planes_out += pl.x * s.center.x + pl.y * s.center.y + pl.z * s.center.z + pl.w < -s.radius() ? 1 : 0;
            const bool cone_out = !frustum.cone_overlaps_sphere(s);
            EXPECT_EQ(frustum.test_sphere(s) != 0, r.inside) << r.what;
            EXPECT_EQ(planes_out + (cone_out ? 1u : 0u), r.inside ? 0u : r.what == "outside far" ? 2u : 1u) << r.what;
            ASSERT_NE(node.settled_world_sphere(), nullptr) << r.what;
            scene.add_renderable(&node);
        }
        viz3::VisualList list;
        scene.cull(Matrix4(), frustum, 0, list);
        std::vector<const viz3::Node3D*> kept;
        for (const viz3::VisualEntry& e : list)
            kept.push_back(e.node);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(std::count(kept.begin(), kept.end(), nodes[i].get()), rows[i].inside ? 1 : 0) << rows[i].what;
        for (const auto& node : nodes)
            scene.remove_renderable(node.get());
    }
}

TEST_F(StaticMeshTest, scene_records_keep_placements_as_matrices)
{
    Matrix4 placed = Matrix4::multiplied(Matrix4::make_translation(1, 2, 3), Matrix4::rotation_z(0.5f));
    viz3::StaticSceneWriter w;
    ASSERT_TRUE(w.add_mesh("cube", placed));
    ASSERT_TRUE(w.add_mesh("other", Matrix4::scaling(2, 2, 2)));
    w.set_scene_user_value(0.25f);
    w.set_stored_u32(9);
    Array<u8> record;
    ASSERT_TRUE(w.write_record(record));
    viz3::StaticScene sc("s");
    {
        io::MemInputStream in(record.data(), record.count());
        ASSERT_TRUE(sc.stream_in(&in));
    }
    ASSERT_EQ(sc.placed_count(), 2u);
    EXPECT_STREQ(sc.mesh_name(sc.placed_meshes()[1].name_index), "other");
    EXPECT_EQ(sc.mesh_name(2), nullptr);
    EXPECT_EQ(std::memcmp(sc.placed_meshes()[0].transform.m, placed.m, sizeof(placed.m)), 0);
    EXPECT_EQ(sc.placed_meshes()[0].transform.m[3], 1.0f); // translation in the last column
    EXPECT_EQ(sc.scene_user_value(), 0.25f);
    EXPECT_EQ(sc.stored_u32(), 9u);
    // The record holds the axis images: the first four floats are the x axis's image.
    f32 rec[16];
    std::memcpy(rec, record.data() + record.count() - 160 + 8, sizeof(rec));
    EXPECT_FLOAT_EQ(rec[1], std::sin(0.5f));
    EXPECT_FLOAT_EQ(rec[12], 1.0f);

    // Version 2, a name index outside the table, and cuts are refused.
    Array<u8> payload;
    ASSERT_TRUE(w.write(payload));
    Array<u8> v2;
    ASSERT_TRUE(viz3::wrap_resource_record("StaticScene3", 2, payload, v2));
    io::MemInputStream in2(v2.data(), v2.count());
    forget();
    EXPECT_FALSE(sc.stream_in(&in2));
    EXPECT_TRUE(RhiTest::logged('E', "need 1, got 2"));
    Array<u8> bad;
    bad.append(record.count(), record.data());
    const u32 far = 7;
    std::memcpy(bad.data() + bad.count() - 80, &far, 4);
    io::MemInputStream in3(bad.data(), bad.count());
    EXPECT_FALSE(sc.stream_in(&in3));
    EXPECT_EQ(sc.placed_count(), 0u);
    for (u32 cut = rc::RecordHeader::Size; cut < record.count(); cut += 5) {
        viz3::StaticScene c("cut");
        io::MemInputStream in(record.data(), cut);
        EXPECT_FALSE(c.stream_in(&in)) << cut;
    }
}

TEST_F(StaticMeshTest, a_scene_object_places_meshes_in_its_own_scene)
{
    Array<u8> mesh;
    mesh_payload(mesh);
    viz3::StaticSceneWriter w;
    ASSERT_TRUE(w.add_mesh("cube", Matrix4::make_translation(10, 0, 0)));
    ASSERT_TRUE(w.add_mesh("missing", Matrix4::make_translation(-50, 0, 0)));
    ASSERT_TRUE(w.add_mesh("cube", Matrix4::make_translation(0, 0, 4)));
    w.set_scene_user_value(3.0f);
    Array<u8> scene, empty;
    ASSERT_TRUE(w.write(scene));
    viz3::StaticSceneWriter none;
    ASSERT_TRUE(none.write(empty));
    load_package(
        "SsTest",
        {{"StaticMesh3", "cube", 13, &mesh}, {"StaticScene3", "town", 1, &scene}, {"StaticScene3", "void", 1, &empty}});
    viz3::VisualWorld3D& world = viz3::VisualWorld3D::instance();
    const u32 scenes = world.scene_count();
    {
        viz3::StaticSceneObject obj;
        EXPECT_FALSE(obj.load("nowhere"));
        EXPECT_EQ(obj.resource(), nullptr);
        ASSERT_TRUE(obj.load("town"));
        ASSERT_TRUE(obj.load("town")); // the first scene goes before the second is built
        EXPECT_EQ(world.scene_count(), scenes + 1);
        ASSERT_EQ(obj.node_count(), 3u);
        EXPECT_EQ(obj.scene()->user_value(), 3.0f);
        // The node of the missing mesh sits under the root but is never collected.
        EXPECT_EQ(obj.node(1)->resource(), nullptr);
        EXPECT_EQ(obj.node(1)->parent(), obj.root());
        EXPECT_FALSE(obj.scene()->contains(obj.node(1)));
        EXPECT_TRUE(obj.scene()->contains(obj.node(0)));
        EXPECT_FLOAT_EQ(obj.box().min_pt.x, 0.0f);
        EXPECT_FLOAT_EQ(obj.box().max_pt.x, 11.0f);
        EXPECT_FLOAT_EQ(obj.box().max_pt.z, 5.0f);
        obj.set_xform(Matrix4::make_translation(0, 100, 0));
        EXPECT_FLOAT_EQ(obj.box().min_pt.y, 100.0f);
        EXPECT_FLOAT_EQ(obj.world_matrix().m[7], 100.0f);
        obj.set_enabled(false);
        EXPECT_FALSE(obj.scene()->is_enabled());
        obj.set_enabled(true);
        EXPECT_TRUE(obj.scene()->is_enabled());
        // No placements: scene and root, no nodes, the box as it was.
        const AABB before = obj.box();
        ASSERT_TRUE(obj.load("void"));
        EXPECT_EQ(obj.node_count(), 0u);
        EXPECT_NE(obj.root(), nullptr);
        EXPECT_EQ(obj.box().min_pt.y, before.min_pt.y);
        EXPECT_EQ(world.scene_count(), scenes + 1);
    }
    EXPECT_EQ(world.scene_count(), scenes);
}

} // namespace
} // namespace tarnel::test
