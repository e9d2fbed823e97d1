// The window layer on SDL2: the main window, the message pump that turns SDL events into the
// Windows-shaped messages the window procedure consumes, window timers, drawing on the window
// splash canvas, the message-box hook and lines typed on standard input.
//
// Contract: init_video starts SDL's video (also under SDL_VIDEODRIVER=offscreen); windows are
// handed out as opaque pointers. poll_message answers queued messages first (input messages
// come from the input layer's adapter, the one scancode-to-VK table); with the queue empty it
// answers WM_PAINT for an invalidated window, then WM_TIMER for a due timer, then WM_QUIT once
// post_quit was called. Showing the main window activates and focuses it (WM_ACTIVATE,
// WM_SETFOCUS), as a system would; closing it gives WM_DESTROY. Colours are Windows colour
// values (0x00BBGGRR). Every function accepts a null window and then does nothing (answering
// false). Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::window {

struct WindowDesc {
    const char* title = "";
    i32 x = 10, y = 10;
    u32 width = 200, height = 100; // client size
    bool popup = false;            // no caption or border
    bool topmost = false;
    bool fullscreen = false;
};

struct Message {
    void* window = nullptr;
    u32 message = 0;
    u32 wparam = 0;
    i32 lparam = 0;
    u32 time = 0; // when it happened, milliseconds of SDL's clock (the input layer's message time)
};

// Starts SDL's video; false (logged on "WinMain") when no video driver starts. On X11 it also
// watches the main window and the connection: the window destroyed from outside queues
// WM_DESTROY, as closing it does; protocol errors about windows and drawables already gone are
// logged once and survived (the default Xlib handler ends the process); the server going away
// calls the display-lost hook, prints why on standard error and ends the process with exit code
// 0, since nothing can be drawn or read any more.
bool init_video();
// What runs when the display's connection is lost, before the process ends: writes what must
// not be lost (the save). It must not call the window layer.
void set_display_lost_hook(void (*hook)());
void shutdown_video();
// A rectangle of the desktop in window units.
struct DisplayArea {
    i32 x = 0, y = 0;
    u32 width = 640, height = 480;
};
// The display the window is on (the first display for a null window): its whole bounds, and the
// client area a bordered window can take on it: its usable area (without the panels and docks the
// desktop keeps) less the window's borders, at the client's top-left. False (and 640 x 480 at
// 0, 0) without video.
bool display_bounds(void* window, DisplayArea* out);
bool usable_area(void* window, DisplayArea* out);
// The video driver is an invisible one (offscreen, dummy) that SDL_VIDEODRIVER did not ask for:
// no display answered.
bool headless_unasked();
// Modal boxes are possible: a display is reachable and the video driver is not offscreen.
bool boxes_possible();

// null when SDL refuses the window (SDL's reason is logged on "WinMain").
void* create_window(const WindowDesc& desc);
void destroy_window(void* window);
// The client size in window units, the units of mouse and touch positions, of WM_SIZE and of
// the size the render device gives its back buffer; presenting scales that buffer to the GL
// drawable (SDL_GL_GetDrawableSize), which is the same size as long as windows are made without
// SDL's high-DPI flag.
bool client_size(void* window, i32* width, i32* height);
void set_title(void* window, const char* text);
// The window's icon from width x height pixels of 4 bytes each (blue, green, red, alpha; rows
// top-down); false (logged) when SDL refuses it.
bool set_icon(void* window, const u8* pixels, i32 width, i32 height);
// Placement after creation. set_bordered gives the window a caption and border and lets the
// player resize it (false: a pop-up without them, of a fixed size); set_topmost puts it in the topmost band or takes it out; set_client_size and
// set_position change the client size and the outer top-left corner. A change of the client size
// queues WM_SIZE with the new size, as a size change from the system does. A size of 0 or above
// 16384 is refused (false, nothing changed).
bool set_bordered(void* window, bool bordered);
bool set_topmost(void* window, bool on);
bool set_client_size(void* window, u32 width, u32 height);
bool set_position(void* window, i32 x, i32 y);
bool position(void* window, i32* x, i32* y);
// Shows the window and queues its activation and focus messages.
void show_window(void* window);
void set_focus(void* window);
void invalidate(void* window);

// Timer messages for the window every period (at most one pending per timer); an id set
// again restarts it.
void set_timer(void* window, u32 id, u32 period_ms);
void kill_timer(void* window, u32 id);
void post_quit(i32 exit_code);
// Queues a message as the pump would (tests, synthesised messages).
void post_message(void* window, u32 message, u32 wparam, i32 lparam);
// Queues a key press or release of a virtual key as SDL's own key event, which the pump then
// takes like a key of the keyboard (scripted input); false for a key without a scancode or when
// SDL refuses the event.
bool push_key(u32 virtual_key, bool down);
// Takes the next message (its time becomes the input layer's message time); false when none is
// pending.
bool poll_message(Message* out);

// Milliseconds since the layer started (the system tick count).
u32 ticks_ms();
// When a key event happened on SDL's clock: the X server's time of it moved by the least offset
// from the server's clock to SDL's seen so far (offset and known carry it from one event to the
// next), so never later than when SDL took the event in (taken_time).
u32 key_event_time(u32 server_time, u32 taken_time, i64& offset, bool& known);

// SDL's currently held modifiers.
bool shift_held();
bool ctrl_held();
bool alt_held();

// Splash drawing on the window's canvas: fill, blit, text of the built-in splash font, present.
// The canvas has the client size (a new one starts black, a size change starts a new one).
// present shows it through GL on a GL window, with a GL context of the layer's own that leaves
// the current one current (so the splash and the render device's frames share the window), and
// through SDL's window surface on a window without GL.
bool fill_rect(void* window, i32 x, i32 y, i32 width, i32 height, u32 colour);
// A BMP file as a bitmap; null when it does not load. Bitmaps live until free_bitmap.
void* load_bitmap(const char* path, i32* width, i32* height);
// A bitmap of decoded pixels (width x height, 4 bytes each: blue, green, red, alpha; rows top
// first), copied; null for no pixels, a size of 0 or above 16384, or when SDL refuses it.
void* make_bitmap(const u8* pixels, i32 width, i32 height);
void free_bitmap(void* bitmap);
bool draw_bitmap(void* window, void* bitmap, i32 x, i32 y, i32 width, i32 height);
// Draws the text with its top edge at y, centred on centre_x; pixel_height is the glyph height.
bool draw_text(void* window, const char* text, i32 centre_x, i32 y, i32 pixel_height, u32 colour);
void present(void* window);
// Frees the canvas and its GL context once the splash is no longer painted.
void release_canvas(void* window);

// Message boxes through SDL_ShowMessageBox (the core suppresses them in smoke tests and
// without a display; boxes_possible also keeps them from offscreen runs).
void install_message_box_hook();

// A complete line typed on standard input (line end removed, cut to size - 1); never blocks.
bool read_input_line(char* buffer, u32 size);

} // namespace tarnel::window
