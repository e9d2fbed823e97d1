// The member lists of the HUD description.
#include "Quarn/quarn_EntityPart_HUDDesc.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

void HudDesc::da_describe(da::TypeOf<HudDesc>& t)
{
    t.add_struct(&HudDesc::fade);
}

void HudDesc::Fade::da_describe(da::TypeOf<Fade>& t)
{
    t.add("min_distance", &Fade::min_distance, 10.0f);
    t.add("max_distance", &Fade::max_distance, 100.0f);
}

void HudDesc::register_types()
{
    da::register_types<HudDesc, Fade>();
}

} // namespace tarnel::quarn
