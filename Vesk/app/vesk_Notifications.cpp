// The notifications layer: pushing and aging world notifications, the score column's hold and
// slide, and drawing both.
//
// Sections: instance and styles - world notifications - score and item lines - update - draw.
#include "Vesk/app/vesk_Notifications.h"

#include "Core/base/CoreObject.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/base/Utf.h"
#include "Engine/Render2D/r2d_FontRenderer.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tarnel::vesk {

namespace {

// Room for one formatted or converted line on the stack. "Obtained " and a stored text of 27
// characters fit with space to spare.
constexpr u32 kNoticeFormatRoom = 128;
constexpr u32 kNoticeEntryStep = 8;

f32 notice_clamp01(f32 v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
// Eases in and out between 0 and 1. The input is clamped first, so a timer past its end gives
// exactly 0 or 1: 0.25 gives 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
f32 notice_smoothstep(f32 t)
{
    const f32 c = notice_clamp01(t);
    return c * c * (3.0f - 2.0f * c);
}

// Multiplies the alpha rather than replacing it, so a colour that is translucent by its style
// stays so: 0.5 faded by 0.5 gives 0.25.
u32 notice_with_alpha(u32 packed, f32 alpha)
{
    Color c(packed);
    c.set_alpha(c.a() * alpha);
    return c.to_rgba32();
}

void notice_screen_size(f32* w, f32* h)
{
    i32 width = 0, height = 0;
    core::core().client_size(1, &width, &height);
    *w = f32(width);
    *h = f32(height);
}

// The game's canvas: text through the 2D renderer, each on the HUD's backing.
class Render2DCanvas final : public Notifications::Canvas {
public:
    explicit Render2DCanvas(r2d::Render2D& r) : _r(r) {}
    void text_fitted(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32 halign, u32 valign,
                     const char* text) override
    {
        draw_fitted_text_on_backing(_r, font, x, y, w, h, layer, color, halign, valign, text);
    }
    void text_scaled(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale, u32 color, u32 halign,
                     u32 valign, const char* text) override
    {
        // draw_scaled_text prints the text alone, so the backing is a call of its own with the
        // same box, scale and alignment. Both calls must agree, or the backing would lie beside
        // its text.
        draw_scaled_text_backing(_r, font, x, y, w, h, layer, scale, color, halign, valign, text);
        Notifications::draw_scaled_text(_r, font, x, y, w, h, layer, scale, color, halign, valign, text);
    }

private:
    r2d::Render2D& _r;
};

} // namespace

void Notifications::draw_scaled_text(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer,
                                     f32 scale, u32 color, u32 halign, u32 valign, const char* text)
{
    // The renderer lays a scaled text out in its font's pixels and scales the laid-out line about
    // the box's corner: a box in screen pixels goes in divided by the scale, or an aligned text
    // would end (or centre) where the scale carries it, across the next column.
    const f32 s = scale > 0.0f ? scale : 1.0f;
    // A box 300 pixels wide at scale 0.5 goes in as 600 and comes out as 300 again. A scale of
    // zero or less divides by 1, which avoids a division by zero.
    const Vector2 box(w / s, h / s);
    r.draw_text_scaled_format(font, x, y, u8(layer), scale, scale, 0.0f, &box, color, halign, valign, "%s", text);
}

f32 Notifications::Canvas::text_width(r2d::Font_ref font, const char* text)
{
    if (text == nullptr || text[0] == 0)
        return 0.0f;
    utf16_t wide[kNoticeFormatRoom];
    core::utf8_to_utf16(text, kNoticeFormatRoom, wide);
    const r2d::FontRenderer measure(font);
    return f32(measure.text_width(wide));
}

f32 Notifications::Canvas::line_height(r2d::Font_ref font)
{
    const r2d::Font* f = font.resolve();
    return f != nullptr ? f32(f->line_height()) : 0.0f;
}

// ---- Instance and styles

Notifications& Notifications::instance()
{
    static Notifications layer(&ParamDB.ui.notification, &ParamDB.ui.score_notification);
    return layer;
}

Notifications::Notifications(const Param::Notification* styles, const Param::ScoreNotification* look)
    : _styles(styles), _look(look)
{}

// Returns the first style whose name id matches; an empty list or a name of id 0 gives null. The
// pointer goes into the database's list, so push copies what it needs into the entry.
const Param::PickupStyle* Notifications::find_style(const ShortName16& name) const
{
    if (_styles == nullptr || name.id() == 0)
        return nullptr;
    const auto& list = _styles->pickup_style;
    for (u32 i = 0; i < list.count(); ++i) {
        const Param::PickupStyle& s = list.data()[i];
        // A request holds 11 characters: a longer style name can never be asked for.
        if (s.uid.length() <= ShortName16::Capacity && s.uid.id() == name.id())
            return &s;
    }
    return nullptr;
}

void Notifications::reset()
{
    _sliding = false;
}

// ---- World notifications

Notifications::Entry* Notifications::push(const Request& request, const char* format, ...)
{
    const Param::PickupStyle* style = find_style(request.style);
    TARNEL_ASSERT(style);
    if (style == nullptr)
        return nullptr;
    Entry e{};
    char text[kNoticeFormatRoom];
    va_list args;
    va_start(args, format);
    core::format_bounded(text, sizeof(text), format, args);
    va_end(args);
    e.text = Text(text);
    // The offset is taken from the reference point of the last update. The next update adds the
    // same point back, so a new entry first appears exactly at its requested position and follows
    // the player from there.
    e.offset = Vector3(request.position.x - _reference.x, request.position.y - _reference.y,
                       request.position.z - _reference.z);
    e.world = request.position;
    e.height = style->height;
    e.duration = style->duration;
    e.fadein = style->fadein_duration;
    e.fadeout = style->fadeout_duration;
    e.font = r2d::FontList::find_font(style->font.c_str());
    if (request.flags & FlagColor) {
        for (u32 i = 0; i < 4; ++i)
            e.color[i] = request.color[i];
    } else {
        const Color c(style->color);
        e.color[0] = c.r();
        e.color[1] = c.g();
        e.color[2] = c.b();
        e.color[3] = c.a();
    }
    e.timer = 0.0f;
    e.rise_duration = request.rise_duration;
    // FlagColor is left out because the colour has already been settled above; update reads only
    // these two flags.
    e.flags = u8(request.flags & (FlagAnchored | FlagSlides));
    // A negative index means that the entry could not be added. The pointer returned goes into the
    // array, so it must not be kept past the next push or update, which may grow the array or
    // erase from it.
    const i32 at = _entries.push_back(e, kNoticeEntryStep);
    return at >= 0 ? &_entries[u32(at)] : nullptr;
}

// ---- Score and item lines

void Notifications::add_line(const char* text, u32 value, u8 flags)
{
    // The large top line takes the newest text even when both lists are full.
    _current.text = Text(text);
    _current.value = value;
    _current.flags = flags;
    if (!_sliding) {
        if (_shown.count() < MaxLines)
            _shown.push_back(_current, MaxLines);
        // The hold restarts with every line that arrives before the slide, including one that
        // finds the list full, so a steady stream of lines keeps the column standing.
        _countdown = HoldTime;
    } else if (_waiting.count() < MaxLines) {
        // A line that comes during the slide waits for the next column, or it would appear already
        // faded and moving. With MaxLines waiting, it is shown only as the large top line.
        _waiting.push_back(_current, MaxLines);
    }
}

void Notifications::add_score_line(const char* text, i32 points)
{
    // Negative points survive the cast to unsigned: draw_line casts the value back to i32 for a
    // score line.
    add_line(text, u32(points), 0);
}

void Notifications::add_item_line(const char* item_name, u32 count)
{
    add_line(item_name, count, LineItem);
}

void Notifications::show_notice(const char* text)
{
    _notice.format("%.27s", text != nullptr ? text : "");
    _notice_timer = NoticeTime;
}

// ---- Update

void Notifications::update(f32 step, cam::Camera& camera, const Vector3& reference)
{
    f32 w = 0.0f, h = 0.0f;
    notice_screen_size(&w, &h);
    for (u32 i = 0; i < _entries.count();) {
        Entry& e = _entries[i];
        e.timer += step;
        if (e.timer > e.duration) {
            // Another entry takes the erased one's index, so the loop goes on without advancing i;
            // advancing would skip that entry.
            _entries.erase(i);
            continue;
        }
        if (e.flags & FlagAnchored) {
            // _reference still holds the point of the previous update here; it is replaced only
            // after all entries have been placed.
            Vector3 p(_reference.x + e.offset.x, _reference.y + e.offset.y, _reference.z + e.offset.z);
            if (e.flags & FlagSlides) {
                // No rise time: the notification stands at its world position at once.
                const f32 c = e.rise_duration > 0.0f ? notice_clamp01(e.timer / e.rise_duration) : 1.0f;
                // The smoothstep curve carries the entry from the place that follows the player to
                // its fixed world position. With a rise of 2 s and the timer at 0.5, c is 0.25 and
                // s is 0.156; from s = 1 on, the player's movement no longer shifts it.
                const f32 s = 3.0f * c * c - 2.0f * c * c * c;
                p = Vector3(p.x + s * (e.world.x - p.x), p.y + s * (e.world.y - p.y), p.z + s * (e.world.z - p.z));
            }
            Vector2 screen;
            const bool in_front = camera.project_to_screen(p, screen);
            e.screen = screen;
            // Leaving the view ends the entry for good, even if the camera turns back. The range
            // test is negated as a whole so that a coordinate that is not a number also removes
            // the entry. Entries without FlagAnchored skip this and end by their timer alone.
            if (!in_front || !(screen.x >= 0.0f && screen.x < w && screen.y >= 0.0f && screen.y < h)) {
                _entries.erase(i);
                continue;
            }
        }
        ++i;
    }

    if (!_sliding && _shown.count() != 0) {
        _countdown -= step;
        if (_countdown < 0.0f) {
            // The slide block below runs in this same update, so the slide timer already holds one
            // step when the column is next drawn.
            _sliding = true;
            _slide_timer = 0.0f;
        }
    }
    if (_sliding) {
        _slide_timer += step;
        if (_slide_timer > SlideTime) {
            // The waiting lines become the new column, with a full hold time of their own. They
            // fit, as both lists take at most MaxLines. If none waited, the list is empty and draw
            // leaves out the large line too.
            _shown.clear();
            for (u32 i = 0; i < _waiting.count(); ++i)
                _shown.push_back(_waiting[i], MaxLines);
            _waiting.clear();
            _sliding = false;
            _countdown = HoldTime;
        }
    }
    _reference = reference;
    _notice_timer = std::max(0.0f, _notice_timer - step);
}

// ---- Draw

f32 Notifications::entry_alpha(const Entry& e)
{
    // A fade of no length is no fade.
    if (e.fadein > 0.0f && e.timer < e.fadein) {
        // Squared, so the text comes in slowly: halfway through the fade its alpha is 0.25. The
        // fade-in is tested first and wins where a short duration makes the two fades overlap.
        const f32 t = e.timer / e.fadein;
        return t * t;
    }
    if (e.fadeout > 0.0f && e.timer > e.duration - e.fadeout)
        return 1.0f - notice_smoothstep((e.timer - (e.duration - e.fadeout)) / e.fadeout);
    return e.color[3];
}

f32 Notifications::notice_alpha() const
{
    return _notice_timer <= 0.0f         ? 0.0f
           : _notice_timer >= NoticeFade ? 1.0f
                                         : notice_smoothstep(_notice_timer / NoticeFade);
}

void Notifications::draw(r2d::Render2D& renderer, f32 top, f32 opacity)
{
    Render2DCanvas canvas(renderer);
    draw(canvas, top, opacity);
}

void Notifications::draw_line(Canvas& canvas, const Line& line, f32 y, f32 height, f32 inset, f32 scale, u32 color)
{
    f32 w = 0.0f, h = 0.0f;
    notice_screen_size(&w, &h);
    // The margin and the column width below are parts of the screen's height, as the line height
    // is, so the column keeps its proportions on a wider screen.
    const f32 right = w - 0.03f * h;
    const f32 box_y = y + inset;
    const f32 box_h = height - 2.0f * inset;
    char value[64];
    char text[kNoticeFormatRoom];
    if (line.flags & LineItem) {
        std::snprintf(value, sizeof(value), "x%u", line.value);
        std::snprintf(text, sizeof(text), "Obtained %s", line.text.c_str());
    } else {
        core::StringUtil::format_grouped(i64(i32(line.value)), '\'', value);
        std::snprintf(text, sizeof(text), "%s", line.text.c_str());
    }
    // The value is measured before either is placed: it stands right-aligned in its column, which
    // grows left for a value wider than the column (a long number, a large font), and the text
    // ends a gap before the value, whatever the screen's size and the language's words.
    const f32 measured = canvas.text_width(_score_font, value) * scale;
    // At a height of 1000 with 28 pixel boxes, the column is 155 wide and the gap 14. A value of
    // 100 leaves the text ending at right - 155; one of 145 moves it to right - 159; one of 200
    // widens the column and ends the text at right - 214.
    const f32 value_x = right - std::max(0.155f * h, measured);
    const f32 text_end = std::min(value_x, right - measured - 0.5f * box_h);
    canvas.text_scaled(_score_font, value_x, box_y, right - value_x, box_h, WorldLayer, scale, color, r2d::alignEnd,
                       r2d::alignCenter, value);
    // The text's box runs from the left screen edge to text_end; its width is held at zero when a
    // very wide value leaves no room.
    canvas.text_scaled(_score_font, 0.0f, box_y, std::max(0.0f, text_end), box_h, WorldLayer, scale, color,
                       r2d::alignEnd, r2d::alignCenter, text);
}

void Notifications::draw(Canvas& canvas, f32 top, f32 opacity)
{
    f32 w = 0.0f, h = 0.0f;
    notice_screen_size(&w, &h);

    for (u32 i = 0; i < _entries.count(); ++i) {
        const Entry& e = _entries[i];
        const f32 alpha = entry_alpha(e) * opacity;
        // Written as a negation so that an alpha that is not a number is skipped as well.
        if (!(alpha > 0.0f))
            continue;
        const Color c = Color::from_floats(e.color[0], e.color[1], e.color[2], alpha);
        const f32 box_w = 200.0f;
        const f32 box_h = e.height * h;
        canvas.text_fitted(e.font, e.screen.x - 0.5f * box_w, e.screen.y - 0.5f * box_h, box_w, box_h, WorldLayer,
                           c.to_rgba32(), r2d::alignCenter, r2d::alignCenter, e.text.c_str());
    }

    if (_look == nullptr || (_shown.count() == 0 && !(notice_alpha() > 0.0f)))
        return;
    // Looked up again when the name changes or a font found before went away (one warning).
    if (_score_font_name != _look->font.id() || (_score_font_found && !_score_font.is_valid())) {
        // The id is stored before the lookup, so a font that is not found is not searched for
        // again each frame. _score_font_found tells that case from a font that was found and has
        // since gone.
        _score_font_name = _look->font.id();
        _score_font = r2d::FontList::find_font(_look->font.c_str());
        _score_font_found = _score_font.is_valid();
    }
    const f32 line = 0.04f * h;
    const f32 inset = 0.15f * line;
    const f32 font_line = canvas.line_height(_score_font) + 6.0f;
    // Fits the font's line, with 6 added, into the row less its insets. At a height of 1000 the
    // row is 40 and the inset 6; a font line of 50 gives 28 / 56 = 0.5.
    const f32 scale = font_line > 0.0f ? (line - 2.0f * inset) / font_line : 1.0f;

    // The local hides the method of the same name, also within its own initializer, hence this->.
    const f32 notice_alpha = this->notice_alpha() * opacity;
    if (notice_alpha > 0.0f)
        canvas.text_scaled(_score_font, 0.0f, 0.3f * h, w, 1.3f * line, WorldLayer, 1.3f * scale,
                           notice_with_alpha(_look->color_hilite, notice_alpha), r2d::alignCenter, r2d::alignCenter,
                           _notice.c_str());
    if (_shown.count() == 0)
        return;

    f32 fade = 1.0f;
    f32 drop = 0.0f;
    if (_sliding) {
        const f32 p = notice_clamp01(_slide_timer / SlideTime);
        fade = 1.0f - notice_smoothstep(p);
        // The drop grows with the square of the progress, so the column starts slowly and speeds
        // up: halfway it has moved 0.625 of a line, at the end 2.5 lines.
        drop = p * p * 2.5f * line;
    }
    const f32 queued_alpha = fade * opacity;
    if (queued_alpha > 0.0f) {
        const u32 color = notice_with_alpha(_look->color_normal, queued_alpha);
        // Lines stand in the order they were added, the oldest at the top, and share one fade and
        // one drop.
        f32 y = top + FirstLineOffset * h + drop;
        for (u32 i = 0; i < _shown.count(); ++i, y += line)
            draw_line(canvas, _shown[i], y, line, inset, scale, color);
    }
    // The large line takes no part in the fade or the drop. During a slide it may already show a
    // line that is still waiting, and it disappears once the column empties.
    if (opacity > 0.0f)
        draw_line(canvas, _current, top, 1.3f * line, inset, 1.3f * scale,
                  notice_with_alpha(_look->color_hilite, opacity));
}

} // namespace tarnel::vesk
