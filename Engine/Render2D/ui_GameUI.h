// ui::GameUI: the engine module "GameUI" and the immediate-mode toolkit the game's stages build
// their menus with. A stage describes its whole menu in every update: begin_frame, then nested
// sizers (rows, columns, grids) holding spacers, texts, bars and buttons, selection groups around
// buttons (sel) or panels (psel, gsel), then update with the elapsed time and an optional
// listener. update lays the frame out, applies a requested or restored selection, finds the
// button under the pointer, moves hover and selection by keys and pad, warps the system pointer
// to the focused element, reports focus changes and activations, builds the draw list and makes
// the other of the two frames current. draw hands the last draw list to the game's painter; the
// toolkit draws nothing itself.
//
// Contract: positions and sizes are layout units of the window's client height (a root sizer is
// screen_aspect() x 1); only draw items and the pointer are pixels. What carries from one update
// to the next (scroll position, activation, selection) is found by element id: a button's and a
// text's id is the hash of its label, spacers, bars and sizers count from 1 in each frame, and
// set_next_id overrides the next one. A button is never activated in the update that first
// declares it. One layer: nothing raises a top layer, so every element is on it. Misuse is
// answered without a crash: declaring calls before the first begin_frame, or after a reset
// during a build, do nothing; update before the first begin_frame does nothing; a grid size
// below one cell is refused by scroll_area with a warning; misnested groups and sizers are
// reported as assertions and the call goes on. The draw list keeps its storage between updates
// and a draw allocates nothing. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/mem/StringPool.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"
#include "Core/app/g_Module.h"
#include "Engine/Render2D/ui_GuiInput.h"

namespace tarnel::ui {

struct PixelRect {
    i32 top = 0;
    i32 left = 0;
    i32 right = 0;
    i32 bottom = 0;

    static PixelRect from(const Vector2i& pos, const Vector2i& size)
    {
        PixelRect r;
        r.left = pos.x;
        r.top = pos.y;
        r.right = pos.x + size.x;
        r.bottom = pos.y + size.y;
        return r;
    }
    // Edges included.
    bool contains(i32 x, i32 y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    bool contains(const PixelRect& o) const { return contains(o.left, o.top) && contains(o.right, o.bottom); }
    // Strict: rectangles that only touch do not overlap.
    bool overlaps(const PixelRect& o) const
    {
        return left < o.right && top < o.bottom && o.left < right && o.top < bottom;
    }
};

class GameUI final : public tarnel::Module {
public:
    enum ElementKind : i32 { Spacer = 0, Sizer = 1, Button = 3, Text = 4, Bar = 5 }; // 2 and 6 reserved
    enum SizerMode : i32 { Plain = 0, Framed = 1, Panel = 2, Clip = 3, Attached = 4 };
    enum Direction : i32 { Row = 0, Column = 1, Grid = 2 };
    // scroll_flags bits of a grid.
    static constexpr u32 ScrollLeft = 2, ScrollRight = 4, ScrollUp = 8, ScrollDown = 16;
    static constexpr u32 LabelCapacity = 123;

    struct Element {
        i32 kind = Spacer;
        u32 id = 0;
        u32 tag = 0;
        i32 group_index = -1;
        i32 parent = -1;
        i32 previous = -1;
        i32 attached = -1;
        i32 next_sibling = -1; // the next child of the same sizer
        Vector2 pos;
        Vector2 size;
        i32 align = 0;
        i32 direction = Column;
        float value = 0.0f;
        float value2 = 0.0f;
        i32 bar_mode = 0;
        i32 depth = 0;
        const char* text = nullptr; // in the frame's string pool
        i32 value6 = 0;
        i32 sizer = -1;
        bool selectable = false;
        bool visible = false;
        bool hidden = false;
        bool x_set = false;
        bool y_set = false;
        bool w_set = false;
        bool h_set = false;
    };

    struct SizerRecord {
        u32 id = 0;
        i32 direction = Column;
        u32 scroll_flags = 0;
        i32 owner = -1;       // the element that opened it
        i32 first_child = -1; // children in declaration order, linked by Element::next_sibling
        i32 last_child = -1;
        Vector2i visible_size;
        Vector2i max_size;
        float spacing = 0.0f;
        Vector2i first_cell;
        i32 mode = Plain;
    };

    struct Layer {
        bool sel_group_open = false;
        bool sel_wrap = false;
        bool psel_group_open = false;
        bool gsel_group_open = false;
        bool group_wrap = false;
        i32 sel_count = -1;
        i32 group_count = -1;
        bool select_next = false;
        i32 hover_index = -1;
        u32 hover_id = 0;
        u32 earlier_hover_id = 0;
        u32 requested_id = 0;
        u32 selected_id = 0;
    };

    struct Frame {
        Array<SizerRecord> sizers;
        Array<Element> elements;
        u32 next_id = 0;
        u32 next_tag = 0;
        Vector2i visible_size{1, 1};
        Vector2i max_size{1, 1};
        float spacing = 0.0f;
        Array<u32> cur_sizer_i;
        u32 scroll_flags = 0;
        u32 auto_id = 1;
        core::StringPool strings{1024};
        GuiInput::State input;
        Layer layer_;

        Layer* layer() { return &layer_; }
        const Layer* layer() const { return &layer_; }
        void reset();
        // Index of the first element with that id, -1 when none.
        i32 find_element(u32 id) const;
        // The element owning the innermost open sizer, -1 when none is open.
        i32 find_sizer_owner() const;
        // The element and its whole subtree.
        void set_hidden(i32 element, bool hidden);
        PixelRect rect(const Element& e) const;
        const SizerRecord* sizer_of(const Element& e) const;
        SizerRecord* sizer_of(const Element& e);
    };

    struct DrawItem {
        PixelRect rect;
        i32 layer = 0;
        i32 depth = 0;
        u32 tag = 0;
        i32 align = 0;
        bool hover_entered = false;
        bool hover_left = false;
        bool parent_selected = false;
        bool hovered = false;
        bool selected = false;
        i32 kind = Spacer;
        char label[LabelCapacity + 1] = {};
        i32 value6 = 0;
        i32 bar_mode = 0;
        float value = 0.0f;
        float value2 = 0.0f;
    };

    class Painter {
    public:
        virtual ~Painter() = default;
        virtual void draw_cursor(const Vector2i& position) = 0;
        virtual void draw_spacer(const DrawItem& item) = 0;
        virtual void draw_sizer(const DrawItem& item, bool selected) = 0;
        virtual void draw_button(const DrawItem& item, const char* label, bool hovered) = 0;
        virtual void draw_value(const DrawItem& item, i32 value) = 0;
        virtual void draw_text(const DrawItem& item, const char* text) = 0;
        virtual void draw_bar2(const DrawItem& item, float value, float value2) = 0;
        virtual void draw_bar(const DrawItem& item, float value) = 0;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void on_focus_changed(u32 tag) = 0;
        virtual void on_activated(u32 tag) = 0;
    };

    static GameUI& instance();

    // The module: initialize starts the GUI input adapter; the rest does nothing.
    const char* name() const override { return "GameUI"; }
    bool initialize(const da::Node* node) override;
    void configure(const da::Node* node) override { (void)node; }
    bool uninitialize() override { return true; }
    void update(float milliseconds) override { (void)milliseconds; }

    // ---- Frame cycle
    // Opens a build (the very first call advances to frame 0 with a step of 0).
    static Frame* begin_frame();
    // Ends the build: layout, selection, navigation, events, draw list, next frame.
    static void update(float seconds, Listener* listener);
    static void draw(Painter& painter);
    static void reset(bool clear_stack);
    static void clear();
    static Frame* cur_frame();
    static Frame* last_frame();

    // ---- Declaring calls
    // True for a panel (mode Panel) the pointer was over in the previous frame.
    static bool begin_sizer(i32 direction, const Vector2& size, i32 mode);
    static void end_sizer();
    static void spacer(const Vector2& size);
    static void spacer_xy(float w, float h) { spacer(Vector2(w, h)); }
    // True in the update in which the button is activated.
    static bool button(const char* label, const Vector2& size);
    static void text(const char* text, i32 align, const Vector2& size);
    static void progress_bar(float value, const Vector2& size);
    static void begin_sel_group(bool wrap);
    static void end_sel_group();
    static void begin_psel_group(bool wrap);
    static void end_psel_group();
    static void begin_gsel_group(bool wrap);
    static void end_gsel_group();
    static void set_next_id(u32 id);
    static void set_next_id_by_name(const char* name);
    static void set_next_tag(u32 tag);
    static void select_next();
    // Grid cells for the grid sizers that follow; a component below 1 is refused.
    static void scroll_area(const Vector2i& visible_size, const Vector2i& max_size, float spacing);

    // ---- Queries and tests
    static u32 scroll_flags();
    static bool key_pressed(i32 vk);
    static bool pad_pressed(i32 button);
    static bool left_pressed();
    static bool right_pressed();
    static bool up_pressed();
    static bool down_pressed();
    static bool confirm_pressed();
    static bool back_pressed();
    static void push_selection();
    static void pop_selection();
    static float screen_aspect();
    static float screen_height() { return 1.0f; }
    static i32 rel_height(float v);
    static Vector2i to_pixels(const Vector2& v);

    // ---- Options
    static void set_mouse_disabled(bool disabled);
    static void set_stick_navigation(bool on);
    static void set_wasd_navigation(bool on);

    // ---- State the game and tests read
    static const Array<DrawItem>& draw_list();
    static u32 hovered_id();
    static u32 armed_id();
    static bool activation_pending();
    static u32 selection_depth();

private:
    GameUI() = default;
};

} // namespace tarnel::ui
