/*
 * Turns a geometry record into device buffers, draw elements and optional CPU copies, and writes
 * such records. stream_in drives the load: it creates the buffers straight from the record's
 * bytes, then read_elements checks each element against the sizes read so far, and
 * indices_name_vertices follows when a CPU index copy exists. The order matters because each check
 * relies on members set by the steps before it. A failed load ends in clear, which the destructor
 * also runs. write_geometry_record has to keep the field order that stream_in and read_elements
 * consume.
 */
#include "Engine/Visualization30/v3_Mesh.h"

#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Buffer.h"

#include <cstring>

namespace tarnel::viz3 {
namespace {

// 20 bytes, the least an element can take, since its bone list may be empty. read_elements uses it
// to test the element count before allocating and again before each element's fixed part.
constexpr u32 mesh_element_bytes = 5 * 4; // the five u32 of an element before its bones

u32 mesh_remaining(const io::InputStream& in)
{
    // Both values are unsigned, so a position past the end would wrap to a huge remainder; it
    // counts as nothing left instead.
    return in.position() < in.size() ? in.size() - in.position() : 0;
}

// Reads a u32 that must be inside the record; false with a line naming the field otherwise.
bool mesh_read_u32(io::InputStream& in, const char* field, u32& out)
{
    // On failure neither the stream position nor out changes, so a caller's default stays in
    // place.
    if (mesh_remaining(in) < 4) {
        log::error(Mesh::Channel, "geometry record ends before its %s\n", field);
        return false;
    }
    out = in.read_u32();
    return true;
}

// The next size bytes of the record in place; null with a line when they are not all there.
const u8* mesh_take_bytes(io::InputStream& in, u32 size, const char* what)
{
    // The size is compared first, so direct_pointer is only asked for bytes that lie inside the
    // record. The position moves on only when the pointer was obtained.
    const u8* data = size <= mesh_remaining(in) ? in.direct_pointer(size) : nullptr;
    if (data == nullptr) {
        log::error(Mesh::Channel, "geometry record: %u bytes of %s are not in the record (%u left)\n", size, what,
                   mesh_remaining(in));
        return nullptr;
    }
    in.skip(size);
    return data;
}

// First layout element of a semantic, or the element count.
u32 mesh_find_semantic(const rhi::VertexLayout& layout, u32 semantic)
{
    for (u32 e = 0; e < layout.element_count(); ++e)
        if (layout.element_semantic(e) == semantic)
            return e;
    // The element count can't be a valid element index, so callers compare against it to detect a
    // missing semantic.
    return layout.element_count();
}

u32 mesh_stride0(const rhi::VertexLayout& layout)
{
    // A layout without streams has no stream 0 to ask, so its stride counts as 0.
    return layout.stream_count() > 0 ? layout.stream_stride(0) : 0;
}

} // namespace

// Any size other than 4 is read as 2 bytes, zero-extended. With 2-byte indices, index 3 comes from
// byte offset 6. memcpy is used because the void pointer promises no alignment, and the size_t
// cast keeps the byte offset from wrapping at 32 bits where size_t is wider.
u32 MeshCpuGeometry::index(u32 i) const
{
    if (index_size == 4) {
        u32 v;
        std::memcpy(&v, static_cast<const u8*>(index_data) + size_t(i) * 4, 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, static_cast<const u8*>(index_data) + size_t(i) * 2, 2);
    return v;
}

Mesh::Mesh() : _elements(mem::std_mem()) {}

Mesh::~Mesh()
{
    clear();
}

void Mesh::clear()
{
    mem::Allocator* std_mem = mem::std_mem();
    std_mem->free(_cpu_positions);
    std_mem->free(_cpu_blend_indices);
    std_mem->free(_cpu_index_data);
    // Nulling the pointers and handles lets clear run again, as stream_in and the destructor make
    // it do, without releasing anything twice.
    _cpu_positions = nullptr;
    _cpu_blend_indices = nullptr;
    _cpu_index_data = nullptr;
    if (_vb != rhi::InvalidHandle)
        rhi::destroy_vertex_buffer(_vb);
    _vb = rhi::InvalidHandle;
    _layout_id = 0;
    _stored_f32 = 1.0f;
    _vertex_data_size = 0;
    _stored_u32 = 0;
    _vertex_count = 0;
    if (_ib != rhi::InvalidHandle)
        rhi::destroy_index_buffer(_ib);
    _ib = rhi::InvalidHandle;
    _elements.resize(0);
}

bool Mesh::stream_in(io::InputStream& in)
{
    clear();
    // clear leaves the layout alone, so the previous record's layout is dropped here.
    _layout.reset();
    bool ok = false;
    u32 flags = 0;
    // The loop runs once; each break jumps to the shared failure handling below it, which also
    // releases a buffer already created.
    do {
        if (!mesh_read_u32(in, "flags", flags))
            break;
        if (!_layout.stream_in(in)) {
            log::error(Channel, "geometry record: the vertex layout does not read\n");
            break;
        }
        // The id can only be taken once the layout has been read in full.
        _layout_id = rhi::VertexLayout::intern(_layout);
        if (!mesh_read_u32(in, "stored value", _stored_u32) || !mesh_read_u32(in, "vertex count", _vertex_count))
            break;
        // mesh_read_u32 covers only u32 fields, so the float repeats its length check here.
        if (mesh_remaining(in) < 4) {
            log::error(Channel, "geometry record ends before its stored value\n");
            break;
        }
        _stored_f32 = in.read_f32();
        u32 vsize = 0;
        if (!mesh_read_u32(in, "vertex data size", vsize))
            break;
        if (vsize == 0) {
            log::error(Channel, "geometry record without vertex data\n");
            break;
        }
        // The CPU copies and the draws read vertex count x stride bytes.
        if (u64(mesh_stride0(_layout)) * _vertex_count > vsize) {
            log::error(Channel, "geometry record: %u vertices of %u bytes do not fit %u bytes of vertex data\n",
                       _vertex_count, mesh_stride0(_layout), vsize);
            break;
        }
        const u8* vdata = mesh_take_bytes(in, vsize, "vertex data");
        if (vdata == nullptr)
            break;
        rhi::BufferDesc vdesc(vsize, mesh_stride0(_layout));
        vdesc.initial_data = vdata;
        vdesc.usage = rhi::usageStatic;
        _vb = rhi::create_vertex_buffer(vdesc);
        _vertex_data_size = vsize;
        // A refused vertex buffer does not stop the reading at once; ok stays false from here on,
        // and the mesh is cleared at the end.
        ok = _vb != rhi::InvalidHandle;
        if (flags & keepCpuCopies)
            copy_vertex_data(vdata);

        u32 isize = 0, index_size = 0;
        if (!mesh_read_u32(in, "index data size", isize) || !mesh_read_u32(in, "index size", index_size)) {
            ok = false;
            break;
        }
        // Both are stored before the elements are read, because read_elements derives the index
        // count from them.
        _index_data_size = isize;
        _index_size = index_size;
        if (isize != 0) {
            // The test for 2 or 4 comes first, so a stored index size of 0 is refused before it
            // can reach the modulo. 10 bytes of 4-byte indices are refused as well, since 10 % 4
            // is 2.
            if ((index_size != 2 && index_size != 4) || isize % index_size != 0) {
                log::error(Channel, "geometry record: index size %u does not fit %u bytes of index data\n", index_size,
                           isize);
                ok = false;
                break;
            }
            const u8* idata = mesh_take_bytes(in, isize, "index data");
            if (idata == nullptr) {
                ok = false;
                break;
            }
            rhi::BufferDesc idesc(isize, index_size);
            idesc.initial_data = idata;
            idesc.usage = rhi::usageStatic;
            _ib = rhi::create_index_buffer(idesc);
            ok = ok && _ib != rhi::InvalidHandle;
            if (ok && (flags & keepCpuCopies)) {
                _cpu_index_data = mem::std_mem()->alloc(isize);
                std::memcpy(_cpu_index_data, idata, isize);
            }
        }
        // The index check needs the CPU copy and has to follow read_elements, which fills the
        // elements and bounds their index ranges.
        if (ok)
            ok = read_elements(in) && (_cpu_index_data == nullptr || indices_name_vertices());
    } while (false);
    if (!ok)
        clear();
    return ok;
}

bool Mesh::read_elements(io::InputStream& in)
{
    u32 count = 0;
    if (!mesh_read_u32(in, "element count", count))
        return false;
    // Testing the count before the resize keeps a corrupt value from causing a huge allocation:
    // 1000 elements need at least 20000 bytes. The 64-bit product can't wrap.
    if (u64(count) * mesh_element_bytes > mesh_remaining(in)) {
        log::error(Channel, "geometry record: %u elements do not fit the %u bytes left\n", count, mesh_remaining(in));
        return false;
    }
    if (!_elements.resize(count))
        return false;
    // Without index data the stored index size may be 0, which must not become a divisor. 24 bytes
    // of 2-byte indices give 12.
    const u32 index_count = _index_size ? _index_data_size / _index_size : 0;
    for (u32 i = 0; i < count; ++i) {
        Element& e = _elements[i];
        // The test before the loop counted no bones, and the bone lists of earlier elements may
        // have used up the bytes it found.
        if (mesh_remaining(in) < mesh_element_bytes) {
            log::error(Channel, "geometry record ends inside element %u\n", i);
            return false;
        }
        e.base_vertex = in.read_u32();
        e.first_index = in.read_u32();
        e.material_index = in.read_u32();
        e.triangle_count = in.read_u32();
        const u32 bones = in.read_u32();
        e.bones.clear();
        // The bone count is bounded before set_count, because the list has a fixed capacity of
        // MaxMeshBones.
        if (bones > MaxMeshBones) {
            log::error(Channel, "geometry record: element %u has %u bones (at most %u)\n", i, bones, MaxMeshBones);
            return false;
        }
        if (u64(bones) * 4 > mesh_remaining(in)) {
            log::error(Channel, "geometry record: the %u bones of element %u are not in the record\n", bones, i);
            return false;
        }
        e.bones.set_count(bones);
        for (u32 b = 0; b < bones; ++b)
            e.bones[b] = in.read_u32();
        // Indexed draws read 3 indices a triangle from first_index; the others 3 vertices from
        // base_vertex.
        const u64 end = _ib != rhi::InvalidHandle ? u64(e.first_index) + u64(e.triangle_count) * 3
                                                  : u64(e.base_vertex) + u64(e.triangle_count) * 3;
        const u64 limit = _ib != rhi::InvalidHandle ? index_count : _vertex_count;
        // An end equal to the limit is accepted: first index 6 with 2 triangles ends at 12 and
        // fits 12 indices, while first index 7 does not. An element without triangles skips the
        // base vertex test, but its start still may not lie past the limit. The sums are 64-bit,
        // so large stored values can't wrap below it.
        if ((e.base_vertex >= _vertex_count && e.triangle_count != 0) || end > limit) {
            log::error(Channel,
                       "geometry record: element %u (base vertex %u, first index %u, %u triangles) is not "
                       "inside %u vertices and %u indices\n",
                       i, e.base_vertex, e.first_index, e.triangle_count, _vertex_count, index_count);
            return false;
        }
    }
    return true;
}

bool Mesh::indices_name_vertices() const
{
    MeshCpuGeometry g;
    g.index_data = _cpu_index_data;
    g.index_size = _index_size;
    for (u32 i = 0; i < _elements.count(); ++i) {
        const Element& e = _elements[i];
        // The 32-bit end can't overflow, because read_elements has already held the same sum to
        // the index count. The vertex sum is widened, since an index near the 32-bit maximum plus
        // the base vertex could wrap to a small, valid-looking number. Index 10 with base vertex
        // 100 needs at least 111 vertices.
        for (u32 k = e.first_index, end = e.first_index + e.triangle_count * 3; k < end; ++k)
            if (u64(g.index(k)) + e.base_vertex >= _vertex_count) {
                log::error(Channel, "geometry record: index %u of element %u names vertex %llu of %u\n", k, i,
                           static_cast<unsigned long long>(u64(g.index(k)) + e.base_vertex), _vertex_count);
                return false;
            }
    }
    return true;
}

void Mesh::copy_vertex_data(const u8* vertex_data)
{
    // Without vertices no copy is made, and cpu_geometry then answers false.
    TARNEL_ASSERT(_vertex_count);
    if (_vertex_count == 0)
        return;
    // The copies read one stream: offsets within the element's stream, the stride of stream 0.
    const u32 stride = mesh_stride0(_layout);
    struct Copy {
        u32 semantic;
        u32 components;
        u32 type;
        const char* count_check;
    };
    // Only these formats are copied, matching the f32 and u8 pointers that hold the results. A
    // semantic in another format is reported and skipped without failing the load. count_check is
    // the text passed to that report.
    const Copy copies[2] = {
        {rhi::VertexLayout::Position, 3, rhi::VertexLayout::Float, "layout.elem_data_count(e) == 3"},
        {rhi::VertexLayout::BlendIndex, 4, rhi::VertexLayout::Uint8, "layout.elem_data_count(e) == 4"}};
    for (const Copy& c : copies) {
        const u32 e = mesh_find_semantic(_layout, c.semantic);
        if (e == _layout.element_count())
            continue;
        if (_layout.element_components(e) != c.components) {
            core::report_assertion(c.count_check, "", __FILE__, __LINE__, false);
            continue;
        }
        if (_layout.element_type(e) != c.type) {
            core::report_assertion("unsupported!", "", __FILE__, __LINE__, false);
            continue;
        }
        const u32 size = _layout.element_size(e);
        const u32 offset = _layout.element_offset(e);
        // Together with stream_in's test that vertex count times stride fits the vertex data, this
        // keeps each read of the copy loop inside that data. A copy that fails the test is left
        // out and the load goes on.
        if (offset + size > stride) {
            log::error(Channel,
                       "geometry record: the CPU copy of element %u (+%u, %u bytes) leaves the %u-byte "
                       "vertex\n",
                       e, offset, size, stride);
            continue;
        }
        u8* dst = static_cast<u8*>(mem::std_mem()->alloc(size_t(_vertex_count) * size));
        // Packs the interleaved values tightly. For a 12-byte element at offset 4 of a 32-byte
        // vertex, vertex 2 is read from byte 68 and written to byte 24.
        for (u32 v = 0; v < _vertex_count; ++v)
            std::memcpy(dst + size_t(v) * size, vertex_data + size_t(v) * stride + offset, size);
        if (c.semantic == rhi::VertexLayout::Position)
            _cpu_positions = reinterpret_cast<f32*>(dst);
        else
            _cpu_blend_indices = dst;
    }
}

// The pointers handed out belong to the mesh and end with its next clear, while the element array
// is the caller's own. Indices come as stored, without the base vertex added.
bool Mesh::cpu_geometry(MeshCpuGeometry& out) const
{
    if (_cpu_positions == nullptr)
        return false;
    out.positions = _cpu_positions;
    out.blend_indices = _cpu_blend_indices;
    out.vertex_count = _vertex_count;
    out.index_data = _cpu_index_data;
    // A mesh without index data may hold any stored index size, 0 included; 2 then stands in, so
    // the caller gets a usable size and the division has a valid divisor.
    out.index_size = _index_size == 4 ? 4 : 2;
    out.index_count = _cpu_index_data != nullptr ? _index_data_size / out.index_size : 0;
    if (!out.elements.resize(_elements.count()))
        return false;
    for (u32 i = 0; i < _elements.count(); ++i) {
        out.elements[i].first_index = _elements[i].first_index;
        out.elements[i].triangle_count = _elements[i].triangle_count;
        out.elements[i].bones = _elements[i].bones;
    }
    return true;
}

void Mesh::dump(u32 indent) const
{
    char pad[64];
    // Leaves room for the terminator: an indent of 80 is cut to 63 spaces.
    const u32 n = indent < sizeof(pad) ? indent : u32(sizeof(pad) - 1);
    std::memset(pad, ' ', n);
    pad[n] = 0;
    u32 tris = 0;
    for (const Element& e : _elements)
        tris += e.triangle_count;
    log::print_local("%sgeom = %u tris, %u vertices:\n", pad, tris, _vertex_count);
    log::print_local("%s  vertex-layout: \n", pad);
    _layout.dump(indent + 4);
    log::print_local("%s%u element(s) :\n", pad, _elements.count());
    for (u32 i = 0; i < _elements.count(); ++i) {
        const Element& e = _elements[i];
        log::print_local("%s  [%u] : %u tris  %u bones", pad, i, e.triangle_count, e.bones.count());
        if (e.bones.count() != 0) {
            log::print_local(" (");
            for (u32 b : e.bones)
                log::print_local(" %u", b);
            log::print_local(" )");
        }
        log::print_local("\n");
    }
}

bool write_geometry_record(const GeometrySource& src, io::OutputStream* out)
{
    // All refusals come before the first write, so a false result leaves the stream untouched.
    if (out == nullptr || src.vertex_data == nullptr || src.vertex_data_size == 0 ||
        (src.index_data_size != 0 && (src.index_data == nullptr || (src.index_size != 2 && src.index_size != 4))) ||
        (src.element_count != 0 && src.elements == nullptr)) {
        log::error(Mesh::Channel, "geometry writer: no vertex data, or index data without a 2- or 4-byte index "
                                  "size\n");
        return false;
    }
    const rhi::VertexLayout& l = src.layout;
    out->write_u32(src.flags);
    out->write_u32(l.stream_count());
    for (u32 s = 0; s < l.stream_count(); ++s) {
        // Each stream is described by its lowest element index and its number of elements. With
        // elements in streams 0, 0 and 1, stream 0 gets first 0 and count 2, and stream 1 gets
        // first 2 and count 1. A stream without elements is written with first 0.
        u32 first = l.element_count(), count = 0;
        for (u32 e = 0; e < l.element_count(); ++e)
            if (l.stream_of_element(e) == s) {
                first = e < first ? e : first;
                ++count;
            }
        const u8 stream[4] = {u8(count ? first : 0), u8(count), u8(l.stream_kind(s)), 0};
        out->write(stream, 4);
    }
    out->write_u32(l.element_count());
    for (u32 e = 0; e < l.element_count(); ++e) {
        const u8 element[4] = {u8(l.element_semantic(e)), u8(l.element_semantic_index(e)), u8(l.element_type(e)),
                               u8(l.element_components(e))};
        out->write(element, 4);
    }
    out->write_u32(src.stored_u32);
    out->write_u32(src.vertex_count);
    out->write_f32(src.stored_f32);
    out->write_u32(src.vertex_data_size);
    out->write(src.vertex_data, src.vertex_data_size);
    out->write_u32(src.index_data_size);
    // Written even without index data, because stream_in reads this field unconditionally.
    out->write_u32(src.index_size);
    if (src.index_data_size != 0)
        out->write(src.index_data, src.index_data_size);
    out->write_u32(src.element_count);
    for (u32 i = 0; i < src.element_count; ++i) {
        const Mesh::Element& e = src.elements[i];
        // The record puts the material index before the triangle count, unlike the struct, so the
        // fields are listed by hand in the order read_elements takes them.
        const u32 head[5] = {e.base_vertex, e.first_index, e.material_index, e.triangle_count, e.bones.count()};
        for (u32 v : head)
            out->write_u32(v);
        for (u32 b : e.bones)
            out->write_u32(b);
    }
    return true;
}

} // namespace tarnel::viz3
