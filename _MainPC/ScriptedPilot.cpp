#include "_MainPC/ScriptedPilot.h"

#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/base/WindowMessages.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/mission/vesk_App_Mission.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"


namespace tarnel::vesk {

namespace {

constexpr const char* PilotChannel = "pilot";
constexpr u32 KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28, KeyFire = 'Z';

// Where the corridor's middle lies ahead, and how high the mount may fly there.
constexpr f32 PathLookAhead = 8.0f;
// The cruise height over the corridor's floor limit: as low as the flight control steers down to
// (it keeps 2 off a limit), for the floor's pickups.
constexpr f32 CruiseHeight = 2.1f;
// Obstacles within this distance ahead are steered round, by this much beside their bounds,
// while the mount is not above them.
constexpr f32 ObstacleLookAhead = 28.0f;
constexpr f32 ObstacleClearance = 1.2f;
// The mount's body (its sphere's radius and a little more).
constexpr f32 MountRadius = 0.8f;
// Pickups within this distance ahead draw the line to them.
constexpr f32 PickupLookAhead = 35.0f;
// The nearest fuel within this distance ahead that the mount can still reach draws the flight to
// its height too (fuel floats over the mine rows of some levels); what it can reach follows from
// how fast the mount climbs or sinks and slides sideways at a full key, with a margin.
constexpr f32 FuelLookAhead = 60.0f;
constexpr f32 ClimbRate = 5.0f;
constexpr f32 SlideRate = 3.0f;
// What the steering keeps off the corridor's limits (the flight control stops 2 short of them).
constexpr f32 EdgeKeepOff = 2.4f;
// The fire key rests while the weapon's heat is above this share of its maximum.
constexpr f32 HeatLimit = 0.6f;

u32 tags_of(const char* list) { return game::ParseEntityTags(list); }

} // namespace

ScriptedPilot::ScriptedPilot(App& app, f32 seconds) : _app(app), _limit(seconds > 0.0f ? seconds : 0.0f)
{
    // After the world, the physics and the stage have moved this frame: the keys answer what the
    // frame shows and are taken in the next one.
    set_priority(-1000);
    set_enabled(true);
    log::note(PilotChannel, "scripted pilot flies the runs\n");
}

ScriptedPilot::~ScriptedPilot() = default;

i32 ScriptedPilot::steer_axis(f32 position, f32 velocity, f32 target, f32 lead, f32 dead_band)
{
    const f32 e = target - (position + velocity * lead);
    if (e > dead_band)
        return 1;
    if (e < -dead_band)
        return -1;
    return 0;
}

void ScriptedPilot::hold(u32 key, bool down, bool& held)
{
    if (held == down)
        return;
    held = down;
    window::push_key(key, down);
}

void ScriptedPilot::release_all()
{
    hold(KeyLeft, false, _held.left);
    hold(KeyRight, false, _held.right);
    hold(KeyUp, false, _held.up);
    hold(KeyDown, false, _held.down);
    hold(KeyFire, false, _held.fire);
}

void ScriptedPilot::log_end(const char* result)
{
    MissionStage* m = _mission;
    const MissionOverlay::LevelResults& r = m->overlay().results();
    const u32 score = m->run_flags().any(MissionStage::RunFlag::Ended) ? r.score : m->score().score();
    const f32 energy = m->player_ctrl() != game::InvalidHandle ? FlyCtrlPart::fuel(m->player_ctrl()) : 0.0f;
    Array<game::Handle> bosses;
    game::FindEntitiesWithTag(tags_of("Boss"), bosses);
    const char* boss = !_boss_seen ? "none" : (bosses.count() != 0 ? "alive" : "beaten");
    log::note(PilotChannel, "run ended: %s at %.1f s, energy %.0f, score %u, boss %s\n", result,
              double(m->mission_time()), double(energy), score, boss);
}

ScriptedPilot::Keys ScriptedPilot::decide()
{
    Keys k;
    MissionStage* m = _mission;
    const game::Handle ctrl = m->player_ctrl();
    const Vector3 p = Behaviours::player_position();
    const Vector3 v = FlyCtrlPart::velocity(ctrl);
    quarn::Game& g = quarn::game();

    // The corridor ahead.
    f32 lim_x[2] = {-5.0f, 5.0f}, lim_y[2] = {0.0f, 12.0f};
    g.world_limit_at(Vector3(p.x, p.y, p.z + PathLookAhead), lim_x, lim_y);
    f32 tx = 0.5f * (lim_x[0] + lim_x[1]);
    f32 ty = lim_y[0] + CruiseHeight;

    Array<game::Handle> found;
    // The line to fly: near the corridor's middle and the present line, through the fuel and
    // material pickups close ahead, off every obstacle close ahead (the nearer, the more it
    // weighs) while the mount is low enough to meet it.
    {
        struct Thing {
            f32 x, dz;
        };
        struct Block {
            f32 lo, hi, top, dz; // its width across, its top, its distance ahead
        };
        Block obstacles[64];
        Thing pickups[32];
        u32 n_obstacles = 0, n_pickups = 0;
        game::FindEntitiesWithTag(tags_of("Obstacle,Turret,Fuel"), found);
        for (game::Handle e : found) {
            Vector3 q;
            game::GetEntityPosition(&q, e);
            const f32 dz = q.z - p.z;
            if (!(dz > -1.0f && dz < ObstacleLookAhead) || n_obstacles >= 64)
                continue;
            // The floor's things stand about 3 high and 3.4 wide round their place (the bounds of
            // their pictures hold their effects, far larger).
            const Block b{q.x - 1.7f, q.x + 1.7f, q.y + 3.0f, dz};
            // What lies below the mount is no obstacle.
            if (b.top + MountRadius > p.y)
                obstacles[n_obstacles++] = b;
        }
        // The fuel to fly to: the nearest ahead within reach in time.
        const f32 ahead_speed = Mathf::max(v.z, 1.0f);
        f32 fuel_dz = FuelLookAhead;
        bool fuel_ahead = false;
        Vector3 fuel = p;
        struct Kind {
            const char* type;
            bool is_fuel;
        };
        for (const Kind& kind : {Kind{"FuelSmall", true}, Kind{"FuelTiny", true}, Kind{"PickupMaterial", false},
                                 Kind{"Key", false}}) {
            const bool is_fuel = kind.is_fuel;
            game::FindEntitiesOfType(ShortName(kind.type), found);
            for (game::Handle e : found) {
                Vector3 q;
                game::GetEntityPosition(&q, e);
                const f32 dz = q.z - p.z;
                const f32 time = dz / ahead_speed;
                if (is_fuel && dz > 2.0f && dz < fuel_dz && Mathf::abs(q.y - p.y) < ClimbRate * time + 1.5f &&
                    Mathf::abs(q.x - p.x) < SlideRate * time + 1.5f) {
                    fuel_dz = dz;
                    fuel = q;
                    fuel_ahead = true;
                }
                if (dz > 3.0f && dz < PickupLookAhead && (q.y < p.y + 3.0f || is_fuel) && n_pickups < 32)
                    pickups[n_pickups++] = Thing{q.x, dz};
            }
        }
        if (fuel_ahead) {
            ty = Mathf::max(ty, fuel.y);
            if (fuel_dz < PickupLookAhead && n_pickups < 32)
                pickups[n_pickups++] = Thing{fuel.x, fuel_dz}; // it weighs twice
        }
        f32 best = 1e9f, best_x = tx;
        for (f32 x = lim_x[0] + EdgeKeepOff; x <= lim_x[1] - EdgeKeepOff + 1e-3f; x += 0.25f) {
            f32 cost = 0.3f * Mathf::abs(x - tx) + 1.0f * Mathf::abs(x - p.x);
            for (u32 i = 0; i < n_obstacles; ++i) {
                const Block& o = obstacles[i];
                const f32 into = Mathf::max(o.lo - ObstacleClearance - x, x - o.hi - ObstacleClearance);
                if (into < 0.0f)
                    cost += -into * 20.0f * (1.0f - o.dz / (2.0f * ObstacleLookAhead));
            }
            for (u32 i = 0; i < n_pickups; ++i) {
                const f32 gap = Mathf::abs(pickups[i].x - x);
                if (gap < 1.0f)
                    cost -= 3.0f * (1.0f - gap) * (1.0f - pickups[i].dz / (2.0f * PickupLookAhead));
            }
            if (cost < best) {
                best = cost;
                best_x = x;
            }
        }
        tx = best_x;
        // What stays in the way of the line is flown over.
        for (u32 i = 0; i < n_obstacles; ++i) {
            const Block& o = obstacles[i];
            for (const f32 x : {p.x + v.x * 0.5f, tx})
                if (x > o.lo - MountRadius && x < o.hi + MountRadius)
                    ty = Mathf::max(ty, o.top + MountRadius + 1.0f);
        }
    }
    // Above every mine within reach ahead.
    game::FindEntitiesWithTag(tags_of("Mine"), found);
    for (game::Handle e : found) {
        Vector3 q;
        game::GetEntityPosition(&q, e);
        const f32 dz = q.z - p.z;
        if (dz > -2.0f && dz < MineLookAhead)
            ty = Mathf::max(ty, q.y + MineClearance);
    }
    if (m->boss_fight() || _in_fight)
        boss_line(p, tx, ty);
    tx = Mathf::max(lim_x[0] + EdgeKeepOff, tx < lim_x[1] - EdgeKeepOff ? tx : lim_x[1] - EdgeKeepOff);
    ty = ty < lim_y[1] - EdgeKeepOff ? ty : lim_y[1] - EdgeKeepOff;

    const i32 h = steer_axis(p.x, v.x, tx, 0.35f, 0.3f);
    const i32 vy = steer_axis(p.y, v.y, ty, 0.35f, 0.3f);
    k.left = h < 0;
    k.right = h > 0;
    k.up = vy > 0;
    k.down = vy < 0;

    // A tap of the fire key at a locked target while the weapon is cool.
    bool locked = false;
    for (const MissionAim::Target& t : m->aim().targets())
        if (t.kind != 0 && t.entity != game::InvalidHandle && game::IsEntityAlive(t.entity))
            locked = true;
    const f32 heat = FlyCtrlPart::max_charge(ctrl) > 0.0f ? FlyCtrlPart::charge(ctrl) / FlyCtrlPart::max_charge(ctrl)
                                                          : 0.0f;
    if (!_fire_down && locked && heat < HeatLimit && _time - _last_fire >= FireInterval) {
        k.fire = true;
        _last_fire = _time;
        ++_shots;
    }
    return k;
}

// In a boss fight the mount holds still: the line and height that put the boss in front of the
// reticle, and every few seconds a line on the fight.
void ScriptedPilot::boss_line(const Vector3& p, f32& tx, f32& ty)
{
    MissionStage* m = _mission;
    const game::Handle ctrl = m->player_ctrl();
    // The frame the fight lets the mount go: one line on how it ended.
    if (!m->boss_fight()) {
        log::note(PilotChannel, "boss fight over at %.1f s: energy %.0f, taps %u\n", double(m->mission_time()),
                  double(FlyCtrlPart::fuel(ctrl)), _shots);
        _in_fight = false;
        return;
    }
    _in_fight = true;
    Array<game::Handle> found;
    game::FindEntitiesWithTag(tags_of("Boss"), found);
    f32 nearest = 1e9f;
    for (game::Handle e : found) {
        Vector3 q;
        game::GetEntityPosition(&q, e);
        const f32 dz = q.z - p.z;
        if (dz > -5.0f && dz < nearest) {
            nearest = dz;
            tx = q.x;
            ty = Mathf::max(ty, q.y);
        }
        if (_time >= _next_report) {
            game::Handle health = game::InvalidHandle;
            game::FindPartByClass(&health, e, ShortName(quarn::HealthPart::ClassName));
            log::note(PilotChannel,
                      "boss fight at %.1f s: boss hp %d/%d at (%.1f, %.1f, %.1f), mount at (%.1f, %.1f, %.1f), "
                      "energy %.0f, taps %u\n",
                      double(m->mission_time()), health != game::InvalidHandle ? quarn::HealthPart::hp(health) : -1,
                      health != game::InvalidHandle ? quarn::HealthPart::max_hp(health) : -1, double(q.x),
                      double(q.y), double(q.z), double(p.x), double(p.y), double(p.z),
                      double(FlyCtrlPart::fuel(ctrl)), _shots);
        }
        _boss_seen = true;
    }
    if (_time >= _next_report)
        _next_report = _time + 3.0f;
}

void ScriptedPilot::update(float milliseconds)
{
    const f32 dt = milliseconds * 0.001f;
    MissionStage* m = _mission;
    const bool current = m != nullptr && _app.current_stage() == m;
    const FlagByte<MissionStage::RunFlag> s = current ? m->run_flags() : FlagByte<MissionStage::RunFlag>{};
    const bool running = current && s.any(MissionStage::RunFlag::Running) && !s.any(MissionStage::RunFlag::Ended) &&
                         !m->overlay().paused() && m->player_ctrl() != game::InvalidHandle;
    if (!running) {
        if (_running && current && s.any(MissionStage::RunFlag::Ended))
            log_end(m->rules_flags().any(MissionStage::RulesFlag::Succeeded) ? "won" : "lost");
        if (_running || _held.left || _held.right || _held.up || _held.down || _held.fire)
            release_all();
        _running = false;
        _fire_down = false;
        return;
    }
    if (!_running) {
        _running = true;
        _boss_seen = false;
        _time = 0.0f;
        _last_fire = -100.0f;
        _shots = 0;
        _next_report = 0.0f;
        _in_fight = false;
    }
    _time += dt;
    if (_limit > 0.0f && m->mission_time() >= _limit) {
        log_end("flying");
        release_all();
        _limit = 0.0f;
        _app.request_quit();
        return;
    }
    // The fire key is let go in the frame after its tap.
    if (_fire_down) {
        hold(KeyFire, false, _held.fire);
        _fire_down = false;
    }
    const Keys k = decide();
    hold(KeyLeft, k.left, _held.left);
    hold(KeyRight, k.right, _held.right);
    hold(KeyUp, k.up, _held.up);
    hold(KeyDown, k.down, _held.down);
    if (k.fire) {
        hold(KeyFire, true, _held.fire);
        _fire_down = true;
    }
}

} // namespace tarnel::vesk
