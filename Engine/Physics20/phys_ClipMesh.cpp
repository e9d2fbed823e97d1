// Clip meshes: the "ClipMesh2" record, its writer, the dump and the pool.
#include "Engine/Physics20/phys_ClipMesh.h"

#include "Core/base/StringUtil.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Engine/Physics20/phys_Resource.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::phys {

namespace {

constexpr const char* Channel = ClipMesh::LogChannel;

// Writes into the caller's buffer, so the text lasts only as long as that buffer is left alone.
// The longest i64 takes 19 digits and 6 separators, which with a sign and the ending zero fits the
// 32 bytes dump gives it; 12345 becomes 12'345.
const char* grouped(u64 value, char* buffer)
{
    return core::StringUtil::format_grouped(i64(value), '\'', buffer);
}

// A name of the table, or null (logged) for an index at or past its count.
bool resolve_name(const NameTable& names, u32 index, const char** out, const char* res, const char* what, u32 i)
{
    *out = names.get(index);
    // The output is already null here, so a failed lookup never leaves an earlier name behind. The
    // position i serves only the log line.
    if (*out == nullptr) {
        log::error(Channel, "\"%s\": %s [%u] names entry %u of %u, ignoring it\n", res, what, i, index, names.count());
        return false;
    }
    return true;
}

} // namespace

ClipMeshData::ClipMeshData()
    : _points(mem::tmp_mem()), _indices(mem::tmp_mem()), _triangle_materials(mem::tmp_mem()), _names(mem::string_mem()),
      _tags(mem::tmp_mem()), _materials(mem::tmp_mem())
{}

// Tags and materials hold name pointers obtained from _names, so they are dropped before the table
// is.
void ClipMeshData::clear()
{
    _materials.clear();
    _tags.clear();
    _names.clear();
    _triangle_materials.clear();
    _indices.clear();
    _points.clear();
    _value = 0.0f;
}

// The parts come in a fixed order: names, tags, materials, the float, points, triangles, then one
// material byte per triangle. Each later part is checked against counts read earlier, so the order
// cannot change. Every failure leaves the object empty, never half filled.
bool ClipMeshData::read(io::InputStream* in, const char* res)
{
    clear();
    // The name text is there only when both its size and the name count are non-zero.
    if (stream_bytes_left(in) < 8) {
        log::error(Channel, "\"%s\": record ends before its names, ignoring it\n", res);
        return false;
    }
    const u32 text_size = in->read_u32();
    const u32 name_count = in->read_u32();
    // The table reads its two leading words itself, so the stream steps back over the 8 bytes just
    // peeked at. When either word is zero the table stays empty, and then any tag or material
    // fails its name lookup.
    if (text_size != 0 && name_count != 0) {
        in->back(8);
        if (!_names.read(in)) {
            log::error(Channel, "\"%s\": bad name table, ignoring it\n", res);
            clear();
            return false;
        }
    }

    u32 t = 0, m = 0, p = 0, k = 0;
    // The count is read only if its 4 bytes are there; otherwise t stays 0 in the log line. A tag
    // takes 16 bytes, and the product is formed in 64 bits because a count of 0x10000000 times 16
    // would wrap to 0 in 32 bits and pass.
    if (stream_bytes_left(in) < 4 || (t = in->read_u32(), u64(t) * 16 > stream_bytes_left(in))) {
        log::error(Channel, "\"%s\": %u tags run past the record, ignoring it\n", res, t);
        clear();
        return false;
    }
    if (!_tags.resize(t)) {
        clear();
        return false;
    }
    for (u32 i = 0; i < t; ++i) {
        ClipTag& tag = _tags[i];
        tag.mask = in->read_u32();
        tag.shift = in->read_u32();
        tag.unused = in->read_u32();
        tag.name_index = in->read_u32();
        if (!resolve_name(_names, tag.name_index, &tag.name, res, "tag", i)) {
            clear();
            return false;
        }
    }
    // Same test as for tags, with 8 bytes per material: name index and tag bits.
    if (stream_bytes_left(in) < 4 || (m = in->read_u32(), u64(m) * 8 > stream_bytes_left(in))) {
        log::error(Channel, "\"%s\": %u materials run past the record, ignoring it\n", res, m);
        clear();
        return false;
    }
    if (!_materials.resize(m)) {
        clear();
        return false;
    }
    for (u32 i = 0; i < m; ++i) {
        ClipMaterial& material = _materials[i];
        material.name_index = in->read_u32();
        material.tag_bits = in->read_u32();
        if (!resolve_name(_names, material.name_index, &material.name, res, "material", i)) {
            clear();
            return false;
        }
    }
    if (stream_bytes_left(in) < 4) {
        log::error(Channel, "\"%s\": record ends before its points, ignoring it\n", res);
        clear();
        return false;
    }
    _value = in->read_f32();
    // The 12 bytes are three floats per point and three u32 indices per triangle; p and k count
    // whole points and triangles, not single values.
    if (!read_counted(in, 12, _points, &p, Channel, res, "points") ||
        !read_counted(in, 12, _indices, &k, Channel, res, "triangles")) {
        clear();
        return false;
    }
    // This block has no count of its own, it holds one byte for each of the k triangles. The size
    // is tested before the array is resized.
    if (u64(k) > stream_bytes_left(in) || !_triangle_materials.resize(k) ||
        in->read(k, _triangle_materials.data()) != k) {
        log::error(Channel, "\"%s\": materials of %u triangles run past the record, ignoring it\n", res, k);
        clear();
        return false;
    }
    // Users of the mesh can index points without a check because of this loop. With 8 points,
    // indices 0 to 7 pass and 8 refuses the record.
    for (u32 i = 0; i < 3 * k; ++i) {
        if (_indices[i] >= p) {
            log::error(Channel, "\"%s\": index %u names point %u of %u, ignoring it\n", res, i, _indices[i], p);
            clear();
            return false;
        }
    }
    for (u32 i = 0; i < k; ++i) {
        if (_triangle_materials[i] >= m) {
            log::error(Channel, "\"%s\": triangle %u has material %u of %u, ignoring it\n", res, i,
                       _triangle_materials[i], m);
            clear();
            return false;
        }
    }
    // Scaling comes last, once the whole record is accepted, and touches the coordinates only;
    // _value keeps the number as stored. Reading again starts from cleared arrays, so points are
    // never scaled twice.
    const float s = world_scale;
    for (f32& c : _points)
        c *= s;
    return true;
}

u32 ClipMeshData::tag_value(u32 k, u32 i) const
{
    if (k >= _materials.count() || i >= _tags.count())
        return 0;
    // With tag bits 0x0B, mask 0x0C and shift 2, the masked bits are 0x08 and the value is 2. The
    // modulo keeps the shift below 32, since shifting a u32 by 32 or more is undefined; a shift of
    // 34 acts as 2.
    return (_materials[k].tag_bits & _tags[i].mask) >> (_tags[i].shift % 32);
}

void ClipMeshData::dump() const
{
    // Two numbers formatted for one print need a buffer each, or the second would overwrite the
    // first.
    char a[32], b[32];
    // Geometry only, without names, tags or materials: 8 points and 12 triangles give 96 + 144 +
    // 12 = 252 bytes.
    const u64 bytes = 4ull * _points.count() + 4ull * _indices.count() + _triangle_materials.count();
    log::print("  geometry (%s bytes) :\n", grouped(bytes, a));
    log::print("    vertex count = %s\n    tri.count    = %s\n", grouped(point_count(), a),
               grouped(triangle_count(), b));
    log::print("      tags:\n");
    for (const ClipTag& tag : _tags) {
        // The mask's bit count picks the form: 3 bits print as 0..7, while one bit or none prints
        // as yes/no. The 64-bit shift lets a full 32-bit mask work too.
        const int bits = __builtin_popcount(tag.mask);
        if (bits < 2)
            log::print("        \"%s\"  - yes/no\n", tag.name);
        else
            log::print("        \"%s\"  - 0..%llu\n", tag.name, static_cast<unsigned long long>((1ull << bits) - 1));
    }
    log::print("      materials:\n");
    for (u32 k = 0; k < _materials.count(); ++k) {
        log::print("        [%u] \"%s\"  tags:\n", k, _materials[k].name);
        for (u32 i = 0; i < _tags.count(); ++i) {
            if (__builtin_popcount(_tags[i].mask) < 2)
                log::print("          %-12s = %s\n", _tags[i].name, tag_value(k, i) ? "yes" : "no");
            else
                log::print("          %-12s = %u\n", _tags[i].name, tag_value(k, i));
        }
    }
}

ClipMesh::ClipMesh(const char* name_text) : rc::Resource(name_text) {}

void ClipMesh::dump(u32 level)
{
    (void)level;
    log::print("%s\n", name.c_str());
    _data.dump();
}

bool ClipMesh::load(io::InputStream* in)
{
    // Emptied before the header is read, so a refused header does not leave an earlier mesh in
    // place.
    _data.clear();
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, DataVersion, LogChannel))
        return false;
    return _data.read(in, res);
}

// A null array is accepted when its count is 0. Point indices and triangle materials go out as
// given; it is read that checks them.
bool ClipMesh::write_payload(io::OutputStream* out, const ClipMeshSource& s)
{
    if (out == nullptr || (s.tag_count && s.tags == nullptr) || (s.material_count && s.materials == nullptr) ||
        (s.point_count && s.points == nullptr) ||
        (s.triangle_count && (s.indices == nullptr || s.triangle_materials == nullptr)))
        return false;
    // All names are collected before anything is written, because the table leads the payload and
    // the entries refer to it by index. A failure up to here leaves the stream untouched.
    NameTable names(mem::string_mem());
    Array<u32> tag_names(mem::tmp_mem()), material_names(mem::tmp_mem());
    for (u32 i = 0; i < s.tag_count; ++i)
        if (tag_names.push_back(names.add(s.tags[i].name)) < 0)
            return false;
    for (u32 i = 0; i < s.material_count; ++i)
        if (material_names.push_back(names.add(s.materials[i].name)) < 0)
            return false;
    names.write(out);
    out->write_u32(s.tag_count);
    for (u32 i = 0; i < s.tag_count; ++i) {
        out->write_u32(s.tags[i].mask);
        out->write_u32(s.tags[i].shift);
        out->write_u32(0);
        out->write_u32(tag_names[i]);
    }
    out->write_u32(s.material_count);
    for (u32 i = 0; i < s.material_count; ++i) {
        out->write_u32(material_names[i]);
        out->write_u32(s.materials[i].tag_bits);
    }
    out->write_f32(s.value);
    out->write_u32(s.point_count);
    // Points are written unscaled, as read applies world_scale.
    for (u32 i = 0; i < 3 * s.point_count; ++i)
        out->write_f32(s.points[i]);
    out->write_u32(s.triangle_count);
    for (u32 i = 0; i < 3 * s.triangle_count; ++i)
        out->write_u32(s.indices[i]);
    if (s.triangle_count)
        out->write(s.triangle_materials, s.triangle_count);
    return true;
}

bool ClipMesh::write_record(io::OutputStream* out, const ClipMeshSource& source, u8 version)
{
    return rc::write_payload_record<ClipMesh>(out, version, source);
}

bool ClipMesh::register_class()
{
    return ResourceClass<ClipMesh>::register_class();
}
void ClipMesh::unregister_class()
{
    ResourceClass<ClipMesh>::unregister_class();
}

} // namespace tarnel::phys
