// vesk::Notifications: the mission's transient messages. World notifications are short texts at
// a point of the level that follow the player, fade in and out and vanish when they leave the
// view (pickups push them); score and item lines fill a column at the right of the screen, the
// newest repeated large at the top, and two seconds after the last one the column fades and
// slides away. A notice is one line centred in the upper third of the screen that holds for
// NoticeTime seconds and fades out over its last half second (a switch the player flipped says
// what it is now); a new notice replaces the one shown.
//
// Contract: the game uses the one program-wide instance (instance()); tests make their own. The
// styles are the parameter database's pickup styles and score-list values, read where they are at
// every push and draw (the blocks outlive the object). Texts keep 27 characters. Entries and lines
// live on "TmpMem"; the world list grows by at least 8 entries, each line list holds 10 lines.
// update reads only the step it is given; draw draws through a Canvas (the 2D renderer's in the
// game, a recorder in tests) at the screen size of the main window. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Vesk/tuning/vesk_Param.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::r2d {
class Render2D;
}

namespace tarnel::vesk {

class Notifications {
public:
    static constexpr u8 FlagAnchored = 1u << 0;
    static constexpr u8 FlagSlides = 1u << 1;
    static constexpr u8 FlagColor = 1u << 2;
    static constexpr u8 LineItem = 1u << 0;
    static constexpr u32 MaxLines = 10;
    static constexpr f32 HoldTime = 2.0f;
    static constexpr f32 SlideTime = 2.0f;
    static constexpr f32 NoticeTime = 2.0f;
    static constexpr f32 NoticeFade = 0.5f;
    static constexpr u32 WorldLayer = 40;
    // The score column's first line below the column's top, in screen heights (1.5 lines of
    // 0.04 at 1.3 spacing).
    static constexpr f32 FirstLineOffset = 1.5f * 1.3f * 0.04f;
    using Text = CharBuffer<32>; // 27 characters

    // A push request: a style by name, a world position (anchors the notification), a rise
    // duration (slides it toward the position) and an own colour.
    struct Request {
        ShortName16 style;
        Vector3 position;
        f32 rise_duration = 0.0f;
        f32 color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        u8 flags = 0;

        void set_style(const char* name) { style.assign(name); }
        void set_position(f32 x, f32 y, f32 z)
        {
            position = Vector3(x, y, z);
            flags |= FlagAnchored;
        }
        void set_rise_duration(f32 seconds)
        {
            rise_duration = seconds;
            flags |= FlagSlides;
        }
        void set_color(const f32* rgba)
        {
            for (u32 i = 0; i < 4; ++i)
                color[i] = rgba[i];
            flags |= FlagColor;
        }
    };

    struct Entry {
        Vector2 screen; // pixels, recomputed each update
        Vector3 offset; // from the reference point at the push
        Vector3 world;
        f32 height; // screen heights
        r2d::Font_ref font;
        Text text;
        f32 color[4];
        f32 duration;
        f32 fadein;
        f32 fadeout;
        f32 timer; // seconds since the push
        f32 rise_duration;
        u8 flags;
    };

    struct Line {
        Text text;
        u32 value;
        u8 flags; // LineItem, else a score line
    };

    // What draw needs of a 2D renderer.
    class Canvas {
    public:
        virtual ~Canvas() = default;
        // The text fitted (never enlarged) into the box and aligned in it.
        virtual void text_fitted(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32 halign,
                                 u32 valign, const char* text) = 0;
        // The text at a scale, aligned in the box (screen pixels, as every box here).
        virtual void text_scaled(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale, u32 color,
                                 u32 halign, u32 valign, const char* text) = 0;
        // The font's line height in font pixels (0 for a font that does not resolve).
        virtual f32 line_height(r2d::Font_ref font);
        // The text's widest line in font pixels (0 for a font that does not resolve).
        virtual f32 text_width(r2d::Font_ref font, const char* text);
    };

    // A text at a scale through the 2D renderer, aligned in a box of screen pixels (the renderer
    // takes the box in the font's own pixels).
    static void draw_scaled_text(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale,
                                 u32 color, u32 halign, u32 valign, const char* text);

    // The program's instance, on the database's styles.
    static Notifications& instance();

    Notifications(const Param::Notification* styles, const Param::ScoreNotification* look);
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Queues a world notification in the request's style; null (the assertion "style") when no
    // style has that name.
    Entry* push(const Request& request, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void add_score_line(const char* text, i32 points);
    void add_item_line(const char* item_name, u32 count);
    // Shows the notice for NoticeTime seconds, in place of the one shown.
    void show_notice(const char* text);
    // Advances everything by step seconds; the camera places anchored entries, the reference point
    // (the player) is what they follow.
    void update(f32 step, cam::Camera& camera, const Vector3& reference);
    // Both kinds; top is the score column's top in pixels, opacity scales every alpha.
    void draw(Canvas& canvas, f32 top, f32 opacity);
    void draw(r2d::Render2D& renderer, f32 top, f32 opacity);
    // Stops a slide.
    void reset();

    // ---- Inspection (tests)
    const Array<Entry>& entries() const { return _entries; }
    const Array<Line>& shown() const { return _shown; }
    const Array<Line>& waiting() const { return _waiting; }
    const Line& current() const { return _current; }
    bool sliding() const { return _sliding; }
    f32 countdown() const { return _countdown; }
    f32 slide_timer() const { return _slide_timer; }
    // The notice shown ("" when none) and its alpha (before the opacity).
    const char* notice() const { return _notice_timer > 0.0f ? _notice.c_str() : ""; }
    f32 notice_alpha() const;
    // The alpha of an entry (before the opacity).
    static f32 entry_alpha(const Entry& e);

private:
    const Param::PickupStyle* find_style(const ShortName16& name) const;
    void add_line(const char* text, u32 value, u8 flags);
    void draw_line(Canvas& canvas, const Line& line, f32 y, f32 height, f32 inset, f32 scale, u32 color);

    const Param::Notification* _styles;
    const Param::ScoreNotification* _look;
    Array<Entry> _entries{mem::tmp_mem()};
    Array<Line> _shown{mem::tmp_mem()};
    Array<Line> _waiting{mem::tmp_mem()};
    Line _current{};
    f32 _countdown = 0.0f;
    f32 _slide_timer = 0.0f;
    bool _sliding = false;
    Text _notice;
    f32 _notice_timer = 0.0f; // seconds left
    Vector3 _reference;
    r2d::Font_ref _score_font;
    u32 _score_font_name = 0; // the id the font was looked up for
    bool _score_font_found = false;
};

} // namespace tarnel::vesk
