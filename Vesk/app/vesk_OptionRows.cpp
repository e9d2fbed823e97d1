/*
 * Lays out settings rows as GameUI panels and reports the keys pressed on the focused one. A
 * caller opens a row, adds its value cell and closes it; text_row and bar_row do all three. The
 * returned keys then go to step_level or flip, which change the caller's value.
 */
#include "Vesk/app/vesk_OptionRows.h"

#include "Core/base/Name.h"
#include "Core/math/Math.h"
#include "Core/math/Vector2.h"
#include "Engine/Render2D/ui_GameUI.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

void option_style(const char* style)
{
    GameUI::set_next_tag(core::hash_string(style));
}

} // namespace

void OptionRows::section(const char* title) const
{
    option_style("info");
    GameUI::text(title, 0, Vector2(0.0f, _h));
}

void OptionRows::gap(f32 rows) const
{
    GameUI::spacer_xy(0.0f, rows * _h);
}

OptionKeys OptionRows::open(const char* label, f32 height)
{
    // _next still holds this row's own index here; it advances with the id below, so rows opened
    // in another order get other ids.
    if (_next == _focus)
        GameUI::select_next();
    GameUI::set_next_id(_first_id + _next++);
    option_style("opt-line");
    OptionKeys k;
    k.focused = GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, height), GameUI::Panel);
    if (_indent > 0.0f)
        GameUI::spacer_xy(_indent, 0.0f);
    if (label != nullptr)
        GameUI::text(label, 0, Vector2(0.66f, 0.0f));
    // Keys are read only for the focused row. The others keep them all false, so step_level and
    // flip leave their values alone.
    if (k.focused) {
        k.confirm = GameUI::confirm_pressed();
        k.left = GameUI::left_pressed();
        k.right = GameUI::right_pressed();
    }
    return k;
}

void OptionRows::close()
{
    GameUI::end_sizer();
}

OptionKeys OptionRows::text_row(const char* label, const char* value)
{
    const OptionKeys k = open(label);
    GameUI::text(value, 1, Vector2(0.21f, 0.0f));
    close();
    return k;
}

OptionKeys OptionRows::bar_row(const char* label, f32 value)
{
    const OptionKeys k = open(label);
    option_style("volume");
    GameUI::progress_bar(value, Vector2(0.21f, 0.0f));
    close();
    return k;
}

bool step_level(const OptionKeys& k, f32& level, f32 step)
{
    if (!k.left && !k.right)
        return false;
    if (k.left)
        level = Mathf::clamp(level - step, 0.0f, 1.0f);
    if (k.right)
        level = Mathf::clamp(level + step, 0.0f, 1.0f);
    return true;
}

bool flip(const OptionKeys& k, bool& flag)
{
    if (!k.any())
        return false;
    flag = !flag;
    return true;
}

const char* yes_no(bool on)
{
    return on ? "$OPT__YES" : "$OPT__NO";
}

} // namespace tarnel::vesk
