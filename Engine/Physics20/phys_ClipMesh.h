// Clip meshes: the package resource "ClipMesh2" (data version 1), a triangle mesh whose triangles
// carry a material and whose materials carry named tag values packed into bit fields (one-bit
// tags are yes/no flags, wider ones small numbers). Loaded with its package, scaled to physics
// units at load and printed by the cache's dump; nothing looks it up by name.
//
// Contract: load checks the record against the bytes it holds: the version, the name table,
// every count against the bytes left, every name index below the name count, every point index
// below the point count and every triangle material below the material count; a bad record is
// refused with a line on "ClipMesh2" and yields no resource. Accessors answer 0 or null for an
// index out of range. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::phys {

// A tag: its bits within a material's tag bits and how far they are shifted down. The record's
// name index is kept beside the name it resolves to.
struct ClipTag {
    u32 mask = 0;
    u32 shift = 0;
    u32 unused = 0;
    u32 name_index = 0;
    const char* name = nullptr;
};

struct ClipMaterial {
    u32 name_index = 0;
    u32 tag_bits = 0;
    const char* name = nullptr;
};

// What the writer takes; names are given as texts and indexed by the writer.
struct ClipMeshSource {
    struct Tag {
        const char* name;
        u32 mask;
        u32 shift;
    };
    struct Material {
        const char* name;
        u32 tag_bits;
    };
    const Tag* tags = nullptr;
    u32 tag_count = 0;
    const Material* materials = nullptr;
    u32 material_count = 0;
    float value = 0.0f; // the float kept after the materials
    const float* points = nullptr;
    u32 point_count = 0;
    const u32* indices = nullptr; // three per triangle
    const u8* triangle_materials = nullptr;
    u32 triangle_count = 0;
};

class ClipMeshData {
public:
    ClipMeshData();

    // Reads the mesh part of a record; false (logged on channel) for a bad one.
    bool read(io::InputStream* in, const char* name);
    void clear();
    void dump() const;

    u32 tag_count() const { return _tags.count(); }
    u32 material_count() const { return _materials.count(); }
    u32 point_count() const { return _points.count() / 3; }
    u32 triangle_count() const { return _triangle_materials.count(); }
    const float* points() const { return _points.data(); }
    const u32* indices() const { return _indices.data(); }
    const u8* triangle_materials() const { return _triangle_materials.data(); }
    float value() const { return _value; }

    u32 tag_mask(u32 i) const { return i < _tags.count() ? _tags[i].mask : 0; }
    const char* tag_name(u32 i) const { return i < _tags.count() ? _tags[i].name : nullptr; }
    const char* material_name(u32 k) const { return k < _materials.count() ? _materials[k].name : nullptr; }
    // (tag bits of material k & mask of tag i) >> (shift of tag i, modulo 32).
    u32 tag_value(u32 k, u32 i) const;

private:
    Array<f32> _points;
    Array<u32> _indices;
    Array<u8> _triangle_materials;
    NameTable _names;
    Array<ClipTag> _tags;
    Array<ClipMaterial> _materials;
    float _value = 0.0f;
};

class ClipMesh final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "ClipMesh2";
    static constexpr const char* LogChannel = "ClipMesh2";
    static constexpr u8 DataVersion = 1;

    explicit ClipMesh(const char* name);

    void dump(u32 level) override;
    bool load(io::InputStream* in) override;

    const ClipMeshData& data() const { return _data; }

    static bool register_class();
    static void unregister_class();

    // Payload and whole record of a clip mesh, for tests and tools.
    static bool write_payload(io::OutputStream* out, const ClipMeshSource& source);
    static bool write_record(io::OutputStream* out, const ClipMeshSource& source, u8 version = DataVersion);

private:
    ClipMeshData _data;
};

} // namespace tarnel::phys
