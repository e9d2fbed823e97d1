// The physics records that fuzz_make_seeds writes as seeds of the physics fuzz targets (and the
// physics tests read back): a square of two triangles as collision geometry, and one triangle of
// a clip mesh whose materials "mud" and "rock" carry the tags "wet" (one bit) and "level"
// (mask 0x70, shift 4).
#pragma once
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_CollisionShape.h"

#include <initializer_list>

namespace tarnel::fuzz {

// What the physics world's start registers for the descriptions: the collision groups, the
// surfaces (codes from 0) and the shape types.
inline void register_collision_names(std::initializer_list<const char*> groups,
                                     std::initializer_list<const char*> surfaces)
{
    da::TagSet::register_type("CollisionGroup");
    for (const char* g : groups)
        da::TagSet::register_tag("CollisionGroup", g);
    da::Enum::register_type("CollisionSurface");
    u32 code = 0;
    for (const char* s : surfaces)
        da::Enum::register_item("CollisionSurface", code++, s);
    phys::register_shape_types();
}

// The names the collision-description target and its seeds use.
inline void register_collision_desc_names()
{
    register_collision_names({"static", "dynamic", "player", "enemy", "trigger"}, {"default", "ice"});
}

struct SquareGeometry {
    float points[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    u32 faces[6] = {0, 1, 2, 0, 2, 3};
    u8 attributes[2] = {4, 7};

    phys::CollisionGeometrySource source() const
    {
        phys::CollisionGeometrySource s;
        s.points = points;
        s.point_count = 4;
        s.faces = faces;
        s.face_count = 2;
        s.face_attributes = attributes;
        return s;
    }
};

struct TaggedClip {
    phys::ClipMeshSource::Tag tags[2] = {{"wet", 0x1, 0}, {"level", 0x70, 4}};
    phys::ClipMeshSource::Material materials[2] = {{"mud", 0x51}, {"rock", 0x2}};
    float points[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    u32 indices[3] = {0, 1, 2};
    u8 triangle_materials[1] = {1};

    phys::ClipMeshSource source() const
    {
        phys::ClipMeshSource s;
        s.tags = tags;
        s.tag_count = 2;
        s.materials = materials;
        s.material_count = 2;
        s.value = 0.25f;
        s.points = points;
        s.point_count = 3;
        s.indices = indices;
        s.triangle_materials = triangle_materials;
        s.triangle_count = 1;
        return s;
    }
};

} // namespace tarnel::fuzz
