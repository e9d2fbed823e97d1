// Fuzz target: "ClipMesh2" records (header and payload as a pool receives them); a loaded mesh is
// dumped and every tag of every material is read. Seeds: records of phys::ClipMesh::write_record.
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    phys::ClipMesh mesh("fuzz");
    if (mesh.load(&in)) {
        const phys::ClipMeshData& d = mesh.data();
        u32 sum = 0;
        for (u32 k = 0; k < d.material_count(); ++k)
            for (u32 i = 0; i < d.tag_count(); ++i)
                sum += d.tag_value(k, i) + u32(std::strlen(d.tag_name(i))) + u32(std::strlen(d.material_name(k)));
        for (u32 i = 0; i < 3 * d.triangle_count(); ++i)
            sum += u32(d.points()[3 * d.indices()[i]] != 0.0f);
        (void)sum;
        mesh.dump(0);
    }
    return 0;
}
