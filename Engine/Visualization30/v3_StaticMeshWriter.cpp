// Writers of the "StaticMesh3" and "StaticScene3" records.
#include "Engine/Visualization30/v3_StaticMeshWriter.h"

#include "Core/base/Name.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"
#include "Engine/Visualization30/v3_RecordMatrix.h"

#include <cstring>

namespace tarnel::viz3 {

namespace {

// Serialises static meshes and static scenes into the byte layout their stream_in functions read.
// Presets and placements become bytes as they are added, while the geometry, the bounds and the
// scene values wait until write() puts everything in order into a payload; write_record() then
// adds the header through wrap_resource_record. write() leaves the writer unchanged, so it can be
// repeated, also after more has been added.
const char* const smw_mesh_channel = "viz3.StaticMesh";
const char* const smw_scene_channel = "viz3.StaticScene";

bool smw_take(const io::MemOutputStream& out, Array<u8>& payload)
{
    payload.clear();
    return out.size() == 0 || payload.append(out.size(), out.data()) >= 0;
}

} // namespace

bool wrap_resource_record(const char* class_name, u8 version, const Array<u8>& payload, Array<u8>& record)
{
    rc::RecordHeader h;
    h.size = rc::RecordHeader::CountedSize + payload.count();
    h.class_id = core::hash_string(class_name);
    h.data_version = version;
    // The payload is stored as it is, so its unpacked size is its own count.
    h.unpacked_size = payload.count();
    u8 head[rc::RecordHeader::Size];
    h.store(head);
    // record must not be the payload array itself, which would be emptied here before it is
    // copied. If the second append fails, the record is left with the header alone.
    record.clear();
    return record.append(sizeof(head), head) >= 0 &&
           (payload.count() == 0 || record.append(payload.count(), payload.data()) >= 0);
}

StaticMeshWriter::StaticMeshWriter() : _presets(mem::tmp_mem()) {}

bool StaticMeshWriter::add_preset(const MaterialPresetDesc& desc)
{
    const Material* m = Material::find(desc.material_uid);
    if (m == nullptr) {
        log::error(smw_mesh_channel, "preset \"%s\": material \"%s\" is not loaded\n", desc.uid.c_str(),
                   desc.material_uid.c_str());
        return false;
    }
    return add_preset(desc, m->definition());
}

bool StaticMeshWriter::add_preset(const MaterialPresetDesc& desc, const MaterialDef& material)
{
    // The preset goes to a stream of its own first, so a failed write leaves no partial bytes in
    // _presets.
    io::MemOutputStream out;
    if (!write_preset_record(desc, material, &out))
        return false;
    return add_raw_preset(out.data(), out.size());
}

bool StaticMeshWriter::add_raw_preset(const void* bytes, u32 size)
{
    // The count rises only once the bytes are in. A size of 0 still counts as a preset, and the
    // bytes are not checked, so the reader may refuse the result.
    if (size != 0 && _presets.append(size, static_cast<const u8*>(bytes), 256) < 0)
        return false;
    ++_preset_count;
    return true;
}

bool StaticMeshWriter::write(Array<u8>& payload) const
{
    io::MemOutputStream out;
    // A refused geometry returns before the payload is touched, so the caller's array keeps its
    // old contents.
    if (!write_geometry_record(_geometry, &out))
        return false;
    // StaticMesh::stream_in depends on this order: the preset count, the presets, then ten floats
    // for the sphere and the box.
    out.write_u32(_preset_count);
    if (_presets.count() != 0)
        out.write(_presets.data(), _presets.count());
    const f32 b[10] = {_sphere.center.x, _sphere.center.y, _sphere.center.z, _sphere.r,     _box.min_pt.x,
                       _box.min_pt.y,    _box.min_pt.z,    _box.max_pt.x,    _box.max_pt.y, _box.max_pt.z};
    for (f32 v : b)
        out.write_f32(v);
    return smw_take(out, payload);
}

bool StaticMeshWriter::write_record(Array<u8>& record, u8 version) const
{
    Array<u8> payload(mem::tmp_mem());
    return write(payload) && wrap_resource_record("StaticMesh3", version, payload, record);
}

StaticSceneWriter::StaticSceneWriter() : _names(mem::string_mem()), _placed(mem::tmp_mem()) {}

bool StaticSceneWriter::add_mesh(const char* mesh_name, const Matrix4& transform)
{
    const u32 index = _names.add(mesh_name);
    if (index == NameTable::Full) {
        log::error(smw_scene_channel, "the name table is full at \"%s\"\n", mesh_name != nullptr ? mesh_name : "");
        return false;
    }
    // The name index takes bytes 0 to 3 and the matrix bytes 8 to 71; the rest stays zero.
    // mesh_count() divides by the same 80, and the reader steps by its own record size, so a new
    // layout has to change all of them together.
    u8 rec[80] = {};
    std::memcpy(rec, &index, 4);
    f32 m[16];
    matrix_to_record(transform, m);
    std::memcpy(rec + 8, m, sizeof(m));
    return _placed.append(sizeof(rec), rec, 80 * 16) >= 0;
}

bool StaticSceneWriter::write(Array<u8>& payload) const
{
    io::MemOutputStream out;
    _names.write(&out);
    out.write_u32(_stored);
    out.write_f32(_user_value);
    // The count is derived from the stored bytes: 160 bytes are 2 placed meshes.
    out.write_u32(mesh_count());
    if (_placed.count() != 0)
        out.write(_placed.data(), _placed.count());
    return smw_take(out, payload);
}

bool StaticSceneWriter::write_record(Array<u8>& record, u8 version) const
{
    Array<u8> payload(mem::tmp_mem());
    return write(payload) && wrap_resource_record("StaticScene3", version, payload, record);
}

} // namespace tarnel::viz3
