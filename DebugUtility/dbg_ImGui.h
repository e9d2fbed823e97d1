// The debug UI backend: Dear ImGui's context on the engine's memory with the debug fonts, their
// atlas as a texture, the render state of its draw data and the input of the mouse, keyboard and
// touch panel, ready for debug panels such as the effects' editing panels.
//
// Contract: init checks the library (its version at least 1.82, its data layout against these
// headers), routes its allocations to "StdMem", creates the context, attaches the listeners
// (mouse 0, the keyboard and touch panel 0 of the input system, or the devices given to
// use_devices; each only when present), sets the display size to window 1's client size, the frame
// time to 1/60 s and the settings file to "imgui.ini" in the user's data folder (read and written
// by the library only inside a frame), adds the four debug fonts (14/14/14/10 pixels, 17/16/16/10
// on a primary screen higher than 1,080 pixels; the first three with the icon glyphs U+F000 to
// U+F339 merged), uploads the atlas as a 2D texture (its handle the atlas's texture id, in a shared
// texture set), installs that id mapping for the effects' image previews and the effects' editing
// panels, and prepares the pipeline, depth-stencil, sampler and constant buffer from the debug
// drawer's package "DD" (so the drawer starts first). The library draws with 16-bit indices as
// Debian builds it. A second init before shutdown does nothing. start_init does the part of init
// up to the fonts and has the atlas built on a pool worker (in place when the pool has none), so
// that the caller's other work runs meanwhile; the init that follows waits for the atlas and does
// the rest (the listeners are attached there). Nothing may call the library between the two. shutdown removes the listeners,
// releases the texture, set and states and destroys the context; input after it changes nothing.
// Nothing here begins a frame. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/mt/mt_Activity.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_TouchPanel.h"
#include "Driver/RHI-Common/rhi_Handle.h"

struct ImGuiContext;
struct ImFont;
struct ImFontAtlas;

namespace tarnel::dbg {

class ImGuiBackend final : public input::MouseListener, public input::KeyboardListener, public input::TouchListener {
public:
    static constexpr u32 FontCount = 4;
    static constexpr u32 LargeScreenHeight = 1080; // higher is a large screen
    static constexpr u32 MaxKeyCode = 512;
    static constexpr u32 IconFirst = 0xF000, IconLast = 0xF339;

    enum Resource : u32 { AtlasTexture, AtlasSet, Pipeline, DepthStencil, Sampler, ConstBuffer, ResourceCount };

    static void start_init();
    static void init();
    static void attach();
    static void shutdown();
    static bool is_inited();
    // The window layout's file ("" when it is not kept), read at init and written at shutdown
    // through the one-step writer.
    const char* settings_file() const { return _ini_path; }

    // Devices in place of the input system's (tests); null pointers mean none of that kind. Taken
    // by the next attach.
    static void use_devices(input::Keyboard* keyboard, input::Mouse* mouse, input::TouchPanel* touch);
    // The primary screen's height, which picks the font sizes (the application hands in its window
    // layer's answer; 0: unknown, the sizes of a small screen).
    static void use_screen_height(u32 height);

    static ImGuiBackend& instance();
    ImGuiContext* context() const { return _context; }
    ImFont* font(u32 index) const { return index < FontCount ? _fonts[index] : nullptr; }
    rhi::Handle resource(Resource r) const { return r < ResourceCount ? _res[r] : rhi::InvalidHandle; }
    float cursor_x() const { return _cursor_x; }
    float cursor_y() const { return _cursor_y; }
    u16 last_char() const { return _last_char; }

    // input::MouseListener
    void on_button_down(i32 button) override;
    void on_button_up(i32 button) override;
    void on_move(const Vector2& delta, u32 elapsed) override;
    void on_wheel(float steps, u32 elapsed) override;
    // input::KeyboardListener
    void on_key_down(i32 key) override;
    void on_key_up(i32 key) override;
    void on_char(u16 character) override;
    // input::TouchListener
    void on_touch_began(u32 key) override;
    void on_touch_ended(u32 key) override;
    void on_touch_moved(u32 key, float dx, float dy) override;

private:
    ImGuiBackend() = default;
    void detach();
    void add_fonts(bool large);
    void build_atlas();
    void upload_atlas();
    void make_render_state();
    bool touch_position(u32 key, float* x, float* y) const;

    ImGuiContext* _context = nullptr;
    ImFont* _fonts[FontCount] = {};
    rhi::Handle _res[ResourceCount] = {rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle,
                                       rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle};
    float _cursor_x = 0.0f, _cursor_y = 0.0f;
    u32 _active_touch = input::TouchPanel::FreeKey;
    u16 _last_char = 0;
    input::Keyboard* _keyboard = nullptr;
    input::Mouse* _mouse = nullptr;
    input::TouchPanel* _touch = nullptr;
    bool _devices_given = false;
    input::Keyboard* _given_keyboard = nullptr;
    input::Mouse* _given_mouse = nullptr;
    input::TouchPanel* _given_touch = nullptr;
    u32 _screen_height = 0;
    char _ini_path[4096 + 16] = {};   // the data folder (os::UserFolderPathSize) and the name
    bool _ready = false;              // init has run to its end
    ImFontAtlas* _building = nullptr; // the atlas the worker builds
    mt::Activity<ImGuiBackend> _atlas_build{this, &ImGuiBackend::build_atlas};
};

} // namespace tarnel::dbg
