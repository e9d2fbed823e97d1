// What the render pipeline's entity parts (omni lights, decals, vanish effects) hand to the
// render interface while they draw: Unique parameters of a renderable, Shared parameters of its
// material variant, Global material parameters and packet submissions.
//
// Contract: every call goes through the installed drp::PartDrawOps; null (the default) installs
// the real operations (viz3::Renderable::set_param / set_variant_param,
// viz3::Material::set_global_param, rhi::submit_packets). Values are given as floats with their
// count and padded with zeros to a whole 16-float block, so that a constant declared wider than
// the value never reads past it. The table is not copied: it must outlive its use. Main thread
// only.
#pragma once
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::rhi {
struct Packet;
}
namespace tarnel::viz3 {
class Renderable;
}

namespace tarnel::drp {

struct PartDrawOps {
    void (*set_param)(viz3::Renderable& r, const char* name, const f32* value, u32 count);
    void (*set_variant_param)(viz3::Renderable& r, const char* name, const f32* value, u32 count);
    void (*set_global_param)(const char* name, const f32* value, u32 count);
    void (*submit)(rhi::Handle list, const rhi::Packet* packets, u32 count);
};

void set_part_draw_ops(const PartDrawOps* ops);
const PartDrawOps& part_draw_ops();

// Shared by the parts' dumps: indent spaces (at most 127) and the terminator.
void make_indent(char (&out)[128], u32 indent);

} // namespace tarnel::drp
