// The user interface block: the low-fuel warning's periods as the HUD takes them, a period that
// is none refused with a warning that names it.
#include "Core/LogRecorder.h"
#include "Core/log/Log.h"
#include "Vesk/tuning/vesk_Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnel::test {
namespace {

using vesk::Param;

// The log recorded from here on, with no line of earlier cases.
void record_log()
{
    RecordingOutput::install_unless_live();
    if (!log::is_session_open())
        log::session_open();
    RecordingOutput::clear();
}

TEST(ParamUi, a_warning_period_of_0_or_less_gives_way_to_its_default_with_a_warning)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct {
        f32 min_period, max_period;
        f32 min_used, max_used;
        const char* warning; // the refusal's text; null: none
    } rows[] = {
        {0.15f, 0.92f, 0.15f, 0.92f, nullptr},
        {0.3f, 0.05f, 0.3f, 0.05f, nullptr}, // slows down as the fuel runs out, taken as it stands
        {0.0f, 0.92f, 0.15f, 0.92f, "hud_warning min_period 0 is no period, the HUD takes 0.15\n"},
        {0.15f, -1.5f, 0.15f, 0.92f, "hud_warning max_period -1.5 is no period, the HUD takes 0.92\n"},
        {nan, 0.5f, 0.15f, 0.5f, "hud_warning min_period nan is no period, the HUD takes 0.15\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.min_period) + " " + std::to_string(row.max_period));
        record_log();
        Param::HudWarning w;
        w.min_period = row.min_period;
        w.max_period = row.max_period;
        const Param::HudWarning::Periods used = w.usable_periods();
        EXPECT_EQ(used.min_period, row.min_used);
        EXPECT_EQ(used.max_period, row.max_used);
        // The record keeps what it was given.
        EXPECT_TRUE(std::isnan(row.min_period) ? std::isnan(w.min_period) : w.min_period == row.min_period);
        EXPECT_EQ(w.max_period, row.max_period);
        const auto warnings = RecordingOutput::of_level('W');
        ASSERT_EQ(warnings.size(), row.warning != nullptr ? 1u : 0u);
        if (row.warning != nullptr) {
            EXPECT_EQ(warnings[0].channel, "vesk_Param");
            EXPECT_EQ(warnings[0].text, row.warning);
        }
    }
    // Both refused: two lines, both defaults.
    record_log();
    Param::HudWarning none;
    const Param::HudWarning::Periods used = none.usable_periods();
    EXPECT_EQ(used.min_period, Param::HudWarning::DefaultMinPeriod);
    EXPECT_EQ(used.max_period, Param::HudWarning::DefaultMaxPeriod);
    EXPECT_EQ(RecordingOutput::of_level('W').size(), 2u);
    RecordingOutput::clear();
}

} // namespace
} // namespace tarnel::test
