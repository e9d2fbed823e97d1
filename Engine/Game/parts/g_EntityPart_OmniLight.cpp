/*
 * Keeps a pool of point lights and draws each as a quad turned to the camera. The pipeline hands
 * over the G-buffer targets, which are shared by all lights: init binds the current ones to a new
 * light, and the setters rebind the live ones. Each update moves the current radius and intensity
 * when shimmering is on, and render later uploads those values. The description is read again
 * during updates and drawing, so changes to it reach a live light.
 */
#include "Engine/Game/parts/g_EntityPart_OmniLight.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Random.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::drp {

namespace {

rhi::Handle omni_depth = rhi::InvalidHandle;
rhi::Handle omni_normal = rhi::InvalidHandle;

Random& shimmer_random()
{
    // The generator is made and reset on the first call, so the reset happens once and later calls
    // continue the same sequence.
    static Random* rng = [] {
        static Random r;
        r.reset();
        return &r;
    }();
    return *rng;
}

// A period or deviation as the shimmer reads it: 0 for values below 0 or not finite.
f32 shimmer_amount(f32 v)
{
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

// One segment's step: ease toward the target, or at its end take the target and draw the next
// period, then the next target around base.
void shimmer_step(OmniLight::ShimmerSegment& s, f32& value, f32 base, f32 deviation, f32 period, f32 dt)
{
    s._elapsed += dt;
    // A period of 0 fails this test for any dt of 0 or more, so the division below is not reached
    // and the value jumps to a new target at every step.
    if (s._elapsed < s._period) {
        value = Mathf::ease_in_quad(s._elapsed / s._period, s._from, s._to);
        return;
    }
    // The old target must be taken before it is replaced, so that the next segment starts where
    // this one ended. Time beyond the period is dropped. With base 10, deviation 2 and period 1,
    // the next segment lasts 1 to 1.2 and aims between 8 and 12. Swapping the two draws would
    // change the sequence for every later segment.
    Random& rng = shimmer_random();
    value = s._to;
    s._period = period + rng.next_float(0.2f * period);
    s._elapsed = 0.0f;
    s._from = s._to;
    s._to = base - deviation + rng.next_float(2.0f * deviation);
}

// Marks the segment as already finished: the first shimmer_step takes its end branch, leaves the
// value at the base and draws the first real period and target.
void start_segment(OmniLight::ShimmerSegment& s, f32 period, f32 value)
{
    s._elapsed = period;
    s._period = period;
    s._from = value;
    s._to = value;
}

} // namespace

void OmniLightDesc::da_describe(da::TypeOf<OmniLightDesc>& t)
{
    t.add("radius", &OmniLightDesc::radius, 10.0f);
    t.add_color("color", &OmniLightDesc::color, 0xFFFFFFFFu);
    t.add("intensity", &OmniLightDesc::intensity, 1.0f);
    t.add_struct(&OmniLightDesc::shimmering);
}

void OmniLightDesc::Shimmering::da_describe(da::TypeOf<Shimmering>& t)
{
    t.add("is_enabled", &Shimmering::is_enabled, false);
    t.add("radius_deviation", &Shimmering::radius_deviation, 0.0f);
    t.add("radius_period", &Shimmering::radius_period, 0.0f);
    t.add("intensity_deviation", &Shimmering::intensity_deviation, 0.0f);
    t.add("intensity_period", &Shimmering::intensity_period, 0.0f);
}

void OmniLightDesc::register_types()
{
    da::register_types<OmniLightDesc, Shimmering>();
}

OmniLightClass& OmniLightClass::instance()
{
    static OmniLightClass part_class;
    return part_class;
}

game::Handle OmniLight::handle() const
{
    return OmniLightPool::handle_of(this);
}

void OmniLight::init(const Desc& d, viz3::Node3D* entity_node, game::EntityScene*)
{
    const game::PartDesc::LocalXform& lx = d.local_xform;
    const Matrix4 local = Matrix4::multiplied(Matrix4::make_translation(lx.offset.x, lx.offset.y, lx.offset.z),
                                              Matrix4::scaling(lx.scale.x, lx.scale.y, lx.scale.z));
    // A pointer is kept, not a copy, so the description must stay alive as long as the light;
    // update_shimmering, dump and render read through it.
    _desc = &d;
    if (d.attach.locator.is_empty()) {
        _node.set_xform(local);
        if (entity_node != nullptr)
            entity_node->attach_child(&_node);
    } else {
        game::AttachEntityToSkeletalMesh(handle(), &_node, d.attach.target, d.attach.locator.c_str(), local);
    }
    _color = Color::from_rgba32(d.color);
    _intensity = d.intensity;
    _radius = d.radius;

    _renderable.set_material("rp.omni-light", nullptr);
    _renderable.set_quad();
    rhi::SamplerStateDesc samplers;
    rhi::SamplerStateDesc::Slot& s = samplers.slot[0];
    s.address_u = 1;
    s.address_v = 1;
    s.address_w = 0;
    s.min_filter = 0;
    s.mag_filter = 0;
    s.mip_filter = 0;
    s.lod_bias = 0.0f;
    samplers.count = 1;
    _renderable.set_sampler_state(samplers);
    rhi::DepthStencilStateDesc depth;
    depth.depth_test = 0;
    depth.depth_write = 0;
    depth.depth_func = 7;
    _renderable.set_depth_stencil_state(depth);
    // A light made after the targets were handed over gets them here; rebind_all reaches just the
    // lights that are live when a target changes.
    bind_gbuffer();

    // Pool slots are reused, so the flag is cleared before the new description decides whether to
    // start the segments.
    _shimmer_started = false;
    if (d.shimmering.is_enabled) {
        start_segment(_radius_shimmer, shimmer_amount(d.shimmering.radius_period), d.radius);
        start_segment(_intensity_shimmer, shimmer_amount(d.shimmering.intensity_period), d.intensity);
        _shimmer_started = true;
    }
}

void OmniLight::release(game::EntityScene*)
{
    _renderable.release();
    // A reused slot must not keep this entity's node (perhaps freed by then) as its parent.
    _node.detach();
}

void OmniLight::update_shimmering(f32 dt)
{
    // Creates the generator even while shimmering is off; no number is drawn by this call.
    shimmer_random();
    const OmniLightDesc::Shimmering& sh = _desc->shimmering;
    if (!sh.is_enabled) {
        // Clearing the flag makes a later switch-on begin again from the base values instead of
        // resuming old segments.
        _shimmer_started = false;
        return;
    }
    if (!_shimmer_started) {
        // Turned on since the light was made (a reload): start from the base values.
        start_segment(_radius_shimmer, shimmer_amount(sh.radius_period), _desc->radius);
        start_segment(_intensity_shimmer, shimmer_amount(sh.intensity_period), _desc->intensity);
        _shimmer_started = true;
    }
    // Base, deviation and period are passed from the description on each update, but they matter
    // only when a segment ends, so an edited value shows after the running segment.
    shimmer_step(_radius_shimmer, _radius, _desc->radius, shimmer_amount(sh.radius_deviation),
                 shimmer_amount(sh.radius_period), dt);
    shimmer_step(_intensity_shimmer, _intensity, _desc->intensity, shimmer_amount(sh.intensity_deviation),
                 shimmer_amount(sh.intensity_period), dt);
}

// Binds the depth target alone; the normal target is checked for presence but does not enter the
// texture set. A missing target is reported and the function carries on.
void OmniLight::bind_gbuffer()
{
    rhi::TextureSetDesc set;
    set.count = 1;
    set.texture[0] = omni_depth;
    set.name[0] = "Depth";
    _renderable.set_texture_set(set);
    if (omni_depth == rhi::InvalidHandle)
        core::report_assertion("_Depth != rhi::InvalidHandle", "", __FILE__, __LINE__, false);
    if (omni_normal == rhi::InvalidHandle)
        core::report_assertion("_Normal != rhi::InvalidHandle", "", __FILE__, __LINE__, false);
}

void OmniLight::dump(u32 indent)
{
    char pad[128];
    make_indent(pad, indent);
    log::print_local("%sradius : %.2f\n", pad, double(_desc->radius));
}

void OmniLight::set_depth_target(rhi::Handle depth)
{
    omni_depth = depth;
    rebind_all();
}

void OmniLight::set_normal_target(rhi::Handle normal)
{
    omni_normal = normal;
    rebind_all();
}

rhi::Handle OmniLight::depth_target()
{
    return omni_depth;
}
rhi::Handle OmniLight::normal_target()
{
    return omni_normal;
}

void OmniLight::rebind_all()
{
    for (OmniLight& light : OmniLightPool::active())
        light.bind_gbuffer();
}

void OmniLight::reset_shimmer_random()
{
    shimmer_random().reset();
}

void OmniLight::render(rhi::Handle list, const Vector2i& gbuffer_size, const Vector2i& view_size, cam::Camera& camera)
{
    auto lights = OmniLightPool::active();
    auto it = lights.begin();
    // The shared constants below are set through the first light's renderable, so with no live
    // light there is nothing to set them on.
    if (!(it != lights.end()))
        return;
    const PartDrawOps& ops = part_draw_ops();
    const Matrix4 view = camera.get_view_matrix();
    const Matrix4 view_proj = Matrix4::multiplied(camera.get_projection_matrix(), view);
    // Share of the G-buffer covered by the view: a view 960 wide in a target 1920 wide gives 0.5.
    // A size of 0 or less is replaced by 1 to avoid dividing by zero.
    const f32 scale[2] = {f32(view_size.x) / f32(gbuffer_size.x > 0 ? gbuffer_size.x : 1),
                          f32(view_size.y) / f32(gbuffer_size.y > 0 ? gbuffer_size.y : 1)};
    const f32 offset[2] = {0.0f, 0.0f};
    viz3::Renderable& first = it->_renderable;
    ops.set_variant_param(first, "View", view.m, 16);
    ops.set_variant_param(first, "ViewProj", view_proj.m, 16);
    ops.set_variant_param(first, "TexcoordScale", scale, 2);
    ops.set_variant_param(first, "TexcoordOffset", offset, 2);

    Matrix4 facing;
    // All quads share the camera's orientation, so it is built once and each light replaces only
    // the translation. Rotation and scale of the light's node therefore do not reach the quad.
    Matrix4::from_forward_up(facing, camera.get_direction(), camera.get_up());
    for (OmniLight& light : lights) {
        // Uses the description's radius, so it stays steady while shimmering moves the "Radius"
        // constant; a radius of 15 gives 0.01.
        const f32 radius_d = light._desc->radius / 1500.0f;
        Matrix4 world = facing;
        world.set_translation(light._node.world_matrix().get_translation());
        const Color c = light._color;
        const f32 color[4] = {c.r() * light._intensity, c.g() * light._intensity, c.b() * light._intensity,
                              c.a() * light._intensity};
        ops.set_param(light._renderable, "Radius", &light._radius, 1);
        ops.set_param(light._renderable, "RadiusD", &radius_d, 1);
        ops.set_param(light._renderable, "World", world.m, 16);
        ops.set_param(light._renderable, "Color", color, 4);
        ops.submit(list, &light._renderable.packet(), 1);
    }
}

} // namespace tarnel::drp
