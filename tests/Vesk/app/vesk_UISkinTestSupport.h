// Shared by the skin, world-map and pause-menu tests: a canvas that writes down every 2D call of
// the skin and the map, draw items made by hand, and the contrast ratio of a text over what it
// lies on (relative luminances).
#pragma once
#include "Core/LogRecorder.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/app/vesk_UISkin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarnel::test {

struct SkinCall {
    std::string kind; // "rect", "image", "text"
    f32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    u32 layer = 0;
    Color color;
    std::string text;
    u32 halign = 0;
    f32 w() const { return x1 - x0; }
    f32 h() const { return y1 - y0; }
};

struct SkinCanvas : vesk::UiCanvas {
    std::vector<SkinCall> calls;
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color) override
    {
        calls.push_back(SkinCall{"rect", x0, y0, x1, y1, layer, color, "", 0});
    }
    void image(const rhi::TextureFrame&, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color) override
    {
        calls.push_back(SkinCall{"image", x, y, x + w, y + h, layer, color, "", 0});
    }
    void text(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
              const char* text) override
    {
        calls.push_back(SkinCall{"text", x, y, x + w, y + h, layer, color, text, halign});
    }
    std::vector<SkinCall> of(const std::string& kind) const
    {
        std::vector<SkinCall> out;
        for (const SkinCall& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
};

// The log recorded from here on (the recorder installed once).
inline void skin_log_open()
{
    RecordingOutput::install_unless_live();
    log::set_trace_on_error(false);
    log::set_trace_on_warning(false);
    log::set_verbosity(5);
    log::session_open();
    RecordingOutput::clear();
}

// Lines of the level ('p', 'i', 'W', 'E') on the channel (any when null) holding the text.
inline int skin_log_count(char level, const char* channel, const char* text)
{
    int n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level && (channel == nullptr || l.channel == channel) && l.text.find(text) != std::string::npos)
            ++n;
    return n;
}

// The relative luminance of a colour's sRGB channels.
inline f32 luminance(const Color& c)
{
    auto linear = [](f32 v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r()) + 0.7152f * linear(c.g()) + 0.0722f * linear(c.b());
}

// The colour drawn with its alpha over an opaque one.
inline Color over(const Color& top, const Color& under)
{
    const f32 a = top.a();
    return Color(top.r() * a + under.r() * (1.0f - a), top.g() * a + under.g() * (1.0f - a),
                 top.b() * a + under.b() * (1.0f - a), 1.0f);
}

// The contrast ratio of the text seen over what it lies on.
inline f32 contrast(const Color& text, const Color& under)
{
    const Color seen = over(text, under);
    const f32 lighter = std::max(luminance(seen), luminance(under));
    const f32 darker = std::min(luminance(seen), luminance(under));
    return (lighter + 0.05f) / (darker + 0.05f);
}

// The colour's channels in bytes, "r, g, b".
inline std::string rgb(const Color& c)
{
    return std::to_string(int(std::lround(c.r() * 255.0f))) + ", " + std::to_string(int(std::lround(c.g() * 255.0f))) +
           ", " + std::to_string(int(std::lround(c.b() * 255.0f)));
}

inline ui::GameUI::DrawItem draw_item(const char* style, i32 left, i32 top, i32 right, i32 bottom, i32 depth = 0)
{
    ui::GameUI::DrawItem item;
    item.rect.left = left;
    item.rect.top = top;
    item.rect.right = right;
    item.rect.bottom = bottom;
    item.depth = depth;
    item.tag = style != nullptr ? core::hash_string(style) : 0u;
    return item;
}

} // namespace tarnel::test
