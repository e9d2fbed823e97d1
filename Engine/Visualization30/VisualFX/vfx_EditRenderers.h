// The billboard and ribbon renderers' editing panels: their rows over a copy of the values they
// edit (the panel copies the renderer's fields in, draws the rows and takes the values back,
// applying what a change needs: the blend preset, the packets' colour).
//
// Contract: as the other panels (vfx_EditPanels.h): the current ImGui window, inside the debug
// UI's frame; each call answers the RowChange bits of what the user changed in this frame.
// Values are kept in their ranges as they are entered: sizes at least 0.001, the depth range
// within 0.1..100, frame columns and rows at least 1, the frame rate at least 0. The image
// preview shows the texture the debug UI maps (a framed placeholder while it has none).
#pragma once
#include "Core/base/Types.h"

#include <imgui.h>

namespace tarnel::vfx {

class BillboardRenderer;
class RibbonRenderer;

enum RowChange : u32 {
    RowChanged = 1,      // any value
    BlendingChanged = 2, // the blend preset is to be applied again
    Color0Changed = 4,   // so is the colour of every pass's packet
};

// The image preview and the flip-book rows both renderers share.
struct ImageRowValues {
    ImTextureID texture = nullptr; // the debug UI's id of the image; none shows a placeholder
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool animation = false;
    int columns = 1;
    int rows = 1;
    float rate = 0.0f;
    bool random_frame = false;

    bool operator==(const ImageRowValues&) const = default;
};

struct BillboardRowValues {
    int blending = 1;    // 0 Opaque, 1 Alpha, 2 Additive
    int orientation = 0; // 0 Camera, 1 Horizontal, 2 Vertical, 3 Velocity, 4 Velocity Perp
    bool random_angle = false;
    float width = 0.1f;
    float height = 0.1f;
    float offset = 0.0f;
    bool random_scale = false;
    float variation = 0.0f;
    float color0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float depth_range = 2.5f;
    ImageRowValues image;

    bool operator==(const BillboardRowValues&) const = default;
};

struct RibbonRowValues {
    int blending = 1;
    int segment_count = 4;
    float width = 0.1f;
    ImageRowValues image;

    bool operator==(const RibbonRowValues&) const = default;
};

// The debug UI's texture id of a render texture (its handle), for the image previews: null, a
// placeholder, until the debug UI installs its mapping and for a texture it does not know.
using EditTextureId = ImTextureID (*)(u32 texture);
void set_edit_texture_ids(EditTextureId mapping);
ImTextureID edit_texture_id(u32 texture);

u32 billboard_rows(BillboardRowValues& v);
u32 ribbon_rows(RibbonRowValues& v);

// The renderers' panels: their fields through the rows, then a new blending applied (and, for
// the billboard, a new Color0 to every pass's packet).
bool edit_billboard(BillboardRenderer& r);
bool edit_ribbon(RibbonRenderer& r);

} // namespace tarnel::vfx
