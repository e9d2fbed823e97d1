/*
 * Stages a fight with a few guardians that drop in from high above and then switch between two
 * attacks by their sideways distance from the player. The trigger wakes the encounter, and the
 * following update spawns all guardians in one pass. Each then goes from Descending to Fighting,
 * where command runs on every update but gives orders on a change of mode alone. The encounter
 * kills its own entity when no guardian is left or when Behaviours::is_active() turns false.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterGuardian.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>

namespace tarnel::vesk {

void EncounterGuardian::start(game::Handle entity)
{
    begin(entity);
    arm_by_time(entity);
    _guardian_type = ShortName("Demon19G");
    var_short_name(entity, "guardian_type", &_guardian_type);
    _guardian_count = var_count(entity, "guardian_count", 2);
    // The test includes equality, so the count stays at least one below the array size.
    if (_guardian_count >= SlotCount) {
        report_requirement("_guardian_count < (sizeof(_guardian)/sizeof(_guardian[0]))");
        log::warning(BehaviourChannel, "guardian_count %u takes %u\n", _guardian_count, SlotCount - 1);
        _guardian_count = SlotCount - 1;
    }
    _guardian_hp = var_count(entity, "guardian_hp", 10);
    if (_guardian_hp == 0) {
        report_requirement("_guardian_hp > 0");
        _guardian_hp = 10;
    }
    for (u32 i = 0; i < _guardian_count; ++i) {
        Guardian& g = _guardian[i];
        g.unit.clear();
        g.strong_attack = game::InvalidHandle;
        g.step = Step::Spawn;
        g.spawned = false;
        g.attack_mode = Mode::None;
    }
    _spawned_count = 0;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    // The length of the y axis is the entity's vertical scale and serves as the height of the
    // fight's band: position 50 and length 40 give 30 to 70.
    const f32 s = m.get_axis_y().length();
    _height_min = _position.y - 0.5f * s;
    _height_max = _position.y + 0.5f * s;
    _drop_height = 200.0f;
}

void EncounterGuardian::spawn_guardian(u32 i)
{
    Guardian& g = _guardian[i];
    const Vector3 p = Behaviours::player_position();
    // The formation shifts towards the player by at most 20: with the encounter at x 100, a player
    // at 150 centres it on 120.
    const f32 x = _position.x + Mathf::clamp(p.x - _position.x, -20.0f, 20.0f);
    const f32 sign = (i & 1) == 0 ? 1.0f : -1.0f;
    // Even indices go to +x and odd ones to -x, each further out: the offsets are 17.5, -35 and
    // 52.5 for the first three.
    g.slot_position = Vector3(x + sign * f32(i + 1) * 0.5f * 35.0f, Mathf::max(p.y, _height_min), _position.z);
    if (_guardian_count == 3 && i == 1)
        g.slot_position.y = Mathf::max(p.y + 35.0f, _height_min + 35.0f);
    // Marked and counted before the spawn can fail. A failed slot is therefore not tried again,
    // and _spawned_count still reaches _guardian_count, which update needs before it can end the
    // encounter.
    g.spawned = true;
    g.step = Step::Descending;
    ++_spawned_count;

    // Spawned in the encounter's own frame, high above its slot; taken over as it is.
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    m.set_translation(g.slot_position + Vector3(0.0f, _drop_height, 0.0f));
    EncounterSlot& u = g.unit;
    u.clear();
    game::SpawnEntityAt(&u.enemy, _guardian_type, m);
    if (!arm_guardian(g)) {
        // The strong attack lives in Guardian and not in the slot, so discarding the slot does not
        // reset this handle.
        g.strong_attack = game::InvalidHandle;
        u.discard();
        return;
    }
    ops::call(&BehaviourOps::lock_z, u.movement, _position.z);
    ops::call(&BehaviourOps::set_height_range, u.movement, _height_min, _height_max);
    ops::call(&BehaviourOps::face_forward, u.movement, 0.3f);
    // The last value is the random spread on top of the duration, so the drop takes 1.5 to 1.8.
    const EncounterEntrance drop{false, _drop_height, 1.5f, 1.8f - 1.5f};
    if (!encounter_enter(u, g.slot_position, drop, entrance_duration(drop))) {
        g.strong_attack = game::InvalidHandle;
        return;
    }
    encounter_announce("vesk.BossAppearing", u.enemy);
}

// Gives the guardian two attack parts, each tied to its own weapon and barrel, so command can stop
// one and start the other. Movement and health are both checked before returning, so that each
// missing part gets its own report. False means that the caller must discard the unit.
bool EncounterGuardian::arm_guardian(Guardian& g)
{
    EncounterSlot& u = g.unit;
    u.movement = u.enemy != game::InvalidHandle ? find_part(u.enemy, "vesk.Movement") : game::InvalidHandle;
    const game::Handle hp = u.enemy != game::InvalidHandle ? find_part(u.enemy, "quarn.Health") : game::InvalidHandle;
    if (u.movement == game::InvalidHandle)
        report_requirement("g->movement.is_valid()");
    if (hp == game::InvalidHandle)
        report_requirement("hp.is_valid()");
    if (u.movement == game::InvalidHandle || hp == game::InvalidHandle)
        return false;
    ops::call(&BehaviourOps::set_max_hp, hp, i32(_guardian_hp));

    const ShortName attack_class("vesk.Attack");
    game::AddPart(&g.strong_attack, u.enemy, attack_class, Behaviours::default_attack_prototype());
    game::AddPart(&u.attack, u.enemy, attack_class, Behaviours::default_attack_prototype());
    const game::Handle strong_weapon = encounter::add_weapon(u.enemy, "r-launcher--rocket-e4");
    const game::Handle fast_weapon = encounter::add_weapon(u.enemy, "r-vulcan--ball-s1");
    if (g.strong_attack == game::InvalidHandle || u.attack == game::InvalidHandle ||
        strong_weapon == game::InvalidHandle || fast_weapon == game::InvalidHandle) {
        log::error(BehaviourChannel, "guardian \"%s\" could not be armed, it gets no orders\n", _guardian_type.c_str());
        return false;
    }
    ops::call(&BehaviourOps::set_barrels, strong_weapon, "shot_strong", 1);
    ops::call(&BehaviourOps::set_barrels, fast_weapon, "shot_fast", 1);
    ops::call(&BehaviourOps::set_weapon, g.strong_attack, strong_weapon);
    ops::call(&BehaviourOps::set_weapon, u.attack, fast_weapon);
    return true;
}

void EncounterGuardian::command(Guardian& g)
{
    EncounterSlot& u = g.unit;
    const Vector3 gp = entity_position(u.enemy);
    const f32 dx = std::fabs(gp.x - Behaviours::player_position().x);
    // Between 20 and 30 the guardian keeps its mode.
    const Mode mode = dx < 20.0f ? Mode::Near : (dx > 30.0f ? Mode::Far : g.attack_mode);
    if (mode == g.attack_mode)
        return;
    // The old mode's attack and movement stop before the new orders; None has nothing to stop.
    if (g.attack_mode == Mode::Near || g.attack_mode == Mode::Far) {
        ops::call(&BehaviourOps::stop_fire, g.attack_mode == Mode::Near ? u.attack : g.strong_attack);
        ops::call(&BehaviourOps::stop, u.movement);
        ops::call(&BehaviourOps::face_forward, u.movement, 0.3f);
    }
    if (mode == Mode::Near) {
        encounter::fire_auto(u.attack, 0.9f, 0.2f);
        ops::call(&BehaviourOps::evade_player, u.movement, 20.0f, 5.0f);
        ops::call(&BehaviourOps::face_player_level, u.movement, 0.13f);
    } else if (mode == Mode::Far) {
        Vector3 t = gp;
        const f32 d = _random.range(20.0f, 30.0f);
        // Measured from the slot's height and not the current one, so repeated changes of mode do
        // not add up. Slot height 50 and a draw of 25 give 75 or 25. The move is ordered once per
        // change to Far.
        t.y = (_random.next_int(65535) & 1) == 0 ? g.slot_position.y + d : g.slot_position.y - d;
        encounter::fire_single(g.strong_attack, 0.9f, 0.3f);
        // No arrival token is requested, as nothing waits for the end of this move.
        ops::call(&BehaviourOps::move_to, u.movement, t, _random.range(10.0f, 15.0f),
                  static_cast<game::Handle*>(nullptr));
        ops::call(&BehaviourOps::face_player, u.movement, 0.1f, 0.3f);
    }
    g.attack_mode = mode;
}

void EncounterGuardian::update(f32 dt)
{
    (void)dt;
    if (asleep()) {
        // Called for its effect on the trigger that asleep reads; the result is not needed.
        wakes_now(); // the guardians spawn in the update after waking
        return;
    }
    if (!Behaviours::is_active()) {
        for (u32 i = 0; i < _guardian_count; ++i) {
            if (_guardian[i].strong_attack != game::InvalidHandle)
                ops::call(&BehaviourOps::stop_fire, _guardian[i].strong_attack);
            if (_guardian[i].unit.attack != game::InvalidHandle)
                ops::call(&BehaviourOps::stop_fire, _guardian[i].unit.attack);
        }
        end();
        return;
    }
    u32 alive = 0;
    for (u32 i = 0; i < _guardian_count; ++i) {
        Guardian& g = _guardian[i];
        EncounterSlot& u = g.unit;
        // During the spawning pass the count is still short when each slot gets here, so lost
        // guardians are looked for from the next update on.
        if (_spawned_count == _guardian_count && u.enemy != game::InvalidHandle &&
            !Behaviours::is_entity_active(u.enemy)) {
            u.clear();
            g.strong_attack = game::InvalidHandle;
        }
        // A spawned slot without an enemy is lost or failed; skipping it keeps command from
        // reading the position of an invalid handle.
        if (g.spawned && u.enemy == game::InvalidHandle)
            continue;
        switch (g.step) {
        case Step::Spawn: spawn_guardian(i); break;
        case Step::Descending:
            if (u.arrived()) {
                g.step = Step::Fighting;
                encounter_announce("vesk.BossAppeared", _entity);
            }
            break;
        default: command(g); break;
        }
        // Counted after the step, so a guardian spawned in this very pass already keeps the
        // encounter going.
        if (u.enemy != game::InvalidHandle)
            ++alive;
    }
    // With a guardian count of 0 both conditions hold at once, and the encounter ends in the first
    // update after waking.
    if (_spawned_count == _guardian_count && alive == 0)
        end();
}

} // namespace tarnel::vesk
