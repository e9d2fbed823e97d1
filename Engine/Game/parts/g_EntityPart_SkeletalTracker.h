// The SkeletalTracker part: puts a tracker on one bone of the skeletal mesh of another part of
// its entity and hands it an aim point and a weight every frame.
//
// Contract: init asks the part the description's target names for "GetSkeletalMesh" and adds a
// tracker for bone_name about axis through the installed SkeletalTrackerOps; without a mesh,
// without operations, or when the mesh gives no tracker, the part stays inactive (the first two
// with a warning on "game.SkeletalTracker") and its updates hand nothing over. An active part
// moves its aim from start to target over targetting_duration and blends its weight in or out
// over blend_duration (smooth-stepped, times weight_scale); durations of at most 1e-6 act at
// once. Nothing in the engine aims a tracker or switches it on: after init it hands the mesh its
// start point with weight 0 each frame. Destroying the part leaves the tracker on the mesh. The
// description ("part_SkeletalTracker") has no base description. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"

namespace tarnel::game {

// The tracker operations of a skeletal mesh, installed by the skeletal-mesh code; `mesh` is what
// a SkeletalMesh part answers to "GetSkeletalMesh".
struct SkeletalTrackerOps {
    // The tracker index, -1 when the mesh can give none.
    i32 (*add_tracker)(void* mesh, const char* bone, u32 axis);
    void (*enable_tracker)(void* mesh, i32 tracker, bool on);
    Vector3 (*tracker_target)(void* mesh, i32 tracker);
    // Turns the tracker's bone towards target, weight 0 keeping the animated pose, 1 aiming fully.
    void (*set_tracker)(void* mesh, i32 tracker, const Vector3& target, f32 weight);
};

// Null uninstalls; the table is not copied and must outlive its use.
void set_skeletal_tracker_ops(const SkeletalTrackerOps* ops);
const SkeletalTrackerOps* skeletal_tracker_ops();
// The operations on a viz3::SkeletalMeshNode (its skeleton's four trackers), for the
// skeletal-mesh part whose "GetSkeletalMesh" answers such a node to install.
const SkeletalTrackerOps& SkeletalMeshNodeTrackerOps();

struct SkeletalTrackerPart {
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "part_SkeletalTracker", "game.EntityPart.SkeletalTracker.Desc");
        ShortName target; // part ID of the SkeletalMesh part
        ShortName bone_name;
        da::EnumValue axis; // "Axis": X 0, Y 1, Z 2, none 4
        f32 targetting_duration;
        f32 blend_duration;

        static void register_types();
    };

    static constexpr u32 TypeCode = SkeletalTrackerTypeCode;
    static constexpr const char* ClassName = "SkeletalTracker";
    static constexpr const char* Channel = "game.SkeletalTracker";
    enum State : u8 { Blending = 0x01, On = 0x02, Active = 0x20 };

    void init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene);
    void update(f32 dt);
    bool is_active() const { return (state & Active) != 0; }

    Handle handle() const;

    const Desc* desc = nullptr;
    void* mesh = nullptr;
    i32 tracker = -1;
    f32 weight_scale = 1.0f;
    f32 aim_time = 0.0f;
    Vector3 start{0.0f, 0.0f, 0.0f};
    Vector3 target{0.0f, 0.0f, 0.0f};
    f32 blend_time = 0.0f;
    u8 state = 0;
};

class SkeletalTrackerPartClass final : public EntityImpl<SkeletalTrackerPart> {
public:
    static SkeletalTrackerPartClass& instance();
};

using SkeletalTrackerPool = SkeletalTrackerPartClass::Pool;

} // namespace tarnel::game
