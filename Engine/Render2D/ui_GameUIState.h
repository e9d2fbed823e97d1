// The game UI's module-level state, shared by its frame code (ui_GameUI.cpp) and its update and
// drawing (ui_GameUIUpdate.cpp). Private to those two files.
#pragma once
#include "Engine/Render2D/ui_GameUI.h"

namespace tarnel::ui::gameui {

// The key codes the UI answers itself: Enter activates the selected button, Escape backs out.
inline constexpr i32 kKeyEnter = 13;
inline constexpr i32 kKeyEscape = 27;

struct Context {
    GameUI::Frame frames[2];
    i32 current = -1;  // no frame before the first begin_frame
    i32 previous = -1; // none after a reset
    Array<u32> selection_stack;
    bool in_frame = false;
    bool aborted = false;
    bool restore_pending = false;
    i32 restore_delay = 0;
    bool wasd = false;
    bool activation_pending = false;
    u32 activation_tag = 0;
    Array<GameUI::DrawItem> draw_list;
    Vector2i draw_cursor;
    bool draw_pointer_active = false;
    u32 armed_id = 0;
    PixelRect armed_rect;
    u32 hovered_id = 0;
    u32 previous_selection = 0;
    bool warp_on_hide = true;

    Context()
    {
        frames[0].reset();
        frames[1].reset();
    }
    GameUI::Frame* cur() { return current >= 0 ? &frames[current] : nullptr; }
    GameUI::Frame* last() { return previous >= 0 ? &frames[previous] : nullptr; }
};

Context& context();

// Makes the next frame current (the last step of an update).
void next_frame(float seconds);
// Lays out every root sizer of the frame.
void layout_roots(GameUI::Frame& f);


} // namespace tarnel::ui::gameui
