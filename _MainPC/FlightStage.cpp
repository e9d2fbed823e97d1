// The test stage's flight mode: the mount in its corridor, the fixed steps and the console
// command that reports the flight.
#include "_MainPC/FlightStage.h"
#include "_MainPC/StageFrame.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Vesk/vesk_EntityPart_FlyCtrl.h"

#include <cstdlib>

namespace tarnel::vesk {

namespace {

constexpr const char* FlightChannel = "Flight";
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

void register_flight_commands()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized()) {
        log::error(FlightChannel, "the script environment does not run, no console commands\n");
        return;
    }
    env.register_global_function("FlightStatus", &flight_lua_status);
    app::console().add_alias("fly-status", nullptr, "FlightStatus");
}

game::Handle spawn_in_corridor(const char* type, const Vector3& at)
{
    if (!game::HasPrototype(type)) {
        log::error(FlightChannel, "no entity prototype \"%s\", the corridor goes without it\n", type);
        return game::InvalidHandle;
    }
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), Matrix4::make_translation(at.x, at.y, at.z));
    if (h == game::InvalidHandle)
        log::error(FlightChannel, "\"%s\" did not spawn\n", type);
    return h;
}

} // namespace

void FlightStage::EventLog::on_event(const game::Event& e)
{
    static const ShortName names[] = {ShortName("quarn.PlayerHitWall"), ShortName("quarn.PlayerGrazedWall"),
                                      ShortName("quarn.FuelDepleted")};
    for (const ShortName& n : names)
        if (e.id == n)
            log::note(FlightChannel, "event \"%s\"\n", e.id.c_str());
}

FlightStage::FlightStage(drp::RenderPipeline* pipeline) : _pipeline(pipeline) {}

FlightStage::~FlightStage() = default;

void FlightStage::set_up()
{
    _camera.set_clip_planes(0.5f, 300.0f);
    _camera.set_horz_fov(HorzFov);
    // Fixed behind and above the start, looking down the corridor.
    _camera.set_position(Vector3(0.0f, 2.2f, -7.0f));
    _camera.look_at(Vector3(0.0f, 0.6f, 8.0f));

    // The ground box's top under the flight (its drawn plane is the box's middle), the pillar
    // standing on it in the line of flight.
    _ground = spawn_in_corridor("flight-ground", Vector3(0.0f, GroundTop - 0.5f, 0.0f));
    _pillar = spawn_in_corridor("flight-pillar", Vector3(0.0f, GroundTop + 2.0f, PillarAhead));
    _mount = spawn_in_corridor("player-mount", Vector3());
    if (_mount != game::InvalidHandle)
        game::GetPart(&_fly, _mount, ShortName("fly"));
    if (_mount != game::InvalidHandle && _fly == game::InvalidHandle)
        log::error(FlightChannel, "the mount has no flight control \"fly\", it stays where it is\n");

    const CommandLine* cl = core::core().command_line();
    const char* steps = cl != nullptr ? cl->option_value("fixed_steps") : nullptr;
    if (steps != nullptr) {
        _fixed_steps = std::atoi(steps) > 0 ? std::atoi(steps) : 0;
        _after_key = cl->has_option("steps_after_key");
        // The clock stays frozen; each drawn frame queues the next step (the first one here,
        // unless the steps wait for a key).
        core::timeline().set_frozen(true);
        if (_fixed_steps > 0 && !_after_key)
            core::timeline().step(StepSeconds);
        _keys.queues_first_step = _fixed_steps > 0 && _after_key;
    }
    _keyboard = input::system().keyboard(0);
    if (_keyboard != nullptr)
        _keyboard->listeners().add(&_keys);
    game::World::instance().listeners().add(&_events);
    restart();
    g_flight = this;
    register_flight_commands();
}

void FlightStage::restart()
{
    if (_fly == game::InvalidHandle)
        return;
    FlyCtrlPart::restart(_fly);
    FlyCtrlPart::set_world_bounds(_fly, XMin, XMax, YMin, YMax);
    FlyCtrlPart::set_frozen(_fly, false);
}

bool FlightStage::stepping() const { return !_after_key || _keys.seen; }

void FlightStage::KeyWatch::on_key_down(i32)
{
    if (!seen && queues_first_step)
        queue_fixed_step(StepSeconds);
    seen = true;
}

void FlightStage::update(float milliseconds)
{
    (void)milliseconds;
    if (_fixed_steps >= 0 && ++_steps_done == _fixed_steps) {
        CharBuffer<192> text;
        status_text(&text);
        log::note(FlightChannel, "holding after %d fixed steps: %s\n", _steps_done, text.c_str());
    }
}

void FlightStage::status_text(CharBuffer<192>* out) const
{
    const FlyCtrlPart* p = _fly != game::InvalidHandle ? FlyCtrlPool::get(_fly) : nullptr;
    if (p == nullptr) {
        out->format("no mount");
        return;
    }
    out->format("state %d position %.2f %.2f %.2f speed %.2f yaw %.1f pitch %.1f fuel %.1f", int(p->_state),
                double(p->_position.x), double(p->_position.y), double(p->_position.z), double(p->_speed),
                double(p->_horz_angle), double(p->_vert_angle), double(p->_fuel));
}

void FlightStage::tear_down()
{
    if (g_flight == this)
        g_flight = nullptr;
    if (_keyboard != nullptr)
        _keyboard->listeners().remove(&_keys);
    _keyboard = nullptr;
    game::World::instance().listeners().remove(&_events);
    // The entities' parts give their nodes and resources back while the visual world runs.
    game::KillAllEntities();
    game::UpdateEntities(0.0f);
    _mount = _fly = _ground = _pillar = game::InvalidHandle;
}

void FlightStage::viewport(u32 out[4]) const { client_viewport(out); }

void FlightStage::draw()
{
    if (_fixed_steps >= 0 && _steps_done < _fixed_steps && stepping())
        queue_fixed_step(StepSeconds);
    u32 view[4];
    viewport(view);
    _pipeline->render(_camera, view, *this);
    rhi::present();
}

void FlightStage::resize()
{
    _pipeline->invalidate_targets();
    _camera.set_horz_fov(HorzFov);
}

void FlightStage::render_scene(const rhi::Handle* lists, u32 count)
{
    if (count == 0)
        return;
    submit_default_pass(lists[0], _camera, _opaque, _blended);
}

} // namespace tarnel::vesk
