// 100,000 debug lines a frame on the null device: queued with the debug drawer straight into its
// mapped vertex buffer and flushed, against appending them to a std::vector and copying that into
// a dynamic buffer at the flush.
#include "Core/base/CoreObject.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Null2DFrame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 kLines = 100000;

bool started()
{
    // A function's static is initialised once, so both benchmarks share one device and one drawer,
    // and a failed start is remembered rather than tried again.
    static const bool ok = [] {
        if (!bench2d::start_null_2d(640, 480))
            return false;
        rhi::DbgDraw::init();
        return rhi::DbgDraw::is_inited();
    }();
    return ok;
}

void queue_lines()
{
    for (u32 i = 0; i < kLines; ++i) {
        const f32 x = f32(i & 1023);
        rhi::DbgDraw::line_3d(x, 0, 0, x, 1, 1, 0xFF00FFFFu);
    }
}

void BM_DbgDrawMapped(benchmark::State& state)
{
    if (!started()) {
        state.SkipWithError("the null device did not start");
        return;
    }
    bench2d::Null2DFrame frame;
    // The batch grows until a frame's lines fit.
    for (u32 f = 0; f < 20 && rhi::DbgDraw::batch(rhi::DbgDraw::Lines3D).capacity <= kLines * 32; ++f) {
        // These untimed frames end once the capacity passes 100,000 * 32 = 3,200,000, or after 20
        // frames.
        frame.open();
        queue_lines();
        rhi::DbgDraw::flush(frame.list, Matrix4(), Matrix4());
        frame.close();
    }
    for (auto _ : state) {
        frame.open();
        queue_lines();
        rhi::DbgDraw::flush(frame.list, Matrix4(), Matrix4());
        frame.close();
    }
    // Counts lines, not frames; the warm-up frames above are not included.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_VectorThenCopy(benchmark::State& state)
{
    if (!started()) {
        state.SkipWithError("the null device did not start");
        return;
    }
    // At 32 bytes a line a frame needs 3,200,000 bytes; the size given is twice that.
    rhi::BufferDesc desc(kLines * 32 * 2, 16);
    desc.usage = rhi::usageDynamic;
    const rhi::Handle vb = rhi::create_vertex_buffer(desc);
    // Declared outside the loop so its block is reused: only the early pushes pay for growth.
    std::vector<rhi::DbgDraw::VertexPC> lines;
    rhi::Packet packet;
    bench2d::Null2DFrame frame;
    for (auto _ : state) {
        frame.open();
        for (u32 i = 0; i < kLines; ++i) {
            const f32 x = f32(i & 1023);
            // The same end points and colour as queue_lines gives, so both rows draw the same
            // lines.
            lines.push_back({x, 0, 0, 0xFF00FFFFu});
            lines.push_back({x, 1, 1, 0xFF00FFFFu});
        }
        void* to = rhi::map_vertex_buffer(vb, 0);
        if (to != nullptr)
            std::memcpy(to, lines.data(), lines.size() * sizeof(lines[0]));
        rhi::unmap_vertex_buffer(vb);
        rhi::DbgDraw::setup_user_vb(packet, Matrix4());
        packet.stream_count = 1;
        packet.streams[0] = vb;
        packet.primitive_type = rhi::primLineList;
        // Two vertices make one line: 200,000 vertices give 100,000 primitives.
        packet.primitive_count = u32(lines.size() / 2);
        rhi::submit_packet(frame.list, packet);
        // Must follow the copy and the count above. Without it the vertices would pile up, and the
        // third frame's 9,600,000 bytes would overrun the buffer.
        lines.clear();
        frame.close();
    }
    // Released after the loop, because every iteration reuses the same packet and vertex buffer.
    rhi::destroy_const_buffer(packet.vertex_const_buffers[0]);
    rhi::destroy_vertex_buffer(vb);
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(BM_DbgDrawMapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorThenCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
