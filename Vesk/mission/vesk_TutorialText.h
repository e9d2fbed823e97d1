// vesk::TutorialText and vesk::TutorialTextQueue: the tutorial's texts and the queue it shows them
// from.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/log/Log.h"

#include <cstring>

namespace tarnel::vesk {

// A tutorial text: up to MaxSize lines of at most 59 characters each and the countdown of its
// minimum display time (below 0 the text waits for the player). A line past the eighth is
// refused with the assertion text "_size < MaxSize".
struct TutorialText {
    static constexpr u32 MaxSize = 8;
    CharBuffer<64> line[MaxSize];
    u32 _size = 0;
    f32 time = 0.0f;

    bool add_line(const char* text, u32 length)
    {
        if (!(_size < MaxSize)) {
            log::error("vesk", "assertion failed: _size < MaxSize\n");
            return false;
        }
        line[_size].format("%.*s", int(length < 59 ? length : 59), text);
        ++_size;
        return true;
    }
    // The text split at each line break; a text of more than MaxSize lines keeps its first
    // MaxSize, with one warning.
    void set(const char* text, f32 min_time)
    {
        _size = 0;
        time = min_time;
        const char* p = text != nullptr ? text : "";
        for (;;) {
            const char* end = std::strchr(p, '\n');
            const u32 n = end != nullptr ? u32(end - p) : u32(std::strlen(p));
            if (!add_line(p, n)) {
                log::warning("vesk", "a tutorial text has more than %u lines, the rest is left off\n", MaxSize);
                return;
            }
            if (end == nullptr)
                return;
            p = end + 1;
        }
    }
    u32 size() const { return _size; }
};

// The queue of tutorial texts: appended at the end or inserted at a position (the front, for
// the energy hints); the last record is the one shown and the one a dismissal removes.
struct TutorialTextQueue {
    Array<TutorialText> items;

    void push(const char* text, f32 time) { insert(items.count(), text, time); }
    void insert(u32 at, const char* text, f32 time)
    {
        TutorialText t;
        t.set(text, time);
        items.insert(at < items.count() ? at : items.count(), 1, &t, 4);
    }
    TutorialText* shown() { return items.count() != 0 ? &items[items.count() - 1] : nullptr; }
    const TutorialText* shown() const { return items.count() != 0 ? &items[items.count() - 1] : nullptr; }
    void pop_shown()
    {
        if (items.count() != 0)
            items.resize(items.count() - 1);
    }
    u32 size() const { return items.count(); }
    void clear() { items.resize(0); }
};

} // namespace tarnel::vesk
