// The look-at description ("quarn.EntityPart.LookAt.Desc", block "quarn_EntityPart_LookAt"): the
// motion whose poses aim an entity at its target, and for each axis (heading, pitch) the bone
// used without a motion and the angle limits of the turn; the pitch axis also holds the height of
// the point the part aims from.
//
// Contract: plain reflected records, one member list each (in the .cpp). Construction empties
// the names and writes nothing else; set_defaults writes heading -180..180, pitch -90..90 and a
// zero offset. Angles are degrees, the offset world units along Y. Limits are stored as read (no
// order or range is checked). Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::quarn {

struct LookAtDesc : da::Serializable<LookAtDesc> {
    struct Heading : da::Serializable<Heading> {
        TARNEL_REFLECT(Heading, "heading", "heading");
        ShortName bone_name;
        f32 min_angle;
        f32 max_angle;
    };
    struct Pitch : da::Serializable<Pitch> {
        TARNEL_REFLECT(Pitch, "pitch", "pitch");
        ShortName bone_name;
        f32 min_angle;
        f32 max_angle;
        f32 vert_offset;
    };

    TARNEL_REFLECT(LookAtDesc, "quarn_EntityPart_LookAt", "quarn.EntityPart.LookAt.Desc");
    ShortName motion;
    Heading heading;
    Pitch pitch;

    // The create functions of the three records, the description first.
    static void register_types();
};

} // namespace tarnel::quarn
