/*
 * Turns a decal description into a renderable with fixed material, samplers, depth state and
 * textures, and keeps a world-space box for it. Creation leaves the box as identity; each class
 * update rebuilds it from the node's world position, and the pass then reads it to derive the
 * matrices it sends with the decal's colours and image rectangle. The depth texture is one static
 * handle shared by all decals, so a change of it has to be bound again into every live texture
 * set.
 */
#include "Engine/Game/parts/g_EntityPart_Decal.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::drp {

namespace {

// Held as a plain handle that nothing here releases. A decal created after it was set picks it up
// through bind_textures during init.
rhi::Handle decal_depth = rhi::InvalidHandle;

void decal_sampler(rhi::SamplerStateDesc::Slot& s, bool linear)
{
    s.address_u = 1;
    s.address_v = 1;
    s.min_filter = linear ? 1 : 0;
    s.mag_filter = linear ? 1 : 0;
    s.mip_filter = 0;
    s.lod_bias = 0.0f;
}

} // namespace

void DecalDesc::da_describe(da::TypeOf<DecalDesc>& t)
{
    t.add("width", &DecalDesc::width, 2.0f);
    t.add("height", &DecalDesc::height, 2.0f);
    t.add("thickness", &DecalDesc::thickness, 1.0f);
    t.add("offset", &DecalDesc::offset, 0.0f);
    t.add("image", &DecalDesc::image, "");
    // With red in byte 0 the alpha is the top byte: 0x80 is 128 of 255, so the default is white at
    // about half opacity.
    t.add_color("fill_color", &DecalDesc::fill_color, 0x80FFFFFFu);
    t.add_color("contour_color", &DecalDesc::contour_color, 0x80FFFFFFu);
    t.add("is_subtractive", &DecalDesc::is_subtractive, false);
}

void DecalDesc::register_types()
{
    da::register_types<DecalDesc>();
}

// The function-local static is built on the first call, so its use does not depend on the
// initialisation order of other files' statics.
DecalClass& DecalClass::instance()
{
    static DecalClass part_class;
    return part_class;
}

void Decal::init(const Desc& d, viz3::Node3D* entity_node, game::EntityScene*)
{
    // The product is T * Rz * Ry * Rx * S, so a point is scaled first and moved last. The box
    // takes nothing but the node's world position, so of this transform the offset alone reaches
    // it.
    const game::PartDesc::LocalXform& lx = d.local_xform;
    Matrix4 local = Matrix4::make_translation(lx.offset.x, lx.offset.y, lx.offset.z);
    local = Matrix4::multiplied(local, Matrix4::rotation_z(Mathf::deg_to_rad(lx.rotation.z)));
    local = Matrix4::multiplied(local, Matrix4::rotation_y(Mathf::deg_to_rad(lx.rotation.y)));
    local = Matrix4::multiplied(local, Matrix4::rotation_x(Mathf::deg_to_rad(lx.rotation.x)));
    local = Matrix4::multiplied(local, Matrix4::scaling(lx.scale.x, lx.scale.y, lx.scale.z));
    _desc = &d;
    _node.set_xform(local);
    if (entity_node != nullptr)
        entity_node->attach_child(&_node);
    _direction = Vector3(0.0f, -1.0f, 0.0f);
    _fill_color = Color::from_rgba32(d.fill_color);
    _contour_color = Color::from_rgba32(d.contour_color);
    _box = Matrix4();
    _image_blur_offset = 0.0f;

    _renderable.set_material("DRP-decal",
                             d.is_subtractive ? "BLENDING=BLENDING_SUBTRACTIVE" : "BLENDING=BLENDING_ALPHA");
    _renderable.set_box();
    rhi::SamplerStateDesc samplers;
    // Slots follow the texture order of bind_textures: the image is filtered, while depth is read
    // unfiltered, because a blend of two neighbouring depths is a surface that lies at neither.
    decal_sampler(samplers.slot[0], true);
    decal_sampler(samplers.slot[1], false);
    samplers.count = 2;
    _renderable.set_sampler_state(samplers);
    rhi::DepthStencilStateDesc depth;
    depth.depth_test = 0;
    depth.depth_write = 0;
    depth.depth_func = 7;
    _renderable.set_depth_stencil_state(depth);
    _renderable.set_cull_mode(1);
    set_image(d.image);
}

// An empty name takes the default texture with the full 0 to 1 rectangle. If that texture is
// missing too, an invalid handle is bound and the decal stays alive.
void Decal::set_image(const ShortName& name)
{
    rhi::TextureImage image;
    if (name.is_empty()) {
        const rhi::Texture3* t = rhi::Texture_ref::by_name(DefaultImage).resolve();
        if (t == nullptr)
            log::warning("drp.Decal", "texture \"%s\" not found; the decal draws without an image\n", DefaultImage);
        image.set(t != nullptr ? t->handle() : rhi::InvalidHandle, 0.0f, 0.0f, 1.0f, 1.0f, false);
    } else {
        image.construct(name.c_str());
    }
    bind_image(image);
}

// The frame's edges are stored as origin and extent: left 0.25 and right 0.75 become 0.25 and 0.5.
// The texture handle must be stored before bind_textures, which reads it from the member.
void Decal::bind_image(const rhi::TextureImage& image)
{
    const rhi::TextureFrame& frame = image.frame(0);
    _image_texture = frame.texture;
    bind_textures();
    _image_rect[0] = frame.left;
    _image_rect[1] = frame.right - frame.left;
    _image_rect[2] = frame.top;
    _image_rect[3] = frame.bottom - frame.top;
}

void Decal::bind_textures()
{
    rhi::TextureSetDesc set;
    set.count = 2;
    set.texture[0] = _image_texture;
    set.name[0] = "Aldedo";
    set.texture[1] = decal_depth;
    set.name[1] = "Depth";
    _renderable.set_texture_set(set);
}

void Decal::release(game::EntityScene*)
{
    _renderable.release();
    // A reused slot must not keep this entity's node (perhaps freed by then) as its parent.
    _node.detach();
}

void Decal::update(f32)
{
    const Vector3 p = _node.world_matrix().get_translation();
    // The centre lies half a thickness past the offset, so the box begins at the offset. With
    // thickness 1 and offset 0.25 it is 0.75 below the node, and the box spans 0.25 to 1.25 below
    // it.
    const f32 along = 0.5f * _desc->thickness + _desc->offset;
    const Vector3 centre(p.x + along * _direction.x, p.y + along * _direction.y, p.z + along * _direction.z);
    Matrix4 basis;
    // The up vector is world z because the direction is straight down: world y would be parallel
    // to it and give no basis.
    Matrix4::from_forward_up(basis, _direction, Vector3(0.0f, 0.0f, 1.0f));
    const Matrix4 rs = Matrix4::multiplied(basis, Matrix4::scaling(_desc->width, _desc->height, _desc->thickness));
    _box = Matrix4::multiplied(Matrix4::make_translation(centre.x, centre.y, centre.z), rs);
}

void Decal::dump(u32 indent)
{
    char pad[128];
    make_indent(pad, indent);
    log::print_local("%ssize : %.2f x %.2f x %.2f\n", pad, double(_desc->width), double(_desc->height),
                     double(_desc->thickness));
}

void Decal::set_depth_texture(rhi::Handle depth)
{
    // Stored before the loop, since bind_textures reads the static.
    decal_depth = depth;
    for (Decal& decal : DecalPool::active())
        decal.bind_textures();
}

rhi::Handle Decal::depth_texture()
{
    return decal_depth;
}

void Decal::render(rhi::Handle list, const Vector2i& gbuffer_size, const Vector2i& view_size, cam::Camera& camera)
{
    if (view_size.x > gbuffer_size.x)
        core::report_assertion("viewport_sz.x <= gbuf_sz.x", "", __FILE__, __LINE__, false);
    if (view_size.y > gbuffer_size.y)
        core::report_assertion("viewport_sz.y <= gbuf_sz.y", "", __FILE__, __LINE__, false);
    auto decals = DecalPool::active();
    auto it = decals.begin();
    // With no live decal there is no first element, and the shared parameter below needs one.
    if (!(it != decals.end()))
        return;
    const PartDrawOps& ops = part_draw_ops();
    const Matrix4 proj = camera.get_projection_matrix();
    const Matrix4 view = camera.get_view_matrix();
    // The share of the G-buffer that the view covers: a view 960 wide in a buffer 1920 wide gives
    // 0.5. A zero buffer size divides by 1 instead.
    const f32 uv_k[2] = {f32(view_size.x) / f32(gbuffer_size.x > 0 ? gbuffer_size.x : 1),
                         f32(view_size.y) / f32(gbuffer_size.y > 0 ? gbuffer_size.y : 1)};
    ops.set_variant_param(it->_renderable, "UV_Proj_K", uv_k, 2);
    for (Decal& decal : decals) {
        const Matrix4 wv = Matrix4::multiplied(view, decal._box);
        const Matrix4 wvp = Matrix4::multiplied(proj, wv);
        // The inverse of world-view takes a view-space position back into the box's own space.
        Matrix4 v2o;
        wv.inverted(v2o);
        const Color& f = decal._fill_color;
        const Color& c = decal._contour_color;
        const f32 fill[4] = {f.r(), f.g(), f.b(), f.a()};
        const f32 contour[4] = {c.r(), c.g(), c.b(), c.a()};
        viz3::Renderable& r = decal._renderable;
        ops.set_param(r, "ImageBlurTexCoordOffset", &decal._image_blur_offset, 1);
        ops.set_param(r, "WorldView", wv.m, 16);
        ops.set_param(r, "WorldViewProj", wvp.m, 16);
        ops.set_param(r, "View2Obj", v2o.m, 16);
        ops.set_param(r, "ImageTexCoord", decal._image_rect, 4);
        ops.set_param(r, "FillColor", fill, 4);
        ops.set_param(r, "ContourColor", contour, 4);
        // Submitted last, once all of this decal's parameters are in its renderable.
        ops.submit(list, &r.packet(), 1);
    }
}

} // namespace tarnel::drp
