// The test stage's track mode: the level's tiles streamed ahead of a reference point that runs
// along the track, and the console commands that report and restart the run.
#include "_MainPC/TrackStage.h"
#include "_MainPC/SceneEntities.h"
#include "_MainPC/StageFrame.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_Cache.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_Level.h"

#include <cmath>
#include <cstdlib>

namespace tarnel::vesk {

namespace {

constexpr const char* Channel = "Track";
// The console functions receive only the Lua state, so they reach the stage through this pointer.
// It is set at the end of set_up and is null again after tear_down; while it is null, status and
// restart do nothing and look prints its usage warning.
TrackStage* g_track = nullptr;

int track_lua_status(lua_State*)
{
    // The return value is the number of results left for Lua, so 0 is also the normal outcome
    // here.
    if (g_track == nullptr)
        return 0;
    CharBuffer<160> text;
    g_track->status_text(&text);
    log::note(Channel, "q-status: %s\n", text.c_str());
    return 0;
}

int track_lua_restart(lua_State*)
{
    if (g_track != nullptr) {
        g_track->restart();
        log::note(Channel, "q-restart: the run starts again\n");
    }
    return 0;
}

int track_lua_look(lua_State* state)
{
    ScriptStack stack(state);
    if (g_track == nullptr || stack.size() != 3) {
        log::warning(Channel, "q-look takes a point: q-look <x> <y> <z>\n");
        return 0;
    }
    // The last argument lies on top of the stack, so the values come off in reverse: "q-look 1 2
    // 3" pops z = 3, then y = 2, then x = 1.
    const f32 z = stack.pop_float();
    const f32 y = stack.pop_float();
    const f32 x = stack.pop_float();
    // The point is stored and handed to the turret on each later advance, so a NaN or an infinity
    // let through here would stay in effect until the next q-look.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        log::warning(Channel, "q-look: the point is not finite, ignoring it\n");
        return 0;
    }
    g_track->look_at(Vector3(x, y, z));
    log::note(Channel, "q-look: the turret looks at (%.1f, %.1f, %.1f)\n", double(x), double(y), double(z));
    return 0;
}

void register_track_commands()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized()) {
        log::error(Channel, "the script environment does not run, no console commands\n");
        return;
    }
    env.register_global_function("TrackStatus", &track_lua_status);
    env.register_global_function("TrackRestart", &track_lua_restart);
    env.register_global_function("TrackLook", &track_lua_look);
    // Each alias names its Lua function by string, so the third argument has to match a name
    // registered above.
    app::console().add_alias("q-status", nullptr, "TrackStatus");
    app::console().add_alias("q-restart", nullptr, "TrackRestart");
    app::console().add_alias("q-look", nullptr, "TrackLook");
}

u32 runner_group(const char* name)
{
    // A name missing from the tag set yields 0, a mask with no bits, and is not passed to parse.
    return da::TagSet::has_tag("CollisionGroup", name) ? da::TagSet::parse("CollisionGroup", name) : 0u;
}

} // namespace

void TrackStage::RunnerLog::on_event(const game::Event& e)
{
    // Being static, the names are built once, on the first event, and not again for each one.
    static const ShortName names[] = {ShortName("quarn.PlayerHitWall"), ShortName("quarn.PlayerHitEnemy"),
                                      ShortName("quarn.PlayerHitTrash"), ShortName("quarn.PlayerGrounded"),
                                      ShortName("quarn.FuelDepleted")};
    for (const ShortName& n : names)
        if (e.id == n)
            log::note(Channel, "runner event \"%s\"\n", e.id.c_str());
}

TrackStage::TrackStage(drp::RenderPipeline* pipeline, const char* level_path) : _pipeline(pipeline)
{
    // The path goes through "%s" so that a percent sign in it is copied as text; a null path
    // becomes an empty string.
    _level_path.format("%s", level_path != nullptr ? level_path : "");
}

// Run tear_down before destruction: until then g_track, the effects' render camera and the world's
// listener list can still point into this object.
TrackStage::~TrackStage() = default;

void TrackStage::set_up()
{
    _camera.set_clip_planes(0.5f, 300.0f);
    _camera.set_horz_fov(HorzFov);
    // The effects (the muzzle flashes) face this camera.
    vfx::set_render_camera(&_camera);
    if (!rc::cache().load_package("Track"))
        log::error(Channel, "package \"Track\" did not load, the track has no tiles\n");
    _level = std::make_unique<quarn::Level>();
    _level->reset();
    CharBuffer<1024> path;
    const char* dir = owner != nullptr ? owner->app_dir() : ".";
    // A path that starts with '/' is used as it is, any other is joined to the application's
    // folder: "/opt/app" and "levels/a" give "/opt/app/levels/a".
    path.format("%s%s%s", _level_path.c_str()[0] == '/' ? "" : dir, _level_path.c_str()[0] == '/' ? "" : "/",
                _level_path.c_str());
    // A failed load does not end the set-up: the camera, props and commands still follow, and only
    // the mission start is left out.
    if (!_level->load_from_file(path.c_str()))
        log::error(Channel, "level \"%s\" did not load, the track stays empty\n", path.c_str());
    else
        _started = quarn::game().start(*_level, MissionSeed);
    const CommandLine* cl = core::core().command_line();
    _runner_mode = cl != nullptr && cl->has_option("runner");
    if (_runner_mode)
        game::World::instance().listeners().add(&_runner_log);
    const char* steps = cl != nullptr ? cl->option_value("fixed_steps") : nullptr;
    if (steps != nullptr) {
        // Text that is no number and negative values both become 0. That still selects the stepped
        // mode, since update and draw test for >= 0, but the stage then holds from its first
        // frame.
        _fixed_steps = std::atoi(steps) > 0 ? std::atoi(steps) : 0;
        // The clock stays frozen; each drawn frame queues the next step (the first one here).
        core::timeline().set_frozen(true);
        if (_fixed_steps > 0)
            core::timeline().step(FixedStepSeconds);
    }
    // restart comes before spawn_props because it sets _reference, from which the props take their
    // places, and has the first tiles placed for the ground probes. The commands are registered
    // last, when a restart from the console finds a complete stage.
    restart();
    spawn_props();
    g_track = this;
    register_track_commands();
    // g-spawn, g-kill-all, g-pool-stats as in the scene stage.
    RegisterSceneCommands();
}

void TrackStage::spawn_props()
{
    quarn::Game& g = quarn::game();
    const Vector3 start = _reference;
    // On the ground at (x, z), raised by lift.
    const auto at = [&](f32 x, f32 z, f32 lift) {
        Vector3 ground;
        g.probe_ground(Vector3(x, start.y, z), 1.5f, &ground, nullptr);
        // A height that is not finite, or is -100 or lower, counts as no ground, and the prop then
        // stands at the start's height. Ground at 2.0 with a lift of 0.5 gives 2.5; a result of
        // -250 gives start.y + 0.5.
        const f32 y = std::isfinite(ground.y) && ground.y > -100.0f ? ground.y : start.y;
        return Matrix4::make_translation(x, y + lift, z);
    };
    // One fixed step moves the reference by Speed * FixedStepSeconds, so on a track running
    // straight along z this is its z after HudSteps steps. The posts' distances are measured from
    // there and not from the start.
    const f32 hud_reference_z = start.z + Speed * FixedStepSeconds * f32(HudSteps);
    for (u32 i = 0; i < 3; ++i)
        game::SpawnEntityAt(&_posts[i], ShortName("hud-post"), at(PostX, hud_reference_z + PostDistances[i], 0.0f));
    // The rocks at two fifths of the ball's size (a radius of about their volume's 0.5).
    for (int i = 0; i < RockCount; ++i) {
        // The parity picks the side and the remainder shifts the rock within it: i = 0 to 5 give x
        // = -0.3, 1.2, 0.3, 0.9, 0.0 and 1.5. Each rock lies 3 further along z than the one
        // before.
        const f32 x = ((i % 2) != 0 ? 0.9f : -0.3f) + 0.3f * f32(i % 3);
        Matrix4 rock = at(x, start.z + 14.0f + 3.0f * f32(i), RockDrop);
        rock = Matrix4::multiplied(rock, Matrix4::scaling(RockScale, RockScale, RockScale));
        game::SpawnEntityAt(&_rocks[i], ShortName("placed-rock"), rock);
    }
    // The turret faces back along the track, toward the camera that comes along it.
    Matrix4 turret = at(2.5f, start.z + 18.0f, 0.0f);
    turret = Matrix4::multiplied(turret, Matrix4::rotation_y(Mathf::Pi));
    game::SpawnEntityAt(&_turret, ShortName("turret"), turret);
    // advance aims the turret through this part handle, so without the part the turret is simply
    // not steered.
    game::FindPartByClass(&_turret_look, _turret, ShortName(quarn::LookAtPart::ClassName));
    game::SpawnEntityAt(&_gunner, ShortName("test-gunner"), at(2.0f, start.z + 40.0f, 0.0f));
    // A negative result means there is no such prototype, so it has to be tested before the cast
    // to u32 below, which would turn it into a huge index.
    const i32 weapon_uid = quarn::WeaponPart::find_part_prototype(core::hash_string("r-vulcan--ball-s1"));
    if (_gunner == game::InvalidHandle || weapon_uid < 0) {
        log::error(Channel, "the test gunner or its weapon prototype \"r-vulcan--ball-s1\" is missing\n");
        return;
    }
    game::Handle weapon = game::InvalidHandle;
    game::AddPart(&weapon, _gunner, ShortName(quarn::WeaponPart::ClassName), u32(weapon_uid));
    // The barrels and the mode are set before the trigger is pressed, and no release follows here.
    quarn::WeaponPart::set_barrels(weapon, "shot_fast", quarn::WeaponPart::BarrelsInTurn);
    quarn::WeaponPart::set_mode(weapon, quarn::WeaponPart::Mode::Auto);
    quarn::WeaponPart::press_trigger(weapon);
}

// Handles are tested for life because a console command may have killed the props already.
// Clearing them lets this run twice without harm.
void TrackStage::kill_props()
{
    for (game::Handle* h : {&_posts[0], &_posts[1], &_posts[2], &_turret, &_gunner}) {
        if (*h != game::InvalidHandle && game::IsEntityAlive(*h))
            game::KillEntity(*h);
        *h = game::InvalidHandle;
    }
    for (game::Handle& h : _rocks) {
        if (h != game::InvalidHandle && game::IsEntityAlive(h))
            game::KillEntity(h);
        h = game::InvalidHandle;
    }
    // The look part belongs to the turret, so its handle must not outlive the turret's.
    _turret_look = game::InvalidHandle;
}

// This only stores the point; the turret turns on the next advance. Once set, the point replaces
// the camera as the target, and restart does not clear it.
void TrackStage::look_at(const Vector3& target)
{
    _look_target = target;
    _has_look_target = true;
}

// Starts the run over: progress, reference, runner and camera. The props, the look target and the
// count of fixed steps done are left as they are, so a stage that holds goes on holding.
void TrackStage::restart()
{
    quarn::Game& g = quarn::game();
    g.restart_progress();
    // The first tiles exist once the game object has seen the camera at the origin.
    _camera.set_position(Vector3(0.0f, 0.0f, 0.0f));
    g.update(_camera, Matrix4(), LookAhead);
    const Vector3 start = g.start_point(0);
    Vector3 ground;
    g.probe_ground(start, 1.5f, &ground, nullptr);
    // When the probe finds no usable ground, the start point itself serves as the reference.
    _reference = std::isfinite(ground.y) && ground.y > -100.0f ? ground : start;
    if (_runner_mode)
        place_runner();
    // The camera comes last because placing the runner also steers it, which can move _reference.
    place_camera();
}

void TrackStage::place_runner()
{
    // A living runner is reused and only moved back; one that was killed is spawned anew, with its
    // control part looked up again.
    if (_runner == game::InvalidHandle || !game::IsEntityAlive(_runner)) {
        _runner = _runner_ctrl = game::InvalidHandle;
        if (!game::HasPrototype("test-runner")) {
            log::error(Channel, "no entity prototype \"test-runner\", the track runs without a runner\n");
            // With the mode off, advance moves the reference by itself at Speed, and later
            // restarts do not look for the prototype again.
            _runner_mode = false;
            return;
        }
        game::SpawnEntityAt(&_runner, ShortName("test-runner"),
                            Matrix4::make_translation(_reference.x, _reference.y, _reference.z));
        if (_runner != game::InvalidHandle)
            game::FindPartByClass(&_runner_ctrl, _runner, ShortName("quarn.PlayerCtrl"));
        if (_runner_ctrl == game::InvalidHandle) {
            log::error(Channel, "\"test-runner\" did not spawn with a player control\n");
            return;
        }
        // Input is bound only for a freshly spawned runner; a reused one keeps the binding it has.
        quarn::PlayerCtrlPart::bind_input(_runner_ctrl);
    }
    game::SetEntityPosition(_runner, _reference);
    quarn::PlayerCtrlPart::set_speed_factors(_runner_ctrl, 1.0f, 1.0f, 1.0f);
    const Vector3 dir = quarn::game().track_direction(_reference);
    quarn::PlayerCtrlPart::set_facing(_runner_ctrl, dir);
    steer_runner();
    // The reset is requested last, after the position, the facing and the ground height have been
    // set for the new start.
    quarn::PlayerCtrlPart::request_reset(_runner_ctrl);
}

// In runner mode the runner leads: its position decides the track direction, the ground height
// and, from its z, where _reference lies. The camera and the tile streaming then follow _reference
// as they do without a runner.
void TrackStage::steer_runner()
{
    if (_runner_ctrl == game::InvalidHandle)
        return;
    quarn::Game& g = quarn::game();
    Vector3 at;
    game::GetEntityPosition(&at, _runner);
    const Vector3 dir = g.track_direction(at);
    quarn::PlayerCtrlPart::set_target_facing(_runner_ctrl, dir);
    quarn::PlayerCtrlPart::set_facing(_runner_ctrl, dir);
    Vector3 ground;
    g.probe_ground(at, 1.5f, &ground, nullptr);
    // Where the probe finds no ground, the control keeps the ground height it was given before.
    if (std::isfinite(ground.y))
        quarn::PlayerCtrlPart::set_ground_y(_runner_ctrl, ground.y);
    quarn::PlayerCtrlPart::set_collision_masks(_runner_ctrl, runner_group("world"), runner_group("obstacle"),
                                               runner_group("enemy"), runner_group("trash"));
    // The reference keeps to the centre line, at the runner's z.
    if (std::fabs(dir.z) > 1e-3f)
        _reference = _reference + dir * ((at.z - _reference.z) / dir.z);
    // The slide above runs along the track until z matches: from z = 10 to a runner at z = 12 with
    // direction (0.6, 0, 0.8) the factor is 2 / 0.8 = 2.5, which moves x by 1.5 and z by 2. A
    // direction almost square to z is left out, as the division would blow up. The height is read
    // last because it depends on the new z.
    _reference.y = g.path_height_at(_reference.z);
}

void TrackStage::place_camera()
{
    const Vector3 dir = quarn::game().track_direction(_reference);
    _camera.set_position(
        Vector3(_reference.x - dir.x * CameraBehind, _reference.y + CameraAbove, _reference.z - dir.z * CameraBehind));
    // The aim is a point 10 units ahead at the reference's own height, so the raised camera looks
    // slightly down: for a reference at (0, 0, 50) and direction (0, 0, 1) it looks at (0, 0, 60).
    _camera.look_at(Vector3(_reference.x + dir.x * 10.0f, _reference.y, _reference.z + dir.z * 10.0f));
}

// Moves the run by one time step. The order matters: the reference first, then the camera placed
// from it, then the game object, which is given both, and last the turret and the collision
// sweeps.
void TrackStage::advance(float seconds)
{
    quarn::Game& g = quarn::game();
    if (_runner_mode && _runner_ctrl != game::InvalidHandle) {
        steer_runner();
    } else {
        const Vector3 dir = g.track_direction(_reference);
        _reference = _reference + dir * (Speed * seconds);
        _reference.y = g.path_height_at(_reference.z);
    }
    place_camera();
    g.update(_camera, Matrix4::make_translation(_reference.x, _reference.y, _reference.z), LookAhead);
    // The turret can be killed from the console while the part handle here still holds its old
    // value, so the entity is tested as well.
    if (_turret_look != game::InvalidHandle && game::IsEntityAlive(_turret)) {
        const Vector3 target = _has_look_target ? _look_target : _camera.get_position();
        quarn::LookAtPart::look_at(_turret_look, target.x, target.y, target.z);
    }
    // The deferred sweeps run after the game object's update, ten a frame as in a mission.
    quarn::collision_requests().process(10);
}

void TrackStage::update(float milliseconds)
{
    // In the stepped mode the frame time is ignored and each call advances by exactly one fixed
    // step, so a run does not depend on the frame rate. Once the count is reached, calls change
    // nothing.
    if (_fixed_steps >= 0) {
        if (_steps_done >= _fixed_steps)
            return;
        advance(FixedStepSeconds);
        // The count passes the limit once, so the line appears once: with 3 steps it comes in the
        // third call, and the fourth returns above. With 0 steps it does not appear.
        if (++_steps_done == _fixed_steps) {
            CharBuffer<160> text;
            status_text(&text);
            log::note(Channel, "holding after %d fixed steps: %s\n", _steps_done, text.c_str());
        }
        return;
    }
    const float seconds = milliseconds / 1000.0f;
    // A long frame is cut to one fixed step, so a stall slows the run instead of making it jump.
    // Zero, negative and NaN times all fail the first comparison and give 0.
    advance(seconds > 0.0f ? (seconds < FixedStepSeconds ? seconds : FixedStepSeconds) : 0.0f);
}

void TrackStage::status_text(CharBuffer<160>* out) const
{
    quarn::Game::Status st;
    quarn::game().get_status(&st);
    out->format("%s tiles %u/%u section %u placed %.1f of %.1f distance %.1f", st.text.c_str(), st.placed_tile_count,
                st.tile_instance_count, st.section_index, double(st.placed_length), double(st.section_length),
                double(quarn::game().distance()));
}

void TrackStage::tear_down()
{
    // Another stage may have taken the pointer since, and that one must stay reachable from the
    // console.
    if (g_track == this)
        g_track = nullptr;
    if (_runner_mode)
        game::World::instance().listeners().remove(&_runner_log);
    if (_runner != game::InvalidHandle && game::IsEntityAlive(_runner)) {
        // The input is unbound while the control part still exists, so before its entity is
        // killed.
        quarn::PlayerCtrlPart::unbind_input(_runner_ctrl);
        game::KillEntity(_runner);
    }
    _runner = _runner_ctrl = game::InvalidHandle;
    kill_props();
    // What the track spawned (its obstacles, shots and flashes) goes with it, before the physics
    // world stops.
    game::KillAllEntities();
    // The effects were given the address of this object's camera, so it is withdrawn before the
    // stage can go away.
    vfx::set_render_camera(nullptr);
    // The game was started with a reference to the level, so it shuts down before the level is
    // destroyed.
    quarn::game().shutdown();
    _level.reset();
}

void TrackStage::viewport(u32 out[4]) const
{
    client_viewport(out);
}

void TrackStage::draw()
{
    // The fixed-step mode queues the next step while the clock is frozen and none is queued.
    draw_stage_frame(*_pipeline, _camera, *this, _fixed_steps >= 0 && _steps_done < _fixed_steps, FixedStepSeconds);
    // At the hold no further step is queued, so the call above draws and presents instead of
    // returning early; the note therefore follows a frame that is really on the window.
    note_held_frame(Channel, _fixed_steps, _steps_done, &_held_shown);
}

void TrackStage::resize()
{
    resize_stage(*_pipeline, _camera, HorzFov);
}

void TrackStage::render_scene(const rhi::Handle* lists, u32 count)
{
    if (count == 0)
        return;
    submit_default_pass(lists[0], _camera, _opaque, _blended);
}

void TrackStage::render_overlay(const rhi::Handle* lists, u32 count)
{
    // Only the first list is used, so an empty set has nothing to record into.
    if (count == 0)
        return;
    u32 view[4];
    viewport(view);
    rhi::begin_packet_list(lists[0], view);
    r2d::Render2D& renderer = r2d::Render2D::instance();
    // The 2D frame is skipped when the renderer cannot draw or already has a frame open, since
    // begin must not be nested. The packet list is still opened and closed around it, so it stays
    // balanced either way.
    if (renderer.can_draw() && !renderer.in_frame()) {
        renderer.begin();
        // The view point is set before draw_all, so the HUD parts draw for this frame's reference
        // and not the last one's.
        quarn::HudPart::set_view_point(_reference.x, _reference.y, _reference.z);
        quarn::HudPart::draw_all(_camera, renderer);
        renderer.end(lists[0], {});
    }
    rhi::end_packet_list(lists[0]);
}

} // namespace tarnel::vesk
