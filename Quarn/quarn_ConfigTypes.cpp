/*
 * Registers the level's configuration types first, then those of the part descriptions.
 */
#include "Quarn/quarn_ConfigTypes.h"

#include "Quarn/quarn_Level.h"
#include "Quarn/quarn_PartDescTypes.h"

namespace tarnel::quarn {

void register_config_types()
{
    Level::register_types();
    register_part_desc_types();
}

} // namespace tarnel::quarn
