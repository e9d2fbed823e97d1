// Small helpers shared by the player-control part's sources.
#pragma once
#include "Core/math/Math.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"

#include <cmath>

namespace tarnel::quarn::playerctrl {

// A description value as the part takes it: file data that is not a finite number counts as 0.
inline f32 num(f32 x)
{
    return std::isfinite(x) ? x : 0.0f;
}
// The position along a curve of that duration: clamped time / duration, or the end (1) at once
// for a duration of 0 or less.
inline f32 progress(f32 time, f32 duration)
{
    const f32 d = num(duration);
    if (!(d > 0.0f))
        return 1.0f;
    return Mathf::clamp(time / d, 0.0f, 1.0f);
}

inline PlayerCtrlPart* live(game::Handle part)
{
    return PlayerCtrlPartClass::resolve(part);
}

} // namespace tarnel::quarn::playerctrl
