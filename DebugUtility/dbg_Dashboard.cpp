// The developer dashboard: its entries, key schemes, menu navigation, key and pad handling and
// its panels on the debug drawer.
#include "DebugUtility/dbg_Dashboard.h"

#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/Input/input_System.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarnel::dbg {

namespace {

constexpr i32 VkTab = 9, VkShift = 16, VkControl = 17, VkMenu = 18;
constexpr u32 RootId()
{
    return core::hash_string(Dashboard::RootMenu);
}

// Incremented before use, so ids start at 1 and tell dashboards apart when several share one
// handler.
u32 g_dashboard_counter = 0;

void copy_text(Dashboard::Text& to, const char* from)
{
    // Longer text is cut to 59 characters and still terminated; null becomes an empty text.
    std::snprintf(to.text, sizeof(to.text), "%s", from != nullptr ? from : "");
}

// back x3, previous x2, next x2, activate x3.
constexpr i32 Schemes[3][10] = {
    {27, 8, 100, 104, 104, 101, 98, 13, 107, 102},
    {27, 8, 37, 38, 38, 40, 40, 13, 39, 13},
    {27, 8, 65, 87, 87, 83, 83, 13, 68, 13},
};

// Looks only at the slots of one role: back has 0 to 2, previous 3 and 4, next 5 and 6, activate 7
// to 9. A scheme with fewer keys for a role repeats one to fill its slots, which does no harm
// here.
bool has_role(const i32* keys, Dashboard::Role role, i32 key)
{
    const u32 first = role, count = role == Dashboard::Previous || role == Dashboard::Next ? 2u : 3u;
    for (u32 i = first; i < first + count; ++i)
        if (keys[i] == key)
            return true;
    return false;
}

} // namespace

void Dashboard::Entry::set_label(const char* text)
{
    copy_text(label, text);
}

void Dashboard::Entry::set_toggle(bool on)
{
    // Sets the state without calling the handler; only activate reports a change.
    if (kind == Toggle)
        state = on ? 1u : 0u;
}

Dashboard::Dashboard() : _id(++g_dashboard_counter)
{
    _placeholder.parent = ShortName("dummy");
    _placeholder.id = ShortName("");
    // The order must follow the Colour enumeration, whose values index _colours.
    const Color colours[ColourCount] = {
        Color(0.0f, 0.0f, 0.0f, 0.5f), Color(0.1f, 0.1f, 0.2f, 0.5f),  Color(0.3f, 0.3f, 0.3f, 0.5f),
        Color(0.5f, 0.4f, 0.1f, 0.5f), Color(0.1f, 0.1f, 0.1f, 0.5f),  Color(0.7f, 0.5f, 0.0f, 0.7f),
        Color(1.0f, 0.7f, 0.0f, 1.0f), Color(0.9f, 0.9f, 0.85f, 1.0f), Color(0.6f, 0.6f, 0.45f, 1.0f),
    };
    for (u32 i = 0; i < ColourCount; ++i)
        _colours[i] = colours[i].to_rgba32();
    set_key_scheme(1);
}

Dashboard::~Dashboard()
{
    // Takes this object off the keyboard and pad lists, which would otherwise keep pointers to it.
    set_active(false);
}

void Dashboard::begin_menu()
{
    _entries.clear();
    _menu_stack.clear();
    _selection_stack.clear();
    _items.clear();
    _selected_index = 0;
    _selected_id = 0;
}

Dashboard::Entry& Dashboard::add_entry(u32 kind, const char* menu, const char* name)
{
    TARNEL_ASSERT(!_is_active);
    Entry e;
    e.kind = kind;
    e.id = ShortName(name != nullptr ? name : "");
    e.parent = ShortName(menu != nullptr ? menu : RootMenu);
    e.set_label(name);
    // A negative result means the entry was not stored; the caller then gets the shared
    // placeholder, so the reference is valid to use either way.
    if (_entries.push_back(e, 8) < 0)
        return _placeholder;
    return *_entries.back();
}

Dashboard::Entry& Dashboard::add_submenu(const char* name)
{
    return add_entry(Submenu, RootMenu, name);
}

Dashboard::Entry& Dashboard::add_action(const char* menu, const char* name)
{
    return add_entry(Action, menu, name);
}

Dashboard::Entry& Dashboard::add_toggle(const char* menu, const char* name)
{
    Entry& e = add_entry(Toggle, menu, name);
    // After a refused add, the placeholder must not collect options: it is shared, and its list
    // holds only two.
    if (&e != &_placeholder) {
        Text t;
        // The index is the state: 0 shows "no", 1 shows "yes".
        copy_text(t, "no");
        e.options.push_back(t);
        copy_text(t, "yes");
        e.options.push_back(t);
        e.state = 0;
    }
    return e;
}

const Dashboard::Entry& Dashboard::find_entry(u32 id_hash) const
{
    // An id is made from the entry's name without its menu, so of two entries named alike in
    // different menus the one added first is found.
    for (const Entry& e : _entries)
        if (e.id.id() == id_hash)
            return e;
    return _placeholder;
}

Dashboard::Entry& Dashboard::find_entry(u32 id_hash)
{
    return const_cast<Entry&>(static_cast<const Dashboard*>(this)->find_entry(id_hash));
}

void Dashboard::set_key_scheme(u32 scheme)
{
    if (scheme < 1 || scheme > 3)
        return;
    // Copies all ten slots, so a row of Schemes and _keys must keep the same length.
    std::memcpy(_keys, Schemes[scheme - 1], sizeof(_keys));
}

input::Keyboard* Dashboard::keyboard() const
{
    return _keyboard_override != nullptr ? _keyboard_override : input::system().keyboard(0);
}

void Dashboard::set_active(bool on)
{
    if (on == _is_active)
        return;
    if (on) {
        // The keyboard is remembered so that closing removes the listener from the same one, even
        // if use_keyboard has named another in the meantime.
        _listening = keyboard();
        if (_listening != nullptr) {
            _listening->listeners().add(this);
            raise_listener();
        }
        // Raw pads are known by their device ids, none of which is 0: the first connected one.
        _pad = input::system().raw_gamepad(-2);
        if (_pad != nullptr)
            _pad->listeners().add(this);
        _is_active = true;
        // Closing does not empty the stack: a dashboard closed from outside reopens at the menu it
        // showed, while one closed by backing out starts at the root.
        if (_menu_stack.is_empty())
            open_menu(RootId());
    } else {
        if (_listening != nullptr)
            _listening->listeners().remove(this);
        if (_pad != nullptr)
            _pad->listeners().remove(this);
        // The null pointers make raise_listener and the key and button callbacks skip the device
        // once closed.
        _listening = nullptr;
        _pad = nullptr;
        _is_active = false;
    }
}

void Dashboard::raise_listener()
{
    if (_listening == nullptr)
        return;
    core::ListenerList<input::KeyboardListener>& list = _listening->listeners();
    // The priority is compared first, so the repeated calls from each draw and key change the list
    // only when needed. If the listener has not joined the list yet, nothing matches and a later
    // call does the work.
    for (u32 i = 0; i < list.count(); ++i)
        if (list.listener_at(i) == this && list.priority_at(i) != ListenerPriority)
            list.set_priority(this, ListenerPriority);
}

void Dashboard::rebuild_items(u32 menu_id)
{
    _items.clear();
    for (const Entry& e : _entries) {
        if (e.parent.id() != menu_id)
            continue;
        // Read before the push: the 32nd item still fits, the 33rd is refused and reported once,
        // and the walk ends there instead of reporting every further entry.
        const bool full = _items.is_full();
        _items.push_back(e.id.id()); // a full list reports the refusal
        if (full)
            break;
    }
    select(0);
}

void Dashboard::select(u32 index)
{
    _selected_index = index;
    // An index past the end, as in an empty menu, gives id 0, which stands for no selection.
    _selected_id = index < _items.count() ? _items.data()[index] : 0;
}

void Dashboard::open_menu(u32 menu_id)
{
    // Both stacks are checked before either changes, because they must stay equally deep: each
    // selection slot belongs to the menu at the same level.
    if (_menu_stack.is_full() || _selection_stack.is_full()) {
        // Reported by the refused push; nothing else changes.
        _menu_stack.push_back(menu_id);
        _selection_stack.push_back(0);
        return;
    }
    _menu_stack.push_back(menu_id);
    // Saves the parent's selection in its own slot before the new level is pushed. With "A"
    // selected in the root, opening it turns the selections from {0} into {A, 0}; back pops the 0
    // and selects A again.
    if (!_selection_stack.is_empty())
        *_selection_stack.back() = _selected_id;
    _selection_stack.push_back(0);
    rebuild_items(menu_id);
    // A menu without entries is left at once, which puts the parent's items and selection back.
    if (_items.is_empty())
        back();
}

void Dashboard::back()
{
    if (!_menu_stack.is_empty())
        _menu_stack.set_count(_menu_stack.count() - 1);
    if (!_selection_stack.is_empty())
        _selection_stack.set_count(_selection_stack.count() - 1);
    // The last menu is gone. The dashboard is not closed here; run_roles does that when it finds
    // the stack empty.
    if (_menu_stack.is_empty())
        return;
    rebuild_items(*_menu_stack.back());
    if (_selection_stack.is_empty())
        return;
    // rebuild_items has selected the first item, and that stays so when nothing was saved or the
    // saved entry is no longer listed.
    const u32 keep = *_selection_stack.back();
    for (u32 i = 0; i < _items.count(); ++i)
        if (keep != 0 && _items.data()[i] == keep) {
            select(i);
            break;
        }
}

void Dashboard::activate(Entry& e)
{
    switch (e.kind) {
    // The entry's id doubles as the menu id: entries added with this sub-menu's name as their menu
    // have the same hash as parent.
    case Submenu: open_menu(e.id.id()); break;
    case Action:
        if (_handler != nullptr)
            _handler->on_action(_id, e.id.id());
        break;
    case Toggle:
        // The state changes before the call, so a handler that reads the entry sees the new value.
        e.state = e.state == 0 ? 1u : 0u;
        if (_handler != nullptr)
            _handler->on_toggle(_id, e.id.id(), e.state == 1);
        break;
    default: break;
    }
}

bool Dashboard::run_roles(i32 key)
{
    if (has_role(_keys, Back, key)) {
        if (!_menu_stack.is_empty())
            back();
        if (_menu_stack.is_empty()) {
            set_active(false);
            return false;
        }
    }
    // Counted after a possible back, so the moves below work on the list now shown.
    const u32 n = _items.count();
    // Wraps around: with 5 items, previous from index 0 goes to 4, and next from 4 goes to 0. An
    // empty list stays at 0.
    if (has_role(_keys, Previous, key))
        select(n == 0 ? 0 : (_selected_index == 0 || _selected_index >= n ? n - 1 : _selected_index - 1));
    if (has_role(_keys, Next, key))
        select(n == 0 || _selected_index + 1 >= n ? 0 : _selected_index + 1);
    // When no entry has the selected id, this is the placeholder, whose kind matches no case in
    // activate.
    if (has_role(_keys, Activate, key))
        activate(find_entry(_selected_id));
    return true;
}

void Dashboard::on_key_down(i32 key)
{
    (void)key;
    // Nothing is done on the press, but it is still kept from lower listeners, which would
    // otherwise see a press without its release.
    raise_listener();
    if (_listening != nullptr)
        _listening->listeners().request_stop();
}

void Dashboard::on_key_up(i32 key)
{
    // Closing removes the listener: the keyboard is kept for the stop of this walk.
    raise_listener();
    input::Keyboard* kb = _listening;
    const bool ctrl = kb != nullptr && kb->is_key_down(VkControl);
    const bool alt = kb != nullptr && kb->is_key_down(VkMenu);
    const bool shift = kb != nullptr && kb->is_key_down(VkShift);

    if (key == VkTab) {
        // From the initial scheme 1 the Tab key goes to 2, 3 and back to 1. Its code is in none of
        // the schemes, so it plays no role below.
        _cycle_pos = (_cycle_pos + 1) % 3;
        set_key_scheme(_cycle[_cycle_pos]);
    }
    // Shortcuts are tried after the roles and only in the menu open by then; if back has closed
    // the dashboard they are skipped.
    if (run_roles(key) && !_menu_stack.is_empty()) {
        const u32 menu = *_menu_stack.back();
        for (Entry& e : _entries) {
            // Key 0 means no shortcut. The modifiers must match exactly: an entry on F1 alone does
            // not react to ctrl+F1.
            if (e.parent.id() == menu && e.key != 0 && e.key == key && e.ctrl == ctrl && e.alt == alt &&
                e.shift == shift) {
                activate(e);
                // One release runs at most one shortcut. Leaving here also means the loop does not
                // step on through _entries after a handler may have changed them.
                break;
            }
        }
    }
    if (kb != nullptr)
        kb->listeners().request_stop();
}

void Dashboard::on_button_up(i32 button, i32 pad_id)
{
    (void)pad_id;
    if (_pad == nullptr)
        return;
    // The pad's physical buttons of the virtual roles, run as the matching keys of the scheme.
    const struct {
        u32 vb;
        Role role;
    } roles[4] = {
        {input::vb_FaceRight, Back}, {input::vb_Up, Previous}, {input::vb_Down, Next}, {input::vb_FaceDown, Activate}};
    for (const auto& r : roles) {
        if (_pad->physical_button(r.vb) == button) {
            // Passing the role's first key makes the pad work under every scheme. False means the
            // dashboard has closed and _pad is null, so the loop must not go on to read it.
            if (!run_roles(_keys[r.role]))
                return;
        }
    }
}

bool Dashboard::key_name(i32 code, bool ctrl, bool alt, bool shift, char* out, u32 size)
{
    if (out == nullptr || size == 0)
        return false;
    // Cleared before the code is checked, so a caller that ignores the result still has a valid,
    // empty text.
    out[0] = 0;
    char name[8] = {};
    if (code >= 48 && code <= 57)
        std::snprintf(name, sizeof(name), "%c", char(code));
    else if (code >= 112 && code <= 120)
        std::snprintf(name, sizeof(name), "F%d", code - 111);
    else if (code == 32)
        std::snprintf(name, sizeof(name), "Space");
    else if (code >= 65 && code <= 90)
        std::snprintf(name, sizeof(name), "%c", char(code));
    else
        return false;
    // The longest result is "ctrl+alt+shift+Space", 20 characters and the terminator. Codes 112 to
    // 120 give F1 to F9.
    std::snprintf(out, size, "%s%s%s%s", ctrl ? "ctrl+" : "", alt ? "alt+" : "", shift ? "shift+" : "", name);
    return true;
}

void Dashboard::draw()
{
    if (!_is_active)
        return;
    raise_listener();
    using rhi::DbgDraw;
    DbgDraw::use_normal_font();
    i32 x = _origin_x, y = _origin_y;
    const u32 depth = _menu_stack.count();
    char shortcut[32];
    for (u32 level = 0; level < depth; ++level) {
        const u32 menu = _menu_stack.data()[level];
        const bool top = level + 1 == depth;
        // First pass: the widest key, label and option texts of this menu set the columns, so they
        // must be known before a row is drawn.
        i32 n = 0, longest_key = 0, longest_label = 0, longest_option = 0;
        for (const Entry& e : _entries) {
            if (e.parent.id() != menu)
                continue;
            ++n;
            key_name(e.key, e.ctrl, e.alt, e.shift, shortcut, sizeof(shortcut));
            longest_key = std::max(longest_key, i32(std::strlen(shortcut)));
            // Three more characters for the "..." drawn after a sub-menu's label.
            longest_label = std::max(longest_label, i32(std::strlen(e.label.text)) + (e.kind == Submenu ? 3 : 0));
            longest_option = std::max(longest_option, i32(std::strlen(e.option_text())));
        }
        // Texts of 2, 10 and 3 characters give 15 * 7 + 20 + 10 = 135 pixels: 10 after the keys,
        // 10 after the labels and 10 more for an option column. A menu whose entries show no
        // option text leaves that column out.
        const i32 w = (longest_key + longest_label + longest_option) * CharWidth + 20 + (longest_option > 0 ? 10 : 0);
        const i32 h = RowHeight * n;
        DbgDraw::fill_rect_2d(x - 6, y - 10, x + w + 6, y + h + 6, _colours[top ? TopPanel : LowerPanel]);
        const i32 key_col = x + 1;
        // For those texts the labels start at x + 25 and the options at x + 105; each separator
        // stands 5 pixels before its column, in the middle of the gap.
        const i32 label_col = key_col + longest_key * CharWidth + 10;
        const i32 option_col = label_col + longest_label * CharWidth + 10;
        const u32 next_menu = level + 1 < depth ? _menu_stack.data()[level + 1] : 0;
        i32 next_y = y;
        i32 row = y + 1;
        for (const Entry& e : _entries) {
            if (e.parent.id() != menu)
                continue;
            // Only the deepest menu shows a selection, since _selected_id belongs to it alone.
            const bool selected = top && e.id.id() == _selected_id;
            DbgDraw::fill_rect_2d(x, row - 1, x + w, row + 15, _colours[selected ? SelectedRow : RowColour]);
            if (selected)
                DbgDraw::rect_2d(x - 1, row - 2, x + w, row + 15, _colours[Outline]);
            if (key_name(e.key, e.ctrl, e.alt, e.shift, shortcut, sizeof(shortcut)))
                DbgDraw::text_2d(key_col, row, _colours[ShortcutText], "%s", shortcut);
            DbgDraw::line_2d(label_col - 5, row, label_col - 5, row + 15, _colours[Separator]);
            DbgDraw::text_2d(label_col, row, _colours[LabelText], "%s%s", e.label.text, e.kind == Submenu ? "..." : "");
            if (longest_option > 0) {
                DbgDraw::line_2d(option_col - 5, row, option_col - 5, row + 15, _colours[Separator]);
                DbgDraw::text_2d(option_col, row, _colours[OptionText], "%s", e.option_text());
            }
            // The next panel starts level with the row that opened it: the third row has row = y +
            // 37, so it starts at y + 36. If no row matches, it keeps this panel's height on
            // screen.
            if (e.kind == Submenu && next_menu != 0 && e.id.id() == next_menu)
                next_y = row - 1;
            row += RowHeight;
        }
        // A panel reaches 6 pixels beyond its rows on either side, so a step of 12 puts the next
        // one edge to edge with it.
        x += w + 12;
        y = next_y;
    }
}

} // namespace tarnel::dbg
