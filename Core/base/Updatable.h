// Objects advanced once per frame, walked in descending priority.
//
// Contract: every Updatable joins one global list at construction and leaves it at
// destruction. update_all calls update(step) of each active member in list order; while the
// game clock is frozen only members that run while frozen are called. Members created during
// a walk join at the end of the list after the walk (not updated in it); members destroyed
// during a walk leave a hole the walk skips. A priority change takes effect when the walk after
// the change ends: the list is then sorted again (ties keep the order the sort leaves them in).
// Main thread only, nothing is locked; the walk is not re-entrant.
//
// A sparse member (set_sparse) stays in the list, at its place in the order, but the walk
// holds it only while it is enabled, so idle sparse members cost the walk nothing. It must
// change `active` through set_enabled only. Enabling it during a walk makes it run in that walk
// when its place comes after the member being updated, as a plain member would.
#pragma once
#include "Core/base/Types.h"

namespace tarnel {

class Updatable {
public:
    Updatable();
    virtual ~Updatable();
    Updatable(const Updatable&) = delete;
    Updatable& operator=(const Updatable&) = delete;

    // step in milliseconds.
    virtual void update(float step) = 0;

    void set_enabled(bool flag)
    {
        if (sparse != 0 && (active != 0) != flag)
            set_sparse_enabled(flag);
        else
            active = flag;
    }
    // A sparse member is walked only while enabled (see above).
    void set_sparse(bool flag);
    // A pausable member does not run while the clock is frozen.
    void set_pausable(bool flag) { runs_while_frozen = !flag; }
    // Stores the priority; the list is sorted again at the end of the next walk.
    void set_priority(i32 value);

    // The walk: once per update step, from the Core's update or, while frozen, the main loop.
    static void update_all(float step);
    // Appends the members created during the walk, closes the holes and sorts when needed.
    static void compact();
    // The game clock's frozen byte, read by every walk; null (the default) is never frozen.
    static void set_frozen_flag(const volatile u8* flag);

    // The members in walk order (holes are null); for listings and tests.
    static u32 member_count();
    static Updatable* member_at(u32 index);

    i32 priority = 0;
    u8 active = 0;
    u8 runs_while_frozen = 0;
    u8 unscaled = 0;

private:
    void set_sparse_enabled(bool flag);
    friend struct UpdatableAccess;

    u8 sparse = 0;
    u32 _slot = ~0u; // place in the list; ~0u while pending
};

} // namespace tarnel
