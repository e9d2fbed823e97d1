// The panels' row layout, small widgets and icon glyphs.
#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"

#include "Core/log/Log.h"

#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::vfx::widgets {

namespace {

// Provides the row layout and small custom widgets of the panels, and merges icon glyphs into a
// font atlas. Panels call row to place a label and size the next item, then draw a stock ImGui
// field or a custom widget. Custom ones share a pattern: hit_box submits an invisible button and
// reports its rectangle, the value is updated, and the look is painted over it through the
// window's draw list. add_icon_glyphs is a separate path that reads and checks the font file
// before it touches the atlas.
constexpr const char* WidgetLog = "vfx";
// FontAwesome is about 150 KB; anything far larger is not the icon font.
constexpr long MaxIconFontBytes = 8L * 1024 * 1024;
// The atlas reads the glyph ranges when it is built: they must outlive the call.
const ImWchar IconRanges[] = {0xF046, 0xF046, 0xF057, 0xF057, 0xF096, 0xF096, 0};
// Pairs of first and last code point, ended by 0, in the format ImGui expects for glyph ranges.
const ImWchar IconBlock[] = {0xF000, 0xF339, 0};

ImU32 color_of(ImGuiCol c, float alpha = 1.0f)
{
    return ImGui::GetColorU32(c, alpha);
}

// The label up to "##".
const char* label_end(const char* label)
{
    const char* hidden = std::strstr(label, "##");
    return hidden ? hidden : label + std::strlen(label);
}

// A hidden button over the next size pixels; answers whether it was clicked.
bool hit_box(const char* id, const ImVec2& size, ImVec2& min, ImVec2& max)
{
    // The position is read before the button moves the cursor, and the far corner right after it,
    // while it is still the last item. The sizes are raised to at least 1 because ImGui asserts on
    // an invisible button of zero size.
    min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    max = ImGui::GetItemRectMax();
    return clicked;
}

// Drawing through the draw list adds no item, so the cursor stays put and callers can still ask
// about the button they submitted before. A null end means the text runs to its terminator.
void centred_text(const ImVec2& min, const ImVec2& max, const char* text, const char* end, ImU32 color)
{
    const ImVec2 ts = ImGui::CalcTextSize(text, end);
    const ImVec2 at((min.x + max.x - ts.x) * 0.5f, (min.y + max.y - ts.y) * 0.5f);
    ImGui::GetWindowDrawList()->AddText(at, color, text, end);
}

// The whole file, allocated by the atlas's allocator (the atlas frees it), or null.
unsigned char* read_font(const char* path, int& size)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        log::note(WidgetLog, "icon font \"%s\" not found: the panels show no icons\n", path);
        return nullptr;
    }
    // Stays -1 when seeking to the end fails, so that case is rejected by the same size test as a
    // file that is too short.
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        n = std::ftell(f);
    unsigned char* data = nullptr;
    if (n < 12 || n > MaxIconFontBytes) {
        log::error(WidgetLog, "icon font \"%s\": %ld bytes is not an icon font, ignoring it\n", path, n);
    } else if (std::fseek(f, 0, SEEK_SET) == 0) {
        // Must come from ImGui's allocator, because the atlas later releases the block with the
        // matching free. A short read frees it here and answers null.
        data = static_cast<unsigned char*>(IM_ALLOC(size_t(n)));
        if (std::fread(data, 1, size_t(n), f) != size_t(n)) {
            log::error(WidgetLog, "icon font \"%s\": read failed, ignoring it\n", path);
            IM_FREE(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    // Meaningful only together with a non-null result. The limit of MaxIconFontBytes ensures that
    // an accepted size fits an int.
    size = int(n);
    return data;
}

// A TrueType or OpenType font with every icon glyph.
bool has_icon_glyphs(const unsigned char* data, int size, const char* path)
{
    static const unsigned char tags[3][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}};
    bool tagged = false;
    // Compares the first four bytes with the known font signatures. read_font has already refused
    // files under 12 bytes, so these bytes exist.
    for (const auto& t : tags)
        tagged = tagged || std::memcmp(data, t, 4) == 0;
    stbtt_fontinfo info;
    // The signature is tested first, so stb_truetype is not asked to parse a file without one.
    if (!tagged || stbtt_GetFontOffsetForIndex(data, 0) != 0 || !stbtt_InitFont(&info, data, 0)) {
        log::error(WidgetLog, "icon font \"%s\" is not a font (%d bytes), ignoring it\n", path, size);
        return false;
    }
    // Steps through the pairs and looks up only the first code of each, which is enough because
    // every pair in IconRanges spans a single glyph. Index 0 is the font's missing glyph.
    for (const ImWchar* r = IconRanges; *r; r += 2)
        if (stbtt_FindGlyphIndex(&info, int(r[0])) == 0) {
            log::error(WidgetLog, "icon font \"%s\" has no glyph U+%04X, ignoring it\n", path, unsigned(r[0]));
            return false;
        }
    return true;
}

} // namespace

bool add_icon_glyphs(ImFontAtlas* atlas, float size_pixels, const char* path, bool whole_block)
{
    if (!atlas)
        return false;
    if (!path)
        path = IconFontPath;
    int size = 0;
    unsigned char* data = read_font(path, size);
    if (!data)
        return false;
    // Until the atlas takes the block over, this function owns it and has to free it on failure.
    // The check asks for the three icons even when the whole block is to be merged.
    if (!has_icon_glyphs(data, size, path)) {
        IM_FREE(data);
        return false;
    }
    // Merge mode adds glyphs to an existing font, so an empty atlas needs one before the icons can
    // go in.
    if (atlas->Fonts.empty())
        atlas->AddFontDefault();
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.PixelSnapH = true;
    // Gives every icon an advance of at least the pixel size, so that narrow glyphs take up the
    // same room as wide ones.
    cfg.GlyphMinAdvanceX = size_pixels;
    // From here on the atlas frees the data, so there is no IM_FREE after the call below.
    cfg.FontDataOwnedByAtlas = true;
    std::snprintf(cfg.Name, sizeof cfg.Name, "icons");
    return atlas->AddFontFromMemoryTTF(data, size, size_pixels, &cfg, whole_block ? IconBlock : IconRanges) != nullptr;
}

float label_width()
{
    return 7.0f * ImGui::GetFrameHeight();
}

float row(const char* label)
{
    // Measured before the label is placed, while the whole line is still available. With 400
    // available, a frame height of 20 and a spacing of 8, it is 400 - 140 - 8 = 252. A very narrow
    // window still gives 1.
    const float width =
        std::max(ImGui::GetContentRegionAvail().x - label_width() - ImGui::GetStyle().ItemSpacing.x, 1.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label, label_end(label));
    ImGui::SameLine(label_width());
    // Applies to the next item only, so it has to come after the label. A caller that wants
    // another width sets it again before its own widget.
    ImGui::SetNextItemWidth(width);
    return width;
}

void gap()
{
    ImGui::Dummy(ImVec2(0.0f, 0.2f * ImGui::GetFrameHeightWithSpacing()));
}

// A field that is being typed in hands back its text every frame: a value raised to its floor
// is handed back again, so only a value that differs from the one before counts as a change.
bool number_field(const char* id, float* v, float step, float fast, float floor, int flags)
{
    // Kept both to undo an entry that is not finite and to detect a real change. With a floor of
    // 0.001 and a value of 0.001, typing 0 makes InputFloat answer true, but the value is raised
    // back to 0.001 and the result is false.
    const float before = *v;
    if (ImGui::InputFloat(id, v, step, fast, "%g", flags))
        *v = std::isfinite(*v) ? std::max(*v, floor) : before;
    return *v != before;
}

bool number_row(const char* label, const char* id, float* v, float step, float fast, float floor)
{
    row(label);
    return number_field(id, v, step, fast, floor);
}

bool slider_row(const char* label, const char* id, float* v, float lo, float hi)
{
    row(label);
    // Compares values rather than using the slider's answer, so an entry clamped back to the old
    // value does not count as a change.
    const float before = *v;
    ImGui::SliderFloat(id, v, lo, hi, "%g", ImGuiSliderFlags_AlwaysClamp);
    return *v != before;
}

bool columns_row(const char* label, int count, const char* const* names, const char* const* ids, float* const* v,
                 float step, float fast)
{
    const float width = row(label);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Only the gaps between columns are taken off first. For a width of 252, a spacing of 8 and 3
    // columns, each gets (252 - 16) / 3, about 78.7, which its name, one more gap and the field
    // then share.
    const float column = (width - spacing * float(count - 1)) / float(count);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (i)
            ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(names[i]);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(std::max(column - ImGui::CalcTextSize(names[i]).x - spacing, 1.0f));
        // The call stands on the left so that the remaining fields are still drawn after one has
        // changed. No floor is passed, so negative values are accepted.
        changed = number_field(ids[i], v[i], step, fast) || changed;
    }
    return changed;
}

void text_box(float width, float height, int align, const char* fmt, ...)
{
    // Longer text is cut to 255 characters plus the terminator.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Read before Dummy reserves the box and moves the cursor on; the text is then painted at this
    // spot. Centring a 6 pixel wide text in a 20 pixel box shifts it by 7.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(width, 1.0f), std::max(height, ImGui::GetFrameHeight()));
    ImGui::Dummy(size);
    const ImVec2 ts = ImGui::CalcTextSize(text);
    float x = min.x;
    if (align == 1)
        x += (size.x - ts.x) * 0.5f;
    else if (align == 2)
        x += size.x - ts.x;
    ImGui::GetWindowDrawList()->AddText(ImVec2(x, min.y + (size.y - ts.y) * 0.5f), color_of(ImGuiCol_Text), text);
}

bool toggle(const char* label, bool* v)
{
    const char* end = label_end(label);
    const float fh = ImGui::GetFrameHeight();
    const ImVec2 ts = ImGui::CalcTextSize(label, end);
    ImVec2 min, max;
    // The label is also the widget's identifier, so it must be unique within its ID scope. The
    // clickable area covers the glyph's share of 0.85 frame heights as well as the text.
    const bool clicked = hit_box(label, ImVec2(ts.x + 0.85f * fh, fh), min, max);
    // Inverted before the glyph is chosen, so the new state shows in the same frame as the click.
    if (clicked)
        *v = !*v;
    const float y = min.y + (fh - ts.y) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(ImVec2(min.x, y), color_of(*v ? ImGuiCol_CheckMark : ImGuiCol_Text), *v ? IconOn : IconOff);
    dl->AddText(ImVec2(min.x + 0.85f * fh, y), color_of(ImGuiCol_Text), label, end);
    return clicked;
}

bool compact_toggle(const char* label, bool* v)
{
    ImVec2 min, max;
    // The label serves only as the identifier here, and none of it is drawn.
    const bool clicked =
        hit_box(label, ImVec2(1.5f * ImGui::GetFrameHeightWithSpacing(), ImGui::GetFrameHeight()), min, max);
    if (clicked)
        *v = !*v;
    const char* glyph = *v ? IconOn : IconOff;
    centred_text(min, max, glyph, nullptr, color_of(*v ? ImGuiCol_CheckMark : ImGuiCol_Text));
    return clicked;
}

bool small_text_button(const char* label, float width, float height)
{
    ImVec2 min, max;
    const bool clicked = hit_box(label, ImVec2(width, height > 0.0f ? height : ImGui::GetFrameHeight()), min, max);
    // Hover and active state refer to the last item, which is the button hit_box has just
    // submitted. The text is slightly faded until the mouse is over it.
    const float alpha = ImGui::IsItemHovered() ? 1.0f : 0.75f;
    const ImU32 color = color_of(ImGui::IsItemActive() ? ImGuiCol_ButtonActive : ImGuiCol_Text, alpha);
    centred_text(min, max, label, label_end(label), color);
    return clicked;
}

bool radio_row(int count, const char* const* labels, const int* values, int* target, float width, float height)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    if (width <= 0.0f)
        width = ImGui::GetContentRegionAvail().x;
    if (height <= 0.0f)
        height = ImGui::GetFontSize() + style.FramePadding.y;
    // The gaps are taken off before dividing, so the buttons and the spacing between them fill the
    // given width exactly.
    const float each = (width - style.ItemSpacing.x * float(count - 1)) / float(count);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (i)
            ImGui::SameLine();
        ImVec2 min, max;
        // hit_box comes first so that the button is submitted in any case. Clicking the button
        // that is already lit changes nothing and is not reported.
        if (hit_box(labels[i], ImVec2(each, height), min, max) && *target != values[i]) {
            *target = values[i];
            changed = true;
        }
        const bool hovered = ImGui::IsItemHovered();
        // Looked up after the click was handled, so a newly chosen button lights up at once. If
        // target matches none of the values, no button is lit.
        const ImGuiCol fill = *target == values[i] ? (hovered ? ImGuiCol_TabHovered : ImGuiCol_TabActive)
                                                   : (hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
        ImGui::GetWindowDrawList()->AddRectFilled(min, max, color_of(fill), style.FrameRounding);
        centred_text(min, max, labels[i], label_end(labels[i]), color_of(ImGuiCol_Text));
    }
    return changed;
}

bool axis_chooser(const char* id, int* axis, float width)
{
    static const char* const labels[3] = {"X", "Y", "Z"};
    static const int values[3] = {0, 1, 2};
    // The buttons are identified by "X", "Y" and "Z", so two choosers in one window would clash
    // without a scope of their own.
    ImGui::PushID(id);
    const bool changed = radio_row(3, labels, values, axis, width);
    ImGui::PopID();
    return changed;
}

} // namespace tarnel::vfx::widgets
