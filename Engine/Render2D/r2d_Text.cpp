// The 2D renderer's text entry points and the colour markup.
#include "Engine/Render2D/r2d_Text.h"

#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/app/g_Localization.h"
#include "Engine/Render2D/r2d_Render2D.h"

#include <cstdarg>
#include <cstring>

namespace tarnel::r2d {

namespace {

// One registered colour tag. The name is compared unit by unit over name_length and the four
// floats are packed into 32 bits only when a text uses the tag.
struct MarkupTag {
    u16 name_length = 0;
    u16 name_size = 0;
    utf16_t name[MarkupNameUnits] = {};
    f32 color[4] = {0, 0, 0, 0};
};

Array<MarkupTag>& markup_tags()
{
    // Made on the first call, so tags can be added before any text has been drawn.
    static Array<MarkupTag> tags(mem::tmp_mem());
    return tags;
}

// The range arrays of print_wide and draw_text_scaled, reused from call to call.
Array<ColorRange>& print_ranges()
{
    static Array<ColorRange> ranges(mem::tmp_mem());
    return ranges;
}
// Kept apart from print_ranges, so filling one list leaves the other's ranges intact.
Array<ColorRange>& scaled_ranges()
{
    static Array<ColorRange> ranges(mem::tmp_mem());
    return ranges;
}

// The tag named by the units name[0..length), or null.
const MarkupTag* find_markup_tag(const utf16_t* name, u32 length)
{
    // A name this long cannot be in the table together with its terminator, so the search is
    // skipped.
    if (length >= MarkupNameUnits)
        return nullptr;
    // The search runs in the order of adding and stops at the first match: of two tags with the
    // same name the later one stays hidden.
    for (const MarkupTag& t : markup_tags())
        if (t.name_length == length && std::memcmp(t.name, name, length * sizeof(utf16_t)) == 0)
            return &t;
    return nullptr;
}

// Formats into the renderer's character buffer; false for a format that gives nothing.
bool text_vformat(char (&out)[Render2D::CharBufferSize], const char* format, va_list args)
{
    // The null test must come first, as it keeps a null format from the formatter. A format giving
    // an empty text returns 0, which counts as success.
    return format != nullptr && core::vformat_to(out, Render2D::CharBufferSize, format, args) >= 0;
}

// Width of the widest line and height of a text.
Vector2 text_extent(const FontRenderer& fr, const utf16_t* text)
{
    // Measures with the font currently selected in fr, so the caller must call set_font first.
    return Vector2(f32(fr.text_width(text)), f32(fr.text_height(text)));
}

// Pi / 180, for print_wide, whose style angle is in degrees: 90 becomes about 1.5708. The scaled
// calls take radians and pass them on unchanged.
constexpr f32 TextDegToRad = 0.017453289f;
// The box of a text call given none: nothing is clipped.
constexpr f32 UnboundedBox = 1.0e9f;

} // namespace

// The variadic text calls' common start: the arguments after `format` formatted into a
// buffer of the renderer's size named `buffer`; the call returns when the format gives nothing.
#define TEXT_FORMAT_OR_RETURN(buffer, format)                        \
    char buffer[CharBufferSize];                                     \
    do {                                                             \
        va_list args_;                                               \
        va_start(args_, format);                                     \
        const bool formatted_ = text_vformat(buffer, format, args_); \
        va_end(args_);                                               \
        if (!formatted_)                                             \
            return;                                                  \
    } while (false)

// Appends without looking for an equal name, so an existing tag cannot be recoloured this way;
// clear the table and add the tags again.
void add_markup_tag(const char* name, f32 r, f32 g, f32 b, f32 a)
{
    MarkupTag tag;
    const u32 units = core::utf8_to_utf16(name, MarkupNameUnits, tag.name);
    tag.name_length = u16(units);
    tag.name_size = u16((units + 1) * sizeof(utf16_t));
    tag.color[0] = r;
    tag.color[1] = g;
    tag.color[2] = b;
    tag.color[3] = a;
    markup_tags().push_back(tag);
}

// Ranges already parsed hold packed colours and not references to tags, so they outlive this call.
void clear_markup_tags()
{
    markup_tags().clear();
}

u32 markup_tag_count()
{
    return markup_tags().count();
}

// Copies src to dst without its tags and records where each colour applies, in units of dst. With
// a tag "red", "a<red>bc</>d" gives "abcd" and one range with first 1 and last 2. The closing form
// is "</>": after "</" a single unit is skipped, so in "</red>" the "ed>" would stay in the text.
void parse_markup(const utf16_t* src, utf16_t* dst, u32 capacity, Array<ColorRange>* ranges)
{
    // Emptied before the early return, so a call without a destination leaves no ranges from an
    // earlier text.
    ranges->clear();
    if (dst == nullptr || capacity == 0)
        return;
    u32 o = 0;
    bool in_range = false;
    auto put = [&](utf16_t u) {
        // One unit is held back for the terminator: a capacity of 4 stores three units and drops
        // the rest.
        if (o + 1 < capacity)
            dst[o++] = u;
    };
    for (u32 i = 0; src != nullptr && src[i] != 0;) {
        const utf16_t u = src[i];
        if (u != '<') {
            // While a range is open, last stands one past its text; the closing branch below steps
            // it back to the last coloured unit.
            if (in_range)
                ++ranges->back()->last;
            put(u);
            ++i;
            continue;
        }
        // Only an open range can be closed. Elsewhere "</" goes on to the tag search below like
        // any other "<".
        if (src[i + 1] == '/' && in_range) {
            ColorRange& r = *ranges->back();
            // Nothing was written since the tag opened, as in "<red></>", so the range is removed.
            if (r.first == r.last)
                ranges->resize(ranges->count() - 1);
            else
                --r.last;
            in_range = false;
            // "</" and the unit after them, normally ">", unless the text ends there.
            i += 2;
            if (src[i] != 0)
                ++i;
            continue;
        }
        // A "<" before a space is text, so "a < b" comes out as written.
        if (src[i + 1] == ' ') {
            in_range = false;
            put(u);
            ++i;
            continue;
        }
        u32 close = i + 1;
        while (src[close] != 0 && src[close] != '>')
            ++close;
        // With no ">" up to the end of the text, the "<" is plain text and the scan resumes at the
        // next unit.
        if (src[close] == 0) {
            put(u);
            ++i;
            continue;
        }
        if (const MarkupTag* tag = find_markup_tag(src + i + 1, close - i - 1)) {
            const Color c(tag->color[0], tag->color[1], tag->color[2], tag->color[3]);
            // The range starts empty at the next output position. If the append fails, in_range
            // stays false, so the code above never extends a range that was not added.
            in_range = ranges->push_back(ColorRange{o, o, c.to_rgba32()}) >= 0;
        } else {
            in_range = false;
            // An unknown tag is copied with both brackets, which keeps it visible in the drawn
            // text.
            for (u32 k = i; k <= close; ++k)
                put(src[k]);
        }
        i = close + 1;
    }
    dst[o] = 0;
}

// ---- The renderer's text calls --------------------------------------------------------------------------

void Render2D::set_font(Font_ref font)
{
    if (!_font_renderer)
        _font_renderer = std::make_unique<FontRenderer>(font);
    else
        _font_renderer->set_font(font);
}

// The reference holds until use_font_renderer puts another renderer in place.
FontRenderer& Render2D::font_renderer()
{
    if (!_font_renderer)
        _font_renderer = std::make_unique<FontRenderer>();
    return *_font_renderer;
}

void Render2D::use_font_renderer(std::unique_ptr<FontRenderer> renderer)
{
    if (!renderer)
        return;
    // The font is read from the old renderer before the assignment below destroys it.
    if (_font_renderer)
        renderer->set_font(_font_renderer->font());
    _font_renderer = std::move(renderer);
}

Vector2 Render2D::text_size(Font_ref font, const char* text)
{
    if (text != nullptr)
        TARNEL_ASSERT(strlen(text) < CharBufferSize);
    utf16_t wide[1024];
    core::utf8_to_utf16(text, 1024, wide);
    return text_size_wide(font, wide);
}

Vector2 Render2D::text_size_wide(Font_ref font, const utf16_t* text)
{
    // Measuring also selects: the font stays current in the shared renderer after the call.
    set_font(font);
    return text_extent(*_font_renderer, text);
}

void Render2D::print(const TextStyle& style, const char* format, ...)
{
    if (!_render_in_progress)
        return;
    TEXT_FORMAT_OR_RETURN(formatted, format);
    // Large enough for the whole buffer, since UTF-8 never yields more UTF-16 units than it has
    // bytes.
    utf16_t wide[2048];
    core::utf8_to_utf16(formatted, 2048, wide);
    print_wide(style, wide);
}

void Render2D::print_wide(const TextStyle& s, const utf16_t* t)
{
    if (!_render_in_progress || t == nullptr)
        return;
    set_font(s.font);
    utf16_t expanded[512];
    // The same size as expanded is enough, because parse_markup writes at most one unit for each
    // unit read.
    utf16_t text[512];
    if (localization().unescape(t, expanded, 512) == nullptr)
        expanded[511] = 0;
    Array<ColorRange>& ranges = print_ranges();
    // Parsed before measuring, so that tags add nothing to the width.
    parse_markup(expanded, text, 512, &ranges);
    const Vector2 size = text_extent(*_font_renderer, text);
    Vector2 fitted, offset;
    f32 k = 1.0f;
    // The very wide box leaves the height to decide the scale. Horizontal alignment is then done
    // by hand against the real box: at scale 1, a text 120 wide in a box of 200 moves by 40 when
    // centred and by 80 at the end.
    if ((s.flags & textFitHeightOnly) != 0) {
        fit_down(Vector2(10000.0f, s.box.y), size, alignStart, s.valign, &fitted, &k, &offset);
        if (s.halign == alignEnd)
            offset.x += s.box.x - size.x;
        else if (s.halign == alignCenter)
            offset.x += (s.box.x - size.x) * 0.5f;
    } else {
        fit_down(s.box, size, s.halign, s.valign, &fitted, &k, &offset);
    }
    TextBlock b = TextBlock::of(s.position + offset, u8(s.layer), Vector2(k, k), s.angle * TextDegToRad, fitted, text,
                                s.color, s.halign, s.valign);
    // The block only points into the shared array, which the next print_wide refills, so it must
    // be drawn before then.
    b.ranges = ranges.data();
    b.range_count = ranges.count();
    _font_renderer->draw(b);
}

void Render2D::draw_text_format(Font_ref font, f32 x, f32 y, u32 layer, f32 w, f32 h, u32 color, u32 halign, u32 valign,
                                const char* format, ...)
{
    if (!_render_in_progress)
        return;
    TEXT_FORMAT_OR_RETURN(formatted, format);
    utf16_t text[1024];
    core::utf8_to_utf16(formatted, 1024, text);
    set_font(font);
    const Vector2 size = text_extent(*_font_renderer, text);
    Vector2 fitted, offset;
    f32 k = 1.0f;
    // The scale only shrinks: a text 400 wide in a box of 200 with height to spare gets k = 0.5, a
    // smaller text keeps 1.
    fit_down(Vector2(w, h), size, halign, valign, &fitted, &k, &offset);
    _font_renderer->draw(
        TextBlock::of(Vector2(x, y) + offset, u8(layer), Vector2(k, k), 0.0f, fitted, text, color, halign, valign));
}

void Render2D::draw_text_scaled_format(Font_ref font, f32 x, f32 y, u8 layer, f32 sx, f32 sy, f32 angle,
                                       const Vector2* box, u32 color, u32 halign, u32 valign, const char* format, ...)
{
    if (!_render_in_progress)
        return;
    TEXT_FORMAT_OR_RETURN(formatted, format);
    set_font(font);
    // The text goes on without unescape or parse_markup, so no colour ranges are made for it.
    _font_renderer->draw_utf8(Vector2(x, y), layer, Vector2(sx, sy), angle,
                              box != nullptr ? *box : Vector2(UnboundedBox, UnboundedBox), formatted, color, halign,
                              valign);
}

void Render2D::draw_text_scaled(Font_ref font, f32 x, f32 y, u8 layer, f32 sx, f32 sy, f32 angle, const Vector2* box,
                                u32 color, u32 halign, u32 valign, const utf16_t* t)
{
    if (!_render_in_progress || t == nullptr)
        return;
    set_font(font);
    // Half the room of print_wide: the limit of 256 units, terminator included, applies after
    // localisation and still counts the tags.
    utf16_t expanded[256];
    utf16_t text[256];
    if (localization().unescape(t, expanded, 256) == nullptr)
        expanded[255] = 0;
    Array<ColorRange>& ranges = scaled_ranges();
    parse_markup(expanded, text, 256, &ranges);
    TextBlock b =
        TextBlock::of(Vector2(x, y), layer, Vector2(sx, sy), angle,
                      box != nullptr ? *box : Vector2(UnboundedBox, UnboundedBox), text, color, halign, valign);
    // Borrowed from scaled_ranges until the next call of this method parses another text.
    b.ranges = ranges.data();
    b.range_count = ranges.count();
    _font_renderer->draw_block(b);
}

} // namespace tarnel::r2d

#undef TEXT_FORMAT_OR_RETURN
