// The row layout and the small widgets that the effect components' editing panels share, drawn
// with Dear ImGui into the current window of the current context; and the icon glyphs the toggles
// and remove buttons show, merged into a font atlas from Debian's icon font.
//
// Contract: every call needs a current ImGui context inside a frame and a window (the debug UI's
// panel); nothing is kept between calls. A row is a label column 7 frame heights wide with its
// text aligned to the framed widgets, then the value widget filling the rest of the line. Sizes
// are in frame heights of the style (font size plus twice the framed widgets' vertical padding).
// Every widget answers true in the frame in which the user changed its value. Main thread only.
#pragma once

struct ImFontAtlas;

namespace tarnel::vfx::widgets {

// The icon font's glyphs in UTF-8: U+F046 (ticked box), U+F096 (empty box), U+F057 (remove).
inline constexpr const char* IconOn = "\xef\x81\x86";
inline constexpr const char* IconOff = "\xef\x82\x96";
inline constexpr const char* IconRemove = "\xef\x81\x97";
// Where Debian's fonts-font-awesome installs the font that has them.
inline constexpr const char* IconFontPath = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";

// Merges the three glyphs of the icon font at path (IconFontPath when null) into the atlas's
// last font at the pixel size given (the default font is added first when the atlas has none).
// False, with a log line and the atlas unchanged, when the file is missing, not a font, larger
// than an icon font can be or without the glyphs. The atlas is built by its owner afterwards.
// whole_block merges every glyph from U+F000 to U+F339 the font has, not only the three.
bool add_icon_glyphs(ImFontAtlas* atlas, float size_pixels, const char* path = nullptr, bool whole_block = false);

// The label column's width: 7 frame heights.
float label_width();
// Starts a row: the label (text after "##" hidden) aligned with the framed widgets, the cursor at
// the label column, the next item's width set to what is left of the line, which is answered.
float row(const char* label);
// A gap between groups of rows, 0.2 frame heights with spacing tall.
void gap();

// A number field with step buttons (step 0: none), format "%g": a typed value is raised to at
// least floor, and one a float cannot hold (1e39) leaves the value as it was. True when the value
// changed (a field being typed in hands back its text every frame: only a new value counts).
bool number_field(const char* id, float* v, float step, float fast, float floor = -3.0e38f, int flags = 0);
// A number field in a row of its own.
bool number_row(const char* label, const char* id, float* v, float step, float fast, float floor = -3.0e38f);
// A slider from lo to hi in a row of its own, format "%g"; a value typed into it (Ctrl-click) is
// clamped to the range as well.
bool slider_row(const char* label, const char* id, float* v, float lo, float hi);
// count number fields on one row (the row label, then for each a column label and its field).
bool columns_row(const char* label, int count, const char* const* names, const char* const* ids, float* const* v,
                 float step, float fast);

// Formatted text in an invisible box (height at least one frame height), left (0), centred (1) or
// right-aligned (2), vertically centred.
void text_box(float width, float height, int align, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// The on or off glyph, then the label; a click inverts the value.
bool toggle(const char* label, bool* v);
// The glyph alone, in a button 1.5 frame heights with spacing wide and one frame height tall.
bool compact_toggle(const char* label, bool* v);
// An invisible button with its label centred (height 0: one frame height); true when clicked.
bool small_text_button(const char* label, float width, float height = 0.0f);
// count buttons on one line sharing width (0: the available width) and height (0: the font size
// plus the framed widgets' vertical padding); a click stores that button's value in target, and
// the button holding the target's value is lit.
bool radio_row(int count, const char* const* labels, const int* values, int* target, float width = 0.0f,
               float height = 0.0f);
// "X", "Y", "Z" for 0, 1, 2 in a radio row under the identifier scope id.
bool axis_chooser(const char* id, int* axis, float width = 0.0f);

} // namespace tarnel::vfx::widgets
