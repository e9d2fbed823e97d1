// The shield description "vesk_EntityPart_Shield" ("vesk.EntityPart.Shield.Desc"): the uniform
// size of the shield's mesh, the two colours its material gets, a reflection duration and the
// "energy" block of activation cost and usage rate.
//
// Contract: a plain reflected structure, no base part description; the nested member is named by
// its type ("energy"). Colours are packed RGBA, red in the low byte. A constructed description is
// all zero (as a factory-made one); set_defaults() gives reflection_duration 0.5, size 1, color1
// 0xFF808080, color2 0xFFFFFFFF, activation_cost 10 and usage_rate 10. Reading keeps what the
// node does not mention. No value is validated. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk {

struct ShieldDesc : da::Serializable<ShieldDesc> {
    struct energy : da::Serializable<energy> {
        TARNEL_REFLECT(energy, "energy", "energy");
        f32 activation_cost = 0.0f;
        f32 usage_rate = 0.0f; // units per second
    };

    TARNEL_REFLECT(ShieldDesc, "vesk_EntityPart_Shield", "vesk.EntityPart.Shield.Desc");

    f32 reflection_duration = 0.0f;
    f32 size = 0.0f; // uniform scale of the mesh
    u32 color1 = 0;  // material parameter "Color1"
    u32 color2 = 0;  // material parameter "Color2"
    struct energy energy;

    // The description's type, then "energy"; a name registered before stays.
    static void register_types();
};

} // namespace tarnel::vesk
