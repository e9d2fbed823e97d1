/*
 * Stateless helpers for the player's time of arrival, grounding and spawning; each one works from
 * its arguments and the engine's current state.
 */
#include "Vesk/behaviours/turrets/vesk_BehaviourTurretSteps.h"

#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk::turret {

bool time_to_reach(const Vector3& point, f32* out)
{
    const f32 v = Behaviours::player_vector().z;
    // The negated test refuses a NaN speed too, and *out is then left unwritten.
    if (!(v > 1e-6f))
        return false;
    *out = Behaviours::distance_to_player_z(point) / v;
    return true;
}

Vector3 place_on_ground(game::Handle entity, f32 lift)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    Vector3 p = ops::ground_point(m.get_translation(), 5.0f);
    // The lift is added after grounding, so the answered point includes it.
    p.y += lift;
    m.set_translation(p);
    game::SetEntityXform(entity, m);
    return p;
}

game::Handle spawn_at(const ShortName& type, const Matrix4& m)
{
    game::Handle e = game::InvalidHandle;
    if (type.c_str()[0] != 0)
        game::SpawnEntityAt(&e, type, m);
    return e;
}

} // namespace tarnel::vesk::turret
