// Shared by the render interface tests: a device context that forwards to another.
#pragma once
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::test {

// A device context that forwards every call to the one it wraps; tests derive from it to watch
// the calls they care about. release() does nothing: the wrapped context keeps its owner.
class ForwardingContext : public d3d::DeviceContext {
public:
    explicit ForwardingContext(d3d::DeviceContext* inner) : _in(inner) {}
    void release() override {}
    bool is_deferred() const override { return _in->is_deferred(); }
    d3d::Result map(d3d::Resource* r, u32 s, d3d::MapType t, d3d::MappedSubresource* out) override
    {
        return _in->map(r, s, t, out);
    }
    void unmap(d3d::Resource* r, u32 s) override { _in->unmap(r, s); }
    void update_subresource(d3d::Resource* r, u32 s, const d3d::Box* box, const void* data, u32 rp, u32 dp) override
    {
        _in->update_subresource(r, s, box, data, rp, dp);
    }
    void copy_resource(d3d::Resource* d, d3d::Resource* s) override { _in->copy_resource(d, s); }
    void set_input_layout(d3d::InputLayout* l) override { _in->set_input_layout(l); }
    void set_primitive_topology(d3d::PrimitiveTopology t) override { _in->set_primitive_topology(t); }
    void set_vertex_buffers(u32 f, u32 n, d3d::Buffer* const* b, const u32* s, const u32* o) override
    {
        _in->set_vertex_buffers(f, n, b, s, o);
    }
    void set_index_buffer(d3d::Buffer* b, d3d::Format f, u32 o) override { _in->set_index_buffer(b, f, o); }
    void set_vertex_shader(d3d::VertexShader* s) override { _in->set_vertex_shader(s); }
    void set_pixel_shader(d3d::PixelShader* s) override { _in->set_pixel_shader(s); }
    void set_vs_constant_buffers(u32 f, u32 n, d3d::Buffer* const* b) override
    {
        _in->set_vs_constant_buffers(f, n, b);
    }
    void set_ps_constant_buffers(u32 f, u32 n, d3d::Buffer* const* b) override
    {
        _in->set_ps_constant_buffers(f, n, b);
    }
    void set_ps_shader_resources(u32 f, u32 n, d3d::ShaderResourceView* const* v) override
    {
        _in->set_ps_shader_resources(f, n, v);
    }
    void set_ps_samplers(u32 f, u32 n, d3d::SamplerState* const* s) override { _in->set_ps_samplers(f, n, s); }
    void set_render_targets(u32 n, d3d::RenderTargetView* const* t, d3d::DepthStencilView* d) override
    {
        _in->set_render_targets(n, t, d);
    }
    void set_blend_state(d3d::BlendState* s, const f32 f[4], u32 m) override { _in->set_blend_state(s, f, m); }
    void set_depth_stencil_state(d3d::DepthStencilState* s, u32 r) override { _in->set_depth_stencil_state(s, r); }
    void set_rasterizer_state(d3d::RasterizerState* s) override { _in->set_rasterizer_state(s); }
    void set_viewports(u32 n, const d3d::Viewport* v) override { _in->set_viewports(n, v); }
    void set_scissor_rects(u32 n, const d3d::Rect* r) override { _in->set_scissor_rects(n, r); }
    void clear_render_target(d3d::RenderTargetView* t, const f32 c[4]) override { _in->clear_render_target(t, c); }
    void clear_depth_stencil(d3d::DepthStencilView* d, u32 f, f32 v, u8 s) override
    {
        _in->clear_depth_stencil(d, f, v, s);
    }
    void draw(u32 n, u32 f) override { _in->draw(n, f); }
    void draw_instanced(u32 n, u32 i, u32 f, u32 fi) override { _in->draw_instanced(n, i, f, fi); }
    void draw_indexed(u32 n, u32 f, i32 b) override { _in->draw_indexed(n, f, b); }
    void draw_indexed_instanced(u32 n, u32 i, u32 f, i32 b, u32 fi) override
    {
        _in->draw_indexed_instanced(n, i, f, b, fi);
    }
    void generate_mips(d3d::ShaderResourceView* v) override { _in->generate_mips(v); }
    void clear_state() override { _in->clear_state(); }
    d3d::Result finish_command_list(bool restore, d3d::CommandList** out) override
    {
        return _in->finish_command_list(restore, out);
    }
    void execute_command_list(d3d::CommandList* l, bool restore) override { _in->execute_command_list(l, restore); }

protected:
    d3d::DeviceContext* _in;
};

} // namespace tarnel::test
