// vesk::MissionRunPhase and MissionRunFlag: the mission stage's run phase and what holds beside it,
// named outside the stage so that the objects answering for it (vesk_MissionOwners.h) hold them by
// reference. The stage names them RunPhase and RunFlag.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::vesk {

// The run's phase: none started (or its level did not load), in flight, or ended (its results
// shown until Next, Retry or Give Up).
enum class MissionRunPhase : u8 { Idle, Running, Ended };

// What holds beside the phase (a FlagByte): the stage entered, the pause menu open, the camera's
// offset frozen, and the two ends in flight, the death sequence and the drift out after the power
// ran out (each kept until the next run's start).
enum class MissionRunFlag : u8 { MenuOpen = 1, Entered = 2, CameraFrozen = 4, Dying = 8, DriftingOut = 16 };

constexpr MissionRunFlag operator|(MissionRunFlag a, MissionRunFlag b)
{
    return MissionRunFlag(u8(a) | u8(b));
}

} // namespace tarnel::vesk
