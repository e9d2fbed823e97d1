// The test stage's flight mode: the mount in its corridor, the fixed steps and the console
// command that reports the flight.
#include "Quarn/quarn_StateRecord.h"
#include "_MainPC/FlightStage.h"
#include "_MainPC/StageFrame.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/WindowMessages.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cstdlib>

namespace tarnel::vesk {

namespace {

constexpr const char* FlightChannel = "Flight";
// Set at the end of set_up and cleared by tear_down. The console functions reach the stage through
// it, and since tear_down does not unregister them, each tests it for null first.
FlightStage* g_flight = nullptr;

int flight_lua_status(lua_State*)
{
    if (g_flight == nullptr)
        return 0;
    CharBuffer<192> text;
    g_flight->status_text(&text);
    log::note(FlightChannel, "fly-status: %s\n", text.c_str());
    return 0;
}

int flight_lua_cam_anim(lua_State* state)
{
    if (g_flight == nullptr)
        return 0;
    // The name stays empty when the command came without an argument, and the empty name is passed
    // on like any other.
    ScriptStack stack(state);
    char name[64] = "";
    if (stack.size() > 0)
        stack.pop_string(name, sizeof(name));
    g_flight->play_camera_animation(name);
    return 0;
}

// The ground below the look point: a ray down against the ground box's group.
bool flight_ground_probe(void*, const Vector3& point, f32 raise, Vector3* ground)
{
    phys::World* world = phys::world();
    if (world == nullptr || !world->is_started())
        return false;
    // Looked up once, on the first call that finds a started world, and kept from then on. The tag
    // is tested before it is parsed, and a mask of 0 makes every probe report no ground.
    static const u32 mask =
        da::TagSet::has_tag("CollisionGroup", "world") ? da::TagSet::parse("CollisionGroup", "world") : 0u;
    if (mask == 0)
        return false;
    phys::RayQuery q;
    // The ray starts raise above the point, so ground slightly higher than the point is still
    // found, and ends 100 below the point itself. The hit's distance counts from the raised start:
    // with the point at y 2 and raise 5 the ray starts at 7, and a hit at distance 8 gives ground
    // at y -1.
    q.from = Vector3(point.x, point.y + raise, point.z);
    q.to = Vector3(point.x, point.y - 100.0f, point.z);
    q.group_mask = mask;
    phys::RayQueryResult r;
    if (!world->ray_test(q, r))
        return false;
    *ground = Vector3(q.from.x, q.from.y - r.distance, q.from.z);
    return true;
}

// The parameter database's standing camera (the record's defaults while it holds none), set back
// and lowered so that the mount in its shield stays in the view.
FlyCamera::Config stage_camera()
{
    FlyCamera::Config c = ParamDB.base_camera;
    // Written as a negated comparison so that a NaN far plane also falls back to the defaults. The
    // height and the offset are set afterwards, so they hold whichever source filled the record.
    if (!(c.far_plane > 0.0f))
        c.set_defaults();
    c.height = FlightStage::CameraHeight;
    c.back_offset = FlightStage::CameraBack;
    return c;
}

void flight_extra_packets(rhi::Handle list)
{
    ShellFXPart::apply_all(list);
}

void register_flight_commands()
{
    // The script environment must already be initialized; add_test_stage does that before it adds
    // this stage. Otherwise the flight still runs, only without its console commands.
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized()) {
        log::error(FlightChannel, "the script environment does not run, no console commands\n");
        return;
    }
    // The alias names the script function as text, so the function is registered under that same
    // name first.
    env.register_global_function("FlightStatus", &flight_lua_status);
    app::console().add_alias("fly-status", nullptr, "FlightStatus");
    env.register_global_function("FlightCamAnim", &flight_lua_cam_anim);
    app::console().add_alias("cam-anim", nullptr, "FlightCamAnim");
}

// Returns InvalidHandle both for an unknown prototype and for a failed spawn, so callers need only
// the one test.
game::Handle spawn_in_corridor(const char* type, const Vector3& at)
{
    if (!game::HasPrototype(type)) {
        log::error(FlightChannel, "no entity prototype \"%s\", the corridor goes without it\n", type);
        return game::InvalidHandle;
    }
    // Preset to invalid so that a spawn that leaves it untouched is recognised below.
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), Matrix4::make_translation(at.x, at.y, at.z));
    if (h == game::InvalidHandle)
        log::error(FlightChannel, "\"%s\" did not spawn\n", type);
    return h;
}

} // namespace

void FlightStage::EventLog::on_event(const game::Event& e)
{
    // The names are built once, on the first event. Events with another id pass without a log
    // line.
    static const ShortName names[] = {ShortName("quarn.PlayerHitWall"), ShortName("quarn.PlayerGrazedWall"),
                                      ShortName("quarn.FuelDepleted")};
    for (const ShortName& n : names)
        if (e.id == n)
            log::note(FlightChannel, "event \"%s\"\n", e.id.c_str());
}

void FlightStage::KeyWatch::on_key_down(i32 key)
{
    // Tested before seen is set, so only the first key press queues a step; the later steps come
    // from draw. F6 is handled on every press, the first included.
    if (!seen && queues_first_step)
        queue_fixed_step(StepSeconds);
    seen = true;
    if (stage != nullptr && u32(key) == VK_F6)
        stage->flash_drone();
}

FlightStage::FlightStage(drp::RenderPipeline* pipeline) : _pipeline(pipeline)
{
    // The key listener needs the way back for F6. It is a member of the stage, so the pointer
    // lasts as long as the listener does.
    _keys.stage = this;
}

FlightStage::~FlightStage() = default;

void FlightStage::set_up()
{
    _camera.set_clip_planes(0.5f, 300.0f);
    _camera.set_horz_fov(HorzFov);
    // Until the chase camera's first step: behind and above the start, looking down the corridor.
    _camera.set_position(Vector3(0.0f, CameraHeight, -CameraBack));
    _camera.look_at(Vector3(0.0f, 0.0f, 20.0f));

    // The ground box's top under the flight (its drawn plane is the box's middle), the pillar
    // standing on it in the line of flight.
    _ground = spawn_in_corridor("flight-ground", Vector3(0.0f, GroundTop - 0.5f, 0.0f));
    _pillar = spawn_in_corridor("flight-pillar", Vector3(0.0f, GroundTop + 2.0f, PillarAhead));
    _drone = spawn_in_corridor("test-drone", Vector3(DroneX, DroneY, DroneAhead));
    _mount = spawn_in_corridor("player-mount", Vector3());
    if (_mount != game::InvalidHandle)
        game::GetPart(&_fly, _mount, ShortName("fly"));
    // Without the part _fly stays invalid, and restart then returns without doing anything.
    if (_mount != game::InvalidHandle && _fly == game::InvalidHandle)
        log::error(FlightChannel, "the mount has no flight control \"fly\", it stays where it is\n");

    const CommandLine* cl = core::core().command_line();
    const char* steps = cl != nullptr ? cl->option_value("fixed_steps") : nullptr;
    if (steps != nullptr) {
        // Text that is no positive number gives 0, not the free-running -1: "abc" or "-3" freezes
        // the clock and no step is queued.
        _fixed_steps = std::atoi(steps) > 0 ? std::atoi(steps) : 0;
        _after_key = cl->has_option("steps_after_key");
        // The clock stays frozen; each drawn frame queues the next step (the first one here,
        // unless the steps wait for a key).
        core::timeline().set_frozen(true);
        if (_fixed_steps > 0 && !_after_key)
            core::timeline().step(StepSeconds);
        _keys.queues_first_step = _fixed_steps > 0 && _after_key;
    }
    const char* anim = cl != nullptr ? cl->option_value("cam_anim") : nullptr;
    // Only stored here; the first update plays it once and clears it, when the camera already has
    // its configuration and target.
    _cam_anim.format("%s", anim != nullptr ? anim : "");

    // The chase camera after the game world and the physics, on the mount's node.
    CharBuffer<1024> pattern;
    ani2::GenericAnimation::precache_files(
        pattern.format("%s/config/camera/*.tcs", owner != nullptr ? owner->app_dir() : "."));
    _fly_camera.set_camera(&_camera);
    _fly_camera.apply_config(stage_camera());
    _fly_camera.set_priority(CameraPriority);
    // With fixed steps it moves with the steps only, not with the frames the held clock draws.
    _fly_camera.set_pausable(_fixed_steps >= 0);
    _fly_camera.set_ground_probe(&flight_ground_probe, nullptr);
    // Without a mount the camera gets a null target.
    _fly_camera.set_target(_mount != game::InvalidHandle ? game::GetEntityNode(_mount) : nullptr);
    _fly_camera.set_active(true);
    // With steps_after_key a missing keyboard means that seen is never set, so no step is queued.
    _keyboard = input::system().keyboard(0);
    if (_keyboard != nullptr)
        _keyboard->listeners().add(&_keys);
    // The world is a shared instance and holds a pointer to a member of this stage, so tear_down
    // has to remove it again.
    game::World::instance().listeners().add(&_events);
    restart();
    g_flight = this;
    register_flight_commands();
}

void FlightStage::restart()
{
    // Also the path taken when the mount did not spawn, since _fly is then invalid too.
    if (_fly == game::InvalidHandle)
        return;
    FlyCtrlPart::restart(_fly);
    FlyCtrlPart::set_world_bounds(_fly, XMin, XMax, YMin, YMax);
    FlyCtrlPart::set_frozen(_fly, false);
}

bool FlightStage::stepping() const
{
    // True at once unless the steps wait for a key. It only permits stepping; draw also checks
    // that steps remain.
    return !_after_key || _keys.seen;
}

void FlightStage::play_camera_animation(const char* name)
{
    const i32 slot = _fly_camera.play_animation(name, FlyCamera::AnimParams());
    if (slot < 0)
        log::note(FlightChannel, "cam-anim: %s not played\n", name);
    else
        log::note(FlightChannel, "cam-anim: %s in slot %d\n", name, slot);
}

void FlightStage::flash_drone()
{
    game::Handle shell = game::InvalidHandle;
    if (_drone != game::InvalidHandle)
        game::FindPartByClass(&shell, _drone, ShortName("vesk.ShellFX"));
    // Covers both a drone that never spawned and one without the part, as the handle keeps its
    // invalid start value in either case.
    if (shell == game::InvalidHandle) {
        log::note(FlightChannel, "no test drone with a shell effect\n");
        return;
    }
    ShellFXPart::start(shell, Color(0.6f, 0.6f, 1.0f, 1.0f), ShellDuration);
}

void FlightStage::update(float milliseconds)
{
    (void)milliseconds;
    // Where the player is, for the enemies' parts of the next frame.
    if (_mount != game::InvalidHandle) {
        Matrix4 m;
        game::GetEntityXform(&m, _mount);
        Behaviours::set_player_state(m, FlyCtrlPart::velocity(_fly));
    }
    if (!_cam_anim.is_empty()) {
        // Played before the buffer is cleared, because the name passed is the buffer's own text.
        play_camera_animation(_cam_anim.c_str());
        _cam_anim.clear();
    }
    // The counter advances only below, hence the + 1: the first step is logged as 1.
    if (_fixed_steps >= 0)
        quarn::log_state_hash(FlightChannel, u32(_steps_done + 1), _mount, 0);
    // The counter moves only in the fixed-step mode, and the equality lets the line appear once.
    // With N = 3 the third update raises it to 3 and logs the hold; with N = 0 it is never equal.
    if (_fixed_steps >= 0 && ++_steps_done == _fixed_steps) {
        CharBuffer<192> text;
        status_text(&text);
        log::note(FlightChannel, "holding after %d fixed steps: %s\n", _steps_done, text.c_str());
    }
}

void FlightStage::status_text(CharBuffer<192>* out) const
{
    // An invalid handle and a handle the pool no longer resolves both end in "no mount".
    const FlyCtrlPart* p = _fly != game::InvalidHandle ? FlyCtrlPool::get(_fly) : nullptr;
    if (p == nullptr) {
        out->format("no mount");
        return;
    }
    out->format("state %d position %.2f %.2f %.2f speed %.2f yaw %.1f pitch %.1f fuel %.1f", int(p->_state),
                double(p->_position.x), double(p->_position.y), double(p->_position.z), double(p->_speed),
                double(p->_horz.angle), double(p->_vert.angle), double(p->_fuel));
}

void FlightStage::tear_down()
{
    // Cleared only if it still points here, so a stage that has since taken its place keeps its
    // commands.
    if (g_flight == this)
        g_flight = nullptr;
    if (_keyboard != nullptr)
        _keyboard->listeners().remove(&_keys);
    _keyboard = nullptr;
    game::World::instance().listeners().remove(&_events);
    // The entities' parts give their nodes and resources back while the visual world runs.
    _fly_camera.set_active(false);
    // The camera follows the mount's node, so it lets go of its targets before the entities are
    // killed.
    _fly_camera.clear_targets();
    game::KillAllEntities();
    // Runs the entity update with no time elapsed right after the kill, instead of leaving it to a
    // later frame.
    game::UpdateEntities(0.0f);
    // With the handles invalid, a later restart, flash_drone or status_text takes its early way
    // out.
    _mount = _fly = _ground = _pillar = _drone = game::InvalidHandle;
}

void FlightStage::viewport(u32 out[4]) const
{
    client_viewport(out);
}

// With N = 3 and no wait for a key, set_up queues step 1, the draws after updates 1 and 2 queue
// steps 2 and 3, and after update 3 the test 3 < 3 fails, so the clock holds. In a free run
// _fixed_steps is -1 and nothing is queued.
void FlightStage::draw()
{
    // The fixed-step mode queues the next step while the clock is frozen and none is queued.
    draw_stage_frame(*_pipeline, _camera, *this, _fixed_steps >= 0 && _steps_done < _fixed_steps && stepping(),
                     StepSeconds);
    note_held_frame(FlightChannel, _fixed_steps, _steps_done, &_held_shown);
}

void FlightStage::resize()
{
    resize_stage(*_pipeline, _camera, HorzFov);
}

void FlightStage::render_scene(const rhi::Handle* lists, u32 count)
{
    if (count == 0)
        return;
    // This is the camera's viewing direction, not its position.
    const Vector3 eye = _camera.get_direction();
    const f32 eye_dir[3] = {eye.x, eye.y, eye.z};
    // Set before the pass is submitted, since the shell effects are drawn within it through
    // flight_extra_packets. Only the first list is used, matching forward_list_count.
    drp::part_draw_ops().set_global_param("Shield_EyeDir", eye_dir, 3);
    submit_default_pass(lists[0], _camera, _opaque, _blended, &flight_extra_packets);
}

} // namespace tarnel::vesk
