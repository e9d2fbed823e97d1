// The SimulatedMotion part description ("part_SimulatedMotion"): the SkeletalMesh part it drives
// (by part ID), a blend type, and up to 32 rigid bodies on bones and up to 32 each of hinge, point
// and twist constraints between them, the constraints naming their bodies by id.
//
// Contract: every nested record and array element is a reflected type of its own ("body",
// "local_xform", "offset", "hinge_constraint", "pivot", "axis", "point_constraint",
// "twist_constraint"; each constraint kind has its own "pivot" type), read, written, printed and
// reached by path through the generic machinery. set_defaults writes the declared defaults into
// every one of the 128 element slots and empties the four arrays; reading more than 32 elements of
// one array keeps the first 32. Pivots and axes are in the object space of the target's mesh node,
// body offsets in their bone's local space, angles and spans in degrees. "RigidBody.Type" and
// "game.MotionBlend" must be registered before the defaults run (the physics world's start and the
// KeyframedMotion class do it). Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Physics20/phys_CollisionDesc.h"

namespace tarnel::game {

struct SimulatedMotionDesc : da::Serializable<SimulatedMotionDesc, PartDesc> {
    static constexpr u32 MaxBodies = 32;
    static constexpr u32 MaxConstraints = 32;

    struct Offset : Vector3, da::Serializable<Offset> {
        TARNEL_REFLECT(Offset, "offset", "offset");
    };
    struct LocalXform : da::Serializable<LocalXform> {
        TARNEL_REFLECT(LocalXform, "local_xform", "local_xform");
        Offset offset;
    };
    struct Body : da::Serializable<Body> {
        TARNEL_REFLECT(Body, "body", "body");
        ShortName id;
        ShortName joint_uid;
        da::EnumValue type; // "RigidBody.Type"
        phys::CollisionDesc collision;
        f32 mass;
        f32 gravity; // a force along world -y, not an acceleration
        f32 linear_damping;
        f32 angular_damping;
        f32 friction;
        f32 restitution;
        LocalXform local_xform;
    };

    // A constraint's pivot; each kind has a type of its own (Kind tells them apart), read as "pivot".
    template <int Kind>
    struct Pivot : Vector3, da::Serializable<Pivot<Kind>> {
        TARNEL_REFLECT(Pivot, "pivot", "pivot")
        {
            t.add("x", &Pivot::x, 0.0f);
            t.add("y", &Pivot::y, 0.0f);
            t.add("z", &Pivot::z, 0.0f);
        }
    };
    using HingePivot = Pivot<0>;
    using PointPivot = Pivot<1>;
    using TwistPivot = Pivot<2>;

    struct Axis : Vector3, da::Serializable<Axis> {
        TARNEL_REFLECT(Axis, "axis", "axis");
    };
    struct Hinge : da::Serializable<Hinge> {
        TARNEL_REFLECT(Hinge, "hinge_constraint", "hinge_constraint");
        ShortName body1_id;
        ShortName body2_id;
        f32 low_angle;
        f32 high_angle;
        HingePivot pivot;
        Axis axis;
    };

    struct Point : da::Serializable<Point> {
        TARNEL_REFLECT(Point, "point_constraint", "point_constraint");
        ShortName body1_id;
        ShortName body2_id;
        PointPivot pivot;
    };

    struct Twist : da::Serializable<Twist> {
        TARNEL_REFLECT(Twist, "twist_constraint", "twist_constraint");
        ShortName body1_id;
        ShortName body2_id;
        f32 twist_span;
        f32 swing1_span;
        f32 swing2_span;
        TwistPivot pivot;
    };

    TARNEL_REFLECT_EXTENDS(SimulatedMotionDesc, PartDesc, "part_SimulatedMotion",
                           "game.EntityPart.SimulatedMotion.Desc");

    ShortName target;         // part ID of the SkeletalMesh part
    da::EnumValue blend_type; // "game.MotionBlend"; the part always writes its pose in full
    CArray<Body, MaxBodies> body;
    CArray<Hinge, MaxConstraints> hinge_constraint;
    CArray<Point, MaxConstraints> point_constraint;
    CArray<Twist, MaxConstraints> twist_constraint;

    // The create functions of the description and its nested types, description first (a name
    // another type entered first keeps that type's).
    static void register_types();
};

} // namespace tarnel::game
