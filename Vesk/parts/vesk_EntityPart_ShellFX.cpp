// The shell effect part: starting, ageing and drawing the glow.
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"

#include "Core/da/da_Reflect.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"

namespace tarnel::vesk {

// Desc has no members to list, so nothing is added; the cast only keeps the unused parameter from
// raising a warning.
void ShellFXPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    (void)t;
}

void ShellFXPart::Desc::register_types()
{
    da::register_types<Desc>();
}

ShellFXPartClass& ShellFXPartClass::instance()
{
    // Built on the first call and never deleted, so the class object is still there for code that
    // runs while the program exits.
    static ShellFXPartClass* made = new ShellFXPartClass();
    return *made;
}

void ShellFXPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    // Only the address is kept, so the description must outlive the part.
    _desc = &desc;
    _active = false;
}

void ShellFXPart::start(game::Handle part, const Color& color, f32 duration)
{
    ShellFXPart* p = ShellFXPartClass::resolve(part);
    if (p == nullptr)
        return;
    // Written as a negated comparison so that a NaN duration is refused as well as zero and
    // negative ones. intensity() divides by the duration and relies on this test.
    if (!(duration > 0.0f)) {
        log::warning(Channel, "a shell effect of %g s is refused: its duration must be above 0\n", double(duration));
        return;
    }
    const game::Handle owner = game::GetPartOwnerV(part);
    game::FindPartByClass(&p->_meshes[0], owner, ShortName("SkeletalMesh"));
    p->_mesh_count = p->_meshes[0] != game::InvalidHandle ? 1 : 0;
    p->_color = color;
    p->_duration = duration;
    p->_owner = owner;
    p->_elapsed = 0.0f;
    p->_active = true;
    // Clearing the flag on a restart too gives the new run its own first draw at full intensity
    // before it ages.
    p->_shown = false;
}

void ShellFXPart::update(f32 dt)
{
    // The effect ages from its first draw: a frame as long as the effect still shows it once,
    // at full intensity.
    if (!_shown)
        return;
    // With a duration of 0.5 and steps of 0.2 the updates after the first draw reach 0.2, 0.4 and
    // 0.6; the third one ends the effect.
    _elapsed += dt;
    if (!(_elapsed < _duration))
        _active = false;
}

f32 ShellFXPart::intensity() const
{
    // The argument runs from 1 down to 0 as time passes. A quarter of the way through it is 0.75,
    // which the smootherstep curve turns into about 0.90, so the glow fades slowly at first. Call
    // it only after a start has been accepted: before that the duration is 0 and the division has
    // no meaning.
    return Mathf::smootherstep_lerp(1.0f - _elapsed / _duration, 0.0f, 1.0f);
}

void ShellFXPart::dump(u32 indent)
{
    char pad[128];
    drp::make_indent(pad, indent);
    log::print_local("%sis_active : %s\n", pad, _active ? "yes" : "no");
}

void ShellFXPart::apply_all(rhi::Handle list)
{
    static const ShortName intensity_name("Shell_Intensity");
    static const ShortName color_name("Shell_Color");
    static const ShortName offset_name("Shell_Offset");
    static const ShortName pass("shell");
    const game::MeshPartOps& ops = game::mesh_part_ops();
    for (ShellFXPart& fx : ShellFXPool::active()) {
        if (!fx._active)
            continue;
        // Set before the meshes are looked at, so an effect whose owner has no mesh, or whose mesh
        // is gone, still ages and ends.
        fx._shown = true;
        const f32 i = fx.intensity();
        const f32 value[4] = {i, 0.0f, 0.0f, 0.0f};
        const f32 offset[4] = {OffsetScale * i, 0.0f, 0.0f, 0.0f};
        const f32 color[4] = {fx._color.r(), fx._color.g(), fx._color.b(), fx._color.a()};
        for (i32 m = 0; m < fx._mesh_count && m < 2; ++m) {
            const game::Handle mesh = fx._meshes[m];
            // A mesh part destroyed since the start has left the owner table.
            if (game::GetPartOwnerV(mesh) == game::InvalidHandle)
                continue;
            // Each operation may be unset and is tested on its own, so a missing one skips just
            // its step. The parameters go in before the node is refreshed and the packets are
            // fetched.
            if (ops.skeletal_set_material_param != nullptr) {
                ops.skeletal_set_material_param(mesh, intensity_name, value);
                ops.skeletal_set_material_param(mesh, color_name, color);
                ops.skeletal_set_material_param(mesh, offset_name, offset);
            }
            if (ops.skeletal_update_mesh_node != nullptr)
                ops.skeletal_update_mesh_node(mesh);
            if (ops.skeletal_pass_packets != nullptr) {
                const game::PassPackets p = ops.skeletal_pass_packets(mesh, pass);
                drp::part_draw_ops().submit(list, p.first, p.count);
            }
        }
    }
}

} // namespace tarnel::vesk
