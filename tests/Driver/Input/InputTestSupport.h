// Shared pieces of the input tests: a host whose clock, keys, cursor, window and devices the
// test sets (everything else is the SDL layer's), listeners that write down every call, and a
// log recorder.
#pragma once
#include "Core/log/Crash.h"
#include "Core/LogRecorder.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_TouchPanel.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "Platform/sdl/input_SdlOs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarnel::test {

class InputTestOs : public input::sdl::SdlOs {
public:
    u32 tick = 1000;
    std::set<u32> keys_down;
    bool has_window = false;
    i32 client_w = 800, client_h = 600;
    input::WindowRect rect{100, 50, 900, 650};
    i32 cursor_x = 0, cursor_y = 0;
    u32 digitizer = 0;

    u32 tick_count() override { return tick; }
    bool async_key_down(u32 vk) override { return keys_down.count(vk) != 0; }
    void* main_window() override { return has_window ? this : nullptr; }
    bool client_size(i32* w, i32* h) override
    {
        if (!has_window)
            return false;
        *w = client_w;
        *h = client_h;
        return true;
    }
    bool screen_to_client(i32* x, i32* y) override
    {
        if (!has_window)
            return true;
        *x -= rect.left;
        *y -= rect.top;
        return true;
    }
    bool client_to_screen(i32* x, i32* y) override
    {
        if (!has_window)
            return true;
        *x += rect.left;
        *y += rect.top;
        return true;
    }
    bool window_rect(input::WindowRect* out) override
    {
        if (!has_window)
            return false;
        *out = rect;
        return true;
    }
    bool cursor_pos(i32* x, i32* y) override
    {
        *x = cursor_x;
        *y = cursor_y;
        return true;
    }
    bool set_cursor_pos(i32 x, i32 y) override
    {
        cursor_x = x;
        cursor_y = y;
        return true;
    }
    u32 digitizer_flags() override { return digitizer; }
};

// Installs the host for one test and takes it away again.
class ScopedInputOs {
public:
    explicit ScopedInputOs(input::Os* host)
    {
        input::set_os(host);
        input::sdl::reset_layer();
    }
    ~ScopedInputOs()
    {
        input::set_os(nullptr);
        input::sdl::reset_layer();
    }
};

struct KeyRecorder : input::KeyboardListener {
    std::vector<std::string> calls;
    void on_key_down(i32 key) override { calls.push_back("down " + std::to_string(key)); }
    void on_key_up(i32 key) override { calls.push_back("up " + std::to_string(key)); }
    void on_double_press(i32 key) override { calls.push_back("double " + std::to_string(key)); }
    void on_char(u16 c) override { calls.push_back("char " + std::to_string(c)); }
};

struct MouseRecorder : input::MouseListener {
    struct Move {
        float x, y;
        u32 elapsed;
    };
    std::vector<Move> moves;
    std::vector<float> wheels;
    std::vector<u32> wheel_elapsed;
    std::vector<std::string> buttons;
    void on_button_down(i32 b) override { buttons.push_back("down " + std::to_string(b)); }
    void on_button_up(i32 b) override { buttons.push_back("up " + std::to_string(b)); }
    void on_move(const Vector2& d, u32 elapsed) override { moves.push_back(Move{d.x, d.y, elapsed}); }
    void on_wheel(float steps, u32 elapsed) override
    {
        wheels.push_back(steps);
        wheel_elapsed.push_back(elapsed);
    }
};

struct TouchRecorder : input::TouchListener {
    std::vector<std::string> calls;
    float last_dx = 0.0f, last_dy = 0.0f;
    void on_touch_began(u32 key) override { calls.push_back("began " + std::to_string(key)); }
    void on_touch_ended(u32 key) override { calls.push_back("ended " + std::to_string(key)); }
    void on_touch_moved(u32 key, float dx, float dy) override
    {
        calls.push_back("moved " + std::to_string(key));
        last_dx = dx;
        last_dy = dy;
    }
};

// Records the log for one test (notes and above).
class ScopedLogRecorder {
public:
    ScopedLogRecorder()
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
    }
    ~ScopedLogRecorder() { log::session_close(); }
    static bool has(char level, const std::string& part)
    {
        for (const LogLine& l : RecordingOutput::lines())
            if (l.level == level && l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Counts the assertion reports made while it lives.
class AssertCounter {
public:
    AssertCounter() { crash::set_assert_handler(&AssertCounter::on_assert, this); }
    ~AssertCounter() { crash::set_assert_handler(nullptr, nullptr); }
    u32 count = 0;

private:
    static bool on_assert(const char*, const char*, const char*, int, bool, void* user)
    {
        ++static_cast<AssertCounter*>(user)->count;
        return false;
    }
};

inline void to_hooks(u32 message, u32 wparam, i32 lparam, void* user)
{
    input::sdl::dispatch_to_hooks(message, wparam, lparam, user);
}

} // namespace tarnel::test
