// Writer of the "SkeletalMesh3" record: mesh parts with their geometry and visual skins (preset
// lists), the skeleton name and the bounds, as the payload behind the record header or as a
// whole record.
//
// Contract: what this writes, SkeletalMesh::stream_in reads back. Presets go to the last skin
// added to a part. Geometry pointers must stay valid until the payload is written. Answers
// false, with a line on "viz3.SkeletalMesh", for a geometry the mesh writer refuses, a preset
// whose material is not given, a part index that does not exist, a full name table or no
// memory. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/math/AABB.h"
#include "Engine/Visualization30/v3_Mesh.h"

namespace tarnel::viz3 {

struct MaterialPresetDesc;
struct MaterialDef;

class SkeletalMeshWriter {
public:
    SkeletalMeshWriter();
    ~SkeletalMeshWriter();
    SkeletalMeshWriter(const SkeletalMeshWriter&) = delete;
    SkeletalMeshWriter& operator=(const SkeletalMeshWriter&) = delete;

    // The new part's index, or -1.
    i32 add_part(const char* name, const GeometrySource& geometry, const char* label = "");
    bool add_skin(u32 part, const char* name);
    bool add_preset(u32 part, const MaterialPresetDesc& desc, const MaterialDef& material);
    bool add_raw_preset(u32 part, const void* bytes, u32 size);
    bool set_skeleton(const char* name);
    void set_bounds(const core::Sphere& sphere, const AABB& box)
    {
        _sphere = sphere;
        _box = box;
    }
    u32 part_count() const { return _parts.count(); }

    bool write(Array<u8>& payload) const;
    bool write_record(Array<u8>& record, u8 version = 9) const;

private:
    struct Skin {
        u32 name = 0;
        u32 preset_count = 0;
        Array<u8> presets;
    };
    struct Part {
        u32 name = 0;
        u32 label = 0;
        GeometrySource geometry;
        Array<Skin> skins;
    };
    u32 name_of(const char* text);

    NameTable _names;
    Array<Part> _parts;
    u32 _skeleton = 0;
    core::Sphere _sphere;
    AABB _box;
    bool _full = false;
};

} // namespace tarnel::viz3
