// The deferred render pipeline: set-up, targets, qualities, frame constants and tonemap.
#include "Engine/Visualization30/drp_RenderPipeline.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/drp_PipelineHooks.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::drp {
namespace {

// Sets up the passes of the deferred renderer, builds their render targets and sends the constants
// the shaders read. Quality setters only record a request and raise bits in _dirty;
// rebuild_targets later turns them into textures and bindings. Its order matters: the G-buffer
// step fixes _size, from which the ambient occlusion and post buffers are sized. init has to run
// before that, as it loads the package, assigns materials and fills the quality tables. Constants
// go through one replaceable setter, where a null pass means a global constant.
void rp_default_setter(viz3::Renderable* pass, const char* name, const f32* values, u32 count)
{
    (void)count;
    if (pass == nullptr) {
        viz3::Material::set_global_param(name, values);
        return;
    }
    if (pass->material_assigned())
        pass->set_param(ShortName(name), values);
}

// Shared by every pipeline, since it is a file-level variable. set_param_setter turns null back
// into the default, so this pointer is never null and rp_param calls it unchecked.
RenderPipeline::ParamSetter rp_setter = &rp_default_setter;

// The values padded to sixteen floats, so that a constant declared wider than what is given
// never reads past them.
void rp_param(viz3::Renderable* pass, const char* name, const f32* values, u32 count)
{
    f32 padded[16] = {};
    for (u32 i = 0; i < count && i < 16; ++i)
        padded[i] = values[i];
    // count is still the number of values given, not the padded size: a single float arrives as
    // count 1 with fifteen zeros behind it.
    rp_setter(pass, name, padded, count);
}

void rp_param(viz3::Renderable* pass, const char* name, f32 a, f32 b = 0.0f, f32 c = 0.0f, f32 d = 0.0f, u32 count = 4)
{
    const f32 v[4] = {a, b, c, d};
    rp_param(pass, name, v, count);
}

void rp_param(viz3::Renderable* pass, const char* name, const Color& c)
{
    rp_param(pass, name, c.r(), c.g(), c.b(), c.a());
}

void rp_param(viz3::Renderable* pass, const char* name, const Matrix4& m)
{
    rp_param(pass, name, m.m, 16);
}

void rp_param(viz3::Renderable* pass, const char* name, const Vector3& v, f32 w)
{
    rp_param(pass, name, v.x, v.y, v.z, w);
}

enum SamplerKind { clampLinear, clampPoint, wrapPoint, wrapTrilinear };

// Raises count just far enough to cover slot i, so a slot can be appended to a finished
// description: rp_samplers(2, clampPoint) followed by slot 2 leaves count at 3. Changing a lower
// slot leaves count alone.
void rp_sampler_slot(rhi::SamplerStateDesc& d, u32 i, SamplerKind kind)
{
    rhi::SamplerStateDesc::Slot& s = d.slot[i];
    const bool clamp = kind == clampLinear || kind == clampPoint;
    const bool linear = kind == clampLinear || kind == wrapTrilinear;
    s.address_u = clamp ? 1 : 0;
    s.address_v = clamp ? 1 : 0;
    s.address_w = 0;
    s.min_filter = linear ? 1 : 0;
    s.mag_filter = linear ? 1 : 0;
    // Only wrapTrilinear filters between mip levels; the other kinds get 0 here, clampLinear
    // included.
    s.mip_filter = kind == wrapTrilinear ? 2 : 0;
    s.lod_bias = 0.0f;
    if (d.count < i + 1)
        d.count = i + 1;
}

rhi::SamplerStateDesc rp_samplers(u32 count, SamplerKind kind)
{
    rhi::SamplerStateDesc d;
    for (u32 i = 0; i < count; ++i)
        rp_sampler_slot(d, i, kind);
    return d;
}

// For full-screen quads, which must neither be rejected by the depth already in the buffer nor
// overwrite it.
rhi::DepthStencilStateDesc rp_depth_off()
{
    rhi::DepthStencilStateDesc d;
    d.depth_test = 0;
    d.depth_write = 0;
    return d;
}

u32 rp_next_pow2(u32 v)
{
    u32 p = 1;
    // 1080 gives 2048, 1024 stays 1024 and 0 gives 1. The second test stops at the highest bit;
    // without it a larger v would shift p to 0 and the loop would never end.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

Vector3 rp_normalised(const Vector3& v)
{
    const f32 len = Mathf::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector no longer than epsilon comes back unchanged instead of being divided by nearly
    // zero, so callers may get a zero vector and not a unit one.
    return len > Mathf::Epsilon ? Vector3(v.x / len, v.y / len, v.z / len) : v;
}

// p through the whole matrix (w = 1).
Vector3 rp_transform_point(const Matrix4& m, const Vector3& p)
{
    // Matrices are stored row by row with the translation in elements 3, 7 and 11. The fourth row
    // is ignored and nothing is divided by w, so this suits view matrices but not projections.
    return Vector3(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                   m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                   m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]);
}

Matrix4 rp_inverse(const Matrix4& m)
{
    Matrix4 out;
    m.inverted(out);
    return out;
}

// The eight floats of one light's record.
template <class L>
void rp_light_record(const L& light, const Matrix4& to_view, f32 scale, f32* out)
{
    const Vector3 dir =
        to_view.rotate_vector3(rp_normalised(Vector3(light.direction.x, light.direction.y, light.direction.z)));
    // The record holds both strengths: with a scale of 2 and an intensity of 0.5, out[3] is 1.0
    // while out[7] stays 0.5. The colour is scaled by the same k as out[3].
    const f32 k = scale * light.intensity;
    const Color c = Color::scaled_clamped(Color(light.color), k);
    out[0] = dir.x;
    out[1] = dir.y;
    out[2] = dir.z;
    out[3] = k;
    out[4] = c.r();
    out[5] = c.g();
    out[6] = c.b();
    out[7] = light.intensity;
}

// Pairs a handle member with its name. A pointer to member lets one static table serve every
// pipeline, because the handle is read from the object at the time of the lookup.
struct TargetName {
    rhi::Handle RenderPipeline::*member;
    const char* name;
};

} // namespace

float tonemap_curve(const Lighting& lighting, float x)
{
    const Lighting::Tonemap& t = lighting.tonemap;
    const f32 a = t.shoulder_strength, b = t.linear_strength, c = t.linear_angle;
    const f32 d = t.toe_strength, e = t.toe_numerator, f = t.toe_denominator;
    // At x = 0 the fraction is d * e / (d * f) = e / f, which the last term takes away, so black
    // stays black. This needs d and f other than zero.
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

void tonemap(const Lighting& lighting, float out[8])
{
    const Lighting::Tonemap& t = lighting.tonemap;
    out[0] = t.shoulder_strength;
    out[1] = t.linear_strength;
    out[2] = t.linear_angle;
    out[3] = t.toe_strength;
    out[4] = t.toe_numerator;
    out[5] = t.toe_denominator;
    // Multiplying by this brings the linear white point out at 1. out[7] is not written:
    // set_post_effect_params passes a zeroed array, which makes the last float of TonemapParam2 0.
    out[6] = 1.0f / tonemap_curve(lighting, t.linear_white_point);
}

// Builds the matrix that places the texture in the world, then inverts it to get from a world
// position to texture coordinates. Rows 0 and 2 of the inverse are the u and v equations. With
// zero angles and a scale of 2000 they are u = x / 2000 - 0.5 and v = 0.5 - z / 2000.
void texture_projection(const Vector3& scale, const Vector3& angles, float u[4], float v[4])
{
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(-angles.x), Matrix4::rotation_x(angles.y));
    m = Matrix4::multiplied(m, Matrix4::rotation_z(angles.z));
    // scale.y is replaced by 1: the frame code passes 0 there, and a zero scale on any axis would
    // leave the matrix without an inverse.
    m = Matrix4::multiplied(m, Matrix4::scaling(scale.x, 1.0f, scale.z));
    m = Matrix4::multiplied(m, Matrix4::make_translation(0.5f, 0.0f, 0.5f));
    m = Matrix4::multiplied(m, Matrix4::scaling(1.0f, 1.0f, -1.0f));
    const Matrix4 inv = rp_inverse(m);
    for (u32 i = 0; i < 4; ++i) {
        u[i] = inv.m[i];
        v[i] = inv.m[8 + i];
    }
}

void RenderPipeline::send_param(viz3::Renderable* pass, const char* name, const f32* values, u32 count)
{
    rp_param(pass, name, values, count);
}

void RenderPipeline::set_param_setter(ParamSetter setter)
{
    rp_setter = setter != nullptr ? setter : &rp_default_setter;
}

RenderPipeline::RenderPipeline()
    : _shading("DRP-shading"), _ssao("rp.ssao"), _ssao_blur1("rp.ssao-blur1"), _ssao_blur2("rp.ssao-blur2"),
      _shadow_blur("rp.shadow-blur"), _post_effect("rp.post-effect")
{}

// Every slot may still be InvalidHandle, so a pipeline that never ran init can be destroyed too.
// _irradiance is left out on purpose, because it is a handle looked up by name or _stand_in
// itself, which is already destroyed here.
RenderPipeline::~RenderPipeline()
{
    for (rhi::Handle& h : _gbuf)
        destroy_target(&h);
    destroy_target(&_shaded_buf);
    destroy_target(&_depth);
    destroy_target(&_ao_buffer1);
    destroy_target(&_ao_buffer2);
    destroy_target(&_shadow_buf1);
    destroy_target(&_shadow_buf2);
    destroy_target(&_shadow_ds);
    destroy_target(&_stand_in);
    destroy_target(&_lit);
    if (_caster_depth_state != rhi::InvalidHandle)
        rhi::destroy_depth_stencil_state(_caster_depth_state);
}

const char* RenderPipeline::target_name(rhi::Handle h) const
{
    static const TargetName names[] = {
        {&RenderPipeline::_shaded_buf, "rt.shaded"},   {&RenderPipeline::_depth, "rt.depthstencil"},
        {&RenderPipeline::_ao_buffer1, "rt.ao-1"},     {&RenderPipeline::_ao_buffer2, "rt.ao-2"},
        {&RenderPipeline::_shadow_buf1, "rt.shadow1"}, {&RenderPipeline::_shadow_buf2, "rt.shadow2"},
        {&RenderPipeline::_shadow_ds, "rt.shadow-z"},
    };
    static const char* const gbuf_names[4] = {"gbuf-1", "gbuf-2", "gbuf-3", "gbuf-4"};
    // Must come before the comparisons: targets that have not been made also hold InvalidHandle,
    // so an invalid handle would match the first empty slot and get its name.
    if (h == rhi::InvalidHandle)
        return nullptr;
    for (u32 i = 0; i < 4; ++i)
        if (_gbuf[i] == h)
            return gbuf_names[i];
    for (const TargetName& n : names)
        if (this->*n.member == h)
            return n.name;
    return nullptr;
}

// ---- Set-up

void RenderPipeline::init()
{
    rc::Cache& cache = rc::cache();
    if (!cache.is_initialized())
        cache.initialize();
    if (!cache.load_package(PackageName))
        log::error(Channel, "package \"%s\" not loaded; its passes draw nothing\n", PackageName);
    for (u32 s = 0; s < PipelineHook::SlotCount; ++s)
        if (PipelineHook* hook = pipeline_hook(PipelineHook::Slot(s)))
            hook->register_part_class();
    // Indexed by quality - 1, because quality 0 means no shadow buffers at all. The quality 3
    // requested further down therefore gives 2048 x 2048.
    static const u32 shadow_sizes[4] = {512, 1024, 2048, 4096};
    for (u32 i = 0; i < 4; ++i)
        _shadows_opt[i] = shadow_sizes[i];
    // Scale and blur for SSAO qualities 1 to 3. On a 1920 x 1080 G-buffer, quality 1 renders at
    // 960 x 540 without blur, quality 2 adds the blur and quality 3 works at full size with blur.
    _ssao_opt[0] = {0.5f, false};
    _ssao_opt[1] = {0.5f, true};
    _ssao_opt[2] = {1.0f, true};
    // The G-buffer and the post buffer are made by the first frame's rebuild (a screen drawn
    // without the pipeline, such as the main menu, needs neither).
    _dirty |= dirtyTargets;
    set_shading_material("DRP-shading", nullptr);
    _custom_post = 0;
    _dirty |= dirtyPostBuffer;
    _light_scale = 1.0f;
    _black_pt = 0.0f;
    _white_pt = 1.0f;
    if (setup_fullscreen_pass(_ssao, "rp.ssao", nullptr, false)) {
        rhi::SamplerStateDesc s = rp_samplers(2, clampPoint);
        // Sampler slots follow the texture order in apply_ssao_quality: normal and depth are
        // clamped, while the noise in slot 2 has to repeat across the screen.
        rp_sampler_slot(s, 2, wrapPoint);
        _ssao.set_sampler_state(s);
    }
    // Both blur passes share one material; what tells them apart is the "Direction" constant that
    // apply_ssao_quality sends.
    for (viz3::Renderable* blur : {&_ssao_blur1, &_ssao_blur2})
        if (setup_fullscreen_pass(*blur, "rp.blur5", nullptr, false))
            blur->set_sampler_state(rp_samplers(1, clampLinear));
    // -1 equals no request, so the next rebuild applies the quality even if it is 0.
    _shadows_quality = -1;
    set_shadows_quality(3);
    if (setup_fullscreen_pass(_shadow_blur, "rp.blur", nullptr, false))
        _shadow_blur.set_sampler_state(rp_samplers(1, clampLinear));
    _ssao_quality = -1;
    set_ssao_quality(0);
    set_irradiance("drp'def-irradiance");
    _dirty |= dirtyShadingInputs;
}

bool RenderPipeline::setup_fullscreen_pass(viz3::Renderable& pass, const ShortName& material, const char* pins,
                                           bool flip_v)
{
    if (viz3::Material::find(material) == nullptr) {
        if (first_report(material))
            log::error(Channel, "material \"%s\" not found; pass \"%s\" draws nothing\n", material.c_str(),
                       pass.name());
        // Drops the earlier material, so the pass does not go on drawing with it. Other code tests
        // material_assigned() to see whether a pass is usable.
        if (pass.material_assigned())
            pass.release();
        return false;
    }
    pass.set_material(material, pins);
    if (!pass.material_assigned())
        return false;
    pass.set_fullscreen_quad(flip_v);
    pass.set_depth_stencil_state(rp_depth_off());
    return true;
}

void RenderPipeline::invalidate_targets()
{
    // The requested qualities stay as they are: a request made since the last frame survives,
    // and otherwise the request equals what was applied.
    _ssao_quality = -1;
    _shadows_quality = -1;
    // The shading inputs are included because that pass holds handles to textures that are about
    // to be destroyed and made again.
    _dirty |= dirtyTargets | dirtyPostBuffer | dirtyShadingInputs;
}

// Records the request only; the textures change in the next rebuild_targets. Several calls before
// it cost one rebuild and the last one wins. set_ssao_quality works the same way.
void RenderPipeline::set_shadows_quality(u32 quality)
{
    if (quality > MaxShadowsQuality) {
        log::warning(Channel, "shadows quality %u above %u, taking %u\n", quality, MaxShadowsQuality,
                     MaxShadowsQuality);
        quality = MaxShadowsQuality;
    }
    _shadows_quality_req = quality;
    _dirty |= dirtyShadingInputs;
}

void RenderPipeline::set_ssao_quality(u32 quality)
{
    if (quality > MaxSsaoQuality) {
        log::warning(Channel, "SSAO quality %u above %u, taking %u\n", quality, MaxSsaoQuality, MaxSsaoQuality);
        quality = MaxSsaoQuality;
    }
    _ssao_quality_req = quality;
    _dirty |= dirtyShadingInputs;
}

void RenderPipeline::set_lighting(const Lighting& lighting)
{
    _lighting = lighting;
    // An empty name keeps the map that is bound now, so a record without one changes the light
    // values only.
    if (!_lighting.ambient.irradiance.is_empty())
        set_irradiance(_lighting.ambient.irradiance);
}

void RenderPipeline::set_irradiance(const ShortName& name)
{
    if (_irradiance != rhi::InvalidHandle && _irradiance_name.id() == name.id())
        return;
    u32 width = 0;
    _irradiance = find_texture(name.c_str(), &width);
    _irradiance_name = name;
    _irradiance_width = width;
    _dirty |= dirtyShadingInputs;
}

void RenderPipeline::set_shading_material(const ShortName& material, const char* pins)
{
    if (setup_fullscreen_pass(_shading, material, pins, rhi::texcoords_flipped()))
        _shading.set_cull_mode(0);
    _dirty |= dirtyShadingInputs;
}

void RenderPipeline::set_post_effect_material(const ShortName& material, const char* pins)
{
    _custom_post_material = material;
    _custom_post_pins = pins;
    // Remembers whether pins was null, since c_str() on the stored text never gives null back.
    // create_post_buffer needs the difference when it assigns the material again.
    _custom_post_has_pins = pins != nullptr;
    if (viz3::Material::find(material) == nullptr) {
        if (first_report(material))
            log::error(Channel, "material \"%s\" not found; pass \"%s\" draws nothing\n", material.c_str(),
                       _post_effect.name());
        if (_post_effect.material_assigned())
            _post_effect.release();
    } else {
        _post_effect.set_material(material, pins);
    }
    // Set even if the material was not found, so the next create_post_buffer tries the caller's
    // material again and not the pipeline's own.
    _custom_post = 1;
}

void RenderPipeline::set_black_white_point(f32 black, f32 white)
{
    const f32 white_pt = white, black_pt = black;
    TARNEL_ASSERT(white_pt > black_pt);
    _black_pt = Mathf::clamp(black, 0.0f, 1.0f);
    _white_pt = Mathf::clamp(white, 0.0f, 1.0f);
}

// ---- Textures

void RenderPipeline::destroy_target(rhi::Handle* slot)
{
    if (*slot != rhi::InvalidHandle)
        rhi::destroy_texture(*slot);
    *slot = rhi::InvalidHandle;
}

// Destroys the old texture before making the new one, so the two never take up memory together. If
// creation fails the slot is left without a texture, which callers detect by comparing with
// InvalidHandle.
rhi::Handle RenderPipeline::make_target(rhi::Handle* slot, const char* name, u32 format, u32 width, u32 height)
{
    destroy_target(slot);
    rhi::TextureDesc d;
    d.type = rhi::texture2D;
    d.format = format;
    d.width = width;
    d.height = height;
    d.mip_count = 0;
    d.render_target = 1;
    d.name = name;
    *slot = rhi::create_texture(d);
    return *slot;
}

// Tries the formats in turn and answers the one that worked, or 0 if none did, so callers can use
// the result as a success test.
u32 RenderPipeline::make_depth_target(rhi::Handle* slot, const char* name, u32 width, u32 height)
{
    static const u32 formats[3] = {rhi::fmtD32F, rhi::fmtD24S8, rhi::fmtD24S8};
    destroy_target(slot);
    for (u32 f : formats) {
        rhi::TextureDesc d;
        d.type = rhi::texture2D;
        d.format = f;
        d.width = width;
        d.height = height;
        d.name = name;
        *slot = rhi::create_texture(d);
        if (*slot != rhi::InvalidHandle)
            return f;
    }
    return 0;
}

bool RenderPipeline::first_report(const ShortName& name)
{
    for (u32 i = 0; i < _reported_count; ++i)
        if (_reported[i] == name.id())
            return false;
    // Once the table is full, further names are no longer remembered but still answer true: they
    // are reported each time and not silenced.
    if (_reported_count < sizeof(_reported) / sizeof(_reported[0]))
        _reported[_reported_count++] = name.id();
    return true;
}

// Made on first need and then kept until the destructor. A white texel leaves whatever it is
// multiplied with unchanged.
rhi::Handle RenderPipeline::stand_in_texture()
{
    if (_stand_in == rhi::InvalidHandle) {
        static const u32 white = 0xFFFFFFFFu;
        rhi::TextureDesc d;
        d.type = rhi::texture2D;
        d.format = rhi::fmtA8R8G8B8;
        d.width = 1;
        d.height = 1;
        d.init_data[0] = &white;
        d.name = "drp'stand-in";
        _stand_in = rhi::create_texture(d);
    }
    return _stand_in;
}

rhi::Handle RenderPipeline::find_texture(const char* name, u32* width)
{
    const rhi::Texture3* t = rhi::Texture_ref::by_name(name).resolve();
    if (t != nullptr && t->handle() != rhi::InvalidHandle) {
        if (width)
            *width = u32(t->size().x);
        return t->handle();
    }
    if (first_report(ShortName(name)))
        log::warning(Channel, "texture \"%s\" not found, using a 1 x 1 stand-in\n", name);
    if (width)
        *width = 0;
    return stand_in_texture();
}

// ---- Rebuild steps

void RenderPipeline::create_gbuffer()
{
    if ((_dirty & dirtyTargets) == 0)
        return;
    for (rhi::Handle& h : _gbuf)
        destroy_target(&h);
    destroy_target(&_depth);
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    // A client area of zero, or a failed query that leaves 0, becomes 1. Later code divides by
    // _size without checking it.
    _size = Vector2i(w > 0 ? w : 1, h > 0 ? h : 1);
    static const char* const names[4] = {"gbuf-1", "gbuf-2", "gbuf-3", "gbuf-4"};
    static const u32 formats[4] = {rhi::fmtA8R8G8B8, rhi::fmtG16R16F, rhi::fmtA8R8G8B8, rhi::fmtA8R8G8B8};
    auto make_all = [&](u32 from) {
        for (u32 i = from; i < 4; ++i)
            make_target(&_gbuf[i], names[i], formats[i], u32(_size.x), u32(_size.y));
    };
    // The first target doubles as a probe: only if it can be made at the window's size are the
    // other three made at that size too.
    if (make_target(&_gbuf[0], names[0], formats[0], u32(_size.x), u32(_size.y)) != rhi::InvalidHandle) {
        make_all(1);
    } else {
        // The fallback is a square whose side is the larger of the two rounded sizes: 1920 x 1080
        // becomes 2048 x 2048. _size then no longer equals the window, which the texture
        // coordinate constants make up for.
        const u32 side = rp_next_pow2(u32(_size.x)) > rp_next_pow2(u32(_size.y)) ? rp_next_pow2(u32(_size.x))
                                                                                 : rp_next_pow2(u32(_size.y));
        _size = Vector2i(i32(side), i32(side));
        make_all(0);
    }
    log::note_verbose(Channel, "G-Buffer size : %u x %u\n", u32(_size.x), u32(_size.y));
    if (const u32 f = make_depth_target(&_depth, "rt.depthstencil", u32(_size.x), u32(_size.y)))
        log::note_verbose(Channel, "using depth-buffer format %i\n", i32(f));
    TARNEL_ASSERT(_depth != rhi::InvalidHandle);

    GBufferTargets targets;
    targets.albedo = _gbuf[0];
    targets.normal = _gbuf[1];
    targets.depth = _gbuf[2];
    targets.light = _gbuf[3];
    targets.depth_stencil = _depth;
    targets.size = _size;
    // Runs after all targets exist. The handles a hook took from the previous call were destroyed
    // above, so it has to replace them here.
    for (u32 s = 0; s < PipelineHook::SlotCount; ++s)
        if (PipelineHook* hook = pipeline_hook(PipelineHook::Slot(s)))
            hook->gbuffer_created(targets);
    // "Depth" is the linear depth in G-buffer target 2, not the depth-stencil texture. Both name
    // tables get it, or one of them would keep naming a destroyed texture.
    viz3::Billboard::set_named_texture("Depth", _gbuf[2]);
    rhi::set_named_texture("Depth", _gbuf[2]);
    _dirty &= u8(~dirtyTargets);
}

void RenderPipeline::apply_ssao_quality()
{
    // Compares the request with what is applied, so an unchanged quality costs nothing. _size must
    // be current by now, because the buffers below are scaled from it.
    if (i32(_ssao_quality_req) == _ssao_quality)
        return;
    _ssao_quality = i32(_ssao_quality_req);
    _dirty |= dirtyShadingInputs;
    log::note(Channel, "applying SSAO quality %u...\n", _ssao_quality_req);
    destroy_target(&_ao_buffer1);
    destroy_target(&_ao_buffer2);
    // Quality 0 stops after the old buffers are gone, and it also keeps the index quality - 1
    // below from going under zero.
    if (_ssao_quality == 0)
        return;
    const SsaoOption& opt = _ssao_opt[_ssao_quality - 1];
    // The cast cuts off the fraction: half of 1281 is 640.5 and gives 640. Half of 1 gives 0,
    // which is why the reciprocals further down are guarded.
    const u32 w = u32(opt.scale * f32(_size.x));
    const u32 h = u32(opt.scale * f32(_size.y));
    make_target(&_ao_buffer1, "rt.ao-1", rhi::fmtA8R8G8B8, w, h);
    TARNEL_ASSERT(_ao_buffer1 != rhi::InvalidHandle);
    log::print("    buffer size : %u x %u\n", w, h);
    if (opt.blur) {
        make_target(&_ao_buffer2, "rt.ao-2", rhi::fmtA8R8G8B8, w, h);
        TARNEL_ASSERT(_ao_buffer2 != rhi::InvalidHandle);
    }
    log::print("    blur        : %s\n", opt.blur ? "on" : "off");
    if (_ssao.material_assigned()) {
        rhi::TextureSetDesc set;
        set.count = 3;
        set.texture[0] = _gbuf[1];
        set.name[0] = "Normal";
        set.texture[1] = _gbuf[2];
        set.name[1] = "Depth";
        set.texture[2] = find_texture("noise");
        set.name[2] = "Noise";
        _ssao.set_texture_set(set);
    }
    if (opt.blur) {
        const f32 inv_w = w > 0 ? 1.0f / f32(w) : 0.0f, inv_h = h > 0 ? 1.0f / f32(h) : 0.0f;
        // The first pass reads buffer 1 and blurs along x, the second reads buffer 2 and blurs
        // along y. bind_shading_inputs takes buffer 1 with or without blur, so the finished result
        // has to end up there.
        if (_ssao_blur1.material_assigned())
            _ssao_blur1.set_texture(_ao_buffer1);
        if (_ssao_blur2.material_assigned())
            _ssao_blur2.set_texture(_ao_buffer2);
        rp_param(&_ssao_blur1, "Direction", 1.0f, 0.0f, 0.0f, 0.0f, 2);
        rp_param(&_ssao_blur1, "ResolutionInv", inv_w, inv_h, 0.0f, 0.0f, 2);
        rp_param(&_ssao_blur2, "Direction", 0.0f, 1.0f, 0.0f, 0.0f, 2);
        rp_param(&_ssao_blur2, "ResolutionInv", inv_w, inv_h, 0.0f, 0.0f, 2);
    }
}

void RenderPipeline::apply_shadows_quality()
{
    if (i32(_shadows_quality_req) == _shadows_quality)
        return;
    _shadows_quality = i32(_shadows_quality_req);
    _dirty |= dirtyShadingInputs;
    log::note(Channel, "applying shadows quality %u...\n", _shadows_quality_req);
    destroy_target(&_shadow_buf1);
    destroy_target(&_shadow_buf2);
    destroy_target(&_shadow_ds);
    if (_shadows_quality == 0)
        return;
    const u32 size = _shadows_opt[_shadows_quality - 1];
    log::print("    buffer-size      : %u x %u\n", size, size);
    make_target(&_shadow_buf1, "rt.shadow1", rhi::fmtA32B32G32R32F, size, size);
    make_target(&_shadow_buf2, "rt.shadow2", rhi::fmtA32B32G32R32F, size, size);
    TARNEL_ASSERT(_shadow_buf1 != rhi::InvalidHandle);
    TARNEL_ASSERT(_shadow_buf2 != rhi::InvalidHandle);
    if (const u32 f = make_depth_target(&_shadow_ds, "rt.shadow-z", size, size))
        log::print("    depth-buf format : %i\n", i32(f));
    TARNEL_ASSERT(_shadow_ds != rhi::InvalidHandle);
    if (_shadow_blur.material_assigned())
        _shadow_blur.set_texture(_shadow_buf1);
    rp_param(&_shadow_blur, "ResolutionInv", 1.0f / f32(size), 1.0f / f32(size), 0.0f, 0.0f, 2);
}

void RenderPipeline::bind_shading_inputs()
{
    if ((_dirty & dirtyShadingInputs) == 0)
        return;
    if (_shading.material_assigned()) {
        static const char* const names[6] = {"gbuf0", "gbuf1", "gbuf2", "gbuf3", "AO", "Irradiance"};
        rhi::TextureSetDesc set;
        set.count = 6;
        for (u32 i = 0; i < 4; ++i)
            set.texture[i] = _gbuf[i];
        // Without ambient occlusion buffer 1 does not exist, so a texture found by name fills the
        // slot and the set keeps its six entries.
        set.texture[4] = _ssao_quality > 0 ? _ao_buffer1 : find_texture("null");
        set.texture[5] = _irradiance;
        for (u32 i = 0; i < 6; ++i)
            set.name[i] = names[i];
        _shading.set_texture_set(set);
        // Slots 0 to 4 cover the G-buffer and AO; slot 5 is the irradiance map, which needs
        // filtering between its mip levels. Reordering the names above means changing the slots
        // here as well.
        rhi::SamplerStateDesc s = rp_samplers(5, clampLinear);
        rp_sampler_slot(s, 5, wrapTrilinear);
        _shading.set_sampler_state(s);
    }
    // Cleared even if the pass has no material: set_shading_material raises the bit again when one
    // is assigned.
    _dirty &= u8(~dirtyShadingInputs);
}

void RenderPipeline::create_post_buffer()
{
    if ((_dirty & dirtyPostBuffer) == 0)
        return;
    make_target(&_shaded_buf, "rt.shaded", rhi::fmtA8R8G8B8, u32(_size.x), u32(_size.y));
    TARNEL_ASSERT(_shaded_buf != rhi::InvalidHandle);
    // A material of the caller's goes back on with its pins; otherwise the pipeline's own.
    const bool custom = (_custom_post & 1) != 0;
    const ShortName material = custom ? _custom_post_material : ShortName("rp.post-effect");
    const char* pins = custom && _custom_post_has_pins ? _custom_post_pins.c_str() : nullptr;
    // A caller's material that cannot be found leaves the pass without any material; the
    // pipeline's own is not put in its place.
    if (setup_fullscreen_pass(_post_effect, material, pins, false)) {
        _post_effect.set_cull_mode(0);
        _post_effect.set_sampler_state(rp_samplers(2, clampLinear));
        _post_effect.upload_params();
    }
    _custom_post = custom ? 1 : 0;
    _dirty &= u8(~dirtyPostBuffer);
}

void RenderPipeline::rebuild_targets()
{
    create_gbuffer();
    apply_ssao_quality();
    apply_shadows_quality();
    // Has to follow the two quality steps. They raise dirtyShadingInputs when they replace
    // textures, and binding earlier would leave the shading pass with destroyed handles until the
    // next rebuild.
    bind_shading_inputs();
    create_post_buffer();
}

// ---- Frame constants

void RenderPipeline::set_fog_constants(const u32 viewport[4])
{
    const Lighting::Fog& fog = _lighting.fog;
    rp_param(nullptr, "Fog_ZNear", &fog.near_plane.distance, 1);
    rp_param(nullptr, "Fog_ZFar", &fog.far_plane.distance, 1);
    rp_param(nullptr, "Fog_XNear", &fog.x_near, 1);
    rp_param(nullptr, "Fog_XFar", &fog.x_far, 1);
    const f32 wide = 2.0f * fog.x_far, base = 0.0f;
    rp_param(nullptr, "Fog_XFarWide", &wide, 1);
    rp_param(nullptr, "Fog_YBase", &base, 1);
    rp_param(nullptr, "Fog_YNear", &fog.y_near, 1);
    rp_param(nullptr, "Fog_YBottom", &fog.y_bottom, 1);
    rp_param(nullptr, "Fog_YTop", &fog.y_top, 1);
    // The share of the G-buffer that the viewport covers: a 960 x 540 viewport in a 1920 x 1080
    // buffer gives (0.5, 0.5).
    rp_param(nullptr, "UV_Proj_K", f32(viewport[2]) / f32(_size.x), f32(viewport[3]) / f32(_size.y), 0.0f, 0.0f, 2);
}

void RenderPipeline::set_post_effect_params()
{
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    const f32 sx = f32(_size.x), sy = f32(_size.y);
    f32 t[8] = {};
    tonemap(_lighting, t);
    rp_param(&_post_effect, "PixelSize", 1.0f / sx, 1.0f / sy, 0.0f, 0.0f, 2);
    // Uses the window and not the viewport. It is 1 while the targets have the window's size;
    // after the square fallback a 1920-wide window in a 2048 buffer gives 0.9375.
    rp_param(&_post_effect, "TexcoordScale", f32(w) / sx, f32(h) / sy, 0.0f, 0.0f, 2);
    rp_param(&_post_effect, "TonemapParam1", t, 4);
    rp_param(&_post_effect, "TonemapParam2", t + 4, 4);
}

void RenderPipeline::set_shadow_constants(cam::Camera& camera)
{
    const Lighting::Shadow& sh = _lighting.shadow;
    const f32 range = sh.range;
    // Written as a negated comparison so that NaN is refused too; range <= Epsilon would let it
    // through to the division below.
    if (!(range > Mathf::Epsilon)) {
        log::error(Channel, "shadow range %g is not above %g; the shadow constants are kept\n", double(range),
                   double(Mathf::Epsilon));
        return;
    }
    const Vector3 d = rp_normalised(Vector3(sh.caster_direction.x, sh.caster_direction.y, sh.caster_direction.z));
    const Vector3 f = rp_normalised(camera.get_direction());
    const Vector3 e = camera.get_position();
    // Centres the shadow volume half a range in front of the viewer and puts the caster half a
    // range back against the light. With range 50, offset 0, the camera at the origin looking
    // along +z and light direction (0, -1, 0), target is (0, 0, 25) and eye is (0, 25, 25).
    const Vector3 target = e + f * (0.5f * range + sh.caster_offset);
    const Vector3 eye = target - d * (0.5f * range);
    _shadow_camera.set_position(eye);
    _shadow_camera.look_at(target);
    _shadow_camera.set_clip_planes(1.0f, range);
    _shadow_camera.set_fov(90.0f);
    rp_param(nullptr, "Camera_ViewProjection", camera.get_view_projection());
    Matrix4 ortho;
    // Uses the same limits, 1 and range, as the clip planes set above. The two have to change
    // together.
    Matrix4::set_orthographic(ortho, 1.0f, range, range, range);
    rp_param(nullptr, "Shadow_ViewProjection", Matrix4::multiplied(ortho, _shadow_camera.get_view_matrix()));
    rp_param(nullptr, "ShadowCaster_Pos", _shadow_camera.get_position(), 1.0f);
    rp_param(nullptr, "ShadowCaster_Dir", _shadow_camera.get_direction(), 0.0f);
    const f32 inv = 1.0f / range;
    rp_param(nullptr, "ShadowCaster_RangeInv", &inv, 1);
    rp_param(nullptr, "Shadow_Threshold", &sh.variance_threshold, 1);
    rp_param(nullptr, "Shadow_BleedingReduction", &sh.bleeding_threshold, 1);
    rp_param(nullptr, "Shadow_WarpNegativeK", &sh.warp_k_negative, 1);
    rp_param(nullptr, "Shadow_WarpPositiveK", &sh.warp_k_positive, 1);
}

void RenderPipeline::set_light_records(cam::Camera& camera, const Vector2i& window)
{
    (void)window;
    // The view's rotation with unit axes and no translation.
    Matrix4 to_view = camera.get_view_matrix();
    // Column c of the rotation lies at elements c, 4 + c and 8 + c, so c = 1 takes 1, 5 and 9.
    // Removing any scale keeps the light directions at unit length after the rotation.
    for (int c = 0; c < 3; ++c) {
        const Vector3 axis = rp_normalised(Vector3(to_view.m[c], to_view.m[4 + c], to_view.m[8 + c]));
        to_view.m[c] = axis.x;
        to_view.m[4 + c] = axis.y;
        to_view.m[8 + c] = axis.z;
    }
    f32 records[16];
    rp_light_record(_lighting.primary_light, to_view, _light_scale, records);
    // Both lights travel in one constant of sixteen floats, the primary in 0 to 7 and the
    // secondary in 8 to 15.
    rp_light_record(_lighting.secondary_light, to_view, _light_scale, records + 8);
    rp_param(&_shading, "Light", records, 16);
}

void RenderPipeline::set_frame_constants(cam::Camera& camera, const u32 viewport[4])
{
    viz3::VisualWorld3D::instance().set_view_constants(camera, (_reversed_depth & 1) != 0);
    rp_param(nullptr, "View", camera.get_view_matrix());
    rp_param(nullptr, "Eye_Pos", camera.get_position(), 1.0f);
    rp_param(nullptr, "Eye_Dir", camera.get_direction(), 0.0f);
    // Tests the applied quality, not the requested one, so rebuild_targets has to run first for a
    // new request to count.
    if (_shadows_quality > 0)
        set_shadow_constants(camera);

    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    // Needs a _size set by create_gbuffer, which keeps both sides at 1 or more; the divisions
    // below depend on it.
    const f32 sx = f32(_size.x), sy = f32(_size.y);
    rp_param(&_shading, "TexcoordScale", f32(w) / sx, f32(h) / sy, 0.0f, 0.0f, 2);
    rp_param(&_shading, "GbufSize", sx, sy, 0.0f, 0.0f, 2);
    rp_param(&_shading, "TexCoordK", f32(viewport[2]) / sx, f32(viewport[3]) / sy, 0.0f, 0.0f, 2);
    set_light_records(camera, Vector2i(w, h));
    const Color ambient(_lighting.ambient.color);
    rp_param(&_shading, "Ambient", ambient.r(), ambient.g(), ambient.b(), _light_scale * _lighting.ambient.intensity);
    rp_param(&_shading, "SSAO_Color", Color(_lighting.ssao.color));
    rp_param(&_shading, "Shadow_Opacity", &_lighting.shadow.opacity, 1);
    // The camera's own position taken into view space, which is the origin apart from rounding.
    // The global "Eye_Pos" above is the one in world space.
    rp_param(&_shading, "EyePos", rp_transform_point(camera.get_view_matrix(), camera.get_position()), 1.0f);
    rp_param(&_shading, "Fog_ColorNear", Color(_lighting.fog.near_plane.color));
    rp_param(&_shading, "Fog_ColorFar", Color(_lighting.fog.far_plane.color));
    rp_param(&_shading, "Clip2View", rp_inverse(camera.get_projection_matrix()));
    rp_param(&_shading, "View2World", rp_inverse(camera.get_view_matrix()));
    const u32 iw = _irradiance_width;
    const f32 size2 = f32(iw * iw);
    // A missing irradiance texture has width 0: no levels rather than the logarithm of 0.
    const f32 levels = iw > 0 ? Mathf::log(f32(iw)) / Mathf::log(2.0f) : 0.0f;
    rp_param(&_shading, "IrradianceSize2", &size2, 1);
    rp_param(&_shading, "IrradianceLevelCount", &levels, 1);

    if (_ssao_quality > 0) {
        const f32 noise = 64.0f;
        rp_param(&_ssao, "NoiseTexSize", &noise, 1);
        set_ao_constants(_lighting.ssao);
    }
    rp_param(&_post_effect, "BlackPoint", &_black_pt, 1);
    rp_param(&_post_effect, "WhitePoint", &_white_pt, 1);
    f32 u[4], v[4];
    texture_projection(Vector3(2000.0f, 0.0f, 2000.0f), Vector3(45.0f, 0.0f, 0.0f), u, v);
    rp_param(nullptr, "TexProjectionU", u, 4);
    rp_param(nullptr, "TexProjectionV", v, 4);
}

// Sends the sampling limits only. The occlusion colour goes to the shading pass as "SSAO_Color",
// where it is sent even when SSAO is off.
void RenderPipeline::set_ao_constants(const Lighting::Ssao& ssao)
{
    rp_param(&_ssao, "AO_RadiusNear", &ssao.radius_near, 1);
    rp_param(&_ssao, "AO_RadiusFar", &ssao.radius_far, 1);
    rp_param(&_ssao, "AO_NormalCosMin", &ssao.normal_cos_min, 1);
    rp_param(&_ssao, "AO_NormalCosMax", &ssao.normal_cos_max, 1);
    const f32 dmin = ssao.depth_diff_min / 1500.0f, dmax = ssao.depth_diff_max / 1500.0f;
    rp_param(&_ssao, "AO_DepthDiffMin", &dmin, 1);
    rp_param(&_ssao, "AO_DepthDiffMax", &dmax, 1);
}

} // namespace tarnel::drp
