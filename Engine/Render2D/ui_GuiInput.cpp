/*
 * Turns device events into one State record that is handed out once per frame. Listener calls
 * write buttons and keys through tap_set, while update polls modifiers, pads and sticks and runs
 * the pointer timer. The module functions share a single adapter, and all device access goes
 * through devices(), so a replacement set there is used from the next call on. gui_input_update
 * keeps a fixed order: update, copy the record, then frame_taken, which lets go of presses the
 * copy has already shown.
 */
#include "Engine/Render2D/ui_GuiInput.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Driver/Input/input_System.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace tarnel::ui {

namespace {

GuiInput::Devices& default_devices()
{
    static GuiInput::Devices devices;
    return devices;
}

// Not owned: an object put here must outlive its use or be replaced first. Swapping it does not
// move the listeners that start registered with the former devices.
GuiInput::Devices* g_devices = nullptr;
std::unique_ptr<GuiInput> g_adapter;

// One rule of the stick crossing: set (1), clear (0) or nothing (-1), from the previous and the
// current value of both sticks on one axis. Negative is the low direction (up, left).
i32 stick_crossing(float pa, float a, float pb, float b, bool low)
{
    const float t = GuiInput::StickThreshold;
    if (low) {
        // On the low side, going from -0.5 to -0.9 passes -0.8 and sets the button. Setting is
        // tested for both sticks before clearing, so a press on one wins over a release on the
        // other in the same step.
        if (pa > -t && a < -t)
            return 1;
        if (pb > -t && b < -t)
            return 1;
        if (pa < -t && a > -t)
            return 0;
        if (pb < -t && b > -t)
            return 0;
    } else {
        if (pa < t && a > t)
            return 1;
        if (pb < t && b > t)
            return 1;
        if (pa > t && a < t)
            return 0;
        if (pb > t && b < t)
            return 0;
    }
    return -1;
}

} // namespace

i32 truncate_pixel(float v)
{
    // NaN is the only value unequal to itself. It and the limits below are dealt with before the
    // cast, because converting a float outside the integer's range is undefined in C++.
    if (!(v == v))
        return 0;
    if (v > 1.0e9f)
        return 1000000000;
    if (v < -1.0e9f)
        return -1000000000;
    return i32(v);
}

// ---- Devices

input::Keyboard* GuiInput::Devices::keyboard()
{
    return input::system().keyboard(0);
}
input::Mouse* GuiInput::Devices::mouse()
{
    return input::system().mouse(0);
}
input::TouchPanel* GuiInput::Devices::touch_panel()
{
    return input::system().touch_panel(0);
}
u32 GuiInput::Devices::pad_ids(u32* out, u32 capacity)
{
    return input::system().raw_gamepads(out, capacity);
}
input::Gamepad* GuiInput::Devices::pad(i32 id)
{
    return input::system().raw_gamepad(id);
}
void GuiInput::Devices::client_size(i32* width, i32* height)
{
    core::core().client_size(1, width, height);
}

void GuiInput::set_devices(Devices* devices)
{
    g_devices = devices;
}
GuiInput::Devices& GuiInput::devices()
{
    return g_devices ? *g_devices : default_devices();
}

// ---- The adapter

GuiInput::GuiInput() = default;

void GuiInput::start()
{
    _flags &= ~(FlagCursorSet | FlagMouseIgnored | FlagStickNavigation);
    Devices& dev = devices();
    if (input::Mouse* m = dev.mouse())
        m->listeners().add(static_cast<input::MouseListener*>(this));
    if (input::Keyboard* k = dev.keyboard())
        k->listeners().add(static_cast<input::KeyboardListener*>(this));
    if (input::TouchPanel* t = dev.touch_panel())
        t->add(static_cast<input::TouchListener*>(this));
    i32 w = 0, h = 0;
    dev.client_size(&w, &h);
    _cursor = Vector2(float(w) * 0.5f, float(h) * 0.5f);
    _touch_id = -1;
    // Starts with the full timeout, so the pointer counts as in use right after a start, before
    // any mouse event.
    _pointer_timer = _pointer_timeout;
    std::memset(_state.key, 0, sizeof(_state.key));
    std::memset(_state.pad, 0, sizeof(_state.pad));
    refresh_pads();
}

// A pad's index is its place in four parallel lists: map, id and the previous values of both
// sticks. New pads are only appended, so an index stays valid once given.
void GuiInput::refresh_pads()
{
    Devices& dev = devices();
    u32 ids[64];
    const u32 n = dev.pad_ids(ids, 64);
    for (u32 i = 0; i < n && i < 64; ++i) {
        // A known pad is skipped, which also keeps this listener from being added to it a second
        // time.
        if (pad_index(i32(ids[i])) >= 0)
            continue;
        input::Gamepad* pad = dev.pad(i32(ids[i]));
        if (pad == nullptr)
            continue;
        const ButtonMap empty;
        if (_button_maps.push_back(empty) < 0)
            continue;
        if (_pad_ids.push_back(ids[i]) < 0 || _stick0_prev.push_back(Vector2()) < 0 ||
            _stick1_prev.push_back(Vector2()) < 0) {
            // Keep the four lists of equal length when memory runs out.
            _button_maps.resize(_pad_ids.count());
            _pad_ids.resize(_button_maps.count());
            _stick0_prev.resize(_pad_ids.count());
            _stick1_prev.resize(_pad_ids.count());
            continue;
        }
        pad->listeners().add(static_cast<input::GamepadListener*>(this));
        ButtonMap& map = _button_maps[_button_maps.count() - 1];
        for (u32 vb = input::vb_FaceDown; vb <= input::vb_Start; ++vb) {
            // A pad without a physical button for vb (negative number) maps nothing: key 0 is
            // the table's empty slot.
            const i32 physical = pad->physical_button(vb);
            if (physical < 0 || u32(physical) >= input::Gamepad::ButtonCount)
                continue;
            map.insert(u32(physical) + 1, vb);
        }
    }
}

void GuiInput::update(float seconds)
{
    Devices& dev = devices();
    if (input::Keyboard* k = dev.keyboard()) {
        // Modifiers are polled rather than gathered from events, so they match the keyboard at
        // this moment. Without a keyboard the last value stays.
        u8 m = 0;
        if (k->is_key_down(17))
            m |= ModCtrl;
        if (k->is_key_down(16))
            m |= ModShift;
        if (k->is_key_down(18))
            m |= ModAlt;
        _state.modifiers = m;
    }
    refresh_pads();
    // With no pad known the pointer is always active and the timer stands still, as this returns
    // before the countdown.
    if (_pad_ids.count() == 0) {
        _state.pointer_active |= 1;
        return;
    }
    if (_flags & FlagStickNavigation) {
        for (u32 i = 0; i < _pad_ids.count(); ++i) {
            input::Gamepad* pad = dev.pad(i32(_pad_ids[i]));
            const Vector2 p0 = _stick0_prev[i];
            const Vector2 p1 = _stick1_prev[i];
            // A pad that can't be reached repeats its previous values, so no crossing is seen and
            // its buttons stay as they were.
            const Vector2 s0 = pad ? Vector2(pad->stick_axis(0, 0), pad->stick_axis(0, 1)) : p0;
            const Vector2 s1 = pad ? Vector2(pad->stick_axis(1, 0), pad->stick_axis(1, 1)) : p1;
            const struct {
                u32 vb;
                bool vertical;
                bool low;
            } rules[4] = {{input::vb_Up, true, true},
                          {input::vb_Down, true, false},
                          {input::vb_Left, false, true},
                          {input::vb_Right, false, false}};
            for (const auto& r : rules) {
                const i32 change = r.vertical ? stick_crossing(p0.y, s0.y, p1.y, s1.y, r.low)
                                              : stick_crossing(p0.x, s0.x, p1.x, s1.x, r.low);
                // -1 leaves the entry alone, so a direction set by a button event is not wiped on
                // every update by a resting stick. All pads write to the same four entries.
                if (change >= 0)
                    _state.pad[r.vb] = u8(change);
            }
            // Stored only after all four rules have compared old and new; the next update measures
            // its crossings from here.
            _stick0_prev[i] = s0;
            _stick1_prev[i] = s1;
        }
    }
    // Touch handlers set the timer to -1, so the pointer goes inactive at the next update. A mouse
    // event puts the full timeout back.
    _pointer_timer -= seconds;
    const bool active = dev.mouse() != nullptr && _pointer_timer > 0.0f;
    _state.pointer_active = u8((_state.pointer_active & ~1u) | (active ? 1u : 0u));
}

// A press and release between two frames runs like this: down sets the value to 1 and the tap to
// 1; up finds the press unseen, keeps the value and makes the tap 3; after the frame's copy,
// tap_taken clears both. A release after a frame has seen the press clears the value at once.
void GuiInput::tap_set(u8* value, u8* tap, u8 down)
{
    if (down != 0) {
        *value = down;
        *tap = TapUnseen;
    } else if ((*tap & TapUnseen) != 0) {
        *tap |= TapReleaseHeld;
    } else {
        *value = 0;
        *tap = 0;
    }
}

void GuiInput::tap_taken(u8* values, u8* taps, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        if ((taps[i] & TapReleaseHeld) != 0)
            values[i] = 0;
        taps[i] = 0;
    }
}

void GuiInput::frame_taken()
{
    tap_taken(_state.mouse, _mouse_taps, 3);
    tap_taken(_state.key, _key_taps, KeyCount);
    tap_taken(_state.pad, _pad_taps, PadCount);
}

void GuiInput::state(State* out) const
{
    if (out)
        *out = _state;
}

// Replaces the whole record, buttons included, so a caller that wants to move only the cursor must
// read the current state first, as warp_to does.
void GuiInput::set_state(const State& in)
{
    _state = in;
    _cursor = Vector2(float(in.cursor_x), float(in.cursor_y));
    input::Mouse* m = devices().mouse();
    if (m != nullptr && m->mode() == 1) {
        // Set before the cursor is moved, so the move event this causes is recognised even if it
        // arrives during the call, and is not taken for the user's hand on the mouse.
        _flags |= FlagCursorSet;
        m->set_cursor_position(_cursor);
    }
}

i32 GuiInput::pad_index(i32 pad_id) const
{
    for (u32 i = 0; i < _pad_ids.count(); ++i)
        if (_pad_ids[i] == u32(pad_id))
            return i32(i);
    return -1;
}

i32 GuiInput::mapped_button(i32 pad_id, i32 button) const
{
    const i32 i = pad_index(pad_id);
    if (i < 0 || button < 0 || u32(button) >= input::Gamepad::ButtonCount)
        return -1;
    const ButtonMap::Bucket* b = _button_maps[u32(i)].find(u32(button) + 1);
    return (b != nullptr && b->value < PadCount) ? i32(b->value) : -1;
}

// ---- Device events

void GuiInput::set_mouse_button(i32 button, u8 down)
{
    if (_flags & FlagMouseIgnored)
        return;
    if (button >= 0 && button < 3)
        tap_set(&_state.mouse[button], &_mouse_taps[button], down);
    // Runs for buttons beyond the three stored ones too: they have no entry in the record but
    // still show that the mouse is in use.
    _pointer_timer = _pointer_timeout;
}

void GuiInput::on_mouse_down(i32 button)
{
    set_mouse_button(button, 1);
}
void GuiInput::on_mouse_up(i32 button)
{
    set_mouse_button(button, 0);
}

void GuiInput::on_mouse_move(float dx, float dy)
{
    if (_flags & FlagMouseIgnored)
        return;
    input::Mouse* m = devices().mouse();
    // In mode 1 the mouse gives the position itself; otherwise the deltas are added up. The sum is
    // kept as a float, so slow moves are not lost: three steps of 0.4 make 1.2, pixel 1.
    if (m != nullptr && m->mode() == 1) {
        _cursor = m->cursor_position();
    } else {
        _cursor.x += dx;
        _cursor.y += dy;
    }
    _state.cursor_x = truncate_pixel(_cursor.x);
    _state.cursor_y = truncate_pixel(_cursor.y);
    // A move caused by set_state does not restart the timer. The flag covers one event only and is
    // dropped right after.
    if (!(_flags & FlagCursorSet))
        _pointer_timer = _pointer_timeout;
    _flags &= ~FlagCursorSet;
}

void GuiInput::set_key(i32 vk, u8 down)
{
    // The cast makes negative codes huge, so a single upper bound rejects them as well.
    const u32 key = u32(vk);
    if (!(key < (sizeof(_state.key) / sizeof(_state.key[0])))) {
        core::report_assertion("key < (sizeof(_state.key)/sizeof(_state.key[0]))", "", "_gui", down ? 243 : 248, false);
        return;
    }
    tap_set(&_state.key[key], &_key_taps[key], down);
}

void GuiInput::on_key_down(i32 vk)
{
    set_key(vk, 1);
}
void GuiInput::on_key_up(i32 vk)
{
    set_key(vk, 0);
}

void GuiInput::set_pad_button(i32 button, i32 pad_id, u8 down)
{
    // -1 for an unknown pad or an unmapped button, which the next test drops.
    const i32 vb = mapped_button(pad_id, button);
    if (vb >= 0 && u32(vb) < PadCount)
        tap_set(&_state.pad[vb], &_pad_taps[vb], down);
}

void GuiInput::on_pad_button_down(i32 button, i32 pad_id)
{
    set_pad_button(button, pad_id, 1);
}
void GuiInput::on_pad_button_up(i32 button, i32 pad_id)
{
    set_pad_button(button, pad_id, 0);
}

void GuiInput::set_direction(i32 direction, u8 down)
{
    // Indexed by direction, clockwise from up: direction 1 gives vb_Right. The pad id plays no
    // part, so every pad drives the same four buttons.
    static constexpr u32 kDirectionButtons[4] = {input::vb_Up, input::vb_Right, input::vb_Down, input::vb_Left};
    if (direction >= 0 && direction < 4)
        tap_set(&_state.pad[kDirectionButtons[direction]], &_pad_taps[kDirectionButtons[direction]], down);
}

void GuiInput::on_pad_direction_down(i32 direction, i32 pad_id)
{
    (void)pad_id;
    set_direction(direction, 1);
}

void GuiInput::on_pad_direction_up(i32 direction, i32 pad_id)
{
    (void)pad_id;
    set_direction(direction, 0);
}

void GuiInput::set_cursor_from_touch(u32 id)
{
    input::TouchPanel* panel = devices().touch_panel();
    input::TouchPoint point{};
    // If the panel no longer has the point, the cursor stays where it was.
    if (panel == nullptr || !panel->find_point(id, &point))
        return;
    i32 w = 0, h = 0;
    devices().client_size(&w, &h);
    // Touch points are fractions of the window: 0.5 on a width of 1280 gives pixel 640.
    _state.cursor_x = truncate_pixel(point.x * float(w));
    _state.cursor_y = truncate_pixel(point.y * float(h));
}

void GuiInput::on_touch_began(u32 id)
{
    // The free-slot key is no touch.
    if (id == input::TouchPanel::FreeKey)
        return;
    // The first touch acts as the left mouse button until it ends; further touches don't move the
    // cursor or press anything, though they still switch the pointer off.
    if (_touch_id == -1) {
        _touch_id = i32(id);
        _state.mouse[0] = 1;
        set_cursor_from_touch(id);
    }
    _pointer_timer = -1.0f;
}

void GuiInput::on_touch_moved(u32 id, float dx, float dy)
{
    (void)dx;
    (void)dy;
    if (_touch_id == -1 || u32(_touch_id) != id)
        return;
    set_cursor_from_touch(id);
    _pointer_timer = -1.0f;
}

void GuiInput::on_touch_ended(u32 id)
{
    // Only the end of the driving touch releases the button; after that the next new touch can
    // take over.
    if (_touch_id == -1 || u32(_touch_id) != id)
        return;
    _touch_id = -1;
    _state.mouse[0] = 0;
}

// ---- Module functions

void gui_input_start()
{
    // Later starts keep the same adapter, so devices never hold a listener that has been replaced.
    if (!g_adapter)
        g_adapter = std::make_unique<GuiInput>();
    g_adapter->start();
}

void gui_input_set_disabled(bool disabled)
{
    if (g_adapter)
        g_adapter->set_flag(GuiInput::FlagMouseIgnored, disabled);
}

void gui_input_set_stick_navigation(bool on)
{
    if (g_adapter)
        g_adapter->set_flag(GuiInput::FlagStickNavigation, on);
}

void gui_input_state(GuiInput::State* out)
{
    if (out == nullptr)
        return;
    if (g_adapter)
        g_adapter->state(out);
    else
        *out = GuiInput::State();
}

void gui_input_update(float seconds, GuiInput::State* out)
{
    if (g_adapter)
        g_adapter->update(seconds);
    // The copy must lie between update and frame_taken: earlier it would miss this frame's sticks
    // and modifiers, later it would lose short taps. gui_input_state alone uses up no taps, so it
    // can be called at any time in between.
    gui_input_state(out);
    if (g_adapter)
        g_adapter->frame_taken();
}

void gui_input_set_state(const GuiInput::State& in)
{
    if (g_adapter)
        g_adapter->set_state(in);
}

} // namespace tarnel::ui
