// The member list of the health description.
#include "Quarn/quarn_EntityPart_HealthDesc.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

void HealthDesc::da_describe(da::TypeOf<HealthDesc>& t)
{
    t.add("max_hp", &HealthDesc::max_hp, 1);
}

void HealthDesc::register_types()
{
    da::register_types<HealthDesc>();
}

} // namespace tarnel::quarn
