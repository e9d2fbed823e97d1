/*
 * Forwards parameter and packet calls through a replaceable table of functions, which starts as
 * the real operations and returns to them when null is installed.
 */
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"

#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_Renderable.h"

#include <cstring>

namespace tarnel::drp {

namespace {

// A value of 4 floats fills v[0] to v[3] and leaves twelve zeros; more than 16 are cut, and null
// gives a block of zeros.
struct PaddedValue {
    f32 v[16] = {};
    PaddedValue(const f32* value, u32 count)
    {
        if (value != nullptr)
            std::memcpy(v, value, sizeof(f32) * (count < 16 ? count : 16));
    }
};

const PartDrawOps real_draw_ops = {
    [](viz3::Renderable& r, const char* name, const f32* value, u32 count) {
        const PaddedValue p(value, count);
        r.set_param(ShortName(name), p.v);
    },
    [](viz3::Renderable& r, const char* name, const f32* value, u32 count) {
        const PaddedValue p(value, count);
        r.set_variant_param(ShortName(name), p.v);
    },
    [](const char* name, const f32* value, u32 count) {
        const PaddedValue p(value, count);
        viz3::Material::set_global_param(name, p.v);
    },
    [](rhi::Handle list, const rhi::Packet* packets, u32 count) {
        if (packets != nullptr && count > 0)
            rhi::submit_packets(list, packets, count);
    },
};

// Returns the pointer by reference, so the setter assigns through it and the getter reads the same
// variable.
const PartDrawOps*& installed_draw_ops()
{
    static const PartDrawOps* ops = &real_draw_ops;
    return ops;
}

} // namespace

void set_part_draw_ops(const PartDrawOps* ops)
{
    installed_draw_ops() = ops != nullptr ? ops : &real_draw_ops;
}

const PartDrawOps& part_draw_ops()
{
    return *installed_draw_ops();
}

void make_indent(char (&out)[128], u32 indent)
{
    // The cap of 127 leaves out[127] for the terminator.
    const u32 n = indent < 127 ? indent : 127;
    std::memset(out, ' ', n);
    out[n] = '\0';
}

} // namespace tarnel::drp
