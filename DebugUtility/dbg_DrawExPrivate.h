// Private to the debug drawer's sources (and its tests): the one drawer object, the check every
// queueing operation makes, the digit grouping of the growth notes and the engine's seams.
#pragma once
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/RHI-Common/rhi_Packet.h"

namespace tarnel::rhi::dd {

struct Drawer {
    DbgDraw::Batch batches[DbgDraw::BatchCount] = {
        {"line2.3D", 16, 16384 * 16, false},   {"tri.2D", 16, 1024 * 16, false},    {"line.2D", 16, 1024 * 16, false},
        {"text.normal", 24, 4096 * 24, false}, {"text.small", 24, 4096 * 24, true},
    };
    bool inited = false;
    bool small_font = false;
    Handle res[DbgDraw::ResourceCount] = {InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle,
                                          InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle,
                                          InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle};
    // The packet the physics line hook draws with (its const buffer made on first use).
    Packet hook_packet;
};

// The one drawer, made at static initialisation (nothing queues lines before main) and reached
// without a call or a first-use guard.
extern Drawer g_drawer;
inline Drawer& drawer()
{
    return g_drawer;
}
// False, with the assertion report "dd->_inited", before init.
bool check_inited();
// value with an apostrophe between groups of three digits ("524'288").
void group_digits(u64 value, char* out, u32 size);

// The physics line hook, the effects' sink, the Debug parts' drawer (also the application's
// overlays') and the 3D sounds' drawer.
void install_seams();
void remove_seams();

} // namespace tarnel::rhi::dd
