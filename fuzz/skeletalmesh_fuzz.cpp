// SkeletalMesh3 records over any payload on the null device: the name table, mesh parts with
// their skins and preset records (of a material with no passes, so no program source is opened),
// the geometry, the skeleton name and the bounds; a loaded mesh is dumped and each part bound to
// an instance the way a node binds it. Seeds: records made by viz3::SkeletalMeshWriter.
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    fuzz::null_device();
    fuzz::passless_material("fuzz_static_mat");
    const std::string bytes =
        fuzz::versioned_record(viz3::SkeletalMesh::ClassName, viz3::SkeletalMesh::DataVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    viz3::SkeletalMesh mesh("fuzz");
    if (mesh.load(&in)) {
        mesh.dump(0);
        for (u32 i = 0; i < mesh.part_count(); ++i) {
            viz3::MeshInstance instance;
            mesh.create_part_instance(i, instance);
            instance.release_presets();
        }
    }
    mesh.unload();
    return 0;
}
