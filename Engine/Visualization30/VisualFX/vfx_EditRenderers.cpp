// The billboard and ribbon renderers' panel rows.
#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"

#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"

#include <algorithm>

namespace tarnel::vfx {

namespace {

using namespace widgets;

constexpr ImGuiWindowFlags ImageRegionFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
constexpr int VelocityOrientation = 3;

u32 bit(bool changed, u32 what) { return changed ? what : 0u; }

bool combo_row(const char* label, const char* id, int* v, const char* const* items, int count)
{
    row(label);
    return ImGui::Combo(id, v, items, count);
}

bool blending_row(int& blending)
{
    static const char* const items[3] = {"Opaque", "Alpha", "Additive"};
    return combo_row("Blending", "##pb", &blending, items, 3);
}

// An integer field without step buttons, raised to at least 1.
bool count_field(const char* id, int* v, float width)
{
    ImGui::SetNextItemWidth(std::max(width, 1.0f));
    if (!ImGui::InputInt(id, v, 0, 0))
        return false;
    *v = std::max(*v, 1);
    return true;
}

// The image square, then beside it the flip-book rows in the region "img-param".
u32 image_rows(ImageRowValues& v)
{
    const float side = 5.0f * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("img", ImVec2(side, side), false, ImageRegionFlags);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (v.texture)
        ImGui::Image(v.texture, ImVec2(side, side), ImVec2(v.uv[0], v.uv[1]), ImVec2(v.uv[2], v.uv[3]));
    else
        ImGui::Dummy(ImVec2(side, side));
    ImGui::GetWindowDrawList()->AddRect(min, ImVec2(min.x + side, min.y + side), ImGui::GetColorU32(ImGuiCol_Border));
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("img-param", ImVec2(0.0f, side), false, ImageRegionFlags);
    bool changed = toggle("Animation", &v.animation);
    if (v.animation) {
        const float width = row("Frame Layout");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float x_box = ImGui::GetFrameHeight();
        const float field = (width - x_box - 2.0f * spacing) * 0.5f;
        changed = count_field("##fx", &v.columns, field) || changed;
        ImGui::SameLine();
        text_box(x_box, 0.0f, 1, "x");
        ImGui::SameLine();
        changed = count_field("##fy", &v.rows, field) || changed;
        changed = number_row("Frame-Rate", "##ifps", &v.rate, 0.1f, 1.0f, 0.0f) || changed;
        row("Random Frame");
        changed = compact_toggle("##rf", &v.random_frame) || changed;
    }
    ImGui::EndChild();
    return bit(changed, RowChanged);
}

} // namespace

u32 billboard_rows(BillboardRowValues& v)
{
    static const char* const orientations[5] = {"Camera", "Horizontal", "Vertical", "Velocity", "Velocity Perp"};
    u32 changes = bit(blending_row(v.blending), RowChanged | BlendingChanged);
    changes |= bit(combo_row("Orientation", "##po", &v.orientation, orientations, 5), RowChanged);
    if (v.orientation != VelocityOrientation) {
        row("Random Angle");
        changes |= bit(compact_toggle("##pra", &v.random_angle), RowChanged);
    }
    changes |= bit(number_row("Particle Width", "##pw", &v.width, 0.01f, 0.1f, 0.001f), RowChanged);
    changes |= bit(number_row("Particle Height", "##ph", &v.height, 0.01f, 0.1f, 0.001f), RowChanged);
    changes |= bit(number_row("Particle Offset", "##poff", &v.offset, 0.01f, 0.1f, 0.001f), RowChanged);
    const float width = row("Random Scale");
    const float toggle_start = ImGui::GetCursorPosX();
    changes |= bit(toggle("##prsv", &v.random_scale), RowChanged);
    if (v.random_scale) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(std::max(width - (ImGui::GetCursorPosX() - toggle_start), 1.0f));
        changes |= bit(ImGui::SliderFloat("##prsvv", &v.variation, 0.0f, 1.0f, "%g"), RowChanged);
    }
    row("Color0");
    changes |= bit(ImGui::ColorEdit4("##c0", v.color0), RowChanged | BlendingChanged | Color0Changed);
    row("Depth Range");
    if (ImGui::InputFloat("##pdr", &v.depth_range, 0.01f, 0.1f, "%g")) {
        v.depth_range = std::min(std::max(v.depth_range, 0.1f), 100.0f);
        changes |= RowChanged;
    }
    return changes | image_rows(v.image);
}

u32 ribbon_rows(RibbonRowValues& v)
{
    u32 changes = bit(blending_row(v.blending), RowChanged | BlendingChanged);
    row("Segment Count");
    changes |= bit(ImGui::SliderInt("##scnt", &v.segment_count, 2, 100, "%d"), RowChanged);
    changes |= bit(number_row("Ribbon Width", "##pw", &v.width, 0.01f, 0.1f, 0.001f), RowChanged);
    return changes | image_rows(v.image);
}

} // namespace tarnel::vfx
