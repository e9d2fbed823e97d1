// game::PartDesc: the common head of the part descriptions of most engine part types (spawn
// event, attachment, local transform), as a reflected structure.
//
// Contract: type name "part_Base", registry name "game.EntityPart.Base.Desc"; the nested types
// "attach", "local_xform" and the three vectors "offset", "rotation" and "scale" (each x, y, z)
// are reflected types of their own. A desc that extends it derives from
// da::Serializable<Desc, game::PartDesc> and declares TARNEL_REFLECT_EXTENDS(Desc, game::PartDesc,
// ...): it then loads, saves, prints and resets the base's members first and its own after them,
// in one block, and answers paths from its own members first, then from the base's. The
// defaults: empty names and locator, offset and rotation (0, 0, 0), scale (1, 1, 1). A made
// instance (the factory) is zero-filled, so its scale is (0, 0, 0) until a reset. Names are cut
// to 27 characters and the locator to 59. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/math/Vector3.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::game {

struct PartDesc : da::Serializable<PartDesc> {
    struct Attach : da::Serializable<Attach> {
        TARNEL_REFLECT(Attach, "attach", "attach");
        ShortName target;       // part ID of the SkeletalMesh part; empty: the entity's first one
        CharBuffer<64> locator; // empty: no attachment
    };
    // Translation.
    struct Offset : Vector3 {
        TARNEL_REFLECT(Offset, "offset", "offset");
    };
    // Angles in degrees about X, Y and Z.
    struct Rotation : Vector3 {
        TARNEL_REFLECT(Rotation, "rotation", "rotation");
    };
    struct Scale : Vector3 {
        TARNEL_REFLECT(Scale, "scale", "scale");
    };
    struct LocalXform : da::Serializable<LocalXform> {
        TARNEL_REFLECT(LocalXform, "local_xform", "local_xform");
        Offset offset;
        Rotation rotation;
        Scale scale;
    };

    TARNEL_REFLECT(PartDesc, "part_Base", "game.EntityPart.Base.Desc");

    ShortName spawn_event;
    Attach attach;
    LocalXform local_xform;

    // Offers the create functions of the six types to the factory table, base first.
    static void register_types();
};

} // namespace tarnel::game
