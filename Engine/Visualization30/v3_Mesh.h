// GPU meshes: the drawable geometry of one mesh resource (a static vertex buffer, an optional
// static index buffer, an interned vertex layout and the elements drawn with one material each),
// read from the geometry record inside the mesh records, with optional CPU copies of positions,
// blend indices and indices; and the writer of that record.
//
// Geometry record (little-endian): u32 flags (bit 0 keep CPU copies); the vertex layout in its
// package form; u32 stored value; u32 vertex count; f32 stored value; u32 vertex data size and
// the vertex data; u32 index data size; u32 index size; the index data (only when its size is not
// 0); u32 element count, then per element u32 base vertex, first index, material index, triangle
// count, bone count and the bone indices.
//
// Contract: stream_in starts from clear() and refuses, with a line on "viz3.Mesh" and the mesh
// cleared, a record whose layout does not read, whose vertex or index data is not inside the
// record, whose vertex data is smaller than vertex count x the stride of stream 0, whose index
// size is not 2 or 4 (when it has index data) or does not divide the index data, whose element
// table runs past the record's end, or an element with more than 64 bones, a base vertex not
// below the vertex count, or triangles past the index data (past the vertices when not indexed).
// With the CPU copies asked for, every index of an element plus its base vertex must also name a
// vertex. A buffer the device refuses clears the mesh too (the creation logs it). Vertex and index
// data go to the buffers in place, never copied on the way; the CPU copies are made on "StdMem"
// only when asked for. cpu_geometry counts and reads the CPU indices by the record's index size.
// A mesh must outlive the instances attached to it. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"

namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::viz3 {

inline constexpr u32 MaxMeshBones = 64;
using MeshBoneList = CArray<u32, MaxMeshBones>;

// The triangles of a mesh on the CPU, as cpu_geometry hands them out (pointers into the mesh).
struct MeshCpuGeometry {
    struct Element {
        u32 first_index = 0;
        u32 triangle_count = 0;
        MeshBoneList bones;
    };

    const f32* positions = nullptr;    // vertex count x 3
    const u8* blend_indices = nullptr; // vertex count x 4, or null
    u32 vertex_count = 0;
    const void* index_data = nullptr;
    u32 index_count = 0;
    u32 index_size = 2; // bytes per index: 2 or 4
    Array<Element> elements;

    // Index i of the index data, read by the index size (i must be below index_count).
    u32 index(u32 i) const;
};

class MeshInstance;

class Mesh {
public:
    static constexpr const char* Channel = "viz3.Mesh";
    enum RecordFlag : u32 { keepCpuCopies = 1 };

    struct Element {
        u32 base_vertex = 0;
        u32 first_index = 0;
        u32 triangle_count = 0;
        u32 material_index = 0;
        MeshBoneList bones;
    };

    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Frees the CPU copies and both buffers and empties the elements; the index data size and
    // index size stay as they were.
    void clear();
    // Reads one geometry record (see the contract); false leaves the mesh cleared.
    bool stream_in(io::InputStream& in);
    // False without a CPU position copy; otherwise fills out (elements replaced) and answers true.
    bool cpu_geometry(MeshCpuGeometry& out) const;
    // Prepares an instance for this mesh: releases its packets, gives it one element per mesh
    // element with the element's bones and sets its mesh; presets come with MeshInstance::init.
    bool attach(MeshInstance& instance) const;
    // Prints the triangle and vertex totals, the layout and the elements, indented.
    void dump(u32 indent) const;

    u32 element_count() const { return _elements.count(); }
    const Element& element(u32 i) const { return _elements[i]; }
    const rhi::VertexLayout& layout() const { return _layout; }
    u32 layout_id() const { return _layout_id; }
    f32 stored_f32() const { return _stored_f32; }
    u32 stored_u32() const { return _stored_u32; }
    u32 vertex_data_size() const { return _vertex_data_size; }
    u32 vertex_count() const { return _vertex_count; }
    rhi::Handle vertex_buffer() const { return _vb; }
    u32 index_data_size() const { return _index_data_size; }
    u32 index_size() const { return _index_size; }
    rhi::Handle index_buffer() const { return _ib; }
    const f32* cpu_positions() const { return _cpu_positions; }
    const u8* cpu_blend_indices() const { return _cpu_blend_indices; }
    const void* cpu_index_data() const { return _cpu_index_data; }

private:
    void copy_vertex_data(const u8* vertex_data);
    bool read_elements(io::InputStream& in);
    bool indices_name_vertices() const;

    Array<Element> _elements;
    rhi::VertexLayout _layout;
    u32 _layout_id = 0;
    f32 _stored_f32 = 1.0f;
    u32 _vertex_data_size = 0;
    u32 _stored_u32 = 0;
    u32 _vertex_count = 0;
    rhi::Handle _vb = rhi::InvalidHandle;
    u32 _index_data_size = 0;
    u32 _index_size = 0;
    rhi::Handle _ib = rhi::InvalidHandle;
    f32* _cpu_positions = nullptr;
    u8* _cpu_blend_indices = nullptr;
    void* _cpu_index_data = nullptr;
};

// What write_geometry_record writes: the mesh parts as a record holds them.
struct GeometrySource {
    u32 flags = 0;
    rhi::VertexLayout layout;
    u32 stored_u32 = 0;
    u32 vertex_count = 0;
    f32 stored_f32 = 1.0f;
    const void* vertex_data = nullptr;
    u32 vertex_data_size = 0;
    const void* index_data = nullptr; // null with index_data_size 0: no index buffer
    u32 index_data_size = 0;
    u32 index_size = 2;
    const Mesh::Element* elements = nullptr;
    u32 element_count = 0;
};

// Writes one geometry record; false (and a line on "viz3.Mesh") for a source the reader would
// refuse by its own sizes: no vertex data, an index size other than 2 or 4 with index data, or a
// null pointer with a non-zero size.
bool write_geometry_record(const GeometrySource& src, io::OutputStream* out);

} // namespace tarnel::viz3
