// The application base: activation, minimised and captured state, the quit request, the
// program's directories and start-up options.
//
// Contract: the window procedure and the main loop drive the flags on the main thread; the
// application class derives from App and gives meaning to its operations, which do nothing in
// the base. on_activate and on_deactivate run when the active flag changes, never otherwise.
// The main loop ends once quit_requested answers true.
#pragma once
#include "Core/base/SimpleConfig.h"
#include "Core/base/Types.h"

namespace tarnel::core {
// Ends the process at once with exit code 13, without any shutdown.
[[noreturn]] void exit_process();
} // namespace tarnel::core

namespace tarnel::app {

class App {
public:
    enum Flag : u8 {
        FlagActive = 0x1,
        FlagMinimized = 0x2,
        FlagInputCaptured = 0x4,
        FlagQuit = 0x8,
    };

    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    virtual void pre_init() = 0;
    virtual bool paint_self() { return false; }
    virtual void init() {}
    virtual void uninit() {}
    virtual void update(float ms) { (void)ms; }
    virtual void visualize() {}
    virtual void resize(i32 width, i32 height)
    {
        (void)width;
        (void)height;
    }
    virtual void end_frame() {}
    virtual bool force_draw() { return false; }
    virtual bool wants_update() { return false; }
    virtual void on_activate() {}
    virtual void on_deactivate() {}
    // The display went away and the process ends at once, with no shutdown: writes what the
    // player must not lose. Calls nothing that draws or reads the window.
    virtual void save_before_abrupt_end() {}
    // The window lost the focus: called on every deactivation, whatever sleep_when_inactive says,
    // before set_minimized(true).
    virtual void on_focus_lost() {}

    // Sets the active flag; on_activate when it turns on, on_deactivate when it turns off.
    void set_active(bool flag);
    void set_minimized(bool flag) { set_flag(FlagMinimized, flag); }
    void set_input_captured(bool flag) { set_flag(FlagInputCaptured, flag); }
    // Sets the quit flag and clears the active flag without calling on_deactivate.
    void request_quit();
    void quit() { request_quit(); }

    bool is_active() const { return (flags & FlagActive) != 0; }
    bool is_minimized() const { return (flags & FlagMinimized) != 0; }
    bool is_input_captured() const { return (flags & FlagInputCaptured) != 0; }
    bool quit_requested() const { return (flags & FlagQuit) != 0; }

    // Keep owned copies of the texts (null clears).
    void set_app_dir(const char* text);
    void set_working_dir(const char* text);
    const char* app_dir() const { return _app_dir ? _app_dir : ""; }
    const char* working_dir() const { return _working_dir ? _working_dir : ""; }
    // Parses key=value text into the start-up options (null empties them).
    void set_startup_script(const char* text);
    const core::SimpleConfig& startup_options() const { return _startup; }

    u8 flags = 0;

private:
    void set_flag(u8 bit, bool on) { flags = on ? u8(flags | bit) : u8(flags & ~bit); }

    char* _app_dir = nullptr;
    char* _working_dir = nullptr;
    core::SimpleConfig _startup;
};

} // namespace tarnel::app
