// r2d::FontRenderer: measures and draws UTF-16 text with one font, line by line inside a box with
// horizontal and vertical alignment, kerning and colour ranges; every visible glyph goes to the
// 2D renderer as one transformed image.
//
// Contract: the font is held by its reference and resolved on every call; a font that no longer
// resolves is reported ("_font") and nothing is drawn (measures answer 0). Each unit of the text is
// one code point; units without a glyph are skipped and leave the kerning chain alone; a space
// resets it, a line break does not. draw_block lays out in whole font pixels and puts scale and
// rotation into each glyph's transform; draw scales the metrics first and lays out in floats.
// A glyph whose right edge passes the line origin plus the box width, or whose line bottom
// (draw_block) or baseline (draw) passes the box bottom, is not drawn, but the pen advances; a
// negative kerning never moves the pen left of where the glyph started. A null text draws nothing
// and measures 0. No allocation; main thread only, inside a 2D frame for drawing.
#pragma once
#include "Core/base/Utf.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Vector2.h"
#include "Engine/Render2D/r2d_Font.h"

namespace tarnel::r2d {

// UTF-16 indices first..last (both inclusive) of a text drawn in color.
struct ColorRange {
    u32 first = 0;
    u32 last = 0;
    u32 color = 0xFFFFFFFFu;
};

struct TextBlock {
    Vector2 pos; // top-left corner of the text box, pixels
    u8 layer = 0;
    Vector2 scale = Vector2(1.0f, 1.0f);
    f32 angle = 0.0f; // about pos, radians
    Vector2 box;      // width and height of the text box
    const utf16_t* text = nullptr;
    u32 color = 0xFFFFFFFFu;
    const ColorRange* ranges = nullptr;
    u32 range_count = 0;
    u32 halign = 0; // 0 left, 1 right, 2 centre, else left
    u32 valign = 0; // 0 top, 1 bottom, 2 centre, else top

    // A block without colour ranges.
    static TextBlock of(Vector2 pos, u8 layer, Vector2 scale, f32 angle, Vector2 box, const utf16_t* text, u32 color,
                        u32 halign, u32 valign)
    {
        TextBlock b;
        b.pos = pos;
        b.layer = layer;
        b.scale = scale;
        b.angle = angle;
        b.box = box;
        b.text = text;
        b.color = color;
        b.halign = halign;
        b.valign = valign;
        return b;
    }
};

class FontRenderer {
public:
    // Units draw_utf8 converts at most (one more for the terminator).
    static constexpr u32 Utf8Units = 1024;

    explicit FontRenderer(Font_ref font = Font_ref::Null()) : _font(font) {}
    virtual ~FontRenderer() = default;
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    void set_font(Font_ref font) { _font = font; }
    Font_ref font() const { return _font; }

    virtual void draw_plain(Vector2 pos, u8 layer, Vector2 box, const utf16_t* text, u32 color, u32 halign, u32 valign);
    virtual void draw_block(TextBlock block);
    void draw_utf8(Vector2 pos, u8 layer, Vector2 scale, f32 angle, Vector2 box, const char* text, u32 color,
                   u32 halign, u32 valign);
    void draw(TextBlock block);

    // Widest line, font pixels.
    i32 text_width(const utf16_t* text) const;
    // Line height times (line breaks + 1).
    i32 text_height(const utf16_t* text) const;
    // The line from text up to the next break or the end.
    i32 line_width(const utf16_t* text) const;
    static Vector2 line_origin(Vector2 pos, Vector2 box, Vector2 line, f32 v_offset, u32 halign, u32 valign);

protected:
    // Hands one visible glyph to the 2D renderer.
    virtual void draw_glyph(const Glyph& glyph, const Matrix3& transform, u8 layer, u32 color);

private:
    Font* resolve_font(int line) const;

    Font_ref _font;
};

} // namespace tarnel::r2d
