// The movement description "vesk_EntityPart_Movement" ("vesk.EntityPart.Movement.Desc"): the idle
// motion an enemy's movement part starts on its keyframed-motion part, and its rate.
//
// Contract: a plain reflected structure holding the one block "idle" (named by its type) of a
// name and a float; no base part description. A constructed description is zero with an empty
// name (as a factory-made one); set_defaults() gives the empty name and motion_rate 1.0. Reading
// keeps what the node does not mention and stores any rate it reads; refusing a rate of 0 or less
// is the movement part's. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::vesk {

struct MovementDesc : da::Serializable<MovementDesc> {
    struct idle : da::Serializable<idle> {
        TARNEL_REFLECT(idle, "idle", "idle");
        ShortName motion;       // empty: no idle motion
        f32 motion_rate = 0.0f; // playback rate
    };

    TARNEL_REFLECT(MovementDesc, "vesk_EntityPart_Movement", "vesk.EntityPart.Movement.Desc");

    struct idle idle;

    // The description's type, then "idle"; a name registered before stays.
    static void register_types();
};

} // namespace tarnel::vesk
