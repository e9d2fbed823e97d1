// The render module on the GL device with the depth the game sets before its render pipeline
// starts (comparison 4, clear 0: reversed depth), for the suites that draw through the pipeline.
// start answers false where no OpenGL 4.5 core device is; stop puts the depth defaults back.
// ReversedDepthSuite is the base of such a suite: the log recorded and the module started once
// for the suite; its cases skip where started is false.
#pragma once
#include "Core/LogRecorder.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "support/KeepDriversMapped.h"

#include <gtest/gtest.h>

namespace tarnel::test {

inline bool start_reversed_depth_module(u32 width, u32 height)
{
    rhi::set_default_depth_func(4);
    rhi::set_default_depth_clear_value(0.0f);
    rhi::dx11::set_main_window(nullptr, width, height, false);
    const bool started = rhi::Module::instance().start(nullptr);
    keep_gl_drivers_mapped();
    return started;
}

inline void stop_reversed_depth_module()
{
    rhi::Module::instance().stop();
    rhi::set_default_depth_func(3);
    rhi::set_default_depth_clear_value(1.0f);
}

template <u32 Width, u32 Height>
class ReversedDepthSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_suite(); }
    static void TearDownTestSuite()
    {
        // The suite's presets and materials go with the device their variants were built on.
        viz3::MaterialSet::destroy_registered();
        stop_reversed_depth_module();
        log::session_close();
    }
    // verbosity: the log's, set before the module starts (0 leaves it).
    static void start_suite(u32 verbosity = 0)
    {
        RecordingOutput::install();
        log::session_open();
        if (verbosity != 0)
            log::set_verbosity(verbosity);
        started = start_reversed_depth_module(Width, Height);
    }
    // The resource classes every material needs: shader sets, textures and material sets.
    static void register_material_classes()
    {
        rhi::register_shader_set_class();
        rhi::register_texture3_class();
        viz3::MaterialSet::register_class();
    }
    static void unregister_material_classes()
    {
        viz3::MaterialSet::unregister_class();
        rhi::unregister_texture3_class();
        rhi::unregister_shader_set_class();
    }

    static inline bool started = false;
};

} // namespace tarnel::test
