// The game's skin of the game UI, its canvas on the 2D renderer, the UI clock of the stages'
// drawing (vesk::App::draw_ui_clock) and the text colour tags.
#include "Vesk/app/vesk_UISkin.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_Localization.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/r2d_Drawable2D.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarnel::vesk {

namespace {

// Paints the game UI by turning its draw items into rectangles, images and texts on a canvas.
// App::draw_ui_clock steps a clock and calls paint_ui, which sets the app, fade, palette and pulse
// on the skin before GameUI::draw calls back into the painter methods. These compare the item's
// tag with hashed style names to choose colours from the shared palette. The palette has to be set
// before the clock, because the pulse takes its colour from the one and its alpha from the other.
constexpr u32 style(const char* name)
{
    return core::hash_string(name);
}

UiBox box_of(const ui::GameUI::DrawItem& item)
{
    return UiBox{f32(item.rect.left), f32(item.rect.top), f32(item.rect.right - item.rect.left),
                 f32(item.rect.bottom - item.rect.top)};
}

// Shrunk by d on every side (grown for a negative d).
UiBox inset(const UiBox& b, f32 d)
{
    // With x 10, w 100 and d 3 the result is x 13, w 94, so the centre stays where it was.
    return UiBox{b.x + d, b.y + d, b.w - 2.0f * d, b.h - 2.0f * d};
}

Color adjusted(const Color& c, f32 hue, f32 saturation, f32 value)
{
    return Color::adjust(c.r(), c.g(), c.b(), c.a(), hue, saturation, value);
}

const char* language()
{
    // The static keeps the characters alive after the return. The next call overwrites them, so
    // the pointer is for immediate use.
    static ShortName16 current;
    current = localization().current_locale();
    return current.c_str();
}

// The element's alignment (0 left, 1 centre, 2 right) as the renderer's (0 start, 2 centre, 1 end).
u32 renderer_align(i32 align)
{
    return align == 1 ? r2d::alignCenter : align == 2 ? r2d::alignEnd : r2d::alignStart;
}

// The position in this table is the index draw_image takes. Entries 0 and 1 have no image, and
// load_images skips them.
const char* const kImageNames[UISkin::ImageCount] = {
    nullptr,          nullptr,        "ui.arrow-scroll-down", "ui.arrow-scroll-up", "ui.upgrade-point",
    "ui.icon-energy", "ui.icon-chip", "ui.icon-chip-ne",      "ui.icon-material",   "ui.btn-face-down",
};

// "--fixed_frame_ms=<ms>" of 1 to 1000 (the shell warns about any other value): 0 without it.
u32 fixed_ms_option(const char* value)
{
    if (value == nullptr)
        return 0;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // Text without digits leaves end at value, and a tail such as in "16ms" leaves *end non-zero;
    // both give 0, while "16" gives 16. A number too large for long is capped by strtol and then
    // fails the range test.
    return end != value && *end == 0 && ms >= 1 && ms <= 1000 ? u32(ms) : 0u;
}

} // namespace

// ---- Canvas on the 2D renderer

void UiRenderCanvas::rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color)
{
    _r.draw_rect(x0, y0, x1, y1, layer, color.to_rgba32(), true, r2d::blendAlpha);
}

void UiRenderCanvas::image(const rhi::TextureFrame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color)
{
    _r.draw_image(frame, x, y, w, h, layer, color, r2d::blendAlpha, r2d::fitStretch);
}

void UiRenderCanvas::text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
                          const char* text)
{
    print_in_box(_r, font, x, y, w, h, layer, color, halign, text);
}

// ---- Skin

UISkin::UISkin(UiCanvas* canvas) : _canvas(canvas)
{
    // The palette comes first so that set_clock(0) has a pulse colour to work on; it leaves the
    // pulse at alpha 0.7 and the prompt at 0.875.
    set_base_color(byte_color(94, 172, 255));
    set_clock(0.0f);
}

UISkin::~UISkin() = default;

// Each channel covers the share k of its remaining distance to 1: 0.2 with k 0.5 becomes 0.6. A k
// of 0 changes nothing and a k of 1 gives white.
Color lifted(const Color& c, f32 k)
{
    return Color(c.r() + k * (1.0f - c.r()), c.g() + k * (1.0f - c.g()), c.b() + k * (1.0f - c.b()), c.a());
}

// Only r, g and b are bytes; a is already a fraction from 0 to 1 and is passed through undivided.
Color UISkin::byte_color(u32 r, u32 g, u32 b, f32 a)
{
    return Color(f32(r) / 255.0f, f32(g) / 255.0f, f32(b) / 255.0f, a);
}

void UISkin::set_base_color(const Color& base)
{
    _palette[0] = base;
    // Entry 1 must be ready before entries 3, 4, 6 and 7, which are derived from it.
    _palette[1] = adjusted(base, 5.0f, 0.2f, 0.65f);
    _palette[2] = base;
    _palette[3] = adjusted(_palette[1], 0.0f, 0.3f, 0.6f);
    // The fills, entries 4 and 5, carry an alpha of 0.5 of their own, so painters multiply it by
    // the fade instead of replacing it.
    _palette[4] = with_alpha(adjusted(_palette[1], 0.0f, 0.0f, 0.5f), 0.5f);
    _palette[5] = with_alpha(adjusted(_palette[0], 0.0f, 0.5f, 0.3f), 0.5f);
    // The headings, notes and hints ("info"): P1 lifted 45% of the way to white, some 5:1 and
    // more on the menu pages' backings (P1 at half its saturation and value read 1.5:1 there).
    _palette[6] = lifted(_palette[1], 0.45f);
    // The texts of unselected rows and buttons: P1 lifted 42% of the way to white, 4.5:1 and more
    // on the menu pages' backings and on a button's grey fill over them (P1 itself read 2.1-2.9:1).
    _palette[7] = lifted(_palette[1], 0.42f);
    // This also resets the pulse's alpha to the base colour's, so set_clock must follow to restore
    // the pulsing. The prompt keeps its last alpha through _prompt_alpha.
    _pulse = _palette[2];
    _prompt = with_alpha(lifted(_palette[2], PromptLift), _prompt_alpha);
}

void UISkin::set_clock(f32 t)
{
    // The wave runs from -1 to 1 over one period: at t 0.2 it is 1, giving the pulse alpha 1.0 and
    // the prompt 1.0; at t 0.6 it is -1, giving 0.4 and 0.75.
    const f32 wave = f32(std::sin(f64(t) * 6.283185307179586 / f64(PulsePeriod)));
    const f32 a = 0.7f + 0.3f * wave;
    _pulse = with_alpha(_pulse, a);
    _pulse_warm = Color(0.8f, 0.5f, 0.0f, a);
    _prompt_alpha = PromptLowAlpha + (1.0f - PromptLowAlpha) * (0.5f + 0.5f * wave);
    _prompt = with_alpha(_prompt, _prompt_alpha);
}

void UISkin::load_images()
{
    for (u32 i = 2; i < ImageCount; ++i)
        _image[i].construct(kImageNames[i]);
    // Cleared whatever the images resolved to, so the drawing calls do not try again.
    _images_pending = false;
}

u32 UISkin::layer_of(i32 level)
{
    TARNEL_ASSERT(level<100);
    // Level 10 gives 100, and levels from 60 up share layer 0. The step of two leaves an odd
    // number between levels for a second part of an element, such as a button's fill.
    const i32 layer = 120 - 2 * level;
    return layer < 0 ? 0u : u32(layer);
}

UiBox UISkin::adjust_text_box(const UiBox& box, const char* lang)
{
    UiBox b = box;
    // The shares are of the original height: a box at y 100 of height 50 becomes y 103, height 43
    // by default, and y 107.5, height 37 for "JA". A null or unknown language keeps the default.
    f32 down = 0.06f, shorter = 0.14f;
    if (lang != nullptr && std::strcmp(lang, "ZHS") == 0) {
        down = 0.1f;
        shorter = 0.11f;
    } else if (lang != nullptr && std::strcmp(lang, "JA") == 0) {
        down = 0.15f;
        shorter = 0.26f;
    }
    b.y += down * box.h;
    b.h -= shorter * box.h;
    return b;
}

UiCanvas& UISkin::canvas()
{
    // Every drawing path gets its canvas here, which is why the images can be built this late.
    if (_images_pending)
        load_images();
    // The 2D renderer is touched only when no canvas was given. The static canvas is shared by all
    // skins that fall back to it.
    if (_canvas == nullptr) {
        static UiRenderCanvas renderer_canvas(r2d::Render2D::instance());
        _canvas = &renderer_canvas;
    }
    return *_canvas;
}

r2d::Font_ref UISkin::font() const
{
    // Without an app the texts are still sent to the canvas, with a default font reference.
    return _app != nullptr ? _app->load_fonts() : r2d::Font_ref{};
}

void UISkin::draw_image(u32 index, const UiBox& box, u32 layer, const Color& color)
{
    // The object expression is evaluated before the arguments, so canvas() has built the images by
    // the time frame(0) is asked for.
    canvas().image(_image[index].frame(0), box.x, box.y, box.w, box.h, layer, color);
}

void UISkin::draw_decoration(const ui::GameUI::DrawItem& item)
{
    const u32 L = layer_of(item.depth);
    const UiBox b = box_of(item);
    const u32 s = item.tag;
    const Color icon = with_alpha(_palette[1], _alpha);
    // A tag not listed here draws nothing. The icons' margin is 15% of the height on all four
    // sides: a 100 x 40 box leaves 88 x 28.
    if (s == style("hruler"))
        canvas().rect(b.x, b.y, b.x + b.w, b.y + b.h, L, _palette[3]);
    else if (s == style("up"))
        draw_image(4, inset(b, 0.15f * b.h), L, Color(1, 1, 1, 1));
    else if (s == style("up-grayed"))
        draw_image(4, inset(b, 0.15f * b.h), L, Color(0.4f, 0.4f, 0.4f, 1.0f));
    else if (s == style("up-up"))
        draw_image(4, inset(b, 0.15f * b.h), L, _pulse_warm);
    else if (s == style("icon-energy"))
        draw_image(5, inset(b, 0.15f * b.h), L, icon);
    else if (s == style("icon-chip"))
        draw_image(6, inset(b, 0.15f * b.h), L, icon);
    else if (s == style("icon-chip-ne"))
        draw_image(7, inset(b, 0.15f * b.h), L, icon);
    else if (s == style("icon-material"))
        draw_image(8, inset(b, 0.15f * b.h), L, icon);
    else if (s == style("btn-face-down"))
        draw_image(9, inset(b, 0.15f * b.h), L, icon);
}

void UISkin::draw_item(const ui::GameUI::DrawItem& item, bool highlighted)
{
    const u32 L = layer_of(item.depth);
    const UiBox b = box_of(item);
    const u32 s = item.tag;
    UiCanvas& c = canvas();
    // An unknown tag ends in the last branch and gets a dark panel, so "empty" needs its own
    // branch to draw nothing.
    if (s == style("world-map")) {
        if (_app != nullptr)
            _app->draw_world_map(Vector2(b.x, b.y), Vector2(b.w, b.h), _palette[1], _pulse, c);
    } else if (s == style("black-bg") || s == style("bg-dark")) {
        c.rect(b.x, b.y, b.x + b.w, b.y + b.h, L, Color(0, 0, 0, PageAlpha));
    } else if (s == style("opt-line") || s == style("item")) {
        if (highlighted)
            c.rect(b.x, b.y, b.x + b.w, b.y + b.h, L, _palette[5]);
    } else if (s == style("empty")) {
    } else if (s == style("scroll-down")) {
        // The arrow's own alpha of 0.5 is scaled by the fade: at a fade of 0.5 it is drawn at
        // 0.25.
        draw_image(2, b, L, with_alpha(_palette[4], _palette[4].a() * _alpha));
    } else if (s == style("scroll-up")) {
        draw_image(3, b, L, with_alpha(_palette[4], _palette[4].a() * _alpha));
    } else if (s == style("list-bg")) {
        // The negative inset makes the panel larger than its item, so the content does not touch
        // the panel's edge.
        const UiBox g = inset(b, -f32(ui::GameUI::rel_height(0.01f)));
        c.rect(g.x, g.y, g.x + g.w, g.y + g.h, L + 1, byte_color(31, 48, 89, 0.3f));
    } else if (s == style("pause-menu-settings")) {
        // The settings page has no backdrop of its own: its box is as dark as the pause menu's
        // box over "bg-dark" (1 - 0.25 x 0.7), so its labels read over a bright sky.
        const UiBox g = inset(b, -f32(ui::GameUI::rel_height(0.01f)));
        c.rect(g.x, g.y, g.x + g.w, g.y + g.h, L, Color(0, 0, 0, 0.825f * _alpha));
    } else if (s == style("statusbar")) {
        c.rect(b.x, b.y, b.x + b.w, b.y + b.h, L, Color(0, 0, 0, 0.3f * _alpha));
    } else {
        const UiBox g = inset(b, -f32(ui::GameUI::rel_height(0.01f)));
        c.rect(g.x, g.y, g.x + g.w, g.y + g.h, L, Color(0, 0, 0, 0.3f * _alpha));
    }
}

void UISkin::draw_button(const ui::GameUI::DrawItem& item, const char* label, bool hovered)
{
    const u32 L = layer_of(item.depth);
    // An item tagged "force_hot" looks hovered wherever the pointer is.
    const bool hot = hovered || item.tag == style("force_hot");
    const Color& tc = hot ? _palette[0] : _palette[7];
    const Color& fc = hot ? _palette[5] : _palette[4];
    const Color text_color = with_alpha(tc, tc.a() * _alpha);
    const Color fill = with_alpha(fc, fc.a() * _alpha);
    const f32 bpx = f32(ui::GameUI::rel_height(0.003f));
    UiBox box = inset(box_of(item), bpx);
    // A hot button gives back half the margin: with bpx 4 it is inset by 2 instead of 4 on each
    // side, so it grows by 4 pixels in width and height. The label's box is taken from the result
    // and grows along.
    if (hot)
        box = inset(box, -0.5f * bpx);
    UiCanvas& c = canvas();
    const UiBox t = adjust_text_box(box, language());
    // Label and fill are kept on separate layers, L and L + 1. A null label is printed as an empty
    // text.
    c.text(font(), t.x, t.y, t.w, t.h, L, text_color, r2d::alignCenter, label != nullptr ? label : "");
    c.rect(box.x, box.y, box.x + box.w, box.y + box.h, L + 1, fill);
}

void UISkin::draw_text(const ui::GameUI::DrawItem& item, const char* text)
{
    const u32 L = layer_of(item.depth);
    const u32 s = item.tag;
    // The default for tags the chain below does not name: the base colour inside a selected
    // parent, the dimmer row colour otherwise.
    Color color = item.parent_selected ? _palette[0] : _palette[7];
    if (s == style("copyright"))
        color = Color(0.8156863f, 0.7372549f, 0.6392157f, 0.85f);
    else if (s == style("mission-success"))
        color = byte_color(110, 251, 240);
    else if (s == style("mission-fail"))
        // A light red: over the results' panel on the brightest scene the red (255, 31, 41) of the
        // title read 2.9:1.
        color = byte_color(255, 128, 136);
    else if (s == style("mission-survival"))
        color = Color(0.7f, 0.7f, 0.75f, 1.0f);
    else if (s == style("info"))
        color = _palette[6];
    else if (s == style("credit"))
        color = _palette[2];
    else if (s == style("tutor-text"))
        color = byte_color(200, 200, 200);
    else if (s == style("hilite"))
        color = _pulse;
    else if (s == style("prompt") || s == style("notice"))
        color = _prompt;
    else if (s == style("button"))
        color = with_alpha(_pulse, 1.0f);
    else if (s == style("error"))
        color = byte_color(248, 138, 118);
    else if (s == style("score-self"))
        // The survival board's ranks on the results' panel, lifted toward white (there P1 read
        // 3.4:1 over a black scene, 2:1 over a white one, and its darker shade for the others'
        // ranks 2.1:1 and 1.2:1): the player's own row lighter.
        color = lifted(_palette[1], 0.7f);
    else if (s == style("score-other"))
        color = lifted(adjusted(_palette[1], 0.0f, 1.0f, 0.7f), 0.55f);
    color = with_alpha(color, color.a() * _alpha);
    const UiBox t = adjust_text_box(box_of(item), language());
    canvas().text(font(), t.x, t.y, t.w, t.h, L, color, renderer_align(item.align), text != nullptr ? text : "");
}

void UISkin::draw_bar(const ui::GameUI::DrawItem& item, float value)
{
    const u32 L = layer_of(item.depth);
    const UiBox b = box_of(item);
    // The bar fills the middle 54% of its box: at y 0 and height 100 it runs from 23 to 77.
    const f32 y0 = b.y + 0.23f * b.h, y1 = b.y + b.h - 0.23f * b.h;
    const Color& p1 = _palette[1];
    UiCanvas& c = canvas();
    c.rect(b.x, y0, b.x + b.w, y1, L, with_alpha(p1, 0.3f * p1.a() * _alpha));
    // Clamped so that an out-of-range value cannot draw beyond the track.
    const f32 v = Mathf::clamp(value, 0.0f, 1.0f);
    // At zero only the track shows and no empty rectangle is sent.
    if (v * b.w > 0.0f)
        c.rect(b.x, y0, b.x + v * b.w, y1, L - 1, with_alpha(p1, p1.a() * _alpha));
}

void UISkin::draw_split_bar(const ui::GameUI::DrawItem& item, float value, float part)
{
    const u32 L = layer_of(item.depth);
    const UiBox b = box_of(item);
    const f32 y0 = b.y + 0.23f * b.h, y1 = b.y + b.h - 0.23f * b.h;
    const Color& p1 = _palette[1];
    // The value is the whole filled length and part is the share at its end, so part is limited to
    // the value. With value 0.75, part 0.25 and width 200, the first stretch covers 0 to 100 and
    // the second 100 to 150.
    const f32 a = Mathf::clamp(value, 0.0f, 1.0f), p = Mathf::clamp(part, 0.0f, a);
    const f32 first = (a - p) * b.w;
    UiCanvas& c = canvas();
    if (first > 0.0f)
        c.rect(b.x, y0, b.x + first, y1, L - 1, with_alpha(p1, p1.a() * _alpha));
    c.rect(b.x, y0, b.x + b.w, y1, L + 1, with_alpha(p1, 0.3f * p1.a() * _alpha));
    // Only the end stretch pulses; the stretch before it keeps the steady palette colour.
    const Color& second = item.tag == style("level-up") ? _pulse_warm : _pulse;
    if (p * b.w > 0.0f)
        c.rect(b.x + first, y0, b.x + first + p * b.w, y1, L - 1, with_alpha(second, second.a() * _alpha));
}

// ---- Colour tags

void register_text_color_tags()
{
    // Clearing first lets this run again without keeping tags from the previous list.
    r2d::clear_markup_tags();
    for (const Param::TextColor& tc : ParamDB.ui.text_color) {
        // Red is the lowest byte and alpha the highest: 0x80FF0000 is blue 1.0 at alpha 0.502,
        // with no red or green.
        const u32 v = tc.value;
        r2d::add_markup_tag(tc.name.c_str(), f32(v & 0xFF) / 255.0f, f32((v >> 8) & 0xFF) / 255.0f,
                            f32((v >> 16) & 0xFF) / 255.0f, f32((v >> 24) & 0xFF) / 255.0f);
    }
}

// ---- The UI clock of the stages' drawing

UiClock::UiClock(u32 fixed_ms) : _fixed_ms(fixed_ms) {}

f32 UiClock::advance()
{
    if (_fixed_ms != 0) {
        // The system clock is not read here, and the first call already counts a step: with 16 the
        // calls return 0.016, 0.032 and so on. The sum is kept in f64 so that small steps are not
        // lost as it grows.
        _t += f64(_fixed_ms) * 0.001;
        return f32(_t);
    }
    // The steady clock never runs backwards, even when the system time is changed, so a step
    // cannot be negative.
    const i64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The first call has no earlier reading; without this test it would add the clock's whole
    // count since its epoch.
    if (_started)
        _t += f64(now - _last_ms) * 0.001;
    _started = true;
    _last_ms = now;
    return f32(_t);
}

void App::draw_ui_clock(float alpha)
{
    // Both statics outlive the call: the skin keeps its built images and the clock its sum. The
    // command line is read once, at the first call, and a missing one means real time.
    static UISkin skin;
    static UiClock clock([] {
        const CommandLine* cl = core::core().command_line();
        return fixed_ms_option(cl != nullptr ? cl->option_value("fixed_frame_ms") : nullptr);
    }());
    paint_ui(skin, clock.advance(), alpha);
}

void App::paint_ui(UISkin& skin, f32 t, float alpha)
{
    // The app must be set before drawing, as the font and the world map are reached through it.
    skin.set_app(this);
    skin.set_alpha(alpha);
    // The same base colour as in the UISkin constructor, set anew at each painting. It resets the
    // pulse's alpha, so set_clock has to come after it.
    skin.set_base_color(UISkin::byte_color(94, 172, 255));
    skin.set_clock(t);
    ui::GameUI::draw(skin);
}

} // namespace tarnel::vesk
