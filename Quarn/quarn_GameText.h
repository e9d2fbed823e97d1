#pragma once

// Small helpers the game object's sources share: its assertion reports and the name lists of its
// level records.

#include "Core/base/ShortName.h"
#include "Core/base/Types.h"

namespace tarnel::quarn::detail {

// Reports a failed check of the game object as an assertion that does not stop the game.
void report_game_check(const char* expression, int line);

// At most max names of text separated by ',' or ';' (blanks around them dropped); the count.
u32 split_names(const char* text, ShortName* out, u32 max);

} // namespace tarnel::quarn::detail
