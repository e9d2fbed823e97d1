// The SegmentBillboard part: its description, init with the socket binding, the per-frame
// segment and animated values, dump and release.
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/v3_Scene3D.h"

#include <cmath>

namespace tarnel::game {

void SegmentBillboardPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("image", &Desc::image, "", "Image", "image name in form atlas.image");
    t.add_enum("blending", &Desc::blending, "Blending", BlendName(BlendOpaque));
    t.add_color("color", &Desc::color, 0xFFFFFFFFu);
    t.add("priority", &Desc::priority, 0, "", "relative vizualization priority");
    t.add_struct(&Desc::size);
    t.add_struct(&Desc::animation);
}

void SegmentBillboardPart::Desc::Size::da_describe(da::TypeOf<Size>& t)
{
    t.add("width", &Size::width, 0.5f);
    t.add("length", &Size::length, 1.0f);
}

void SegmentBillboardPart::Desc::Animation::da_describe(da::TypeOf<Animation>& t)
{
    t.add("frame_rate", &Animation::frame_rate, 0.0f, "", "frames per second");
}

void SegmentBillboardPart::Desc::check_values(const char* part_class)
{
    // The negated test also catches a rate that is not a number, since NaN >= 0 is false; infinity
    // passes it and is caught by isfinite. A rate of -5 becomes 0, which init treats as a still
    // image.
    if (!(animation.frame_rate >= 0.0f) || !std::isfinite(animation.frame_rate)) {
        log::warning("game.Entity", "%s: animation frame_rate %g is not a rate of 0 or more, using 0 (a still image)\n",
                     part_class, double(animation.frame_rate));
        animation.frame_rate = 0.0f;
    }
}

void SegmentBillboardPart::Desc::register_types()
{
    da::register_types<Desc, Size, Animation>();
}

SegmentBillboardPartClass& SegmentBillboardPartClass::instance()
{
    static SegmentBillboardPartClass part_class;
    return part_class;
}

Handle SegmentBillboardPart::handle() const
{
    return SegmentBillboardPool::handle_of(this);
}

// Centres the band on the node's origin along z: a length of 3 runs from z = -1.5 to z = 1.5. It
// reads the width member, so init settles width before calling it.
void SegmentBillboardPart::set_fixed_segment(f32 length)
{
    set_segment(0.0f, 0.0f, -0.5f * length, 0.0f, 0.0f, 0.5f * length, width);
}

// Leaves the part unbound, with its fixed segment, on each early return. The lookup runs once,
// from init; part_update then works with the stored indices.
void SegmentBillboardPart::bind_locators(const Desc& d)
{
    // There is room for four tokens, so a third name still shows in the count and is refused.
    core::TokenArray<4, 64> names(d.attach.locator.c_str(), ",; ");
    if (names.count != 2) {
        log::error(Channel, "invalid locator count (%s)\n", d.attach.locator.c_str());
        return;
    }
    const Handle owner = GetPartOwnerV(handle());
    Handle mesh = InvalidHandle;
    if (d.attach.target.is_empty())
        FindPartByClass(&mesh, owner, ShortName("SkeletalMesh"));
    else
        GetPart(&mesh, owner, d.attach.target);
    if (mesh == InvalidHandle)
        return;
    const char* const texts[2] = {names[0], names[1]};
    // locators may be partly filled when the lookup fails, so only the Bound flag says that
    // mesh_part and both indices can be used.
    if (GetSkeletalMeshOfPartB(mesh, 2, texts, locators) == 2 && locators[0] >= 0 && locators[1] >= 0) {
        mesh_part = mesh;
        flags |= Bound;
    }
}

void SegmentBillboardPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    desc = &d;
    animation_data = nullptr;
    flags = 0;
    mesh_part = InvalidHandle;
    locators[0] = locators[1] = -1;

    // Without an image in its description the band starts with none, quietly (as a billboard).
    if (d.image.is_empty())
        image().release_frames();
    else
        set_image(d.image.c_str(), 0.0f);
    // Negated so that a width that is not a number is raised too; a width of 0 becomes 0.001. dump
    // prints the description's own width, not this raised one.
    width = d.size.width;
    if (!(width > Mathf::Epsilon)) {
        log::warning(Channel, "band width %g too small, using %g\n", double(width), double(MinWidth));
        width = MinWidth;
    }
    set_fixed_segment(d.size.length);
    set_render_order(d.priority);
    set_blending(d.blending.value());
    set_color(Color(d.color));
    // The qualified name is needed because the static set_opacity(Handle, f32) of this struct
    // hides the node's method.
    viz3::SegmentBillboard::set_opacity(1.0f);
    if (d.animation.frame_rate > Mathf::Epsilon) {
        set_animation(core::AnimationLoop, d.animation.frame_rate);
        play_animation();
    } else {
        clear_animation();
    }
    // Binding replaces nothing yet: the fixed segment set above stays until part_update first
    // reads both sockets.
    if (!d.attach.locator.is_empty())
        bind_locators(d);
    set_hidden(false);
    reset();
    if (entity_node != nullptr)
        entity_node->attach_child(this);
    if (scene != nullptr)
        scene->add_renderable(this);
}

void SegmentBillboardPart::part_update()
{
    if (desc == nullptr)
        return;
    if (is_bound()) {
        // The casts hold because Bound is set only when both indices are 0 or more.
        const u32 sockets[2] = {u32(locators[0]), u32(locators[1])};
        Matrix4 at[2];
        // A mesh that no longer answers, or a socket whose bone is gone, keeps the last segment.
        if (GetSkeletalMeshOfPart(mesh_part, 2, sockets, at)) {
            // Only the sockets' positions matter; their rotations do not turn the band.
            const Vector3 a = at[0].get_translation();
            const Vector3 b = at[1].get_translation();
            set_segment(a.x, a.y, a.z, b.x, b.y, b.z, width);
        }
    }
    // The block holds a length factor at 0 and the colour at 1 to 4. It is read again at each
    // update, so its memory must outlive its use here; without a block the last colour and length
    // stay.
    const f32* block = animation_data;
    if (block == nullptr)
        return;
    // A factor of 2 on a description length of 1.5 gives a band 3 long. The factor scales the
    // description's length, not the current one, so it does not build up over updates.
    if (!is_bound())
        set_fixed_segment(block[0] * desc->size.length);
    set_color(Color::from_floats(block[1], block[2], block[3], block[4]));
}

void SegmentBillboardPart::dump(u32 indent)
{
    if (desc != nullptr)
        DumpBillboardPart(indent, desc->image, desc->blending.value(), desc->size.width, desc->size.length);
}

void SegmentBillboardPart::set_opacity(Handle part, f32 value)
{
    // A handle that does not resolve to a part of this class is ignored.
    if (SegmentBillboardPart* r = SegmentBillboardPartClass::resolve(part))
        r->viz3::SegmentBillboard::set_opacity(value);
}

} // namespace tarnel::game
