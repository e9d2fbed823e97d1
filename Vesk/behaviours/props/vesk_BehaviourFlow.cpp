/*
 * Drags an entity along behind the player and keeps its attract effector bent toward the player.
 * start finds the effector and aims once; each update then moves the entity, advances the
 * direction blend and aims again. The order matters, because aim reads the entity's transform back
 * and hands the blend's current value to the effector.
 */
#include "Vesk/behaviours/props/vesk_BehaviourFlow.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

void Flow::start(game::Handle entity)
{
    _entity = entity;
    _attractor = nullptr;
    const game::Handle vfx = find_part(entity, "VisualFX");
    if (vfx == game::InvalidHandle) {
        report_requirement("vfx.is_valid()");
    } else {
        vfx::Effector* e = ops::call_or<vfx::Effector*>(nullptr, &BehaviourOps::effector, vfx, 0u, 0u);
        if (e != nullptr && std::strcmp(e->type_name(), vfx::AttractEffector::TypeName) == 0)
            _attractor = static_cast<vfx::AttractEffector*>(e);
        else
            report_requirement("_eff_attract != vfx::InvalidHandle");
    }
    // Cleared before aim, so that this first aim resets the blend and later ones only move its
    // target.
    _initialised = false;
    aim();
}

void Flow::update(f32 dt)
{
    Matrix4 w;
    game::GetEntityXform(&w, _entity);
    const f32 behind = Behaviours::player_position().z - w.get_translation().z;
    // Only the excess over 8 is added: with the player at z 100 and the entity at 85, behind is 15
    // and the entity moves 7, to 92. An entity nearer than that, or ahead, stays put.
    if (behind > 8.0f)
        w.translate(0.0f, 0.0f, behind - 8.0f);
    game::SetEntityXform(_entity, w);
    _midpoint_direction.update(dt);
    aim();
}

void Flow::aim()
{
    Matrix4 w;
    game::GetEntityXform(&w, _entity);
    const Vector3 d = w.get_translation() - Behaviours::flow_socket_matrix().get_translation();
    const f32 length = d.length();
    Vector3 n = Vector3::normalized_copy(d);
    if (n.y < 0.0f) {
        // Below the socket: the stream rises out of the player first.
        n.y = 0.5f;
        n.x = 0.5f * f32(Mathf::sign(n.x));
        vfx::AttractEffector::set_midpoint(_attractor, 0.5f, 0.8f * length);
        vfx::AttractEffector::set_endpoint_offset(_attractor, 0.25f * length);
        vfx::AttractEffector::set_endpoint_direction(_attractor, n);
    } else {
        // Keeps at least 0.2 of sideways lean, so the stream does not bend in a nearly vertical
        // plane. n is not normalized again afterwards.
        if (std::fabs(n.x) < 0.2f)
            n.x = 0.2f * f32(Mathf::sign(n.x));
        vfx::AttractEffector::set_endpoint_direction(_attractor, Vector3(0.0f, 1.0f, 0.0f));
        vfx::AttractEffector::set_endpoint_offset(_attractor, 0.25f * length);
    }
    if (_initialised) {
        _midpoint_direction.set_target(n, 0.0f);
    } else {
        _midpoint_direction.reset(n, 0.5f);
        _initialised = true;
    }
    const Matrix4 player = Behaviours::player_matrix();
    vfx::AttractEffector::set_target(_attractor, player.get_translation(), player.get_axis_y());
    vfx::AttractEffector::set_midpoint_direction(_attractor, _midpoint_direction.current);
}

} // namespace tarnel::vesk
