// The Animation part: one generic animation driving float parameters of other parts of its
// entity (Billboard and SegmentBillboard colours and scales), through the protocol of
// g_AnimationParamBinding.h.
//
// Contract: at creation the part asks each target of its description (by part ID, in order;
// only parts created before it are found) for its parameter records, names each "<id>.<name>"
// (cut to 26 characters), binds the animation's channels of those names and hands each target
// the address of its first value in the animation's value array, which lives in the pool record
// and never moves. A target that would bring the records past 32 or the values past the
// animation's 32 is left out with a warning on "game.AnimationPart", as is a target without
// records. Each update of a playing part advances the animation; a non-looped one stops after
// passing its duration. Destroying the part sends "SetAnimationData" with null data to every
// target it bound that still lives, so no target reads the freed values. The description
// ("part_Animation") has the nested types "initial_state" {play} and "target" {id} (at most 16).
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/da/da_Attribute.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"

namespace tarnel::game {

struct AnimationPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct InitialState : da::Serializable<InitialState> {
            TARNEL_REFLECT(InitialState, "initial_state", "initial_state");
            bool play;
        };
        struct Target : da::Serializable<Target> {
            TARNEL_REFLECT(Target, "target", "target");
            ShortName id; // part ID of a part of the same entity
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_Animation", "game.EntityPart.Animation.Desc");
        ShortName rc_name; // generic-animation data
        bool looped;
        InitialState initial_state;
        CArray<Target, 16> target;

        // The create functions of the three types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = AnimationTypeCode;
    static constexpr const char* ClassName = "Animation";
    static constexpr const char* Channel = "game.AnimationPart";
    static constexpr u32 MaxBindings = 32;
    static constexpr u32 MaxValues = ani2::GenericAnimation::MaxSize;
    static constexpr u32 NameCapacity = 26;
    enum Flags : u8 { Playing = 1 };

    void init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    Handle handle() const;
    bool is_playing() const { return (_flags & Playing) != 0; }

    ani2::GenericAnimation _animation;
    u8 _flags = 0;
    // The targets handed an address, to be told when the values go away.
    u32 _bound_count = 0;
    Handle _bound[16] = {};
};

class AnimationPartClass final : public EntityImpl<AnimationPart> {
public:
    static AnimationPartClass& instance();
};

using AnimationPool = AnimationPartClass::Pool;

// Provides the XformAnimation, Animation and SkeletalTracker classes to the entity system (their
// description types first, in that order).
void ProvideAnimationPartClasses();

} // namespace tarnel::game
