// No materials are loaded yet: no material has a global parameter.
#include "Engine/Visualization30/v3_Material.h"

namespace tarnel::viz3 {

bool Material::set_global_param(const char* name, const void* value)
{
    (void)name;
    (void)value;
    return false;
}

} // namespace tarnel::viz3
