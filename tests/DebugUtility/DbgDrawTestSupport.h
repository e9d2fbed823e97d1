// Shared by the debug drawer's tests: the drawer started on the null device of the frame tests,
// a client size the test sets, whole frames flushed into one packet list, and the draws read back
// from the device's recorded calls (the state bound before each draw and the vertices drawn).
#pragma once
#include "Core/base/CoreObject.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_DrawExPrivate.h"
#include "Driver/RHI-Common/FrameTestSupport.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {

using rhi::DbgDraw;

// One draw as the device saw it.
struct DrawnPacket {
    rhi::Handle pipeline = rhi::InvalidHandle; // one of the drawer's four, or InvalidHandle
    const void* depth = nullptr;               // the depth-stencil state object bound
    const void* view = nullptr;                // the texture view in slot 0
    const void* buffer = nullptr;              // the vertex buffer of stream 0
    u32 stride = 0;
    u32 first = 0;
    u32 vertex_count = 0;
    std::vector<u8> bytes; // the vertices drawn

    u32 vertices() const { return stride ? u32(bytes.size()) / stride : 0; }
    const DbgDraw::VertexPC& pc(u32 i) const { return reinterpret_cast<const DbgDraw::VertexPC*>(bytes.data())[i]; }
    const DbgDraw::VertexPTC& ptc(u32 i) const { return reinterpret_cast<const DbgDraw::VertexPTC*>(bytes.data())[i]; }
};

inline i32 g_client_w = 320;
inline i32 g_client_h = 200;

class DbgDrawTest : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        FrameTest::SetUpTestSuite();
        DbgDraw::init();
    }
    // The drawer goes before the module it draws with.
    static void TearDownTestSuite()
    {
        DbgDraw::shutdown();
        FrameTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        set_client_size(320, 200);
        core::core().set_window(this, 1);
        ASSERT_TRUE(DbgDraw::is_inited());
        ASSERT_NE(DbgDraw::resource(DbgDraw::ColorPipeline), rhi::InvalidHandle) << "the DD programs are missing";
        ASSERT_NE(DbgDraw::resource(DbgDraw::TextPipeline), rhi::InvalidHandle);
        ASSERT_NE(DbgDraw::resource(DbgDraw::FontNormalSet), rhi::InvalidHandle) << "the DD fonts are missing";
        ASSERT_NE(DbgDraw::resource(DbgDraw::FontSmallSet), rhi::InvalidHandle);
        DbgDraw::use_normal_font();
    }
    // The font choice outlives the drawer's shutdown: the next suite's drawer (the GL one among
    // them) finds the normal font a drawer starts with, whatever the case chose last.
    void TearDown() override
    {
        DbgDraw::use_normal_font();
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        FrameTest::TearDown();
    }

    static void set_client_size(i32 w, i32 h)
    {
        g_client_w = w;
        g_client_h = h;
        core::WindowOps ops;
        ops.client_size = [](void*, i32* cw, i32* ch) {
            *cw = g_client_w;
            *ch = g_client_h;
            return true;
        };
        core::core().set_window_ops(ops);
    }
    static DbgDraw::Batch& batch(u32 i) { return DbgDraw::batch(i); }

    void open_list()
    {
        rhi::PacketListDesc desc;
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
        device->clear_calls();
    }
    std::vector<DrawnPacket> close_list()
    {
        std::vector<DrawnPacket> out = drawn();
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        rhi::present();
        return out;
    }
    // One frame: the draws, then the flush with these matrices.
    template <typename F>
    std::vector<DrawnPacket> frame(F&& draws, const Matrix4& view = Matrix4(), const Matrix4& projection = Matrix4())
    {
        open_list();
        draws();
        DbgDraw::flush(list, view, projection);
        return close_list();
    }

    static const void* texture_view_of_set(rhi::Handle set)
    {
        const rhi::TextureSet* s = rhi::texture_set(set);
        return s != nullptr ? &rhi::texture(s->texture[0])->shader_view : nullptr;
    }
    static const void* depth_object(rhi::Handle state)
    {
        const rhi::DepthStencilStateDX11* d = rhi::depth_stencil_state(state);
        return d != nullptr ? d->state : nullptr;
    }

    std::vector<DrawnPacket> drawn() const
    {
        std::vector<DrawnPacket> out;
        const rhi::Handle pipelines[4] = {
            DbgDraw::resource(DbgDraw::TextPipeline), DbgDraw::resource(DbgDraw::ShadedPipeline),
            DbgDraw::resource(DbgDraw::ColorPipeline), DbgDraw::resource(DbgDraw::FlatPipeline)};
        DrawnPacket state;
        d3d::Buffer* vb = nullptr;
        for (const d3d::NullDevice::Call& c : device->calls()) {
            if (!c.deferred)
                continue;
            switch (c.op) {
            case d3d::NullDevice::Op::SetOther:
                for (rhi::Handle p : pipelines) {
                    const rhi::PipelineStateDX11* ps = rhi::pipeline_state(p);
                    if (c.object != nullptr && ps != nullptr && c.object == ps->blend_state)
                        state.pipeline = p;
                }
                break;
            case d3d::NullDevice::Op::SetDepthStencilState: state.depth = c.object; break;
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
                p.buffer = vb;
                p.vertex_count = c.a;
                p.first = c.b;
                const u8* base = vb != nullptr ? d3d::NullDevice::buffer_bytes(vb) : nullptr;
                if (base != nullptr && p.stride != 0)
                    p.bytes.assign(base + size_t(c.b) * p.stride, base + size_t(c.b + c.a) * p.stride);
                out.push_back(p);
                break;
            }
            default: break;
            }
        }
        return out;
    }

    static u32 count_logged(char level, const std::string& part)
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            n += l.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    rhi::Handle scene = rhi::InvalidHandle;
    rhi::Handle list = rhi::InvalidHandle;
};

} // namespace tarnel::test
