// The deferred render pipeline: the renderer through which every frame of the visual world is
// drawn. This unit holds its set-up, the render targets it owns, the qualities of shadows (0..4)
// and of screen-space ambient occlusion (0..3), the operations through which the application
// configures it, the per-frame shader constants and the filmic tonemap.
//
// Contract: exactly one pipeline, constructed with the application; init once (it loads
// "DRP.tp2" and calls the installed pipeline hooks' register_part_class; the G-buffer and the post
// buffer are built at the main window's client size by the first rebuild, at the start of the
// first frame), then configure at any time between frames. Setters only record:
// the targets are rebuilt lazily by the rebuild steps (create_gbuffer, apply_ssao_quality,
// apply_shadows_quality, bind_shading_inputs, create_post_buffer, run in that order at the start
// of each frame) from the dirty bits and the requested-against-applied qualities. Quality 0
// switches a feature off (its targets are destroyed); a quality above its table is clamped to the
// highest with a warning. invalidate_targets (after a resize) rebuilds every target at the next
// frame and applies the requested qualities again, so a request made in the same frame survives.
// A post-effect material of the caller's (set_post_effect_material) stays on the post pass across
// resizes, with its pins. A texture the pipeline looks up by name ("noise", "null", the
// irradiance, the colour table) that the texture cache lacks is replaced by a 1 x 1 white stand-in
// of the pipeline's; a missing texture or material is logged once by name, and a pass without
// its material records nothing. A shadow range not above 1e-6 is reported
// and leaves the previous shadow constants in place. Every shader constant goes through the
// parameter setter (the materials' global parameters and the pass renderables' parameters unless
// a test installs its own). Log channel "drp.RenderPipeline". Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/v3_Renderable.h"

namespace tarnel {
class Color;
}

namespace tarnel::drp {

class RenderClient;

// The filmic curve f(x) = (x(Ax + CB) + DE) / (x(Ax + B) + DF) - E/F of the lighting's tonemap.
float tonemap_curve(const Lighting& lighting, float x);
// A..F, then 1 / f(W); out[7] is left as it is.
void tonemap(const Lighting& lighting, float out[8]);
// The two rows (U, V) of the projection of world positions onto a texture plane.
void texture_projection(const Vector3& scale, const Vector3& angles, float u[4], float v[4]);
// Sorts packets in place, ascending by the 64-bit key of their first two words (the second the
// high word); the order of equal keys is not defined.
void sort_packets(rhi::Packet* packets, u32 count);
inline u64 packet_key(const rhi::Packet& p)
{
    return u64(p.words[1]) << 32 | p.words[0];
}

class RenderPipeline {
public:
    static constexpr const char* Channel = "drp.RenderPipeline";
    static constexpr const char* PackageName = "DRP.tp2";
    static constexpr u32 MaxShadowsQuality = 4;
    static constexpr u32 MaxSsaoQuality = 3;

    enum Dirty : u8 { dirtyTargets = 1, dirtyShadingInputs = 2, dirtyPostBuffer = 4 };

    struct SsaoOption {
        f32 scale;
        bool blur;
    };

    // Where the constants go: pass null for a Global constant, else the pass renderable.
    using ParamSetter = void (*)(viz3::Renderable* pass, const char* name, const f32* values, u32 count);

    RenderPipeline();
    virtual ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    void init();
    void invalidate_targets();
    void set_shadows_quality(u32 quality);
    void set_ssao_quality(u32 quality);
    void set_lighting(const Lighting& lighting);
    void set_irradiance(const ShortName& name);
    void set_shading_material(const ShortName& material, const char* pins);
    void set_post_effect_material(const ShortName& material, const char* pins);
    // The post pass's output levels: black is what the darkest tone shows as, white the brightest
    // (a black point above 0 lifts the dark tones; 0 and 1 leave the picture as it is).
    void set_black_white_point(f32 black, f32 white);
    void set_light_scale(f32 scale) { _light_scale = scale; }

    // The rebuild steps, in the order a frame runs them; each does nothing unless due.
    void create_gbuffer();
    void apply_ssao_quality();
    void apply_shadows_quality();
    void bind_shading_inputs();
    void create_post_buffer();
    void rebuild_targets();

    // Frame constants: the fog constants and "UV_Proj_K"; the default post-effect parameters;
    // the per-frame constants of the camera and viewport (rect: x, y, width, height).
    void set_fog_constants(const u32 viewport[4]);
    void set_post_effect_params();
    void set_frame_constants(cam::Camera& camera, const u32 viewport[4]);
    void set_ao_constants(const Lighting::Ssao& ssao);

    // Null restores the default setter.
    static void set_param_setter(ParamSetter setter);
    // A constant through the setter (pass null: Global); values padded to sixteen floats.
    static void send_param(viz3::Renderable* pass, const char* name, const f32* values, u32 count);

    // One frame in ten render scenes (rect: x, y, width, height in pixels): the rebuild steps,
    // the constants, then shadow map and blur, G-buffer, decals, lighting, AO map and blurs,
    // shading / forward and post / 2D / UI. The caller executes and presents.
    void render(cam::Camera& camera, const u32 viewport[4], RenderClient& client);
    // "Projection" and "ViewProjection" of a pass: the reversed-depth projection while that flag is
    // set, with row 1, column 1 negated when mirrored.
    void set_pass_view(cam::Camera& camera, bool mirrored);

    // ---- Inspection.
    Vector2i size() const { return _size; }
    rhi::Handle gbuffer(u32 i) const { return i < 4 ? _gbuf[i] : rhi::InvalidHandle; }
    rhi::Handle shaded_buffer() const { return _shaded_buf; }
    rhi::Handle depth_target() const { return _depth; }
    rhi::Handle ao_buffer(u32 i) const { return i == 0 ? _ao_buffer1 : _ao_buffer2; }
    rhi::Handle shadow_buffer(u32 i) const { return i == 0 ? _shadow_buf1 : _shadow_buf2; }
    rhi::Handle shadow_depth() const { return _shadow_ds; }
    // The last frame's collected shadow casters and G-buffer packets.
    const Array<rhi::Packet>& shadow_packets() const { return _shadow_packets; }
    const Array<rhi::Packet>& gbuffer_packets() const { return _gbuffer_packets; }
    rhi::Handle irradiance() const { return _irradiance; }
    const ShortName& irradiance_name() const { return _irradiance_name; }
    u32 irradiance_width() const { return _irradiance_width; }
    // The 1 x 1 white texture that stands in for a missing one (InvalidHandle until needed).
    rhi::Handle stand_in() const { return _stand_in; }
    // The name the pipeline gave one of its targets, or null.
    const char* target_name(rhi::Handle h) const;
    u8 dirty() const { return _dirty; }
    i32 shadows_quality() const { return _shadows_quality; }
    u32 shadows_quality_requested() const { return _shadows_quality_req; }
    i32 ssao_quality() const { return _ssao_quality; }
    u32 ssao_quality_requested() const { return _ssao_quality_req; }
    u32 shadows_option(u32 i) const { return i < 4 ? _shadows_opt[i] : 0; }
    SsaoOption ssao_option(u32 i) const { return i < 3 ? _ssao_opt[i] : SsaoOption{0.0f, false}; }
    f32 light_scale() const { return _light_scale; }
    f32 black_point() const { return _black_pt; }
    f32 white_point() const { return _white_pt; }
    bool custom_post() const { return (_custom_post & 1) != 0; }
    const Lighting& lighting() const { return _lighting; }
    cam::Camera& shadow_camera() { return _shadow_camera; }
    viz3::Renderable& shading_pass() { return _shading; }
    viz3::Renderable& ssao_pass() { return _ssao; }
    viz3::Renderable& ssao_blur_pass(u32 i) { return i == 0 ? _ssao_blur1 : _ssao_blur2; }
    viz3::Renderable& shadow_blur_pass() { return _shadow_blur; }
    viz3::Renderable& post_effect_pass() { return _post_effect; }

private:
    // Destroys a valid target and creates it again (InvalidHandle when refused).
    rhi::Handle make_target(rhi::Handle* slot, const char* name, u32 format, u32 width, u32 height);
    // A depth target: formats 83, 82, 82 in turn; answers the format taken (0: none).
    u32 make_depth_target(rhi::Handle* slot, const char* name, u32 width, u32 height);
    void destroy_target(rhi::Handle* slot);
    // The cache's texture of that name, else the stand-in after a warning; width gets its width
    // (0 for the stand-in) when given.
    rhi::Handle find_texture(const char* name, u32* width = nullptr);
    rhi::Handle stand_in_texture();
    // True the first time a missing name is reported (each name is logged once).
    bool first_report(const ShortName& name);
    // Assigns a material to a full-screen pass with depth-stencil off; false (logged) when the
    // material is missing, and nothing else is done to the pass.
    bool setup_fullscreen_pass(viz3::Renderable& pass, const ShortName& material, const char* pins, bool flip_v);
    void set_light_records(cam::Camera& camera, const Vector2i& window);
    void set_shadow_constants(cam::Camera& camera);
    // The frame's passes.
    void render_shadows();
    void render_gbuffer(cam::Camera& camera, const u32 viewport[4], RenderClient& client);
    void render_light_passes(cam::Camera& camera, const u32 viewport[4]);
    void render_ao(const u32 viewport[4]);
    void render_shading(cam::Camera& camera, RenderClient& client);
    void render_post(cam::Camera& camera, RenderClient& client);
    // The texture the lighting's colour table names (looked up again when the name changes).
    rhi::Handle color_lut();
    // The 1 x 1 texture "Shadow" is bound to while shadows are off: moments of a fully lit point.
    rhi::Handle lit_texture();
    // Client list counts above MaxClientLists are refused (0, after an error).
    static u32 client_lists(u32 asked, const char* pass);

    Vector2i _size{2048, 2048};
    rhi::Handle _gbuf[4] = {rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle};
    rhi::Handle _shaded_buf = rhi::InvalidHandle;
    rhi::Handle _depth = rhi::InvalidHandle;
    rhi::Handle _irradiance = rhi::InvalidHandle;
    ShortName _irradiance_name;
    u32 _irradiance_width = 0;
    u8 _dirty = 0;
    viz3::Renderable _shading;
    rhi::Handle _ao_buffer1 = rhi::InvalidHandle;
    rhi::Handle _ao_buffer2 = rhi::InvalidHandle;
    viz3::Renderable _ssao;
    viz3::Renderable _ssao_blur1;
    viz3::Renderable _ssao_blur2;
    cam::Camera _shadow_camera;
    rhi::Handle _shadow_buf1 = rhi::InvalidHandle;
    rhi::Handle _shadow_buf2 = rhi::InvalidHandle;
    rhi::Handle _shadow_ds = rhi::InvalidHandle;
    viz3::Renderable _shadow_blur;
    Lighting _lighting;
    f32 _light_scale = 1.0f;
    f32 _black_pt = 0.0f;
    f32 _white_pt = 1.0f;
    u8 _reversed_depth = 1;
    u32 _shadows_opt[4] = {0, 0, 0, 0};
    i32 _shadows_quality = -1;
    u32 _shadows_quality_req = 0;
    SsaoOption _ssao_opt[3] = {};
    i32 _ssao_quality = -1;
    u32 _ssao_quality_req = 0;
    viz3::Renderable _post_effect;
    u8 _custom_post = 0;
    // The caller's post-effect material and pins, assigned again when the post pass is rebuilt.
    ShortName _custom_post_material;
    CharBuffer<256> _custom_post_pins;
    bool _custom_post_has_pins = false;
    rhi::Handle _stand_in = rhi::InvalidHandle;
    u32 _reported[16] = {};
    u32 _reported_count = 0;
    rhi::Handle _lit = rhi::InvalidHandle;
    ShortName _lut_name;
    rhi::Handle _lut = rhi::InvalidHandle;
    // Kept between frames for their capacity: the collected opaque shadow and G-buffer packets.
    Array<rhi::Packet> _shadow_packets;
    Array<rhi::Packet> _gbuffer_packets;
    rhi::Handle _caster_depth_state = rhi::InvalidHandle;
};

} // namespace tarnel::drp
