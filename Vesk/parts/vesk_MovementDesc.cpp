// Member lists of the movement description.
#include "Vesk/parts/vesk_MovementDesc.h"

#include "Core/da/da_Reflect.h"

namespace tarnel::vesk {

void MovementDesc::da_describe(da::TypeOf<MovementDesc>& t)
{
    t.add_struct(&MovementDesc::idle);
}

void MovementDesc::idle::da_describe(da::TypeOf<idle>& t)
{
    t.add("motion", &idle::motion, "");
    // Without set_defaults() the rate stays at 0, a value the movement part refuses.
    t.add("motion_rate", &idle::motion_rate, 1.0f);
}

void MovementDesc::register_types()
{
    // The struct keyword is needed because the member idle hides the type.
    da::register_types<MovementDesc, struct idle>();
}

} // namespace tarnel::vesk
