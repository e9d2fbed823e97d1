// What the tests of the real window share: a private X server (Xvfb), the game's window found,
// grabbed and closed through the X11 client library, keys sent through the server's test
// extension, pictures compared with a tolerance and kept as PNG references or PPM grabs.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#ifdef TARNEL_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include "_MainPC/ShellTestSupport.h"
#include "support/Picture.h"

namespace tarnel::test {

using Clock = std::chrono::steady_clock;


inline bool update_mode()
{
    const char* v = std::getenv("TARNEL_UPDATE_E2E");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// A private X server on the first free display.
struct XServer {
    pid_t pid = -1;
    std::string display;
    // The screen's size and depth.
    std::string screen = "1600x1000x24";

    XServer() = default;
    explicit XServer(std::string screen_size) : screen(std::move(screen_size)) {}
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

inline int x_ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

inline Window find_window(Display* d, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) != 0 && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = find_window(d, children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

// The window's client area as the X server holds it; false while it is not viewable.
inline bool grab(Display* d, Window w, Picture* out)
{
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    Picture p;
    if (image->bits_per_pixel == 32 &&
        image->byte_order == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst)) {
        p = picture_of_pixels32(image->data, a.width, a.height, image->bytes_per_line, image->red_mask,
                                image->green_mask, image->blue_mask);
    } else {
        p = Picture(a.width, a.height, 0);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long v = XGetPixel(image, x, y);
                uint8_t* px = &p.rgb[(size_t(y) * a.width + x) * 3];
                px[0] = uint8_t((v & image->red_mask) >> __builtin_ctzl(image->red_mask));
                px[1] = uint8_t((v & image->green_mask) >> __builtin_ctzl(image->green_mask));
                px[2] = uint8_t((v & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            }
    }
    XDestroyImage(image);
    *out = std::move(p);
    return true;
}


// ---- keys through the X server

// Keys pressed and released through the X server's test extension: the server takes them as from
// its own keyboard and hands them to the window with the focus, where the game reads them as a
// player's. A key is named by its keysym and sent as the server's keycode for it. The server
// repeats no key while this helper lives, so a held key is one press; keys still down are
// released when it goes.
class XKeys {
public:
    explicit XKeys(Display* d) : _display(d)
    {
#ifdef TARNEL_HAVE_XTEST
        int event = 0, error = 0, major = 0, minor = 0;
        _available = d != nullptr && XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
        if (_available) {
            XAutoRepeatOff(d);
            XSync(d, False);
        }
#endif
    }
    ~XKeys()
    {
        release_all();
        if (_available) {
            XAutoRepeatOn(_display);
            XSync(_display, False);
        }
    }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    // Whether keys can be sent: built with the extension's library and the server has it.
    bool available() const
    {
        return _available;
    }
    // The window takes the keyboard focus (no window manager gives it on the private server).
    bool focus(Window w)
    {
        if (!_available || w == 0)
            return false;
        XSetInputFocus(_display, w, RevertToPointerRoot, CurrentTime);
        XSync(_display, False);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(_display, &focused, &revert);
        return focused == w;
    }
    bool press(KeySym key)
    {
        return send(key, true);
    }
    bool release(KeySym key)
    {
        return send(key, false);
    }
    // Down, then up a moment later, as a finger does.
    bool tap(KeySym key)
    {
        if (!press(key))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return release(key);
    }
    void release_all()
    {
        while (!_down.empty())
            release(_down.back());
    }
    // The key's change, sent once the one before it was taken: `taken(line)` waits (with a time
    // limit only as a net) for the line a run of fixed frames logs when its frame takes the
    // change (key_taken_line) and then for `frames` whole frames to have run in the new state
    // (frames_after_key_line, at most 8), so that each change comes in a frame of its own and
    // each state lasts frames of its own whatever the frames' pace.
    bool change_taken(KeySym key, bool down, const std::function<bool(const std::string& line)>& taken, int frames = 1)
    {
        return send(key, down) && taken(key_taken_line(windows_key(key), down)) &&
               (frames < 1 || taken(frames_after_key_line(std::min(frames, 8))));
    }
    // Down for a frame and up for `frames_up` frames (a menu page takes a few frames to open and
    // take its keys).
    bool tap_taken(KeySym key, const std::function<bool(const std::string& line)>& taken, int frames_up = 4)
    {
        return change_taken(key, true, taken, 1) && change_taken(key, false, taken, frames_up);
    }
    // A click of a mouse button (1 left, 2 middle, 3 right) with the pointer at the window's
    // centre, as a hand on the server's mouse gives it: the pointer moved there, the button
    // pressed and released.
    bool click(Window w, unsigned button)
    {
#ifdef TARNEL_HAVE_XTEST
        XWindowAttributes a{};
        if (!_available || w == 0 || XGetWindowAttributes(_display, w, &a) == 0)
            return false;
        XWarpPointer(_display, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
        XSync(_display, False);
        if (XTestFakeButtonEvent(_display, button, True, CurrentTime) == 0 ||
            XTestFakeButtonEvent(_display, button, False, CurrentTime) == 0)
            return false;
        XSync(_display, False);
        return true;
#else
        (void)w;
        (void)button;
        return false;
#endif
    }
    // The Windows virtual key the game reads for a key of the server's keyboard (0: none known).
    static unsigned windows_key(KeySym key)
    {
        if (key >= XK_a && key <= XK_z)
            return unsigned('A' + (key - XK_a));
        if (key >= XK_0 && key <= XK_9)
            return unsigned(key);
        if (key >= XK_F1 && key <= XK_F12)
            return 112u + unsigned(key - XK_F1);
        switch (key) {
        case XK_Return: return 13;
        case XK_Escape: return 27;
        case XK_space: return 32;
        case XK_Tab: return 9;
        case XK_Left: return 37;
        case XK_Up: return 38;
        case XK_Right: return 39;
        case XK_Down: return 40;
        case XK_Home: return 36;
        case XK_End: return 35;
        case XK_Delete: return 46;
        case XK_Control_L: return 17;
        default: return 0;
        }
    }

private:
    bool send(KeySym key, bool down)
    {
        const auto held = std::find(_down.begin(), _down.end(), key);
        if (!down && held != _down.end())
            _down.erase(held);
#ifdef TARNEL_HAVE_XTEST
        const KeyCode code = _available ? XKeysymToKeycode(_display, key) : 0;
        if (code == 0 || XTestFakeKeyEvent(_display, code, down ? True : False, CurrentTime) == 0)
            return false;
        XSync(_display, False);
        if (down && held == _down.end())
            _down.push_back(key);
        return true;
#else
        (void)down;
        return false;
#endif
    }

    Display* _display;
    bool _available = false;
    std::vector<KeySym> _down;
};


// Asks the window to close as a window manager's close button does.
inline void close_window(Display* d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}


} // namespace tarnel::test
