// Fuzz target: collision descriptions in configuration text (any format the front detects),
// read over the defaults, then written, printed and read back. Seeds: descriptions written by the
// description's own text writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PhysicsSeeds.h"

#include <cstddef>
#include <cstdint>

namespace {

// What the physics world's start registers: the groups, the surfaces and the shape types.
void register_names()
{
    using namespace tarnel;
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz::register_collision_desc_names();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    phys::CollisionDesc desc;
    desc.set_defaults();
    io::MemInputStream in(data, u32(size));
    if (desc.load_from_stream(&in)) {
        io::MemOutputStream out;
        out.printf("CollisionDesc\n{\n");
        phys::CollisionDesc::print_attributes(&desc, 0, &out);
        out.printf("}\n");
        phys::CollisionDesc back;
        back.set_defaults();
        io::MemInputStream again(out.data(), out.size());
        // The masks come first in the text and hold only registered names or "*".
        if (back.load_from_stream(&again) && back.mask.mask() != desc.mask.mask())
            __builtin_trap();
    }
    return 0;
}
