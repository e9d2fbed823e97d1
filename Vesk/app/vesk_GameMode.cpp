// The display names of the game modes and the difficulty indices.
#include "Vesk/app/vesk_GameMode.h"

namespace tarnel::vesk {

namespace {

constexpr const char* UnknownName = "<unknown>";
constexpr const char* RankNames[] = {"Rookie", "Pilot", "Veteran", "Master"};
constexpr const char* ModeNames[] = {"Campaign", "Survival", "Tutorial"};

} // namespace

const char* rank_name(i32 difficulty)
{
    return difficulty >= 0 && difficulty < 4 ? RankNames[difficulty] : UnknownName;
}

const char* mode_name(i32 mode)
{
    return mode >= 0 && mode < 3 ? ModeNames[mode] : UnknownName;
}

} // namespace tarnel::vesk
