// The test scene's stage: its objects, its fixed camera and its forward list.
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_StateRecord.h"
#include "_MainPC/SceneStage.h"
#include "_MainPC/StageFrame.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "_MainPC/SceneEntities.h"

#include <cstdlib>
#include <cstring>

namespace tarnel::vesk {

namespace {

// Runs the test scene from set-up to tear-down: builds the static scene, tube, billboard, sound
// and entities, advances the behaviours, and fills the forward and overlay lists for the render
// pipeline. Console natives are free functions, so they reach the stage through this pointer,
// which set_up sets and tear_down clears. The debug view bits are shared state: console and
// dashboard change them through set_debug_view, and the two render methods read them. In the
// fixed-step mode draw queues steps on a frozen clock and update counts them, holding or starting
// the next run at the last one.
SceneStage* g_stage = nullptr;

// The command checks its words in script (an unquoted view name is not a string) before the
// native function pops them.
constexpr const char* DebugViewScript = "function SceneDebugViewCommand(view, on)\n"
                                        "  if type(view) == 'string' and type(on) == 'number' then\n"
                                        "    SceneDebugView(view, on)\n"
                                        "  else\n"
                                        "    SceneDebugViewUsage()\n"
                                        "  end\n"
                                        "end\n"
                                        "function SceneStepsCommand(n)\n"
                                        "  if type(n) == 'number' then SceneSteps(n) else SceneStepsUsage() end\n"
                                        "end\n";

int scene_lua_steps_usage(lua_State*)
{
    log::warning("Scene", "usage: g-steps <1..10000> on a stage holding its fixed steps, ignoring the command\n");
    return 0;
}

int scene_lua_steps(lua_State* state)
{
    ScriptStack stack(state);
    // The stage pointer is tested because tear_down clears it without unregistering the natives,
    // so the command can still be typed when no stage is there.
    if (stack.size() != 1 || g_stage == nullptr)
        return scene_lua_steps_usage(state);
    const f32 n = stack.pop_float();
    // The range is checked before the cast, since converting a NaN or a float too large for i32 is
    // undefined. A fraction is cut off: 2.7 asks for 2 steps.
    if (!(n >= 1.0f && n <= 10000.0f) || !g_stage->add_fixed_steps(i32(n)))
        return scene_lua_steps_usage(state);
    log::note("Scene", "running %d more fixed steps\n", i32(n));
    return 0;
}

int scene_lua_debug_view_usage(lua_State*)
{
    log::warning("Scene",
                 "usage: g-debug-view \"<phys-shapes|phys-contacts|sound-spheres>\" <0|1>, ignoring the command\n");
    return 0;
}

int scene_lua_debug_view(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 2 || g_stage == nullptr)
        return scene_lua_debug_view_usage(state);
    // The arguments pop in reverse, the switch before the view's name. Any number other than 0
    // turns the view on.
    const bool on = stack.pop_float() != 0.0f;
    char view[32];
    stack.pop_string(view, sizeof(view));
    if (!g_stage->set_debug_view(view, on))
        return scene_lua_debug_view_usage(state);
    log::note("Scene", "debug view \"%s\" %s\n", view, on ? "on" : "off");
    return 0;
}

bool register_debug_view_command()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized())
        return false;
    env.register_global_function("SceneDebugView", &scene_lua_debug_view);
    env.register_global_function("SceneDebugViewUsage", &scene_lua_debug_view_usage);
    env.register_global_function("SceneSteps", &scene_lua_steps);
    env.register_global_function("SceneStepsUsage", &scene_lua_steps_usage);
    // The script has to define both functions before the aliases name them; a failure at one step
    // skips the rest. set_up ignores the result, so the stage runs on without these commands.
    return env.exec_expression(DebugViewScript, "scene commands", 0) &&
           app::console().add_alias("g-debug-view", nullptr, "SceneDebugViewCommand") &&
           app::console().add_alias("g-steps", nullptr, "SceneStepsCommand");
}

} // namespace

// The one place that changes the view bits, used by the console command and by the dashboard's
// toggles. Names must match exactly, case included; a null or unknown name changes nothing and
// answers false.
bool SceneStage::set_debug_view(const char* name, bool on)
{
    static const struct {
        const char* name;
        u32 bit;
    } views[] = {
        {"phys-shapes", ViewPhysShapes}, {"phys-contacts", ViewPhysContacts}, {"sound-spheres", ViewSoundSpheres}};
    for (const auto& v : views) {
        if (name != nullptr && std::strcmp(name, v.name) == 0) {
            // Only the named view's bit changes. With shapes on (1), turning sound spheres on
            // gives 1 | 4 = 5, and turning shapes off then leaves 4.
            _debug_views = on ? _debug_views | v.bit : _debug_views & ~v.bit;
            // Keeps the menu's toggle in step when the change came from the console. The pointer
            // is null until set_up_dashboard has run.
            if (_dashboard != nullptr)
                _dashboard->find_entry(core::hash_string(v.name)).set_toggle(on);
            return true;
        }
    }
    return false;
}

bool SceneStage::add_fixed_steps(i32 count)
{
    // More steps are taken only while the stage is holding. After 20 of 20 steps, adding 5 makes
    // the goal 25, and draw sees 20 < 25 and queues steps again.
    if (_fixed_steps < 0 || _steps_done < _fixed_steps || count < 1 || count > 10000)
        return false;
    _fixed_steps += count;
    return true;
}

void SceneStage::set_up()
{
    // The debug drawer and the engine's debug views on it, before the pool figures are taken: its
    // fonts stay for the stage's life.
    rhi::DbgDraw::init();
    _camera.set_clip_planes(0.5f, 200.0f);
    _camera.set_horz_fov(HorzFov);
    _camera.set_position(Vector3(7.0f, 5.5f, -10.0f));
    _camera.look_at(Vector3(0.0f, 2.2f, 0.5f));
    CharBuffer<1024> pools;
    // Taken before the first entity is spawned from the table, as the figures to compare a later
    // g-pool-stats against once everything is killed.
    ScenePoolStats(&pools);
    log::note("Scene", "pools before spawning: %s\n", pools.c_str());
    _sound.set_up(_camera, owner != nullptr ? owner->app_dir() : ".");

    // The effects' billboards face this camera.
    vfx::set_render_camera(&_camera);
    _scene = std::make_unique<viz3::StaticSceneObject>();
    _scene->load("test-scene");
    set_up_tube();
    _forward = viz3::VisualWorld3D::instance().add_scene("test-scene.forward");
    if (_forward != nullptr) {
        _forward->set_enabled(false);
        _glow = std::make_unique<viz3::Billboard>();
        _glow->set_image("bb-glow");
        _glow->set_size(2.5f, 2.5f);
        _glow->set_local_trs(Vector3(-6.0f, 7.0f, 9.0f), Vector3(), Vector3(1.0f, 1.0f, 1.0f));
        _forward->add_renderable(_glow.get());
    }

    const CommandLine* cl = core::core().command_line();
    const char* steps = cl != nullptr ? cl->option_value("fixed_steps") : nullptr;
    if (steps != nullptr) {
        // A value that is no number, or is negative, becomes 0, which still turns the mode on: the
        // clock is frozen and no step is queued. Only a missing option leaves -1, the mode off.
        _fixed_steps = std::atoi(steps) > 0 ? std::atoi(steps) : 0;
        // The stage becomes current in the first update: that step is queued here.
        core::timeline().set_frozen(true);
        if (_fixed_steps > 0)
            core::timeline().step(FixedStepSeconds);
        const char* runs = cl->option_value("repeat_runs");
        const long n = runs != nullptr ? std::strtol(runs, nullptr, 10) : 1;
        // Values outside 2 .. 100 are not clamped but fall back to a single run: 101 gives 1, as
        // does text that is no number. Repeating also needs at least one fixed step, since a run
        // ends by reaching its last step.
        _repeat_runs = _fixed_steps > 0 && n > 1 && n <= 100 ? u32(n) : 1u;
    }
    const u32 spawned = SpawnSceneEntities();
    log::note("Scene", "spawned %u entities from their prototypes\n", spawned);
    RegisterSceneCommands();
    _watch = std::make_unique<dbg::WatchOverlay>();
    // From here on the console natives find a stage; before it they answer with their usage
    // warning.
    g_stage = this;
    register_debug_view_command();
    _behaviours.set_up(_camera.get_position());
    BehaviourStandIn::register_commands();
    set_up_dashboard();
}

namespace {
constexpr i32 VkShift = 16, VkControl = 17, VkMenu = 18, VkBackQuote = 192;
constexpr const char* KillAll = "kill-all";
} // namespace

// Entries are found by the hash of their label, so the view names here must be spelled as in
// set_debug_view and on_toggle, or a toggle would switch nothing.
void SceneStage::set_up_dashboard()
{
    _dashboard = std::make_unique<dbg::Dashboard>();
    _dashboard->begin_menu();
    for (const char* view : {"phys-shapes", "phys-contacts", "sound-spheres"})
        _dashboard->add_toggle(nullptr, view);
    _dashboard->add_action(nullptr, KillAll);
    const u32 bits[3] = {ViewPhysShapes, ViewPhysContacts, ViewSoundSpheres};
    const char* names[3] = {"phys-shapes", "phys-contacts", "sound-spheres"};
    // The toggles start from the current bits, because set_debug_view may have been called before
    // there was a dashboard to show it.
    for (u32 i = 0; i < 3; ++i)
        _dashboard->find_entry(core::hash_string(names[i])).set_toggle((_debug_views & bits[i]) != 0);
    _dashboard_keys.stage = this;
    _dashboard->set_handler(&_dashboard_keys);
    _dashboard_keys.keyboard = input::system().keyboard(0);
    // The keyboard's listener list gets a pointer to a member of this stage, so tear_down has to
    // take it out before the stage goes away. Without a keyboard the dashboard is still built, but
    // no key opens it.
    if (_dashboard_keys.keyboard != nullptr)
        _dashboard_keys.keyboard->listeners().add(&_dashboard_keys);
}

void SceneStage::DashboardKeys::on_key_up(i32 key)
{
    if (key != VkBackQuote || stage == nullptr || stage->_dashboard == nullptr || keyboard == nullptr)
        return;
    // Modifiers are read at the moment back quote is released, so Shift must still be down then
    // for the key to be left to the console.
    if (keyboard->is_key_down(VkShift) || keyboard->is_key_down(VkControl) || keyboard->is_key_down(VkMenu))
        return;
    // Open, the dashboard takes this key before it reaches here: in effect this opens it.
    stage->_dashboard->set_active(!stage->_dashboard->is_active());
}

void SceneStage::DashboardKeys::on_action(u32 dashboard_id, u32 entry_id)
{
    (void)dashboard_id;
    // The handler gets only the entry's hashed label, so it is compared with the hash of the same
    // constant the entry was added under; other actions are ignored.
    if (entry_id == core::hash_string(KillAll)) {
        game::KillAllEntities();
        log::note("Scene", "killed every entity\n");
    }
}

void SceneStage::DashboardKeys::on_toggle(u32 dashboard_id, u32 entry_id, bool on)
{
    (void)dashboard_id;
    // Turns the hashed id back into a view name by hashing each candidate; an id matching none of
    // them does nothing.
    for (const char* view : {"phys-shapes", "phys-contacts", "sound-spheres"})
        if (entry_id == core::hash_string(view) && stage != nullptr) {
            stage->set_debug_view(view, on);
            log::note("Scene", "debug view \"%s\" %s\n", view, on ? "on" : "off");
        }
}

void SceneStage::update(float milliseconds)
{
    // The behaviours take seconds, so a fixed step of 0.1 s that arrives as 100 milliseconds is
    // passed on as 0.1.
    _behaviours.update(milliseconds * 0.001f, _camera);
    // Logged before the counter goes up, hence the + 1: the first step's hash carries the number
    // 1. Restarted runs count from 1 again, so their hashes can be compared step by step.
    if (_fixed_steps >= 0)
        quarn::log_state_hash("Scene", u32(_steps_done + 1), game::InvalidHandle, 0);
    // The increment sits behind the mode test, so steps are counted in the fixed-step mode only.
    // Equality makes the note appear once per goal reached, and again after add_fixed_steps has
    // raised the goal.
    if (_fixed_steps >= 0 && ++_steps_done == _fixed_steps)
        log::note("Scene", "holding after %d fixed steps\n", _steps_done);
    // The run in progress is not yet in _runs_done, hence the + 1. With 3 runs the level starts
    // again at 0 and 1 ended runs; at 2 the test is 3 < 3 and the stage holds the last picture.
    if (_fixed_steps > 0 && _steps_done == _fixed_steps && _runs_done + 1 < _repeat_runs)
        start_again();
}

// "--repeat_runs": the scene's entities (the sound's machine first) and the behaviours' stand-in
// as set up, the class-wide generators unseeded, the physics' step begun anew and the steps counted
// from the first again, as a second run in the same game begins; the next draw queues its first
// step.
void SceneStage::start_again()
{
    ++_runs_done;
    log::note("Scene", "run %u of %u ends, the level starts again\n", _runs_done, _repeat_runs);
    // The ended run's entities are killed and given a zero-length update before the generators are
    // reset and the new ones spawned, so the two runs' entities do not mix.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    quarn::ClassRandom::reset_all();
    if (phys::World* physics = phys::world())
        physics->begin_run();
    _behaviours.tear_down();
    _behaviours.set_up(_camera.get_position());
    // The kill took the sound's machine too. It is spawned ahead of the table's rows because
    // set_up also sets up the sound before them.
    _sound.spawn_machine(_camera);
    SpawnSceneEntities();
    // With the count back at 0 and the goal unchanged, draw's test for steps still to run holds
    // again, which sets the next run going.
    _steps_done = 0;
}

// The skinned tube on the ground left of the ball, its two upper bones bent a little further
// than their rest, so that the skin follows a pose of its own.
void SceneStage::set_up_tube()
{
    _actors = viz3::VisualWorld3D::instance().add_scene("test-scene.actors");
    if (_actors == nullptr)
        return;
    _tube = std::make_unique<viz3::SkeletalMeshNode>();
    // Without the mesh the node is dropped, so tube() answers null and the rest of the stage
    // carries on. The empty actors scene stays until tear_down removes it.
    if (!_tube->set_mesh("bent-tube")) {
        log::error("SceneStage", "skeletal mesh \"%s\" is not loaded, the scene stands without it\n", "bent-tube");
        _tube.reset();
        return;
    }
    _tube->set_local_trs(Vector3(-3.6f, 0.0f, -2.2f), Vector3(0.0f, -0.35f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    const f32 extra_bend = 0.3f;
    // Starts at 1 so that bone 0 keeps its rest pose and the tube's foot stays where it stands.
    // Each later bone gets 0.3 radians, about 17 degrees, on top of its own matrix.
    for (u32 i = 1; i < _tube->bone_count(); ++i)
        _tube->set_part_xform(i, Matrix4::multiplied(_tube->bone_matrix(i), Matrix4::rotation_z(extra_bend)));
    // Has to follow the loop: the skin is computed from the bone transforms set there. No later
    // call here poses the tube again, so once is enough.
    _tube->update_skinning();
    _actors->add_renderable(_tube.get());
}

void SceneStage::tear_down()
{
    _behaviours.tear_down();
    // The entities' parts give their nodes and resources back while the visual world runs.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    // The effects hold a pointer to this stage's own camera, which must not outlive the stage.
    vfx::set_render_camera(nullptr);
    // Both visual scenes are removed before the tube and the billboard are destroyed below,
    // because the scenes were given plain pointers to nodes this stage owns.
    if (_forward != nullptr) {
        viz3::VisualWorld3D::instance().remove_scene(_forward);
        _forward = nullptr;
    }
    if (_actors != nullptr) {
        viz3::VisualWorld3D::instance().remove_scene(_actors);
        _actors = nullptr;
    }
    _tube.reset();
    _glow.reset();
    _scene.reset();
    _sound.tear_down();
    // Cleared only if it still points here, so tearing down one stage does not cut the console off
    // from another that was set up after it.
    if (g_stage == this)
        g_stage = nullptr;
    if (_dashboard_keys.keyboard != nullptr)
        _dashboard_keys.keyboard->listeners().remove(&_dashboard_keys);
    _dashboard_keys.keyboard = nullptr;
    _dashboard.reset();
    _watch.reset();
    // Comes last, mirroring its place as the first step of set_up, so the drawer is there for as
    // long as the dashboard and the watch overlay exist.
    rhi::DbgDraw::shutdown();
}

void SceneStage::viewport(u32 out[4]) const
{
    client_viewport(out);
}

void SceneStage::draw()
{
    // The fixed-step mode queues the next step while the clock is frozen and none is queued.
    draw_stage_frame(*_pipeline, _camera, *this, _fixed_steps >= 0 && _steps_done < _fixed_steps, FixedStepSeconds);
    // Gets the address of _held_shown so that the hold already reported is remembered from one
    // frame to the next.
    note_held_frame("Scene", _fixed_steps, _steps_done, &_held_shown);
}

void SceneStage::resize()
{
    // Passes the same horizontal angle as set_up, so a new window shape changes the vertical
    // extent of the picture and not its width of view.
    resize_stage(*_pipeline, _camera, HorzFov);
}

void SceneStage::render_scene(const rhi::Handle* lists, u32 count)
{
    if (count == 0)
        return;
    static const ShortName pass("default");
    if (_forward != nullptr)
        _forward->set_enabled(true);
    // Fills two lists kept as members, so their storage can serve again in the next frame. The
    // forward-only scene is enabled just around this call.
    viz3::VisualWorld3D::instance().collect(pass, _camera, &_opaque, &_blended);
    if (_forward != nullptr)
        _forward->set_enabled(false);
    u32 view[4];
    viewport(view);
    rhi::begin_packet_list(lists[0], view);
    // Opaque packets go in ahead of the blended ones, which mix with what is already drawn behind
    // them. The vanish effects follow both.
    rhi::submit_packets(lists[0], _opaque.data(), _opaque.count());
    rhi::submit_packets(lists[0], _blended.data(), _blended.count());
    drp::VanishFX::render(lists[0], _camera);
    // The physics world's debug lines, against the scene's depth. Its wireframe pass draws every
    // collision object; contact points are not drawn by it.
    phys::World* physics = phys::world();
    if (physics->is_started() && (_debug_views & (ViewPhysShapes | ViewPhysContacts)) != 0) {
        physics->set_debug_draw((_debug_views & ViewPhysShapes) != 0);
        physics->set_debug_draw_contacts(true);
        // The world draws with its second matrix times its first.
        physics->draw_debug(view_matrix(), projection_matrix(), lists[0]);
        physics->set_debug_draw_contacts(false);
    }
    rhi::end_packet_list(lists[0]);
}

void SceneStage::render_overlay(const rhi::Handle* lists, u32 count)
{
    if (count == 0)
        return;
    u32 view[4];
    viewport(view);
    rhi::begin_packet_list(lists[0], view);
    // Only the sound spheres are handled here; the two physics views are drawn in render_scene,
    // where the scene's depth is at hand.
    if ((_debug_views & ViewSoundSpheres) != 0)
        for (const audio::Sound3D* s : audio::sounds_3d())
            s->debug_draw(audio::Sound3D::DebugMode);
    if (_dashboard != nullptr)
        _dashboard->draw();
    if (_watch != nullptr)
        _watch->draw();
    // The flush sends what the debug drawer has gathered into this list, so it must follow the
    // drawing above and come before the list is ended.
    rhi::DbgDraw::flush(lists[0], view_matrix(), projection_matrix());
    rhi::end_packet_list(lists[0]);
}

} // namespace tarnel::vesk
