// The display names of difficulty levels and game modes.
#include "Vesk/app/vesk_GameMode.h"

#include <gtest/gtest.h>

#include <utility>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;

// Feeds plain integers to the two name lookups and compares text, covering the named values and
// both edges, where the lookup must return "<unknown>".
TEST(GameModeNames, difficulty_and_mode_names)
{
    const std::pair<i32, const char*> ranks[] = {{0, "Rookie"}, {1, "Pilot"},     {2, "Veteran"},
                                                 {3, "Master"}, {4, "<unknown>"}, {-1, "<unknown>"}};
    for (const auto& [i, name] : ranks)
        EXPECT_STREQ(Common::rank_name(i), name) << i;
    // Modes stop one short of ranks: 3 is "Master" above but already "<unknown>" here.
    const std::pair<i32, const char*> modes[] = {
        {0, "Campaign"}, {1, "Survival"}, {2, "Tutorial"}, {3, "<unknown>"}, {-1, "<unknown>"}};
    for (const auto& [i, name] : modes)
        EXPECT_STREQ(Common::mode_name(i), name) << i;
}

} // namespace
} // namespace tarnel::test
