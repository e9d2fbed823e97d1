// Listeners of an owner, ordered by priority (highest first), safe to change during a walk.
//
// Contract: a listener occurs at most once (compared by pointer); new listeners get priority
// 1000 and equal priorities keep the order in which they came. While for_each walks the list,
// additions wait in a pending list and removals leave a hole the walk skips; the flush after
// the walk applies both and sorts. A priority set during a walk takes effect at that flush, so
// a walk calls each listener at most once. A listener removed during the walk in which it was
// added is not added. A callback may end the walk early with request_stop. One owner thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::core {

template <typename Listener>
class ListenerList {
public:
    struct Entry {
        Listener* listener;
        i32 priority;
    };

    static constexpr i32 DefaultPriority = 1000;
    static constexpr u8 Walking = 0x1;
    static constexpr u8 StopRequested = 0x2;

    void add(Listener* listener)
    {
        if (listener == nullptr)
            return;
        if (flags & Walking) {
            pending.push_back(listener, 4);
        } else if (find_entry(listener) < 0) {
            const Entry e{listener, DefaultPriority};
            entries.push_back(e, 4);
        }
        sort();
    }

    void set_priority(Listener* listener, i32 priority)
    {
        const i32 i = find_entry(listener);
        if (i >= 0)
            entries[u32(i)].priority = priority;
        sort();
    }

    void remove(Listener* listener)
    {
        if (listener == nullptr)
            return;
        const i32 i = find_entry(listener);
        if (flags & Walking) {
            if (i >= 0)
                entries[u32(i)].listener = nullptr;
            for (Listener*& p : pending)
                if (p == listener)
                    p = nullptr;
        } else if (i >= 0) {
            entries.erase(u32(i));
        }
        sort();
    }

    // Erases the holes, appends the pending listeners not yet present and sorts.
    void flush()
    {
        for (u32 i = 0; i < entries.count();) {
            if (entries[i].listener == nullptr)
                entries.erase(i);
            else
                ++i;
        }
        for (Listener* p : pending) {
            if (p != nullptr && find_entry(p) < 0) {
                const Entry e{p, DefaultPriority};
                entries.push_back(e, 4);
            }
        }
        pending.clear();
        sort();
    }

    // Stable order by priority, highest first; deferred to the flush while walking.
    void sort()
    {
        if (flags & Walking)
            return;
        const u32 n = entries.count();
        if (n <= 1)
            return;
        Entry* e = entries.data();
        for (u32 pass = 0; pass < n; ++pass) {
            bool swapped = false;
            for (u32 j = 1; j < n; ++j) {
                if (e[j - 1].priority < e[j].priority) {
                    const Entry t = e[j - 1];
                    e[j - 1] = e[j];
                    e[j] = t;
                    swapped = true;
                }
            }
            if (!swapped)
                break;
        }
    }

    // Calls fn(listener) for each listener in order; a walk started inside a callback runs
    // without flushing, the outermost walk flushes.
    template <typename Fn>
    void for_each(Fn&& fn)
    {
        const bool outermost = (flags & Walking) == 0;
        flags |= Walking;
        for (u32 i = 0; i < entries.count(); ++i) {
            Listener* l = entries[i].listener;
            if (l == nullptr)
                continue;
            fn(l);
            if (flags & StopRequested) {
                flags &= u8(~StopRequested);
                break;
            }
        }
        if (outermost) {
            flags &= u8(~Walking);
            flush();
        }
    }
    void for_each(void (*fn)(Listener*, void*), void* user_data)
    {
        for_each([fn, user_data](Listener* l) { fn(l, user_data); });
    }

    // Ends the walk in progress after the current callback.
    void request_stop() { flags |= StopRequested; }
    bool is_walking() const { return (flags & Walking) != 0; }

    u32 count() const { return entries.count(); }
    Listener* listener_at(u32 i) const { return i < entries.count() ? entries[i].listener : nullptr; }
    i32 priority_at(u32 i) const { return i < entries.count() ? entries[i].priority : 0; }

    Array<Entry> entries;
    Array<Listener*> pending;
    u8 flags = 0;

private:
    i32 find_entry(const Listener* listener) const
    {
        for (u32 i = 0; i < entries.count(); ++i)
            if (entries[i].listener == listener)
                return i32(i);
        return -1;
    }
};

} // namespace tarnel::core
