/*
 * Gives behaviours two things to poll: a time-to-reach test that fires once per arm(), and a swept
 * collision query that is submitted now and answered later through its request. A caller submits,
 * waits for ready() and then reads result_position().
 */
#include "Vesk/behaviours/vesk_BehaviourProbes.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>

namespace tarnel::vesk {

void ActivationTrigger::arm(game::Handle entity, f32 activation_time)
{
    TARNEL_ASSERT(activation_time > Mathf::Epsilon);
    _activation_time = activation_time;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _position = m.get_translation();
    _fired = false;
}

bool ActivationTrigger::check()
{
    if (_fired)
        return false;
    const f32 d = Behaviours::distance_to_player_z(_position);
    const f32 v = Behaviours::player_vector().z;
    // At distance 28 and speed 20 the time is 1.4, which fires for an activation time of 1.5. The
    // speed is tested first, so a standing player causes no division by zero.
    if (v > 1e-6f && d / v < _activation_time) {
        _fired = true;
        return true;
    }
    return false;
}

void CollisionProbe::submit(const Vector3& from, const Vector3& to, f32 radius)
{
    // The queue is handed a pointer to this one request, so an earlier submission is withdrawn
    // before the fields are rewritten.
    cancel();
    if (!_configured) {
        request.query.group_mask = da::TagSet::parse("CollisionGroup", "world");
        _configured = true;
    }
    Matrix4 start = Matrix4::scaling(radius, radius, radius);
    start.set_translation(from);
    Matrix4 end = Matrix4::scaling(radius, radius, radius);
    end.set_translation(to);
    request.query.from = start;
    request.query.to = end;
    request.done = false;
    request.hit = false;
    ops::call(&BehaviourOps::submit, &request);
    _end = to;
    _submitted = true;
}

void CollisionProbe::cancel()
{
    if (_submitted)
        ops::call(&BehaviourOps::cancel, &request);
}

bool CollisionProbe::ready() const
{
    return _configured && _submitted && request.done;
}

Vector3 CollisionProbe::result_position() const
{
    // A sweep that hit nothing answers with its end point, so callers get a usable position either
    // way.
    return request.hit ? request.result.point : _end;
}

} // namespace tarnel::vesk
