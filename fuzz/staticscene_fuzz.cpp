// StaticScene3 records over any payload: the name table, the placed meshes and their name
// indices; a loaded scene is dumped and every placement's name looked up. Seeds: records made by
// viz3::StaticSceneWriter.
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    const std::string bytes =
        fuzz::versioned_record(viz3::StaticScene::ClassName, viz3::StaticScene::DataVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    viz3::StaticScene scene("fuzz");
    if (scene.load(&in)) {
        scene.dump(0);
        volatile size_t total = 0;
        for (u32 i = 0; i < scene.placed_count(); ++i) {
            const char* name = scene.mesh_name(scene.placed_meshes()[i].name_index);
            total = total + (name != nullptr ? 1 : 0) + size_t(scene.placed_meshes()[i].transform.m[3] > 0);
        }
    }
    scene.unload();
    return 0;
}
