// Shared by the GUI input and game UI tests: devices the test drives (keyboard, mouse 0, touch
// panel, raw pads) handed to the adapter, a fixed client size for the core's window 1, a painter
// and a listener that write down every call, and a recorder of assertion texts.
#pragma once
#include "Core/base/CoreObject.h"
#include "Core/log/Crash.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Render2D/ui_GuiInput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarnel::test {

// Input devices, painter and listener that a test drives by hand and then reads back. Each device
// call first changes the stored state and then notifies the listeners at once, so a listener that
// queries the device during the callback sees the new state. ScopedUiDevices must be alive while
// the adapter is used, since it connects a UiDevices to GuiInput and to the core's window. The
// painter, the listener and the assertion recorder append to plain vectors in call order, which
// the tests compare.
struct UiKeyboard : input::Keyboard {
    std::set<u32> down;
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32 key) override { return down.count(key) != 0; }
    // The key joins the set before the callbacks, so device_key_down already answers true inside
    // on_key_down. Pressing a held key notifies again, although the set keeps it once.
    void press(i32 vk)
    {
        down.insert(u32(vk));
        listeners().for_each([vk](input::KeyboardListener* l) { l->on_key_down(vk); });
    }
    // Notifies even when the key was not down, because the erase result is not looked at.
    void release(i32 vk)
    {
        down.erase(u32(vk));
        listeners().for_each([vk](input::KeyboardListener* l) { l->on_key_up(vk); });
    }
};

// Mode 1 reads the cursor from position; set_cursor_position answers with a move, as the
// system does when a program moves its cursor.
struct UiMouse : input::Mouse {
    Vector2 position;
    // Counts set_cursor_position calls only; move_to and move_by leave it alone, so a test can
    // tell the program's moves from the user's.
    u32 cursor_sets = 0;
    bool init(u32) override { return true; }
    void shutdown() override {}
    void set_mode(i32 mode) override { _mode = mode; }
    void set_sensitivity(float) override {}
    void update() override {}
    float sensitivity() const override { return 1.0f; }
    Vector2 cursor_position() override { return position; }
    void set_cursor_position(const Vector2& p) override
    {
        ++cursor_sets;
        // The difference must be taken before position is overwritten: from (10, 10) to (15, 12)
        // the listeners get (5, 2). Setting the present position still notifies, with a zero move.
        const Vector2 d = p - position;
        position = p;
        notify_move(d, 0);
    }
    void move_to(float x, float y)
    {
        const Vector2 d = Vector2(x, y) - position;
        position = Vector2(x, y);
        notify_move(d, 0);
    }
    void move_by(float dx, float dy)
    {
        position += Vector2(dx, dy);
        notify_move(Vector2(dx, dy), 0);
    }
    void down(i32 b) { notify_button_down(b); }
    void up(i32 b) { notify_button_up(b); }
};

struct UiTouch : input::TouchPanel {
    std::map<u32, Vector2> points;
    bool init() override { return true; }
    void shutdown() override {}
    // Reports no touches and leaves the array untouched, so positions are available only by key
    // through find_point.
    u32 active_points(u32, input::TouchPoint*) const override { return 0; }
    bool find_point(u32 key, input::TouchPoint* out) const override
    {
        // On a miss the output is not written, so a caller must test the result before reading it.
        auto it = points.find(key);
        if (it == points.end())
            return false;
        *out = input::TouchPoint{key, it->second.x, it->second.y, 0};
        return true;
    }
    void begin(u32 key, float x, float y)
    {
        points[key] = Vector2(x, y);
        for_each([key](input::TouchListener* l) { l->on_touch_began(key); });
    }
    void move(u32 key, float x, float y)
    {
        points[key] = Vector2(x, y);
        // The move distances passed on are zero whatever the real movement, so a listener has to
        // take the new position from find_point. An unknown key is added as if it had begun.
        for_each([key](input::TouchListener* l) { l->on_touch_moved(key, 0.0f, 0.0f); });
    }
    void end(u32 key)
    {
        // The point is gone before the listeners hear of it: find_point answers false inside
        // on_touch_ended.
        points.erase(key);
        for_each([key](input::TouchListener* l) { l->on_touch_ended(key); });
    }
};

// physical[vb] is the pad's button for vb (-1: none).
struct UiPad : input::Gamepad {
    i32 physical[input::vb_Count];
    // Gives the virtual buttons consecutive physical numbers: with first = 10, vb 0 is button 10
    // and vb 3 is button 13. A test may overwrite single entries afterwards.
    explicit UiPad(i32 first = 0)
    {
        for (u32 i = 0; i < input::vb_Count; ++i)
            physical[i] = first + i32(i);
    }
    bool init(u32) override { return true; }
    void shutdown() override {}
    void update(float) override {}
    i32 physical_button(u32 vb) override { return vb < input::vb_Count ? physical[vb] : -1; }
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    input::ForceFeedbackEffect* create_effect(u32) override { return nullptr; }
    // Takes the physical button number, which is passed on without going through the physical
    // table.
    void press(i32 b, i32 id) { notify_button_down(b, id); }
    void release(i32 b, i32 id) { notify_button_up(b, id); }
    void direction(i32 d, bool down, i32 id)
    {
        if (down)
            notify_direction_down(d, id);
        else
            notify_direction_up(d, id);
    }
};

// The pointers are borrowed, so the devices must outlive their use here; one left null is reported
// as absent. The fields can be changed during a test and are read afresh on each call.
struct UiDevices : ui::GuiInput::Devices {
    input::Keyboard* kb = nullptr;
    input::Mouse* ms = nullptr;
    input::TouchPanel* tp = nullptr;
    std::vector<std::pair<u32, input::Gamepad*>> pads;
    i32 width = 800, height = 600;

    input::Keyboard* keyboard() override { return kb; }
    input::Mouse* mouse() override { return ms; }
    input::TouchPanel* touch_panel() override { return tp; }
    // Returns how many ids were written, not how many pads exist: three pads with a capacity of 2
    // give 2, the first two in list order.
    u32 pad_ids(u32* out, u32 capacity) override
    {
        u32 n = 0;
        for (const auto& p : pads)
            if (n < capacity)
                out[n++] = p.first;
        return n;
    }
    input::Gamepad* pad(i32 id) override
    {
        // With a duplicate id the first entry wins. The cast turns a negative id into a large
        // unsigned one, which matches no pad with a small id.
        for (const auto& p : pads)
            if (p.first == u32(id))
                return p.second;
        return nullptr;
    }
    void client_size(i32* w, i32* h) override
    {
        *w = width;
        *h = height;
    }
};

// Installs the devices for the adapters and the client size of the core's window 1.
class ScopedUiDevices {
public:
    explicit ScopedUiDevices(UiDevices* devices) : _devices(devices)
    {
        ui::GuiInput::set_devices(devices);
        // Set before the window operations are installed, because the callback below captures
        // nothing and reaches the size through this static. It also means that only one
        // ScopedUiDevices may live at a time.
        s_size = devices;
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = s_size->width;
            *h = s_size->height;
            return true;
        };
        core::core().set_window_ops(ops);
        // The address of the devices serves merely as a non-null window handle; the size callback
        // ignores it.
        core::core().set_window(devices, 1);
    }
    ~ScopedUiDevices()
    {
        ui::GuiInput::set_devices(nullptr);
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        // Cleared last, once the callback that dereferences it has been replaced.
        s_size = nullptr;
    }

private:
    [[maybe_unused]] UiDevices* _devices;
    static inline UiDevices* s_size = nullptr;
};

// The expression texts of the assertions reported while it lives.
class UiAssertRecorder {
public:
    // The handler keeps this object's address, so the recorder must stay where it is until its
    // destructor unregisters it.
    UiAssertRecorder() { crash::set_assert_handler(&UiAssertRecorder::on_assert, this); }
    ~UiAssertRecorder() { crash::set_assert_handler(nullptr, nullptr); }
    std::vector<std::string> texts;
    bool has(const std::string& t) const
    {
        for (const std::string& s : texts)
            if (s == t)
                return true;
        return false;
    }

private:
    static bool on_assert(const char* expr, const char*, const char*, int, bool, void* user)
    {
        // A null expression is stored as an empty string, so the number of texts still equals the
        // number of reports.
        static_cast<UiAssertRecorder*>(user)->texts.push_back(expr ? expr : "");
        return false;
    }
};

// Writes every painter call as a line: "button <label> h=<hovered> <l>,<t>,<r>,<b>" etc.
struct UiRecordingPainter : ui::GameUI::Painter {
    std::vector<std::string> calls;
    // Holds the item of every call except draw_cursor, which has none. Once a cursor is drawn, an
    // index into calls no longer matches the same index here.
    std::vector<ui::GameUI::DrawItem> items;
    static std::string rect(const ui::GameUI::DrawItem& i)
    {
        return std::to_string(i.rect.left) + "," + std::to_string(i.rect.top) + "," + std::to_string(i.rect.right) +
               "," + std::to_string(i.rect.bottom);
    }
    void draw_cursor(const Vector2i& p) override
    {
        calls.push_back("cursor " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void draw_spacer(const ui::GameUI::DrawItem& i) override
    {
        items.push_back(i);
        calls.push_back("spacer " + rect(i));
    }
    void draw_sizer(const ui::GameUI::DrawItem& i, bool selected) override
    {
        items.push_back(i);
        calls.push_back(std::string("sizer s=") + (selected ? "1 " : "0 ") + rect(i));
    }
    void draw_button(const ui::GameUI::DrawItem& i, const char* label, bool hovered) override
    {
        items.push_back(i);
        calls.push_back(std::string("button ") + label + (hovered ? " h=1 " : " h=0 ") + rect(i));
    }
    void draw_value(const ui::GameUI::DrawItem& i, i32 v) override
    {
        items.push_back(i);
        // The line leaves out the rectangle, as the text and bar lines do; a test of the position
        // reads it from items.
        calls.push_back("value " + std::to_string(v));
    }
    void draw_text(const ui::GameUI::DrawItem& i, const char* t) override
    {
        items.push_back(i);
        calls.push_back(std::string("text ") + t);
    }
    void draw_bar2(const ui::GameUI::DrawItem& i, float a, float b) override
    {
        items.push_back(i);
        // std::to_string prints six decimals, so 0.5 appears as "0.500000" in the expected line.
        calls.push_back("bar2 " + std::to_string(a) + " " + std::to_string(b));
    }
    void draw_bar(const ui::GameUI::DrawItem& i, float v) override
    {
        items.push_back(i);
        calls.push_back("bar " + std::to_string(v));
    }
};

struct UiRecordingListener : ui::GameUI::Listener {
    std::vector<std::string> calls;
    void on_focus_changed(u32 tag) override { calls.push_back("focus " + std::to_string(tag)); }
    void on_activated(u32 tag) override { calls.push_back("activated " + std::to_string(tag)); }
};

} // namespace tarnel::test
