// The touch panel interface: touch-began, touch-ended and touch-moved calls on listeners and
// the positions of the points that are down.
//
// Contract: a touch point is known by its key, (panel index + 1) * 100000 + the point's id; ids
// from the platform are small numbers below 100000. Positions are fractions of the main
// window's client area (0 to 1 inside it); movements are differences of such positions. The
// panel itself is the prioritised list of its listeners. Main thread only.
#pragma once
#include "Core/base/ListenerList.h"
#include "Core/base/Types.h"

namespace tarnel::input {

class TouchListener {
public:
    virtual ~TouchListener() = default;
    virtual void on_touch_began(u32 key) { (void)key; }
    virtual void on_touch_ended(u32 key) { (void)key; }
    virtual void on_touch_moved(u32 key, float dx, float dy)
    {
        (void)key;
        (void)dx;
        (void)dy;
    }
};

struct TouchPoint {
    u32 key; // 0xFFFFFFFF when free
    float x;
    float y;
    u32 reserved;
};

class TouchPanel : public core::ListenerList<TouchListener> {
public:
    static constexpr u32 MaxID = 100000;
    static constexpr u32 FreeKey = 0xFFFFFFFFu;

    virtual ~TouchPanel() = default;
    virtual bool init() = 0;
    virtual void shutdown() = 0;
    virtual void update() {}
    // Copies the points that are down, in slot order, until max; answers how many.
    virtual u32 active_points(u32 max, TouchPoint* out) const = 0;
    // Copies the point of that key; false when no point has it.
    virtual bool find_point(u32 key, TouchPoint* out) const = 0;

    // The key of a point; an id of MaxID or more is reported.
    static u32 point_key(u32 panel_index, u32 pt_id);
};

} // namespace tarnel::input
