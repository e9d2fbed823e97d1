/*
 * Turns SDL events into Windows-shaped messages and carries the window, timer, splash and
 * standard-input services that go with them. A single state record holds the message ring, the
 * timers, the main window, the splash canvas and the half-read input line, and nearly everything
 * here reads or changes it without locking. Events flow from poll_message through win_translate,
 * which either queues messages itself or hands the event to the input layer, whose messages come
 * back through win_input_sink into the same ring. Paint, timer and quit requests stay out of the
 * ring as flags and are answered only once it is empty. Video must be started before windows are
 * made, and the first window made becomes the main one, to which input and application-level
 * events are directed.
 */
#include "Platform/sdl/window_Sdl.h"

#include "Core/log/Log.h"
#include "Core/log/MessageBox.h"
#include "Core/base/OsServices.h"
#include "Core/base/WindowMessages.h"
#include "Platform/gl/gl_WindowPicture.h"
#include "Platform/sdl/input_SdlEvents.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace tarnel::window {

namespace {

constexpr const char* kWinChannel = "WinMain";
constexpr u32 kWinQueueSize = 512;
constexpr u32 kWinMaxTimers = 8;

// One window timer, identified by window and id together, so two windows can use the same id. due
// is a tick value that may wrap round, so it is compared by difference, not by size.
struct WinTimer {
    void* window = nullptr;
    u32 id = 0;
    u32 period = 0;
    u32 due = 0;
    bool used = false;
};

// queue is a ring: head is the oldest message and count the number waiting. With head 510 and
// count 3 the next message goes to index 513 % 512 = 1.
struct WinPumpState {
    Message queue[kWinQueueSize];
    u32 head = 0;
    u32 count = 0;
    bool overflow_logged = false;
    WinTimer timers[kWinMaxTimers];
    void* invalid_window = nullptr;
    // Quitting is a flag rather than a queued message, so a full ring cannot lose it and messages
    // already waiting are answered first.
    bool quit_posted = false;
    i32 quit_code = 0;
    SDL_Window* main = nullptr;
    // The splash canvas: drawn on the CPU, shown through GL on a GL window (a window cannot have
    // SDL's window surface and GL contexts at once) or through the window surface on another.
    SDL_Window* canvas_window = nullptr;
    // There is one canvas for the whole layer, and canvas_window names the window it belongs to;
    // the two are set and cleared together.
    SDL_Surface* canvas = nullptr;
    // Standard input, read without blocking.
    char line[1024] = {};
    // The line collected so far survives between calls of read_input_line, because a line may
    // arrive in pieces over many frames.
    u32 line_length = 0;
    u32 line_dropped = 0; // characters past the line buffer, not kept
    bool input_closed = false;
    // The X11 watch (see init_video).
    bool x11 = false;
    bool x_error_logged = false;
    void (*display_lost)() = nullptr;
    // The time the messages being made from an SDL event get (0: when they are made).
    u32 event_time = 0;
    // The X server's time of the last key event SDL is about to hand on, and the least offset
    // seen from the server's clock to SDL's (events come in after they happen, the promptest
    // ones nearest to it).
    u32 x_key_time = 0;
    // Set by an X key event and cleared by the next SDL key event, so a server time is used for
    // one key event at most.
    bool x_key_pending = false;
    i64 x_clock_offset = 0;
    bool x_clock_known = false;
};

WinPumpState& win_state()
{
    static WinPumpState state;
    return state;
}

// Appends at the tail of the ring. When the ring is full the new message is dropped and the older
// ones stay; the warning comes once until poll_message takes a message out again.
void win_push(void* window, u32 message, u32 wparam, i32 lparam)
{
    WinPumpState& s = win_state();
    if (s.count == kWinQueueSize) {
        if (!s.overflow_logged)
            log::warning(kWinChannel, "message queue full, dropping messages\n");
        s.overflow_logged = true;
        return;
    }
    s.queue[(s.head + s.count) % kWinQueueSize] =
        Message{window, message, wparam, lparam, s.event_time != 0 ? s.event_time : SDL_GetTicks()};
    ++s.count;
}

// The user pointer is the window the input messages are meant for: win_translate passes the main
// window, which may be null.
void win_input_sink(u32 message, u32 wparam, i32 lparam, void* user)
{
    win_push(user, message, wparam, lparam);
}

// Packs two values as the low and high 16 bits of an lparam. A size of 1280 x 720 gives
// 0x02D00500; a negative value keeps its low 16 bits, so -1 becomes 0xFFFF.
i32 win_pack(i32 low, i32 high)
{
    return i32((u32(low) & 0xFFFFu) | ((u32(high) & 0xFFFFu) << 16));
}

SDL_Window* win_sdl(void* window)
{
    return static_cast<SDL_Window*>(window);
}

SDL_Window* win_from_id(u32 id)
{
    // An id SDL no longer knows, or 0, falls back to the main window, so the result is null only
    // when there is no main window either.
    SDL_Window* w = SDL_GetWindowFromID(id);
    return w != nullptr ? w : win_state().main;
}

// The X window of an SDL window; 0 on another driver.
unsigned long win_x_window(SDL_Window* w)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the record before filling it in, so it has to be set ahead of the
    // call.
    SDL_VERSION(&info.version);
    if (w == nullptr || SDL_GetWindowWMInfo(w, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// Requests about a window that is already gone fail; none of them is worth ending the game for.
int win_x_error(Display* display, XErrorEvent* error)
{
    WinPumpState& s = win_state();
    if (!s.x_error_logged) {
        char text[160] = {};
        XGetErrorText(display, error->error_code, text, sizeof(text));
        log::warning(kWinChannel, "X request %u failed (%s); further failures are not logged\n",
                     unsigned(error->request_code), text);
        s.x_error_logged = true;
    }
    // Returning lets Xlib carry on with the next request; the value itself is ignored.
    return 0;
}

// The connection is gone: Xlib ends the process when this returns, so it ends it itself after
// the hook has saved what it must, without the atexit handlers (the audio device's threads
// would abort them), with exit code 1: the game did not end as the player asked.
int win_x_io_error(Display*)
{
    static const char text[] = "hollow-skyline: the connection to the X server was lost; the game ends\n";
    log::error(kWinChannel, "the connection to the X server was lost; the game ends\n");
    WinPumpState& s = win_state();
    if (s.display_lost != nullptr) {
        void (*hook)() = s.display_lost;
        // The hook is cleared before it runs, so a second connection error raised while it is
        // saving cannot start it again.
        s.display_lost = nullptr;
        hook();
    }
    // Written straight to the descriptor because _exit does not flush the stdio buffers; the
    // length leaves out the closing zero.
    const ssize_t written = write(STDERR_FILENO, text, sizeof(text) - 1);
    (void)written;
    _exit(1);
}

// Looks at the raw X events SDL passes along. A key event makes no message here, it only leaves
// its server time for the SDL key event that follows; the destruction of the main window is turned
// into WM_DESTROY.
void win_x_event(const SDL_Event& e)
{
    const WinPumpState& s = win_state();
    if (e.syswm.msg == nullptr || e.syswm.msg->subsystem != SDL_SYSWM_X11 || s.main == nullptr)
        return;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == KeyPress || x.type == KeyRelease) {
        win_state().x_key_time = u32(x.xkey.time);
        win_state().x_key_pending = true;
        return;
    }
    if (x.type == DestroyNotify && x.xdestroywindow.window == win_x_window(s.main)) {
        log::warning(kWinChannel, "the window was destroyed from outside; the game ends\n");
        win_push(s.main, WM_DESTROY, 0, 0);
    }
}

// Turns one SDL event into zero or more queued messages. System, quit and window events are
// finished here; everything else goes to the input layer with the main window as its target.
void win_translate(const SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT) {
        win_x_event(e);
        return;
    }
    if (e.type == SDL_QUIT) {
        // With a main window the request goes through its window procedure as WM_DESTROY, which
        // gives the program its chance to close down; without one there is nobody to ask, so the
        // quit flag is set directly.
        if (win_state().main != nullptr)
            win_push(win_state().main, WM_DESTROY, 0, 0);
        else
            post_quit(0);
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        SDL_Window* w = win_from_id(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            win_push(w, WM_ACTIVATE, WA_ACTIVE, 0);
            win_push(w, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The input layer hears of the loss first, so whatever it does in answer comes ahead
            // of the deactivation messages.
            input::sdl::feed_focus_lost();
            win_push(w, WM_ACTIVATE, WA_INACTIVE, 0);
            win_push(w, WM_KILLFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The high word of WM_ACTIVATE's wparam is the minimised flag, hence the 1 shifted by
            // 16 beside WA_INACTIVE.
            win_push(w, WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0);
            win_push(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            win_push(w, WM_SIZE, SIZE_RESTORED, win_pack(e.window.data1, e.window.data2));
            invalidate(w);
            break;
        case SDL_WINDOWEVENT_RESTORED: {
            // The restored event carries no size, unlike the size change above, so the size is
            // asked from the window.
            i32 cw = 0, ch = 0;
            SDL_GetWindowSize(w, &cw, &ch);
            win_push(w, WM_SIZE, SIZE_RESTORED, win_pack(cw, ch));
            invalidate(w);
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            invalidate(w);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            win_push(w, WM_DESTROY, 0, 0);
            break;
        default:
            break;
        }
        return;
    }
    WinPumpState& s = win_state();
    // Zero makes win_push stamp messages with the current tick. Only key events get a time of
    // their own, and it is put back to zero after the hand-over so that later messages do not
    // inherit it.
    s.event_time = 0;
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // SDL stamps an event when it takes it in, at the pump between two frames; on X11 the
        // server's own time of the key tells when within the frame it happened.
        s.event_time = e.key.timestamp;
        // Without a pending server time, as on drivers other than X11, SDL's own timestamp stands.
        if (s.x_key_pending)
            s.event_time = key_event_time(s.x_key_time, e.key.timestamp, s.x_clock_offset, s.x_clock_known);
        s.x_key_pending = false;
    }
    input::sdl::handle_event(e, win_input_sink, s.main);
    s.event_time = 0;
}

// Shows a modal box and maps the pressed button back by the ids given here: 1 OK, 2 Abort, 3
// Retry, 4 Ignore. A box that cannot be shown, or is closed without a button, answers none, so the
// ids and the switch below must be changed together.
core::BoxAnswer win_message_box(const char* title, const char* text, core::BoxKind kind)
{
    if (!boxes_possible())
        return core::BoxAnswer::none;
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    if (kind == core::BoxKind::error_ok) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"};
        count = 1;
    } else {
        buttons[0] = {0, 2, "Abort"};
        buttons[1] = {0, 3, "Retry"};
        buttons[2] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 4, "Ignore"};
        count = 3;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.window = win_state().main;
    data.title = title;
    data.message = text;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return core::BoxAnswer::none;
    switch (pressed) {
    case 1:
        return core::BoxAnswer::ok;
    case 2:
        return core::BoxAnswer::abort;
    case 3:
        return core::BoxAnswer::retry;
    case 4:
        return core::BoxAnswer::ignore;
    default:
        return core::BoxAnswer::none;
    }
}

Uint32 win_colour(SDL_Surface* surface, u32 colour)
{
    // Red is in the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return SDL_MapRGB(surface->format, Uint8(colour & 0xFF), Uint8((colour >> 8) & 0xFF), Uint8((colour >> 16) & 0xFF));
}

// The canvas of the window at its client size; a new one starts black.
SDL_Surface* win_canvas(void* window)
{
    if (window == nullptr)
        return nullptr;
    WinPumpState& s = win_state();
    i32 w = 0, h = 0;
    SDL_GetWindowSize(win_sdl(window), &w, &h);
    if (w <= 0 || h <= 0)
        return nullptr;
    // The canvas is kept only while both window and size match. Otherwise it is freed and made
    // anew, so a surface pointer from an earlier call must not be held, and what was drawn before
    // a size change has to be drawn again.
    if (s.canvas != nullptr && s.canvas_window == window && s.canvas->w == w && s.canvas->h == h)
        return s.canvas;
    if (s.canvas != nullptr)
        SDL_FreeSurface(s.canvas);
    s.canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // When SDL refuses the surface, both fields end up null and the next call tries again.
    s.canvas_window = s.canvas != nullptr ? win_sdl(window) : nullptr;
    if (s.canvas != nullptr)
        SDL_FillRect(s.canvas, nullptr, SDL_MapRGB(s.canvas->format, 0, 0, 0));
    return s.canvas;
}

// The splash font: 5 x 7 cells, one byte a row, bit 4 the left column.
struct WinGlyph {
    char c;
    u8 rows[7];
};
constexpr WinGlyph kWinGlyphs[] = {
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
};

// Answers null for a character the font does not have, a space among them.
const WinGlyph* win_glyph(char c)
{
    for (const WinGlyph& g : kWinGlyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

} // namespace

bool init_video()
{
    // Video that is already running counts as success, and the X11 handlers below are then not
    // installed by this call.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log::error(kWinChannel, "SDL video did not start: %s\n", SDL_GetError());
        return false;
    }
    // The driver is known only after the start, so the X11 handlers are chosen here. They are
    // process-wide in Xlib, and system events have to be enabled because SDL leaves them off by
    // default.
    const char* driver = SDL_GetCurrentVideoDriver();
    win_state().x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    if (win_state().x11) {
        XSetErrorHandler(win_x_error);
        XSetIOErrorHandler(win_x_io_error);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return true;
}

void set_display_lost_hook(void (*hook)())
{
    win_state().display_lost = hook;
}

void shutdown_video()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

namespace {

// The display index of the window, the first display without one; -1 without video.
i32 win_display(void* window)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return -1;
    // A window whose display SDL cannot tell is treated as being on the first display.
    const i32 index = window != nullptr ? SDL_GetWindowDisplayIndex(win_sdl(window)) : 0;
    return index >= 0 ? index : 0;
}

// Refuses an empty rectangle before the sizes are made unsigned, and leaves out untouched in that
// case.
bool win_area(const SDL_Rect& r, window::DisplayArea* out)
{
    if (r.w <= 0 || r.h <= 0)
        return false;
    *out = window::DisplayArea{r.x, r.y, u32(r.w), u32(r.h)};
    return true;
}

} // namespace

bool display_bounds(void* window, DisplayArea* out)
{
    *out = DisplayArea{};
    const i32 index = win_display(window);
    SDL_Rect r{};
    return index >= 0 && SDL_GetDisplayBounds(index, &r) == 0 && win_area(r, out);
}

bool usable_area(void* window, DisplayArea* out)
{
    *out = DisplayArea{};
    const i32 index = win_display(window);
    SDL_Rect r{};
    if (index < 0 || SDL_GetDisplayUsableBounds(index, &r) != 0 || !win_area(r, out))
        return false;
    // The borders a window manager draws around a bordered window (none known before it shows).
    int top = 0, left = 0, bottom = 0, right = 0;
    // The borders are taken off only when they leave some area over, which also keeps the unsigned
    // subtraction from wrapping. A usable area of 1920 x 1040 at 0, 0 with borders of 30 on top
    // and 5 on the other sides becomes 1910 x 1005 at 5, 30.
    if (window != nullptr && (SDL_GetWindowFlags(win_sdl(window)) & SDL_WINDOW_BORDERLESS) == 0 &&
        SDL_GetWindowBordersSize(win_sdl(window), &top, &left, &bottom, &right) == 0 && top >= 0 && left >= 0 &&
        bottom >= 0 && right >= 0 && u32(left + right) < out->width && u32(top + bottom) < out->height) {
        out->x += left;
        out->y += top;
        out->width -= u32(left + right);
        out->height -= u32(top + bottom);
    }
    return true;
}

bool headless_unasked()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // SDL_VIDEODRIVER may list several drivers separated by commas, so the name is searched for
    // within it: "x11,offscreen" did ask for offscreen.
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

bool boxes_possible()
{
    if (!os::display_available())
        return false;
    // Before video is started SDL has no current driver, so the environment variable stands in for
    // it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        driver = std::getenv("SDL_VIDEODRIVER");
    return !(driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
}

void* create_window(const WindowDesc& desc)
{
    // Windows start hidden; show_window makes them visible and queues their activation.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.popup)
        flags |= SDL_WINDOW_BORDERLESS;
    if (desc.topmost)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (desc.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    // A window with a caption can be resized by the player; WM_SIZE follows each size change.
    if (!desc.popup && !desc.fullscreen)
        flags |= SDL_WINDOW_RESIZABLE;
    // The render device draws into the same window through GL; a driver without GL gets a plain one.
    SDL_Window* w = SDL_CreateWindow(desc.title, desc.x, desc.y, i32(desc.width), i32(desc.height),
                                     flags | SDL_WINDOW_OPENGL);
    if (w == nullptr)
        w = SDL_CreateWindow(desc.title, desc.x, desc.y, i32(desc.width), i32(desc.height), flags);
    if (w == nullptr) {
        log::error(kWinChannel, "SDL_CreateWindow: %s\n", SDL_GetError());
        return nullptr;
    }
    // Only the first window becomes the main one and gets the input; a later window can take the
    // place only after the main one was destroyed.
    if (win_state().main == nullptr) {
        win_state().main = w;
        input::sdl::attach_window(w);
    }
    return w;
}

void destroy_window(void* window)
{
    if (window == nullptr)
        return;
    // Everything that refers to the window is let go before SDL destroys it: its timers, the input
    // layer's attachment, then the canvas with its GL context. Doing this after the destruction
    // would leave them pointing at a dead window.
    WinPumpState& s = win_state();
    for (WinTimer& t : s.timers)
        if (t.window == window)
            t.used = false;
    if (s.main == window) {
        s.main = nullptr;
        input::sdl::attach_window(nullptr);
    }
    release_canvas(window);
    SDL_DestroyWindow(win_sdl(window));
}

bool client_size(void* window, i32* width, i32* height)
{
    if (window == nullptr)
        return false;
    SDL_GetWindowSize(win_sdl(window), width, height);
    return true;
}

void set_title(void* window, const char* text)
{
    if (window != nullptr)
        SDL_SetWindowTitle(win_sdl(window), text != nullptr ? text : "");
}

bool set_icon(void* window, const u8* pixels, i32 width, i32 height)
{
    if (window == nullptr)
        return false;
    SDL_Surface* icon = static_cast<SDL_Surface*>(make_bitmap(pixels, width, height));
    if (icon == nullptr)
        return false;
    // The window keeps its own copy of the pixels.
    SDL_SetWindowIcon(win_sdl(window), icon);
    SDL_FreeSurface(icon);
    return true;
}

bool set_bordered(void* window, bool bordered)
{
    if (window == nullptr)
        return false;
    SDL_SetWindowBordered(win_sdl(window), bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(win_sdl(window), bordered ? SDL_TRUE : SDL_FALSE);
    return true;
}

bool set_topmost(void* window, bool on)
{
    if (window == nullptr)
        return false;
    SDL_SetWindowAlwaysOnTop(win_sdl(window), on ? SDL_TRUE : SDL_FALSE);
    return true;
}

bool set_client_size(void* window, u32 width, u32 height)
{
    if (window == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    SDL_SetWindowSize(win_sdl(window), i32(width), i32(height));
    // The size is read back because the system may not grant what was asked, and WM_SIZE must
    // carry the size the window really has.
    i32 cw = 0, ch = 0;
    SDL_GetWindowSize(win_sdl(window), &cw, &ch);
    win_push(window, WM_SIZE, SIZE_RESTORED, win_pack(cw, ch));
    invalidate(window);
    return true;
}

bool set_position(void* window, i32 x, i32 y)
{
    if (window == nullptr)
        return false;
    SDL_SetWindowPosition(win_sdl(window), x, y);
    return true;
}

bool position(void* window, i32* x, i32* y)
{
    if (window == nullptr)
        return false;
    SDL_GetWindowPosition(win_sdl(window), x, y);
    return true;
}

void show_window(void* window)
{
    if (window == nullptr)
        return;
    SDL_ShowWindow(win_sdl(window));
    // Queued here without waiting for the system's own focus event. If that event comes too,
    // win_translate queues the same pair again, so the window procedure must cope with being
    // activated twice.
    win_push(window, WM_ACTIVATE, WA_ACTIVE, 0);
    win_push(window, WM_SETFOCUS, 0, 0);
    invalidate(window);
}

void set_focus(void* window)
{
    // Raising is skipped on the invisible drivers, by the same test that keeps message boxes away
    // from them.
    if (window != nullptr && boxes_possible())
        SDL_RaiseWindow(win_sdl(window));
}

void invalidate(void* window)
{
    // A single slot: repeated calls before the paint is answered give one WM_PAINT, for the window
    // named last.
    if (window != nullptr)
        win_state().invalid_window = window;
}

void set_timer(void* window, u32 id, u32 period_ms)
{
    WinPumpState& s = win_state();
    const u32 now = SDL_GetTicks();
    WinTimer* slot = nullptr;
    for (WinTimer& t : s.timers) {
        // A timer already set with this window and id wins over a free slot found earlier, so
        // setting it again restarts it and never makes a duplicate.
        if (t.used && t.window == window && t.id == id) {
            slot = &t;
            break;
        }
        if (!t.used && slot == nullptr)
            slot = &t;
    }
    if (slot == nullptr) {
        log::warning(kWinChannel, "no free timer for id %u\n", id);
        return;
    }
    *slot = WinTimer{window, id, period_ms, now + period_ms, true};
}

void kill_timer(void* window, u32 id)
{
    for (WinTimer& t : win_state().timers)
        if (t.used && t.window == window && t.id == id)
            t.used = false;
}

void post_quit(i32 exit_code)
{
    win_state().quit_posted = true;
    win_state().quit_code = exit_code;
}

void post_message(void* window, u32 message, u32 wparam, i32 lparam)
{
    win_push(window, message, wparam, lparam);
}

bool push_key(u32 virtual_key, bool down)
{
    const i32 scancode = input::sdl::scancode_from_vk(virtual_key);
    // A virtual key without a scancode is refused, as is any key while SDL's event system is not
    // running to take it.
    if (scancode <= 0 || SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = win_state().main != nullptr ? SDL_GetWindowID(win_state().main) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    if (SDL_PushEvent(&e) != 1)
        return false;
    // The scripted state changes only after SDL has accepted the event, so a refused key leaves no
    // key marked as held.
    input::sdl::set_scripted_key(scancode, down);
    return true;
}

bool poll_message(Message* out)
{
    WinPumpState& s = win_state();
    if (s.count == 0 && SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event e;
        // One event can make several messages, so eight places are kept spare: pumping stops at
        // 504 waiting messages, and the remaining events stay in SDL's queue for a later call.
        while (s.count + 8 < kWinQueueSize && SDL_PollEvent(&e) != 0)
            win_translate(e);
    }
    if (s.count > 0) {
        *out = s.queue[s.head];
        input::sdl::set_message_time(out->time);
        s.head = (s.head + 1) % kWinQueueSize;
        --s.count;
        s.overflow_logged = false;
        return true;
    }
    if (s.invalid_window != nullptr) {
        *out = Message{s.invalid_window, WM_PAINT, 0, 0};
        s.invalid_window = nullptr;
        return true;
    }
    // Reached only with nothing queued and nothing to paint, so timers wait for both.
    const u32 now = SDL_GetTicks();
    for (WinTimer& t : s.timers) {
        // The signed difference stays right when the tick count wraps: with due at 5 and now at
        // 0xFFFFFFFB it is -10, not yet due.
        if (t.used && i32(now - t.due) >= 0) {
            // Counted from now, so missed periods are not made up: a timer of 100 ms due at 1100
            // but polled at 1250 fires once and is next due at 1350.
            t.due = now + t.period;
            *out = Message{t.window, WM_TIMER, t.id, 0};
            return true;
        }
    }
    if (s.quit_posted) {
        s.quit_posted = false;
        *out = Message{nullptr, WM_QUIT, u32(s.quit_code), 0};
        return true;
    }
    return false;
}

u32 key_event_time(u32 server_time, u32 taken_time, i64& offset, bool& known)
{
    // Say the first key has server time 5000 and is taken in at 1010: the offset becomes -3990 and
    // the answer 1010. A key at 5100 taken in at 1130 gives -3970, which is larger, so the offset
    // stays and the answer is 1110, 20 ms before SDL took it in.
    const i64 seen = i64(taken_time) - i64(server_time);
    // A later event that took longer to come in says nothing new; one that seems to have come
    // in a minute late or more follows a clock that started anew.
    if (!known || seen < offset || seen - offset > 60000) {
        // A wrap of either 32-bit clock also ends up here, since it moves the difference by far
        // more than a minute or below the least one seen.
        offset = seen;
        known = true;
    }
    return u32(i64(server_time) + offset);
}

u32 ticks_ms()
{
    return SDL_GetTicks();
}

bool shift_held()
{
    return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

bool ctrl_held()
{
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

bool alt_held()
{
    return (SDL_GetModState() & KMOD_ALT) != 0;
}

bool fill_rect(void* window, i32 x, i32 y, i32 width, i32 height, u32 colour)
{
    if (window == nullptr)
        return false;
    SDL_Surface* surface = win_canvas(window);
    if (surface == nullptr)
        return false;
    // SDL clips the rectangle to the canvas, so it may reach past the edges.
    const SDL_Rect r{x, y, width, height};
    return SDL_FillRect(surface, &r, win_colour(surface, colour)) == 0;
}

void* load_bitmap(const char* path, i32* width, i32* height)
{
    SDL_Surface* bmp = SDL_LoadBMP(path);
    if (bmp == nullptr) {
        log::warning(kWinChannel, "logo \"%s\" did not load: %s\n", path, SDL_GetError());
        return nullptr;
    }
    *width = bmp->w;
    *height = bmp->h;
    return bmp;
}

void* make_bitmap(const u8* pixels, i32 width, i32 height)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    SDL_Surface* bmp = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
    if (bmp == nullptr) {
        log::warning(kWinChannel, "bitmap of %i x %i pixels not made: %s\n", width, height, SDL_GetError());
        return nullptr;
    }
    // Copied as it is, as a device-independent bitmap would be: no blending with the canvas.
    SDL_SetSurfaceBlendMode(bmp, SDL_BLENDMODE_NONE);
    const size_t row = size_t(width) * 4;
    // Copied row by row because the surface's rows may be padded: its pitch can be larger than
    // width * 4, while the source rows are tightly packed.
    for (i32 y = 0; y < height; ++y)
        std::memcpy(static_cast<u8*>(bmp->pixels) + size_t(y) * size_t(bmp->pitch), pixels + size_t(y) * row, row);
    return bmp;
}

void free_bitmap(void* bitmap)
{
    if (bitmap != nullptr)
        SDL_FreeSurface(static_cast<SDL_Surface*>(bitmap));
}

bool draw_bitmap(void* window, void* bitmap, i32 x, i32 y, i32 width, i32 height)
{
    if (window == nullptr || bitmap == nullptr)
        return false;
    SDL_Surface* surface = win_canvas(window);
    if (surface == nullptr)
        return false;
    // Not const, because SDL_BlitScaled writes the clipped rectangle back into it.
    SDL_Rect dst{x, y, width, height};
    return SDL_BlitScaled(static_cast<SDL_Surface*>(bitmap), nullptr, surface, &dst) == 0;
}

bool draw_text(void* window, const char* text, i32 centre_x, i32 y, i32 pixel_height, u32 colour)
{
    if (window == nullptr || text == nullptr)
        return false;
    SDL_Surface* surface = win_canvas(window);
    if (surface == nullptr)
        return false;
    // Glyphs grow in whole steps of 7 pixels: a height of 21 gives scale 3, a height of 10 gives
    // scale 1, and anything below 7 is still drawn at 1.
    const i32 scale = pixel_height / 7 > 0 ? pixel_height / 7 : 1;
    const i32 advance = 6 * scale;
    // Each character takes five columns and one of spacing, and the spacing after the last is
    // taken off. Ten characters at scale 3 are 10 * 18 - 3 = 177 wide, so the text starts 88 to
    // the left of the centre.
    const i32 total = i32(std::strlen(text)) * advance - scale;
    const Uint32 c = win_colour(surface, colour);
    i32 x = centre_x - total / 2;
    for (const char* p = text; *p != 0; ++p, x += advance) {
        const WinGlyph* g = win_glyph(*p);
        // An unknown character draws nothing but still takes its width, which is how spaces work.
        if (g == nullptr)
            continue;
        for (i32 row = 0; row < 7; ++row)
            for (i32 col = 0; col < 5; ++col)
                if (g->rows[row] & (0x10 >> col)) {
                    const SDL_Rect r{x + col * scale, y + row * scale, scale, scale};
                    SDL_FillRect(surface, &r, c);
                }
    }
    return true;
}

void present(void* window)
{
    // This may make a new black canvas, when nothing was drawn yet or the window changed size
    // since the drawing.
    SDL_Surface* canvas = win_canvas(window);
    if (canvas == nullptr)
        return;
    if (gl::present_picture(window, canvas->pixels, u32(canvas->w), u32(canvas->h), u32(canvas->pitch)))
        return;
    // A window without GL shows the canvas through its window surface.
    SDL_Surface* surface = SDL_GetWindowSurface(win_sdl(window));
    if (surface != nullptr && SDL_BlitSurface(canvas, nullptr, surface, nullptr) == 0)
        SDL_UpdateWindowSurface(win_sdl(window));
}

void release_canvas(void* window)
{
    WinPumpState& s = win_state();
    // A window that does not own the canvas leaves it and the GL context alone, so destroy_window
    // can call this for every window.
    if (window == nullptr || s.canvas_window != window)
        return;
    SDL_FreeSurface(s.canvas);
    s.canvas = nullptr;
    s.canvas_window = nullptr;
    gl::release_picture_context();
}

void install_message_box_hook()
{
    core::set_message_box_hook(win_message_box);
}

bool read_input_line(char* buffer, u32 size)
{
    WinPumpState& s = win_state();
    // A buffer of size 0 has no room even for the closing zero, and size - 1 would wrap round
    // below.
    if (size == 0)
        return false;
    while (!s.input_closed) {
        // Polled with no wait before each single byte, so the read has something to take and does
        // not block. A hang-up is let through as well, because only the read shows whether data is
        // left or the input has ended.
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP)) == 0)
            break;
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            // An interrupted or momentarily empty read is tried again on a later call; any other
            // failure, or the end of input, closes the input for good.
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                break;
            s.input_closed = true;
            break;
        }
        if (c == '\r')
            continue;
        if (c == '\n') {
            // Cut to the caller's buffer: 20 characters typed with size 16 give 15 characters and
            // the closing zero. The dropped characters count in the warning too, so it reports the
            // full length typed.
            const u32 len = s.line_length < size - 1 ? s.line_length : size - 1;
            std::memcpy(buffer, s.line, len);
            buffer[len] = 0;
            const u32 typed = s.line_length + s.line_dropped;
            s.line_length = 0;
            s.line_dropped = 0;
            if (typed > len)
                log::warning("Console", "input line of %u characters cut to %u\n", typed, len);
            return true;
        }
        // The line buffer keeps at most 1023 characters; the rest of a longer line is only
        // counted, so that it does not turn up as the start of the next one.
        if (s.line_length + 1 < sizeof(s.line))
            s.line[s.line_length++] = c;
        else
            ++s.line_dropped;
    }
    return false;
}

} // namespace tarnel::window
