/*
 * Plays the mission's part for the behaviours and lets the console steer it. Each update moves a
 * simple player and writes its matrix, its motion and the camera view into Behaviours, where the
 * behaviours read them. A console alias calls a script function that checks the argument types,
 * which then calls a native function here. The speed command reaches the current object through a
 * file-wide pointer that set_up fills and tear_down clears; the other commands work on shared
 * state or on the entity pool and need no object.
 */
#include "Vesk/behaviours/vesk_BehaviourStandIn.h"

#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

namespace {

// A borrowed pointer, not an owner. The object has to be torn down before it is destroyed, or the
// speed command would write through a dangling pointer.
BehaviourStandIn* g_stand_in = nullptr;

// Each command checks its words in script (a bare word is not a string) before the native
// function pops them.
constexpr const char* StandInScript =
    "function BhvPlayerSpeedCommand(v)\n"
    "  if type(v) == 'number' then BhvPlayerSpeed(v) else BhvUsage('g-player-speed <units/s>') end\n"
    "end\n"
    "function BhvKeyWordCommand(w)\n"
    "  if type(w) == 'string' then BhvKeyWord(w) else BhvUsage('g-key-word \"<word>\"') end\n"
    "end\n"
    "function BhvTokenModeCommand(m)\n"
    "  if m == 0 or m == 1 or m == 2 then BhvTokenMode(m) else BhvUsage('g-token-mode <0|1|2>') end\n"
    "end\n"
    "function BhvSendCommand(t, c)\n"
    "  if type(t) == 'string' and type(c) == 'string' then BhvSend(t, c)\n"
    "  else BhvUsage('g-bhv \"<type>\" \"<command>\"') end\n"
    "end\n";

// Prints the hint a script wrapper passes when its check fails. Like the other native functions,
// it returns 0 because it leaves no results for the script.
int lua_usage(lua_State* state)
{
    ScriptStack stack(state);
    char usage[64] = "";
    if (stack.size() == 1)
        stack.pop_string(usage, sizeof(usage));
    log::warning(BehaviourChannel, "usage: %s, ignoring the command\n", usage);
    return 0;
}

int lua_player_speed(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 1)
        return 0;
    const f32 v = stack.pop_float();
    // The script check lets infinity and NaN through, as both have type 'number' in Lua. Either
    // would spoil player.z for good, since update adds speed to it every frame.
    if (!std::isfinite(v)) {
        log::warning(BehaviourChannel, "usage: g-player-speed <units/s>, ignoring the command\n");
        return 0;
    }
    if (g_stand_in != nullptr)
        g_stand_in->speed = v;
    log::note(BehaviourChannel, "player speed %g\n", double(v));
    return 0;
}

int lua_key_word(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 1)
        return 0;
    char word[64];
    stack.pop_string(word, sizeof(word));
    Behaviours::set_key_word(word);
    // Logs the stored word and not the typed one, so a word cut by set_key_word shows as it will
    // be used.
    log::note(BehaviourChannel, "key word \"%s\"\n", Behaviours::key_word());
    return 0;
}

int lua_token_mode(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 1)
        return 0;
    const u32 mode = stack.pop_uint();
    // Checked again although the wrapper did so, because the native function is a script global
    // and can be called directly. It keeps values without a TokenMode name out of the cast below.
    if (mode > u32(Behaviours::TokenMode::ToShoot)) {
        log::warning(BehaviourChannel, "token mode %u is not 0, 1 or 2, ignoring the command\n", mode);
        return 0;
    }
    Behaviours::set_token_mode(Behaviours::TokenMode(mode));
    log::note(BehaviourChannel, "token mode %u\n", mode);
    return 0;
}

int lua_send(lua_State* state)
{
    ScriptStack stack(state);
    if (stack.size() != 2)
        return 0;
    // Types and commands are names of at most 31 characters; a longer word is cut, and says so.
    constexpr u32 NameLength = 31;
    char type[256], command[256];
    // Arguments come off the stack last first: for BhvSend(type, command) the command is on top.
    stack.pop_string(command, sizeof(command));
    stack.pop_string(type, sizeof(type));
    for (char* word : {type, command})
        if (std::strlen(word) > NameLength) {
            // Logged before the cut, while the full word is still there to show beside its first
            // 31 characters.
            log::warning(BehaviourChannel, "g-bhv: \"%s\" is longer than %u characters, cut to \"%.*s\"\n", word,
                         NameLength, int(NameLength), word);
            word[NameLength] = 0;
        }
    const u32 n = BehaviourStandIn::send_to_type(type, command);
    log::note(BehaviourChannel, "\"%s\" sent to %u entities of type \"%s\"\n", command, n, type);
    return 0;
}

} // namespace

// Starts from rest, and set_active also resets the record of spawned keys, so a new stage can hand
// out every key position again.
void BehaviourStandIn::set_up(const Vector3& start)
{
    player = start;
    speed = 0.0f;
    Behaviours::set_player_matrix(Matrix4::make_translation(start.x, start.y, start.z));
    Behaviours::set_active();
    g_stand_in = this;
}

void BehaviourStandIn::update(f32 dt, const Vector3 axes[3], const Frustum& frustum)
{
    // At speed 50 and dt 0.02 the player advances by 1 unit. The motion shared below is the speed
    // per second, not this step.
    player.z += speed * dt;
    Behaviours::set_player_state(Matrix4::make_translation(player.x, player.y, player.z), Vector3(0.0f, 0.0f, speed));
    // Flattened as right, up, direction, three floats each, which is the order set_camera_view
    // unpacks.
    const f32 nine[9] = {axes[0].x, axes[0].y, axes[0].z, axes[1].x, axes[1].y,
                         axes[1].z, axes[2].x, axes[2].y, axes[2].z};
    Behaviours::set_camera_view(nine, frustum);
}

void BehaviourStandIn::update(f32 dt, cam::Camera& camera)
{
    const Vector3 axes[3] = {camera.get_right(), camera.get_up(), camera.get_direction()};
    update(dt, axes, camera.get_frustum());
}

void BehaviourStandIn::tear_down()
{
    if (g_stand_in == this)
        g_stand_in = nullptr;
}

bool BehaviourStandIn::register_commands()
{
    ScriptEnv& env = ScriptEnv::instance();
    if (!env.initialized())
        return false;
    env.register_global_function("BhvUsage", &lua_usage);
    env.register_global_function("BhvPlayerSpeed", &lua_player_speed);
    env.register_global_function("BhvKeyWord", &lua_key_word);
    env.register_global_function("BhvTokenMode", &lua_token_mode);
    env.register_global_function("BhvSend", &lua_send);
    // Defines the wrapper functions that the aliases below refer to by name.
    if (!env.exec_expression(StandInScript, "behaviour commands", 0))
        return false;
    console::Console& c = app::console();
    // The chain stops at the first alias that fails, so a false result can leave the earlier ones
    // added.
    return c.add_alias("g-player-speed", nullptr, "BhvPlayerSpeedCommand") &&
           c.add_alias("g-key-word", nullptr, "BhvKeyWordCommand") &&
           c.add_alias("g-token-mode", nullptr, "BhvTokenModeCommand") &&
           c.add_alias("g-bhv", nullptr, "BhvSendCommand");
}

// Works in two passes: collect the matching handles, then send. The result counts events sent, not
// entities matched.
u32 BehaviourStandIn::send_to_type(const char* type, const char* command)
{
    if (type == nullptr || command == nullptr)
        return 0;
    const ShortName wanted(type);
    const game::Event event{ShortName(command)};
    u32 sent = 0;
    // The command may kill entities: the handles are taken first.
    Array<game::Handle> targets;
    for (auto it = game::EntityPool::active().begin(); it != game::EntityPool::active().end(); ++it) {
        const ShortName* t = game::GetEntityType(it.handle());
        if (t != nullptr && *t == wanted && game::IsEntityAlive(it.handle()))
            targets.push_back(it.handle());
    }
    for (game::Handle e : targets) {
        // An earlier event in this loop may have killed a later target. With five matches, one
        // killed this way and one without a Behaviour part, the answer is 3.
        if (!game::IsEntityAlive(e))
            continue;
        const game::Handle part = find_part(e, "Behaviour");
        if (part == game::InvalidHandle)
            continue;
        game::SendBehaviourEvent(part, event);
        ++sent;
    }
    return sent;
}

} // namespace tarnel::vesk
