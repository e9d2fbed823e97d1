// The render module on the GL device with the depth the game sets before its render pipeline
// starts (comparison 4, clear 0: reversed depth), for the suites that draw through the pipeline.
// start answers false where no OpenGL 4.5 core device is; stop puts the depth defaults back.
#pragma once
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "support/KeepDriversMapped.h"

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

} // namespace tarnel::test
