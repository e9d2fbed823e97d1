// Skinning of 50 skeletal-mesh nodes of 64 bones (two mesh parts of 32 bones each) on the null
// device: the node's skinning (the skeleton's compute_skin_xforms into the stack palette, then
// set_bone_weights on every part instance) against a plain loop of the same affine products
// (model-space transform times inverse bind) written into the same parameter buffers with
// rhi::update_const_buffer, buffers and registers looked up once.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "Platform/d3d11/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

// Bones must equal two times PartBones: the constructor sorts bones into two chains by b /
// PartBones, so bone 64 would index a third chain that does not exist.
constexpr u32 Nodes = 50;
constexpr u32 Bones = 64;
// Matches the length of the BoneWeight array in the fragment shader below, so one part's bones
// fill that array exactly.
constexpr u32 PartBones = 32;

const char kBenchVs[] = "vertex_in { float3 pos : POSITION; };\n"
                        "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                        "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 1.0); o.uv = float2(0, 0); "
                        "return o; }\n";
// The palette sits in the fragment stage, which is why the constructor looks for it among the
// fragment properties, by the exact name "BoneWeight". Its use in the color keeps the property in
// the compiled program.
const char kBenchFs[] = "[unique][bones] property float4x4 BoneWeight[32];\n"
                        "fragment_in { float2 uv : TEXCOORD0; };\n"
                        "fragment_out { float4 color : SV_TARGET; };\n"
                        "fragment_out main(fragment_in i) { fragment_out o; o.color = mul(BoneWeight[0], "
                        "float4(i.uv, 1, 1)); return o; }\n";

// Builds the material, skeleton, mesh and nodes once, all through an in-memory package. The
// constructor reports failure by returning early, with ok still false.
struct SkinBench {
    // Declared first so that it is destroyed last: the nodes go before the device they were built
    // on.
    d3d::NullDevice device;
    bool ok = false;
    std::vector<std::unique_ptr<viz3::SkeletalMeshNode>> nodes;
    // Per node and part instance and packet: the palette buffer, its first register and the bones.
    struct Target {
        rhi::Handle buffer;
        u32 reg;
        // Not owned: it points at the bone list of the node's mesh element, so it is good only
        // while that node lives.
        const u32* bones;
        u32 bone_count;
    };
    // Parallel to nodes: targets[n] belongs to nodes[n], and both are pushed together once a node
    // has passed its checks.
    std::vector<std::vector<Target>> targets;

    SkinBench()
    {
        rhi::dx11::set_device(&device);
        rhi::register_enums();
        viz3::MeshSkeleton::register_class();
        viz3::SkeletalMesh::register_class();
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnel-bench-skin";
        std::filesystem::create_directories(dir);
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before the material is given their paths.
        std::ofstream(dir / "skin.vs.fx") << kBenchVs;
        std::ofstream(dir / "skin.fs.fx") << kBenchFs;
        viz3::Material* mat = viz3::Material::create();
        viz3::MaterialDef& d = mat->definition();
        d.uid = "bench.skin";
        d.pass.set_count(1);
        d.pass[0].uid = "gbuffer";
        d.pass[0].vprog_src.assign((dir / "skin.vs.fx").c_str());
        d.pass[0].fprog_src.assign((dir / "skin.fs.fx").c_str());
        d.pin.set_count(0);
        viz3::Material::add(mat);

        viz3::MeshSkeletonWriter sw;
        // One unbranched chain: the parent of bone b is b - 1, so bone 5 hangs on bone 4 and bone
        // 0 gets -1 as the root. Full transforms therefore run through up to 64 levels.
        for (u32 b = 0; b < Bones; ++b)
            // Appended: GCC 12 at -O3 warns of an overlap in "b" + std::string that cannot happen.
            sw.add_bone(std::string("b").append(std::to_string(b)).c_str(), i32(b) - 1,
                        Matrix4::multiplied(Matrix4::make_translation(0, 0.1f, 0), Matrix4::rotation_z(0.02f)));
        viz3::SkinnedTube tubes[2];
        std::vector<u32> chains[2];
        // Bones 0 to 31 go to chain 0 and 32 to 63 to chain 1, so the two parts share no bone.
        for (u32 b = 0; b < Bones; ++b)
            chains[b / PartBones].push_back(b);
        viz3::MaterialPresetDesc desc;
        desc.set_defaults();
        desc.uid = "bench.skin.preset";
        desc.material_uid = "bench.skin";
        io::MemOutputStream preset;
        // Written once and attached to both parts below, so they use the same material settings.
        if (!viz3::write_preset_record(desc, d, &preset))
            return;
        viz3::SkeletalMeshWriter mw;
        for (u32 p = 0; p < 2; ++p) {
            if (!viz3::make_skinned_tube(sw, chains[p].data(), PartBones, 0.05f, 6, 1, 0.1f, tubes[p]))
                return;
            mw.add_part(p == 0 ? "lower" : "upper", tubes[p].source());
            mw.add_skin(u32(p), "default");
            mw.add_raw_preset(u32(p), preset.data(), preset.size());
        }
        mw.set_skeleton("bench.skel");
        mw.set_bounds(tubes[0].sphere(), tubes[0].box);
        Array<u8> skel, mesh;
        if (!sw.write(skel) || !mw.write(mesh))
            return;
        rc::PackageWriter pw;
        pw.add_record("MeshSkeleton", "bench.skel", 5, skel.data(), skel.count());
        pw.add_record("SkeletalMesh3", "bench.skmesh", 9, mesh.data(), mesh.count());
        io::MemOutputStream pkg;
        if (!pw.write(&pkg))
            return;
        io::MemInputStream in(pkg.data(), pkg.size());
        if (!rc::cache().load_package_from_stream(&in, "bench-skin"))
            return;
        std::filesystem::remove_all(dir);
        for (u32 n = 0; n < Nodes; ++n) {
            auto node = std::make_unique<viz3::SkeletalMeshNode>();
            // The plain loop relies on these checks: it dereferences the skeleton untested and
            // writes a fixed array of 64 matrices.
            if (!node->set_mesh("bench.skmesh") || node->skeleton() == nullptr || node->palette_count() != Bones)
                return;
            // Poses each bone away from its bind transform by an angle that depends on node and
            // bone: node 2, bone 3 turns 0.01 * 5 = 0.05 radians. Nodes thus differ in pose.
            for (u32 b = 0; b < Bones; ++b)
                node->set_part_xform(b, Matrix4::multiplied(node->skeleton()->local_part_xform(b),
                                                            Matrix4::rotation_x(0.01f * f32(n + b))));
            std::vector<Target> t;
            for (u32 i = 0; i < node->instance_count(); ++i) {
                const viz3::MeshInstance& inst = node->instance(i);
                // From packet to palette: the packet's owner element gives the preset, its variant
                // gives the fragment properties of the first pass, and the property's buffer index
                // picks the handle in the packet. The timed loop then needs no name lookup.
                for (u32 k = 0; k < inst.packets().count(); ++k) {
                    const viz3::MeshInstance::Element* e = inst.packet_owner(k);
                    viz3::MaterialVariant* v = e->preset->variant();
                    u32 count = 0;
                    const rhi::ShaderProp* props =
                        v->fragment_properties(*v->find_pass(e->preset->pass(0).name), count);
                    for (u32 j = 0; j < count; ++j)
                        if (std::strcmp(props[j].name.c_str(), "BoneWeight") == 0)
                            t.push_back({inst.packets()[k].fragment_const_buffers[props[j].buffer], props[j].reg,
                                         e->bones, e->bone_count});
                }
            }
            // One palette for each of the two parts. Any other number would make the plain loop
            // upload a different amount than intended, so the build counts as failed.
            if (t.size() != 2)
                return;
            targets.push_back(t);
            // Only the pointer moves; the node stays at its address, so the bone pointers
            // collected above remain good.
            nodes.push_back(std::move(node));
        }
        ok = true;
    }
};

SkinBench* skin_bench(benchmark::State& state)
{
    // Built by whichever benchmark calls first and shared by the other, outside the timed loops. A
    // failed build is not tried again; each benchmark then reports the error and gets null.
    static SkinBench b;
    if (!b.ok)
        state.SkipWithError("the skeletal meshes did not build");
    return b.ok ? &b : nullptr;
}

void BM_NodeSkinning(benchmark::State& state)
{
    SkinBench* b = skin_bench(state);
    if (b == nullptr)
        return;
    for (auto _ : state)
        for (auto& node : b->nodes)
            node->update_skinning();
    // Both benchmarks count 50 * 64 = 3200 bones an iteration, so their item rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * Nodes * Bones);
}
BENCHMARK(BM_NodeSkinning);

void BM_PlainAffineLoop(benchmark::State& state)
{
    SkinBench* b = skin_bench(state);
    if (b == nullptr)
        return;
    // Reused from node to node; all 64 entries are overwritten before any is read.
    Matrix4 palette[Bones];
    // Holds one part's bones, so a target's bone_count must not exceed PartBones.
    Matrix4 gathered[PartBones];
    for (auto _ : state) {
        for (u32 n = 0; n < Nodes; ++n) {
            viz3::MeshSkeletonObject& s = *b->nodes[n]->skeleton();
            const Array<Matrix4>& inv = s.data()->inverse_binds();
            for (u32 i = 0; i < Bones; ++i)
                Matrix4::mul_affine(s.full_part_xform(i), inv[i], palette[i]);
            for (const SkinBench::Target& t : b->targets[n]) {
                // Packs the part's bones in the order its shader array expects: if bones[0] is 32,
                // palette[32] lands in gathered[0].
                for (u32 j = 0; j < t.bone_count; ++j)
                    gathered[j] = palette[t.bones[j]];
                // A matrix takes four registers of four floats, hence 4 * 32 = 128 registers for a
                // part.
                benchmark::DoNotOptimize(rhi::update_const_buffer(t.buffer, t.reg, 4 * t.bone_count, gathered));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * Nodes * Bones);
}
BENCHMARK(BM_PlainAffineLoop);

} // namespace

BENCHMARK_MAIN();
