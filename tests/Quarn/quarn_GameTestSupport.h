// Shared by the game-object tests: a package of tiles made by the record writers (static meshes
// with given boxes, static scenes, marker sets, graph sets, collision geometry) on the null
// device, the physics world started with the game's collision groups, a heap Level of env
// prefabs and sections, and a camera; the game object is shut down after each test.
#pragma once
#include "Engine/Visualization30/v3_PresetTestSupport.h"
#include "Core/ContainerTestSupport.h"
#include "Core/da_TreeTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_Level.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tarnel::test {

// The physics world of the game: its groups as the application configures them.
inline const char kGamePhysWorld[] =
    "PhysWorld {\n"
    "  collision-group-list {\n"
    "    group { name = \"static\" } group { name = \"player\" } group { name = \"enemy\" }\n"
    "    group { name = \"projectile\" } group { name = \"pickup\" } group { name = \"trigger\" }\n"
    "    group { name = \"debris\" } group { name = \"world\" } group { name = \"ground\" }\n"
    "    group { name = \"obstacle\" } group { name = \"trash\" } group { name = \"dead\" }\n"
    "    group { name = \"destructible\" }\n"
    "  }\n"
    "}\n";

// One marker of a marker set.
struct MarkerSpec {
    const char* name;
    const char* group;
    Vector3 position;
    f32 yaw_degrees = 0.0f;
    const char* type = nullptr; // an Entity spot's "type" variable, none when null
};

class GameTest : public PresetTest {
protected:
    using RhiTest::count_logged;
    using RhiTest::logged;

    void SetUp() override
    {
        PresetTest::SetUp();
        viz3::StaticMesh::register_class();
        viz3::StaticScene::register_class();
        l3d::MarkerSet::register_class();
        l3d::GraphSet::register_class();
        ASSERT_TRUE(parse_tc(kGamePhysWorld, _tree).ok);
        ASSERT_TRUE(phys::world()->start(_tree.find_node("/PhysWorld")));
        quarn::game().set_default_collision_groups();
        make_mesh_preset();
        level = std::make_unique<quarn::Level>();
        level->reset();
        level->world_limit.x_min = -5.0f;
        level->world_limit.x_max = 5.0f;
        level->world_limit.y_min = -2.0f;
        level->world_limit.y_max = 12.0f;
        camera.set_clip_planes(0.5f, 200.0f);
        camera.set_fov(70.0f);
        forget();
    }
    void TearDown() override
    {
        quarn::game().shutdown();
        quarn::game().free_collision_shapes();
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        phys::world()->stop();
        l3d::GraphSet::unregister_class();
        l3d::MarkerSet::unregister_class();
        viz3::StaticScene::unregister_class();
        viz3::StaticMesh::unregister_class();
        delete[] presets;
        PresetTest::TearDown();
    }

    void make_mesh_preset()
    {
        presets = new viz3::MaterialPreset[1];
        EXPECT_NE(preset_material("game_mat", {false}), nullptr);
        core::MessageList list;
        mesh_desc = desc("prgame_mat", "game_mat");
        EXPECT_TRUE(presets[0].init(mesh_desc, &list));
        presets[0].build_passes();
    }

    // ---- records

    // A StaticMesh3 whose box is given (the geometry is a unit cube: only the box is read here).
    void add_mesh(const char* name, const AABB& box)
    {
        static const f32 cube[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
        static const u16 tris[36] = {0, 1, 2, 2, 1, 3, 4, 6, 5, 5, 6, 7, 0, 2, 4, 4, 2, 6,
                                     1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 6, 3, 7};
        static viz3::Mesh::Element element{};
        element.first_index = 0;
        element.base_vertex = 0;
        element.triangle_count = 12;
        element.material_index = 0;
        rhi::VertexLayout l;
        l.add_stream(rhi::VertexLayout::VertexData);
        l.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        viz3::GeometrySource src;
        src.layout = l;
        src.vertex_count = 8;
        src.vertex_data = cube;
        src.vertex_data_size = sizeof(cube);
        src.index_data = tris;
        src.index_data_size = sizeof(tris);
        src.index_size = 2;
        src.elements = &element;
        src.element_count = 1;
        viz3::StaticMeshWriter w;
        w.set_geometry(src);
        ASSERT_TRUE(w.add_preset(mesh_desc));
        w.set_bounds(core::Sphere(box.center().x, box.center().y, box.center().z, box.half_extents().length()), box);
        Array<u8> payload;
        ASSERT_TRUE(w.write(payload));
        add_record("StaticMesh3", name, 13, payload.data(), payload.count());
    }
    // A StaticScene3 of one mesh at the origin.
    void add_scene(const char* name, const char* mesh)
    {
        viz3::StaticSceneWriter w;
        ASSERT_TRUE(w.add_mesh(mesh, Matrix4()));
        Array<u8> payload;
        ASSERT_TRUE(w.write(payload));
        add_record("StaticScene3", name, 1, payload.data(), payload.count());
    }
    // A tile visual: a mesh of that box in a scene of the same name.
    void add_visual(const char* name, const AABB& box)
    {
        const std::string mesh = std::string(name) + ".mesh";
        add_mesh(mesh.c_str(), box);
        add_scene(name, mesh.c_str());
    }
    void add_markers(const char* name, const std::vector<MarkerSpec>& specs)
    {
        std::vector<l3d::MarkerSource> m(specs.size());
        std::vector<l3d::MarkerSource::Var> types(specs.size());
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].type != nullptr) {
                types[i].name = "type";
                types[i].type = l3d::VarString;
                types[i].text = specs[i].type;
                m[i].vars = &types[i];
                m[i].var_count = 1;
            }
            m[i].name = specs[i].name;
            m[i].group = specs[i].group;
            m[i].id = u32(i + 1);
            m[i].position[0] = specs[i].position.x;
            m[i].position[1] = specs[i].position.y;
            m[i].position[2] = specs[i].position.z;
            const f32 half = specs[i].yaw_degrees * 3.14159265358979f / 360.0f;
            m[i].rotation[1] = std::sin(half);
            m[i].rotation[3] = std::cos(half);
        }
        io::MemOutputStream out;
        ASSERT_TRUE(l3d::MarkerSet::write_payload(&out, m.data(), u32(m.size())));
        add_record("MarkerSet2", name, l3d::MarkerSet::DataVersion, out.data(), out.size());
    }
    // A graph set holding one graph (named graph_name) of one straight edge from a to b.
    void add_path(const char* name, const Vector3& a, const Vector3& b, const char* graph_name = "path")
    {
        Curve curve;
        const Vector3 p[2] = {a, b};
        curve.add_linear(p, 2);
        const Curve* curves[1] = {&curve};
        const u32 edges[2] = {0, 1};
        const u32 out0[1] = {0}, in1[1] = {0};
        l3d::GraphSource::Node nodes[2];
        nodes[0].out = out0;
        nodes[0].out_count = 1;
        nodes[1].in = in1;
        nodes[1].in_count = 1;
        l3d::GraphSource g;
        g.name = graph_name;
        g.id = 1;
        g.curves = curves;
        g.curve_count = 1;
        g.edges = edges;
        g.edge_count = 1;
        g.nodes = nodes;
        g.node_count = 2;
        io::MemOutputStream out;
        ASSERT_TRUE(l3d::GraphSet::write_payload(&out, &g, 1));
        add_record("GraphSet2", name, l3d::GraphSet::DataVersion, out.data(), out.size());
    }
    // Collision geometry: an axis-aligned quad at height y over x and z ranges (a floor), or a
    // wall at x over y and z when wall is set.
    void add_geometry(const char* name, const std::vector<std::array<f32, 4>>& quads, bool walls)
    {
        std::vector<f32> points;
        std::vector<u32> faces;
        for (const auto& q : quads) {
            const u32 base = u32(points.size() / 3);
            // q: fixed coordinate, then the two ranges' ends (lo, hi) of z; the other range is -50..50.
            if (walls) {
                const f32 x = q[0];
                points.insert(points.end(), {x, -50, q[1], x, 50, q[1], x, 50, q[2], x, -50, q[2]});
            } else {
                const f32 y = q[0];
                points.insert(points.end(), {-50, y, q[1], 50, y, q[1], 50, y, q[2], -50, y, q[2]});
            }
            faces.insert(faces.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        phys::CollisionGeometrySource src;
        src.points = points.data();
        src.point_count = u32(points.size() / 3);
        src.faces = faces.data();
        src.face_count = u32(faces.size() / 3);
        io::MemOutputStream out;
        ASSERT_TRUE(phys::CollisionGeometry::write_payload(&out, src));
        add_record("CollisionGeometry2", name, phys::CollisionGeometry::DataVersion, out.data(), out.size());
    }
    void add_record(const char* cls, const char* name, u8 version, const void* data, u32 size)
    {
        records.push_back({cls, name, version, std::vector<u8>((const u8*)data, (const u8*)data + size)});
    }
    // Loads the records made so far as one package.
    void load_records()
    {
        rc::PackageWriter w;
        for (const auto& r : records)
            ASSERT_TRUE(w.add_record(std::get<0>(r).c_str(), std::get<1>(r).c_str(), std::get<2>(r),
                                     std::get<3>(r).data(), u32(std::get<3>(r).size())));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        const std::string name = "GameTest" + std::to_string(packages.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, name.c_str()));
        packages.push_back(name);
        records.clear();
    }

    // ---- the level

    quarn::Level::EnvPrefab& add_prefab(const char* uid, const char* visual, const char* markers = "",
                                        const char* path = "", const char* world = "", const char* ground = "")
    {
        quarn::Level::EnvPrefab& p = *level->env_prefab.insert(level->env_prefab.count());
        p.uid = uid;
        p.visual = visual;
        p.marker_set = markers;
        p.path = path;
        p.collision_world = world;
        p.collision_ground = ground;
        return p;
    }
    quarn::Level::Section& add_section(f32 length, const std::vector<std::pair<const char*, i32>>& env,
                                       bool last = false)
    {
        quarn::Level::Section& s = *level->section.insert(level->section.count());
        s.length = length;
        s.is_last = last;
        s.environment.set_count(u32(env.size()));
        for (u32 i = 0; i < env.size(); ++i) {
            s.environment[i].prefab = env[i].first;
            s.environment[i].weight = env[i].second;
        }
        return s;
    }

    // The standard tile: 20 deep, 10 wide, locators at z 0 and 20, two start locators, a path at
    // y 1, walls at x +-5 and a floor at y 0.
    void add_straight_records(const char* name = "straight")
    {
        const std::string n = name;
        add_visual(name, AABB(-5, 0, 0, 5, 3, 20));
        add_markers((n + ".markers").c_str(), {{"b", "locator_begin", Vector3(0, 0, 0)},
                                               {"e", "locator_end", Vector3(0, 0, 20)},
                                               {"s0", "locator_start", Vector3(0, 0, 2)},
                                               {"s1", "locator_start", Vector3(2, 0, 2)}});
        add_path((n + ".path").c_str(), Vector3(0, 1, 0), Vector3(0, 1, 20));
        add_geometry((n + ".walls").c_str(), {{-5, 0, 20}, {5, 0, 20}}, true);
        add_geometry((n + ".floor").c_str(), {{0, 0, 20}}, false);
    }
    quarn::Level::EnvPrefab& add_straight_prefab(const char* name = "straight")
    {
        const std::string n = name;
        return add_prefab(name, name, (n + ".markers").c_str(), (n + ".path").c_str(), (n + ".walls").c_str(),
                          (n + ".floor").c_str());
    }

    // One update with the reference at (x, y, z) and the camera 6 behind and 4 above it, looking
    // down the track.
    void step(f32 x, f32 y, f32 z, f32 look_ahead = 60.0f)
    {
        camera.set_position(Vector3(x, y + 4.0f, z - 6.0f));
        camera.look_at(Vector3(x, y, z + 10.0f));
        quarn::game().update(camera, Matrix4::make_translation(x, y, z), look_ahead);
    }
    // The placed tiles' element uids, oldest first.
    static std::vector<std::string> placed_uids()
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < quarn::game().placed_tile_count(); ++i)
            out.push_back(quarn::game().placed_tile(i).element->uid.c_str());
        return out;
    }
    static Vector3 tile_origin(u32 i) { return quarn::game().placed_tile(i).placement.get_translation(); }
    static std::string all_text()
    {
        std::string s;
        for (const LogLine& l : lines())
            s += l.text;
        return s;
    }

    std::unique_ptr<quarn::Level> level;
    cam::Camera camera;
    viz3::MaterialPreset* presets = nullptr;
    viz3::MaterialPresetDesc mesh_desc;
    std::vector<std::tuple<std::string, std::string, u8, std::vector<u8>>> records;
    std::vector<std::string> packages;
    da::Tree _tree;
    AssertRecorder asserts;
};

} // namespace tarnel::test
