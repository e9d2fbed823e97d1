/*
 * Reads and writes the listener of the current OpenAL context, which holds all the state; nothing
 * is cached here. Each accessor opens an AlCall spanning its library call and the error check
 * after it. Vectors change the sign of z in both directions, because the engine looks down +z and
 * OpenAL by default down -z.
 */
#include "Engine/Audio/audio_ListenerAL.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Audio/audio_AL.h"

namespace tarnel::audio {

float ListenerAL::gain()
{
    AlCall call;
    // Stays 0 when the query fails, so a failure is logged and reported as silence.
    ALfloat value = 0.0f;
    alGetListenerf(AL_GAIN, &value);
    call.check(Channel, "Failed to get listener gain:\n%s\n");
    return Mathf::clamp(value, 0.0f, 1.0f);
}

bool ListenerAL::set_gain(float value)
{
    AlCall call;
    alListenerf(AL_GAIN, Mathf::clamp(value, 0.0f, 1.0f));
    // Takes the raw code instead of using check, because this message prints the number.
    const ALenum code = call.error();
    if (code == AL_NO_ERROR)
        return true;
    log::error(Channel, "set gain failed:\n%i\n", int(code));
    return false;
}

namespace {

// Writes out only when the query succeeded. An engine z of 5 is held by OpenAL as -5 and comes
// back as 5.
void lsal_get_vector(ALenum param, Vector3* out, const char* fmt)
{
    AlCall call;
    ALfloat v[3] = {0.0f, 0.0f, 0.0f};
    alGetListenerfv(param, v);
    if (call.check(ListenerAL::Channel, fmt))
        *out = Vector3(v[0], v[1], -v[2]);
}

bool lsal_set_vector(ALenum param, const Vector3& value, const char* fmt)
{
    AlCall call;
    alListener3f(param, value.x, value.y, -value.z);
    return call.check(ListenerAL::Channel, fmt);
}

} // namespace

void ListenerAL::position(Vector3* out)
{
    lsal_get_vector(AL_POSITION, out, "Failed to get listener position :\n%s\n");
}

bool ListenerAL::set_position(const Vector3& value)
{
    return lsal_set_vector(AL_POSITION, value, "Failde to set pos:\n%s\n");
}

void ListenerAL::velocity(Vector3* out)
{
    lsal_get_vector(AL_VELOCITY, out, "Failed to get velocity:\n%s\n");
}

bool ListenerAL::set_velocity(const Vector3& value)
{
    return lsal_set_vector(AL_VELOCITY, value, "Failed to set velocity:\n%s\n");
}

bool ListenerAL::orientation(Vector3* forward, Vector3* up)
{
    AlCall call;
    // Forward fills the first three values and up the last three. OpenAL's default of (0,0,-1) and
    // (0,1,0) therefore reads as engine forward +z and up +y. On failure neither output is
    // written.
    ALfloat v[6] = {};
    alGetListenerfv(AL_ORIENTATION, v);
    if (!call.check(Channel, "Failed to get orientation:\n%s\n"))
        return false;
    *forward = Vector3(v[0], v[1], -v[2]);
    *up = Vector3(v[3], v[4], -v[5]);
    return true;
}

bool ListenerAL::set_orientation(const Vector3& forward, const Vector3& up)
{
    AlCall call;
    const ALfloat v[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
    alListenerfv(AL_ORIENTATION, v);
    return call.check(Channel, "Failed to set orientation:\n%s\n");
}

// Calls the public getters one after another, so each value is a separate query under its own
// AlCall.
void ListenerAL::dump()
{
    if (!is_valid())
        return;
    Vector3 pos, vel, forward, up;
    position(&pos);
    velocity(&vel);
    orientation(&forward, &up);
    log::print("  [AudioListener]:\n");
    log::print("    gain               = %f\n", double(gain()));
    log::print("    position           = %f,%f,%f\n", double(pos.x), double(pos.y), double(pos.z));
    log::print("    velocity           = %f,%f,%f\n", double(vel.x), double(vel.y), double(vel.z));
    log::print("    orientation front  = %f,%f,%f\n", double(forward.x), double(forward.y), double(forward.z));
    log::print("    orientation top    = %f,%f,%f\n", double(up.x), double(up.y), double(up.z));
}

bool ListenerAL::init()
{
    // Each result is kept in its own variable so that all four setters run; chaining the calls
    // with && would skip the rest after the first failure.
    const bool gain_ok = set_gain(1.0f);
    const bool velocity_ok = set_velocity(Vector3(0.0f, 0.0f, 0.0f));
    const bool position_ok = set_position(Vector3(0.0f, 0.0f, 0.0f));
    const bool orientation_ok = set_orientation(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
    return gain_ok && velocity_ok && position_ok && orientation_ok;
}

} // namespace tarnel::audio
