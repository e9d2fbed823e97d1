// Particle-system sub-class files (any configuration format) read as the manager reads them and
// applied to a system of the "effect" class, which loads and runs the effect the file names.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    static bool started = false;
    fuzz::quiet();
    if (!started) {
        vfx::register_particle_types(64 * 1024);
        started = true;
    }
    io::MemInputStream in(data, u32(size));
    da::Tree parsed;
    da::DataParser parser;
    if (!parser.parse_stream(&in, "fuzz", parsed, da::DataParser::FormatDetect))
        return 0;
    std::unique_ptr<da::Tree> settings = ps::settings_from(parsed, "fuzz");
    if (!settings)
        return 0;
    ps::EffectSystem system;
    ps::apply_settings(&system, *settings);
    system.set_active(true, 500);
    for (float dt : {0.016f, 0.3f, 1.0f})
        system.update(dt);
    system.set_active(false, 0);
    system.update(0.1f);
    system.release();
    return 0;
}
