/*
 * Tells the reflection system which members the common part description has and what each defaults
 * to. register_types offers the types, each da_describe fills the member table of one of them, and
 * add_struct nests a type that describes its own members.
 */
#include "Engine/Game/g_PartDesc.h"

namespace tarnel::game {

void PartDesc::da_describe(da::TypeOf<PartDesc>& t)
{
    t.add("spawn_event", &PartDesc::spawn_event, "", "", "event to fire on entity spawn");
    t.add_struct(&PartDesc::attach, nullptr, "", "collapsed_by_default=yes;");
    t.add_struct(&PartDesc::local_xform, nullptr, "", "collapsed_by_default=yes;");
}

void PartDesc::Attach::da_describe(da::TypeOf<Attach>& t)
{
    t.add("target", &Attach::target, "", "", "part-ID which expected to be SkeletalMesh");
    t.add("locator", &Attach::locator, "");
}

void PartDesc::LocalXform::da_describe(da::TypeOf<LocalXform>& t)
{
    t.add_struct(&LocalXform::offset, nullptr, "", "", "vector3f");
    t.add_struct(&LocalXform::rotation, nullptr, "", "", "vector3f");
    t.add_struct(&LocalXform::scale, nullptr, "", "", "vector3f");
}

namespace {

// The three members of a vector type, all with one default.
template <class V>
void describe_vector(da::TypeOf<V>& t, f32 value)
{
    // x, y and z are inherited, so &V::x is a pointer to a member of Vector3, not of V.
    t.add("x", &V::x, value);
    t.add("y", &V::y, value);
    t.add("z", &V::z, value);
}

} // namespace

void PartDesc::Offset::da_describe(da::TypeOf<Offset>& t)
{
    describe_vector(t, 0.0f);
}
void PartDesc::Rotation::da_describe(da::TypeOf<Rotation>& t)
{
    describe_vector(t, 0.0f);
}
void PartDesc::Scale::da_describe(da::TypeOf<Scale>& t)
{
    // A factor of 1 leaves a size unchanged, whereas the 0 used for offset and rotation would
    // collapse whatever it scales.
    describe_vector(t, 1.0f);
}

void PartDesc::register_types()
{
    da::register_types<PartDesc, Attach, LocalXform, Offset, Rotation, Scale>();
}

} // namespace tarnel::game
