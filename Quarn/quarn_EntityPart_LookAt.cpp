/*
 * Steers a blended motion so that an entity faces a target point. look_at stores the target and
 * sets the Active flag; from then on update turns the direction to the target into two blend
 * targets, moves the smoothed values toward them and hands the results to apply, which writes them
 * to the motion's nodes. init has to run first, since it finds the motion part and sets the desc
 * that update and apply read.
 */
#include "Quarn/quarn_EntityPart_LookAt.h"

#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"

#include <cmath>

namespace tarnel::quarn {

namespace {

// The first part of the class on the entity, when it is of that part type.
game::Handle look_at_find_part(game::Handle entity, const char* class_name, u32 type_code)
{
    game::Handle part = game::InvalidHandle;
    game::FindPartByClass(&part, entity, ShortName(class_name));
    // The lookup goes by class name, so the type code is compared as well before the handle is
    // used as that part type.
    return part != game::InvalidHandle && game::handle_type(part) == type_code ? part : game::InvalidHandle;
}

void report_missing_part(const char* expression, int line)
{
    if (core::report_assertion(expression, "", __FILE__, line, false))
        TARNEL_DEBUG_BREAK();
}

bool target_is_finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

LookAtPartClass& LookAtPartClass::instance()
{
    static LookAtPartClass the_class;
    return the_class;
}

void LookAtPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    const game::Handle entity = game::GetPartOwnerV(LookAtPartClass::Pool::handle_of(this));
    _mesh = look_at_find_part(entity, game::SkeletalMeshPart::ClassName, game::SkeletalMeshPart::TypeCode);
    if (_mesh == game::InvalidHandle)
        report_missing_part("_mesh.is_valid()", __LINE__);
    _motion = look_at_find_part(entity, game::KeyframedMotionPart::ClassName, game::KeyframedMotionPart::TypeCode);
    if (_motion == game::InvalidHandle)
        report_missing_part("_motion.is_valid()", __LINE__);
    _cfg = &desc;
    _flags &= u8(~Active);
    // Comes after _cfg and _motion are set, because apply reads both. The smoothed values below
    // start at the same 0.5, so the first turn begins from the pose shown here.
    apply(0.5f, 0.5f);
    _heading.set(0.5f, SmoothSpeed);
    _pitch.set(0.5f, SmoothSpeed);
}

f32 LookAtPart::blend(f32 angle, f32 min_angle, f32 max_angle)
{
    // Equal limits would make the range's width, the divisor, zero.
    if (!std::isfinite(min_angle) || !std::isfinite(max_angle) || min_angle == max_angle)
        return 0.5f;
    return Mathf::inverse_lerp(angle, min_angle, max_angle);
}

void LookAtPart::update(f32 dt)
{
    if (!is_active())
        return;
    Matrix4 w;
    game::GetEntityXform(&w, game::GetPartOwnerV(LookAtPartClass::Pool::handle_of(this)));
    const Vector3 eye = w.get_translation() + Vector3(0.0f, _cfg->pitch.vert_offset, 0.0f);
    const Vector3 d = Vector3::normalized_copy(_target_point - eye);
    // The dot product is the sine of the angle to the side, scaled by 90, and not the angle
    // itself. A level target 30 degrees to the side gives 90 * 0.5 = 45, which the range -180 to
    // 180 maps to (45 + 180) / 360 = 0.625.
    const f32 heading_angle = 90.0f * Vector3::dot(d, w.get_axis_x());
    const f32 pitch_angle = 90.0f * Vector3::dot(d, w.get_axis_y());
    // When the direction is unusable the earlier blend targets stay, and the smoothing below still
    // moves toward them.
    if (std::isfinite(heading_angle) && std::isfinite(pitch_angle)) {
        _heading.set_target(blend(heading_angle, _cfg->heading.min_angle, _cfg->heading.max_angle), 0.0f);
        _pitch.set_target(blend(pitch_angle, _cfg->pitch.min_angle, _cfg->pitch.max_angle), 0.0f);
    }
    // A step that is not finite would spoil the smoothed values for the frames after it too.
    if (std::isfinite(dt)) {
        _heading.update(dt);
        _pitch.update(dt);
    }
    apply(_heading.current, _pitch.current);
}

void LookAtPart::apply(f32 h, f32 p)
{
    if (_cfg == nullptr || _cfg->motion.is_empty() || _motion == game::InvalidHandle)
        return;
    game::KeyframedMotionPart::play_motion_blend(_motion, _cfg->motion, 0.0f);
    static const ShortName root("root"), down("heading-down"), up("heading-up");
    const i32 root_i = game::KeyframedMotionPart::find_node(_motion, root);
    const i32 down_i = game::KeyframedMotionPart::find_node(_motion, down);
    const i32 up_i = game::KeyframedMotionPart::find_node(_motion, up);
    // Checked before the first write, so the pose is never set in part.
    if (root_i < 0 || down_i < 0 || up_i < 0)
        return;
    // Both heading nodes take the same h, so the turn does not depend on the pitch blend.
    game::KeyframedMotionPart::set_node_param(_motion, u32(down_i), h);
    game::KeyframedMotionPart::set_node_param(_motion, u32(up_i), h);
    game::KeyframedMotionPart::set_node_param(_motion, u32(root_i), p);
}

void LookAtPart::look_at(game::Handle part, f32 x, f32 y, f32 z)
{
    LookAtPart* p = LookAtPartClass::resolve(part);
    if (p == nullptr)
        return;
    const Vector3 target(x, y, z);
    // Refused before anything is stored, so a bad point leaves the previous target and the Active
    // flag as they were.
    if (!target_is_finite(target))
        return;
    p->_target_point = target;
    p->_flags |= Active;
}

} // namespace tarnel::quarn
