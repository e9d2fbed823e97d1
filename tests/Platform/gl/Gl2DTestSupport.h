// Shared by the GL tests of the 2D renderer: a suite's session of the render module on a GL
// window of a given size, the 2D renderer initialised and the client size reported to the core.
#pragma once
#include "Core/base/CoreObject.h"
#include "Core/LogRecorder.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "support/KeepDriversMapped.h"

namespace tarnel::test {

struct Gl2DSession {
    // True when the module started (an OpenGL 4.5 core device exists).
    static bool start(u32 width, u32 height)
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        client_width = width;
        client_height = height;
        rhi::dx11::set_main_window(nullptr, width, height, false);
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
        if (started)
            r2d::Render2D::instance().init();
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = i32(client_width);
            *h = i32(client_height);
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(&started, 1);
        return started;
    }
    static void stop()
    {
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        r2d::Render2D::instance().shutdown();
        rhi::Module::instance().stop();
        log::session_close();
    }

    static inline bool started = false;
    static inline u32 client_width = 0;
    static inline u32 client_height = 0;
};

} // namespace tarnel::test
