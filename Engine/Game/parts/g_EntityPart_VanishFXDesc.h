// The description of the vanish effect ("drp.EntityPart.VanishFX.Desc"): how long the effect
// lasts, the four constants it hands to the meshes' "vanish" pass, up to four death motions and
// an optional push along +Y.
//
// Contract: a plain reflected structure of its own (no game::PartDesc head). The death list is
// read from the child nodes "death" in order, at most 4 (further ones are ignored silently), each
// element reset before it is read; the push from the child node "push". A push whose duration is
// not above 0.000001 s is off. Defaults: duration 0.5, texture_size 2, vert_offset 5,
// normal_offset 1.5, min_y 0, no death motion, push {0, 0}. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::drp {

struct VanishFXDesc : da::Serializable<VanishFXDesc> {
    struct Death : da::Serializable<Death> {
        TARNEL_REFLECT(Death, "death", "death");
        ShortName motion;
    };
    struct Push : da::Serializable<Push> {
        TARNEL_REFLECT(Push, "push", "push");
        f32 offset;
        f32 duration;
    };
    static constexpr u32 MaxDeaths = 4;
    static constexpr f32 PushEpsilon = 0.000001f;

    TARNEL_REFLECT(VanishFXDesc, "drp_EntityPart_VanishFX", "drp.EntityPart.VanishFX.Desc");
    f32 duration;
    f32 texture_size;
    f32 vert_offset;
    f32 normal_offset;
    f32 min_y;
    CArray<Death, MaxDeaths> death;
    Push push;

    static void register_types();
};

} // namespace tarnel::drp
