// Fuzz target: RigidBody and FixedConstraint part descriptions in configuration text (any format
// the front detects), each read over its defaults from its own block, then written by the text
// writer and read back (names by their kept text). Seeds: descriptions written by that writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/parts/g_EntityPart_FixedConstraint.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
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

// What the physics world's start registers: groups, surfaces, shape and body types.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::register_collision_names({"static", "dynamic", "player"}, {"default"});
    da::Enum::register_type("RigidBody.Type");
    da::Enum::register_item("RigidBody.Type", 1, "bodyStatic");
    da::Enum::register_item("RigidBody.Type", 2, "bodyDynamic");
    da::Enum::register_item("RigidBody.Type", 3, "bodyKinematic");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    fuzz::desc_round_trip<game::RigidBodyPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return a.body.type.value() == b.body.type.value() && a.collision.shape.count() == b.collision.shape.count() &&
               a.inherit_entity_scale == b.inherit_entity_scale;
    });
    fuzz::desc_round_trip<game::FixedConstraintPart::Desc>(data, size, [](const auto& a, const auto& b) {
        return fuzz::same_text(a.part1, b.part1) && fuzz::same_text(a.part2, b.part2);
    });
    return 0;
}
