/*
 * Turns type codes and handles into text for logs. A type code without a case here,
 * InvalidHandle's 0xFF among them, prints as "<unknown>".
 */
#include "Engine/Game/g_Handle.h"

#include "Core/log/Assert.h"

namespace tarnel::game {

const char* part_type_name(u32 type_code)
{
    // The switch runs on a plain u32, so a code added to ObjectTypeCode needs its case added by
    // hand. The results are string literals and stay valid for the whole run.
    switch (type_code) {
    case EntityTypeCode: return "Entity";
    case DebugTypeCode: return "Debug";
    case StaticSceneTypeCode: return "StaticScene";
    case StaticMeshTypeCode: return "StaticMesh";
    case SkeletalMeshTypeCode: return "SkeletalMesh";
    case KeyframedMotionTypeCode: return "KeyframedMotion";
    case SimulatedMotionTypeCode: return "SimulatedMotion";
    case SkeletalTrackerTypeCode: return "SkeletalTracker";
    case ParticleSystemTypeCode: return "ParticleSystem";
    case VisualFXTypeCode: return "VisualFX";
    case BillboardTypeCode: return "Billboard";
    case SegmentBillboardTypeCode: return "SegmentBillboard";
    case SpineModelTypeCode: return "SpineModel";
    case RigidBodyTypeCode: return "RigidBody";
    case ColliderTypeCode: return "Collider";
    case ProjectileTypeCode: return "Projectile";
    case BreakableMeshTypeCode: return "BreakableMesh";
    case XformAnimationTypeCode: return "XformAnimation";
    case AnimationTypeCode: return "Animation";
    case Sound3DTypeCode: return "Sound3D";
    case BehaviourTypeCode: return "Behaviour";
    case BehaviourEventTypeCode: return "BehaviourEvent";
    default: return "<unknown>";
    }
}

char* format_handle(char (&buffer)[32], Handle h)
{
    // For example 0x01300005 gives "Entity-5 gen.3". The longest result, "SegmentBillboard-1048575
    // gen.15", takes 31 characters plus the terminator and fills the buffer exactly, so a longer
    // type name needs a larger one.
    core::format_to(buffer, sizeof(buffer), "%s-%u gen.%u", part_type_name(handle_type(h)), handle_index(h),
                    handle_generation(h));
    return buffer;
}

} // namespace tarnel::game
