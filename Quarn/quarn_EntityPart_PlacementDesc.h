// The placement description ("quarn.EntityPart.Placement.Desc", block
// "quarn_EntityPart_Placement"): whether a placement part acts, whether it puts its entity onto
// the ground, and how much random heading, bank and scale it gives the entity when it is added.
//
// Contract: plain reflected records, one member list each (in the .cpp); set_defaults writes
// enabled, no snap, no rotation and a uniform scale of no deviation. Angles are degrees, scale
// deviations fractions of the unit scale. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct PlacementDesc : da::Serializable<PlacementDesc> {
    struct Orientation : da::Serializable<Orientation> {
        TARNEL_REFLECT(Orientation, "orientation", "orientation");
        f32 heading_deviation;
        f32 heading_snap;
        f32 bank_deviation;
    };
    struct Scale : da::Serializable<Scale> {
        TARNEL_REFLECT(Scale, "scale", "scale");
        bool uniform;
        f32 horz_deviation;
        f32 vert_deviation;
    };

    TARNEL_REFLECT(PlacementDesc, "quarn_EntityPart_Placement", "quarn.EntityPart.Placement.Desc");
    bool enabled;
    bool snap_to_ground;
    Orientation orientation;
    Scale scale;

    // The create functions of the three records, the description first.
    static void register_types();
};

} // namespace tarnel::quarn
