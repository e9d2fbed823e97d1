// The collision description's member lists and registration.
#include "Engine/Physics20/phys_CollisionDesc.h"

#include "Core/da/da_Reflect.h"
#include "Core/log/Log.h"
#include "Engine/Physics20/phys_CollisionShape.h"

namespace tarnel::phys {

namespace {

// The three members of a vector type, one default and one description for all.
template <class V>
void describe_vector(da::TypeOf<V>& t, f32 value, const char* description)
{
    // The coordinates are inherited from Vector3, so &V::x is a pointer to a member of the base,
    // not of V.
    t.add("x", &V::x, value, "", description);
    t.add("y", &V::y, value, "", description);
    t.add("z", &V::z, value, "", description);
}

} // namespace

void CollisionDesc::da_describe(da::TypeOf<CollisionDesc>& t)
{
    // Group and mask draw on the same tag set and differ in their default: an empty group list
    // against "*" for the mask.
    t.add_tagset("group", &CollisionDesc::group, "CollisionGroup", "", "",
                 "comma-separated list of collision-groups object belongs to");
    t.add_tagset("mask", &CollisionDesc::mask, "CollisionGroup", "*", "",
                 "comma-separated list of collision-groups object collides with");
    t.add_enum("surface", &CollisionDesc::surface, "CollisionSurface", "default");
    t.add_array(&CollisionDesc::shape);
}

void CollisionShapeDesc::da_describe(da::TypeOf<CollisionShapeDesc>& t)
{
    t.add_enum("type", &CollisionShapeDesc::type, "CollisionShape.Type", "sphere");
    t.add("rc_name", &CollisionShapeDesc::rc_name, "", "Resource,Custom", "", "rc_class=CollisionGeometry2;");
    // Extent, offset and rotation are separate types over the same three floats, which lets each
    // one have its own default and description; the null stands where other members pass their
    // name.
    t.add_struct(&CollisionShapeDesc::extent, nullptr, "", "", "vector3f");
    t.add_struct(&CollisionShapeDesc::offset, nullptr, "used only for compound-shapes", "collapsed_by_default=yes;",
                 "vector3f");
    t.add_struct(&CollisionShapeDesc::rotation, nullptr, "used only for compound-shapes", "collapsed_by_default=yes;",
                 "vector3f");
}

void CollisionShapeDesc::Extent::da_describe(da::TypeOf<Extent>& t)
{
    // A default of 0.5 keeps an untouched box above 0 in every axis, so check_values stays quiet
    // about it.
    describe_vector(t, 0.5f, "");
}
void CollisionShapeDesc::Offset::da_describe(da::TypeOf<Offset>& t)
{
    describe_vector(t, 0.0f, "");
}
void CollisionShapeDesc::Rotation::da_describe(da::TypeOf<Rotation>& t)
{
    describe_vector(t, 0.0f, "in degrees");
}

// Only logs; the description is left as it is. Hull and mesh are tested for a resource name and
// boxes for their extent, so one shape gives at most one warning.
void CollisionDesc::check_values(const char* owner) const
{
    for (u32 i = 0; i < shape.count(); ++i) {
        const CollisionShapeDesc& s = shape[i];
        // The enum's value is compared directly with the CollisionShape constants, so the items of
        // "CollisionShape.Type" must keep the same numbering.
        const u32 type = s.type.value();
        if ((type == CollisionShape::typeConvexHull || type == CollisionShape::typeBvhMesh) && s.rc_name.length() == 0)
            log::warning("phys", "%s: collision shape %u is a %s without \"rc_name\", a sphere stands in\n", owner, i,
                         type == CollisionShape::typeConvexHull ? "ConvexHull" : "TriMesh");
        // Negating the whole test also catches NaN, for which every comparison with 0 is false. An
        // extent of (1 0 1) warns because of y alone.
        if (type == CollisionShape::typeBox && !(s.extent.x > 0.0f && s.extent.y > 0.0f && s.extent.z > 0.0f))
            log::warning("phys", "%s: collision shape %u is a box of extent (%g %g %g), not above 0 in every axis\n",
                         owner, i, double(s.extent.x), double(s.extent.y), double(s.extent.z));
    }
}

void CollisionDesc::register_type()
{
    da::register_types<CollisionDesc>();
}

void CollisionDesc::register_types()
{
    // Covers the nested types as well, where register_type enters the description alone.
    da::register_types<CollisionDesc, CollisionShapeDesc, CollisionShapeDesc::Extent, CollisionShapeDesc::Offset,
                       CollisionShapeDesc::Rotation>();
}

bool CollisionDesc::print_attributes(const CollisionDesc* instance, u32 level, io::OutputStream* out)
{
    return da::TypeOf<CollisionDesc>::print_members(instance, level, out);
}

} // namespace tarnel::phys
