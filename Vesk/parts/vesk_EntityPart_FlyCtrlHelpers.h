// Small helpers shared by the flight-control part's sources.
#pragma once
#include "Core/math/Math.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

namespace tarnel::vesk::flyctrl {

// Description durations below this count as this, so that nothing divides by 0.
constexpr f32 MinDuration = 1e-4f;
inline f32 duration_of(f32 d)
{
    return d < MinDuration ? MinDuration : d;
}
// 1 - (1 - t)^5.
inline f32 ease_out_quint(f32 t)
{
    const f32 u = 1.0f - t;
    return 1.0f - u * u * u * u * u;
}
// a + t² (b - a).
inline f32 ease_in_quad(f32 t, f32 a, f32 b)
{
    return a + t * t * (b - a);
}
inline f32 clamp01(f32 x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
// -1, 0 or 1 with a dead band of 1e-6.
inline i32 sign_of(f32 x)
{
    return Mathf::sign_eps(x);
}

inline FlyCtrlPart* live(game::Handle part)
{
    return FlyCtrlPartClass::resolve(part);
}

// Windows virtual-key codes the flight reads.
enum Key : i32 {
    KeyShift = 0x10,
    KeyControl = 0x11,
    KeySpace = 0x20,
    KeyLeft = 0x25,
    KeyUp = 0x26,
    KeyRight = 0x27,
    KeyDown = 0x28,
    KeyA = 'A',
    KeyD = 'D',
    KeyS = 'S',
    KeyW = 'W',
};

} // namespace tarnel::vesk::flyctrl
