/*
 * Measures a lane along x, then feeds enemies into one end of it at intervals until the planned
 * number is used up. start submits a sweep to each side and draws the count, speed and enemy type;
 * update waits for the player, then for both sweeps, and from then on runs slide on every call.
 * slide sends enemies and follows those already sent, and release gives an enemy its orders across
 * the lane.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlide5.h"

#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

EncounterSlide5::~EncounterSlide5()
{
    _left_probe.cancel();
    _right_probe.cancel();
}

void EncounterSlide5::start(game::Handle entity)
{
    begin(entity);
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _interval = var_number(entity, "enemy_interval", 7.0f);
    for (EncounterSlot& s : _enemy)
        s.clear();
    _spawned_count = 0;
    _state = EncounterState::Waiting;
    _planned_count = 3 + u32(_random.next_int(4));
    _spawn_timer = 0.0f;
    EncounterText candidates[2];
    candidates[0].set(entity, "enemy_type_1", "Squid-1");
    candidates[1].set(entity, "enemy_type_2", "Squid-1");
    _speed = 20.0f + _random.next_float(10.0f);
    _enemy_type = candidates[_random.next_int(2)];
    _left_probe.submit(_position, _position - Vector3(50.0f, 0.0f, 0.0f), 5.0f);
    _right_probe.submit(_position, _position + Vector3(50.0f, 0.0f, 0.0f), 5.0f);
}

void EncounterSlide5::update(f32 dt)
{
    switch (_state) {
    case EncounterState::Waiting:
        _spawn_timer = 0.0f;
        // The signed distance along z alone decides: with the encounter at z 500 and a range of
        // 200 it wakes once the player's z is above 300, however far to the side.
        if (_position.z - Behaviours::player_position().z < _encounter_range)
            _state = EncounterState::Entering;
        break;
    case EncounterState::Entering: {
        if (!_left_probe.ready() || !_right_probe.ready())
            break;
        // Each end is pulled in by 3 from its sweep's result: results at x -50 and 50 give a lane
        // from -47 to 47.
        const f32 lx = _left_probe.result_position().x + 3.0f;
        const f32 rx = _right_probe.result_position().x - 3.0f;
        _lane_start = Vector3(lx, _position.y, _position.z);
        _lane_end = Vector3(rx, _position.y, _position.z);
        Random& coin = lane_random();
        coin.ensure_seeded();
        if (coin.chance(0.5f)) {
            const Vector3 t = _lane_start;
            _lane_start = _lane_end;
            _lane_end = t;
        }
        _state = EncounterState::Following;
        slide(dt);
        break;
    }
    default: slide(dt); break;
    }
}

void EncounterSlide5::slide(f32 dt)
{
    watch(_enemy, _spawned_count, &game::IsEntityAlive);
    while (_spawned_count < _planned_count) {
        _spawn_timer -= dt;
        if (_spawn_timer >= 0.0f)
            break;
        // The slot is used up before the spawn is tried, so a failed enemy still counts towards
        // the planned number and the encounter can end.
        EncounterSlot& s = _enemy[_spawned_count++];
        // The interval is a distance, turned into time by the speed: 7 at speed 20 gives 0.35 s to
        // about 0.455 s, and faster enemies keep the same spacing.
        _spawn_timer = (_interval + _random.next_float(0.3f * _interval)) / _speed;
        const bool sent = bring_in(s, _enemy_type.text, _lane_start, {false, 100.0f, 1.3f, 0.0f}, [](EncounterSlot& e) {
            // The old weapons go first; after add_weapon this call would remove the new beam as
            // well, since both are "quarn.Weapon" parts.
            game::RemovePartsOfClass(e.enemy, ShortName("quarn.Weapon"));
            encounter::add_weapon(e.enemy, "r-gun--beam-p1");
        });
        if (sent)
            break;
    }
    // follow stands on the left so that it runs even while enemies are still to be sent; a moment
    // with none left to follow does not end the encounter before the last is sent.
    if (!follow(_enemy, _spawned_count) && _spawned_count == _planned_count)
        end();
}

bool EncounterSlide5::release(EncounterSlot& s)
{
    ops::call(&BehaviourOps::advance, s.movement, _lane_end - _lane_start, _speed);
    ops::call(&BehaviourOps::face_player, s.movement, 0.1f, 0.2f);
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    encounter::fire_burst(s.attack, 0.6f);
    return false;
}

} // namespace tarnel::vesk
