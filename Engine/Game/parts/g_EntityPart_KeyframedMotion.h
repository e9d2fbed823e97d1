// The KeyframedMotion part: plays keyframed-motion descriptions on the skeleton of a SkeletalMesh
// part of its entity, through one slot of that part's skeletal motion array.
//
// Contract: the part binds its target by the queries "GetHierarchy" and "GetSkeletalMotionArray"
// and retries every update until both answer; the default motion starts at the first binding. A
// motion start builds the part's tree from the description's nodes (entries whose clip does not
// load are skipped like unknown types); under Override a blended start cross-fades from the pose
// that was playing unless the nodes leave no room (more than 14), which is logged. Starts while
// unbound are refused with a message. Every update advances the tree, broadcasts the time points
// the phase passed (synchronously, to the world's listeners, with the handle property "motion"; a
// frame whose phase does not move fires none), moves the entity by the root displacement
// (Animation) or feeds the entity's movement (Physics), and reports the blend weight of the slot.
// Weights are clamped to 0..1 before smoothing; blend times of 1e-6 or less mean no ramp; ramps
// compare unscaled time with the duration at the current rate. destroy_part clears the tree and
// takes the slot out of the array. Operations take the part's handle; a handle that names no live
// part is reported ("inst") and ignored. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/da/da_Attribute.h"
#include "Core/math/Vector3.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"

namespace tarnel::viz3 {
class MultiPartObject3D;
}
namespace tarnel::ani {
class SkeletalMotionArray;
}

namespace tarnel::game {

struct KeyframedMotionPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct VelocityLimit : da::Serializable<VelocityLimit> {
            TARNEL_REFLECT(VelocityLimit, "velocity_limit", "velocity_limit");
            bool enabled;
            f32 value;
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_KeyframedMotion", "game.EntityPart.KeyframedMotion.Desc");
        ShortName target;
        da::EnumValue blend_type; // "game.MotionBlend"
        ShortName default_motion;
        bool use_target_orientation;
        VelocityLimit velocity_limit;

        static void register_types();
    };

    static constexpr u32 TypeCode = KeyframedMotionTypeCode;
    static constexpr const char* ClassName = "KeyframedMotion";
    static constexpr const char* Channel = "game.KeyframedMotion";
    enum Blend : i32 { blendOverride = 1, blendPartial = 2, blendAdditive = 3, blendObjspaceAdditive = 4 };
    enum Flags : u8 { FlagBlendIn = 1, FlagSinglePose = 2, FlagContinuous = 4 };

    void init(const Desc& desc, viz3::Node3D* node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);

    Handle handle() const;
    bool bind_target();
    void set_motion(const char* name, f32 blend);
    // False when nothing was started (unbound).
    bool build_motion_tree(const KeyframedMotionDesc& d, f32 blend);
    void check_time_points(const KeyframedMotionDesc& d, f32 pre, f32 post);
    f32 blend_weight(f32 dt);

    // Gameplay operations, by handle.
    static void play_motion(Handle part, const ShortName& name, f32 blend);
    // True when the motion started (its name was not the current one).
    static bool play_motion_blend(Handle part, const ShortName& name, f32 blend);
    static void play_clip(Handle part, const char* rc_name, f32 blend);
    // Updates in steps of 1/15 s, then once with the rest; a time that is not finite is refused.
    static void advance(Handle part, f32 time);
    static void stop_motion(Handle part);
    static void clear_motion(Handle part) { stop_motion(part); }
    static void set_rate(Handle part, f32 rate);
    static void set_node_param(Handle part, u32 node_i, f32 value);
    static bool is_playing(Handle part, const ShortName& name);
    static f32 motion_duration(Handle part);
    static f32 playing_length(Handle part) { return motion_duration(part); }
    static f32 normalized_time(Handle part) { return motion_duration(part); }
    static i32 find_node(Handle part, const ShortName& name);

    const Desc* _desc = nullptr;
    const KeyframedMotionDesc* _motion_desc = nullptr;
    ani2::Motion _motion;
    f32 _rate = 1.0f;
    ShortName _motion_name;
    CArray<ani2::Motion::Node*, 16> _motion_node_id;
    i32 _motion_type = 0;
    i32 _blend_type = 0;
    f32 _duration = 0.0f;
    f32 _blend_time = 0.0f;
    f32 _blend_duration = 0.0f;
    viz3::MultiPartObject3D* _target_hierarchy = nullptr;
    ani::SkeletalMotionArray* _motion_array = nullptr;
    i32 _motion_slot = -1;
    Handle _entity = InvalidHandle;
    Vector3 _last_position;
    u8 _flags = 0;
    bool _writing_entity = false;
};

class KeyframedMotionPartClass final : public EntityImpl<KeyframedMotionPart> {
public:
    static KeyframedMotionPartClass& instance();
    // Sets the pool, then registers "game.MotionType", "game.MotionNode" and "game.MotionBlend".
    void set_pool_size(u32 max_count) override;
    static void add_motion_descs_thunk(const char* patterns) { add_motion_descs(patterns); }
};

using KeyframedMotionPool = KeyframedMotionPartClass::Pool;

// Registers the description types and provides the KeyframedMotion class to the entity system.
void ProvideKeyframedMotionPartClass();

} // namespace tarnel::game
