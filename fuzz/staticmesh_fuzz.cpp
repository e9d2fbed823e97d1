// StaticMesh3 records over any payload on the null device: the geometry, the preset records (of
// a material with no passes, so no program source is opened) and the bounds; a loaded mesh is
// dumped and, with presets, bound to an instance the way a node binds it. Seeds: records made by
// viz3::StaticMeshWriter.
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    fuzz::null_device();
    fuzz::passless_material("fuzz_static_mat");
    const std::string bytes =
        fuzz::versioned_record(viz3::StaticMesh::ClassName, viz3::StaticMesh::DataVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    viz3::StaticMesh mesh("fuzz");
    if (mesh.load(&in)) {
        mesh.dump(0);
        if (mesh.preset_count() != 0) {
            viz3::MeshInstance instance;
            mesh.instantiate(instance);
            instance.release_presets();
        }
    }
    mesh.unload();
    return 0;
}
