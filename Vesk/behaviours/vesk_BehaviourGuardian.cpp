/*
 * Runs a boss fight as two step machines, a combat cycle and a bombing run, of which one advances
 * per update. The first update builds weapons and attacks and looks up the movement and health
 * parts; after that the steps just issue commands to those parts and wait. Waits end either on a
 * countdown timer or on an arrival token that a movement command fills in, and both machines share
 * that one timer and one token. Falling health switches combat to bombing, and the end of the
 * bombing run switches back to the start of the combat cycle.
 */
#include "Vesk/behaviours/vesk_BehaviourGuardian.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

namespace {

// Resolves the prototype name to a uid first, with -1 as the fallback, so a failed lookup takes
// the same path as an unknown name: logged, and an invalid handle returned. The caller goes on
// with that handle, which means the attack part is still added without a weapon.
game::Handle add_weapon(game::Handle entity, const char* name, const char* socket)
{
    const i32 uid = ops::call_or(-1, &BehaviourOps::find_weapon_prototype, core::hash_string(name));
    if (uid < 0) {
        log::error(BehaviourChannel, "no weapon prototype \"%s\", the guardian goes without\n", name);
        return game::InvalidHandle;
    }
    game::Handle part = game::InvalidHandle;
    game::AddPart(&part, entity, ShortName("quarn.Weapon"), u32(uid));
    if (part != game::InvalidHandle)
        ops::call(&BehaviourOps::set_barrels, part, socket, 1);
    return part;
}

game::Handle add_attack(game::Handle entity, game::Handle weapon)
{
    const u32 uid = Behaviours::default_attack_prototype();
    if (uid == InvalidDescUid)
        return game::InvalidHandle;
    game::Handle part = game::InvalidHandle;
    game::AddPart(&part, entity, ShortName("vesk.Attack"), uid);
    if (part != game::InvalidHandle)
        ops::call(&BehaviourOps::set_weapon, part, weapon);
    return part;
}

// The lurk's centre: the guardian's place, moved sideways as far as it takes for the whole box
// (radius to either side) to lie within the corridor the mount flies at the player's place, the
// corridor's middle where it is narrower than the box. A centre kept at the guardian's place
// would let it wander one lurk after the other until no mount could line up with it.
Vector3 lurk_centre(const Vector3& at, f32 radius)
{
    // With limits -50 and 50 and a radius of 20, the centre may lie from -30 to 30, so a guardian
    // at x = 45 lurks around 30. With limits -10 and 10 the bounds cross (10 > -10) and the
    // middle, 0, is taken. Without limits the place is returned unchanged.
    Vector3 c = at;
    f32 x[2] = {0.0f, 0.0f};
    if (!ops::call_or(false, &BehaviourOps::world_limit_at, Behaviours::player_position(), x))
        return c;
    const f32 lo = x[0] + radius, hi = x[1] - radius;
    c.x = lo > hi ? 0.5f * (x[0] + x[1]) : Mathf::clamp(c.x, lo, hi);
    return c;
}

// Equal low and high bounds leave no room for variation, so the firing rhythm is the same each
// time.
AttackTiming fixed_timing(f32 active, f32 pause)
{
    AttackTiming t;
    t.active_lo = t.active_hi = active;
    t.pause_lo = t.pause_hi = pause;
    return t;
}

} // namespace

Guardian::~Guardian()
{
    release_arrival();
}

// Resetting the handle makes a second call harmless. It has to run before a movement command is
// given &_arrival, or the reference still held would be overwritten and never released.
void Guardian::release_arrival()
{
    if (_arrival != game::InvalidHandle) {
        game::ReleaseBehaviourEvent(_arrival);
        _arrival = game::InvalidHandle;
    }
}

// True once per movement: success gives up the token, so the next call finds none and returns
// false. A step that waits on this must therefore change state in the same update.
bool Guardian::arrived()
{
    if (_arrival == game::InvalidHandle || !game::ReleaseBehaviourEventRefCheck(_arrival))
        return false;
    release_arrival();
    return true;
}

// Listeners may kill the entity in response, so the result tells whether it is still alive after
// the broadcast.
bool Guardian::announce(const char* name)
{
    game::Event e(name);
    e.add_object_prop(core::hash_string("entity"), "entity", _entity);
    game::World::instance().listeners().notify(e);
    return game::IsEntityAlive(_entity);
}

// Records state and defers the part work to the first update through _setup_pending. The start
// position becomes _home, the point the first descent ends on and the reference for heights and
// mine targets.
void Guardian::start(game::Handle entity)
{
    _entity = entity;
    _setup_pending = true;
    _combat = CombatStep::HideAbove;
    _appeared = false;
    _random.seed(u32(entity));
    _home = entity_position(entity);
    _appear_height = 200.0f;
    _rocket_volley_duration = var_number(entity, "rocket_volley_duration", 1.0f);
}

// Each weapon is added before its attack, since the attack is bound to the weapon's handle. A
// missing movement or health part is reported here, once; update then returns early each time and
// the guardian stays idle.
void Guardian::setup()
{
    const char* strong = var_text(_entity, "strong_weapon_uid", "r-launcher--rocket-e4");
    const char* fast = var_text(_entity, "fast_weapon_uid", "r-vulcan--ball-s1");
    const game::Handle strong_weapon = add_weapon(_entity, strong, "shot_strong");
    const game::Handle fast_weapon = add_weapon(_entity, fast, "shot_fast");
    _strong_attack = add_attack(_entity, strong_weapon);
    _fast_attack = add_attack(_entity, fast_weapon);

    _movement = find_part(_entity, "vesk.Movement");
    if (_movement == game::InvalidHandle)
        report_requirement("_movement.is_valid()");
    _health = find_part(_entity, "quarn.Health");
    if (_health == game::InvalidHandle)
        report_requirement("_hp.is_valid()");

    // Height limits are relative to the path height at _home, so _h0 is kept for the bombing run,
    // which widens the range and later restores it.
    _h0 = ops::path_height_at(_home);
    ops::call(&BehaviourOps::lock_z, _movement, _home.z);
    ops::call(&BehaviourOps::set_height_range, _movement, _h0 + 30.0f, _h0 + 120.0f);

    _bombing_count = var_count(_entity, "bombing_count", 0);
    if (_bombing_count > MaxBombings) {
        log::warning(BehaviourChannel, "bombing_count %u is above %u, taking %u\n", _bombing_count, MaxBombings,
                     MaxBombings);
        _bombing_count = MaxBombings;
    }
    if (_bombing_count > 0) {
        const i64 m = ops::call_or(0, &BehaviourOps::max_hp, _health);
        // Splits full health into equal parts, lowest threshold first: 100 health and 3 bombings
        // give 25, 50 and 75. The 64-bit product keeps large health values from overflowing before
        // the division.
        for (u32 i = 0; i < _bombing_count; ++i)
            _bombing_thresholds[i] = i32(i64(i + 1) * m / i64(_bombing_count + 1));
        _bombing_interval = var_number(_entity, "bombing_interval", 1.0f);
    }
    _setup_pending = false;
    _mode = Mode::Combat;
    _combat = CombatStep::HideAbove;
    _volleys = 0;
    _last_health = ops::call_or(0, &BehaviourOps::hp, _health);
}

void Guardian::update(f32 dt)
{
    if (_setup_pending)
        setup();
    if (_movement == game::InvalidHandle || _health == game::InvalidHandle)
        return;
    // The attacks are parts of their own, so they are told to cease fire before this behaviour
    // removes itself. Nothing may follow the removal but the return.
    if (!Behaviours::is_active()) {
        ops::call(&BehaviourOps::stop_fire, _strong_attack);
        ops::call(&BehaviourOps::stop_fire, _fast_attack);
        game::RemovePart(_entity, part_handle());
        return;
    }
    // Before its appearance a hit is only remembered: the crossing shows once it has appeared.
    if (_bombing_count > 0 && _appeared) {
        const i32 h = ops::call_or(0, &BehaviourOps::hp, _health);
        for (u32 i = 0; i < _bombing_count; ++i) {
            const i32 t = _bombing_thresholds[i];
            // A threshold counts when health drops below it, not when it lands on it. With a
            // threshold of 50, going from 60 to 50 does nothing, and 50 to 49 then triggers,
            // because the old value may equal the threshold. One hit through several thresholds
            // starts a single run.
            if (_last_health >= t && t > h) {
                // A crossing during a run neither restarts nor lengthens it, and is used up
                // because _last_health moves on regardless.
                if (_mode != Mode::Bombing) {
                    _mode = Mode::Bombing;
                    _bombing = BombingStep::Climb;
                    _bombs_left = var_int(_entity, "bomb_count", 3);
                }
                break;
            }
        }
        _last_health = h;
    }
    if (_mode == Mode::Combat)
        combat_step(dt);
    else
        bombing_step(dt);
}

// Hides, waits, descends, then repeats burst, lurk and rocket volley. Each call handles one step,
// so a new step starts in the following update. A bombing run can cut in at any point after the
// appearance; a volley interrupted that way is not counted.
void Guardian::combat_step(f32 dt)
{
    switch (_combat) {
    case CombatStep::HideAbove: {
        Matrix4 m;
        game::GetEntityXform(&m, _entity);
        // Replacing just the translation keeps the entity's rotation. The offset is the same
        // height that the descent is given later.
        m.set_translation(_home + Vector3(0.0f, _appear_height, 0.0f));
        game::SetEntityXform(_entity, m);
        _combat = CombatStep::WaitForPlayer;
        return;
    }
    case CombatStep::WaitForPlayer:
        // The difference is signed and along z alone, so a player already beyond the guardian's z
        // also wakes it.
        if (!(entity_position(_entity).z - Behaviours::player_position().z < 1.2f * Behaviours::range()))
            return;
        ops::call(&BehaviourOps::face_forward, _movement, 0.3f);
        release_arrival();
        ops::call(&BehaviourOps::descend, _movement, _home, _appear_height, 2.3f, &_arrival);
        _combat = CombatStep::Descending;
        announce("vesk.BossAppearing");
        return;
    case CombatStep::Descending:
        if (!arrived())
            return;
        _combat = CombatStep::StartBurst;
        _appeared = true;
        announce("vesk.BossAppeared");
        return;
    case CombatStep::StartBurst: {
        // Firing 0.9 and pausing 0.2 fits two full firing phases into the shortest burst (0.9 +
        // 0.2 + 0.9 = 2.0); a burst longer than 2.2 begins a third.
        const AttackTiming t = fixed_timing(0.9f, 0.2f);
        ops::call(&BehaviourOps::fire_auto, _fast_attack, &t);
        // The value grows with each finished volley: 30, 33, 36 and so on.
        ops::call(&BehaviourOps::follow_player_y, _movement, 30.0f + 3.0f * f32(_volleys));
        ops::call(&BehaviourOps::face_player, _movement, 0.1f, 0.15f);
        _timer = 2.0f + _random.range(0.0f, 0.7f);
        _combat = CombatStep::Bursting;
        return;
    }
    case CombatStep::Bursting:
        _timer -= dt;
        if (!(_timer < 0.0f))
            return;
        ops::call(&BehaviourOps::stop_fire, _fast_attack);
        ops::call(&BehaviourOps::lurk_about, _movement, lurk_centre(entity_position(_entity), LurkRange), LurkRange,
                  17.0f);
        ops::call(&BehaviourOps::face_player, _movement, 0.1f, 0.1f);
        _timer = 0.7f + _random.range(0.0f, 0.4f);
        _combat = CombatStep::Lurking;
        return;
    case CombatStep::Lurking: {
        _timer -= dt;
        if (!(_timer < 0.0f))
            return;
        ops::call(&BehaviourOps::stop, _movement);
        ops::call(&BehaviourOps::face_player, _movement, 0.1f, 0.1f);
        // The active phase ends just before the step does, and the pause outlasts the remainder,
        // so each volley is one firing phase. At the default duration of 1.0 that is 0.99 of fire,
        // then silence until the stop.
        const AttackTiming t = fixed_timing(_rocket_volley_duration - 0.01f, 13.8f);
        ops::call(&BehaviourOps::fire_auto, _strong_attack, &t);
        _timer = _rocket_volley_duration;
        _combat = CombatStep::RocketVolley;
        return;
    }
    case CombatStep::RocketVolley:
        _timer -= dt;
        if (!(_timer < 0.0f))
            return;
        ops::call(&BehaviourOps::stop_fire, _strong_attack);
        ops::call(&BehaviourOps::face_forward, _movement, 0.3f);
        ++_volleys;
        _combat = CombatStep::StartBurst;
        return;
    default: return;
    }
}

// Spawns a mine and a launch entity at the guardian's transform, then sends the mine towards the
// player through entity variables and events. The random draws come before the check for the
// mine's Behaviour part, so a failed mine uses up as many numbers as a good one and later draws
// stay the same.
void Guardian::drop_mine()
{
    const Vector3 p = Behaviours::player_position();
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    game::Handle mine = game::InvalidHandle;
    game::SpawnEntityAt(&mine, ShortName("Mine-2"), m);
    game::Handle launch = game::InvalidHandle;
    game::SpawnEntityAt(&launch, ShortName("Grenade-Launch"), m);
    const f32 t = _random.range(2.7f, 3.1f);
    const game::Handle bhv = mine != game::InvalidHandle ? find_part(mine, "Behaviour") : game::InvalidHandle;
    const f32 x = p.x + _random.range(-15.0f, 15.0f);
    const f32 r = _random.range(0.15f, 0.5f);
    if (bhv == game::InvalidHandle) {
        report_requirement("bhv.is_valid()");
    } else {
        // The events carry no values, so the variables have to be written before the event that
        // refers to them. The push takes 0.8 of the timer, for instance 2.4 of 3.0, and so is over
        // before the timer runs out.
        game::SetEntityVarNumber(mine, core::hash_string("timer"), t);
        game::SendBehaviourEvent(bhv, game::Event("set_timer"));
        game::SetEntityVarNumber(mine, core::hash_string("push_duration"), 0.8f * t);
        game::SetEntityVarNumber(mine, core::hash_string("push_pos_x"), x);
        game::SetEntityVarNumber(mine, core::hash_string("push_pos_y"), p.y - 15.0f);
        // Aims 15 to 50 percent of the way from _home to the player: with _home at z = 500, the
        // player at 300 and r = 0.25, the target is 450.
        game::SetEntityVarNumber(mine, core::hash_string("push_pos_z"), _home.z + r * (p.z - _home.z));
        game::SendBehaviourEvent(bhv, game::Event("push"));
    }
    // Set even when the mine failed, so the run still moves on to its next drop.
    _timer = _random.range(0.9f, 1.25f) * _bombing_interval;
}

// Climbs, drops mines at intervals, then descends again. The count is tested after each drop, so a
// bomb_count of 3 gives three mines and a count of 0 still gives one.
void Guardian::bombing_step(f32 dt)
{
    switch (_bombing) {
    case BombingStep::Climb:
        // Combat may have been interrupted in mid-burst or mid-volley, so both attacks are stopped
        // here. The range is widened before the move because the combat ceiling lies below the
        // climb's target.
        ops::call(&BehaviourOps::stop_fire, _strong_attack);
        ops::call(&BehaviourOps::stop_fire, _fast_attack);
        ops::call(&BehaviourOps::face_forward, _movement, 0.3f);
        ops::call(&BehaviourOps::set_height_range, _movement, _h0, _h0 + 300.0f);
        release_arrival();
        ops::call(&BehaviourOps::move_to, _movement, entity_position(_entity) + Vector3(0.0f, 250.0f, 0.0f), 110.0f,
                  &_arrival);
        _bombing = BombingStep::Climbing;
        return;
    case BombingStep::Climbing:
        if (arrived())
            _bombing = BombingStep::DropMine;
        return;
    case BombingStep::DropMine:
        drop_mine();
        _bombing = BombingStep::MineInterval;
        return;
    case BombingStep::MineInterval:
        _timer -= dt;
        if (!(_timer < 1e-6f))
            return;
        --_bombs_left;
        _bombing = _bombs_left > 0 ? BombingStep::DropMine : BombingStep::Return;
        return;
    case BombingStep::Return:
        ops::call(&BehaviourOps::set_height_range, _movement, _h0 + 30.0f, _h0 + 120.0f);
        release_arrival();
        // Comes down at the place the player holds at this moment, not at _home.
        ops::call(&BehaviourOps::descend, _movement, Behaviours::player_position(), _appear_height, 2.3f, &_arrival);
        _bombing = BombingStep::Returning;
        return;
    case BombingStep::Returning:
        if (arrived()) {
            _mode = Mode::Combat;
            // Resumes with a burst, skipping the hiding and the appearance events; _volleys keeps
            // its count.
            _combat = CombatStep::StartBurst;
        }
        return;
    default: return;
    }
}

} // namespace tarnel::vesk
