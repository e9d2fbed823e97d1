// vesk::OptionRows: the rows of a settings page, shared by the main menu's option pages and the
// pause menu's settings page. A row is a panel with fixed id (so that the selection follows it
// from one frame to the next), its label and a value cell (a text or a bar); it answers its focus
// and this frame's keys on it. The step helpers change a value by those keys.
//
// Contract: used between GameUI::begin_frame and GameUI::update; rows are numbered in the order
// they open, from the first id. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// One row of options: its focus and this frame's keys on it.
struct OptionKeys {
    bool focused = false;
    bool confirm = false, left = false, right = false;
    bool any() const { return confirm || left || right; }
};

class OptionRows {
public:
    // Rows of that height with ids from first_id, their labels indented by indent; a fresh layout
    // focuses the row of index focus.
    OptionRows(u32 first_id, f32 row_height, f32 indent, u32 focus = 0)
        : _first_id(first_id), _h(row_height), _indent(indent), _focus(focus)
    {}

    // A section title, and a gap of that many rows.
    void section(const char* title) const;
    void gap(f32 rows) const;
    // Opens a row of that height with its label's cell (none for a null label); the value
    // follows, then close().
    OptionKeys open(const char* label, f32 height);
    OptionKeys open(const char* label) { return open(label, _h); }
    static void close();
    OptionKeys text_row(const char* label, const char* value);
    OptionKeys bar_row(const char* label, f32 value);

private:
    u32 _first_id;
    f32 _h;
    f32 _indent;
    u32 _focus;
    u32 _next = 0;
};

// A level stepped by left and right within 0..1; true when it changed.
bool step_level(const OptionKeys& k, f32& level, f32 step);
// A flag flipped by any of the row's keys; true when it changed.
bool flip(const OptionKeys& k, bool& flag);
// "$OPT__YES" or "$OPT__NO".
const char* yes_no(bool on);

} // namespace tarnel::vesk
