// MeshSkeleton records over any payload: the name table, bones, parents (cycles refused),
// aliases and sockets; a loaded skeleton is dumped, bound to a skeleton object whose model-space
// transforms, skinning matrices and a full and a partial pose are computed, and looked up by
// every bone, alias and socket name. Seeds: records made by viz3::MeshSkeletonWriter.
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    const std::string bytes =
        fuzz::versioned_record(viz3::MeshSkeleton::ClassName, viz3::MeshSkeleton::DataVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    viz3::MeshSkeleton skeleton("fuzz");
    if (skeleton.load(&in)) {
        skeleton.dump(0);
        viz3::MeshSkeletonObject object;
        object.bind(&skeleton);
        const u32 n = object.part_count();
        for (u32 i = 0; i < n; ++i) {
            object.full_part_xform(i);
            object.part_index(object.part_name(i));
        }
        for (u32 i = 0; i < skeleton.alias_count(); ++i)
            skeleton.bone_index(skeleton.alias_name(i));
        for (u32 i = 0; i < skeleton.socket_count(); ++i)
            skeleton.socket_index(skeleton.socket_name(i), 1);
        if (n != 0 && n <= 256) {
            Matrix4 palette[256];
            object.set_motive_part(true, object.motive_bone());
            object.compute_skin_xforms(palette, n);
            viz3::MultipartPose pose;
            if (pose.resize_to(n)) {
                pose.reset();
                object.apply_pose(pose, 0.5f);
                object.apply_pose(pose, 1.0f);
            }
        }
    }
    skeleton.unload();
    return 0;
}
