// The billboard and ribbon renderers' panel rows.
#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"

#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"

#include <algorithm>

namespace tarnel::vfx {

namespace {

using namespace widgets;

// Edits billboard and ribbon renderers through a copy of their values. edit_billboard and
// edit_ribbon fill a row struct from the renderer, billboard_rows or ribbon_rows let the user
// alter it, and changes_of compares it with a copy taken before drawing. The resulting bits decide
// whether anything is written back and whether the blending and colour have to be applied again.
// Because the comparison decides, the results of the single widgets are mostly ignored. Image
// previews go through one shared texture mapping, which may be unset.
constexpr ImGuiWindowFlags ImageRegionFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
constexpr int VelocityOrientation = 3;

// The combo's own answer is passed on, but the callers here drop it and rely on changes_of.
bool combo_row(const char* label, const char* id, int* v, const char* const* items, int count)
{
    row(label);
    return ImGui::Combo(id, v, items, count);
}

void blending_row(int& blending)
{
    static const char* const items[3] = {"Opaque", "Alpha", "Additive"};
    combo_row("Blending", "##pb", &blending, items, 3);
}

// An integer field without step buttons, raised to at least 1.
void count_field(const char* id, int* v, float width)
{
    // The two zeros in the call below are the steps, which removes the buttons. A typed 0 or -5
    // becomes 1, while a value nobody edits is left as it is.
    ImGui::SetNextItemWidth(std::max(width, 1.0f));
    if (ImGui::InputInt(id, v, 0, 0))
        *v = std::max(*v, 1);
}

// The image square, then beside it the flip-book rows in the region "img-param".
void image_rows(ImageRowValues& v)
{
    // The square is five rows tall, and the parameter region beside it takes the same height so
    // that both line up.
    const float side = 5.0f * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("img", ImVec2(side, side), false, ImageRegionFlags);
    // Taken before the image is submitted, since that moves the cursor. The border below is drawn
    // from this corner.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    if (v.texture)
        ImGui::Image(v.texture, ImVec2(side, side), ImVec2(v.uv[0], v.uv[1]), ImVec2(v.uv[2], v.uv[3]));
    else
        ImGui::Dummy(ImVec2(side, side));
    ImGui::GetWindowDrawList()->AddRect(min, ImVec2(min.x + side, min.y + side), ImGui::GetColorU32(ImGuiCol_Border));
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("img-param", ImVec2(0.0f, side), false, ImageRegionFlags);
    toggle("Animation", &v.animation);
    if (v.animation) {
        const float width = row("Frame Layout");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float x_box = ImGui::GetFrameHeight();
        // Two equal fields share the row with the "x" box and two gaps. With a width of 200, a box
        // of 20 and a spacing of 8, each field gets (200 - 20 - 16) / 2 = 82.
        const float field = (width - x_box - 2.0f * spacing) * 0.5f;
        count_field("##fx", &v.columns, field);
        ImGui::SameLine();
        text_box(x_box, 0.0f, 1, "x");
        ImGui::SameLine();
        count_field("##fy", &v.rows, field);
        number_row("Frame-Rate", "##ifps", &v.rate, 0.1f, 1.0f, 0.0f);
        row("Random Frame");
        compact_toggle("##rf", &v.random_frame);
    }
    ImGui::EndChild();
}

// What changed between two copies of the values: a field being typed in hands its text back
// every frame, so only values that differ from the frame before count.
template <class V>
u32 changes_of(const V& before, const V& after)
{
    if (before == after)
        return 0;
    u32 c = RowChanged;
    if (before.blending != after.blending)
        c |= BlendingChanged;
    // Only the billboard values have color0, so for the ribbon this test is compiled out. A colour
    // change also sets BlendingChanged: altering only the colour gives 1 | 2 | 4 = 7, and
    // edit_billboard then calls set_blending before apply_color0.
    if constexpr (requires { after.color0; })
        if (!std::equal(before.color0, before.color0 + 4, after.color0))
            c |= BlendingChanged | Color0Changed;
    return c;
}

} // namespace

namespace {

// Shared by all previews and null until set_edit_texture_ids is called. Passing null there brings
// the placeholder back.
EditTextureId installed_texture_ids = nullptr;

ImageRowValues image_values(const ImageFrames& f)
{
    ImageRowValues v;
    v.texture = edit_texture_id(f.texture);
    v.uv[0] = f.u0;
    v.uv[1] = f.v0;
    v.uv[2] = f.u1;
    v.uv[3] = f.v1;
    v.animation = f.animation;
    v.columns = f.col_count;
    v.rows = f.row_count;
    v.rate = f.ani_rate;
    v.random_frame = f.random_frame;
    return v;
}

// The texture and the uv corners are not written back: they are in the struct only for the
// preview, and no row changes them.
void take_image(const ImageRowValues& v, ImageFrames& f)
{
    f.animation = v.animation;
    f.col_count = v.columns;
    f.row_count = v.rows;
    f.ani_rate = v.rate;
    f.random_frame = v.random_frame;
}

} // namespace

void set_edit_texture_ids(EditTextureId mapping)
{
    installed_texture_ids = mapping;
}

ImTextureID edit_texture_id(u32 texture)
{
    return installed_texture_ids ? installed_texture_ids(texture) : nullptr;
}

u32 billboard_rows(BillboardRowValues& v)
{
    static const char* const orientations[5] = {"Camera", "Horizontal", "Vertical", "Velocity", "Velocity Perp"};
    // Must be copied before the first row, as it is what changes_of compares against at the end.
    const BillboardRowValues before = v;
    blending_row(v.blending);
    combo_row("Orientation", "##po", &v.orientation, orientations, 5);
    // The row is hidden for the Velocity orientation, but random_angle keeps its value and shows
    // again when another orientation is picked.
    if (v.orientation != VelocityOrientation) {
        row("Random Angle");
        compact_toggle("##pra", &v.random_angle);
    }
    number_row("Particle Width", "##pw", &v.width, 0.01f, 0.1f, 0.001f);
    number_row("Particle Height", "##ph", &v.height, 0.01f, 0.1f, 0.001f);
    number_row("Particle Offset", "##poff", &v.offset, 0.01f, 0.1f, 0.001f);
    const float width = row("Random Scale");
    const float toggle_start = ImGui::GetCursorPosX();
    toggle("##prsv", &v.random_scale);
    if (v.random_scale) {
        ImGui::SameLine();
        // The slider gets what the toggle left of the row. The cursor has already moved past the
        // toggle and the spacing, so with a width of 200 and 25 used up it becomes 175 wide.
        ImGui::SetNextItemWidth(std::max(width - (ImGui::GetCursorPosX() - toggle_start), 1.0f));
        ImGui::SliderFloat("##prsvv", &v.variation, 0.0f, 1.0f, "%g", ImGuiSliderFlags_AlwaysClamp);
    }
    row("Color0");
    ImGui::ColorEdit4("##c0", v.color0);
    row("Depth Range");
    // number_field enforces only the lower bound of 0.1, so the upper one is applied here. Typing
    // 500 while the value is 100 ends at 100 again, and changes_of sees no difference.
    if (number_field("##pdr", &v.depth_range, 0.01f, 0.1f, 0.1f))
        v.depth_range = std::min(v.depth_range, 100.0f);
    image_rows(v.image);
    return changes_of(before, v);
}

u32 ribbon_rows(RibbonRowValues& v)
{
    const RibbonRowValues before = v;
    blending_row(v.blending);
    row("Segment Count");
    ImGui::SliderInt("##scnt", &v.segment_count, 2, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
    number_row("Ribbon Width", "##pw", &v.width, 0.01f, 0.1f, 0.001f);
    image_rows(v.image);
    return changes_of(before, v);
}

bool edit_billboard(BillboardRenderer& r)
{
    BillboardRowValues v;
    v.blending = r.blending;
    v.orientation = r.orientation;
    v.random_angle = r.random_angle;
    v.width = r.particle_width;
    v.height = r.particle_height;
    v.offset = r.particle_offset;
    v.random_scale = r.random_scale;
    v.variation = r.random_scale_variation;
    std::copy(r.color0, r.color0 + 4, v.color0);
    v.depth_range = r.depth_range;
    v.image = image_values(r.frames);
    const u32 changes = billboard_rows(v);
    // Without a change the renderer is not written to at all, so an idle panel causes no blending
    // or colour work.
    if (!changes)
        return false;
    r.orientation = v.orientation;
    r.random_angle = v.random_angle;
    r.particle_width = v.width;
    r.particle_height = v.height;
    r.particle_offset = v.offset;
    r.random_scale = v.random_scale;
    r.random_scale_variation = v.variation;
    std::copy(v.color0, v.color0 + 4, r.color0);
    r.depth_range = v.depth_range;
    take_image(v.image, r.frames);
    // The fields are stored before these calls, so apply_color0 runs with the new color0 already
    // in the renderer. The blending is not assigned here but handed to set_blending.
    if (changes & BlendingChanged)
        r.set_blending(v.blending);
    if (changes & Color0Changed)
        r.apply_color0();
    return true;
}

bool edit_ribbon(RibbonRenderer& r)
{
    RibbonRowValues v;
    v.blending = r.blending;
    v.segment_count = r.segment_count;
    v.width = r.ribbon_width;
    v.image = image_values(r.frames);
    const u32 changes = ribbon_rows(v);
    if (!changes)
        return false;
    // The segment count comes from a clamped slider, so an edited value lies within 2..100.
    r.segment_count = v.segment_count;
    r.ribbon_width = v.width;
    take_image(v.image, r.frames);
    if (changes & BlendingChanged)
        r.set_blending(v.blending);
    return true;
}

} // namespace tarnel::vfx
