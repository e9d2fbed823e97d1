// The Billboard part: its description, init, animated update, dump and the operations other
// parts call; and the pieces both billboard parts share.
#include "Engine/Game/parts/g_EntityPart_Billboard.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_PartFade.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Visualization30/v3_Scene3D.h"

#include <cmath>

namespace tarnel::game {

// The caller provides room for two records. Offsets are relative to the part's own slice, and
// apply_animation_data reads the block by the same layout: a[0] is the scale, a[1] to a[4] the
// colour. Change both together, along with BillboardParamFloats.
void WriteBillboardParamBindings(AnimationParamBinding* out, u32 packed_color)
{
    out[0].name = "scale";
    out[0].offset = 0;
    out[0].count = 1;
    out[0].defaults[0] = 1.0f;
    const Color c(packed_color);
    out[1].name = "color";
    out[1].offset = 1;
    out[1].count = 4;
    out[1].defaults[0] = c.r();
    out[1].defaults[1] = c.g();
    out[1].defaults[2] = c.b();
    out[1].defaults[3] = c.a();
}

// All four outputs are written whatever the text holds: "0.5,1" gives 0.5, 1, 0, 0, and an empty
// text gives four zeros.
void ParseBillboardPropValue(const char* text, f32 out[4])
{
    core::TokenArray<8, 64> tokens(text, " ,");
    for (u32 i = 0; i < 4; ++i)
        out[i] = i < tokens.count ? f32(core::StringUtil::to_float(tokens[i])) : 0.0f;
}

void DumpBillboardPart(u32 indent, const ShortName& image, u32 blending, f32 size_a, f32 size_b)
{
    char pad[128];
    // Capped at 127 so the terminator below still fits into the 128-byte buffer.
    const u32 n = indent < 127 ? indent : 127;
    for (u32 i = 0; i < n; ++i)
        pad[i] = ' ';
    pad[n] = '\0';
    log::print_local("%simage  : \"%s\" %s\n", pad, image.c_str(), BlendName(blending));
    log::print_local("%ssize   : %.2f x %.2f\n", pad, double(size_a), double(size_b));
}

void BillboardPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("image", &Desc::image, "", "Image", "image name in form atlas.image");
    t.add_enum("blending", &Desc::blending, "Blending", BlendName(BlendOpaque));
    t.add_color("color", &Desc::color, 0xFFFFFFFFu);
    t.add("priority", &Desc::priority, 0, "", "relative vizualization priority");
    t.add("offset", &Desc::offset, 0.0f);
    t.add_struct(&Desc::material, nullptr, "", "collapsed_by_default=yes;");
    t.add_struct(&Desc::size);
    t.add_struct(&Desc::pivot);
    t.add_struct(&Desc::animation);
}

void BillboardPart::Desc::Material::da_describe(da::TypeOf<Material>& t)
{
    t.add("material_uid", &Material::material_uid, "");
    t.add("preset_uid", &Material::preset_uid, "");
    t.add_array(&Material::prop);
}

void BillboardPart::Desc::Prop::da_describe(da::TypeOf<Prop>& t)
{
    t.add("uid", &Prop::uid, "");
    t.add("value", &Prop::value, "");
}

void BillboardPart::Desc::Size::da_describe(da::TypeOf<Size>& t)
{
    t.add("width", &Size::width, 1.0f);
    t.add("height", &Size::height, 1.0f);
}

void BillboardPart::Desc::Pivot::da_describe(da::TypeOf<Pivot>& t)
{
    t.add("y", &Pivot::y, 0.0f, "", "relative to center of billboard");
}

void BillboardPart::Desc::Animation::da_describe(da::TypeOf<Animation>& t)
{
    t.add("play_once", &Animation::play_once, false);
    t.add("frame_rate", &Animation::frame_rate, 0.0f, "", "frames per second");
}

void BillboardPart::Desc::check_values(const char* part_class)
{
    // The comparison is negated so that NaN, which fails every comparison, is caught too; infinity
    // passes it and needs the second test. A rate of -5 becomes 0, which init treats as a still
    // image.
    if (!(animation.frame_rate >= 0.0f) || !std::isfinite(animation.frame_rate)) {
        log::warning("game.Entity", "%s: animation frame_rate %g is not a rate of 0 or more, using 0 (a still image)\n",
                     part_class, double(animation.frame_rate));
        animation.frame_rate = 0.0f;
    }
}

void BillboardPart::Desc::register_types()
{
    da::register_types<Desc, Material, Prop, Size, Pivot, Animation>();
}

BillboardPartClass& BillboardPartClass::instance()
{
    static BillboardPartClass part_class;
    return part_class;
}

Handle BillboardPart::handle() const
{
    return BillboardPool::handle_of(this);
}

// Sets up a record that may have served another part before, so each optional feature has an else
// branch that clears it. The order matters where noted below.
void BillboardPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    // Only the address is kept, and apply_animation_data and dump read through it later, so the
    // description must outlive the part's use of it.
    desc = &d;
    // A block left from an earlier use would otherwise be read by the next part_update.
    animation_data = nullptr;

    if (d.material.material_uid.is_empty()) {
        clear_preset();
    } else {
        set_preset(d.material.material_uid.c_str(), d.material.preset_uid.c_str());
        // Overrides come after set_preset because they adjust the parameters of the preset just
        // chosen. Without a material_uid the props are not looked at.
        for (const Desc::Prop& p : d.material.prop) {
            f32 v[4];
            ParseBillboardPropValue(p.value.c_str(), v);
            set_param(p.uid.c_str(), v);
        }
    }

    // A part described without an image (one its owner gives it later, a key's letter) starts with
    // none and says nothing; a name that is given but wrong still warns.
    if (d.image.is_empty())
        image().release_frames();
    else
        viz3::Billboard::set_image(d.image.c_str());
    set_size(d.size.width, d.size.height);
    set_offset(d.offset);
    set_pivot(d.pivot.y);
    set_blending(d.blending.value());
    set_color(Color(d.color));
    viz3::Billboard::set_opacity(1.0f);
    // Rates at or below Epsilon count as no animation, which also covers the 0 that check_values
    // substitutes.
    if (d.animation.frame_rate > Mathf::Epsilon) {
        set_animation(d.animation.play_once ? core::AnimationOnce : core::AnimationLoop, d.animation.frame_rate);
        play_animation();
    } else {
        clear_animation();
    }
    set_hidden(false);
    set_render_order(d.priority);
    reset();
    // Set before the locator attach, which replaces the local transform; done afterwards, this
    // would overwrite the placement the locator gave.
    const PartDesc::LocalXform& x = d.local_xform;
    set_local_trs(Vector3(x.offset.x, x.offset.y, x.offset.z), Vector3(0.0f, 0.0f, 0.0f),
                  Vector3(x.scale.x, x.scale.y, x.scale.z));

    if (!d.attach.locator.is_empty())
        AttachEntityToSkeletalMesh(handle(), this, d.attach.target, d.attach.locator.c_str(), Matrix4());
    // Without a locator, and when the locator could not take the node, it follows the entity
    // rather than standing at the world origin.
    if (parent() == nullptr && entity_node != nullptr)
        entity_node->attach_child(this);
    // The scene may be null, in which case the part is set up but not drawn through one; release
    // makes the same test.
    if (scene != nullptr)
        scene->add_renderable(this);
}

void BillboardPart::apply_animation_data()
{
    const f32* a = animation_data;
    if (a == nullptr || desc == nullptr)
        return;
    // The factor multiplies the described size, not the node's current one, so repeated calls do
    // not accumulate. With a described width of 1.5 and a[0] of 2, the width is 3 on every call.
    set_size(a[0] * desc->size.width, a[0] * desc->size.height);
    set_color(Color::from_floats(a[1], a[2], a[3], a[4]));
}

void BillboardPart::part_update()
{
    // The Animation part changes the floats in place without a further message, so they have to be
    // read again each frame.
    apply_animation_data();
}

void BillboardPart::dump(u32 indent)
{
    if (desc != nullptr)
        DumpBillboardPart(indent, desc->image, desc->blending.value(), desc->size.width, desc->size.height);
}

template <class Self, class Node>
void AnimatedBillboardPart<Self, Node>::release(EntityScene* scene)
{
    // The cast is valid because Self derives from this template, and it gives access to members
    // that only the concrete record has.
    Self& self = static_cast<Self&>(*this);
    self.detach();
    if (scene != nullptr)
        scene->remove_renderable(&self);
    self.stop_animation();
    self.clear_animation();
    animation_data = nullptr;
    // Compiled in only for a Self that has clear_preset, so one body serves both billboard types
    // even where a node has no presets.
    if constexpr (requires { self.clear_preset(); })
        self.clear_preset();
    self.image().release_frames();
}

// The template is only declared in the header, so these instantiations supply the code other files
// link to. Another Self type would need its own line here.
template void AnimatedBillboardPart<BillboardPart, viz3::Billboard>::release(EntityScene*);
template void AnimatedBillboardPart<SegmentBillboardPart, viz3::SegmentBillboard>::release(EntityScene*);

void BillboardPart::set_image(Handle part, const char* name)
{
    // The static set_image hides the node's member of the same name, hence the qualified call. A
    // handle that does not resolve leaves everything unchanged.
    if (BillboardPart* r = BillboardPartClass::resolve(part))
        r->viz3::Billboard::set_image(name);
}

void BillboardPart::set_opacity(Handle part, f32 value)
{
    if (BillboardPart* r = BillboardPartClass::resolve(part))
        r->viz3::Billboard::set_opacity(value);
}

void ProvideBillboardPartClasses()
{
    // Billboard goes first because both descriptions have nested types whose names can coincide,
    // and the factory table's "size" and "animation" must be Billboard's.
    BillboardPart::Desc::register_types();
    SegmentBillboardPart::Desc::register_types();
    ProvidePartClass("Billboard", BillboardPartClass::instance());
    ProvidePartClass("SegmentBillboard", SegmentBillboardPartClass::instance());
    // A Projectile's energy fades the billboards of its entity.
    ProvidePartFade("Billboard", &BillboardPart::set_fade);
    ProvidePartFade("SegmentBillboard", &SegmentBillboardPart::set_fade);
}

} // namespace tarnel::game
