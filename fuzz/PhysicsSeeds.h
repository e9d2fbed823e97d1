// The physics records that fuzz_make_seeds writes as seeds of the physics fuzz targets (and the
// physics tests read back): a square of two triangles as collision geometry, and one triangle of
// a clip mesh whose materials "mud" and "rock" carry the tags "wet" (one bit) and "level"
// (mask 0x70, shift 4).
#pragma once
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"

namespace tarnel::fuzz {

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
