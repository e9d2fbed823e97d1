// Render statistics: the counters of the render hardware interface in the named statistics
// (Core/base/Stats.h) and the profiler counter that times command-list execution.
//
// Contract: register_render_stats registers the six resource counters (persistent, live
// objects) and the six frame counters (cleared each frame), all of group -1, in table order, and
// names profiler counter 10; a second call does nothing. Before registration the ids are past
// the statistics table's end, which its operations ignore, so counting early is harmless.
// Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::rhi {

enum RenderStat : u32 {
    statVertexBufferCount,
    statIndexBufferCount,
    statConstBufferCount,
    statTextureCount,
    statTextureSetCount,
    statPipelineStateCount,
    statDrawIndexed,
    statDraw,
    statSetPipelineState,
    statSetTexture,
    statSetConstBuffer,
    statTriangles,
    RenderStatCount,
};

inline constexpr u32 ExecCmdListProfilerCounter = 10;

void register_render_stats();
// Statistics id of a render counter.
u32 render_stat_id(RenderStat stat);
void render_stat_add(RenderStat stat, u32 n = 1);
void render_stat_sub(RenderStat stat, u32 n = 1);
u32 render_stat_value(RenderStat stat);

} // namespace tarnel::rhi
