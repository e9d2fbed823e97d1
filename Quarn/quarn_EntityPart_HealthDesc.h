// The health description ("quarn.EntityPart.Health.Desc", block "quarn_EntityPart_Health"): the
// hit points a new health part starts with (its current and its maximum).
//
// Contract: a plain reflected record, one member list (in the .cpp); set_defaults writes 1. A
// number read is cut toward zero (7.5 gives 7); zero and negative values are stored as read. Main
// thread only.
#pragma once
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct HealthDesc : da::Serializable<HealthDesc> {
    TARNEL_REFLECT(HealthDesc, "quarn_EntityPart_Health", "quarn.EntityPart.Health.Desc");
    i32 max_hp;

    // The create function of the record.
    static void register_types();
};

} // namespace tarnel::quarn
