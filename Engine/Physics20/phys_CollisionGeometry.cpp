// Collision geometry: the "CollisionGeometry2" record, its writer and the pool.
#include "Engine/Physics20/phys_CollisionGeometry.h"

#include "Core/base/HandleCast.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Engine/Physics20/phys_Resource.h"

namespace tarnel::phys {

// Reads a triangle-geometry record into three flat arrays and a raw aligned block, and writes the
// same layout. load and write_payload mirror each other: counted points, counted indices, counted
// attributes, then block size and block bytes, so a change to one needs the same change to the
// other. A record refused after its header goes through unload, which leaves the arrays empty.
// find leads from a resource name to a handle, resolve from a handle to the object.
CollisionGeometry::CollisionGeometry(const char* name_text)
    : rc::Resource(name_text), _points(mem::tmp_mem()), _faces(mem::tmp_mem()), _attributes(mem::tmp_mem())
{}

CollisionGeometry::~CollisionGeometry()
{
    unload();
    // unload leaves the block alone, so it is freed here.
    if (_block)
        mem::std_mem()->free(_block);
}

bool CollisionGeometry::unload()
{
    _points.clear();
    _faces.clear();
    _attributes.clear();
    return true;
}

bool CollisionGeometry::load(io::InputStream* in)
{
    unload();
    if (_block)
        mem::std_mem()->free(_block);
    // Cleared before the first early return: otherwise a refused header would leave a freed
    // pointer for the destructor to free again.
    _block = nullptr;
    _block_size = 0;
    const char* res = name.c_str();
    if (!rc::read_record_header(in, res, DataVersion, LogChannel))
        return false;
    u32 p = 0, i = 0, a = 0;
    // p counts whole points of 12 bytes and i counts single indices, so the range test below can
    // compare an index with p directly.
    if (!read_counted(in, 12, _points, &p, LogChannel, res, "points") ||
        !read_counted(in, 4, _faces, &i, LogChannel, res, "indices") ||
        !read_counted(in, 1, _attributes, &a, LogChannel, res, "attributes")) {
        unload();
        return false;
    }
    // 12 indices need exactly 4 attributes; 0 and 0 pass as an empty mesh.
    if (i % 3 != 0 || a != i / 3) {
        log::error(LogChannel, "\"%s\": %u indices and %u attributes do not make whole triangles, ignoring it\n", res,
                   i, a);
        unload();
        return false;
    }
    for (u32 k = 0; k < i; ++k) {
        if (_faces[k] >= p) {
            log::error(LogChannel, "\"%s\": index %u names point %u of %u, ignoring it\n", res, k, _faces[k], p);
            unload();
            return false;
        }
    }
    if (stream_bytes_left(in) < 4) {
        log::error(LogChannel, "\"%s\": record ends before its block size, ignoring it\n", res);
        unload();
        return false;
    }
    const u32 b = in->read_u32();
    if (b > stream_bytes_left(in)) {
        log::error(LogChannel, "\"%s\": block of %u bytes runs past the record, ignoring it\n", res, b);
        unload();
        return false;
    }
    if (b != 0) {
        _block = mem::std_mem()->alloc_aligned(b, 64);
        // A failed allocation does not refuse the record: the bytes are skipped, the size stays 0
        // and the triangles remain usable.
        if (_block != nullptr) {
            _block_size = b;
            in->read(b, _block);
        } else {
            in->skip(b);
        }
    }
    return true;
}

bool CollisionGeometry::write_payload(io::OutputStream* out, const CollisionGeometrySource& s)
{
    if (out == nullptr || (s.point_count && s.points == nullptr) || (s.face_count && s.faces == nullptr) ||
        (s.block_size && s.block == nullptr))
        return false;
    // Runs before the first write, so a source with a bad index leaves the stream untouched.
    for (u32 k = 0; k < 3 * s.face_count; ++k)
        if (s.faces[k] >= s.point_count)
            return false;
    out->write_u32(s.point_count);
    for (u32 k = 0; k < 3 * s.point_count; ++k)
        out->write_f32(s.points[k]);
    // The count is of indices, not triangles: 4 faces write 12 here and 4 before the attributes,
    // which is the ratio load tests for.
    out->write_u32(3 * s.face_count);
    for (u32 k = 0; k < 3 * s.face_count; ++k)
        out->write_u32(s.faces[k]);
    out->write_u32(s.face_count);
    for (u32 k = 0; k < s.face_count; ++k)
        out->write_u8(s.face_attributes ? s.face_attributes[k] : 0);
    out->write_u32(s.block_size);
    if (s.block_size)
        out->write(s.block, s.block_size);
    return true;
}

bool CollisionGeometry::write_record(io::OutputStream* out, const CollisionGeometrySource& source, u8 version)
{
    return rc::write_payload_record<CollisionGeometry>(out, version, source);
}

Handle CollisionGeometry::find(const char* geometry_name)
{
    static const ShortName class_name(ClassName);
    HString key;
    key.refer(geometry_name != nullptr ? geometry_name : "");
    rc::Resource* r = rc::cache().find_resource(class_name, key);
    // The search is limited to this class name, which the downcast relies on.
    return r != nullptr ? static_cast<CollisionGeometry*>(r)->HandleObject::handle() : 0;
}

CollisionGeometry* CollisionGeometry::resolve(Handle ref)
{
    return resolve_handle_as<CollisionGeometry>(ref);
}

bool CollisionGeometry::register_class()
{
    return ResourceClass<CollisionGeometry>::register_class();
}
void CollisionGeometry::unregister_class()
{
    ResourceClass<CollisionGeometry>::unregister_class();
}

} // namespace tarnel::phys
