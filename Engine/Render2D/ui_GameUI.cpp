// The game UI's module, frames and declaring calls; update, navigation and drawing are in
// ui_GameUIUpdate.cpp.
//
// Sections: module and context - frames - new elements - declaring calls - key and pad tests,
// selection stack - sizes - options.
#include "Engine/Render2D/ui_GameUI.h"

#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Engine/Render2D/ui_GameUIState.h"

namespace tarnel::ui {

using gameui::Context;
using gameui::context;
using gameui::kKeyEnter;
using gameui::kKeyEscape;

namespace {

constexpr const char* kChannel = "GameUI";

// The current frame when declaring calls may change it, else null.
GameUI::Frame* declaring_frame()
{
    // reset() sets aborted when it lands inside a build, and it stays set until the next
    // begin_frame, so the rest of that build's calls find no frame here.
    Context& c = context();
    return c.aborted ? nullptr : c.cur();
}

} // namespace

namespace gameui {

Context& context()
{
    mt::StaticLockGuard guard;
    static Context state;
    return state;
}

// Swaps the two frames: current goes -1, 0, 1, 0 and so on, and the frame just finished becomes
// last(). On the first call previous stays -1, so tests against last() fail for that whole build.
void next_frame(float seconds)
{
    Context& c = context();
    GameUI::Frame* f = c.cur();
    c.previous_selection = f ? f->layer()->selected_id : 0;
    c.previous = c.current;
    c.current = c.current < 0 ? 0 : (c.current + 1) % 2;
    GameUI::Frame& next = c.frames[c.current];
    // The frame about to be reused still holds the layer of two builds back. Its hover id has to
    // be read before reset() wipes the layer.
    const u32 hover = next.layer()->hover_id;
    next.reset();
    next.layer()->earlier_hover_id = hover;
    gui_input_update(seconds, &next.input);
}

} // namespace gameui

// ---- Module and context

GameUI& GameUI::instance()
{
    mt::StaticLockGuard guard;
    static GameUI module;
    return module;
}

bool GameUI::initialize(const da::Node* node)
{
    (void)node;
    context().restore_pending = false;
    gui_input_start();
    return true;
}

GameUI::Frame* GameUI::cur_frame()
{
    return context().cur();
}
GameUI::Frame* GameUI::last_frame()
{
    return context().last();
}
const Array<GameUI::DrawItem>& GameUI::draw_list()
{
    return context().draw_list;
}
u32 GameUI::hovered_id()
{
    return context().hovered_id;
}
u32 GameUI::armed_id()
{
    return context().armed_id;
}
bool GameUI::activation_pending()
{
    return context().activation_pending;
}
u32 GameUI::selection_depth()
{
    return context().selection_stack.count();
}

// ---- Frames

void GameUI::Frame::reset()
{
    sizers.clear();
    elements.clear();
    strings.release_region();
    cur_sizer_i.clear();
    scroll_flags = 0;
    layer_ = Layer();
    next_id = 0;
    next_tag = 0;
    // Spacers, bars and sizers draw from this one counter. Restarting it gives the same
    // declaration order the same ids in each frame; a spacer added early shifts the ids after it,
    // and a later sizer then looks up another element's state.
    auto_id = 1;
    spacing = 0.0f;
    gui_input_state(&input);
}

i32 GameUI::Frame::find_element(u32 id) const
{
    // Ids need not be unique: two buttons with the same label share a hash, and the one declared
    // first is found.
    for (u32 i = 0; i < elements.count(); ++i)
        if (elements[i].id == id)
            return i32(i);
    return -1;
}

i32 GameUI::Frame::find_sizer_owner() const
{
    if (cur_sizer_i.count() == 0)
        return -1;
    const u32 s = cur_sizer_i[cur_sizer_i.count() - 1];
    return s < sizers.count() ? sizers[s].owner : -1;
}

const GameUI::SizerRecord* GameUI::Frame::sizer_of(const Element& e) const
{
    return (e.sizer >= 0 && u32(e.sizer) < sizers.count()) ? &sizers[u32(e.sizer)] : nullptr;
}

GameUI::SizerRecord* GameUI::Frame::sizer_of(const Element& e)
{
    return (e.sizer >= 0 && u32(e.sizer) < sizers.count()) ? &sizers[u32(e.sizer)] : nullptr;
}

void GameUI::Frame::set_hidden(i32 element, bool hidden)
{
    if (element < 0 || u32(element) >= elements.count())
        return;
    elements[u32(element)].hidden = hidden;
    const SizerRecord* s = sizer_of(elements[u32(element)]);
    if (s == nullptr)
        return;
    // Children always come after their sizer's element, so the walk ends.
    for (i32 c = s->first_child; c > element && u32(c) < elements.count(); c = elements[u32(c)].next_sibling)
        set_hidden(c, hidden);
}

PixelRect GameUI::Frame::rect(const Element& e) const
{
    return PixelRect::from(to_pixels(e.pos), to_pixels(e.size));
}

// ---- New elements

namespace {

// Appends an element of the kind to the frame; its index, or -1 without memory.
i32 new_element(GameUI::Frame& f, i32 kind, u32 id, const Vector2& size, bool detached)
{
    GameUI::Element e;
    e.kind = kind;
    e.id = id;
    e.size = size;
    e.selectable = kind == GameUI::Button;
    e.w_set = size.x > 0.000001f;
    e.h_set = size.y > 0.000001f;
    const i32 index = i32(f.elements.count());
    e.parent = (f.cur_sizer_i.count() > 0 && f.elements.count() > 0) ? f.find_sizer_owner() : -1;
    e.previous = index - 1;
    // The overrides are used up by the next element of whatever kind. Zero means none, so
    // set_next_id(0) keeps the id passed in.
    if (f.next_id != 0) {
        e.id = f.next_id;
        f.next_id = 0;
    }
    if (f.next_tag != 0) {
        e.tag = f.next_tag;
        f.next_tag = 0;
    }
    GameUI::SizerRecord* open = nullptr;
    if (f.cur_sizer_i.count() > 0) {
        const u32 s = f.cur_sizer_i[f.cur_sizer_i.count() - 1];
        open = s < f.sizers.count() ? &f.sizers[s] : nullptr;
        e.depth = i32(f.cur_sizer_i.count());
        if (open)
            e.direction = open->direction;
    }
    GameUI::Layer* layer = f.layer();
    // This has to follow the id override, so that the request names the id the element ends up
    // with.
    if (layer->select_next) {
        layer->requested_id = e.id;
        layer->select_next = false;
    }
    if (e.selectable && layer->sel_group_open)
        e.group_index = layer->sel_count++;
    if (f.elements.push_back(e) < 0)
        return -1;
    // Children form a list through next_sibling. For a sizer at index 0 with children 1 and 2, the
    // first sets first_child and last_child to 1, the second sets elements[1].next_sibling and
    // last_child to 2. A detached element stays out of the list; begin_sizer links it through the
    // attached field of the element before it.
    if (open != nullptr && !detached) {
        if (open->last_child >= 0)
            f.elements[u32(open->last_child)].next_sibling = index;
        else
            open->first_child = index;
        open->last_child = index;
    }
    return index;
}

// Makes the previous frame's element of that id known, -1 when there is none.
i32 previous_element(u32 id, GameUI::Frame** last)
{
    *last = context().last();
    return *last ? (*last)->find_element(id) : -1;
}

} // namespace

// ---- Declaring calls

GameUI::Frame* GameUI::begin_frame()
{
    Context& c = context();
    // Later builds find their frame already prepared, by the next_frame that ended the update or
    // by reset().
    if (c.current < 0)
        gameui::next_frame(0.0f);
    Frame* f = c.cur();
    f->scroll_flags = 0;
    c.in_frame = true;
    c.aborted = false;
    return f;
}

bool GameUI::begin_sizer(i32 direction, const Vector2& size, i32 mode)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return false;
    // The number is taken even when set_next_id replaces it, so an override does not shift the ids
    // of later elements.
    const u32 auto_id = f->auto_id++;
    const i32 ei = new_element(*f, Sizer, auto_id, size, mode == Attached);
    if (ei < 0)
        return false;
    Element& e = f->elements[u32(ei)];
    SizerRecord s;
    s.id = e.id;
    s.direction = direction;
    s.owner = ei;
    // The grid cells and spacing come from the latest scroll_area, which therefore has to be
    // called before the sizer it is meant for.
    s.visible_size = f->visible_size;
    s.max_size = f->max_size;
    s.spacing = f->spacing;
    s.mode = mode;
    e.visible = mode != Plain;
    Layer* layer = f->layer();
    if (mode == Panel && (layer->gsel_group_open || layer->psel_group_open))
        e.group_index = layer->group_count++;
    if (mode == Attached && e.previous >= 0)
        f->elements[u32(e.previous)].attached = ei;
    // Scroll position and flags are carried over from the previous frame's record, found by id. A
    // sizer whose id was not there starts from the record's defaults.
    Frame* last = nullptr;
    const i32 pi = previous_element(e.id, &last);
    if (pi >= 0) {
        Element& pe = last->elements[u32(pi)];
        if (const SizerRecord* ps = last->sizer_of(pe)) {
            s.scroll_flags = ps->scroll_flags;
            s.first_cell = ps->first_cell;
        } else {
            pe.sizer = -1;
        }
    }
    const i32 si = f->sizers.push_back(s);
    if (si < 0)
        return false;
    // Without the stack entry the record could not be closed, so it is taken back; the element
    // stays in the frame with sizer -1, as a leaf.
    if (f->cur_sizer_i.push_back(u32(si)) < 0) {
        f->sizers.resize(u32(si));
        return false;
    }
    e.sizer = si;
    f->scroll_flags = 0;
    // This frame has no layout yet, so the test uses the previous frame's rectangle and cursor,
    // and a panel is not selected in its first build. When panels overlap, the one declared last
    // overwrites selected_id.
    if (mode == Panel && pi >= 0) {
        const Element& pe = last->elements[u32(pi)];
        if (!pe.hidden && last->rect(pe).contains(last->input.cursor_x, last->input.cursor_y)) {
            layer->selected_id = e.id;
            return true;
        }
    }
    return false;
}

void GameUI::end_sizer()
{
    Frame* frame = declaring_frame();
    if (frame == nullptr)
        return;
    TARNEL_ASSERT(frame->cur_sizer_i.count());
    if (frame->cur_sizer_i.count() == 0)
        return;
    const u32 s = frame->cur_sizer_i[frame->cur_sizer_i.count() - 1];
    // A caller reads these through scroll_flags() right after closing the sizer; the next
    // begin_sizer sets them back to 0.
    if (s < frame->sizers.count())
        frame->scroll_flags = frame->sizers[s].scroll_flags;
    frame->cur_sizer_i.resize(frame->cur_sizer_i.count() - 1);
}

void GameUI::spacer(const Vector2& size)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return;
    new_element(*f, Spacer, f->auto_id++, size, false);
}

// Declares the button and tells whether it was activated. That takes the same id in the previous
// frame, the same id in armed_id, and then a let-go: mouse button 0 up over armed_rect, or Enter
// or vb_FaceDown released since the previous frame.
bool GameUI::button(const char* label, const Vector2& size)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return false;
    if (label == nullptr)
        label = "";
    const i32 ei = new_element(*f, Button, core::hash_string(label), size, false);
    if (ei < 0)
        return false;
    Element& e = f->elements[u32(ei)];
    e.text = f->strings.add(label);
    Frame* last = nullptr;
    if (previous_element(e.id, &last) < 0)
        return false;
    Context& c = context();
    if (c.armed_id != e.id)
        return false;
    const GuiInput::State& now = f->input;
    const GuiInput::State& before = last->input;
    // Unlike the key and pad tests, this one does not compare with the previous frame; it relies
    // on the id being armed already. Letting go outside armed_rect does not count.
    const bool pointer = now.mouse[0] == 0 && c.armed_rect.contains(now.cursor_x, now.cursor_y);
    const bool released = (now.key[kKeyEnter] == 0 && before.key[kKeyEnter] != 0) ||
                          (now.pad[input::vb_FaceDown] == 0 && before.pad[input::vb_FaceDown] != 0);
    if (!pointer && !released)
        return false;
    // Disarming keeps the next build from reporting the same activation again; the pending flag
    // and tag hold it for the listener.
    c.armed_id = 0;
    c.activation_pending = true;
    c.activation_tag = e.tag;
    return true;
}

void GameUI::text(const char* text, i32 align, const Vector2& size)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return;
    if (text == nullptr)
        text = "";
    const i32 ei = new_element(*f, Text, core::hash_string(text), size, false);
    if (ei < 0)
        return;
    f->elements[u32(ei)].text = f->strings.add(text);
    f->elements[u32(ei)].align = align;
}

// For example, 1.0005 and -0.0005 are stored as they are, 1.2 becomes 1, and -0.5 and NaN become
// 0.
void GameUI::progress_bar(float value, const Vector2& size)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return;
    const i32 ei = new_element(*f, Bar, f->auto_id++, size, false);
    if (ei < 0)
        return;
    // Values a rounding step outside the range are kept; no number counts as empty.
    if (!(value == value) || value < -0.001f)
        value = 0.0f;
    else if (value > 1.001f)
        value = 1.0f;
    f->elements[u32(ei)].bar_mode = 1;
    f->elements[u32(ei)].value = value;
}

namespace {

// One kind of selection group: its flags and counter in the layer, and the texts its misuse is
// reported with.
struct GroupKind {
    bool GameUI::Layer::*open;
    bool GameUI::Layer::*wrap;
    i32 GameUI::Layer::*count;
    const char* not_open_text;
    const char* open_text;
};
constexpr GroupKind kSelGroup{&GameUI::Layer::sel_group_open, &GameUI::Layer::sel_wrap, &GameUI::Layer::sel_count,
                              "!frame->layer()->sel_group_open", "frame->layer()->sel_group_open"};
// psel and gsel groups have their own open flags but share group_wrap and group_count, so opening
// either restarts the panel numbering.
constexpr GroupKind kPselGroup{&GameUI::Layer::psel_group_open, &GameUI::Layer::group_wrap, &GameUI::Layer::group_count,
                               "!frame->layer()->psel_group_open", "frame->layer()->psel_group_open"};
constexpr GroupKind kGselGroup{&GameUI::Layer::gsel_group_open, &GameUI::Layer::group_wrap, &GameUI::Layer::group_count,
                               "!frame->layer()->gsel_group_open", "frame->layer()->gsel_group_open"};

void begin_group(const GroupKind& g, bool wrap)
{
    GameUI::Frame* frame = declaring_frame();
    if (frame == nullptr)
        return;
    GameUI::Layer* layer = frame->layer();
    // Opening an open group is reported and then carried out: the count starts again at 0 and the
    // new wrap setting holds.
    if (layer->*g.open)
        core::report_assertion(g.not_open_text, "", __FILE__, __LINE__, false);
    layer->*g.open = true;
    layer->*g.wrap = wrap;
    layer->*g.count = 0;
}

void end_group(const GroupKind& g)
{
    GameUI::Frame* frame = declaring_frame();
    if (frame == nullptr)
        return;
    if (!(frame->layer()->*g.open))
        core::report_assertion(g.open_text, "", __FILE__, __LINE__, false);
    frame->layer()->*g.open = false;
}

} // namespace

void GameUI::begin_sel_group(bool wrap)
{
    begin_group(kSelGroup, wrap);
}
void GameUI::end_sel_group()
{
    end_group(kSelGroup);
}
void GameUI::begin_psel_group(bool wrap)
{
    begin_group(kPselGroup, wrap);
}
void GameUI::end_psel_group()
{
    end_group(kPselGroup);
}
void GameUI::begin_gsel_group(bool wrap)
{
    begin_group(kGselGroup, wrap);
}
void GameUI::end_gsel_group()
{
    end_group(kGselGroup);
}

void GameUI::set_next_id(u32 id)
{
    if (Frame* f = declaring_frame())
        f->next_id = id;
}

void GameUI::set_next_id_by_name(const char* name)
{
    if (Frame* f = declaring_frame())
        f->next_id = core::hash_string(name ? name : "");
}

void GameUI::set_next_tag(u32 tag)
{
    if (Frame* f = declaring_frame())
        f->next_tag = tag;
}

void GameUI::select_next()
{
    if (Frame* f = declaring_frame())
        f->layer()->select_next = true;
}

// Sets the cells and spacing copied into each sizer opened later in this frame, until the next
// accepted call. For example, 3 x 2 visible in 3 x 10 is taken, while 0 x 2 is warned about and
// leaves the earlier settings.
void GameUI::scroll_area(const Vector2i& visible_size, const Vector2i& max_size, float spacing)
{
    Frame* f = declaring_frame();
    if (f == nullptr)
        return;
    if (visible_size.x < 1 || visible_size.y < 1 || max_size.x < 1 || max_size.y < 1) {
        log::warning(kChannel, "scroll area of %d x %d cells in %d x %d has an empty side, ignoring it\n",
                     visible_size.x, visible_size.y, max_size.x, max_size.y);
        return;
    }
    TARNEL_ASSERT(max_size.x >= visible_size.x);
    TARNEL_ASSERT(max_size.y >= visible_size.y);
    f->visible_size = visible_size;
    f->max_size = max_size;
    f->spacing = spacing;
}

// ---- Key and pad tests, selection stack

u32 GameUI::scroll_flags()
{
    const Frame* f = context().cur();
    return f ? f->scroll_flags : 0;
}

namespace {

// Down in the current frame's input and up in the previous frame's, for one entry of the key or
// the pad table.
template <u32 N>
bool pressed_in(i32 i, u8 (GuiInput::State::*table)[N])
{
    Context& c = context();
    const GameUI::Frame* now = c.cur();
    const GameUI::Frame* before = c.last();
    // N comes from the table's own type, so keys and pad buttons are each checked against their
    // own size. Without a previous frame, as in the first build or after a reset, nothing counts
    // as pressed. A key held down is non-zero in both frames and gives false.
    if (i < 0 || i >= i32(N) || c.aborted || now == nullptr || before == nullptr)
        return false;
    return (now->input.*table)[i] != 0 && (before->input.*table)[i] == 0;
}

} // namespace

bool GameUI::key_pressed(i32 vk)
{
    return pressed_in(vk, &GuiInput::State::key);
}
bool GameUI::pad_pressed(i32 button)
{
    return pressed_in(button, &GuiInput::State::pad);
}

bool GameUI::left_pressed()
{
    return key_pressed(37) || pad_pressed(input::vb_Left) || (context().wasd && key_pressed('A'));
}
bool GameUI::right_pressed()
{
    return key_pressed(39) || pad_pressed(input::vb_Right) || (context().wasd && key_pressed('D'));
}
bool GameUI::up_pressed()
{
    return key_pressed(38) || pad_pressed(input::vb_Up) || (context().wasd && key_pressed('W'));
}
bool GameUI::down_pressed()
{
    return key_pressed(40) || pad_pressed(input::vb_Down) || (context().wasd && key_pressed('S'));
}
// True on the way down, whereas button() waits for the release, so for one key stroke this comes
// in an earlier build than the activation.
bool GameUI::confirm_pressed()
{
    return key_pressed(kKeyEnter) || pad_pressed(input::vb_FaceDown);
}
bool GameUI::back_pressed()
{
    return key_pressed(kKeyEscape) || pad_pressed(input::vb_FaceRight);
}

// Saves the selection of the last finished frame, or the hovered element if that had none. When
// both are 0, a 0 is pushed all the same.
void GameUI::push_selection()
{
    Context& c = context();
    c.selection_stack.push_back(c.previous_selection != 0 ? c.previous_selection : c.hovered_id);
}

// Removes nothing from the stack: it marks the restore and sets a delay, 2 during a build and 1
// between builds. reset() and initialize() cancel a mark still pending.
void GameUI::pop_selection()
{
    Context& c = context();
    c.restore_pending = true;
    c.restore_delay = c.in_frame ? 2 : 1;
}

void GameUI::reset(bool clear_stack)
{
    Context& c = context();
    if (clear_stack)
        c.selection_stack.clear();
    // Frame 0 becomes current with no last frame, so the next begin_frame builds into it without a
    // swap, and no button can activate in that build.
    c.current = 0;
    c.previous = -1;
    c.armed_id = 0;
    c.hovered_id = 0;
    c.previous_selection = 0;
    c.frames[0].reset();
    c.frames[1].reset();
    if (c.in_frame)
        c.aborted = true;
    c.in_frame = false;
    c.restore_pending = false;
}

// reset() leaves the draw list, whose items hold their own label text and do not need the frames'
// string pools; this empties it as well and keeps the selection stack.
void GameUI::clear()
{
    reset(false);
    context().draw_list.clear();
    context().draw_pointer_active = false;
}

// ---- Sizes

float GameUI::screen_aspect()
{
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    // A client height of 0 is replaced by 1 to avoid dividing by zero; 1920 x 1080 gives about
    // 1.78.
    return float(w) / float(h > 0 ? h : 1);
}

i32 GameUI::rel_height(float v)
{
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    return truncate_pixel(float(h) * v);
}

// Both axes scale by the client height, which keeps shapes undistorted: at 1920 x 1080 a width of
// 1.5 is 1620 pixels and a height of 1 is 1080.
Vector2i GameUI::to_pixels(const Vector2& v)
{
    return Vector2i(rel_height(v.x), rel_height(v.y));
}

// ---- Options

void GameUI::set_mouse_disabled(bool disabled)
{
    gui_input_set_disabled(disabled);
}
void GameUI::set_stick_navigation(bool on)
{
    gui_input_set_stick_navigation(on);
}
void GameUI::set_wasd_navigation(bool on)
{
    // reset() leaves this flag alone, so the choice holds from one menu to the next.
    context().wasd = on;
}

} // namespace tarnel::ui
