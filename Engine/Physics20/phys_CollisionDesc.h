// The collision description: how an entity part collides (the groups it belongs to, the groups it
// collides with, its surface and up to four shapes), as a reflected structure that colliding part
// descriptions embed as their member `collision`.
//
// Contract: type name "CollisionDesc", registry name "phys.CollisionDesc"; the shape entry
// "shape" and the vectors "extent", "offset" and "rotation" (x, y, z; the rotation in degrees)
// are reflected types of their own. Construction binds nothing and applies no default;
// set_defaults binds group and mask to the tag set "CollisionGroup" (group empty, mask "*"),
// surface to "CollisionSurface" ("default") and fills all four shape slots with the default shape
// (a "sphere" of extent 0.5, no resource) before emptying the list. Reading caps the shape list
// at four; a shape entry is reset to its defaults before it is read. Enum items match without
// regard to ASCII case, group names exactly. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Core/math/Vector3.h"

namespace tarnel::phys {

struct CollisionShapeDesc : da::Serializable<CollisionShapeDesc> {
    // Size of the shape.
    struct Extent : Vector3, da::Serializable<Extent> {
        TARNEL_REFLECT(Extent, "extent", "extent");
    };
    // Place of the shape inside a compound.
    struct Offset : Vector3, da::Serializable<Offset> {
        TARNEL_REFLECT(Offset, "offset", "offset");
    };
    // Turn of the shape inside a compound, degrees about x, y and z.
    struct Rotation : Vector3, da::Serializable<Rotation> {
        TARNEL_REFLECT(Rotation, "rotation", "rotation");
    };

    TARNEL_REFLECT(CollisionShapeDesc, "shape", "shape");

    da::EnumValue type; // "CollisionShape.Type"
    ShortName rc_name;  // a "CollisionGeometry2" resource
    Extent extent;
    Offset offset;
    Rotation rotation;
};

struct CollisionDesc : da::Serializable<CollisionDesc> {
    static constexpr u32 MaxShapes = 4;

    TARNEL_REFLECT(CollisionDesc, "CollisionDesc", "phys.CollisionDesc");

    da::TagSetValue group;
    da::TagSetValue mask;
    da::EnumValue surface;
    CArray<CollisionShapeDesc, MaxShapes> shape;

    // Warns, naming the owner, about shapes that cannot be built as described: a hull or mesh
    // without "rc_name", a box with an extent that is not above 0 (a sphere stands in for both).
    void check_values(const char* owner) const;

    // Enters "phys.CollisionDesc" with its create function (a name already there stays).
    static void register_type();
    // The create functions of the five types, description first.
    static void register_types();
    // The text writer of the description's members at level (the embedding descriptions' block).
    static bool print_attributes(const CollisionDesc* instance, u32 level, io::OutputStream* out);
};

} // namespace tarnel::phys
