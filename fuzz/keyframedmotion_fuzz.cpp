// Fuzz target: motion configuration text (any format the front detects) entered into the motion
// table the way the game's start-up reads "config/motion/*.tc": every description read over its
// defaults, its node list checked, then stored. Seeds: descriptions written by the type's own text
// writer.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    game::KeyframedMotionDesc::register_enums();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    if (da::parse_stream(&in, tree)) {
        game::add_motion_descs_from_root(tree.root(), "fuzz");
        if (game::motion_desc_count() > 128)
            __builtin_trap();
        game::clear_motion_descs();
    }
    return 0;
}
