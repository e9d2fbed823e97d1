/*
 * Feeds touch messages of the main window into a table of six slots and on to the listeners. init
 * checks for a digitizer, registers the window and adds the hook; from then on each WM_TOUCH
 * message reaches on_touch through that hook. There each point is matched to a slot by its key,
 * its new position is stored, and only then are the listeners called, so find_point and
 * active_points already give the new position inside a callback. shutdown undoes the registration
 * and the hook.
 */
#include "Driver/Input/input_TouchPanelWin32.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_Os.h"

namespace tarnel::input {

namespace {
constexpr const char* kTouchChannel = "TouchPanel";
} // namespace

u32 TouchPanel::point_key(u32 panel_index, u32 pt_id)
{
    // Ids must stay below MaxID so that panels cannot share keys: id 7 gives 100007 on panel 0 and
    // 200007 on panel 1.
    TARNEL_ASSERT(pt_id < MaxID);
    return (panel_index + 1) * MaxID + pt_id;
}

TouchPanelWin32::TouchPanelWin32() : _hook(this)
{
    for (TouchPoint& s : _slots)
        s = TouchPoint{FreeKey, 0.0f, 0.0f, 0};
}

TouchPanelWin32::~TouchPanelWin32()
{
    // The hook is a member of this object, so it has to leave the hook list before the object's
    // memory goes.
    if (_hooked)
        core::remove_window_hook(&_hook);
}

bool TouchPanelWin32::init()
{
    Os& host = os();
    const u32 flags = host.digitizer_flags();
    log::note_verbose(kTouchChannel, "digitizer flags= %08X\n", flags);
    if (flags == 0) {
        log::note(kTouchChannel, "system doesn't have touch-panel\n");
        return false;
    }
    // Pen digitizers set flags too, so a nonzero value alone does not prove that there is touch.
    if ((flags & (NID_INTEGRATED_TOUCH | NID_EXTERNAL_TOUCH)) == 0) {
        log::note(kTouchChannel, "no touch detected (probably a tablet/pen)\n");
        return false;
    }
    if (flags & NID_READY)
        log::note(kTouchChannel, "digitizer ready for input\n");
    if (!host.register_touch_window(host.main_window())) {
        log::error(kTouchChannel, "failed to register touch-window:\n%s\n", core::last_error_text());
        return false;
    }
    // The flag keeps a repeated init from adding the same hook twice.
    if (!_hooked) {
        core::add_window_hook(&_hook);
        _hooked = 1;
    }
    for (TouchPoint& s : _slots)
        s.key = FreeKey;
    host.disable_touch_feedback(host.main_window());
    return true;
}

void TouchPanelWin32::shutdown()
{
    os().unregister_touch_window(os().main_window());
    if (_hooked) {
        core::remove_window_hook(&_hook);
        _hooked = 0;
    }
}

u32 TouchPanelWin32::active_points(u32 max, TouchPoint* out) const
{
    u32 n = 0;
    for (u32 i = 0; i < SlotCount && n < max; ++i)
        if (_slots[i].key != FreeKey)
            out[n++] = _slots[i];
    return n;
}

bool TouchPanelWin32::find_point(u32 key, TouchPoint* out) const
{
    for (const TouchPoint& s : _slots) {
        if (s.key == key) {
            if (out)
                *out = s;
            return true;
        }
    }
    return false;
}

bool TouchPanelWin32::on_touch(u32 message, u32 wparam, i32 lparam)
{
    if (message != WM_TOUCH)
        return true;
    u32 count = LOWORD(wparam);
    TouchInput info[MaxPointsPerMessage];
    TARNEL_ASSERT(count <= (sizeof(info) / sizeof(info[0])));
    if (count > MaxPointsPerMessage)
        count = MaxPointsPerMessage;
    Os& host = os();
    const u32 handle = u32(lparam);
    if (!host.touch_input_info(handle, count, info))
        return true;

    // A failed query or an empty client area falls back to 640 by 480, which keeps the divisions
    // below from dividing by zero.
    i32 width = 0, height = 0;
    if (!host.client_size(&width, &height) || width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    for (u32 i = 0; i < count; ++i) {
        const TouchInput& p = info[i];
        const u32 key = point_key(0, p.id);
        const bool down = (p.flags & TOUCHEVENTF_DOWN) != 0;
        const bool up = (p.flags & TOUCHEVENTF_UP) != 0;

        TouchPoint* slot = nullptr;
        for (TouchPoint& s : _slots)
            if (s.key == key) {
                slot = &s;
                break;
            }
        if (slot == nullptr && down)
            for (TouchPoint& s : _slots)
                if (s.key == FreeKey) {
                    slot = &s;
                    break;
                }

        float dx = 0.0f, dy = 0.0f;
        if (slot != nullptr) {
            // Touch positions arrive in hundredths of a screen pixel: 64000 becomes 640, and if
            // that is also the client x in a window 1280 wide, fx is 0.5.
            i32 x = i32(float(p.x) * 0.01f), y = i32(float(p.y) * 0.01f);
            host.screen_to_client(&x, &y);
            const float fx = float(x) / float(width), fy = float(y) / float(height);
            // For a newly taken slot this difference is against leftover values, but the began
            // branch does not pass it on.
            dx = fx - slot->x;
            dy = fy - slot->y;
            *slot = TouchPoint{key, fx, fy, 0};
        }
        if (up) {
            if (slot != nullptr) {
                // The slot is freed after the calls, so a listener can still look up the final
                // position by key.
                for_each([key](TouchListener* l) { l->on_touch_ended(key); });
                slot->key = FreeKey;
            }
        } else if (down) {
            for_each([key](TouchListener* l) { l->on_touch_began(key); });
        } else {
            for_each([key, dx, dy](TouchListener* l) { l->on_touch_moved(key, dx, dy); });
        }
    }
    host.close_touch_input_handle(handle);
    return true;
}

} // namespace tarnel::input
