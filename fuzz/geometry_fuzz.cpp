// Fuzz target of the geometry record that mesh records carry (viz3::Mesh::stream_in), on the null
// device: a loaded mesh is dumped and its CPU triangles are walked the way breakable meshes read
// them. Seeds: records made by viz3::write_geometry_record.
#include "Engine/Visualization30/v3_Mesh.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    fuzz::null_device();
    io::MemInputStream in(data, u32(size));
    viz3::Mesh mesh;
    if (!mesh.stream_in(in))
        return 0;
    mesh.dump(0);
    viz3::MeshCpuGeometry g;
    if (!mesh.cpu_geometry(g))
        return 0;
    volatile f32 sum = 0;
    for (u32 e = 0; e < g.elements.count(); ++e) {
        const viz3::MeshCpuGeometry::Element& el = g.elements[e];
        for (u32 k = 0; g.index_data != nullptr && k < el.triangle_count * 3; ++k) {
            const u32 v = mesh.element(e).base_vertex + g.index(el.first_index + k);
            sum = sum + g.positions[v * 3] + (g.blend_indices ? g.blend_indices[v * 4] : 0);
        }
    }
    return 0;
}
