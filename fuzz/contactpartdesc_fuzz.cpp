// Fuzz target: Collider and Projectile part descriptions in configuration text (any format the
// front detects), each read over its defaults from its own block, then written by the text
// writer and read back; kinds, names, point lists and tags must survive. Seeds: descriptions
// written by that writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"
#include "fuzz/PhysicsSeeds.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using namespace tarnel;

// What the physics world's and the entity system's starts register.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::register_collision_names({"trigger", "body", "shot"}, {"default"});
    game::EnsureEntityTagSet();
    for (const char* t : {"enemy", "target"})
        game::RegisterEntityTag(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    fuzz::desc_round_trip<game::ColliderPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.raises_anything() == b.raises_anything() && fuzz::same_text(a.enter_event, b.enter_event) &&
               fuzz::same_text(a.leave_behaviour.action, b.leave_behaviour.action) &&
               a.collision_response_enabled == b.collision_response_enabled &&
               a.collision.shape.count() == b.collision.shape.count();
    });
    fuzz::desc_round_trip<game::ProjectilePart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.decay.point.count() == b.decay.point.count() && fuzz::same_text(a.contact_event, b.contact_event) &&
               a.targeting.entity_tags.mask() == b.targeting.entity_tags.mask() &&
               a.die_on_contact == b.die_on_contact && a.targeting.enabled == b.targeting.enabled;
    });
    return 0;
}
