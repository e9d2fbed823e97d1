// Fades by part class: the part classes whose parts can be faded by a factor (the Billboard,
// SegmentBillboard and VisualFX parts) hand their fade operation in by class name, and code that
// fades an entity (the Projectile part's energy) reaches them without knowing their types.
//
// Contract: one row per fading class, in the order Billboard, SegmentBillboard, VisualFX; a row
// is empty until its class provides its operation (providing again replaces it). A fade
// operation takes a live part of its own class and a factor, which it clamps to [0, 1] itself.
// FadeEntityParts calls, in part order, the operation of every part of the entity whose class
// has a filled row; parts of other classes and of empty rows are left alone. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::game {

using PartFadeFunction = void (*)(Handle part, f32 factor);

constexpr u32 FadingPartClassCount = 3;

// Fills the row of that class name; false (logged) for a name that has no row or a null
// operation.
bool ProvidePartFade(const char* class_name, PartFadeFunction fade);
// The operation of the class with that name hash; null for an empty row or another class.
PartFadeFunction FindPartFade(u32 class_hash);
// Empties every row (tests).
void ClearPartFades();
// Fades every fading part of the entity by the factor.
void FadeEntityParts(Handle entity, f32 factor);

} // namespace tarnel::game
