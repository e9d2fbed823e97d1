// Shared by the GL device tests: a textured full-target quad drawn with small GLSL programs,
// read-back of a texture's level 0 through a staging copy, as screenshots do, and frames
// presented with a screenshot.
#pragma once
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Platform/d3d11/d3d_Device.h"
#include "Platform/gl/gl_Device.h"
#include "support/KeepDriversMapped.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {

// The GL device and swap chain of one test program, made by a suite's set-up and released by its
// tear-down; without a GL 4.5 core context device stays null and why says what was missing.
struct GlTestDevice {
    d3d::Device* device = nullptr;
    d3d::SwapChain* chain = nullptr;
    std::string why;

    void create(u32 width, u32 height, bool debug)
    {
        gl::prepare_window_attributes(debug);
        d3d::SwapChainDesc desc;
        desc.width = width;
        desc.height = height;
        if (d3d::failed(gl::create_device_and_swap_chain(desc, debug, &device, &chain)))
            why = gl::last_error();
        keep_gl_drivers_mapped();
    }
    void destroy()
    {
        if (chain != nullptr)
            chain->release();
        if (device != nullptr)
            device->release();
        chain = nullptr;
        device = nullptr;
    }
};

inline const char kQuadVertexProgram[] = R"(#version 450
layout(location = 0) in vec2 in_pos;
layout(location = 4) in vec2 in_uv;
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };
void main() { v_uv = in_uv; gl_Position = vec4(in_pos, 0.5, 1.0); }
)";

inline const char kQuadTextureProgram[] = R"(#version 450
layout(binding = 0) uniform sampler2D tex0;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 color;
void main() { color = texture(tex0, v_uv); }
)";

// Fragment const-buffer slot 0 is uniform binding 8.
inline const char kQuadColorProgram[] = R"(#version 450
layout(std140, binding = 8) uniform Params { vec4 tint; };
layout(location = 0) out vec4 color;
void main() { color = tint; }
)";

// Draws two clockwise triangles covering the bound target, in Direct3D's conventions:
// position y up, texture v down. Returns false when a program or buffer was refused.
class Quad {
public:
    bool init(d3d::Device* device, const char* fragment_program)
    {
        const f32 v[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
        d3d::BufferDesc bd;
        bd.byte_width = sizeof(v);
        bd.bind_flags = d3d::BindVertexBuffer;
        const d3d::SubresourceData init{v, sizeof(v), 0};
        d3d::InputElementDesc elements[2];
        elements[0].semantic = "POSITION";
        elements[0].format = d3d::Format::R32G32_Float;
        elements[1].semantic = "TEXCOORD";
        elements[1].format = d3d::Format::R32G32_Float;
        elements[1].aligned_byte_offset = 8;
        d3d::SamplerDesc sd;
        sd.address_u = sd.address_v = sd.address_w = d3d::AddressMode::Clamp;
        sd.max_lod = 1000.0f;
        return !d3d::failed(device->create_buffer(bd, &init, &vb)) &&
               !d3d::failed(device->create_vertex_shader(kQuadVertexProgram, sizeof(kQuadVertexProgram) - 1, &vs)) &&
               !d3d::failed(device->create_pixel_shader(fragment_program, u32(std::strlen(fragment_program)), &ps)) &&
               !d3d::failed(device->create_input_layout(elements, 2, kQuadVertexProgram, 1, &layout)) &&
               !d3d::failed(device->create_sampler_state(sd, &sampler));
    }
    void release()
    {
        for (d3d::Object* o :
             {static_cast<d3d::Object*>(vb), static_cast<d3d::Object*>(vs), static_cast<d3d::Object*>(ps),
              static_cast<d3d::Object*>(layout), static_cast<d3d::Object*>(sampler)})
            if (o != nullptr)
                o->release();
        vb = nullptr;
        vs = nullptr;
        ps = nullptr;
        layout = nullptr;
        sampler = nullptr;
    }
    // Binds everything but the targets, textures and const buffers (and the sampler when the
    // caller released the quad's own), then draws (as that many instances when instances > 0).
    void draw(d3d::DeviceContext* c, u32 width, u32 height, u32 instances = 0)
    {
        const u32 stride = 16, offset = 0;
        c->set_input_layout(layout);
        c->set_primitive_topology(d3d::PrimitiveTopology::TriangleList);
        c->set_vertex_buffers(0, 1, &vb, &stride, &offset);
        c->set_vertex_shader(vs);
        c->set_pixel_shader(ps);
        if (sampler != nullptr)
            c->set_ps_samplers(0, 1, &sampler);
        d3d::Viewport vp;
        vp.width = f32(width);
        vp.height = f32(height);
        c->set_viewports(1, &vp);
        if (instances > 0)
            c->draw_instanced(6, instances, 0, 0);
        else
            c->draw(6, 0);
    }

    d3d::Buffer* vb = nullptr;
    d3d::VertexShader* vs = nullptr;
    d3d::PixelShader* ps = nullptr;
    d3d::InputLayout* layout = nullptr;
    d3d::SamplerState* sampler = nullptr;
};

// A 4 x 4 R8G8B8A8 target cleared to black and one triangle over all of it whose vertices
// (float3 position, then four 8-bit colour bytes: stride 16) are coloured (255, 128, 0, 255).
// The caller binds its programs (and buffers) between begin and draw.
class TintTriangle {
public:
    static constexpr u32 Size = 4;
    static constexpr u32 Stride = 16;

    bool init(d3d::Device* device)
    {
        struct Vertex {
            f32 pos[3];
            u8 col[4];
        };
        static_assert(sizeof(Vertex) == Stride);
        const Vertex vertices[3] = {{{-1, -1, 0.5f}, {255, 128, 0, 255}},
                                    {{-1, 3, 0.5f}, {255, 128, 0, 255}},
                                    {{3, -1, 0.5f}, {255, 128, 0, 255}}};
        d3d::BufferDesc vb_desc;
        vb_desc.byte_width = sizeof(vertices);
        vb_desc.usage = d3d::Usage::Immutable;
        vb_desc.bind_flags = d3d::BindVertexBuffer;
        const d3d::SubresourceData vb_init{vertices, sizeof(vertices), 0};
        d3d::Texture2DDesc td;
        td.width = Size;
        td.height = Size;
        td.format = d3d::Format::R8G8B8A8_UNorm;
        td.bind_flags = d3d::BindRenderTarget;
        d3d::RasterizerDesc rd;
        rd.cull = d3d::CullMode::None;
        return !d3d::failed(device->create_buffer(vb_desc, &vb_init, &vb)) &&
               !d3d::failed(device->create_texture2d(td, nullptr, &target)) &&
               !d3d::failed(device->create_render_target_view(target, nullptr, &rtv)) &&
               !d3d::failed(device->create_rasterizer_state(rd, &raster));
    }
    // Binds and clears the target, the viewport and the rasterizer state.
    void begin(d3d::DeviceContext* c)
    {
        const f32 black[4] = {0, 0, 0, 0};
        c->set_render_targets(1, &rtv, nullptr);
        c->clear_render_target(rtv, black);
        d3d::Viewport viewport;
        viewport.width = f32(Size);
        viewport.height = f32(Size);
        c->set_viewports(1, &viewport);
        c->set_rasterizer_state(raster);
    }
    void draw(d3d::DeviceContext* c)
    {
        const u32 stride = Stride, offset = 0;
        c->set_primitive_topology(d3d::PrimitiveTopology::TriangleList);
        c->set_vertex_buffers(0, 1, &vb, &stride, &offset);
        c->draw(3, 0);
    }
    void release()
    {
        for (d3d::Object* o : {static_cast<d3d::Object*>(raster), static_cast<d3d::Object*>(rtv),
                               static_cast<d3d::Object*>(target), static_cast<d3d::Object*>(vb)})
            if (o != nullptr)
                o->release();
        raster = nullptr;
        rtv = nullptr;
        target = nullptr;
        vb = nullptr;
    }

    d3d::Buffer* vb = nullptr;
    d3d::Texture2D* target = nullptr;
    d3d::RenderTargetView* rtv = nullptr;
    d3d::RasterizerState* raster = nullptr;
};

// A CPU-readable copy of every subresource of the texture, made through the immediate context;
// null when the device refuses the staging texture. The caller releases it.
inline d3d::Texture2D* staging_copy(d3d::Device* device, d3d::Texture2D* texture)
{
    d3d::Texture2DDesc d = texture->desc();
    d.usage = d3d::Usage::Staging;
    d.bind_flags = 0;
    d.cpu_access = d3d::CpuAccessRead;
    d.misc_flags = 0;
    d3d::Texture2D* staging = nullptr;
    if (d3d::failed(device->create_texture2d(d, nullptr, &staging)))
        return nullptr;
    device->immediate_context()->copy_resource(staging, texture);
    return staging;
}

// Level 0 of a B8G8R8A8 texture as tight rows of 4 bytes a pixel.
inline std::vector<u8> read_back(d3d::Device* device, d3d::Texture2D* texture)
{
    const d3d::Texture2DDesc d = texture->desc();
    d3d::Texture2D* staging = staging_copy(device, texture);
    std::vector<u8> out;
    if (staging == nullptr)
        return out;
    d3d::DeviceContext* c = device->immediate_context();
    d3d::MappedSubresource m;
    if (!d3d::failed(c->map(staging, 0, d3d::MapType::Read, &m))) {
        out.resize(size_t(d.width) * d.height * 4);
        for (u32 y = 0; y < d.height; ++y)
            std::memcpy(out.data() + size_t(y) * d.width * 4, static_cast<u8*>(m.data) + size_t(y) * m.row_pitch,
                        size_t(d.width) * 4);
        c->unmap(staging, 0);
    }
    staging->release();
    return out;
}

// The pixel at (2, 2) of a TintTriangle drawn with a tint of (0.5, 1, 1, 1): (128, 128, 0, 255).
inline void expect_tinted_pixel(d3d::Device* device, d3d::Texture2D* target)
{
    const std::vector<u8> px = read_back(device, target);
    ASSERT_EQ(px.size(), size_t(TintTriangle::Size) * TintTriangle::Size * 4);
    const u8* pixel = px.data() + (size_t(TintTriangle::Size) * 2 + 2) * 4;
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

// Presents the queued frame with a screenshot request; answers the pixels (blue, green, red,
// alpha; top row first), empty when no screenshot came, and its size through width and height.
inline std::vector<u8> present_with_screenshot(u32* width, u32* height)
{
    struct Shot {
        std::vector<u8> pixels;
        u32 width = 0, height = 0;
    };
    static Shot shot;
    shot = Shot{};
    rhi::request_screenshot([](u32 w, u32 h, const u8* pixels) {
        shot.width = w;
        shot.height = h;
        shot.pixels.assign(pixels, pixels + size_t(w) * h * 4);
    });
    rhi::present();
    *width = shot.width;
    *height = shot.height;
    return shot.pixels;
}

// Begins one scene of one packet list on the back buffer, cleared to blue; answers the list.
inline rhi::Handle begin_blue_frame(rhi::Handle* scene)
{
    rhi::PacketListDesc desc;
    desc.targets[0].clear_color[0] = 0;
    desc.targets[0].clear_color[2] = 1;
    rhi::Handle list = rhi::InvalidHandle;
    EXPECT_NE(rhi::create_render_scene(scene, desc, 1, &list), rhi::InvalidHandle);
    rhi::begin_render_scene(*scene);
    rhi::begin_packet_list(list, nullptr);
    return list;
}

// Ends that list and scene and presents with a screenshot of width x height pixels.
inline std::vector<u8> end_frame_with_screenshot(rhi::Handle scene, rhi::Handle list, u32 width, u32 height)
{
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
    u32 w = 0, h = 0;
    std::vector<u8> img = present_with_screenshot(&w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return img;
}

// Blue, green, red, alpha of pixel (x, y) of a screenshot width pixels wide; empty outside it.
inline std::vector<int> pixel_at(const std::vector<u8>& img, u32 width, u32 x, u32 y)
{
    const size_t at = (size_t(y) * width + x) * 4;
    if (x >= width || at + 4 > img.size())
        return {};
    const u8* p = img.data() + at;
    return {p[0], p[1], p[2], p[3]};
}

// 565 colour expanded to 8 bits a channel the way S3TC decoders do (bit replication).
inline void expand565(u16 c, u8* bgr)
{
    const u32 r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    bgr[0] = u8(b << 3 | b >> 2);
    bgr[1] = u8(g << 2 | g >> 4);
    bgr[2] = u8(r << 3 | r >> 2);
}

} // namespace tarnel::test
