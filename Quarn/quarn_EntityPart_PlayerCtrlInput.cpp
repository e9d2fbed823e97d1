// The player-control part's input: key and gamepad handlers, the mouse position, the touch
// records and zones, the touch steering and the view-relative stick direction.
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlHelpers.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Driver/Input/input_Keyboard.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::quarn {

using playerctrl::num;

// Passing also proves that _cfg is set, which the key handlers rely on when they read it. A
// missing clock op counts as a running clock. The mouse and touch handlers make their own tests
// and do not look at the clock.
bool PlayerCtrlPart::gate() const
{
    if (_cfg == nullptr || (_flags & FlagInputBlocked))
        return false;
    const PlayerCtrlOps& s = player_ctrl_ops();
    return !(s.clock_frozen != nullptr && s.clock_frozen());
}

bool PlayerCtrlPart::held(input::Keyboard* k, Binding a, Binding b) const
{
    // A negative binding means no key. It has to be ruled out before the cast, which would turn -1
    // into a huge key number.
    return (_keys[a] >= 0 && k->is_key_down(u32(_keys[a]))) || (_keys[b] >= 0 && k->is_key_down(u32(_keys[b])));
}

void PlayerCtrlPart::on_key_down(i32 key)
{
    if (!gate())
        return;
    // The tests are independent, not a chain, so a key bound to several actions triggers each of
    // them.
    if (key_is(key, KeyGlide, KeyGlide2))
        activate_glide();
    if (key_is(key, KeyJump, KeyJump2) && (_cfg->movement.auto_advance || !key_is(key, KeyForward, KeyForward2)))
        activate_jump();
    if (key_is(key, KeyBrake, KeyBrake2) && !_cfg->movement.slowdown_enabled)
        activate_brake();
}

// Uses the same conditions as the press, so a key that was not allowed to start an action cannot
// end one. A release dropped by the gate leaves the action to end by its own max_duration.
void PlayerCtrlPart::on_key_up(i32 key)
{
    if (!gate())
        return;
    if (key_is(key, KeyGlide, KeyGlide2))
        deactivate_glide(true);
    if (key_is(key, KeyJump, KeyJump2) && (_cfg->movement.auto_advance || !key_is(key, KeyForward, KeyForward2)))
        deactivate_jump(true);
    if (key_is(key, KeyBrake, KeyBrake2) && !_cfg->movement.slowdown_enabled)
        deactivate_brake();
}

namespace {

// The physical button of a logical one on that pad; -1 without a pad.
i32 pad_button(input::Gamepad* pad, i32 logical)
{
    return pad != nullptr ? pad->physical_button(u32(logical)) : -1;
}

} // namespace

void PlayerCtrlPart::on_gamepad_button_down(i32 button, i32 pad_id)
{
    if (!gate())
        return;
    const PlayerCtrlOps& s = player_ctrl_ops();
    input::Gamepad* pad = s.gamepad != nullptr ? s.gamepad(pad_id) : nullptr;
    if (pad == nullptr)
        return;
    // The bindings hold logical buttons but the event brings a physical one, so each binding is
    // translated for this pad before the comparison.
    if (pad_button(pad, _keys[PadGlide]) == button)
        activate_glide();
    if (pad_button(pad, _keys[PadJump]) == button)
        activate_jump();
    if (pad_button(pad, _keys[PadBrake]) == button)
        activate_brake();
}

void PlayerCtrlPart::on_gamepad_button_up(i32 button, i32 pad_id)
{
    if (!gate())
        return;
    const PlayerCtrlOps& s = player_ctrl_ops();
    input::Gamepad* pad = s.gamepad != nullptr ? s.gamepad(pad_id) : nullptr;
    if (pad == nullptr)
        return;
    if (pad_button(pad, _keys[PadGlide]) == button)
        deactivate_glide(true);
    if (pad_button(pad, _keys[PadJump]) == button)
        deactivate_jump(true);
    if (pad_button(pad, _keys[PadBrake]) == button)
        deactivate_brake();
}

void PlayerCtrlPart::on_mouse_move(f32 x, f32 y, u32)
{
    // Nothing here reads _cfg, so the position is also kept up to date without a description or
    // with the clock frozen.
    if (_flags & FlagInputBlocked)
        return;
    _mouse_pos = Vector2(x, y);
}

void PlayerCtrlPart::client_size(f32& w, f32& h) const
{
    // The size used when there is no client_size op.
    i32 iw = 640, ih = 480;
    const PlayerCtrlOps& s = player_ctrl_ops();
    if (s.client_size != nullptr)
        s.client_size(&iw, &ih);
    w = f32(iw);
    h = f32(ih);
}

void PlayerCtrlPart::on_touch_began(u32 id)
{
    if (_cfg == nullptr || (_flags & FlagInputBlocked))
        return;
    // A touch of a device without a panel has no position to record.
    const PlayerCtrlOps& s = player_ctrl_ops();
    input::TouchPanel* panel = s.touch_panel != nullptr ? s.touch_panel(touch_device(id)) : nullptr;
    if (panel == nullptr)
        return;
    input::TouchPoint point{};
    // A point the panel cannot find is recorded at the origin instead of being dropped, so that
    // later moves and the end still find a record with this id.
    if (!panel->find_point(id, &point)) {
        point.x = 0.0f;
        point.y = 0.0f;
    }
    f32 w = 0.0f, h = 0.0f;
    client_size(w, h);
    Touch t;
    t.id = id;
    // Panel positions are fractions of the client area and records hold pixels: 0.5 on a client
    // 640 wide becomes 320.
    t.current = Vector2(point.x * w, point.y * h);
    t.start = t.current;
    if (_touches.push_back(t, 8) < 0) {
        log::error(Channel, "out of memory for a touch record, ignoring the touch\n");
        return;
    }
    // Comes after the record is stored, so a listener of the jump event already finds the touch in
    // the list.
    if (touch_zone(t.current) == 3)
        activate_jump();
}

void PlayerCtrlPart::on_touch_ended(u32 id)
{
    if (_cfg == nullptr || (_flags & FlagInputBlocked))
        return;
    for (u32 i = 0; i < _touches.count(); ++i) {
        if (_touches[i].id != id)
            continue;
        // The start decides, not the current position: a finger that slid out of the middle zone
        // still ends the jump or glide it began.
        if (touch_zone(_touches[i].start) == 3) {
            if (is_gliding())
                deactivate_glide(true);
            if (is_jumping())
                deactivate_jump(true);
        }
        // The index again: a listener of the events above may have changed the list.
        for (u32 k = 0; k < _touches.count(); ++k)
            if (_touches[k].id == id) {
                _touches.erase(k, 1u);
                break;
            }
        return;
    }
}

void PlayerCtrlPart::on_touch_moved(u32 id, float dx, float dy)
{
    if (_cfg == nullptr || (_flags & FlagInputBlocked))
        return;
    for (u32 i = 0; i < _touches.count(); ++i) {
        if (_touches[i].id != id)
            continue;
        f32 w = 0.0f, h = 0.0f;
        client_size(w, h);
        Touch& t = _touches[i];
        t.current = Vector2(t.current.x + dx * w, t.current.y + dy * h);
        // y grows downward, so a negative difference is an upward swipe: from y = 450 the glide
        // starts below 430. Later moves pass this test again, but activate_glide returns early
        // while gliding.
        if (touch_zone(t.start) == 3 && t.current.y - t.start.y < -20.0f && can_glide())
            activate_glide();
    }
}

// Returns 1 for the left strip, 2 for the right, 3 for the middle and 0 for anywhere else; _cfg
// must be set. With the defaults on 640 x 480 the edges are top 384, left 256 and right 384, so
// (100, 400) gives 1, (320, 400) gives 3 and (600, 400) gives 2. A point exactly on an edge, such
// as x = 256, gives 0.
i32 PlayerCtrlPart::touch_zone(const Vector2& p) const
{
    f32 w = 0.0f, h = 0.0f;
    client_size(w, h);
    const f32 height = num(_cfg->touch.ctrl_zone.height);
    const f32 width = num(_cfg->touch.ctrl_zone.move_width);
    const f32 top = h - height * h;
    const f32 left = width * w;
    const f32 right = (1.0f - width) * w;
    if (!(p.y > top))
        return 0;
    if (p.x < left)
        return 1;
    if (p.x > right)
        return 2;
    if (left < p.x && p.x < right)
        return 3;
    return 0;
}

bool PlayerCtrlPart::touch_steering(f32& steering) const
{
    if (!(num(_cfg->touch.ctrl_zone.move_width) < 0.5f))
        core::report_assertion("_cfg->touch.ctrl_zone.move_width < 0.5f", "", "quarn_EntityPart_PlayerCtrl", 1586,
                               false);
    // The first record in a side strip wins, so with a finger on each side the earlier one in the
    // list steers. The current position counts, so sliding into a strip steers too. Without a
    // match, steering keeps the caller's value.
    for (const Touch& t : _touches) {
        const i32 zone = touch_zone(t.current);
        if (zone == 1) {
            steering = -1.0f;
            return true;
        }
        if (zone == 2) {
            steering = 1.0f;
            return true;
        }
    }
    return false;
}

void PlayerCtrlPart::stick_direction(Vector2& out, u32 stick, f32 dead_zone) const
{
    // Cleared first, so a caller without a pad gets no direction instead of an old one.
    out = Vector2(0.0f, 0.0f);
    const PlayerCtrlOps& s = player_ctrl_ops();
    input::Gamepad* pad = s.gamepad != nullptr ? s.gamepad(-2) : nullptr;
    if (pad == nullptr)
        return;
    // Without a camera the stick is taken relative to the part's own facing.
    const Vector3 forward = _camera != nullptr ? _camera->get_direction() : _facing;
    Matrix4 basis;
    Matrix4::from_forward_up(basis, forward, Vector3(0.0f, 1.0f, 0.0f));
    const Vector2 v = pad->apply_dead_zone(stick, dead_zone);
    // Stick y is negated to become z before the camera basis turns the vector into world space.
    // The result keeps world x and z, so out.y is a z value, not a height.
    const Vector3 w = basis.rotate_vector3(Vector3(v.x, 0.0f, -v.y));
    out = Vector2(w.x, w.z);
}

} // namespace tarnel::quarn
