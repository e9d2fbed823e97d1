// Shared by the frame recording tests: the "rhi" module started for each suite on a null device with a
// null swap chain, programs stored in the shader cache in the GL backend's binary
// form, and a context that forwards to another while counting what passes through it.
#pragma once
#include "Core/LogRecorder.h"
#include "Core/ContainerTestSupport.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "ForwardingContext.h"
#include "Platform/d3d11/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {

using NullSwapChain = d3d::NullSwapChain;

// A program in the GL backend's cache form: signature, code size, code, 8 slot values and the
// register counts of const-buffer slots 0-7.
inline bool store_program(u32 kind, const char* name, const char* code, const u8 (&reg_counts)[8])
{
    std::vector<u8> b = {'G', 'L', '4', '5'};
    const u32 size = u32(std::strlen(code));
    for (u32 i = 0; i < 4; ++i)
        b.push_back(u8(size >> (8 * i)));
    b.insert(b.end(), code, code + size);
    for (u32 i = 0; i < 8; ++i) {
        b.push_back(u8(i));
        b.push_back(0);
    }
    b.insert(b.end(), reg_counts, reg_counts + 8);
    return rhi::ShaderCache::store(kind, name, b.data(), u32(b.size()));
}

// One vertex stream of position (float, 2) and texcoord (float, 2): 16 bytes a vertex.
inline rhi::VertexLayout quad_layout()
{
    rhi::VertexLayout l;
    l.add_stream(rhi::VertexLayout::VertexData);
    l.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 2);
    l.add_element(rhi::VertexLayout::TexCoord, 0, rhi::VertexLayout::Float, 2);
    return l;
}

inline rhi::Handle make_pipeline(const char* vp, const char* fp, const rhi::VertexLayout& layout)
{
    rhi::PipelineDesc d;
    d.vertex_layout = layout;
    d.vertex_program = vp;
    d.fragment_program = fp;
    return rhi::create_pipeline_state(d);
}

// Forwards every call to the wrapped context and keeps buffer updates, viewports and scissor
// rectangles.
class CountingContext final : public ForwardingContext {
public:
    using ForwardingContext::ForwardingContext;
    void update_subresource(d3d::Resource* r, u32 s, const d3d::Box* box, const void* data, u32 rp, u32 dp) override
    {
        ++updates;
        if (data != nullptr && rp >= 4) {
            f32 first = 0;
            std::memcpy(&first, data, 4);
            first_floats.push_back(first);
        }
        _in->update_subresource(r, s, box, data, rp, dp);
    }
    void set_viewports(u32 n, const d3d::Viewport* v) override
    {
        if (n > 0)
            viewports.push_back(v[0]);
        _in->set_viewports(n, v);
    }
    void set_scissor_rects(u32 n, const d3d::Rect* r) override
    {
        if (n > 0)
            scissors.push_back(r[0]);
        _in->set_scissor_rects(n, r);
    }

    u32 updates = 0;
    std::vector<f32> first_floats; // of each upload with at least one float
    std::vector<d3d::Viewport> viewports;
    std::vector<d3d::Rect> scissors;
};

// The module on a null device, started once for the whole test program.
class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        rhi::dx11::set_main_window(nullptr, 320, 200, false);
        rhi::dx11::set_device_factory([](const d3d::SwapChainDesc& d, bool, d3d::Device** out, d3d::SwapChain** chain) {
            device = new d3d::NullDevice;
            swap_chain = new NullSwapChain(device, d);
            *out = device;
            *chain = swap_chain;
            return d3d::Ok;
        });
        started = rhi::Module::instance().start(nullptr);
        const u8 none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const u8 one_register[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        store_program(rhi::programVertex, "test/quad.vp", "vertex program", one_register);
        store_program(rhi::programFragment, "test/quad.fp", "fragment program", one_register);
        store_program(rhi::programVertex, "test/plain.vp", "plain vertex program", none);
        store_program(rhi::programFragment, "test/plain.fp", "plain fragment program", none);
    }
    // The module stops with the suite: the tests of other suites find no device, no pools and no
    // session of it.
    static void TearDownTestSuite()
    {
        rhi::Module::instance().stop();
        rhi::dx11::set_device_factory(nullptr);
        rhi::dx11::set_main_window(nullptr, 640, 480, false);
        device = nullptr;
        swap_chain = nullptr;
        started = false;
        log::session_close();
        log::set_verbosity(4);
    }
    void SetUp() override
    {
        ASSERT_TRUE(started);
        RecordingOutput::clear();
        device->clear_calls();
        asserts.reset();
    }
    void TearDown() override
    {
        // Nothing of a test may stay queued for the next one.
        rhi::present();
        EXPECT_EQ(rhi::render_scene_count(), 0u);
        EXPECT_EQ(rhi::command_list_count(), 0u);
        EXPECT_EQ(rhi::packet_list_count(), 0u);
    }

    static bool logged(char level, const std::string& part)
    {
        for (const LogLine& l : RecordingOutput::of_level(level))
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    // The recorded calls of one operation, in order.
    static std::vector<d3d::NullDevice::Call> calls_of(d3d::NullDevice::Op op)
    {
        std::vector<d3d::NullDevice::Call> out;
        for (const d3d::NullDevice::Call& c : device->calls())
            if (c.op == op)
                out.push_back(c);
        return out;
    }

    static inline d3d::NullDevice* device = nullptr;
    static inline NullSwapChain* swap_chain = nullptr;
    static inline bool started = false;
    AssertRecorder asserts;
};

} // namespace tarnel::test
