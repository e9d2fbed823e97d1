/*
 * Declares the fields, defaults and hints of the simulated-motion description and its nested
 * records for the reflection system. Each da_describe() lists one record; nested records and
 * arrays are added as members, so the root description reaches bodies and constraints through
 * them. Two templates hold the fields that several records share. register_types() has to cover
 * each nested type.
 */
#include "Engine/Game/parts/g_SimulatedMotionDesc.h"

namespace tarnel::game {

namespace {

using D = SimulatedMotionDesc;

// The three members of a vector record.
template <class V>
void describe_xyz(da::TypeOf<V>& t, f32 x)
{
    // Only x takes a parameter: 0 gives an offset of (0, 0, 0), 1 gives an axis of (1, 0, 0).
    t.add("x", &V::x, x);
    t.add("y", &V::y, 0.0f);
    t.add("z", &V::z, 0.0f);
}

// The two body names every constraint kind starts with.
template <class C>
void describe_bodies(da::TypeOf<C>& t)
{
    t.add("body1_id", &C::body1_id, "");
    t.add("body2_id", &C::body2_id, "");
}

constexpr const char* ObjectSpace = "in entity object-space";

} // namespace

void D::da_describe(da::TypeOf<D>& t)
{
    t.add("target", &D::target, "", "", "part ID");
    t.add_enum("blend_type", &D::blend_type, "game.MotionBlend", "Override");
    t.add_array(&D::body);
    t.add_array(&D::hinge_constraint);
    t.add_array(&D::point_constraint);
    t.add_array(&D::twist_constraint);
}

void D::Offset::da_describe(da::TypeOf<Offset>& t)
{
    describe_xyz(t, 0.0f);
}

void D::LocalXform::da_describe(da::TypeOf<LocalXform>& t)
{
    t.add_struct(&LocalXform::offset, nullptr, "", "", "vector3f");
}

void D::Body::da_describe(da::TypeOf<Body>& t)
{
    t.add("id", &Body::id, "#", "", "'#' means auto-generated id");
    t.add("joint_uid", &Body::joint_uid, "", "", "in target-hierarchy");
    t.add_enum("type", &Body::type, "RigidBody.Type", "bodyDynamic");
    t.add_struct(&Body::collision, "collision");
    t.add("mass", &Body::mass, 1.0f);
    t.add("gravity", &Body::gravity, 9.86f);
    t.add("linear_damping", &Body::linear_damping, 0.1f);
    t.add("angular_damping", &Body::angular_damping, 0.1f);
    t.add("friction", &Body::friction, 0.1f);
    t.add("restitution", &Body::restitution, 0.5f);
    t.add_struct(&Body::local_xform, nullptr, "in bone local-space");
}

void D::Axis::da_describe(da::TypeOf<Axis>& t)
{
    // A default of 1 in x gives a hinge without an axis in its data a unit direction instead of a
    // zero vector, which has none.
    describe_xyz(t, 1.0f);
}

void D::Hinge::da_describe(da::TypeOf<Hinge>& t)
{
    describe_bodies(t);
    t.add("low_angle", &Hinge::low_angle, 0.0f);
    t.add("high_angle", &Hinge::high_angle, 180.0f);
    t.add_struct(&Hinge::pivot, nullptr, ObjectSpace, "", "vector3f");
    t.add_struct(&Hinge::axis, nullptr, ObjectSpace, "", "vector3f");
}

void D::Point::da_describe(da::TypeOf<Point>& t)
{
    describe_bodies(t);
    t.add_struct(&Point::pivot, nullptr, ObjectSpace, "", "vector3f");
}

void D::Twist::da_describe(da::TypeOf<Twist>& t)
{
    describe_bodies(t);
    t.add("twist_span", &Twist::twist_span, 180.0f);
    t.add("swing1_span", &Twist::swing1_span, 180.0f);
    t.add("swing2_span", &Twist::swing2_span, 180.0f);
    t.add_struct(&Twist::pivot, nullptr, ObjectSpace, "", "vector3f");
}

void D::register_types()
{
    // The collision record inside Body has its own registration function, so the list below does
    // not name it. In that list the description comes first, and HingePivot comes ahead of the two
    // other types that also read as "pivot".
    phys::CollisionDesc::register_type();
    da::register_types<D, Body, LocalXform, Offset, Hinge, HingePivot, Axis, Point, PointPivot, Twist, TwistPivot>();
}

} // namespace tarnel::game
