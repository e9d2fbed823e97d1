#include "_MainPC/FightDriver.h"

#include "Core/app/g_TimeLine.h"
#include "Core/log/Log.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Entity.h"
#include "Platform/sdl/window_Sdl.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/mission/vesk_MissionProbe.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionOverlay.h"

#include <cstring>

namespace tarnel::vesk {

namespace {

constexpr const char* FightChannel = "fight";
constexpr u32 FightKeyLeft = 0x25, FightKeyUp = 0x26, FightKeyRight = 0x27, FightKeyDown = 0x28, FightKeyFire = 'Z';
// How far beside the boss the mount may be before it slides toward the boss, and fires; how far
// off the middle height the level mount may be.
constexpr f32 SlideDeadBand = 1.0f;
constexpr f32 FireBand = 3.0f;
constexpr f32 LevelDeadBand = 1.5f;

// The first living boss of the fight, or an invalid handle.
game::Handle living_boss(MissionProbe& m)
{
    const MissionBossFight& f = m.bosses();
    const u32 n = f.boss_count() < MissionBossFight::MaxBosses ? f.boss_count() : MissionBossFight::MaxBosses;
    for (u32 i = 0; i < n; ++i)
        if (f.boss(i, 0) != game::InvalidHandle && game::IsEntityAlive(f.boss(i, 0)))
            return f.boss(i, 0);
    return game::InvalidHandle;
}

} // namespace

u32 FightDriver::heights_named(const char* list, Height out[MaxHeights])
{
    if (list == nullptr)
        return 0;
    u32 n = 0;
    for (const char* at = list;;) {
        const char* end = std::strchr(at, ',');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        Height h = Height::Low;
        if (length == 3 && std::strncmp(at, "low", 3) == 0)
            h = Height::Low;
        else if (length == 5 && std::strncmp(at, "level", 5) == 0)
            h = Height::Level;
        else if (length == 4 && std::strncmp(at, "high", 4) == 0)
            h = Height::High;
        else
            return 0;
        if (n == MaxHeights)
            return 0;
        out[n++] = h;
        if (end == nullptr)
            return n;
        at = end + 1;
    }
}

FightDriver::FightDriver(App& app, const Height* heights, u32 count) : _app(app)
{
    _height_count = count < 1 ? 1 : (count > MaxHeights ? MaxHeights : count);
    for (u32 i = 0; i < _height_count; ++i)
        _heights[i] = count > 0 ? heights[i] : Height::Low;
    // After the frame's world and stage: the keys are taken in the next frame.
    set_priority(-1000);
    set_enabled(true);
    log::note(FightChannel, "the fight driver flies the runs\n");
}

FightDriver::~FightDriver() = default;

void FightDriver::key(u32 code, bool down, bool& held)
{
    if (held == down)
        return;
    held = down;
    window::push_key(code, down);
}

void FightDriver::release_all()
{
    key(FightKeyUp, false, _up);
    key(FightKeyDown, false, _down);
    key(FightKeyLeft, false, _left);
    key(FightKeyRight, false, _right);
    key(FightKeyFire, false, _fire);
}

void FightDriver::update(float)
{
    MissionStage* stage = _mission;
    const bool current = stage != nullptr && _app.current_stage() == stage;
    const MissionStage::RunPhase run = current ? stage->probe().run_phase() : MissionStage::RunPhase::Idle;
    const bool running = current && run == MissionStage::RunPhase::Running && !stage->probe().overlay().paused() &&
                         stage->probe().player_ctrl() != game::InvalidHandle;
    if (!running) {
        if (_running && current && run == MissionStage::RunPhase::Ended)
            log::note(FightChannel, "run ended: %s at %.1f s\n",
                      stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded) ? "won" : "lost",
                      double(stage->probe().mission_time()));
        release_all();
        _running = false;
        return;
    }
    MissionProbe m = stage->probe();
    if (!_running) {
        _running = true;
        _fought = false;
        _last_tap = -100.0f;
        _appeared_at = -1.0f;
    }
    // A test hold: the keys stay as they are until the clock goes on.
    if (core::timeline().is_frozen())
        return;
    const f32 now = m.mission_time();
    if (_appeared_at < 0.0f && m.boss_fight() && m.bosses().state().any(MissionBossFight::Flag::BossAppeared)) {
        _appeared_at = now;
        log::note(FightChannel, "boss in view at %.1f s\n", double(now));
    }
    u32 phase = _appeared_at < 0.0f ? 0u : u32((now - _appeared_at) / PhaseSeconds);
    if (phase >= _height_count)
        phase = _height_count - 1;
    const Height height = _heights[phase];
    Vector3 p;
    game::GetEntityPosition(&p, m.player());
    f32 x[2] = {-1000.0f, 1000.0f}, y[2] = {-1000.0f, 1000.0f};
    quarn::game().world_limit_at(p, x, y);
    // The height: a key held at a limit, or the middle between the two.
    const f32 middle = 0.5f * (y[0] + y[1]);
    key(FightKeyUp, height == Height::High || (height == Height::Level && p.y < middle - LevelDeadBand), _up);
    key(FightKeyDown, height == Height::Low || (height == Height::Level && p.y > middle + LevelDeadBand), _down);
    // In the fight the mount slides toward the boss's side and fires once in line with it.
    const game::Handle boss = m.boss_fight() ? living_boss(m) : game::InvalidHandle;
    f32 dx = 0.0f;
    if (boss != game::InvalidHandle) {
        Vector3 b;
        game::GetEntityPosition(&b, boss);
        dx = b.x - p.x;
    }
    key(FightKeyLeft, dx < -SlideDeadBand, _left);
    key(FightKeyRight, dx > SlideDeadBand, _right);
    // A tap is the key down for one frame and up in the next.
    if (_fire) {
        key(FightKeyFire, false, _fire);
    } else if (boss != game::InvalidHandle && dx > -FireBand && dx < FireBand && now - _last_tap >= TapInterval) {
        key(FightKeyFire, true, _fire);
        _last_tap = now;
    }
    if (m.boss_fight()) {
        _fought = true;
    } else if (_fought) {
        _fought = false;
        log::note(FightChannel, "boss down at %.1f s, mount at %.1f between %.1f and %.1f\n", double(m.mission_time()),
                  double(p.y), double(y[0]), double(y[1]));
    }
}

} // namespace tarnel::vesk
