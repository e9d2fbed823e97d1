// The HUD description ("quarn.EntityPart.HUD.Desc", block "quarn_EntityPart_HUD"): the distances
// from the HUD view point between which a part's label fades from opaque to gone.
//
// Contract: plain reflected records, one member list each (in the .cpp); set_defaults writes
// fade 10..100 (world units). Neither order nor range is checked. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct HudDesc : da::Serializable<HudDesc> {
    struct Fade : da::Serializable<Fade> {
        TARNEL_REFLECT(Fade, "fade", "fade");
        f32 min_distance;
        f32 max_distance;
    };

    TARNEL_REFLECT(HudDesc, "quarn_EntityPart_HUD", "quarn.EntityPart.HUD.Desc");
    Fade fade;

    // The create functions of the two records, the description first.
    static void register_types();
};

} // namespace tarnel::quarn
