/*
 * Runs a timed dissolve on an entity and kills the entity when the time is up. start fills a
 * dormant part record with the owner's meshes, anchor and tint and sets _is_active last. update
 * then ages the record and, if a push is configured, moves the entity; render walks the pool and
 * draws the hidden meshes through their vanish packets. The random generator for the death motions
 * is shared by all the parts.
 */
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::drp {

namespace {

Random& death_random()
{
    static Random r;
    return r;
}

// Tells whether the shared generator has been reset yet. start resets it at its first use, and
// reset_death_random sets the flag as well, so that start does not reset a second time.
bool& death_random_made()
{
    static bool made = false;
    return made;
}

// The first part of that class on the entity, as a list of at most one.
VanishFX::MeshParts first_part_of(game::Handle entity, const char* class_name)
{
    VanishFX::MeshParts list;
    game::FindPartByClass(&list.part[0], entity, ShortName(class_name));
    // part[0] begins as InvalidHandle, so the count is 1 only when the search has stored a real
    // handle.
    list.count = list.part[0] != game::InvalidHandle ? 1 : 0;
    return list;
}

// The operations of one mesh kind the draw needs.
struct MeshDrawOps {
    bool (*set_param)(game::Handle part, const ShortName& name, const void* value);
    void (*update_node)(game::Handle part);
    game::PassPackets (*pass_packets)(game::Handle part, const ShortName& pass);
};

void draw_meshes(rhi::Handle list, const VanishFX::MeshParts& meshes, const MeshDrawOps& ops, const VanishFX& fx)
{
    if (meshes.count == 0)
        return;
    const game::Handle part = meshes.part[0];
    if (ops.set_param != nullptr) {
        // set_param gets a bare pointer without a size, so each value is laid out as four floats,
        // a scalar in the first and zeros behind it.
        const f32 life[4] = {fx.life_value(), 0.0f, 0.0f, 0.0f};
        const f32 tex_size[4] = {fx.desc->texture_size, 0.0f, 0.0f, 0.0f};
        const f32 vert_offset[4] = {fx.desc->vert_offset, 0.0f, 0.0f, 0.0f};
        const f32 normal_offset[4] = {fx.desc->normal_offset, 0.0f, 0.0f, 0.0f};
        const f32 min_y[4] = {fx.desc->min_y, 0.0f, 0.0f, 0.0f};
        const f32 tint[4] = {fx.color.r(), fx.color.g(), fx.color.b(), fx.color.a()};
        ops.set_param(part, ShortName("Life"), life);
        ops.set_param(part, ShortName("Vanish_TexSize"), tex_size);
        ops.set_param(part, ShortName("Vanish_VertOffset"), vert_offset);
        ops.set_param(part, ShortName("Vanish_NormalOffset"), normal_offset);
        ops.set_param(part, ShortName("Vanish_MinY"), min_y);
        ops.set_param(part, ShortName("Vanish_Color2"), tint);
    }
    // The refresh comes before the submit, since the packets draw with the world matrix written
    // here.
    if (ops.update_node != nullptr)
        ops.update_node(part);
    if (ops.pass_packets != nullptr) {
        const game::PassPackets p = ops.pass_packets(part, ShortName("vanish"));
        part_draw_ops().submit(list, p.first, p.count);
    }
}

} // namespace

VanishFXClass& VanishFXClass::instance()
{
    static VanishFXClass part_class;
    return part_class;
}

void VanishFX::init(const Desc& d, viz3::Node3D*, game::EntityScene*)
{
    // Only the address is kept, so the description must outlive the part. The other fields are all
    // reset, so nothing from an earlier use of the record carries over.
    desc = &d;
    _is_active = false;
    entity = game::InvalidHandle;
    life = 0.0f;
    skeletal_meshes = MeshParts();
    static_meshes = MeshParts();
    anchor = Vector3(0.0f, 0.0f, 0.0f);
    color = Color(0.0f, 0.0f, 0.0f, 1.0f);
}

f32 VanishFX::life_value() const
{
    // The negated test also catches a NaN duration and keeps the division below from dividing by
    // zero. With duration 0.5 and life 0.125 the eased argument is 0.75.
    if (!(desc->duration > 0.0f))
        return 0.0f;
    return Mathf::smootherstep_lerp(1.0f - life / desc->duration, 0.0f, 1.0f);
}

void VanishFX::start(game::Handle part, Color tint)
{
    VanishFX* inst = VanishFXClass::resolve(part);
    if (inst == nullptr)
        return;
    const game::Handle owner = game::GetPartOwnerV(part);
    if (inst->_is_active)
        core::report_assertion("!inst->_is_active", "", __FILE__, __LINE__, false);
    const game::MeshPartOps& ops = game::mesh_part_ops();
    inst->skeletal_meshes = first_part_of(owner, "SkeletalMesh");
    inst->static_meshes = first_part_of(owner, "StaticMesh");
    // Both calls hide their mesh although the flags differ: the static one takes visibility, so
    // false hides it.
    if (inst->skeletal_meshes.count == 1 && ops.skeletal_set_mesh_flag != nullptr)
        ops.skeletal_set_mesh_flag(inst->skeletal_meshes.part[0], true);
    if (inst->static_meshes.count == 1 && ops.static_set_mesh_flag_inverted != nullptr)
        ops.static_set_mesh_flag_inverted(inst->static_meshes.part[0], false);

    const VanishFXDesc& d = *inst->desc;
    if (d.death.count() > 0) {
        game::Handle kfm = game::InvalidHandle;
        game::FindPartByClass(&kfm, owner, ShortName("KeyframedMotion"));
        Random& rng = death_random();
        if (!death_random_made()) {
            rng.reset();
            death_random_made() = true;
        }
        if (kfm != game::InvalidHandle) {
            // The pick is drawn even when play_motion is null, while the blend value is drawn only
            // if the node is found. Both draws decide which numbers later deaths receive.
            const i32 pick = rng.next_int(i32(d.death.count()));
            if (ops.play_motion != nullptr)
                ops.play_motion(kfm, d.death[u32(pick)].motion, 0.1f);
            const i32 node = ops.find_node != nullptr ? ops.find_node(kfm, ShortName("blend")) : -1;
            if (node != -1 && ops.set_node_param != nullptr)
                ops.set_node_param(kfm, node, rng.range(0.0f, 1.0f));
        }
    }

    Matrix4 m;
    game::GetEntityXform(&m, owner);
    const Vector3 p = m.get_translation();
    // The anchor is taken once per start. update measures the push from this fixed point, so
    // offsets do not add up from frame to frame.
    inst->anchor = Vector3(p.x, p.y, p.z + 1.0f);
    inst->color = tint;
    inst->entity = owner;
    inst->life = 0.0f;
    inst->_is_active = true;
}

void VanishFX::update(f32 dt)
{
    if (!_is_active)
        return;
    life += dt;
    // Written as a negation so that a zero or NaN duration ends here too. The return follows at
    // once, so no push is applied to a killed entity.
    if (!(life < desc->duration)) {
        game::KillEntity(entity);
        return;
    }
    const VanishFXDesc::Push& push = desc->push;
    if (!(push.duration > VanishFXDesc::PushEpsilon))
        return;
    // The epsilon test above keeps both divisors above zero. With push.duration 0.5, rise is 0.1
    // and fall is 0.4, so a life of 0.3 gives the falling ease (0.3 - 0.1) / 0.4 = 0.5.
    const f32 rise = 0.2f * push.duration;
    const f32 fall = push.duration - rise;
    const f32 off = life < rise ? Mathf::ease_in_quad(life / rise, 0.0f, push.offset)
                                : Mathf::ease_in_quad((life - rise) / fall, push.offset, 0.0f);
    // Reading the transform back keeps the entity's current orientation; just the translation is
    // replaced.
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    m.set_translation(Vector3(anchor.x, anchor.y + off, anchor.z));
    game::SetEntityXform(entity, m);
}

void VanishFX::dump(u32 indent)
{
    char pad[128];
    make_indent(pad, indent);
    log::print_local("%sis_active : %s\n", pad, _is_active ? "yes" : "no");
}

void VanishFX::render(rhi::Handle list, cam::Camera& camera)
{
    const PartDrawOps& draw = part_draw_ops();
    const Vector3 right = camera.get_right();
    const f32 up[3] = {0.0f, 1.0f, 0.0f};
    const f32 x_axis[3] = {right.x, right.y, right.z};
    // These globals depend on the camera and not on an effect, so one setting before the loop
    // serves every part drawn.
    draw.set_global_param("TexProjection_Y", up, 3);
    draw.set_global_param("TexProjection_X", x_axis, 3);
    draw.set_global_param("UpVector", up, 3);
    const game::MeshPartOps& ops = game::mesh_part_ops();
    const MeshDrawOps skeletal{ops.skeletal_set_material_param, ops.skeletal_update_mesh_node,
                               ops.skeletal_pass_packets};
    const MeshDrawOps statics{ops.static_set_param, ops.static_update_mesh_node, ops.static_pass_packets};
    for (VanishFX& fx : VanishFXPool::active()) {
        // The pool also holds parts that have not been started, which have no meshes to draw yet.
        if (!fx._is_active)
            continue;
        draw_meshes(list, fx.skeletal_meshes, skeletal, fx);
        draw_meshes(list, fx.static_meshes, statics, fx);
    }
}

void VanishFX::reset_death_random()
{
    death_random().reset();
    death_random_made() = true;
}

} // namespace tarnel::drp
