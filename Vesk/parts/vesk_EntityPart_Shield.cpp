// The shield part: dressing the mesh at creation and the reflection flash.
#include "Vesk/parts/vesk_EntityPart_Shield.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"

namespace tarnel::vesk {

namespace {

// The flash's pulse written with the single-precision constant the flash was tuned with.
constexpr f32 FlashPi = 3.141592f;

// Passes the colour as four floats in r, g, b, a order and does nothing when the operation is not
// set. It does not test the handle; both callers do that first.
void set_mesh_color(game::Handle mesh, const char* name, const Color& c)
{
    const game::MeshPartOps& ops = game::mesh_part_ops();
    const f32 value[4] = {c.r(), c.g(), c.b(), c.a()};
    if (ops.static_set_param != nullptr)
        ops.static_set_param(mesh, ShortName(name), value);
}

} // namespace

ShieldPartClass& ShieldPartClass::instance()
{
    static ShieldPartClass* made = new ShieldPartClass();
    return *made;
}

// Writes a pure scaling matrix as the mesh's local transform, so the value is absolute: repeated
// calls do not multiply up, and a rotation or offset set there before is replaced.
void ShieldPart::set_scale(f32 s) const
{
    const game::MeshPartOps& ops = game::mesh_part_ops();
    if (_mesh != game::InvalidHandle && ops.static_set_local_xform != nullptr)
        ops.static_set_local_xform(_mesh, Matrix4::scaling(s, s, s));
}

void ShieldPart::set_color1(const Color& c) const
{
    if (_mesh != game::InvalidHandle)
        set_mesh_color(_mesh, "Color1", c);
}

void ShieldPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    _desc = &desc;
    _is_active = false;
    // The part finds its owner through its own pool handle, so init works only on a part that
    // lives in ShieldPool.
    const game::Handle owner = game::GetPartOwnerV(ShieldPool::handle_of(this));
    game::FindPartByClass(&_mesh, owner, ShortName("StaticMesh"));
    game::FindPartByClass(&_player_ctrl, owner, ShortName("vesk.FlyCtrl"));
    if (_player_ctrl == game::InvalidHandle)
        core::report_assertion("_player_ctrl.is_valid()", "", __FILE__, __LINE__, false);
    // Has to follow the mesh lookup, because set_scale does nothing while _mesh is invalid.
    set_scale(desc.size);
    if (_mesh != game::InvalidHandle) {
        const game::MeshPartOps& ops = game::mesh_part_ops();
        const f32 tex_size[4] = {TexSize, 0.0f, 0.0f, 0.0f};
        if (ops.static_set_param != nullptr)
            ops.static_set_param(_mesh, ShortName("TexSize"), tex_size);
        set_mesh_color(_mesh, "Color1", Color(desc.color1));
        set_mesh_color(_mesh, "Color2", Color(desc.color2));
    }
    _is_reflecting = false;
}

void ShieldPart::update(f32 dt)
{
    if (!_is_active)
        return;
    _active_time += dt;
    if (!_is_reflecting)
        return;
    _reflection_time += dt;
    // The time is advanced before this test, so a first step of 0.15 s or more shows no pulse and
    // goes straight to the restoring lines below.
    if (_reflection_time < FlashDuration) {
        // The phase rises from 0 to 1 at 0.075 s and falls back toward 0 at 0.15 s. FlashPi lies
        // just below pi, so the sine does not turn negative at the end.
        const f32 phase = Mathf::sin(_reflection_time / FlashDuration * FlashPi);
        // The scale follows the square of the phase while the colour follows the phase itself. At
        // 0.0375 s the phase is about 0.71: the colour has gone 71% of the way, the scale only
        // about half.
        const f32 k = Mathf::ease_in_quad(phase, 1.0f, _reflection_scale);
        // Blending starts from the description's colour on each step, not from the last colour
        // shown, so no error builds up over the flash.
        const Color base(_desc->color1);
        const Vector4 c = Vector4::lerp_clamped(
            Vector4(base.r(), base.g(), base.b(), base.a()),
            Vector4(_reflection_color.r(), _reflection_color.g(), _reflection_color.b(), _reflection_color.a()), phase);
        set_color1(Color(c.x, c.y, c.z, c.w));
        set_scale(_desc->size * k);
        return;
    }
    // The last step of a pulse seldom lands exactly on phase 0, so the description's colour and
    // size are written once more, and the cleared flag keeps this from repeating.
    _is_reflecting = false;
    set_color1(Color(_desc->color1));
    set_scale(_desc->size);
}

void ShieldPart::dump(u32 indent)
{
    char pad[128];
    drp::make_indent(pad, indent);
    log::print_local("%sis_active : %s\n", pad, _is_active ? "yes" : "no");
}

// A call during a flash restarts it from time 0 with the new values. The peak is a factor on the
// description's size: size 2 with a peak of 1.5 swells to 3.
void ShieldPart::start_flash_for_test(game::Handle part, const Color& color, f32 peak_scale)
{
    ShieldPart* p = ShieldPartClass::resolve(part);
    if (p == nullptr)
        return;
    p->_is_active = true;
    p->_active_time = 0.0f;
    p->_reflection_color = color;
    p->_reflection_scale = peak_scale;
    p->_reflection_time = 0.0f;
    p->_is_reflecting = true;
}

} // namespace tarnel::vesk
