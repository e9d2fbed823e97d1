// Text of the 2D renderer: the text style of print, and the colour markup that marks parts of a
// text with "<tag>...</>" (tags are registered names with a colour).
//
// Contract: parse_markup copies the source into dst without the markup of registered tags and
// fills ranges with one colour range per tag, indices in units of the output; a closing "</"
// closes the newest open range (an empty one is removed) and never reads past the source's
// terminator; "<" followed by a space, an unknown tag and a "<" without ">" stay text; tags do not
// nest. dst holds at most capacity - 1 units and a terminator. Tag names are stored with at most
// 59 UTF-16 units; a name of 60 units or more in a text matches no tag. The tag table and the
// range arrays of the text calls are shared state of the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Utf.h"
#include "Core/math/Vector2.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/r2d_FontRenderer.h"

namespace tarnel::r2d {

struct TextStyle {
    Font_ref font;
    Vector2 position;
    Vector2 box;
    f32 angle = 0.0f; // degrees
    u32 layer = 10;
    u32 color = 0xFFFFFFFFu;
    u32 halign = 2;
    u32 valign = 2;
    u8 flags = 0; // bit 0: fit to the box height only
};

inline constexpr u8 textFitHeightOnly = 1;
// Units a tag name holds, terminator included.
inline constexpr u32 MarkupNameUnits = 60;

void add_markup_tag(const char* name, f32 r, f32 g, f32 b, f32 a);
void clear_markup_tags();
u32 markup_tag_count();

void parse_markup(const utf16_t* src, utf16_t* dst, u32 capacity, Array<ColorRange>* ranges);

} // namespace tarnel::r2d
