// Member lists of the shield description.
#include "Vesk/parts/vesk_ShieldDesc.h"

#include "Core/da/da_Reflect.h"

namespace tarnel::vesk {

void ShieldDesc::da_describe(da::TypeOf<ShieldDesc>& t)
{
    t.add("reflection_duration", &ShieldDesc::reflection_duration, 0.5f);
    t.add("size", &ShieldDesc::size, 1.0f);
    // With red in the low byte, alpha is the top one: this is an opaque mid grey, 128 in each
    // colour channel.
    t.add_color("color1", &ShieldDesc::color1, 0xFF808080u);
    t.add_color("color2", &ShieldDesc::color2, 0xFFFFFFFFu);
    t.add_struct(&ShieldDesc::energy);
}

void ShieldDesc::energy::da_describe(da::TypeOf<energy>& t)
{
    t.add("activation_cost", &energy::activation_cost, 10.0f);
    // Charged over time, unlike the activation cost: at the defaults, activation and one second of
    // use come to 20 units.
    t.add("usage_rate", &energy::usage_rate, 10.0f, "", "units per second");
}

void ShieldDesc::register_types()
{
    da::register_types<ShieldDesc, struct energy>();
}

} // namespace tarnel::vesk
