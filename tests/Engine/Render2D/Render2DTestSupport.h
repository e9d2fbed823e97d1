// Shared by the 2D renderer tests: the renderer started on the null device of the frame tests,
// a fixed client size, small textures, frames recorded into one packet list, and the packets read
// back from the device's recorded calls (what was bound before each draw and the vertices drawn).
#pragma once
#include "Core/base/CoreObject.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/FrameTestSupport.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Render2D/r2d_Render2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {

// One draw as the device saw it.
struct DrawnPacket {
    rhi::Handle pipeline = rhi::InvalidHandle; // one of the renderer's four
    const void* view = nullptr;                // the texture view bound in slot 0 (as its address)
    bool scissor = false;
    u32 stride = 0;
    u32 vertex_count = 0;
    std::vector<u8> bytes; // the vertices drawn

    u32 vertices() const { return stride ? u32(bytes.size()) / stride : 0; }
    const r2d::VertexPTC& ptc(u32 i) const { return reinterpret_cast<const r2d::VertexPTC*>(bytes.data())[i]; }
    const r2d::VertexPC& pc(u32 i) const { return reinterpret_cast<const r2d::VertexPC*>(bytes.data())[i]; }
};

class Render2DTest : public FrameTest {
protected:
    static constexpr i32 Width = 320;
    static constexpr i32 Height = 200;

    static void SetUpTestSuite()
    {
        FrameTest::SetUpTestSuite();
        if (!r2d::Render2D::instance().can_draw()) {
            r2d::Render2D::instance().shutdown();
            r2d::Render2D::instance().init();
        }
    }
    // The renderer goes before the module it draws with.
    static void TearDownTestSuite()
    {
        r2d::Render2D::instance().shutdown();
        FrameTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = Width;
            *h = Height;
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 1);
        ASSERT_TRUE(r2d().can_draw()) << "the 2D renderer has no pipelines";
        r2d().clear_cache();
    }
    void TearDown() override
    {
        if (r2d().in_frame())
            r2d().end(rhi::InvalidHandle, {});
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        for (rhi::Handle t : textures)
            rhi::destroy_texture(t);
        FrameTest::TearDown();
    }

    static r2d::Render2D& r2d() { return r2d::Render2D::instance(); }
    static void forget() { RecordingOutput::clear(); }
    static u32 count_logged(char level, const std::string& part)
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            n += l.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // A w x h texture, destroyed by the tear-down.
    rhi::Handle texture(u32 w = 4, u32 h = 4)
    {
        rhi::TextureDesc d;
        d.format = rhi::fmtA8R8G8B8;
        d.width = w;
        d.height = h;
        const rhi::Handle t = rhi::create_texture(d);
        EXPECT_NE(t, rhi::InvalidHandle);
        textures.push_back(t);
        return t;
    }
    static rhi::TextureFrame frame_of(rhi::Handle t, f32 u0 = 0, f32 v0 = 0, f32 u1 = 1, f32 v1 = 1, bool rotated = false)
    {
        rhi::TextureFrame f;
        f.texture = t;
        f.left = u0;
        f.top = v0;
        f.right = u1;
        f.bottom = v1;
        f.rotated = rotated ? 1 : 0;
        return f;
    }
    static const void* view_of(rhi::Handle texture) { return &rhi::texture(texture)->shader_view; }

    // Opens a scene of one packet list and clears the device's record.
    void open_list()
    {
        rhi::PacketListDesc desc;
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
        device->clear_calls();
    }
    // Ends the 2D frame into the list, reads the draws back and presents.
    std::vector<DrawnPacket> close_list(r2d::ScissorRect scissor = {})
    {
        r2d().end(list, scissor);
        std::vector<DrawnPacket> out = drawn();
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        rhi::present();
        return out;
    }
    // A whole 2D frame around the draws.
    template <typename F>
    std::vector<DrawnPacket> frame(F&& draws, r2d::ScissorRect scissor = {})
    {
        open_list();
        r2d().begin();
        draws();
        return close_list(scissor);
    }

    // The draws recorded since the list opened, with the state bound before each.
    std::vector<DrawnPacket> drawn() const
    {
        std::vector<DrawnPacket> out;
        rhi::Handle pipelines[4] = {r2d().pipeline_state(1), r2d().pipeline_state(2), r2d().pipeline_state(4),
                                    r2d().line_pipeline_state()};
        const void* raster_plain = rhi::dx11::get_raster_state(1);
        const void* raster_scissor = rhi::dx11::get_raster_state(1 | 8);
        DrawnPacket state;
        d3d::Buffer* vb = nullptr;
        for (const d3d::NullDevice::Call& c : device->calls()) {
            if (!c.deferred)
                continue;
            switch (c.op) {
            case d3d::NullDevice::Op::SetOther:
                for (rhi::Handle p : pipelines)
                    if (c.object != nullptr && c.object == rhi::pipeline_state(p)->blend_state)
                        state.pipeline = p;
                if (c.object != nullptr && c.object == raster_plain)
                    state.scissor = false;
                if (c.object != nullptr && c.object == raster_scissor)
                    state.scissor = true;
                break;
            case d3d::NullDevice::Op::SetShaderResources:
                if (c.a == 0 && c.b == 1)
                    state.view = c.object;
                break;
            case d3d::NullDevice::Op::SetVertexBuffers:
                if (c.a == 0) {
                    vb = static_cast<d3d::Buffer*>(const_cast<void*>(c.object));
                    state.stride = c.b;
                }
                break;
            case d3d::NullDevice::Op::Draw: {
                DrawnPacket p = state;
                p.vertex_count = c.a;
                const u8* base = vb != nullptr ? d3d::NullDevice::buffer_bytes(vb) : nullptr;
                if (base != nullptr)
                    p.bytes.assign(base + size_t(c.b) * p.stride, base + size_t(c.b + c.a) * p.stride);
                out.push_back(p);
                break;
            }
            default:
                break;
            }
        }
        return out;
    }

    rhi::Handle scene = rhi::InvalidHandle;
    rhi::Handle list = rhi::InvalidHandle;
    std::vector<rhi::Handle> textures;
};

} // namespace tarnel::test
