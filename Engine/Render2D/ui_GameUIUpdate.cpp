// The game UI's update (layout, requested selection, pointer pick, navigation, events, draw
// list) and its drawing through the game's painter.
//
// Sections: layout - pointer - update - draw list and painting.
#include "Engine/Render2D/ui_GameUI.h"

#include "Engine/Render2D/ui_GameUIState.h"

#include <cstring>

namespace tarnel::ui {

using gameui::Context;
using gameui::context;
using gameui::kKeyEnter;
using Element = GameUI::Element;
using Frame = GameUI::Frame;
using SizerRecord = GameUI::SizerRecord;

namespace {

// Floors a count at 1. The grid code divides and takes remainders by these values, so a zero or
// negative size must never reach it.
i32 max1(i32 v)
{
    return v < 1 ? 1 : v;
}

void set_all_flags(Element& e)
{
    e.x_set = e.y_set = e.w_set = e.h_set = true;
}

// ---- Layout

void layout_sizer(Frame& f, i32 owner);

// Places each child by its group_index, counted row by row over max_size, and shows a window of
// visible_size cells. The window moves only as far as needed to keep the selected child inside,
// and first_cell carries its place on to the next layout.
void layout_grid(Frame& f, i32 owner)
{
    Element& e = f.elements[u32(owner)];
    SizerRecord* s = f.sizer_of(e);
    if (s == nullptr)
        return;
    // scroll_area refuses empty sides; the floor keeps a grid begun without one whole too.
    const i32 vx = max1(s->visible_size.x), vy = max1(s->visible_size.y);
    // Unsigned on purpose: a negative group_index turns into a huge number. With 4 columns, -1
    // gives row 1073741823, far outside the window, so such a child ends up hidden instead of
    // landing on a negative cell.
    const u32 mx = u32(max1(s->max_size.x)), my = u32(max1(s->max_size.y));
    const float sp = s->spacing;
    // The gaps lie only between visible cells. An owner 0.62 wide with 3 visible columns and a
    // spacing of 0.01 gives (0.62 - 0.02) / 3 = 0.2 per cell.
    const float w = (e.size.x - sp * float(vx - 1)) / float(vx);
    const float h = (e.size.y - sp * float(vy - 1)) / float(vy);

    // Stays at cell (0, 0) when no child is the selected one, which brings the window back to the
    // grid's start.
    Vector2i sel(0, 0);
    const u32 selected = f.layer()->selected_id;
    for (i32 c = s->first_child; c >= 0; c = f.elements[u32(c)].next_sibling) {
        const Element& child = f.elements[u32(c)];
        if (child.id == selected) {
            sel = Vector2i(i32(u32(child.group_index) % mx), i32(u32(child.group_index) / mx));
            break;
        }
    }
    // Smallest move that shows the selection: with 3 visible columns, first.x at 0 and column 4
    // selected, first.x becomes 4 + 1 - 3 = 2 and columns 2 to 4 show. A selection already inside
    // leaves it alone.
    Vector2i first = s->first_cell;
    if (sel.x < first.x)
        first.x = sel.x;
    else if (sel.x >= first.x + vx)
        first.x = sel.x + 1 - vx;
    if (sel.y < first.y)
        first.y = sel.y;
    else if (sel.y >= first.y + vy)
        first.y = sel.y + 1 - vy;
    s->first_cell = first;
    u32 flags = 0;
    if (first.x > 0)
        flags |= GameUI::ScrollLeft;
    // Set while a column remains past the window. With 6 columns and 3 visible, first.x = 2 gives
    // 5 <= 5 and sets the flag, first.x = 3 gives 6 <= 5 and doesn't. The 64-bit sum can't
    // overflow.
    if (i64(first.x) + vx <= i64(mx) - 1)
        flags |= GameUI::ScrollRight;
    if (first.y > 0)
        flags |= GameUI::ScrollUp;
    if (i64(first.y) + vy <= i64(my) - 1)
        flags |= GameUI::ScrollDown;
    s->scroll_flags = flags;

    const Vector2 origin = e.pos;
    for (i32 c = s->first_child; c >= 0; c = f.elements[u32(c)].next_sibling) {
        Element& child = f.elements[u32(c)];
        // Cell relative to the window, so it is negative for children scrolled off to the left or
        // above. Those get no spacing in their position, which doesn't matter because they are
        // hidden below.
        const i64 col = i64(u32(child.group_index) % mx) - first.x;
        const i64 row = i64(u32(child.group_index) / mx) - first.y;
        child.pos.x = origin.x + float(col) * w + (col > 0 ? float(col) * sp : 0.0f);
        child.pos.y = origin.y + float(row) * h + (row > 0 ? float(row) * sp : 0.0f);
        child.size = Vector2(w, h);
        set_all_flags(child);
        const bool hidden = col < 0 || col >= vx || row < 0 || row >= vy;
        // A child that is a sizer itself goes through Frame::set_hidden; for any other child the
        // flag on the element is enough.
        if (child.sizer >= 0)
            f.set_hidden(c, hidden);
        else
            child.hidden = hidden;
    }
}

// Rows (axis 0) and columns (axis 1): the children stack along the axis from the owner's corner;
// those without a size on the axis share what the sized ones leave, and every child without a
// size across it takes the owner's.
void layout_line(Frame& f, Element& e, const SizerRecord& s, bool column)
{
    // First pass: fill in the missing sizes across the axis, add up the sizes along it and count
    // the children that have none. The second pass needs both totals before it can place anything.
    float sum = 0.0f;
    u32 flexible = 0;
    for (i32 c = s.first_child; c >= 0; c = f.elements[u32(c)].next_sibling) {
        Element& child = f.elements[u32(c)];
        bool& across = column ? child.w_set : child.h_set;
        if (!across) {
            (column ? child.size.x : child.size.y) = column ? e.size.x : e.size.y;
            across = true;
        }
        if (column ? child.h_set : child.w_set)
            sum += column ? child.size.y : child.size.x;
        else
            ++flexible;
    }
    // An owner 1.0 wide with sized children of 0.3 and 0.2 and two unsized ones gives each of
    // those (1.0 - 0.5) / 2 = 0.25. With no unsized child the division is skipped.
    const float share = flexible ? ((column ? e.size.y : e.size.x) - sum) / float(flexible) : 0.0f;
    float at = column ? e.pos.y : e.pos.x;
    for (i32 c = s.first_child; c >= 0; c = f.elements[u32(c)].next_sibling) {
        Element& child = f.elements[u32(c)];
        // A reference, so the share is recorded as a set size. When the same frame is laid out
        // again, the child counts into the sum with that size and lands in the same place.
        bool& along = column ? child.h_set : child.w_set;
        if (!along) {
            (column ? child.size.y : child.size.x) = share;
            along = true;
        }
        if (column) {
            child.pos = Vector2(e.pos.x, at);
            at += child.size.y;
        } else {
            child.pos = Vector2(at, e.pos.y);
            at += child.size.x;
        }
        child.x_set = child.y_set = true;
    }
}

// Gives one sizer its rectangle if it is a root, places its children by direction, then goes down
// into child sizers and attached ones. A child is placed before its own contents, since they are
// measured from its rectangle.
void layout_sizer(Frame& f, i32 owner)
{
    Element& e = f.elements[u32(owner)];
    SizerRecord* s = f.sizer_of(e);
    if (s == nullptr)
        return;
    // An attached sizer has no place until the child it hangs on has been laid out; that child's
    // step below sets all four flags and calls back here.
    if (s->mode == GameUI::Attached && !(e.x_set && e.y_set && e.w_set && e.h_set))
        return;
    // A root covers the whole screen. Lengths are in screen heights, so the height is 1 and the
    // width is the aspect ratio.
    if (e.parent < 0) {
        e.pos = Vector2(0.0f, 0.0f);
        e.size = Vector2(GameUI::screen_aspect(), 1.0f);
        set_all_flags(e);
    }
    s->scroll_flags = 0;
    // Taken after a root has received its size, because the clip test below compares the children
    // with this pixel rectangle.
    const PixelRect r = f.rect(e);
    if (s->direction == GameUI::Row)
        layout_line(f, e, *s, false);
    else if (s->direction == GameUI::Column)
        layout_line(f, e, *s, true);
    else if (s->direction == GameUI::Grid)
        layout_grid(f, owner);

    const bool clip = s->mode == GameUI::Clip;
    for (i32 c = s->first_child; c >= 0; c = f.elements[u32(c)].next_sibling) {
        Element& child = f.elements[u32(c)];
        if (clip) {
            const PixelRect cr = f.rect(child);
            child.visible = r.contains(cr) || r.overlaps(cr);
        } else {
            child.visible = true;
        }
        // Only an element later in the array is accepted, so an attachment can't lead back to
        // itself or to an earlier element, and the index is checked against the count before use.
        if (child.attached > c && u32(child.attached) < f.elements.count()) {
            Element& a = f.elements[u32(child.attached)];
            if (a.sizer >= 0) {
                // The attached sizer starts at the child's right edge, takes its top and height,
                // and reaches to the right screen edge. A child at x 0.2 and 0.3 wide, on a screen
                // 1.6 wide, gives x 0.5 and width 1.1.
                a.pos = Vector2(child.pos.x + child.size.x, child.pos.y);
                a.size.y = child.size.y;
                a.size.x = GameUI::screen_aspect() - a.pos.x;
                set_all_flags(a);
                layout_sizer(f, child.attached);
            }
        }
        if (child.sizer >= 0)
            layout_sizer(f, c);
    }
}

// ---- Pointer

// Puts the pointer on the element's centre: into the frame's input and into the adapter, whose
// newer key, pad and button states stay as they are.
void warp_to(Frame& f, const Element& e)
{
    const Vector2 centre = e.pos + e.size * 0.5f;
    // Element positions are in screen heights while the input record holds pixels, hence the
    // conversion on both axes. The frame's copy must change too, as pick reads the pointer from
    // there.
    f.input.cursor_x = GameUI::rel_height(centre.x);
    f.input.cursor_y = GameUI::rel_height(centre.y);
    GuiInput::State live;
    gui_input_state(&live);
    live.cursor_x = f.input.cursor_x;
    live.cursor_y = f.input.cursor_y;
    gui_input_set_state(live);
}

void hover(Frame& f, i32 index)
{
    f.layer()->hover_index = index;
    f.layer()->hover_id = f.elements[u32(index)].id;
}

// The first selectable, unhidden element in array order that holds the pointer wins. A miss
// changes nothing, so c.hovered_id still names the last button hit, which update uses to find the
// way back.
void pick(Frame& f, const Frame* before)
{
    Context& c = context();
    const i32 x = f.input.cursor_x, y = f.input.cursor_y;
    for (u32 i = 0; i < f.elements.count(); ++i) {
        const Element& e = f.elements[i];
        if (!e.selectable || e.hidden)
            continue;
        const PixelRect r = f.rect(e);
        if (!r.contains(x, y))
            continue;
        hover(f, i32(i));
        c.hovered_id = e.id;
        const bool down[3] = {f.input.mouse[0] != 0, f.input.key[kKeyEnter] != 0, f.input.pad[input::vb_FaceDown] != 0};
        const bool was[3] = {before && before->input.mouse[0] != 0, before && before->input.key[kKeyEnter] != 0,
                             before && before->input.pad[input::vb_FaceDown] != 0};
        for (u32 k = 0; k < 3; ++k) {
            // Only a fresh press arms the button: down now and up in the previous frame. Without a
            // previous frame nothing is armed, so a key already held when the UI appears doesn't
            // count as a press.
            if (down[k] && before != nullptr && !was[k]) {
                c.armed_id = e.id;
                c.armed_rect = r;
            }
        }
        return;
    }
}

// The first panel (a sizer) or button with that group index, -1 when none.
i32 find_in_group(const Frame& f, i32 group_index, bool panels)
{
    // With duplicate indices the first in array order is taken. Callers keep -1 out, because it
    // would match elements whose group_index is -1.
    for (u32 i = 0; i < f.elements.count(); ++i) {
        const Element& e = f.elements[i];
        if (e.group_index != group_index)
            continue;
        if (panels ? e.kind == GameUI::Sizer : e.selectable)
            return i32(i);
    }
    return -1;
}

// ---- Draw list

void cut_label(char* out, const char* text)
{
    // Null text gives an empty label. The buffer must hold LabelCapacity bytes plus the closing
    // zero.
    u32 n = text ? u32(std::strlen(text)) : 0;
    if (n > GameUI::LabelCapacity) {
        // If the first byte to be cut off is a continuation byte, the cut moves back to the start
        // of its character. A three-byte character beginning one byte before the limit is
        // therefore dropped whole.
        n = GameUI::LabelCapacity;
        // Never end inside a UTF-8 sequence.
        while (n > 0 && (u8(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // Keeps memcpy away from a null source, which is not allowed even for zero bytes.
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

// Copies what painting needs out of the frame, labels included, so that draw reads only the
// context and never the elements. An empty frame leaves the previous list and cursor in place.
void build_draw_list(Frame& f)
{
    Context& c = context();
    if (f.elements.count() == 0)
        return;
    c.draw_list.clear();
    const GameUI::Layer* layer = f.layer();
    for (u32 i = 0; i < f.elements.count(); ++i) {
        const Element& e = f.elements[i];
        if (!e.visible || e.hidden)
            continue;
        GameUI::DrawItem item;
        item.rect = f.rect(e);
        item.depth = e.depth;
        item.tag = e.tag;
        item.align = e.align;
        item.kind = e.kind;
        item.parent_selected = e.parent >= 0 && f.elements[u32(e.parent)].id == layer->selected_id;
        switch (e.kind) {
        case GameUI::Sizer: {
            const SizerRecord* s = f.sizer_of(e);
            // Plain sizers only arrange their children and are not painted; this continue moves on
            // to the next element, not just out of the switch.
            if (s != nullptr && s->mode == GameUI::Plain)
                continue;
            item.selected = layer->selected_id != 0 && layer->selected_id == e.id;
            break;
        }
        case GameUI::Button:
            item.hovered = layer->hover_id == e.id;
            // The two edge flags compare with the earlier hover. When it moves from A to B, B gets
            // hover_entered and A gets hover_left; once the earlier id is B as well, both are
            // false.
            item.hover_entered = item.hovered && layer->earlier_hover_id != e.id;
            item.hover_left = !item.hovered && layer->earlier_hover_id == e.id;
            cut_label(item.label, e.text);
            break;
        case GameUI::Text: cut_label(item.label, e.text); break;
        case GameUI::Bar:
            item.bar_mode = e.bar_mode;
            item.value = e.value;
            item.value2 = e.value2;
            break;
        case 6: item.value6 = e.value6; break;
        default: break;
        }
        c.draw_list.push_back(item);
    }
    c.draw_cursor = Vector2i(f.input.cursor_x, f.input.cursor_y);
    c.draw_pointer_active = (f.input.pointer_active & 1) != 0;
}

} // namespace

namespace gameui {

// Starts only from sizers without a parent; the rest are reached by recursion.
void layout_roots(Frame& f)
{
    for (u32 i = 0; i < f.elements.count(); ++i)
        if (f.elements[i].sizer >= 0 && f.elements[i].parent < 0)
            layout_sizer(f, i32(i));
}

} // namespace gameui

// ---- Update

void GameUI::update(float seconds, Listener* listener)
{
    // The order matters: layout first, so elements have rectangles to hit and warp to; then
    // requests, the pointer and navigation; then a second layout, events and the draw list;
    // next_frame last, when nothing reads the frame any more.
    Context& c = context();
    Frame* fp = c.cur();
    if (fp == nullptr)
        return;
    // An aborted frame is dropped whole: no events, no new draw list and no next_frame. The flag
    // is used up, so the next update runs normally.
    if (c.aborted) {
        c.aborted = false;
        return;
    }
    c.in_frame = false;
    Frame& f = *fp;
    Frame* before = c.last();
    Layer* layer = f.layer();
    gameui::layout_roots(f);

    // Requested or restored selection.
    bool apply =
        layer->requested_id != 0 && (before == nullptr || layer->requested_id != before->layer()->requested_id);
    // A button already hovered or an earlier selection outranks a request made by the frame. The
    // restore below sets apply after this test and so wins over both.
    if (c.hovered_id != 0 || c.previous_selection != 0)
        apply = false;
    if (c.restore_pending) {
        // A restore_delay of 2 lets one update pass and restores on the second. An empty stack
        // simply ends the wait.
        --c.restore_delay;
        if (c.restore_delay <= 0) {
            if (c.selection_stack.count() > 0) {
                const u32 top = c.selection_stack[c.selection_stack.count() - 1];
                layer->requested_id = top;
                if (before)
                    before->layer()->requested_id = top;
                apply = true;
                c.selection_stack.resize(c.selection_stack.count() - 1);
            }
            c.restore_pending = false;
        }
    }
    // An id that no element has is ignored. Only a sizer becomes the selection; for any other
    // element the request moves just the pointer and the hover.
    if (apply && layer->requested_id != 0) {
        const i32 i = f.find_element(layer->requested_id);
        if (i >= 0) {
            warp_to(f, f.elements[u32(i)]);
            hover(f, i);
            if (f.elements[u32(i)].sizer >= 0)
                layer->selected_id = layer->requested_id;
        }
    }

    pick(f, before);

    // Direction of the focus element's sizer.
    bool forward = false, back = false;
    i32 dx = 0, dy = 0;
    i32 grid = -1;
    if (before != nullptr) {
        // The selected panel leads; the hovered button is asked only when no panel is selected.
        const u32 focus_id = layer->selected_id != 0 ? layer->selected_id : c.hovered_id;
        const i32 fi = focus_id != 0 ? f.find_element(focus_id) : -1;
        if (fi >= 0) {
            const Element& e = f.elements[u32(fi)];
            if (e.direction == Column) {
                forward = down_pressed();
                back = up_pressed();
            } else if (e.direction == Row) {
                forward = right_pressed();
                back = left_pressed();
            } else if (e.direction == Grid) {
                // Each axis is handled separately, so a diagonal step is possible. With opposite
                // keys pressed together, right beats left and up beats down.
                if (left_pressed())
                    dx = -1;
                if (right_pressed())
                    dx = 1;
                if (down_pressed())
                    dy = 1;
                if (up_pressed())
                    dy = -1;
                // The parent is taken only if it has a sizer record, which the panel step further
                // down reads without checking again.
                if ((dx != 0 || dy != 0) && e.parent >= 0 && f.sizer_of(f.elements[u32(e.parent)]) != nullptr)
                    grid = e.parent;
            }
        }
    }

    // Warp back to the last hovered button when the pointer hides or a key navigates from it.
    if (c.hovered_id != 0) {
        const bool hid = before != nullptr && (before->input.pointer_active & 1) && !(f.input.pointer_active & 1);
        // Off every button, a direction key first returns to the last one. Since hover_id is then
        // set, the button step below also runs in this same update and moves on from there.
        const bool navigating = layer->hover_id == 0 && (forward || back);
        if ((c.warp_on_hide && hid) || navigating) {
            const i32 i = f.find_element(c.hovered_id);
            if (i >= 0) {
                warp_to(f, f.elements[u32(i)]);
                hover(f, i);
                pick(f, before);
            }
        }
    }

    // Buttons of the sel group.
    if (before != nullptr && layer->hover_id != 0 && (forward || back)) {
        const i32 i = f.find_element(layer->hover_id);
        const i32 gi = i >= 0 ? f.elements[u32(i)].group_index : -1;
        if (gi != -1) {
            i32 target = -1;
            if (forward) {
                // With sel_count 4 and wrapping, forward from 3 gives 4 and becomes 0, and back
                // from 0 gives 3. Without wrapping, back from 0 gives -1, which means no target.
                target = gi + 1;
                if (layer->sel_wrap && target == layer->sel_count)
                    target = 0;
            } else {
                target = (layer->sel_wrap && gi == 0) ? layer->sel_count - 1 : gi - 1;
            }
            const i32 j = target != -1 ? find_in_group(f, target, false) : -1;
            if (j >= 0) {
                warp_to(f, f.elements[u32(j)]);
                pick(f, before);
            }
        }
    }

    // Panels of the psel and gsel groups.
    if (before != nullptr && layer->selected_id != 0) {
        const i32 i = f.find_element(layer->selected_id);
        const i32 gi = i >= 0 ? f.elements[u32(i)].group_index : -1;
        i32 target = -1;
        if (gi >= 0 && grid >= 0) {
            const SizerRecord* gs = f.sizer_of(f.elements[u32(grid)]);
            const i32 mx = max1(gs->max_size.x), my = max1(gs->max_size.y);
            // In a grid of 4 columns, index 6 is column 2, row 1, and a step right gives 7. Right
            // again, wrapping goes to column 0 of the same row, index 4; without it the column is
            // held at 3 and the target stays 7.
            i32 col = i32(u32(gi) % u32(mx)) + dx;
            i32 row = i32(u32(gi) / u32(mx)) + dy;
            if (layer->group_wrap) {
                if (col < 0)
                    col = mx - 1;
                else if (col > mx - 1)
                    col = 0;
                if (row < 0)
                    row = my - 1;
                else if (row > my - 1)
                    row = 0;
            } else {
                col = col < 0 ? 0 : (col > mx - 1 ? mx - 1 : col);
                row = row < 0 ? 0 : (row > my - 1 ? my - 1 : row);
            }
            target = row * mx + col;
        } else if (gi >= 0 && forward) {
            target = gi + 1;
            if (layer->group_wrap && target == layer->group_count)
                target = 0;
        } else if (gi >= 0 && back) {
            target = (layer->group_wrap && gi == 0) ? layer->group_count - 1 : gi - 1;
        }
        const i32 j = target != -1 ? find_in_group(f, target, true) : -1;
        if (j >= 0) {
            // The selection must change first, because layout_grid scrolls to the selected child.
            // Only after that does the panel have the position to which the pointer is warped.
            layer->selected_id = f.elements[u32(j)].id;
            if (grid >= 0)
                layout_grid(f, grid);
            warp_to(f, f.elements[u32(j)]);
            pick(f, before);
        }
    }

    // layout_grid moved only the cells themselves; this pass carries the contents of those cells
    // along and refreshes visibility before anything is drawn.
    gameui::layout_roots(f);

    if (listener != nullptr) {
        if (before != nullptr) {
            const Layer* was = before->layer();
            // Reports only a move from one element to another; gaining the first hover or losing
            // it is silent. The selection below follows the same rule, so one update can report
            // both, hover first.
            if (layer->hover_id != was->hover_id && layer->hover_id != 0 && was->hover_id != 0) {
                const i32 i = f.find_element(layer->hover_id);
                if (i >= 0)
                    listener->on_focus_changed(f.elements[u32(i)].tag);
            }
            if (layer->selected_id != was->selected_id && layer->selected_id != 0 && was->selected_id != 0) {
                const i32 i = f.find_element(layer->selected_id);
                if (i >= 0)
                    listener->on_focus_changed(f.elements[u32(i)].tag);
            }
        }
        if (c.activation_pending) {
            // Cleared before the call, so an activation raised from inside the handler is kept for
            // the next update. Without a listener, this step leaves the activation pending.
            c.activation_pending = false;
            listener->on_activated(c.activation_tag);
        }
    }

    build_draw_list(f);
    gameui::next_frame(seconds);
}

// ---- Painting

void GameUI::draw(Painter& painter)
{
    Context& c = context();
    // The count is read on every step: a painter that clears the UI ends the walk.
    for (u32 i = 0; i < c.draw_list.count(); ++i) {
        // The reference points into the list, so no case touches the item again after its painter
        // call, which may have emptied the list.
        const DrawItem& item = c.draw_list[i];
        switch (item.kind) {
        case Spacer: painter.draw_spacer(item); break;
        case Sizer: painter.draw_sizer(item, item.selected); break;
        case Button: painter.draw_button(item, item.label, item.hovered); break;
        case Text: painter.draw_text(item, item.label); break;
        case Bar:
            // Other bar modes paint nothing.
            if (item.bar_mode == 1)
                painter.draw_bar(item, item.value);
            else if (item.bar_mode == 2)
                painter.draw_bar2(item, item.value, item.value2);
            break;
        case 6: painter.draw_value(item, item.value6); break;
        default: break;
        }
    }
    // Painted last so that the cursor lies on top of every element.
    if (c.draw_pointer_active)
        painter.draw_cursor(c.draw_cursor);
}

} // namespace tarnel::ui
