// The package loader over any bytes, with the record classes of the render interface
// registered on the null device. Whatever a package loads, unloading every package takes away.
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "fuzz/RecordFuzz.h"

#include <cstdio>
#include <cstdlib>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    fuzz::null_device();
    static const bool registered = [] {
        rc::cache().initialize();
        rhi::register_shader_set_class();
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        return true;
    }();
    (void)registered;
    io::MemInputStream in(data, u32(size));
    rc::cache().load_package_from_stream(&in, "fuzz.tp2");
    rc::cache().unload_all_packages();
    if (rhi::texture3_pool()->count() != 0 || rhi::shader_set_pool().count() != 0) {
        std::fprintf(stderr, "resources outlived their package\n");
        std::abort();
    }
    return 0;
}
