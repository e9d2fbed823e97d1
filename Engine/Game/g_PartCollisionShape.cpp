/*
 * Turns a part's collision description into one physics shape and prints collision filters for
 * dumps. One entry becomes a plain shape, a hull or a mesh, and two or more become a compound. The
 * builders answer null for what they cannot build, and the public function alone then puts a small
 * sphere in its place.
 */
#include "Engine/Game/g_PartCollisionShape.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"

#include <cstdio>

namespace tarnel::game {

namespace {

using phys::CollisionShape;

CollisionShape* fallback_sphere()
{
    return CollisionShape::create(CollisionShape::typeSphere, Vector3(0.5f, 0.5f, 0.5f));
}

bool is_compound_child_type(i32 type)
{
    return (type >= CollisionShape::typeSphere && type <= CollisionShape::typeCapsuleZ) ||
           type == CollisionShape::typeBox;
}

// A hull or mesh from the entry's resource; null (the caller falls back) when it is missing or
// holds nothing a shape could be built from.
CollisionShape* from_resource(const phys::CollisionShapeDesc& e, bool mesh)
{
    // An entry without a resource name, or whose geometry is not found, falls back without a log
    // line; only geometry that is found but empty is warned about.
    if (e.rc_name.length() == 0)
        return nullptr;
    const phys::CollisionGeometry* g =
        phys::CollisionGeometry::resolve(phys::CollisionGeometry::find(e.rc_name.c_str()));
    if (g == nullptr)
        return nullptr;
    // A hull needs points only, a mesh needs faces as well: 8 points and 0 faces pass for a hull
    // but are refused for a mesh.
    if (g->point_count() == 0 || (mesh && g->face_count() == 0)) {
        log::warning("game.Entity", "collision geometry \"%s\" has no %s, using a sphere\n", e.rc_name.c_str(),
                     g->point_count() == 0 ? "points" : "faces");
        return nullptr;
    }
    if (mesh)
        return CollisionShape::create_trimesh(g->points(), g->point_count(), g->faces(), g->face_count(),
                                              g->face_attributes());
    return CollisionShape::create_convex_hull(g->points(), g->point_count());
}

CollisionShape* single(const phys::CollisionShapeDesc& e)
{
    const i32 type = i32(e.type.value());
    // Resource-built types are taken out before the range check below, which covers only shapes
    // described by their extent.
    if (type == CollisionShape::typeConvexHull || type == CollisionShape::typeBvhMesh)
        return from_resource(e, type == CollisionShape::typeBvhMesh);
    if (type < CollisionShape::typeSphere || type > CollisionShape::typeBox) {
        log::warning("game.Entity", "collision shape type %d cannot be built, using a sphere\n", type);
        return nullptr;
    }
    return CollisionShape::create(type, e.extent);
}

CollisionShape* compound(const phys::CollisionDesc& desc)
{
    phys::CompoundChild children[phys::CollisionDesc::MaxShapes];
    // Entries past MaxShapes are dropped, which keeps the writes inside the children array.
    const u32 n =
        desc.shape.count() < phys::CollisionDesc::MaxShapes ? desc.shape.count() : phys::CollisionDesc::MaxShapes;
    bool any = false;
    for (u32 i = 0; i < n; ++i) {
        const phys::CollisionShapeDesc& e = desc.shape[i];
        phys::CompoundChild& c = children[i];
        c.type = i32(e.type.value());
        c.extent = e.extent;
        const Matrix4 rz = Matrix4::rotation_z(Mathf::deg_to_rad(e.rotation.z));
        const Matrix4 ry = Matrix4::rotation_y(Mathf::deg_to_rad(e.rotation.y));
        const Matrix4 rx = Matrix4::rotation_x(Mathf::deg_to_rad(e.rotation.x));
        // The angles are in degrees and the product is rz * (ry * rx); another order would turn a
        // child rotated about more than one axis differently.
        c.xform = Matrix4::multiplied(rz, Matrix4::multiplied(ry, rx));
        // Set after the product, because assigning the matrix would overwrite an earlier
        // translation.
        c.xform.set_translation(e.offset);
        // One suitable entry is enough; the others are still passed on in their places.
        any = any || is_compound_child_type(c.type);
    }
    if (!any) {
        // Bullet would get a compound without children: nothing would ever touch it.
        log::warning("game.Entity", "no entry of the %u collision shapes can be a compound child, using a sphere\n", n);
        return nullptr;
    }
    return CollisionShape::create_compound(n, children);
}

} // namespace

phys::CollisionShape* BuildPartCollisionShape(const phys::CollisionDesc& desc)
{
    CollisionShape* shape = nullptr;
    const u32 n = desc.shape.count();
    if (n == 1)
        shape = single(desc.shape[0]);
    else if (n >= 2)
        shape = compound(desc);
    // Also reached with an empty shape list, which logs nothing.
    if (shape == nullptr)
        shape = fallback_sphere();
    if (shape != nullptr)
        shape->set_surface(desc.surface.value());
    return shape;
}

void MakeDumpIndent(u32 indent, char (&out)[128])
{
    // Capped at 127 to leave room for the terminator: an indent of 200 gives 127 spaces and the
    // zero in out[127].
    const u32 n = indent < 127 ? indent : 127;
    for (u32 i = 0; i < n; ++i)
        out[i] = ' ';
    out[n] = '\0';
}

void PrintPartCollisionFilter(u32 indent, u32 group, u32 mask)
{
    char names[2][60];
    const u32 words[2] = {group, mask};
    for (u32 i = 0; i < 2; ++i) {
        // to_string answers one shared buffer: copy each before the next call.
        da::TagSetValue v(core::hash_string("CollisionGroup"), words[i]);
        // A longer list of names is cut to 59 characters and stays terminated.
        std::snprintf(names[i], sizeof(names[i]), "%s", v.to_string());
    }
    char pad[128];
    MakeDumpIndent(indent, pad);
    log::print_local("%scollision group/mask : %s / %s\n", pad, names[0], names[1]);
}

} // namespace tarnel::game
