// The XformAnimation part: moves its entity along a generic animation of six channels (position
// offset "pos_x", "pos_y", "pos_z" and the angles "rot_h", "rot_p", "rot_b" in degrees), relative
// to the transform the entity last received from anywhere else.
//
// Contract: each update of a playing part advances the animation and sets the entity to
// base × T(pos) × RotY(h) × RotX(p) × RotZ(b), where RotY turns the X axis towards +Z for a
// positive heading; the echo of that write does not move the base, every other transform the
// entity receives does. A non-looped animation applies its last pose, then stops. restart
// re-bases on the entity's current transform and rewinds; play and stop switch playing. The
// handle operations ignore InvalidHandle and refuse other handles that are not live parts (the
// pool reports them). Channels the data lacks stay 0; data that cannot be found leaves the
// entity at its base. The description ("part_XformAnimation") has the nested type
// "initial_state" {play}. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_PartDesc.h"

namespace tarnel::game {

struct XformAnimationPart {
    struct Desc : da::Serializable<Desc, PartDesc> {
        struct InitialState : da::Serializable<InitialState> {
            TARNEL_REFLECT(InitialState, "initial_state", "initial_state");
            bool play;
        };
        TARNEL_REFLECT_EXTENDS(Desc, PartDesc, "part_XformAnimation", "game.EntityPart.XformAnimation.Desc");
        ShortName rc_name; // generic-animation data
        bool looped;
        InitialState initial_state;

        // The create functions of both types, description first.
        static void register_types();
    };

    static constexpr u32 TypeCode = XformAnimationTypeCode;
    static constexpr const char* ClassName = "XformAnimation";
    enum Flags : u8 { Playing = 1, Applying = 2 };
    // The six values the animation writes, in this order.
    static constexpr u32 ChannelCount = 6;
    static const ani2::ParamBinding* channel_table();

    void init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene);
    void release(EntityScene* scene);
    void update(f32 dt);
    // Takes the transform as the animation's base, nothing else.
    void set_xform(const Matrix4& world);
    static constexpr bool SetXformPlacesOnly = true;
    void dump(u32 indent);

    Handle handle() const;
    bool is_playing() const { return (_flags & Playing) != 0; }
    // The animated transform of the current values (without the base).
    Matrix4 animated_xform() const;

    static void restart(Handle part);
    static void play(Handle part);
    static void stop(Handle part);

    ani2::GenericAnimation _animation;
    viz3::Node3D* _node = nullptr;
    Matrix4 _base;
    u8 _flags = 0;
};

class XformAnimationPartClass final : public EntityImpl<XformAnimationPart> {
public:
    static XformAnimationPartClass& instance();
};

using XformAnimationPool = XformAnimationPartClass::Pool;

// The dump line of an animation part: "rc_name : "<data name>"", or "<none>" without data.
void DumpAnimationDataName(u32 indent, const ani2::GenericAnimation& animation);

} // namespace tarnel::game
