/*
 * Maps the fixed RenderStat codes to ids in the named statistics and forwards counting to them.
 * Registration fills the id table once; add, sub and value then look the id up through
 * render_stat_id, which also answers an out-of-range code with the unregistered id.
 */
#include "Driver/RHI-Common/rhi_Stats.h"

#include "Core/base/ProfilerEx.h"
#include "Core/base/Stats.h"

namespace tarnel::rhi {
namespace {

struct RhiStatName {
    const char* name;
    const char* label;
    bool persistent;
};

// Rows are indexed by RenderStat, so their order must follow the enum. A new counter needs a row
// here and an id entry below.
const RhiStatName rhi_stat_names[RenderStatCount] = {
    {"rhi'rc.vertex-buffer", "vb-count", true},
    {"rhi'rc.index-buffer", "ib-count", true},
    {"rhi'rc.const-buffer", "cb-count", true},
    {"rhi'rc.texture", "tex-count", true},
    {"rhi'rc.texture-set", "texset-count", true},
    {"rhi'rc.pipeline-state", "ps-count", true},
    {"rhi'dip-count", "dip-count", false},
    {"rhi'dp", "dp-count", false},
    {"rhi'set-pipeline-state", "set-ps-count", false},
    {"rhi'set-tex", "set-tex-count", false},
    {"rhi'set-constbuf", "set-cb-count", false},
    {"rhi'triangles", "triangles", false},
};

// Ids start far past any table so that counting before registration is ignored.
u32 rhi_stat_ids[RenderStatCount] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
};
bool rhi_stats_registered = false;

} // namespace

void register_render_stats()
{
    if (rhi_stats_registered)
        return;
    rhi_stats_registered = true;
    for (u32 i = 0; i < RenderStatCount; ++i) {
        const RhiStatName& s = rhi_stat_names[i];
        rhi_stat_ids[i] =
            s.persistent ? stats::register_counter2(s.name, s.label, -1) : stats::register_counter(s.name, s.label, -1);
    }
    // Checked only during the first registration. The profiler must already be initialized by
    // then, or this counter stays without its name.
    if (profiler::is_initialized())
        profiler::set_counter_name(ExecCmdListProfilerCounter, "rhi'exec-cmd-list");
}

u32 render_stat_id(RenderStat stat)
{
    return stat < RenderStatCount ? rhi_stat_ids[stat] : 0xFFFFFFFFu;
}

void render_stat_add(RenderStat stat, u32 n)
{
    stats::add(render_stat_id(stat), n, n);
}

void render_stat_sub(RenderStat stat, u32 n)
{
    stats::sub(render_stat_id(stat), n, 0);
}

u32 render_stat_value(RenderStat stat)
{
    return stats::value(render_stat_id(stat));
}

} // namespace tarnel::rhi
