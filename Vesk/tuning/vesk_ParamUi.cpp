// Member lists of the user interface block.
#include "Vesk/tuning/vesk_ParamUi.h"

#include "Core/log/Log.h"

namespace tarnel::vesk::tuning {

// Describes the user interface records and, for the warning periods, also turns loaded values into
// usable ones. Ui joins the HUD, map, warning, text colour and notification parts into one block.
void Hud::da_describe(da::TypeOf<Hud>& t)
{
    t.add("base_opacity", &Hud::base_opacity, 1.0f);
    // The top byte is alpha, so this is an opaque mid grey.
    t.add_color("target_color_default", &Hud::target_color_default, 0xFF808080u);
    t.add_color("target_color_active", &Hud::target_color_active, 0xFFFFFFFFu);
    t.add("passive_cell_shade", &Hud::passive_cell_shade, 0.1f);
    t.add("locked_shade", &Hud::locked_shade, 0.4f);
    t.add("unlocked_shade", &Hud::unlocked_shade, 1.0f);
    t.add("limit_warning_interval", &Hud::limit_warning_interval, 1.0f);
    t.add("combo_warning_interval", &Hud::combo_warning_interval, 0.3f);
}

void HudMap::da_describe(da::TypeOf<HudMap>& t)
{
    t.add("opacity", &HudMap::opacity, 0.5f);
    t.add_color("uncharted_color", &HudMap::uncharted_color, 0xFF202020u);
    t.add_color("def_tile_color", &HudMap::def_tile_color, 0xFFFFFFFFu);
    t.add_color("active_tile_color", &HudMap::active_tile_color, 0xFFFFFFFFu);
}

void HudWarning::da_describe(da::TypeOf<HudWarning>& t)
{
    // The same constants serve as the fallback in usable_periods(), so a missing value and an
    // unusable one give the same period.
    t.add("min_period", &HudWarning::min_period, DefaultMinPeriod);
    t.add("max_period", &HudWarning::max_period, DefaultMaxPeriod);
}

namespace {

f32 usable_period(f32 period, const char* name, f32 fallback)
{
    // False for NaN as well as for 0 and negative values, so each of these gets the fallback.
    if (period > 0.0f)
        return period;
    log::warning("vesk_Param", "hud_warning %s %g is no period, the HUD takes %g\n", name, double(period),
                 double(fallback));
    return fallback;
}

} // namespace

// Checks each period on its own, so a bad min_period leaves a good max_period in force. The record
// keeps its loaded values, and the warning is therefore logged again on each call.
HudWarning::Periods HudWarning::usable_periods() const
{
    return {usable_period(min_period, "min_period", DefaultMinPeriod),
            usable_period(max_period, "max_period", DefaultMaxPeriod)};
}

void TextColor::da_describe(da::TypeOf<TextColor>& t)
{
    t.add("name", &TextColor::name, "");
    t.add_color("value", &TextColor::value, 0xFFFFFFFFu);
}

void Ui::da_describe(da::TypeOf<Ui>& t)
{
    t.add("button_height", &Ui::button_height, 0.1f);
    t.add_struct(&Ui::hud);
    t.add_struct(&Ui::hud_map);
    t.add_struct(&Ui::hud_warning);
    t.add_array(&Ui::text_color);
    t.add_struct(&Ui::notification);
    t.add_struct(&Ui::score_notification);
}

} // namespace tarnel::vesk::tuning
