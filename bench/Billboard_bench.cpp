// Billboards: prepare of 2,000 billboards of one texture into one blended list (the dynamic
// vertex allocation, the six vertices and the appended packet each), against the same frame by
// hand, and against memcpy of the same 2,000 quads, built once beforehand, into the same dynamic
// vertex buffer. The memcpy skips what a billboard must do every frame (its vertices made from
// its position, size, pivot, image frame and colour, and a packet of its own drawn from them);
// the hand side does that work as plain code would: billboards in a struct array, each with its
// own packet, its frame found from its animation's value, its texture set checked against the
// frame's texture, its quad allocated on its own, six vertices written (a frame stored turned
// takes its corners' coordinates a corner on) and its packet appended with its texture set.
// It draws one pass, so it looks up no preset binding, and calls no node interface. All run
// on the null device; the billboards draw through a material preset with one "default" pass (the
// variant path differs only in where its packet comes from). The same hand loop over records
// laid out as the engine's (BM_Billboard_ByHandInRecords) gives what that layout alone costs.
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"
#include "Platform/d3d11/NullDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 Billboards = 2000;
constexpr u32 QuadBytes = viz3::Billboard::VertexCount * sizeof(viz3::BillboardVertex);

const char kBenchBillboardVs[] =
    "vertex_in { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
    "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0); o.uv = i.uv; return o; }\n";
const char kBenchBillboardFs[] = "blending_preset = alpha;\n"
                                 "sampler2D Albedo;\n"
                                 "fragment_in { float2 uv : TEXCOORD0; };\n"
                                 "fragment_out { float4 color : SV_TARGET; };\n"
                                 "fragment_out main(fragment_in i) { fragment_out o; o.color = tex2D(Albedo, i.uv); "
                                 "return o; }\n";

// The preset "fx/bench" of a material with one blended "default" pass; false when it did not build.
bool bench_make_preset()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnel-bench-billboard";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fx.vs.fx") << kBenchBillboardVs;
    std::ofstream(dir / "fx.fs.fx") << kBenchBillboardFs;
    viz3::Material* mat = viz3::Material::create();
    viz3::MaterialDef& d = mat->definition();
    d.uid = "fx";
    d.pass.set_count(1);
    d.pass[0].uid = "default";
    d.pass[0].vprog_src.assign((dir / "fx.vs.fx").c_str());
    d.pass[0].fprog_src.assign((dir / "fx.fs.fx").c_str());
    viz3::Material::add(mat);
    viz3::MaterialPresetDesc desc;
    desc.set_defaults();
    desc.uid = "bench";
    desc.material_uid = "fx";
    io::MemOutputStream out;
    viz3::MaterialPreset* preset = nullptr;
    if (viz3::write_preset_record(desc, d, &out)) {
        io::MemInputStream in(out.data(), u32(out.size()));
        preset = viz3::MaterialSet::add_preset(&in);
    }
    if (preset != nullptr)
        preset->resolve();
    std::filesystem::remove_all(dir);
    return preset != nullptr && preset->binding_count() == 1;
}

struct BenchScene {
    d3d::NullDevice device;
    // One block of nodes, as the game's billboard parts lie in their pool's records.
    std::unique_ptr<viz3::Billboard[]> billboards;
    // The nodes as a collector's visible list holds them.
    std::vector<viz3::Node3D*> visible;
    std::vector<viz3::BillboardVertex> quads;
    Array<rhi::Packet> blended;
    bool ok = false;

    BenchScene()
    {
        rhi::dx11::set_device(&device);
        rhi::dynamic_data().init(Billboards * QuadBytes + 4096, 1024, 2);
        rhi::register_enums();
        ok = bench_make_preset();
        quads.resize(Billboards * viz3::Billboard::VertexCount);
        billboards = std::make_unique<viz3::Billboard[]>(Billboards);
        for (u32 i = 0; i < Billboards; ++i) {
            viz3::Billboard* b = &billboards[i];
            visible.push_back(b);
            b->set_local_trs(Vector3(float(i % 50), float(i / 50), 10.0f), Vector3(), Vector3(1, 1, 1));
            b->set_size(1.0f, 0.5f);
            b->image().set(0x1E000001u, 0.0f, 0.0f, 1.0f, 1.0f, false);
            b->set_opacity(0.8f);
            b->set_preset("fx", "bench");
            b->write_vertices(&quads[i * viz3::Billboard::VertexCount]);
        }
    }
    ~BenchScene()
    {
        // The billboards give back their preset fills before the device goes.
        billboards.reset();
        rhi::dynamic_data().shutdown();
        rhi::dx11::set_device(nullptr);
    }
};

BenchScene& bench_scene()
{
    static BenchScene scene;
    return scene;
}

void BM_Billboard_Prepare(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    if (!s.ok) {
        state.SkipWithError("the preset did not build");
        return;
    }
    const ShortName pass("default");
    for (auto _ : state) {
        s.blended.clear();
        for (viz3::Node3D* node : s.visible)
            node->prepare(pass, nullptr, &s.blended);
        benchmark::DoNotOptimize(s.blended.data());
        rhi::dynamic_data().next_frame();
    }
    state.SetItemsProcessed(state.iterations() * Billboards);
    if (s.blended.count() != Billboards)
        state.SkipWithError("not every billboard made its packet");
}
BENCHMARK(BM_Billboard_Prepare);

void BM_Billboard_MemcpyVertices(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    for (auto _ : state) {
        rhi::DynamicData& dd = rhi::dynamic_data();
        const i32 offset = dd.alloc_vertices(Billboards * QuadBytes, sizeof(viz3::BillboardVertex));
        u8* base = dd.vertex_base();
        if (offset < 0 || base == nullptr) {
            state.SkipWithError("no dynamic memory");
            break;
        }
        std::memcpy(base + offset, s.quads.data(), Billboards * QuadBytes);
        benchmark::DoNotOptimize(base);
        benchmark::ClobberMemory();
        dd.next_frame();
    }
    state.SetItemsProcessed(state.iterations() * Billboards);
}
BENCHMARK(BM_Billboard_MemcpyVertices);

// A billboard as plain code keeps it: its own packet beside it (a billboard draws with its own
// parameters and texture set, so each has its packet, as each engine billboard has), the value
// of its frame animation (the frame it shows in the frames of its image) and the texture its
// texture set was made for.
struct HandBillboard {
    Vector3 position;
    f32 half_width, half_height;
    Vector3 pivot;
    f32 animation;
    u32 color;
    u32 image;
    rhi::Handle bound_texture;
    rhi::Handle texture_set;
};

struct HandFrame {
    f32 u0, v0, u1, v1;
    rhi::Handle texture;
    bool rotated; // stored turned by a quarter: its corners take the next corner's coordinates
};

struct HandImage {
    const HandFrame* frames;
    u32 count;
};

void hand_vertex(viz3::BillboardVertex& v, const Vector3& p, f32 cx, f32 cy, f32 cz, f32 u, f32 t, u32 color)
{
    v = viz3::BillboardVertex{{p.x, p.y, p.z}, {cx, cy, cz}, {u, t}, color};
}

// The six vertices of a billboard showing that frame, as the engine writes them.
inline void hand_quad(const HandBillboard& b, const Vector3& p, const HandFrame& f, viz3::BillboardVertex* out)
{
    const f32 top = b.half_height - b.pivot.y, bottom = -b.half_height - b.pivot.y, z = b.pivot.z;
    // Top-left, top-right, bottom-right and bottom-left; a turned frame takes them a corner on.
    const f32 u[4] = {f.u0, f.rotated ? f.u0 : f.u1, f.u1, f.rotated ? f.u1 : f.u0};
    const f32 v[4] = {f.rotated ? f.v1 : f.v0, f.v0, f.rotated ? f.v0 : f.v1, f.v1};
    hand_vertex(out[0], p, -b.half_width, top, z, u[0], v[0], b.color);
    hand_vertex(out[1], p, b.half_width, top, z, u[1], v[1], b.color);
    hand_vertex(out[2], p, b.half_width, bottom, z, u[2], v[2], b.color);
    hand_vertex(out[3], p, -b.half_width, top, z, u[0], v[0], b.color);
    hand_vertex(out[4], p, b.half_width, bottom, z, u[2], v[2], b.color);
    hand_vertex(out[5], p, -b.half_width, bottom, z, u[3], v[3], b.color);
}

// Room for one billboard's quad, allocated on its own as a node's prepare takes it; false when the
// dynamic buffer has none. Forced in line, as hand_draw.
[[gnu::always_inline]] inline bool hand_room(rhi::DynamicData& dd, i32& offset, const rhi::DynamicData::Slot*& slot)
{
    offset = dd.alloc_vertices(QuadBytes, sizeof(viz3::BillboardVertex));
    slot = dd.vertex_slot(dd.current_vertex_slot());
    return offset >= 0 && slot != nullptr && slot->base != nullptr;
}

// What the hand loops do for each billboard once its quad has room: the frame its animation shows,
// checked against its frames (a negative or non-finite value, or one past them, shows frame 0),
// the texture set made again when the frame's texture is not the one it was made for (never here:
// one texture), the six vertices written and its packet appended with the draw's fields. Forced in
// line: a call the engine's prepare does not pay would flatter the ratio.
[[gnu::always_inline]] inline void hand_draw(HandBillboard& b, const Vector3& p, const HandFrame* frames,
                                             u32 frame_count, const rhi::Packet& packet,
                                             const rhi::DynamicData::Slot* slot, i32 offset, viz3::BillboardVertex* out,
                                             Array<rhi::Packet>& blended, u32& rebuilds)
{
    const u32 shown = b.animation >= 0.0f && b.animation < 4294967295.0f ? u32(b.animation) : 0;
    const HandFrame& f = frames[shown < frame_count ? shown : 0];
    if (f.texture != b.bound_texture) {
        b.bound_texture = f.texture;
        ++rebuilds;
    }
    hand_quad(b, p, f, out);
    const i32 at = blended.push_back(packet, 1024);
    if (at < 0)
        return;
    rhi::Packet& drawn = blended[u32(at)];
    drawn.stream_count = 1;
    drawn.streams[0] = slot->buffer;
    drawn.base_vertex = u32(offset) / sizeof(viz3::BillboardVertex);
    drawn.primitive_type = 1;
    drawn.primitive_count = 2;
    drawn.flags |= 1u;
    drawn.texture_set = b.texture_set;
}

void BM_Billboard_ByHand(benchmark::State& state)
{
    BenchScene& s = bench_scene();
    std::vector<HandBillboard> hand;
    std::vector<rhi::Packet> packets(Billboards);
    const HandFrame frames[1] = {{0.0f, 0.0f, 1.0f, 1.0f, 0x1E000001u, false}};
    const HandImage images[1] = {{frames, 1}};
    for (u32 i = 0; i < Billboards; ++i)
        hand.push_back(HandBillboard{Vector3(float(i % 50), float(i / 50), 10.0f), 0.5f, 0.25f, Vector3(), 0.0f,
                                     0xCCFFFFFFu, 0, 0x1E000001u, 0x23000001u});
    u32 rebuilds = 0;
    Array<rhi::Packet> blended;
    rhi::DynamicData& dd = rhi::dynamic_data();
    for (auto _ : state) {
        blended.clear();
        for (u32 i = 0; i < Billboards; ++i) {
            // Each billboard's quad is allocated on its own: a node prepares apart from the others.
            i32 offset = -1;
            const rhi::DynamicData::Slot* slot = nullptr;
            if (!hand_room(dd, offset, slot)) {
                state.SkipWithError("no dynamic memory");
                break;
            }
            auto* out = reinterpret_cast<viz3::BillboardVertex*>(slot->base + offset);
            HandBillboard& b = hand[i];
            const HandImage& image = images[b.image];
            hand_draw(b, b.position, image.frames, image.count, packets[i], slot, offset, out, blended, rebuilds);
        }
        benchmark::DoNotOptimize(blended.data());
        benchmark::ClobberMemory();
        dd.next_frame();
    }
    benchmark::DoNotOptimize(rebuilds);
    state.SetItemsProcessed(state.iterations() * Billboards);
    // The same quad as the engine's: each side makes what the other does.
    viz3::BillboardVertex first[viz3::Billboard::VertexCount];
    hand_quad(hand[0], hand[0].position, frames[0], first);
    if (std::memcmp(first, s.quads.data(), sizeof(first)) != 0)
        state.SkipWithError("the quad by hand is not the engine's");
}
BENCHMARK(BM_Billboard_ByHand);


// The same loop by hand over records of the engine billboard's size in one block, each field
// where the engine's record keeps what prepare reads, each record starting a cache line as the
// engine's billboards do: the node's flags, parent and world position in the record's first line,
// beside the table of operations, the billboard's own fields and its image's one frame (held in
// place, as the engine's image holds its first) in two lines further on (the seventh and eighth),
// and each billboard's packet in a block of its own. The same code as BM_Billboard_ByHand: the
// difference between the two is what that layout costs.
struct alignas(64) HandRecord {
    u8 node_head[8];
    u8 flags;
    u8 node_a[15];
    const HandRecord* parent;
    // The world position, kept contiguous beside the flags.
    f32 x, y, z;
    u8 node_b[348];
    HandBillboard billboard;
    u8 billboard_b[36];
    u32 frame_count;
    HandFrame frame;
    u8 tail[sizeof(viz3::Billboard) - 508];
};
static_assert(sizeof(HandRecord) == sizeof(viz3::Billboard));

void BM_Billboard_ByHandInRecords(benchmark::State& state)
{
    bench_scene();
    std::vector<HandRecord> records(Billboards);
    // Each billboard's packet in a block of its own, made in turn as the engine's billboards
    // make theirs.
    std::vector<std::unique_ptr<rhi::Packet>> packets;
    for (u32 i = 0; i < Billboards; ++i) {
        HandRecord& r = records[i];
        r.flags = 0x10;
        r.parent = nullptr;
        r.x = float(i % 50);
        r.y = float(i / 50);
        r.z = 10.0f;
        r.billboard = HandBillboard{
            Vector3(r.x, r.y, r.z), 0.5f, 0.25f, Vector3(), 0.0f, 0xCCFFFFFFu, 0, 0x1E000001u, 0x23000001u};
        r.frame = HandFrame{0.0f, 0.0f, 1.0f, 1.0f, 0x1E000001u, false};
        r.frame_count = 1;
        packets.push_back(std::make_unique<rhi::Packet>());
    }
    u32 rebuilds = 0;
    Array<rhi::Packet> blended;
    rhi::DynamicData& dd = rhi::dynamic_data();
    for (auto _ : state) {
        blended.clear();
        for (u32 i = 0; i < Billboards; ++i) {
            i32 offset = -1;
            const rhi::DynamicData::Slot* slot = nullptr;
            if (!hand_room(dd, offset, slot)) {
                state.SkipWithError("no dynamic memory");
                break;
            }
            auto* out = reinterpret_cast<viz3::BillboardVertex*>(slot->base + offset);
            HandRecord& r = records[i];
            HandBillboard& b = r.billboard;
            // The world translation as a node reads it: in place for a root whose transform is
            // current (always here).
            if (r.parent != nullptr || (r.flags & 0x10) == 0)
                ++rebuilds;
            hand_draw(b, Vector3(r.x, r.y, r.z), &r.frame, r.frame_count, *packets[i], slot, offset, out, blended,
                      rebuilds);
        }
        benchmark::DoNotOptimize(blended.data());
        benchmark::ClobberMemory();
        dd.next_frame();
    }
    benchmark::DoNotOptimize(rebuilds);
    state.SetItemsProcessed(state.iterations() * Billboards);
}
BENCHMARK(BM_Billboard_ByHandInRecords);

} // namespace
BENCHMARK_MAIN();
