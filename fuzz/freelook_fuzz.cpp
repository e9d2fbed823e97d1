// Fuzz target of the free-look camera's tuning reader: any configuration bytes, the block
// "freelook-camera" read through load_config. Whatever the input, every value afterwards is
// finite and keeps its setter's rule. Seeds: tunings written by the description's text writer
// (make_seeds.cpp, freelook_seeds).
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/cam_FreeLook.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::DataParser front;
    if (!front.parse_stream(&in, "fuzz", tree, da::DataParser::FormatDetect) || tree.root() == nullptr)
        return 0;
    const da::Node* node = tree.root()->find_child("freelook-camera");
    if (node == nullptr)
        node = tree.root();
    cam::FreeLook look;
    look.load_config(node);
    const cam::FreeLook::Desc& d = look.desc();
    const float values[] = {d.velocity,         d.accelerate_changestep, d.turbo,          d.threshold,
                            d.horz_sensitivity, d.vert_sensitivity,      d.gamepad_x_mult, d.gamepad_y_mult,
                            d.gamepad_deadzone, d.keyboard_delta};
    for (float v : values)
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "a loaded tuning value is not finite\n");
            std::abort();
        }
    if (d.accelerate_changestep < 1e-6f || d.turbo < 1e-6f || d.velocity < 0.0f || d.threshold < 0.0f ||
        d.threshold > 2.0f * 3.141592f + 1e-6f) {
        std::fprintf(stderr, "a loaded tuning value breaks its setter's rule\n");
        std::abort();
    }
    return 0;
}
