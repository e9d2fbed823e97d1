/*
 * Runs a program as a set of stages, one of them current, and passes frame updates, drawing, focus
 * loss and input on to that stage. init() sets up the stages before it listens to the devices, and
 * uninit() stops listening before it tears them down. A stage change takes effect at once or, in
 * deferred mode, at the start of a later update(). Each input class stamps the running clock
 * _elapsed, from which last_input_device() finds the latest one.
 */
#include "Core/app/g_Application.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"

namespace tarnel::app {

void Application::StepUpdatable::update(float milliseconds)
{
    const float seconds = milliseconds / 1000.0f;
    // The owner steps first and new pads are picked up next, so the stage steps last with both up
    // to date. _current is read only then, since the owner's step may have switched stages.
    _owner->step(seconds);
    _owner->rescan_gamepads();
    if (_owner->_current != nullptr)
        _owner->_current->step(seconds);
}

Application::Application() : _step(this), _pads(mem::tmp_mem()), _report(mem::tmp_mem()), _frame_times(mem::tmp_mem())
{
    _step.set_priority(0);
    _step.active = 1;
    _step.runs_while_frozen = 1;
}

Application::~Application() = default;

void Application::pre_init()
{
    register_modules();
}

void Application::init()
{
    // Switching is deferred during start-up so that a switch_to() made in init_game() does not
    // enter a stage before its set_up(). The pending mark outlasts the flag's removal at the end,
    // and the first update() can enter the stage.
    _switch_flags |= SwitchDeferred;
    init_game();
    if (_stages.count() == 0)
        log::warning("Application", "no stages added\n");
    for (u32 i = 0; i < StageSlots; ++i) {
        auto* b = _stages.bucket_at(i);
        if (b != nullptr && b->key != 0 && b->value != nullptr)
            b->value->set_up();
    }
    _keyboard = _devices != nullptr ? _devices->keyboard() : nullptr;
    _mouse = _devices != nullptr ? _devices->mouse(0) : nullptr;
    if (_keyboard != nullptr)
        _keyboard->add(this);
    if (_mouse != nullptr)
        _mouse->add(this);
    _default_gamepad = 0;
    _pads.clear();
    rescan_gamepads();
    _elapsed = 0;
    _last_input[0] = _last_input[1] = _last_input[2] = 0;
    _switch_flags &= u8(~SwitchDeferred);
}

void Application::uninit()
{
    if (_keyboard != nullptr)
        _keyboard->remove(this);
    if (_mouse != nullptr)
        _mouse->remove(this);
    _keyboard = nullptr;
    _mouse = nullptr;
    // The pads' listener lists are reached through _devices, so this comes before the stages are
    // torn down and uninit_game() runs; no input is forwarded to a stage after its tear_down().
    remove_gamepad_listeners();
    for (u32 i = 0; i < StageSlots; ++i) {
        auto* b = _stages.bucket_at(i);
        if (b != nullptr && b->key != 0 && b->value != nullptr)
            b->value->tear_down();
    }
    uninit_game();
}

void Application::enter_pending()
{
    _current = _pending;
    // The pending state is cleared before enter() is called, so a deferred switch_to() made inside
    // enter() is kept for a later update instead of being wiped.
    _pending = nullptr;
    _switch_flags &= u8(~SwitchPending);
    _current->enter();
}

void Application::update(float milliseconds)
{
    _elapsed += u32(milliseconds);
    // A busy current stage holds the change back, and the test is repeated on each update until
    // busy drops. The entered stage then gets its first update in this same call.
    if ((_switch_flags & SwitchPending) && (_current == nullptr || !_current->busy) && _pending != nullptr)
        enter_pending();
    frame_hook();
    if (_current != nullptr)
        _current->update(milliseconds);
    if (_perf_tracking)
        _frame_times.push_back(core::core().frame_ms(), 1024);
}

void Application::visualize()
{
    if (_current != nullptr)
        _current->draw();
}

void Application::on_focus_lost()
{
    if (_current != nullptr)
        _current->focus_lost();
}

void Application::end_frame()
{
    profiler::frame_report(&_report);
}

void Application::add_stage(Stage* stage, u32 id)
{
    const u32 key = stage_key(id);
    // The first stage under an id stays and a later one is refused. A null stage is stored all the
    // same and occupies its id, but switch_to() rejects it as invalid.
    if (_stages.find(key) != nullptr) {
        log::warning("Application", "duplicate stage id (%u), ignoring add\n", id);
        return;
    }
    _stages.insert(key, stage);
    if (stage != nullptr)
        stage->owner = this;
}

void Application::switch_to(u32 id)
{
    const auto* b = _stages.find(stage_key(id));
    if (b == nullptr || b->value == nullptr) {
        log::warning("Application", "invalid stage id (%i), ignore switch_to\n", i32(id));
        return;
    }
    // The old stage is left at once in both modes. In deferred mode it remains current, and still
    // receives updates and input, until the pending stage is entered.
    if (_current != nullptr)
        _current->leave();
    if (_switch_flags & SwitchDeferred) {
        _switch_flags |= SwitchPending;
        _pending = b->value;
        return;
    }
    _current = b->value;
    _current->enter();
}

void Application::set_deferred_switching(bool on)
{
    // Turning deferral off does not drop a change that is already pending; update() tests only the
    // pending mark.
    _switch_flags = on ? u8(_switch_flags | SwitchDeferred) : u8(_switch_flags & ~SwitchDeferred);
}

void Application::set_default_gamepad(u32 device)
{
    _default_gamepad = device;
    log::note("game.Application", "default-gamepad set to {%08X}\n", device);
    on_default_gamepad_changed(device);
    if (_current != nullptr)
        _current->default_gamepad_changed(device);
}

void Application::set_sticks_as_buttons(bool on)
{
    _switch_flags = on ? u8(_switch_flags | SticksAsButtons) : u8(_switch_flags & ~SticksAsButtons);
}

Application::KnownPad* Application::known_pad(u32 device)
{
    for (u32 i = 0; i < _pads.count(); ++i)
        if (_pads[i].device == device)
            return &_pads[i];
    return nullptr;
}

bool Application::read_gamepad(u32 device, GamepadReading* out) const
{
    return _devices != nullptr && _devices->read_gamepad(device, out);
}

void Application::rescan_gamepads()
{
    if (_devices == nullptr)
        return;
    u32 ids[MaxGamepads];
    const u32 n = _devices->gamepads(ids, MaxGamepads);
    // Runs on every step, so pads already known are skipped, or the application would be added to
    // their lists again. A pad without a list is not recorded and is tried again on the next step.
    for (u32 i = 0; i < n && i < MaxGamepads; ++i) {
        if (known_pad(ids[i]) != nullptr)
            continue;
        input::GamepadListeners* listeners = _devices->gamepad(ids[i]);
        if (listeners == nullptr)
            continue;
        listeners->add(this);
        _pads.push_back(KnownPad{ids[i], 0});
        // With automatic choice on, the first new pad becomes the default, and only while none is
        // set; 0 stands for none.
        if (_default_gamepad == 0 && _auto_default_gamepad)
            set_default_gamepad(ids[i]);
    }
}

void Application::remove_gamepad_listeners()
{
    // The list of each pad is looked up again instead of being stored, and a pad for which the
    // devices give none is passed over.
    if (_devices != nullptr)
        for (u32 i = 0; i < _pads.count(); ++i)
            if (input::GamepadListeners* listeners = _devices->gamepad(_pads[i].device))
                listeners->remove(this);
    _pads.clear();
}

u32 Application::last_input_device() const
{
    u32 best = InputKeyboard;
    // A later class wins only with a strictly greater stamp, so right after init(), with all three
    // at 0, the answer is InputKeyboard.
    for (u32 k = 1; k < 3; ++k)
        if (_last_input[k] > _last_input[best])
            best = k;
    return best;
}

void Application::begin_perf_tracking()
{
    _perf_tracking = true;
    _frame_times.clear();
}

u32 Application::perf_band(float frame_ms)
{
    // Compares in whole microseconds: 10 ms becomes 10000 and falls in band 0, 20 ms becomes 20000
    // and falls in band 1, 40 ms becomes 40000 and falls in band 2.
    const i64 d = i64(double(frame_ms) * 1000.0);
    if (d <= 16665)
        return 0;
    if (d <= 33333)
        return 1;
    return 2;
}

void Application::print_perf_summary() const
{
    u32 bands[3] = {};
    for (const float t : _frame_times)
        ++bands[perf_band(t)];
    const u32 green = bands[0];
    const u32 yellow = bands[1];
    const u32 red = bands[2];
    const u32 n = _frame_times.count();
    // Turns a count into a percentage: with 200 frames the scale is 0.5, so 50 yellow frames print
    // as 25.00. Without frames it is 0, which avoids a division by zero.
    const double scale = n > 0 ? 100.0 / double(n) : 0.0;
    log::print_local("perf tracking summary (%u frames):\n", n);
    log::print_local("  green  (16ms or less)  = %u (%.2f %%)\n", green, green * scale);
    log::print_local("  yellow (16ms - 33ms)   = %u (%.2f %%)\n", yellow, yellow * scale);
    log::print_local("  red    (33ms or more)  = %u (%.2f %%)\n", red, red * scale);
}

void Application::on_key_down(i32 key)
{
    _last_input[InputKeyboard] = _elapsed;
    if (_current != nullptr)
        _current->key_down(key);
}

void Application::on_key_up(i32 key)
{
    _last_input[InputKeyboard] = _elapsed;
    if (_current != nullptr)
        _current->key_up(key);
}

void Application::on_button_down(i32 button)
{
    _last_input[InputMouse] = _elapsed;
    if (_current != nullptr)
        _current->mouse_button_down(button);
}

void Application::on_button_up(i32 button)
{
    _last_input[InputMouse] = _elapsed;
    if (_current != nullptr)
        _current->mouse_button_up(button);
}

void Application::on_move(const Vector2& delta, u32 elapsed)
{
    _last_input[InputMouse] = _elapsed;
    if (_current != nullptr)
        _current->mouse_move(delta.x, delta.y, elapsed);
}

void Application::on_wheel(float steps, u32 elapsed)
{
    _last_input[InputMouse] = _elapsed;
    if (_current != nullptr)
        _current->mouse_event(steps, elapsed);
}

void Application::on_button_down(i32 button, i32 pad_id)
{
    _last_input[InputGamepad] = _elapsed;
    const u32 device = u32(pad_id);
    GamepadReading pad;
    // While no default is set, a press of the pad's own start or lower face button claims the
    // role. The stage hears of the new default before it receives the press itself.
    if (_default_gamepad == 0 && read_gamepad(device, &pad) &&
        (button == pad.buttons[input::vb_Start] || button == pad.buttons[input::vb_FaceDown]))
        set_default_gamepad(device);
    if (_current != nullptr)
        _current->button_down(device, button);
}

void Application::on_button_up(i32 button, i32 pad_id)
{
    _last_input[InputGamepad] = _elapsed;
    if (_current != nullptr)
        _current->button_up(u32(pad_id), button);
}

namespace {

// Indexed by direction (0 up, 1 right, 2 down, 3 left), so the order here has to follow that
// numbering and not the order of the enum.
constexpr u32 kPadDirectionButtons[4] = {input::vb_Up, input::vb_Right, input::vb_Down, input::vb_Left};

} // namespace

void Application::on_direction_down(i32 direction, i32 pad_id)
{
    const u32 device = u32(pad_id);
    GamepadReading pad;
    const bool known = read_gamepad(device, &pad);
    const bool arrow = direction >= 0 && direction < 4;
    const i32 button = known && arrow ? pad.buttons[kPadDirectionButtons[direction]] : 0;
    // A pad that reports its direction pad as these buttons too has forwarded the press already.
    const bool held = known && arrow && button >= 0 && button < 32 && (pad.held & (1u << button)) != 0;
    if (!held) {
        // Remembers which directions were forwarded from here, one bit each: right is direction 1
        // and sets bit value 2. on_direction_up() passes on a known pad's release only if its bit
        // is set, so presses and releases stay paired.
        if (KnownPad* p = known_pad(device); p != nullptr && arrow)
            p->forwarded = u8(p->forwarded | (1u << direction));
        if (_current != nullptr)
            _current->button_down(device, button);
    }
    _last_input[InputGamepad] = _elapsed;
}

void Application::on_direction_up(i32 direction, i32 pad_id)
{
    const u32 device = u32(pad_id);
    const bool arrow = direction >= 0 && direction < 4;
    // Only the releases of the presses forwarded as directions: a pad's buttons release their own.
    if (KnownPad* p = known_pad(device); p != nullptr && arrow) {
        if ((p->forwarded & (1u << direction)) == 0)
            return;
        // The bit is cleared before forwarding, so a repeated release of the same direction stops
        // at the check above.
        p->forwarded = u8(p->forwarded & ~(1u << direction));
    }
    GamepadReading pad;
    const i32 button = arrow && read_gamepad(device, &pad) ? pad.buttons[kPadDirectionButtons[direction]] : 0;
    if (_current != nullptr)
        _current->button_up(device, button);
}

void Application::on_stick(i32 stick, const Vector2& change, u32 elapsed, i32 pad_id)
{
    (void)stick;
    (void)change;
    (void)elapsed;
    _last_input[InputGamepad] = _elapsed;
    const u32 device = u32(pad_id);
    GamepadReading pad;
    if (_current == nullptr || (_switch_flags & SticksAsButtons) == 0 || !read_gamepad(device, &pad))
        return;
    bool up = false, down = false, left = false, right = false;
    for (u32 s = 0; s < 2; ++s) {
        const float x0 = _previous_sticks[s][0], y0 = _previous_sticks[s][1];
        const float x1 = pad.sticks[s][0], y1 = pad.sticks[s][1];
        // Only the crossing of the threshold counts, so a stick held over sends one press and must
        // come back within it before it can send another. Negative y is up, and both sticks feed
        // the same four results, giving at most one press per direction in a call.
        up = up || (y0 > -StickPress && y1 < -StickPress);
        down = down || (y0 < StickPress && y1 > StickPress);
        left = left || (x0 > -StickPress && x1 < -StickPress);
        right = right || (x0 < StickPress && x1 > StickPress);
    }
    if (up)
        _current->button_down(device, pad.buttons[input::vb_Up]);
    if (down)
        _current->button_down(device, pad.buttons[input::vb_Down]);
    if (left)
        _current->button_down(device, pad.buttons[input::vb_Left]);
    if (right)
        _current->button_down(device, pad.buttons[input::vb_Right]);
    // The positions are stored after the comparison; storing them earlier would make old and new
    // equal, and no crossing would be found.
    for (u32 s = 0; s < 2; ++s) {
        _previous_sticks[s][0] = pad.sticks[s][0];
        _previous_sticks[s][1] = pad.sticks[s][1];
    }
}

} // namespace tarnel::app
