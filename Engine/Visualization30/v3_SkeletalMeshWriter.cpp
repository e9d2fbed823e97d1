// Writer of the "SkeletalMesh3" record.
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"

#include "Core/base/Allocator.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"

namespace tarnel::viz3 {

namespace {

const char* const skmw_channel = "viz3.SkeletalMesh";

} // namespace

SkeletalMeshWriter::SkeletalMeshWriter() : _names(mem::string_mem()), _parts(mem::tmp_mem())
{
    // Gives _skeleton a valid table index from the start, so a record written without set_skeleton
    // still passes the reader's check of name indices.
    _skeleton = name_of("");
}

SkeletalMeshWriter::~SkeletalMeshWriter() = default;

// A full table sets _full for good. The 0 returned then is only a placeholder: the callers test
// _full and write refuses, so it never reaches a record.
u32 SkeletalMeshWriter::name_of(const char* text)
{
    const u32 index = _names.add(text);
    if (index == NameTable::Full) {
        log::error(skmw_channel, "the name table is full at \"%s\"\n", text != nullptr ? text : "");
        _full = true;
        return 0;
    }
    return index;
}

// Returns the index that add_skin and the preset calls take, so the third part gets 2, or -1 on
// failure. The geometry is turned into bytes only in write.
i32 SkeletalMeshWriter::add_part(const char* name, const GeometrySource& geometry, const char* label)
{
    Part p;
    p.name = name_of(name);
    p.label = name_of(label);
    p.geometry = geometry;
    if (_full || _parts.push_back(p, 4) < 0)
        return -1;
    return i32(_parts.count() - 1);
}

bool SkeletalMeshWriter::add_skin(u32 part, const char* name)
{
    if (part >= _parts.count()) {
        log::error(skmw_channel, "no mesh part #%u for skin \"%s\"\n", part, name != nullptr ? name : "");
        return false;
    }
    Skin s;
    s.name = name_of(name);
    return !_full && _parts[part].skins.push_back(s, 2) >= 0;
}

bool SkeletalMeshWriter::add_preset(u32 part, const MaterialPresetDesc& desc, const MaterialDef& material)
{
    io::MemOutputStream out;
    if (!write_preset_record(desc, material, &out))
        return false;
    return add_raw_preset(part, out.data(), out.size());
}

// Presets go to the skin added last on that part, so add all presets of one skin before adding the
// next.
bool SkeletalMeshWriter::add_raw_preset(u32 part, const void* bytes, u32 size)
{
    if (part >= _parts.count() || _parts[part].skins.count() == 0) {
        log::error(skmw_channel, "no skin on mesh part #%u for a preset\n", part);
        return false;
    }
    Skin& s = _parts[part].skins[_parts[part].skins.count() - 1];
    // Preset records are joined into one byte array without separators; preset_count is what tells
    // the reader how many to expect.
    if (size != 0 && s.presets.append(size, static_cast<const u8*>(bytes), 256) < 0)
        return false;
    ++s.preset_count;
    return true;
}

bool SkeletalMeshWriter::set_skeleton(const char* name)
{
    _skeleton = name_of(name);
    return !_full;
}

// Emits the fields in exactly the order stream_in reads them, so a change here needs the same
// change there. The payload is replaced only after everything was written, so a failed geometry
// leaves it as it was.
bool SkeletalMeshWriter::write(Array<u8>& payload) const
{
    if (_full)
        return false;
    io::MemOutputStream out;
    _names.write(&out);
    out.write_u32(_parts.count());
    for (const Part& p : _parts) {
        out.write_u32(p.name);
        out.write_u32(p.label);
        // Fills the slots the reader keeps as stored_u32 and stored_vector; they must be present,
        // or all later fields would shift by 16 bytes.
        out.write_u32(0);
        for (int k = 0; k < 3; ++k)
            out.write_f32(0.0f);
        out.write_u32(p.skins.count());
        for (const Skin& s : p.skins) {
            out.write_u32(s.name);
            out.write_u32(s.preset_count);
            if (s.presets.count() != 0)
                out.write(s.presets.data(), s.presets.count());
        }
        if (!write_geometry_record(p.geometry, &out))
            return false;
    }
    out.write_u32(_skeleton);
    const f32 b[10] = {_sphere.center.x, _sphere.center.y, _sphere.center.z, _sphere.r,     _box.min_pt.x,
                       _box.min_pt.y,    _box.min_pt.z,    _box.max_pt.x,    _box.max_pt.y, _box.max_pt.z};
    for (f32 v : b)
        out.write_f32(v);
    payload.clear();
    return out.size() == 0 || payload.append(out.size(), out.data()) >= 0;
}

// Puts the record header in front of the payload. The version is the caller's choice, but
// SkeletalMesh loads only its own DataVersion, 9. The output is cleared only once the record is
// complete.
bool SkeletalMeshWriter::write_record(Array<u8>& record, u8 version) const
{
    Array<u8> payload(mem::tmp_mem());
    if (!write(payload))
        return false;
    io::MemOutputStream out;
    if (!rc::write_record(&out, "SkeletalMesh3", version, payload.data(), payload.count()))
        return false;
    record.clear();
    return record.append(out.size(), out.data()) >= 0;
}

} // namespace tarnel::viz3
