// The look-at part ("quarn.LookAt", type code 206): turns an animated entity toward a point by
// blending pre-made poses. It measures the direction from the entity's eye (its position raised
// by pitch.vert_offset) to the target in the entity's frame, maps its side and up components
// (90 degrees per unit) through the desc's heading and pitch ranges to two blends in 0..1,
// smooths them (speed 8) and writes them to the nodes "heading-down", "heading-up" (the heading)
// and "root" (the pitch) of the desc's motion, played on the entity's KeyframedMotion part.
//
// Contract: the part finds its entity's SkeletalMesh and KeyframedMotion parts at creation (they
// must come before it in the prototype; a missing one is reported as an assertion) and shows the
// neutral pose (0.5, 0.5) once. It does nothing per frame until look_at gives it a target and
// follows the last target from then on. Without a motion name, a KeyframedMotion part or one of
// the three nodes nothing is applied. A range whose limits are equal (or not finite) gives the
// blend 0.5; a target or eye that is not finite leaves the blends where they were. Main thread
// only, in the world's part update, before the keyframed motions (the class registers at their
// priority + 10).
#pragma once
#include "Core/math/Blended.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_EntityPart_LookAtDesc.h"

namespace tarnel::quarn {

struct LookAtPart {
    using Desc = LookAtDesc;
    static constexpr u32 TypeCode = 206;
    static constexpr const char* ClassName = "quarn.LookAt";
    static constexpr f32 SmoothSpeed = 8.0f;
    enum Flags : u8 { Active = 1 };

    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void update(f32 dt);
    // Writes the heading blend h and the pitch blend p to the motion's nodes.
    void apply(f32 h, f32 p);

    // Sets the point to look at (world space) and starts following it.
    static void look_at(game::Handle part, f32 x, f32 y, f32 z);
    // The blend of an angle over a range: (clamp(angle) - min) / (max - min), 0.5 for an empty
    // range.
    static f32 blend(f32 angle, f32 min_angle, f32 max_angle);

    bool is_active() const { return (_flags & Active) != 0; }

    const Desc* _cfg = nullptr;
    game::Handle _mesh = game::InvalidHandle;
    game::Handle _motion = game::InvalidHandle;
    Vector3 _target_point{0.0f, 0.0f, 0.0f};
    u8 _flags = 0;
    core::Smoothed _heading;
    core::Smoothed _pitch;
};

class LookAtPartClass final : public game::EntityImpl<LookAtPart> {
public:
    static LookAtPartClass& instance();
};

} // namespace tarnel::quarn
