#include "Quarn/quarn_ConfigTypes.h"

#include "Quarn/quarn_Level.h"

namespace tarnel::quarn {

void register_config_types()
{
    Level::register_types();
}

} // namespace tarnel::quarn
