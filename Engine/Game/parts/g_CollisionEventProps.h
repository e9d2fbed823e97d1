// The properties of the collision notifications the collider and projectile parts send, hashed
// once for their senders and their listeners alike: a collider's "object_part", "collider_part",
// "object_group", "object_contact_count" and "distance", a projectile's "part" and "self_part",
// and "point" and "normal" of both.
#pragma once
#include "Core/base/Name.h"
#include "Core/base/Types.h"

namespace tarnel::game {

struct CollisionEventProps {
    u32 point = core::hash_string("point");
    u32 normal = core::hash_string("normal");
    u32 distance = core::hash_string("distance");
    u32 part = core::hash_string("part");
    u32 self_part = core::hash_string("self_part");
    u32 object_part = core::hash_string("object_part");
    u32 collider_part = core::hash_string("collider_part");
    u32 object_group = core::hash_string("object_group");
    u32 object_contact_count = core::hash_string("object_contact_count");
};

inline const CollisionEventProps& collision_event_props()
{
    static const CollisionEventProps names;
    return names;
}

} // namespace tarnel::game
