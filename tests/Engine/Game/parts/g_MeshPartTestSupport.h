// Shared by the mesh-part tests: the null device with a skinning material, the bent tube rig
// (with sockets) as "rig.skmesh", a static cube-free mesh made of the same tube as "tube", and
// the entity system started with the StaticScene, StaticMesh and SkeletalMesh classes.
#pragma once
#include "Engine/Visualization30/v3_PresetTestSupport.h"
#include "Engine/Visualization30/v3_SceneTestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/parts/g_EntityPart_StaticMesh.h"
#include "Engine/Game/parts/g_EntityPart_StaticScene.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

inline const char kMeshPartVs[] =
    "vertex_in { float3 pos : POSITION; };\n"
    "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 1.0); o.uv = float2(0, 0); return o; }\n";
// The colour reads the bone matrices, World and GlowIntensity, so none of the three is an unused
// uniform that a shader compiler could drop. GlowIntensity is 0 unless something sets it.
inline const char kMeshPartFs[] =
    "[unique][bones] property float4x4 BoneWeight[4];\n"
    "[unique] property float4x4 World;\n"
    "[unique] property float GlowIntensity = 0.0;\n"
    "fragment_in { float2 uv : TEXCOORD0; };\n"
    "fragment_out { float4 color : SV_TARGET; };\n"
    "fragment_out main(fragment_in i) { fragment_out o; o.color = mul(World, mul(BoneWeight[0], "
    "float4(i.uv, 1, 1))) * GlowIntensity; return o; }\n";

// Tests derive from this fixture, describe entity types with define(), create them with spawn()
// and reach their parts through part(), skm() and query(). The two using-declarations put the
// logged overloads of both bases side by side; without them the nearer class would hide the
// other's.
class MeshParts : public PresetTest {
protected:
    using PresetTest::logged;
    using RhiTest::logged;
    // The resource classes are registered before load_content(), because the package holds records
    // of those four classes. The entity system starts after the mesh part classes are provided.
    // forget() comes last, so that a test sees only the log lines it caused itself.
    void SetUp() override
    {
        PresetTest::SetUp();
        viz3::MeshSkeleton::register_class();
        viz3::SkeletalMesh::register_class();
        viz3::StaticMesh::register_class();
        viz3::StaticScene::register_class();
        game::ProvideMeshPartClasses();
        game::StartEntitySystem(nullptr);
        load_content();
        forget();
    }
    void TearDown() override
    {
        // Killing is only a request; the update below carries it out. The parts therefore let go
        // of their meshes before the packages that hold those meshes are unloaded, and the classes
        // are unregistered last, in the reverse of the order in SetUp.
        for (game::Handle e : spawned)
            game::KillEntity(e);
        game::UpdateEntities(0.0f);
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        viz3::StaticScene::unregister_class();
        viz3::StaticMesh::unregister_class();
        viz3::SkeletalMesh::unregister_class();
        viz3::MeshSkeleton::unregister_class();
        PresetTest::TearDown();
    }

    // The rig: bones "base", "mid", "tip"; three sockets "barrel" (on base, mid and tip, offset
    // 0.1, 0.2 and 0.3 along x), "grip" on tip, "loose" on no bone.
    void load_content()
    {
        // Everything is built in memory, each step using the one before: skeleton, a tube skinned
        // to it, a material, a preset of that material, the two meshes, a scene of static meshes,
        // and one package with the four records.
        viz3::MeshSkeletonWriter sw;
        viz3::make_bent_tube_skeleton(sw);
        for (i32 b = 0; b < 3; ++b)
            ASSERT_TRUE(sw.add_socket("barrel", b, Vector3(0.1f * f32(b + 1), 0, 0), Vector3()));
        ASSERT_TRUE(sw.add_socket("grip", 2, Vector3(0, 0.5f, 0), Vector3()));
        ASSERT_TRUE(sw.add_socket("loose", viz3::MeshSkeleton::NoBone, Vector3(0, 0, 1), Vector3()));
        Array<u8> skel;
        ASSERT_TRUE(sw.write(skel));
        // The tube is a field because its geometry and bounds feed both mesh writers below. It is
        // made from the skeleton writer, so the bones must have been added by then.
        ASSERT_TRUE(viz3::make_bent_tube_mesh(sw, tube));
        ASSERT_NE(make_material("mp_skin", {{"p0", source("mp.vs", kMeshPartVs), source("mp.fs", kMeshPartFs)}}, {}),
                  nullptr);
        const viz3::MaterialPresetDesc preset = desc("mp_preset", "mp_skin");
        // The skeletal writer takes the preset as the bytes of its record, while the static writer
        // further down takes the description itself. Both meshes end up with the same preset.
        const std::vector<u8> record = record_of(preset);
        viz3::SkeletalMeshWriter mw;
        const i32 p = mw.add_part("body", tube.source());
        ASSERT_GE(p, 0);
        ASSERT_TRUE(mw.add_skin(u32(p), "default"));
        ASSERT_TRUE(mw.add_raw_preset(u32(p), record.data(), u32(record.size())));
        // Resources refer to each other by name. This one has to match the skeleton's record name
        // in the package below, just as the "tube" in the scene has to match the static mesh's
        // record.
        mw.set_skeleton("rig.skel");
        mw.set_bounds(tube.sphere(), tube.box);
        Array<u8> mesh;
        ASSERT_TRUE(mw.write(mesh));
        viz3::StaticMeshWriter smw;
        smw.set_geometry(tube.source());
        ASSERT_TRUE(smw.add_preset(preset));
        smw.set_bounds(tube.sphere(), tube.box);
        Array<u8> static_mesh;
        ASSERT_TRUE(smw.write(static_mesh));
        viz3::StaticSceneWriter ssw;
        // Two instances of one mesh, moved along different axes (x = 1 and z = 2), so that a test
        // can tell them apart by position.
        ASSERT_TRUE(ssw.add_mesh("tube", Matrix4::make_translation(1, 0, 0)));
        ASSERT_TRUE(ssw.add_mesh("tube", Matrix4::make_translation(0, 0, 2)));
        Array<u8> scene;
        ASSERT_TRUE(ssw.write(scene));
        rc::PackageWriter w;
        ASSERT_TRUE(w.add_record("MeshSkeleton", "rig.skel", 5, skel.data(), skel.count()));
        ASSERT_TRUE(w.add_record("SkeletalMesh3", "rig.skmesh", 9, mesh.data(), mesh.count()));
        ASSERT_TRUE(w.add_record("StaticMesh3", "tube", 13, static_mesh.data(), static_mesh.count()));
        ASSERT_TRUE(w.add_record("StaticScene3", "yard", 1, scene.data(), scene.count()));
        io::MemOutputStream pkg;
        ASSERT_TRUE(w.write(&pkg));
        io::MemInputStream in(pkg.data(), pkg.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "MeshParts"));
        // Noted only after the load succeeded, so TearDown unloads just the packages that are
        // really there. A test that loads its own package can add its name here.
        packages.push_back("MeshParts");
    }

    // Registers one entity type whose parts are given as the inside of "part" blocks.
    void define(const char* type, const std::vector<std::string>& parts)
    {
        // For the type "lamp" and one part `type:s = "Mesh"`, the text becomes an entity block
        // with type:s = "lamp" and one line `part { type:s = "Mesh" }`. An empty list gives an
        // entity without parts.
        std::string text = std::string("entity { type:s = \"") + type + "\"\n";
        for (const std::string& p : parts)
            text += " part { " + p + " }\n";
        text += "}\n";
        // The tree is kept by the fixture and not by this call, so the node handed to
        // RegisterPrototype stays valid until the fixture is destroyed.
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(da::parse_stream(&in, *trees.back())) << text;
        const da::Node* root = trees.back()->root();
        ASSERT_TRUE(root != nullptr && root->child_count() == 1);
        ASSERT_TRUE(game::RegisterPrototype(root->child(0))) << text;
    }
    // Parses text and answers the root's child block of that name, or null.
    const da::Node* parse_block(const std::string& text, const char* block)
    {
        // The answer points into a tree that the fixture owns, so the caller may keep it for the
        // whole test and must not free it. A text that does not parse gives null.
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        if (!da::parse_stream(&in, *trees.back()))
            return nullptr;
        const da::Node* root = trees.back()->root();
        return root ? root->find_child(block) : nullptr;
    }
    // Spawns at a transform, the identity unless one is given. Only a valid handle is noted for
    // TearDown, and a failed spawn is answered as InvalidHandle without failing the test.
    game::Handle spawn(const char* type, const Matrix4& m = Matrix4())
    {
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName(type), m);
        if (h != game::InvalidHandle)
            spawned.push_back(h);
        return h;
    }
    // Answers InvalidHandle when the lookup leaves the handle as it was set here.
    static game::Handle part(game::Handle entity, const char* id)
    {
        game::Handle h = game::InvalidHandle;
        game::GetPart(&h, entity, ShortName(id));
        return h;
    }
    static game::SkeletalMeshPart* skm(game::Handle entity, const char* id)
    {
        return game::SkeletalMeshPartClass::resolve(part(entity, id));
    }
    // Asks a part a question by name. What the pointer refers to depends on that name, so the
    // caller has to cast it to the matching type.
    static void* query(game::Handle p, const char* name)
    {
        game::Event q(name);
        return game::QueryPart(p, q);
    }
    static viz3::Scene3D* entity_scene() { return game::entity_scene(); }
    // Joins the lines logged at level 'p', the level of the dumps, in the order they were printed.
    static std::string printed()
    {
        std::string all;
        for (const LogLine& l : RecordingOutput::of_level('p'))
            all += l.text;
        return all;
    }

    viz3::SkinnedTube tube;
    std::vector<std::unique_ptr<da::Tree>> trees;
    std::vector<std::string> packages;
    std::vector<game::Handle> spawned;
};

} // namespace tarnel::test
