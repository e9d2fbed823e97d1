// Object handles of the game module: a 32-bit value naming one slot of one object pool.
//
// Contract: bits 0-19 hold the slot index, bits 20-23 the generation the slot had when the handle
// was issued and bits 24-31 the object type code. All ones is game::InvalidHandle; no pool ever
// issues it. Entities carry the type code EntityTypeCode; each part type has its own code.
// part_type_name answers "<unknown>" for a code without a name. Pure functions, any thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::game {

using Handle = u32;
// The entity handle is an object handle whose type code is EntityTypeCode.
using EntityHandle = Handle;

constexpr Handle InvalidHandle = 0xFFFFFFFFu;
constexpr u32 handleIndexMask = 0xFFFFFu;
constexpr u32 handleGenerationShift = 20;
constexpr u32 handleGenerationMask = 0xFu << handleGenerationShift;
constexpr u32 handleTypeShift = 24;
constexpr u32 handleTypeMask = 0xFFu << handleTypeShift;

// Object type codes of the engine's own pools.
enum ObjectTypeCode : u32 {
    EntityTypeCode = 1,
    DebugTypeCode = 2,
    StaticSceneTypeCode = 20,
    StaticMeshTypeCode = 21,
    SkeletalMeshTypeCode = 22,
    KeyframedMotionTypeCode = 23,
    SimulatedMotionTypeCode = 24,
    SkeletalTrackerTypeCode = 25,
    ParticleSystemTypeCode = 26,
    VisualFXTypeCode = 27,
    BillboardTypeCode = 28,
    SegmentBillboardTypeCode = 29,
    SpineModelTypeCode = 30,
    RigidBodyTypeCode = 31,
    ColliderTypeCode = 32,
    ProjectileTypeCode = 33,
    BreakableMeshTypeCode = 37,
    XformAnimationTypeCode = 41,
    AnimationTypeCode = 42,
    Sound3DTypeCode = 51,
    BehaviourTypeCode = 61,
    BehaviourEventTypeCode = 62,
};

constexpr u32 handle_index(Handle h)
{
    return h & handleIndexMask;
}
constexpr u32 handle_generation(Handle h)
{
    return (h & handleGenerationMask) >> handleGenerationShift;
}
constexpr u32 handle_type(Handle h)
{
    return (h & handleTypeMask) >> handleTypeShift;
}
constexpr Handle make_handle(u32 index, u32 generation, u32 type_code)
{
    return (index & handleIndexMask) | (generation & 0xFu) << handleGenerationShift | type_code << handleTypeShift;
}

// The printable name of an object type code, "<unknown>" for codes without one.
const char* part_type_name(u32 type_code);
// Writes "%s-%u gen.%u" (type name, slot index, generation) into buffer; answers buffer.
char* format_handle(char (&buffer)[32], Handle h);

} // namespace tarnel::game
