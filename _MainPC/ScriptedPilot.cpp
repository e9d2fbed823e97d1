#include "_MainPC/ScriptedPilot.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/ShortName.h"
#include "Core/base/WindowMessages.h"
#include "Core/log/Log.h"
#include "Core/math/AABB.h"
#include "Core/math/Math.h"
#include "Core/math/Vector2.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_MissionProbe.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

#include <cstring>


namespace tarnel::vesk {

namespace {

constexpr const char* PilotChannel = "pilot";
constexpr u32 KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28, KeyFire = 'Z', KeyText = ' ';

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
// The fire key rests while the heat gauge stands above this share.
constexpr f32 HeatLimit = 0.6f;
// What the world's pilot takes in: the things from a little behind to this far ahead.
constexpr f32 WorldReach = 100.0f;
// How far ahead a tutorial letter in the mount's line is fired at.
constexpr f32 LetterRange[2] = {3.0f, 14.0f};
// The size a thing shows at, round its place, for the view's test (the floor's things stand
// about 3 high; a boss is larger).
constexpr f32 ThingRadius = 1.5f;
constexpr f32 BossRadius = 4.0f;

u32 tags_of(const char* list)
{
    return game::ParseEntityTags(list);
}

// The kinds of thing the pilot looks for, by tag or by type.
struct Lookup {
    const char* name;
    bool tag;
    ScriptedPilot::Kind kind;
};
// What matters most comes first: when more things are in reach than the pilot keeps in mind,
// the last kinds are the ones left out.
constexpr Lookup kLookups[] = {
    {"Boss", true, ScriptedPilot::KindBoss},
    {"Mine", true, ScriptedPilot::KindMine},
    {"FuelSmall", false, ScriptedPilot::KindFuel},
    {"FuelTiny", false, ScriptedPilot::KindFuel},
    {"Obstacle,Turret,Fuel", true, ScriptedPilot::KindObstacle},
    {"PickupMaterial", false, ScriptedPilot::KindPickup},
    {"Key", false, ScriptedPilot::KindPickup},
    // The tutorial's letters, to fly into or to shoot.
    {"TokenPickup", false, ScriptedPilot::KindPickup},
    {"TokenTarget", false, ScriptedPilot::KindLetter},
};

} // namespace

ScriptedPilot::ScriptedPilot(App& app, f32 seconds, Mode mode)
    : _app(app), _limit(seconds > 0.0f ? seconds : 0.0f), _mode(mode)
{
    // After the world, the physics and the stage have moved this frame: the keys answer what the
    // frame shows and are taken in the next one.
    set_priority(-1000);
    set_enabled(true);
    // A tutorial text stops the game's clock until a key takes it away.
    runs_while_frozen = 1;
    if (_mode == Mode::Sighted) {
        _latency = Latency;
        _min_hold = MinHold;
        _ring.resize(SightRing);
    }
    log::note(PilotChannel, "scripted pilot flies the runs%s\n",
              _mode == Mode::Sighted ? ", knowing what the screen shows" : "");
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

bool ScriptedPilot::in_sight(const Frustum& frustum, const Vector3& forward, f32 draw_distance, const Vector3& centre,
                             f32 radius)
{
    if (Vector3::dot(centre - frustum.eye_position(), forward) - radius >= draw_distance)
        return false;
    // Every plane, as the scene's cull asks.
    return frustum.test_sphere(core::Sphere(centre, radius)) != 0;
}

const ScriptedPilot::Sight* ScriptedPilot::delayed(const Sight* ring, u32 size, u32 count, u32 newest, f32 now,
                                                   f32 latency)
{
    if (count == 0 || size == 0)
        return nullptr;
    const Sight* oldest = nullptr;
    for (u32 i = 0; i < count; ++i) {
        const Sight& s = ring[(newest + size - i) % size];
        // A hair of slack: the game times of frames are sums of their steps.
        if (s.time <= now - latency + 1e-4f)
            return &s;
        oldest = &s;
    }
    return oldest;
}

void ScriptedPilot::hold(u32 key, bool down, bool& held, f32& since)
{
    if (held == down)
        return;
    // A key stays down its least time.
    if (!down && _time - since + 1e-4f < _min_hold)
        return;
    held = down;
    if (down)
        since = _time;
    window::push_key(key, down);
}

// One axis of two opposite keys: the wanted one goes down only once the other is up.
void ScriptedPilot::axis(u32 minus_key, u32 plus_key, i32 want, bool& minus, bool& plus, f32& minus_since,
                         f32& plus_since)
{
    if (want >= 0)
        hold(minus_key, false, minus, minus_since);
    if (want <= 0)
        hold(plus_key, false, plus, plus_since);
    if (want < 0 && !plus)
        hold(minus_key, true, minus, minus_since);
    if (want > 0 && !minus)
        hold(plus_key, true, plus, plus_since);
}

void ScriptedPilot::release_all()
{
    // At a run's end every key goes up at once, held its least time or not.
    const f32 min_hold = _min_hold;
    _min_hold = 0.0f;
    hold(KeyLeft, false, _held.left, _left_since);
    hold(KeyRight, false, _held.right, _right_since);
    hold(KeyUp, false, _held.up, _up_since);
    hold(KeyDown, false, _held.down, _down_since);
    hold(KeyFire, false, _held.fire, _fire_since);
    _min_hold = min_hold;
}

void ScriptedPilot::log_end(const char* result)
{
    MissionProbe m = _mission->probe();
    const MissionOverlay::LevelResults& r = m.overlay().results();
    const u32 score = m.run_phase() == MissionStage::RunPhase::Ended ? r.score : m.score().score();
    const f32 energy = m.player_ctrl() != game::InvalidHandle ? FlyCtrlPart::fuel(m.player_ctrl()) : 0.0f;
    Array<game::Handle> bosses;
    game::FindEntitiesWithTag(tags_of("Boss"), bosses);
    const char* boss = !_boss_seen ? "none" : (bosses.count() != 0 ? "alive" : "beaten");
    log::note(PilotChannel, "run ended: %s at %.1f s, energy %.0f, score %u, boss %s\n", result,
              double(m.mission_time()), double(energy), score, boss);
}

// What the run shows this frame: the mount, the corridor a little ahead, the heat gauge, the
// reticle's lock, and the things in reach (the world's pilot) or in view (the sighted one).
void ScriptedPilot::look(Sight& s)
{
    MissionProbe m = _mission->probe();
    const game::Handle ctrl = m.player_ctrl();
    s.time = _time;
    s.position = Behaviours::player_position();
    s.velocity = FlyCtrlPart::velocity(ctrl);
    s.lim_x[0] = -5.0f;
    s.lim_x[1] = 5.0f;
    s.lim_y[0] = 0.0f;
    s.lim_y[1] = 12.0f;
    quarn::game().world_limit_at(Vector3(s.position.x, s.position.y, s.position.z + PathLookAhead), s.lim_x, s.lim_y);
    s.boss_fight = m.boss_fight();
    s.heat = FlyCtrlPart::max_charge(ctrl) > 0.0f ? FlyCtrlPart::charge(ctrl) / FlyCtrlPart::max_charge(ctrl) : 0.0f;
    s.across = i8(_held.left ? -1 : (_held.right ? 1 : 0));
    s.up = i8(_held.down ? -1 : (_held.up ? 1 : 0));
    s.count = 0;

    const bool sighted = _mode == Mode::Sighted;
    // A copy of the mission camera: its frustum is built at the first read.
    cam::Camera camera = m.camera();
    const Frustum& frustum = camera.get_frustum();
    const Vector3 forward = camera.get_direction();
    // The view draws up to the fog's far plane (the picture is all fog there), or to the
    // camera's far plane when nearer.
    f32 draw_distance = camera.get_far();
    if (const drp::RenderPipeline* pipeline = _app.pipeline()) {
        const f32 fog = pipeline->lighting().fog.far_plane.distance;
        if (fog > 0.0f && fog < draw_distance)
            draw_distance = fog;
    }

    // The reticle's line: from the eye through the reticle where the HUD last drew it.
    s.eye = camera.get_position();
    s.aim = camera.get_direction();
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    Vector3 through;
    if (w > 0 && h > 0 &&
        camera.unproject(m.hud().reticle_screen_pos(), Vector2i(w, h), camera.get_near(), &through) != nullptr &&
        (through - s.eye).length() > 1e-6f)
        s.aim = Vector3::normalized_copy(through - s.eye);

    // The reticle's lock: a live target (and, for the sighted pilot, one the view shows).
    s.locked = false;
    for (const MissionAim::Target& t : m.aim().targets()) {
        if (t.kind == MissionAim::Target::Kind::FreeAim || t.entity == game::InvalidHandle ||
            !game::IsEntityAlive(t.entity))
            continue;
        Vector3 q;
        game::GetEntityPosition(&q, t.entity);
        if (!sighted || in_sight(frustum, forward, draw_distance, q, ThingRadius))
            s.locked = true;
    }

    Array<game::Handle> found;
    for (const Lookup& l : kLookups) {
        if (l.tag)
            game::FindEntitiesWithTag(tags_of(l.name), found);
        else
            game::FindEntitiesOfType(ShortName(l.name), found);
        for (game::Handle e : found) {
            Vector3 q;
            game::GetEntityPosition(&q, e);
            const f32 radius = l.kind == KindBoss ? BossRadius : ThingRadius;
            if (sighted ? !in_sight(frustum, forward, draw_distance, q, radius)
                        : !(q.z - s.position.z > -5.0f && q.z - s.position.z < WorldReach))
                continue;
            if (s.count < MaxThings)
                s.things[s.count++] = Thing{q, e, _time, l.kind};
        }
    }
    if (sighted)
        remember(s, frustum, forward, draw_distance);
}

// The sighted pilot's memory: what this frame shows, and what it showed before and would still
// show if it were there, unless it has been out of view too long or is behind the camera. The
// moment then holds the whole memory.
void ScriptedPilot::remember(Sight& s, const Frustum& frustum, const Vector3& forward, f32 draw_distance)
{
    const Vector3 eye = frustum.eye_position();
    // The old memories not seen again this frame.
    for (u32 i = 0; i < _memory.count();) {
        const Thing& t = _memory[i];
        bool seen_now = false;
        for (u32 j = 0; j < s.count && !seen_now; ++j)
            seen_now = s.things[j].entity == t.entity;
        const f32 radius = t.kind == KindBoss ? BossRadius : ThingRadius;
        const bool gone = seen_now || _time - t.seen > MemorySeconds ||
                          Vector3::dot(t.position - eye, forward) < 0.0f ||
                          in_sight(frustum, forward, draw_distance, t.position, radius);
        if (gone)
            _memory.erase(i);
        else
            ++i;
    }
    // This frame's sights, then what is still remembered.
    for (u32 j = 0; j < _memory.count() && s.count < MaxThings; ++j)
        s.things[s.count++] = _memory[j];
    _memory.resize(0);
    for (u32 j = 0; j < s.count; ++j)
        _memory.push_back(s.things[j], MaxThings);
}

void ScriptedPilot::carry(f32& position, f32& velocity, i32 key, f32 dt)
{
    const f32 target = f32(key) * MountSlide;
    const f32 step = MountPull * dt;
    const f32 before = velocity;
    velocity = velocity < target ? Mathf::min(velocity + step, target) : Mathf::max(velocity - step, target);
    position += 0.5f * (before + velocity) * dt;
}

void ScriptedPilot::predict(const Sight& seen, Vector3& p, Vector3& v) const
{
    p = seen.position;
    v = seen.velocity;
    if (_mode != Mode::Sighted || _ring_count == 0)
        return;
    const u32 size = _ring.count();
    // The moments from the one seen to now, oldest first, each with the keys held after it.
    u32 at = u32(&seen - _ring.data());
    while (at != _ring_newest) {
        const u32 next = (at + 1) % size;
        const Sight& a = _ring[at];
        const f32 dt = _ring[next].time - a.time;
        carry(p.x, v.x, a.across, dt);
        carry(p.y, v.y, a.up, dt);
        p.z += v.z * dt;
        at = next;
    }
    // The keys of this frame's last moment hold on to now.
    const Sight& last = _ring[_ring_newest];
    const f32 dt = _time - last.time;
    if (dt > 0.0f) {
        carry(p.x, v.x, last.across, dt);
        carry(p.y, v.y, last.up, dt);
        p.z += v.z * dt;
    }
}

ScriptedPilot::Keys ScriptedPilot::decide(const Sight& s, const Vector3& p, const Vector3& v)
{
    Keys k;

    const f32* lim_x = s.lim_x;
    const f32* lim_y = s.lim_y;
    f32 tx = 0.5f * (lim_x[0] + lim_x[1]);
    // Low: at the cruise height, or lower where the mount already flies lower (the keys do not
    // take it down there, but nothing needs it higher).
    f32 ty = Mathf::min(lim_y[0] + CruiseHeight, Mathf::max(p.y, lim_y[0]));

    // The line to fly: near the corridor's middle and the present line, through the fuel and
    // material pickups close ahead, off every obstacle close ahead (the nearer, the more it
    // weighs) while the mount is low enough to meet it.
    {
        struct Spot {
            f32 x, dz;
        };
        struct Block {
            f32 lo, hi, top, dz; // its width across, its top, its distance ahead
        };
        Block obstacles[64];
        Spot pickups[32];
        u32 n_obstacles = 0, n_pickups = 0;
        // The fuel to fly to: the nearest ahead within reach in time.
        const f32 ahead_speed = Mathf::max(v.z, 1.0f);
        f32 fuel_dz = FuelLookAhead;
        bool fuel_ahead = false;
        Vector3 fuel = p;
        for (u32 i = 0; i < s.count; ++i) {
            const Thing& t = s.things[i];
            const Vector3& q = t.position;
            const f32 dz = q.z - p.z;
            if (t.kind == KindObstacle) {
                if (!(dz > -1.0f && dz < ObstacleLookAhead) || n_obstacles >= 64)
                    continue;
                // The floor's things stand about 3 high and 3.4 wide round their place (the
                // bounds of their pictures hold their effects, far larger).
                const Block b{q.x - 1.7f, q.x + 1.7f, q.y + 3.0f, dz};
                // What lies below the mount is no obstacle.
                if (b.top + MountRadius > p.y)
                    obstacles[n_obstacles++] = b;
            } else if (t.kind == KindFuel || t.kind == KindPickup || t.kind == KindLetter) {
                const bool is_fuel = t.kind == KindFuel;
                const f32 time = dz / ahead_speed;
                if (is_fuel && dz > 2.0f && dz < fuel_dz && Mathf::abs(q.y - p.y) < ClimbRate * time + 1.5f &&
                    Mathf::abs(q.x - p.x) < SlideRate * time + 1.5f) {
                    fuel_dz = dz;
                    fuel = q;
                    fuel_ahead = true;
                }
                if (dz > 3.0f && dz < PickupLookAhead && (q.y < p.y + 3.0f || is_fuel) && n_pickups < 32)
                    pickups[n_pickups++] = Spot{q.x, dz};
            }
        }
        if (fuel_ahead) {
            ty = Mathf::max(ty, fuel.y);
            if (fuel_dz < PickupLookAhead && n_pickups < 32)
                pickups[n_pickups++] = Spot{fuel.x, fuel_dz}; // it weighs twice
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
    for (u32 i = 0; i < s.count; ++i) {
        const Thing& t = s.things[i];
        const f32 dz = t.position.z - p.z;
        if (t.kind == KindMine && dz > -2.0f && dz < MineLookAhead)
            ty = Mathf::max(ty, t.position.y + MineClearance);
    }
    if (_app.mode() == GameMode::Tutorial) {
        ty = tutorial_height(p, lim_y[0], ty);
        // A letter to shoot close ahead in line and below the mount: the mount dips its nose
        // toward it (it cannot go as low as the letter floats), so the shots go down to it.
        for (u32 i = 0; i < s.count; ++i) {
            const Thing& t = s.things[i];
            const f32 dz = t.position.z - p.z;
            if (_climb == Climb::Down && t.kind == KindLetter && dz > LetterRange[0] && dz < LetterRange[1] &&
                Mathf::abs(t.position.x - p.x) < 1.0f)
                ty = Mathf::min(ty, t.position.y);
        }
    }
    if (s.boss_fight)
        boss_line(s, p, tx, ty);
    tx = Mathf::max(lim_x[0] + EdgeKeepOff, tx < lim_x[1] - EdgeKeepOff ? tx : lim_x[1] - EdgeKeepOff);
    ty = ty < lim_y[1] - EdgeKeepOff ? ty : lim_y[1] - EdgeKeepOff;

    const i32 h = steer_axis(p.x, v.x, tx, 0.35f, 0.3f);
    const i32 vy = steer_axis(p.y, v.y, ty, 0.35f, 0.3f);
    k.left = h < 0;
    k.right = h > 0;
    k.up = vy > 0;
    k.down = vy < 0;

    // A tutorial letter to shoot straight ahead, in the mount's line, is in the sights.
    bool in_sights = s.locked;
    for (u32 i = 0; i < s.count && !in_sights; ++i) {
        const Thing& t = s.things[i];
        const f32 dz = t.position.z - p.z;
        in_sights = t.kind == KindLetter && dz > LetterRange[0] && dz < LetterRange[1] &&
                    Mathf::abs(t.position.x - p.x) < 1.0f && Mathf::abs(t.position.y - p.y) < 2.0f;
    }
    // A press of the fire key at a target in the sights while the heat gauge is low.
    if (!_fire_down && in_sights && s.heat < HeatLimit && _time - _last_fire >= FireInterval) {
        k.fire = true;
        _last_fire = _time;
        ++_shots;
    }
    return k;
}

f32 ScriptedPilot::tutorial_height(const Vector3& p, f32 floor, f32 ty)
{
    const char* goal = _mission->probe().tutorial().goal();
    if (std::strstr(goal, "Shoot") == nullptr)
        return ty;
    const f32 over = floor + OverWallsHeight;
    const f32 now = _mission->probe().mission_time();
    switch (_climb) {
    case Climb::Before: _climb = Climb::Climbing; return over;
    case Climb::Climbing:
        if (p.y >= over - 0.5f) {
            _climb = Climb::Over;
            _over_from = p.z;
            log::note(PilotChannel, "over the walls at %.1f s\n", double(now));
        }
        return over;
    case Climb::Over:
        if (p.z - _over_from < OverWallsStretch || std::strstr(goal, "Between the Walls") == nullptr)
            return over;
        _climb = Climb::Down;
        log::note(PilotChannel, "between the walls again at %.1f s\n", double(now));
        return ty;
    case Climb::Down: return ty;
    }
    return ty;
}

void ScriptedPilot::tutorial_keys(bool current, bool text_waits)
{
    if (_text_key) {
        window::push_key(KeyText, false);
        _text_key = false;
    } else if (text_waits) {
        window::push_key(KeyText, true);
        _text_key = true;
    }
    if (current || !_tutorial)
        return;
    _tutorial = false;
    log::note(PilotChannel, "run ended: tutorial left at %.1f s\n", double(_mission->probe().mission_time()));
    _app.request_quit();
}

// In a boss fight the mount holds still: in line with the nearest boss, at the height that puts
// the reticle on it. The reticle's line passes the boss's distance above or below the boss; the
// view follows the mount, so the mount moved by as much from where it was seen brings the
// reticle onto the boss. (Across, the reticle swings with the mount's sliding, and the mount in
// line with the boss has it under the reticle.)
void ScriptedPilot::boss_line(const Sight& s, const Vector3& p, f32& tx, f32& ty)
{
    f32 nearest = 1e9f;
    for (u32 i = 0; i < s.count; ++i) {
        const Thing& t = s.things[i];
        const f32 dz = t.position.z - p.z;
        if (t.kind == KindBoss && dz > -5.0f && dz < nearest) {
            nearest = dz;
            tx = t.position.x;
            ty = t.position.y;
            const f32 along = t.position.z - s.eye.z;
            if (s.aim.z > 0.05f && along > 0.0f) {
                const Vector3 r = s.eye + s.aim * (along / s.aim.z);
                ty = s.position.y + t.position.y - r.y;
            }
        }
    }
}

// The test's record of a boss fight (read from the world, for the log alone): every few
// seconds where the boss and the mount are and the boss's hit points, and one line once the
// fight lets the mount go.
void ScriptedPilot::report_fight()
{
    MissionProbe m = _mission->probe();
    const game::Handle ctrl = m.player_ctrl();
    if (!m.boss_fight()) {
        if (_in_fight)
            log::note(PilotChannel, "boss fight over at %.1f s: energy %.0f, taps %u\n", double(m.mission_time()),
                      double(FlyCtrlPart::fuel(ctrl)), _shots);
        _in_fight = false;
        return;
    }
    _in_fight = true;
    const Vector3 p = Behaviours::player_position();
    Array<game::Handle> found;
    game::FindEntitiesWithTag(tags_of("Boss"), found);
    for (game::Handle e : found) {
        _boss_seen = true;
        if (_time < _next_report)
            continue;
        Vector3 q;
        game::GetEntityPosition(&q, e);
        game::Handle health = game::InvalidHandle;
        game::FindPartByClass(&health, e, ShortName(quarn::HealthPart::ClassName));
        log::note(PilotChannel,
                  "boss fight at %.1f s: boss hp %d/%d at (%.1f, %.1f, %.1f), mount at (%.1f, %.1f, %.1f), "
                  "energy %.0f, taps %u\n",
                  double(m.mission_time()), health != game::InvalidHandle ? quarn::HealthPart::hp(health) : -1,
                  health != game::InvalidHandle ? quarn::HealthPart::max_hp(health) : -1, double(q.x), double(q.y),
                  double(q.z), double(p.x), double(p.y), double(p.z), double(FlyCtrlPart::fuel(ctrl)), _shots);
    }
    if (_time >= _next_report)
        _next_report = _time + 3.0f;
}

void ScriptedPilot::update(float milliseconds)
{
    const f32 dt = milliseconds * 0.001f;
    MissionStage* stage = _mission;
    const bool current = stage != nullptr && _app.current_stage() == stage;
    const MissionStage::RunPhase run = current ? stage->probe().run_phase() : MissionStage::RunPhase::Idle;
    const bool running = current && run == MissionStage::RunPhase::Running && !stage->probe().overlay().paused() &&
                         stage->probe().player_ctrl() != game::InvalidHandle;
    if (stage != nullptr) {
        const bool tutorial = current && _app.mode() == GameMode::Tutorial && run == MissionStage::RunPhase::Running;
        if (tutorial && !_tutorial) {
            _tutorial = true;
            _climb = Climb::Before;
        }
        tutorial_keys(current,
                      tutorial && stage->probe().tutorial().tutorial_text_waiting(stage->probe().tutorial_input()));
    }
    // Only the text key answers while the clock stands; the flight waits for it.
    if (core::timeline().is_frozen())
        return;
    if (!running) {
        if (_running && current && run == MissionStage::RunPhase::Ended)
            log_end(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded) ? "won" : "lost");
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
        _memory.resize(0);
        _ring_count = 0;
        _ring_newest = 0;
    }
    _time += dt;
    MissionProbe m = stage->probe();
    if (_limit > 0.0f && m.mission_time() >= _limit) {
        log_end("flying");
        release_all();
        _limit = 0.0f;
        _app.request_quit();
        return;
    }
    report_fight();
    // The fire key goes up once it has been down its least time (the world's pilot: in the
    // frame after its press).
    if (_fire_down && _time - _fire_since + 1e-4f >= _min_hold) {
        hold(KeyFire, false, _held.fire, _fire_since);
        _fire_down = false;
    }
    const Sight* sight = &_now;
    if (_mode == Mode::Sighted) {
        const u32 size = _ring.count();
        _ring_newest = _ring_count == 0 ? 0 : (_ring_newest + 1) % size;
        _ring_count = _ring_count < size ? _ring_count + 1 : size;
        look(_ring[_ring_newest]);
        sight = delayed(_ring.data(), size, _ring_count, _ring_newest, _time, _latency);
        // Until the first moment is old enough, nothing is known yet.
        if (sight == nullptr || sight->time > _time - _latency + 1e-4f)
            return;
    } else {
        look(_now);
    }
    Vector3 p, v;
    predict(*sight, p, v);
    const Keys k = decide(*sight, p, v);
    axis(KeyLeft, KeyRight, k.left ? -1 : (k.right ? 1 : 0), _held.left, _held.right, _left_since, _right_since);
    axis(KeyDown, KeyUp, k.down ? -1 : (k.up ? 1 : 0), _held.down, _held.up, _down_since, _up_since);
    if (_mode == Mode::Sighted) {
        Sight& newest = _ring[_ring_newest];
        newest.across = i8(_held.left ? -1 : (_held.right ? 1 : 0));
        newest.up = i8(_held.down ? -1 : (_held.up ? 1 : 0));
    }
    if (k.fire) {
        hold(KeyFire, true, _held.fire, _fire_since);
        _fire_down = true;
    }
}

} // namespace tarnel::vesk
