// Source wrapper: parameter access (z negated on every vector), playback, buffers and queues,
// the gain with its fade, creation and the dump.
#include "Engine/Audio/audio_SourceAL.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Audio/audio_AL.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_GainRegistry.h"

namespace tarnel::audio {

namespace {

constexpr const char* SrcCh = SourceAL::Channel;
// Alongside 0, this marks a source without a usable name; reset_fade and the gain refresh test for
// both instead of asking the library.
constexpr ALuint DestroyedName = 0xFFFFFFFFu;

// The AL buffer name behind a buffer object (0 for null).
ALuint al_name_of(Buffer* buffer)
{
    // The cast is unchecked, so each Buffer that gets here must really be a BufferAL.
    return buffer ? static_cast<BufferAL*>(buffer)->al_name() : 0;
}

} // namespace

// ---- Parameters

namespace {

// Reads a float parameter; fallback when the read fails (logged with fmt).
float srcal_get(ALuint name, ALenum param, float fallback, const char* fmt)
{
    AlCall call;
    ALfloat v = fallback;
    alGetSourcef(name, param, &v);
    return call.check(SrcCh, fmt) ? v : fallback;
}

bool srcal_set(ALuint name, ALenum param, float value, const char* fmt)
{
    AlCall call;
    alSourcef(name, param, value);
    return call.check(SrcCh, fmt);
}

// Reads an AL vector as engine coordinates; out stays zero when the read fails.
void srcal_get_vector(ALuint name, ALenum param, Vector3* out, const char* fmt)
{
    AlCall call;
    ALfloat v[3] = {0.0f, 0.0f, 0.0f};
    alGetSourcefv(name, param, v);
    *out = call.check(SrcCh, fmt) ? Vector3(v[0], v[1], -v[2]) : Vector3();
}

bool srcal_set_vector(ALuint name, ALenum param, const Vector3& value, const char* fmt)
{
    AlCall call;
    // Engine (1, 2, 3) is stored as (1, 2, -3) and srcal_get_vector flips it back, so a vector
    // written and then read returns unchanged. Dropping the sign on one side only would mirror the
    // sound front to back.
    alSource3f(name, param, value.x, value.y, -value.z);
    return call.check(SrcCh, fmt);
}

// Distances go out as the absolute value of the value clamped to 0..2000.
float srcal_distance(float value)
{
    return Mathf::abs(Mathf::clamp(value, 0.0f, 2000.0f));
}

} // namespace

float SourceAL::pitch()
{
    TARNEL_ASSERT(is_valid());
    return Mathf::clamp(srcal_get(_al_name, AL_PITCH, 0.1f, "get pitch:\n%s\n"), 0.1f, 5.0f);
}

bool SourceAL::set_pitch(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_PITCH, Mathf::clamp(value, 0.1f, 5.0f), "set pitch:\n%s\n");
}

// Reads what was last sent to the library, which is the asked gain times the fade level: an asked
// gain of 0.8 sent at a fade level of 0.5 reads as 0.4, not as the value given to set_gain.
float SourceAL::gain()
{
    TARNEL_ASSERT(is_valid());
    return Mathf::clamp(srcal_get(_al_name, AL_GAIN, 0.0f, "get gain:\n%s\n"), 0.0f, 1.0f);
}

float SourceAL::min_gain()
{
    TARNEL_ASSERT(is_valid());
    return Mathf::clamp(srcal_get(_al_name, AL_MIN_GAIN, 0.0f, "get min gain:\n%s\n"), 0.0f, 1.0f);
}

bool SourceAL::set_min_gain(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_MIN_GAIN, Mathf::clamp(value, 0.0f, 1.0f), "set min gain:\n%s\n");
}

float SourceAL::max_gain()
{
    TARNEL_ASSERT(is_valid());
    return Mathf::clamp(srcal_get(_al_name, AL_MAX_GAIN, 0.0f, "get max gain:\n%s\n"), 0.0f, 1.0f);
}

bool SourceAL::set_max_gain(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_MAX_GAIN, Mathf::clamp(value, 0.0f, 1.0f), "set max gain:\n%s\n");
}

float SourceAL::reference_distance()
{
    TARNEL_ASSERT(is_valid());
    return srcal_get(_al_name, AL_REFERENCE_DISTANCE, 0.000001f, "get min distance:\n%s\n");
}

bool SourceAL::set_reference_distance(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_REFERENCE_DISTANCE, srcal_distance(value), "failed to set ref distance:\n%s\n");
}

float SourceAL::max_distance()
{
    TARNEL_ASSERT(is_valid());
    return srcal_get(_al_name, AL_MAX_DISTANCE, 1.0f, "failed to get max distance:\n%s\n");
}

bool SourceAL::set_max_distance(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_MAX_DISTANCE, srcal_distance(value), "failed to set max distance:\n%s\n");
}

void SourceAL::position(Vector3* out)
{
    TARNEL_ASSERT(is_valid());
    srcal_get_vector(_al_name, AL_POSITION, out, "failed to get source position:\n%s\n");
}

bool SourceAL::set_position(const Vector3& value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set_vector(_al_name, AL_POSITION, value, "failed to set source position:\n%s\n");
}

void SourceAL::velocity(Vector3* out)
{
    TARNEL_ASSERT(is_valid());
    srcal_get_vector(_al_name, AL_VELOCITY, out, "failed to get source velocity:\n%s\n");
}

bool SourceAL::set_velocity(const Vector3& value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set_vector(_al_name, AL_VELOCITY, value, "failed to set source velocity:\n%s\n");
}

void SourceAL::direction(Vector3* out)
{
    TARNEL_ASSERT(is_valid());
    srcal_get_vector(_al_name, AL_DIRECTION, out, "failed to get source direction:\n%s\n");
}

bool SourceAL::set_direction(const Vector3& value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set_vector(_al_name, AL_DIRECTION, value, "failed to set source direction:\n%s\n");
}

float SourceAL::rolloff_factor()
{
    TARNEL_ASSERT(is_valid());
    return srcal_get(_al_name, AL_ROLLOFF_FACTOR, 1.0f, "failed to rolloff factor:\n%s\n");
}

bool SourceAL::set_rolloff_factor(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_ROLLOFF_FACTOR, value, "failed to set rolloff factor:\n%s\n");
}

// inner and outer are written only after both reads have succeeded, so on false the caller's
// values are untouched.
bool SourceAL::cone_angles(float* inner, float* outer)
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    ALfloat in = 0.0f, out = 0.0f;
    alGetSourcef(_al_name, AL_CONE_INNER_ANGLE, &in);
    if (!call.check(SrcCh, "failed to get inside angle:\n%s\n"))
        return false;
    alGetSourcef(_al_name, AL_CONE_OUTER_ANGLE, &out);
    if (!call.check(SrcCh, "failed to get outside angle:\n%s\n"))
        return false;
    *inner = Mathf::clamp(in, 0.0f, 360.0f);
    *outer = Mathf::clamp(out, 0.0f, 360.0f);
    return true;
}

bool SourceAL::set_cone_angles(float inner, float outer)
{
    TARNEL_ASSERT(is_valid());
    // The && stops at the first failure: if the inner angle is refused the outer one is not sent,
    // while a refused outer angle leaves the new inner one in place.
    return srcal_set(_al_name, AL_CONE_INNER_ANGLE, inner, "failed to set inside angle:\n%s\n") &&
           srcal_set(_al_name, AL_CONE_OUTER_ANGLE, outer, "failed to set outside angle:\n%s\n");
}

float SourceAL::cone_outer_gain()
{
    TARNEL_ASSERT(is_valid());
    return srcal_get(_al_name, AL_CONE_OUTER_GAIN, 0.0f, "failed to outside gain:\n%s\n");
}

bool SourceAL::set_cone_outer_gain(float value)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set(_al_name, AL_CONE_OUTER_GAIN, Mathf::clamp(value, 0.0f, 1.0f),
                     "failed to set cone outside gain:\n%s\n");
}

namespace {

// Reads an integer parameter; false (logged with fmt) when the read fails.
bool srcal_get_int(ALuint name, ALenum param, ALint* out, const char* fmt)
{
    AlCall call;
    alGetSourcei(name, param, out);
    return call.check(SrcCh, fmt);
}

bool srcal_set_int(ALuint name, ALenum param, ALint value, const char* fmt)
{
    AlCall call;
    alSourcei(name, param, value);
    return call.check(SrcCh, fmt);
}

} // namespace

bool SourceAL::set_looping(bool on)
{
    return srcal_set_int(_al_name, AL_LOOPING, on ? AL_TRUE : AL_FALSE, "failed to set loop:\n%s\n");
}

bool SourceAL::is_looping()
{
    ALint v = 0;
    return srcal_get_int(_al_name, AL_LOOPING, &v, "failed to get loop:\n%s\n") && v == 1;
}

u32 SourceAL::source_type()
{
    ALint v = 0;
    if (!srcal_get_int(_al_name, AL_SOURCE_TYPE, &v, "failed to get source type:\n%s\n"))
        return TypeUndetermined;
    // OpenAL reports static after a buffer was set through AL_BUFFER, streaming after one was
    // queued, and undetermined for a source with neither.
    return v == AL_STATIC ? TypeStatic : v == AL_STREAMING ? TypeStreaming : TypeUndetermined;
}

u32 SourceAL::state()
{
    ALint v = 0;
    if (!srcal_get_int(_al_name, AL_SOURCE_STATE, &v, "failed to get source state:\n%s\n"))
        return StateUnknown;
    switch (v) {
    case AL_INITIAL: return StateInitial;
    case AL_PLAYING: return StatePlaying;
    case AL_STOPPED: return StateStopped;
    case AL_PAUSED: return StatePaused;
    default: return StateUnknown;
    }
}

bool SourceAL::is_valid()
{
    AlCall call;
    return alIsSource(_al_name) == AL_TRUE;
}

bool SourceAL::set_sample_offset(i32 offset)
{
    TARNEL_ASSERT(is_valid());
    return srcal_set_int(_al_name, AL_SAMPLE_OFFSET, offset, "failed to set (samples) source offset :\n%s\n");
}

i32 SourceAL::sample_offset()
{
    TARNEL_ASSERT(is_valid());
    ALint v = 0;
    return srcal_get_int(_al_name, AL_SAMPLE_OFFSET, &v, "failed to get (samples) source offset :\n%s\n") ? i32(v) : 0;
}

// ---- Playback

bool SourceAL::is_playing()
{
    TARNEL_ASSERT(is_valid());
    ALint v = 0;
    return srcal_get_int(_al_name, AL_SOURCE_STATE, &v, "faild to get is_plaing:\n%s\n") && v == AL_PLAYING;
}

bool SourceAL::play()
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    // alSourcePlay on a playing source would start it again from the beginning, so a repeated play
    // leaves it running. is_playing opens its own AlCall inside this one, so AlCall has to
    // tolerate nesting.
    if (is_playing())
        return true;
    alSourcePlay(_al_name);
    return call.check(SrcCh, "failed to play source:\n%s\n");
}

bool SourceAL::pause()
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    alSourcePause(_al_name);
    return call.check(SrcCh, "failed to pause source:\n%s\n");
}

bool SourceAL::stop()
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    alSourceStop(_al_name);
    const bool ok = call.check(SrcCh, "failed to stop source:\n%s\n");
    // Reset after the stop, so the gain that reset_fade sends does not reach a source that is
    // still sounding. A fade cut off by the stop is not carried into the next playback.
    reset_fade();
    return ok;
}

bool SourceAL::rewind()
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    alSourceRewind(_al_name);
    return call.check(SrcCh, "failed to rewind source:\n%s\n");
}

// ---- Buffers and queues

bool SourceAL::attach_buffer(Handle buffer)
{
    Buffer* object = Buffer::resolve(buffer);
    TARNEL_ASSERT(object);
    return attach_buffer(object);
}

bool SourceAL::attach_buffer(Buffer* buffer)
{
    TARNEL_ASSERT(is_valid());
    TARNEL_ASSERT(buffer);
    if (buffer == nullptr)
        return false;
    if (_attached)
        detach_buffer();
    // OpenAL refuses to change AL_BUFFER while the source is playing or paused, so it has to be
    // stopped first; otherwise the answer is false.
    if (!srcal_set_int(_al_name, AL_BUFFER, ALint(al_name_of(buffer)),
                       "failed to get attached buffer with source:\n%s\n"))
        return false;
    _attached = true;
    return true;
}

bool SourceAL::detach_buffer()
{
    TARNEL_ASSERT(is_valid());
    // Setting AL_BUFFER to 0 also drops the whole queue of a streaming source. _attached is
    // cleared only on success, so a refusal leaves it as it was.
    if (!srcal_set_int(_al_name, AL_BUFFER, 0, "failed to detach buffer(s) from a source:\n%s\n"))
        return false;
    _attached = false;
    return true;
}

u32 SourceAL::queued_count()
{
    ALint v = 0;
    return srcal_get_int(_al_name, AL_BUFFERS_QUEUED, &v, "failed to get queued buffers attached with source:\n%s\n") &&
                   v > 0
               ? u32(v)
               : 0;
}

u32 SourceAL::processed_count()
{
    ALint v = 0;
    return srcal_get_int(_al_name, AL_BUFFERS_PROCESSED, &v,
                         "failed to get queued processed attached with source:\n%s\n") &&
                   v > 0
               ? u32(v)
               : 0;
}

bool SourceAL::queue_buffer(Handle buffer)
{
    Buffer* object = Buffer::resolve(buffer);
    TARNEL_ASSERT(object);
    // The test is needed here because the other overload does not check for null: it would queue
    // buffer name 0.
    if (object == nullptr)
        return false;
    return queue_buffer(object);
}

bool SourceAL::queue_buffer(Buffer* buffer)
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    ALuint name = al_name_of(buffer);
    alSourceQueueBuffers(_al_name, 1, &name);
    return call.check(SrcCh, "source failed to equeue buffer:\n%s\n");
}

// The library writes the name of the buffer it removed (the oldest processed one) into its
// argument, so it gets a local: a buffer object's own name must never be overwritten.
bool SourceAL::unqueue_buffer(Handle buffer)
{
    (void)buffer;
    TARNEL_ASSERT(is_valid());
    AlCall call;
    ALuint removed = 0;
    alSourceUnqueueBuffers(_al_name, 1, &removed);
    return call.check(SrcCh, "failed to unqueue buffer with source:\n%s\n");
}

// The argument only serves the error message. The buffer removed is the oldest processed one,
// whichever object is passed in.
bool SourceAL::unqueue_buffer(Buffer* buffer)
{
    TARNEL_ASSERT(is_valid());
    AlCall call;
    ALuint removed = 0;
    alSourceUnqueueBuffers(_al_name, 1, &removed);
    // This form names the buffer in its message.
    const ALenum code = call.error();
    if (code == AL_NO_ERROR)
        return true;
    log::error(SrcCh, "failed to unqueue buffer with source %i :\n%s\n", int(al_name_of(buffer)), al_error_text(code));
    return false;
}

bool SourceAL::unqueue_all()
{
    AlCall call;
    ALint queued = 0;
    alGetSourcei(_al_name, AL_BUFFERS_QUEUED, &queued);
    if (call.error() != AL_NO_ERROR)
        return false;
    // Counts all queued buffers, but OpenAL gives back only processed ones: with 4 queued and 1
    // processed, the first pass works, the second fails and the answer is false. Stopping a
    // non-looping source first marks its whole queue as processed.
    for (ALint i = 0; i < queued; ++i) {
        ALuint removed = 0;
        alSourceUnqueueBuffers(_al_name, 1, &removed);
        if (call.error() != AL_NO_ERROR)
            return false;
    }
    return true;
}

// ---- Creation

bool SourceAL::create_al_source()
{
    TARNEL_ASSERT(!is_valid());
    ALenum code = AL_NO_ERROR;
    {
        AlCall call;
        ALuint name = 0;
        alGenSources(1, &name);
        code = call.error();
        if (code != AL_NO_ERROR) {
            log::error(SrcCh, "failed to create source:\n%s\n", al_error_text(code));
            return false;
        }
        // The name is stored only after the error test, so a failed creation keeps the old
        // _al_name.
        _al_name = name;
    }
    if (!is_valid()) {
        log::error(SrcCh, "Failed to create valid source:\n%s\n", al_error_text(code));
        return false;
    }
    _attached = false;
    // The fade is replaced directly, since reset_fade would also send a gain. It has to happen
    // before the gain is set, because a gain goes out multiplied by the fade level.
    _fade = Fade();
    set_position(Vector3(0.0f, 0.0f, 0.0f));
    set_velocity(Vector3(0.0f, 0.0f, 0.0f));
    set_direction(Vector3(0.0f, 1.0f, 0.0f));
    set_pitch(1.0f);
    GainRegistry::apply(this, 1.0f);
    set_min_gain(0.0f);
    set_max_gain(1.0f);
    set_cone_outer_gain(0.0f);
    // 360 degrees for both angles makes the cone a full sphere, so the direction and the outer
    // gain set above have no audible effect until narrower angles are set.
    set_cone_angles(360.0f, 360.0f);
    set_reference_distance(0.000001f);
    set_max_distance(1.0f);
    return true;
}

bool SourceAL::destroy()
{
    TARNEL_ASSERT(is_valid());
    // The registry entry goes first: the refresh path sends gains without asking the library
    // whether the name is valid, so a registered source must still have its name. If the deletion
    // then fails, the name is kept but the source is no longer registered.
    GainRegistry::remove_source(this);
    AlCall call;
    alDeleteSources(1, &_al_name);
    if (!call.check(SrcCh, "failed to delete source:\n%s\n"))
        return false;
    _al_name = DestroyedName;
    _attached = false;
    return true;
}

// ---- Gain and fade

u64 SourceAL::clock()
{
    // Counts samples, the unit begin_fade uses for the duration. Both ends of a fade must be read
    // from the same clock, so changing _device during a running fade would distort its elapsed
    // time.
    return _device ? _device->clock_samples() : output_clock_samples(nullptr, false);
}

// Computes the level on demand and also notices that a fade has run out: running and done change
// when somebody asks after the time is up, not at that moment.
float SourceAL::fade_level()
{
    if (!_fade.running)
        return _fade.target;
    // The subtraction is unsigned: a clock that went back behind start_clock would wrap to a huge
    // number and end the fade at once. A duration of 0 passes the next test immediately, so the
    // division further down is never by zero.
    const u64 elapsed = clock() - _fade.start_clock;
    if (elapsed >= _fade.duration) {
        _fade.running = false;
        _fade.done = true;
        return _fade.target;
    }
    // Linear between start and target: start 1, target 0, duration 1000 and elapsed 250 give t =
    // 0.25 and a level of 0.75.
    const float t = float(double(elapsed) / double(_fade.duration));
    return _fade.start + t * (_fade.target - _fade.start);
}

void SourceAL::begin_fade(float seconds, float target)
{
    // Called before running is tested, because it ends a fade whose time is up.
    const float reached = fade_level();
    // A fade already heading for the same target goes on undisturbed, so calling fade_out every
    // frame while it runs does not push its end back.
    if (_fade.running && _fade.target == target)
        return;
    // A fade that is turned round goes on from the level it has reached, without a jump: a fade in
    // that interrupts a fade out at 0.4 climbs from 0.4. With no fade running it starts at the
    // opposite end, 1 for a fade out and 0 for a fade in.
    const float from = _fade.running ? reached : 1.0f - target;
    _fade.running = true;
    _fade.done = false;
    _fade.start = from;
    _fade.target = target;
    _fade.start_clock = clock();
    _fade.duration = seconds > 0.0f ? u64(double(seconds) * FadeRate) : 0;
    // Sends the starting level, or the target when the duration is 0. Later steps reach the
    // library only when a gain is sent again, so the gain must keep being applied while the fade
    // runs.
    send_gain("set gain:\n%s\n");
}

void SourceAL::fade_in(float seconds)
{
    TARNEL_ASSERT(is_valid());
    begin_fade(seconds, 1.0f);
}

void SourceAL::fade_out(float seconds)
{
    TARNEL_ASSERT(is_valid());
    begin_fade(seconds, 0.0f);
}

bool SourceAL::is_fade_done()
{
    TARNEL_ASSERT(is_valid());
    // Called for its side effect: it sets done once the time is up, so polling alone is enough to
    // complete the fade.
    fade_level();
    return _fade.done;
}

void SourceAL::reset_fade()
{
    // _asked_gain survives, so the last requested gain goes out again at the fresh fade level. A
    // source without a usable name only has its fade record cleared.
    _fade = Fade();
    if (_al_name != 0 && _al_name != DestroyedName)
        send_gain("set gain:\n%s\n");
}

bool SourceAL::send_gain(const char* fmt)
{
    const float level = fade_level();
    AlCall call;
    // The product goes to the library while _asked_gain keeps the request, so repeated sends
    // during a fade do not shrink it step by step.
    alSourcef(_al_name, AL_GAIN, _asked_gain * level);
    return call.check(SrcCh, fmt);
}

bool SourceAL::set_gain(float value)
{
    TARNEL_ASSERT(is_valid());
    _asked_gain = gain_in_range(value);
    return send_gain("set gain:\n%s\n");
}

bool SourceAL::set_gain_pair(float a, float b)
{
    TARNEL_ASSERT(is_valid());
    // A source has a single gain, so the louder of the two counts: 0.3 and 0.7 ask for 0.7.
    _asked_gain = gain_in_range(Mathf::max(a, b));
    return send_gain("set gain:\n%s\n");
}

// The registry holds only sources that have a name: no query of the library per source.
bool SourceAL::set_gain_pair_in_refresh(float a, float b)
{
    _asked_gain = gain_in_range(Mathf::max(a, b));
    if (_al_name == 0 || _al_name == DestroyedName)
        return false;
    alSourcef(_al_name, AL_GAIN, _asked_gain * fade_level());
    // True means the gain was sent; the library's error state is not looked at.
    return true;
}

// ---- Dump

void SourceAL::dump()
{
    log::print("  [AudioSource]:\n");
    // The getters below assert a valid source, so an invalid one has to be turned away before they
    // are called.
    if (!is_valid()) {
        log::print("    Invalid AudioSource.");
        return;
    }
    float inner = 0.0f, outer = 0.0f;
    cone_angles(&inner, &outer);
    Vector3 pos, dir, vel;
    position(&pos);
    direction(&dir);
    velocity(&vel);
    log::print("    playing            = %s\n", is_playing() ? "true" : "false");
    log::print("    gain               = %f\n", double(gain()));
    log::print("    max_gain           = %f\n", double(max_gain()));
    log::print("    min_gain           = %f\n", double(min_gain()));
    log::print("    ref_distance       = %f\n", double(reference_distance()));
    log::print("    max_distance       = %f\n", double(max_distance()));
    log::print("    rolloff            = %f\n", double(rolloff_factor()));
    log::print("    inside cone angle  = %f\n", double(inner));
    log::print("    outside cone angle = %f\n", double(outer));
    log::print("    outside gain       = %f\n", double(cone_outer_gain()));
    log::print("    loop               = %s\n", is_looping() ? "sustain loop" : "no");
    log::print("    position           = (%f,%f,%f)\n", double(pos.x), double(pos.y), double(pos.z));
    log::print("    direction          = (%f,%f,%f)\n", double(dir.x), double(dir.y), double(dir.z));
    log::print("    velocity           = (%f,%f,%f)\n", double(vel.x), double(vel.y), double(vel.z));
    switch (source_type()) {
    case TypeStatic:
        log::print("    type = Static\n");
        log::print("    attached buffer = %s\n", has_buffer() ? "yes" : "no");
        break;
    case TypeStreaming:
        log::print("    type = Stream\n");
        log::print("    queue attached  = %u\n", queued_count());
        log::print("    queue processed = %u\n", processed_count());
        break;
    default: log::print("    type = Unknown\n"); break;
    }
}

} // namespace tarnel::audio
