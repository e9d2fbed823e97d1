/*
 * Lifts a fresh pickup from its spawn point to a random height on a smootherstep curve. start
 * holds the pickup's own transform animation and tags the entity; update moves it until the time
 * is up, then undoes both and removes this behaviour. A "set_offset" event may change the target
 * height on the way.
 */
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

namespace {

void set_entity_position(game::Handle entity, const Vector3& p)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    m.set_translation(p);
    game::SetEntityXform(entity, m);
}

u32 invincible_tag()
{
    return game::ParseEntityTags("Invincible");
}

} // namespace

void PickupSpawn::start(game::Handle entity)
{
    _entity = entity;
    _xform_animation = find_part(entity, "XformAnimation");
    if (_xform_animation != game::InvalidHandle)
        game::XformAnimationPart::stop(_xform_animation);
    // Start and target share x and z, so the rise is purely vertical: 12 to 15 units in 0.7 to
    // 0.85 seconds.
    _rise_start = _rise_target = entity_position(entity);
    _rise_target.y += start_random().range(12.0f, 15.0f);
    _rise_duration = start_random().range(0.7f, 0.85f);
    _elapsed = 0.0f;
    game::AddEntityTags(entity, invincible_tag());
}

void PickupSpawn::update(f32 dt)
{
    _elapsed += dt;
    if (_elapsed < _rise_duration) {
        const f32 t = _elapsed / _rise_duration;
        set_entity_position(_entity, Vector3(Mathf::smootherstep_lerp(t, _rise_start.x, _rise_target.x),
                                             Mathf::smootherstep_lerp(t, _rise_start.y, _rise_target.y),
                                             Mathf::smootherstep_lerp(t, _rise_start.z, _rise_target.z)));
        return;
    }
    // Lands exactly on the target, since the last step of the curve falls short of it.
    set_entity_position(_entity, _rise_target);
    if (_xform_animation != game::InvalidHandle) {
        game::XformAnimationPart::restart(_xform_animation);
        game::XformAnimationPart::play(_xform_animation);
    }
    game::RemoveEntityTags(_entity, invincible_tag());
    // Must stay last: this removes the part the behaviour itself belongs to.
    game::RemovePart(_entity, part_handle());
}

void PickupSpawn::on_event(const game::Event& event)
{
    static const ShortName SetOffset("set_offset");
    if (!(event.id == SetOffset))
        return;
    const f32 o = var_number(_entity, "offset", 0.0f);
    // Measured from the start point, not the current height, so an offset of 8 gives a target 8 to
    // 10 above it. The elapsed time is kept, and the next update continues on the new curve.
    _rise_target.y = _rise_start.y + offset_random().range(o, 1.25f * o);
}

} // namespace tarnel::vesk
