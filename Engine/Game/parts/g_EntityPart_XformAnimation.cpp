// The XformAnimation part: description, the transform it builds from its six values, the
// per-frame write of the entity's transform and the handle operations.
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"

#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"

namespace tarnel::game {

void XformAnimationPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("rc_name", &Desc::rc_name, "", "", "generic-animation resource name");
    t.add("looped", &Desc::looped, false);
    t.add_struct(&Desc::initial_state);
}

void XformAnimationPart::Desc::InitialState::da_describe(da::TypeOf<InitialState>& t)
{
    t.add("play", &InitialState::play, false);
}

void XformAnimationPart::Desc::register_types()
{
    da::register_types<Desc, InitialState>();
}

XformAnimationPartClass& XformAnimationPartClass::instance()
{
    static XformAnimationPartClass part_class;
    return part_class;
}

// Row order is a contract with animated_xform(), which reads the values by position: 0 to 2 become
// the translation, 3 to 5 heading, pitch and bank. Swapping two rows without changing that method
// would mix up the axes.
const ani2::ParamBinding* XformAnimationPart::channel_table()
{
    static const ani2::ParamBinding table[ChannelCount] = {
        {"pos_x", 0, 1, {0, 0, 0, 0}}, {"pos_y", 1, 1, {0, 0, 0, 0}}, {"pos_z", 2, 1, {0, 0, 0, 0}},
        {"rot_h", 3, 1, {0, 0, 0, 0}}, {"rot_p", 4, 1, {0, 0, 0, 0}}, {"rot_b", 5, 1, {0, 0, 0, 0}},
    };
    return table;
}

void DumpAnimationDataName(u32 indent, const ani2::GenericAnimation& animation)
{
    static const ShortName none("<none>");
    char pad[128];
    // One byte of pad is kept for the terminator, so an indent of 200 gives 127 spaces and the
    // zero lands in pad[127].
    const u32 n = indent < 127 ? indent : 127;
    for (u32 i = 0; i < n; ++i)
        pad[i] = ' ';
    pad[n] = '\0';
    const ShortName* name = animation.data_name();
    log::print_local("%src_name : \"%s\"\n", pad, (name != nullptr ? *name : none).c_str());
}

Handle XformAnimationPart::handle() const
{
    return XformAnimationPool::handle_of(this);
}

void XformAnimationPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene*)
{
    _animation.set_data(d.rc_name.c_str());
    _animation.bind_params(ChannelCount, channel_table());
    _animation.reset();
    _animation.set_looped(d.looped);
    // The base is the node's world matrix at this moment, so the animation plays relative to where
    // the entity already stands. The flags are assigned, not merged, which drops whatever an
    // earlier use of the part left behind.
    _node = entity_node;
    _base = entity_node != nullptr ? node::world_matrix(entity_node) : Matrix4();
    _flags = d.initial_state.play ? Playing : 0;
}

void XformAnimationPart::release(EntityScene*)
{
    _animation.unbind();
    _node = nullptr;
    _flags = 0;
}

Matrix4 XformAnimationPart::animated_xform() const
{
    const ani2::GenericAnimation::Values& v = _animation.values();
    f32 a[ChannelCount] = {0, 0, 0, 0, 0, 0};
    for (u32 i = 0; i < ChannelCount && i < v.count(); ++i)
        a[i] = v[i];
    // Heading about Y, pitch about X, bank about Z, bank innermost; a positive heading turns the
    // X axis towards +Z, the opposite sense of the matrix library's right-handed rotations.
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(-Mathf::deg_to_rad(a[3])),
                                    Matrix4::rotation_x(-Mathf::deg_to_rad(a[4])));
    m = Matrix4::multiplied(m, Matrix4::rotation_z(-Mathf::deg_to_rad(a[5])));
    // The translation goes in after the rotations are multiplied, so the offset is not turned by
    // the part's own angles, only by the base in update().
    m.set_translation(Vector3(a[0], a[1], a[2]));
    return m;
}

void XformAnimationPart::update(f32 dt)
{
    if (!is_playing())
        return;
    _animation.update(dt);
    if (_animation.values().count() != 0) {
        const Matrix4 world = Matrix4::multiplied(_base, animated_xform());
        // Applying makes set_xform() ignore the transform this call sends back to the part.
        // Without it the base would absorb the offset each frame: a constant pos_x of 1 on a base
        // at 0 would put the entity at 1, then 2, then 3.
        _flags |= Applying;
        SetEntityXform(GetPartOwnerV(handle()), world);
        _flags &= u8(~Applying);
    }
    // Tested after the write, so the last pose reaches the entity before playing ends.
    if (_animation.is_finished())
        _flags &= u8(~Playing);
}

void XformAnimationPart::set_xform(const Matrix4& world)
{
    if ((_flags & Applying) == 0)
        _base = world;
}

void XformAnimationPart::dump(u32 indent)
{
    DumpAnimationDataName(indent, _animation);
}

// Playing is left as it is: a stopped part is rewound but needs play() to move, and play() in turn
// does not rewind.
void XformAnimationPart::restart(Handle part)
{
    if (XformAnimationPart* r = XformAnimationPartClass::resolve(part)) {
        if (r->_node != nullptr)
            r->_base = node::world_matrix(r->_node);
        r->_animation.reset();
    }
}

void XformAnimationPart::play(Handle part)
{
    if (XformAnimationPart* r = XformAnimationPartClass::resolve(part))
        r->_flags |= Playing;
}

void XformAnimationPart::stop(Handle part)
{
    if (XformAnimationPart* r = XformAnimationPartClass::resolve(part))
        r->_flags &= u8(~Playing);
}

} // namespace tarnel::game
