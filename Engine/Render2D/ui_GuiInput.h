// ui::GuiInput: the GUI input adapter. It listens to mouse 0, the keyboard, every raw gamepad and
// the touch panel and folds their events into one plain record that the game UI reads once per
// update: cursor, mouse buttons, modifiers, the 256 virtual keys, 32 virtual pad buttons and
// whether the pointer is in use.
//
// Contract: the program has one adapter, made by the first ui::gui_input_start (the "GameUI"
// module's start) and destroyed at exit; before it exists the module functions change nothing and
// read a zeroed record. A start registers the adapter with the devices that exist (each is
// optional), centres the cursor on the main window, and clears keys, pads and the option bits; a
// later start does the same on the same adapter. Pads are learnt on every update, kept in order
// of first appearance and never forgotten; each pad maps its physical buttons (number + 1 as the
// key of a 64-slot table) to the virtual buttons vb_FaceDown..vb_Start, so vb_L2..vb_R3 never
// reach the record. With stick navigation on, a stick crossing 0.8 (strictly) sets or clears one
// direction button. The pointer counts as active for 2 s of update time after a real mouse
// button or move, is cleared by touch input at the next update, and stays active while no pad is
// known. Bad events change nothing: key codes of 256 or more are reported ("key < ...") and not
// stored, unknown pads, unmapped buttons, unknown directions and touches that do not drive the
// pointer are ignored, and a pad's unmapped virtual button (no physical number) is never entered.
// Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/DynArray.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_TouchPanel.h"

namespace tarnel::ui {

class GuiInput : public input::MouseListener,
                 public input::KeyboardListener,
                 public input::GamepadListener,
                 public input::TouchListener {
public:
    static constexpr u32 KeyCount = 256;
    static constexpr u32 PadCount = 32;
    static constexpr u32 MapSlots = 64;
    static constexpr float StickThreshold = 0.8f;

    // _flags bits.
    static constexpr u32 FlagCursorSet = 0x1;    // the game UI has just moved the cursor
    static constexpr u32 FlagMouseIgnored = 0x2; // mouse buttons and moves are ignored
    static constexpr u32 FlagStickNavigation = 0x4;

    // modifiers bits.
    static constexpr u8 ModCtrl = 0x1;
    static constexpr u8 ModAlt = 0x2;
    static constexpr u8 ModShift = 0x4;

    struct State {
        i32 cursor_x = 0; // window pixels, truncated toward zero
        i32 cursor_y = 0;
        u8 mouse[3] = {};
        u8 modifiers = 0;
        u8 key[KeyCount] = {};
        u8 pad[PadCount] = {};
        u8 pointer_active = 0; // bit 0
    };

    // What the adapter asks of the machine; the default answers from the input system and the
    // core's window 1. Tests and tools put their own in place.
    class Devices {
    public:
        virtual ~Devices() = default;
        virtual input::Keyboard* keyboard();
        virtual input::Mouse* mouse();
        virtual input::TouchPanel* touch_panel();
        // Copies at most capacity ids of connected raw pads; answers how many.
        virtual u32 pad_ids(u32* out, u32 capacity);
        virtual input::Gamepad* pad(i32 id);
        virtual void client_size(i32* width, i32* height);
    };
    // The devices adapters use from their next call on; null restores the default.
    static void set_devices(Devices* devices);
    static Devices& devices();

    GuiInput();
    ~GuiInput() override = default;
    GuiInput(const GuiInput&) = delete;
    GuiInput& operator=(const GuiInput&) = delete;

    void start();
    void refresh_pads();
    void update(float seconds);
    void state(State* out) const;
    void set_state(const State& in);
    void set_flag(u32 bit, bool on) { _flags = on ? (_flags | bit) : (_flags & ~bit); }

    void on_mouse_down(i32 button);
    void on_mouse_up(i32 button);
    void on_mouse_move(float dx, float dy);
    void on_key_down(i32 vk) override;
    void on_key_up(i32 vk) override;
    void on_char(u16 character) override { (void)character; }
    void on_pad_button_down(i32 button, i32 pad_id);
    void on_pad_button_up(i32 button, i32 pad_id);
    void on_pad_direction_down(i32 direction, i32 pad_id);
    void on_pad_direction_up(i32 direction, i32 pad_id);
    void on_touch_began(u32 id) override;
    void on_touch_ended(u32 id) override;
    void on_touch_moved(u32 id, float dx, float dy) override;

    // The listener operations, forwarded to the handlers above.
    void on_button_down(i32 button) override { on_mouse_down(button); }
    void on_button_up(i32 button) override { on_mouse_up(button); }
    void on_move(const Vector2& delta, u32 elapsed) override
    {
        (void)elapsed;
        on_mouse_move(delta.x, delta.y);
    }
    void on_button_down(i32 button, i32 pad_id) override { on_pad_button_down(button, pad_id); }
    void on_button_up(i32 button, i32 pad_id) override { on_pad_button_up(button, pad_id); }
    void on_direction_down(i32 direction, i32 pad_id) override { on_pad_direction_down(direction, pad_id); }
    void on_direction_up(i32 direction, i32 pad_id) override { on_pad_direction_up(direction, pad_id); }

    u32 flags() const { return _flags; }
    u32 pad_count() const { return _pad_ids.count(); }
    float pointer_timer() const { return _pointer_timer; }
    // The virtual button of a pad's physical button, -1 when the pad or the button is unknown.
    i32 mapped_button(i32 pad_id, i32 button) const;

    // The frame has taken its copy of the state: presses it saw are no longer new, and a key, button
    // or pad button released before any frame saw it down is released now, so a tap shorter than a
    // frame still reaches the frame after it.
    void frame_taken();

private:
    using ButtonMap = FixedHashTab<u32, MapSlots>;

    // Per entry of one table: bit 0, down since the last frame took the state; bit 1, released
    // then, waiting for the frame.
    static constexpr u8 TapUnseen = 0x1;
    static constexpr u8 TapReleaseHeld = 0x2;
    static void tap_set(u8* value, u8* tap, u8 down);
    static void tap_taken(u8* values, u8* taps, u32 count);

    i32 pad_index(i32 pad_id) const;
    void set_mouse_button(i32 button, u8 down);
    void set_pad_button(i32 button, i32 pad_id, u8 down);
    void set_direction(i32 direction, u8 down);
    void set_key(i32 vk, u8 down);
    void set_cursor_from_touch(u32 id);

    State _state;
    u8 _mouse_taps[3] = {};
    u8 _key_taps[KeyCount] = {};
    u8 _pad_taps[PadCount] = {};
    Array<u32> _pad_ids;
    Array<Vector2> _stick0_prev;
    Array<Vector2> _stick1_prev;
    DynArray<ButtonMap> _button_maps;
    Vector2 _cursor;
    float _pointer_timer = 0.0f;
    float _pointer_timeout = 2.0f;
    u32 _flags = 0;
    i32 _touch_id = -1;
};

// Float to pixel, truncated toward zero; NaN gives 0 and values no window has are held at 1e9.
i32 truncate_pixel(float v);

// The module functions over the program's one adapter.
void gui_input_start();
void gui_input_set_disabled(bool disabled);
void gui_input_set_stick_navigation(bool on);
void gui_input_state(GuiInput::State* out);
void gui_input_update(float seconds, GuiInput::State* out);
void gui_input_set_state(const GuiInput::State& in);

} // namespace tarnel::ui
