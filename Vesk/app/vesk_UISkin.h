// vesk::UISkin: the game's painter of the game UI. Every element reaches it with its style (the
// element's tag, the hash of a style name such as "hruler", "opt-line", "hilite") and is turned
// into rectangles, images and texts of the 2D renderer, in colours derived from one base colour:
// the palette P0-P7 and a highlight whose alpha pulses with a period of 0.8 s.
//
// Contract: the skin draws through a UiCanvas (the 2D renderer's by default; tests record the
// calls). Its images ("ui.arrow-scroll-down" ... "ui.btn-face-down", entries 2-9) are built on
// the first drawing call; an image that does not resolve stays empty and every draw of it warns
// once through the image's dummy frame. An element's layer is 120 - 2 x its nesting level; a level
// of 100 or more is reported ("level<100") and drawn at layer 0. Texts and labels are printed as
// they stand (localised and marked up by the renderer), never as a format. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Engine/Render2D/ui_GameUI.h"

namespace tarnel::r2d {
class Render2D;
}

namespace tarnel::vesk {

class App;

// What the skin and the world map draw with. Positions and sizes are pixels.
class UiCanvas {
public:
    virtual ~UiCanvas() = default;
    // The rectangle from (x0, y0) to (x1, y1), filled.
    virtual void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color) = 0;
    // The frame stretched over the box.
    virtual void image(const rhi::TextureFrame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color) = 0;
    // The text (localised, marked up, never a format) fitted into the box; halign is the
    // renderer's code (0 start, 1 end, 2 centred), vertically centred.
    virtual void text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
                      const char* text) = 0;
};

// The 2D renderer's canvas.
class UiRenderCanvas final : public UiCanvas {
public:
    explicit UiRenderCanvas(r2d::Render2D& renderer) : _r(renderer) {}
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color) override;
    void image(const rhi::TextureFrame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color) override;
    void text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
              const char* text) override;

private:
    r2d::Render2D& _r;
};

// A pixel box: left x, top y, width w, height h.
struct UiBox {
    f32 x = 0, y = 0, w = 0, h = 0;
};

// The colour c lifted the share k of the way to white (alpha kept).
Color lifted(const Color& c, f32 k);

// What the world map draws with, from its cell colour and its highlight (the skin's P1 and
// pulse); App::draw_world_map takes every colour from here. The images tint white: "ui.hex-cell"
// (a faint face in a rim) for the grid's and the open levels' cells, "ui.hex-cell-fill" for the
// fills. Each label reads at 4.5:1 and more on the cell it lies on, over the map's background:
// labels in the cell's own colour read 1.6-2.5:1 there.
struct WorldMapColors {
    Color grid_cell;      // every grid position's cell: the cell colour at alpha 0.5
    Color grid_mark;      // its "?" (a locked level): the cell colour lifted half way to white
    Color open_cell;      // an open level's cell: the cell colour
    Color complete_fill;  // a won level's fill when it is not selected: the cell colour at alpha 0.25
    Color selected_fill;  // the selection's fill: the highlight, alpha 0.3 + 0.2 (3a^2 - 2a^3) of its own a
    Color label;          // "New" or "Done" of a cell not selected: the cell colour lifted 65% to white
    Color selected_label; // the selected cell's: the highlight lifted 90% to white, over its fill

    static WorldMapColors of(const Color& cell, const Color& highlight);
};

class UISkin final : public ui::GameUI::Painter {
public:
    static constexpr u32 ImageCount = 10;
    static constexpr f32 PulsePeriod = 0.8f;
    // The dark page ("black-bg", "bg-dark"): black at this alpha over the scene.
    static constexpr f32 PageAlpha = 0.75f;
    // The tutorial's prompt ("prompt") and the pause menu's notice ("notice"), each on a dark
    // page: the pulse's colour lifted this share of the way to white, its alpha pulsing with the
    // pulse between PromptLowAlpha and 1, so that at its faintest it still reads at 4.5:1 on the
    // page over any scene (the pulse's own 0.4 read 2.3:1).
    static constexpr f32 PromptLift = 0.5f;
    static constexpr f32 PromptLowAlpha = 0.75f;

    // Null: the 2D renderer's canvas.
    explicit UISkin(UiCanvas* canvas = nullptr);
    ~UISkin() override;

    // The palette from the base colour B; the pulse takes P2.
    void set_base_color(const Color& base);
    // The pulsing alpha of the clock t (seconds): 0.7 + 0.3 sin(2 pi t / 0.8), for the pulse and
    // the warm pulse (0.8, 0.5, 0.0); the prompt's, in step with it, from PromptLowAlpha to 1.
    void set_clock(f32 t);
    void set_app(App* app) { _app = app; }
    void set_alpha(f32 alpha) { _alpha = alpha; }
    void set_canvas(UiCanvas* canvas) { _canvas = canvas; }
    // Builds images 2-9 (the first drawing call does it).
    void load_images();

    static u32 layer_of(i32 level);
    // The box adjusted for the language's glyphs ("ZHS", "JA", any other).
    static UiBox adjust_text_box(const UiBox& box, const char* language);
    static Color byte_color(u32 r, u32 g, u32 b, f32 a = 1.0f);

    // ---- The painter
    void draw_cursor(const Vector2i& position) override { (void)position; }
    void draw_spacer(const ui::GameUI::DrawItem& item) override { draw_decoration(item); }
    void draw_sizer(const ui::GameUI::DrawItem& item, bool selected) override { draw_item(item, selected); }
    void draw_button(const ui::GameUI::DrawItem& item, const char* label, bool hovered) override;
    void draw_value(const ui::GameUI::DrawItem& item, i32 value) override { (void)item, (void)value; }
    void draw_text(const ui::GameUI::DrawItem& item, const char* text) override;
    void draw_bar2(const ui::GameUI::DrawItem& item, float value, float part) override
    {
        draw_split_bar(item, value, part);
    }
    void draw_bar(const ui::GameUI::DrawItem& item, float value) override;

    void draw_decoration(const ui::GameUI::DrawItem& item);
    void draw_item(const ui::GameUI::DrawItem& item, bool highlighted);
    void draw_split_bar(const ui::GameUI::DrawItem& item, float value, float part);

    // ---- Inspection
    const Color& palette(u32 i) const { return _palette[i < 8 ? i : 0]; }
    const Color& pulse() const { return _pulse; }
    const Color& pulse_warm() const { return _pulse_warm; }
    const Color& prompt() const { return _prompt; }
    bool images_pending() const { return _images_pending; }
    f32 alpha() const { return _alpha; }

private:
    UiCanvas& canvas();
    r2d::Font_ref font() const;
    void draw_image(u32 index, const UiBox& box, u32 layer, const Color& color);

    App* _app = nullptr;
    f32 _alpha = 1.0f;
    Color _pulse;
    Color _pulse_warm;
    Color _prompt;
    f32 _prompt_alpha = 1.0f;
    bool _images_pending = true;
    rhi::TextureImage _image[ImageCount];
    Color _palette[8];
    UiCanvas* _canvas = nullptr;
};

// The clock of the skin's pulse: real milliseconds between calls, or exactly fixed_ms per call
// when that is not 0 (so that a pulsing colour repeats frame for frame).
class UiClock {
public:
    explicit UiClock(u32 fixed_ms = 0);
    // The clock after this frame's step, seconds (0 at the first call in real time).
    f32 advance();
    f32 t() const { return f32(_t); }

private:
    u32 _fixed_ms = 0;
    f64 _t = 0.0;
    bool _started = false;
    i64 _last_ms = 0;
};

// The text colour tags: the renderer's table cleared and every entry of the parameter database's
// ui.text_color list registered, in list order.
void register_text_color_tags();

} // namespace tarnel::vesk
