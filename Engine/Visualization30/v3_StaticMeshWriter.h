// Writers of the static records: "StaticMesh3" (a geometry record, preset records and the
// bounds) and "StaticScene3" (mesh names, the scene user value and placed meshes), each as the
// payload behind the record header or as a whole record at any data version.
//
// Contract: what these write, StaticMesh::stream_in and StaticScene::stream_in read back.
// Placements are written in the record form of matrices (axis images, then the translation).
// Writers answer false, with a line on the class's channel, for a geometry the mesh writer
// refuses, a preset whose material is not in the material table, a full name table or no
// memory. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/math/Matrix4.h"
#include "Engine/Visualization30/v3_Mesh.h"

namespace tarnel::viz3 {

struct MaterialPresetDesc;
struct MaterialDef;

// A whole record: the 20-byte header of class_name at version, then the payload.
bool wrap_resource_record(const char* class_name, u8 version, const Array<u8>& payload, Array<u8>& record);

class StaticMeshWriter {
public:
    StaticMeshWriter();

    // The geometry is written when the payload is; its pointers must stay valid until then.
    void set_geometry(const GeometrySource& geometry) { _geometry = geometry; }
    // A preset record of a description whose material is in the material table.
    bool add_preset(const MaterialPresetDesc& desc);
    // A preset record of a description whose material definition is given.
    bool add_preset(const MaterialPresetDesc& desc, const MaterialDef& material);
    // A preset record as it stands (for tests of the reader).
    bool add_raw_preset(const void* bytes, u32 size);
    void set_bounds(const core::Sphere& sphere, const AABB& box)
    {
        _sphere = sphere;
        _box = box;
    }
    u32 preset_count() const { return _preset_count; }

    bool write(Array<u8>& payload) const;
    bool write_record(Array<u8>& record, u8 version = 13) const;

private:
    GeometrySource _geometry;
    Array<u8> _presets;
    u32 _preset_count = 0;
    core::Sphere _sphere;
    AABB _box;
};

class StaticSceneWriter {
public:
    StaticSceneWriter();

    bool add_mesh(const char* mesh_name, const Matrix4& transform);
    void set_stored_u32(u32 v) { _stored = v; }
    void set_scene_user_value(f32 v) { _user_value = v; }
    u32 mesh_count() const { return _placed.count() / 80; }

    bool write(Array<u8>& payload) const;
    bool write_record(Array<u8>& record, u8 version = 1) const;

private:
    NameTable _names;
    Array<u8> _placed; // 80 bytes per placed mesh, as in the record
    u32 _stored = 0;
    f32 _user_value = 0.0f;
};

} // namespace tarnel::viz3
