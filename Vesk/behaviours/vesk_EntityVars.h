// What a behaviour reads of an entity: its position, its parts by class, its variables by name;
// and the two reports every family makes (a failed requirement, a letter on a Billboard part).
//
// Contract: a variable that is absent or, for numbers, not finite leaves the default; a text cut
// by the variable table keeps its first 27 characters, with a warning on "vesk.bhv".
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

// The translation of the entity's world transform.
Vector3 entity_position(game::Handle entity);
// The entity's first part of that class, or the invalid handle.
game::Handle find_part(game::Handle entity, const char* class_name);
// Reports a failed requirement by its text.
void report_requirement(const char* text);
// Shows "celestial.<letter>" on the entity's Billboard part (the key and token spawners).
void show_letter(game::Handle entity, char letter);

// Entity variables by name. A number that is absent or not finite leaves the default.
f32 var_number(game::Handle entity, const char* name, f32 fallback);
// A count converted to unsigned (negative counts 0); absent or not finite: the default.
u32 var_count(game::Handle entity, const char* name, u32 fallback);
// A count converted by truncation.
i32 var_int(game::Handle entity, const char* name, i32 fallback);
// The lowest bit of the truncated number.
bool var_flag(game::Handle entity, const char* name, bool fallback);
// The stored text (valid until the variable is set again), or the default.
const char* var_text(game::Handle entity, const char* name, const char* fallback);
// Copies the text into a short name (27 characters; a longer one is cut with a warning).
void var_short_name(game::Handle entity, const char* name, ShortName* inout);

} // namespace tarnel::vesk
