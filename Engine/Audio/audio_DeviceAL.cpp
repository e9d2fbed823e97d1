// The OpenAL device: init with the choice of output device, the voice and buffer probes,
// the global parameters and the info dump.
#include "Engine/Audio/audio_DeviceAL.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_ListenerAL.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "Engine/Audio/audio_SourceAL.h"

#include <cstring>

namespace tarnel::audio {

namespace {

// The helpers outside the class log on the same channel as its methods through this name.
constexpr const char* DevCh = DeviceAL::Channel;

// Tried in this order by init when hardware is wanted. Only the first name that opens is judged:
// if it does not report itself as one of these two, it is closed and init goes on to the software
// names.
const char* const HardwareNames[] = {"Generic Hardware", "DirectSound3D"};
// The null entry comes last because alcOpenDevice takes a null name as the system's default
// device, so the default is used only after the named ones have failed.
const char* const SoftwareNames[] = {"DirectSound", "Generic Software", "MMSYSTEM", nullptr};

// A configuration count within the range a device can take; outside it (or not a finite
// number) the value kept is the default, with a warning naming the key and the value.
void devs_read_count(const da::Node* node, const char* key, u32 lo, u32 hi, u32* out)
{
    da::Utility::get_uint_in(node, key, lo, hi, out, DeviceAL::Channel);
}

// Kinds 1 to 6 survive a round trip through devs_model_from_al. Anything else becomes AL_NONE,
// which turns distance attenuation off: kind 9 is set as AL_NONE and reads back as 0.
ALenum devs_model_to_al(u32 kind)
{
    switch (kind) {
    case DistanceInverse: return AL_INVERSE_DISTANCE;
    case DistanceInverseClamped: return AL_INVERSE_DISTANCE_CLAMPED;
    case DistanceLinear: return AL_LINEAR_DISTANCE;
    case DistanceLinearClamped: return AL_LINEAR_DISTANCE_CLAMPED;
    case DistanceExponent: return AL_EXPONENT_DISTANCE;
    case DistanceExponentClamped: return AL_EXPONENT_DISTANCE_CLAMPED;
    default: return AL_NONE;
    }
}

// Takes the signed integer that alGetIntegerv delivers. A value outside the six known models is
// answered as DistanceNone, so a caller never sees a raw AL constant.
u32 devs_model_from_al(ALint value)
{
    switch (value) {
    case AL_INVERSE_DISTANCE: return DistanceInverse;
    case AL_INVERSE_DISTANCE_CLAMPED: return DistanceInverseClamped;
    case AL_LINEAR_DISTANCE: return DistanceLinear;
    case AL_LINEAR_DISTANCE_CLAMPED: return DistanceLinearClamped;
    case AL_EXPONENT_DISTANCE: return DistanceExponent;
    case AL_EXPONENT_DISTANCE_CLAMPED: return DistanceExponentClamped;
    default: return DistanceNone;
    }
}

// One probe trial's objects.
struct ProbeVoice {
    ALuint source;
    ALuint buffer;
};

// Makes at most max voices of one format and answers how many were complete; their objects go
// to out (which holds max entries). A trial that fails half-way releases what it made.
u32 devs_probe_format(ALenum format, const void* block, u32 size, u32 rate, u32 max, ProbeVoice* out)
{
    // The loop counter is also the result and the next free index of out. A trial that breaks off
    // has not raised it, so out holds exactly count finished pairs.
    u32 count = 0;
    for (; count < max; ++count) {
        AlCall call;
        ALuint source = 0, buffer = 0;
        alGenSources(1, &source);
        if (call.error() != AL_NO_ERROR)
            break;
        alGenBuffers(1, &buffer);
        if (call.error() != AL_NO_ERROR) {
            // The source of this trial is not in out yet, so nobody else would delete it. The
            // error read that follows takes away whatever the cleanup left, so that it is not
            // blamed on a later call.
            alDeleteSources(1, &source);
            call.error();
            break;
        }
        // OpenAL copies the samples during this call, which is why all trials can share one block
        // and the caller may free it afterwards.
        alBufferData(buffer, format, block, ALsizei(size), ALsizei(rate));
        if (call.error() == AL_NO_ERROR)
            alSourcei(source, AL_BUFFER, ALint(buffer));
        if (call.error() != AL_NO_ERROR) {
            // A buffer still attached to a source cannot be deleted in OpenAL, so the source lets
            // go of it first. devs_release_voices keeps the same order.
            alSourcei(source, AL_BUFFER, 0);
            alDeleteBuffers(1, &buffer);
            alDeleteSources(1, &source);
            call.error();
            break;
        }
        out[count] = ProbeVoice{source, buffer};
    }
    return count;
}

// Releases what devs_probe_format stored. It expects the count that function returned, since
// entries beyond it are uninitialised. A count of 0 does nothing.
void devs_release_voices(const ProbeVoice* voices, u32 count)
{
    AlCall call;
    for (u32 i = 0; i < count; ++i) {
        alSourcei(voices[i].source, AL_BUFFER, 0);
        alDeleteBuffers(1, &voices[i].buffer);
        alDeleteSources(1, &voices[i].source);
    }
    call.error();
}

} // namespace

// Only constructs the object; nothing is opened until the owner calls init.
Device* DeviceAL::create()
{
    return new DeviceAL();
}

bool DeviceAL::_is_valid()
{
    AlCall call;
    return _al_device != nullptr && _al_context != nullptr;
}

// Asks the open device for its own name, because a library may open something other than the name
// requested. The two strings must match HardwareNames: a name added only there would be opened by
// init and closed again at once.
bool DeviceAL::is_hardware_device() const
{
    if (_al_device == nullptr)
        return false;
    AlCall call;
    const ALCchar* spec = alcGetString(_al_device, ALC_DEVICE_SPECIFIER);
    return spec != nullptr && (std::strcmp(spec, "Generic Hardware") == 0 || std::strcmp(spec, "DirectSound3D") == 0);
}

// An opener function, when set, replaces alcOpenDevice completely. It must accept null too, since
// the last software name is null.
ALCdevice* DeviceAL::open_device(const char* name)
{
    AlCall call;
    return _opener.open ? _opener.open(name) : alcOpenDevice(name);
}

// Depends on _has_clock, which init sets once the context is current.
u64 DeviceAL::clock_samples()
{
    return output_clock_samples(_al_device, _has_clock);
}

bool DeviceAL::init(const da::Node* node)
{
    // A probe started by an earlier init may still be running on the pool and uses the members
    // changed below.
    wait_for_buffer_probe();
    // init needs a device that is fresh or shut down. Some failures below return with the device
    // or context still set, so shutdown has to run before init is tried again.
    TARNEL_ASSERT(!_al_device);
    TARNEL_ASSERT(!_al_context);
    if (node != nullptr) {
        // Read into a copy, so _hardware keeps its default unless the key was really read.
        bool hardware = _hardware;
        if (da::Utility::get_bool(node, "hardware", &hardware))
            _hardware = hardware;
        // One second of sound at the highest rate must stay well inside 32 bits (the voice probe
        // makes blocks of it); voices and refresh as OpenAL Soft takes them.
        devs_read_count(node, "mono_voices", 1, 256, &_mono_voices);
        // Stereo may be 0, unlike mono: a configuration can do without stereo voices but not
        // without mono ones.
        devs_read_count(node, "stereo_voices", 0, 256, &_stereo_voices);
        devs_read_count(node, "sample_rate", 8000, 192000, &_sample_rate);
        devs_read_count(node, "refresh", 1, 1000, &_refresh);
    }
    _al_device = nullptr;
    _al_context = nullptr;

    if (_hardware) {
        // From here the flag no longer means the wish but the result. It stays false when no
        // hardware name opens or the opened device is of another kind, and the software names then
        // get their turn.
        _hardware = false;
        for (const char* name : HardwareNames) {
            _al_device = open_device(name);
            if (_al_device == nullptr)
                continue;
            _hardware = is_hardware_device();
            if (!_hardware) {
                AlCall call;
                alcCloseDevice(_al_device);
                _al_device = nullptr;
            }
            break;
        }
    }
    // Skipped when a hardware device was accepted, as _al_device is then set.
    if (!_hardware && _al_device == nullptr) {
        for (const char* name : SoftwareNames) {
            _al_device = open_device(name);
            if (_al_device != nullptr)
                break;
        }
        // The owner says the game runs silent (one line for the whole start); no error here.
        if (_al_device == nullptr)
            return false;
    }

    // The five pairs of the device settings, any pairs the opener adds, and the terminating 0.
    ALCint attributes[64] = {ALC_FREQUENCY,      ALCint(_sample_rate),  ALC_SYNC,         0,
                             ALC_REFRESH,        ALCint(_refresh),      ALC_MONO_SOURCES, ALCint(_mono_voices),
                             ALC_STEREO_SOURCES, ALCint(_stereo_voices)};
    u32 used = 10;
    // used stays even, so the last pair that fits goes to 60 and 61 and the terminator to 62. With
    // ten values taken already, that leaves room for 26 extra pairs; further ones are dropped
    // silently. The extra list itself must end with a 0 in the place of an attribute name.
    for (const ALCint* extra = _opener.extra_attributes; extra && extra[0] != 0 && used + 3 < 64; extra += 2) {
        attributes[used++] = extra[0];
        attributes[used++] = extra[1];
    }
    attributes[used] = 0;
    ALCenum alc_code = ALC_NO_ERROR;
    {
        AlCall call;
        _al_context = alcCreateContext(_al_device, attributes);
        if (_al_context == nullptr) {
            log::error(Channel, "failed to create context with parameters");
            // A null list leaves all settings to the library, for devices that refuse one of the
            // requested values.
            _al_context = alcCreateContext(_al_device, nullptr);
            if (_al_context == nullptr) {
                log::error(Channel, "Failed to create default context");
                return false;
            }
        }
        // A refused first attempt leaves its error on the device. Reading it here makes sure that
        // the code fetched below belongs to alcMakeContextCurrent.
        alcGetError(_al_device);
        alGetError();
        alcMakeContextCurrent(_al_context);
        alc_code = alcGetError(_al_device);
        if (alc_code != ALC_NO_ERROR) {
            log::error(Channel, "failed to make context current:\n%s\n", alc_error_text(alc_code));
            return false;
        }
        _has_clock = alcIsExtensionPresent(_al_device, "ALC_SOFT_device_clock") == ALC_TRUE;
    }

    // The listener and both probes make AL calls, which need a current context, so they come only
    // now.
    _listener = new ListenerAL();
    if (!_listener->init()) {
        delete _listener;
        _listener = nullptr;
        log::error(Channel, "failed to init listener:\n%s\n", alc_error_text(alc_code));
        return false;
    }
    if (!probe_voices()) {
        log::error(Channel, "no sound sources at %u Hz, %u bits\n", _sample_rate, _bitrate);
        return false;
    }
    if (probe_buffers() == 0) {
        // probe_buffers leaves its block allocated when the trial fails, and finish_buffer_probe
        // will not run on this path, so the block is given back here.
        mem::tmp_mem()->free(_probe_block);
        _probe_block = nullptr;
        log::error(Channel, "no sound buffers at %u Hz, %u bits\n", _sample_rate, _bitrate);
        return false;
    }
    _depth_constant = calc_depth_constant();
    if (!process_context()) {
        // The first buffer and the block are still held. Finishing on this thread releases them,
        // and prints no dump because _initialized is still false.
        finish_buffer_probe();
        return false;
    }
    // Must be set before the probe starts: finish_buffer_probe may run on a worker right away and
    // prints the info dump only when this is true.
    _initialized = true;
    // Without a pool worker the probe ends here, as it did before it had one.
    if (!_buffer_probe.start())
        finish_buffer_probe();
    return true;
}

// Also cleans up after an init that failed half-way, since each part is released only if it
// exists. It always returns true.
bool DeviceAL::shutdown()
{
    // The probe makes AL calls and needs the context, so it has to end before anything is torn
    // down.
    wait_for_buffer_probe();
    delete _listener;
    _listener = nullptr;
    AlCall call;
    // OpenAL wants a context released as current before it is destroyed, and a device closes only
    // when it has no contexts left, hence the order of the next three steps.
    alcMakeContextCurrent(nullptr);
    if (_al_context != nullptr) {
        alcDestroyContext(_al_context);
        _al_context = nullptr;
    }
    if (_al_device != nullptr) {
        alcCloseDevice(_al_device);
        _al_device = nullptr;
    }
    _initialized = false;
    return true;
}

bool DeviceAL::probe_voices()
{
    const ALenum mono_format = _bitrate == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    const ALenum stereo_format = _bitrate == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    // Bytes of one second of mono sound: 16 bits at 44100 Hz give 2 * 44100 = 88200, and stereo
    // takes twice that. At the highest configurable rate stereo needs 768000 bytes, far inside 32
    // bits. The division comes first, so fewer than 8 bits give 0.
    const u32 size = _bitrate / 8 * _sample_rate;
    if (size == 0)
        return false;
    // The library counts mono and stereo sources against one limit: trials beyond the wanted
    // counts would take sources the other format needs, so they stop at the wanted count.
    const u32 mono_max = _mono_voices < MaxMonoTrials ? _mono_voices : MaxMonoTrials;
    const u32 stereo_max = _stereo_voices < MaxStereoTrials ? _stereo_voices : MaxStereoTrials;
    u32 mono = 0, stereo = 0;
    mem::Allocator* tmp = mem::tmp_mem();
    void* mono_block = tmp->alloc(size);
    void* stereo_block = tmp->alloc(size_t(size) * 2);
    if (mono_block != nullptr && stereo_block != nullptr) {
        // Never played; cleared so that no unwritten memory reaches the library.
        std::memset(mono_block, 0, size);
        std::memset(stereo_block, 0, size_t(size) * 2);
        ProbeVoice mono_voices[MaxMonoTrials];
        ProbeVoice stereo_voices[MaxStereoTrials];
        mono = devs_probe_format(mono_format, mono_block, size, _sample_rate, mono_max, mono_voices);
        // The mono voices are still held during the stereo trials. The two counts are therefore
        // what the device can give at the same time, not each on its own; releasing mono earlier
        // would make stereo look larger.
        stereo = devs_probe_format(stereo_format, stereo_block, size * 2, _sample_rate, stereo_max, stereo_voices);
        devs_release_voices(mono_voices, mono);
        devs_release_voices(stereo_voices, stereo);
    }
    tmp->free(mono_block);
    tmp->free(stereo_block);
    if (mono > _mono_voices)
        mono = _mono_voices;
    if (stereo > _stereo_voices)
        stereo = _stereo_voices;
    // Software mixing costs processor time per voice, so a lower cap applies there even if the
    // library gave more. is_hardware has its final value by now.
    if (!is_hardware()) {
        if (mono > SoftwareMonoCap)
            mono = SoftwareMonoCap;
        if (stereo > SoftwareStereoCap)
            stereo = SoftwareStereoCap;
    }
    // From here the members hold the measured counts instead of the configured ones.
    _mono_voices = mono;
    _stereo_voices = stereo;
    return true;
}

// The probe's first trial, on the calling thread: 1 when a buffer took one second of sound, else
// 0. The block and the buffer stay for the rest of the probe (finish_buffer_probe).
u32 DeviceAL::probe_buffers()
{
    // Format, size and block are members because finish_buffer_probe repeats the same upload
    // later, possibly on another thread.
    _probe_format = _bitrate == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    _probe_size = _bitrate / 8 * _sample_rate;
    // 0 stands for no first buffer; OpenAL never hands out 0 as a buffer name.
    _probe_first = 0;
    if (_probe_size == 0)
        return 0;
    _probe_block = mem::tmp_mem()->alloc(_probe_size);
    if (_probe_block == nullptr)
        return 0;
    std::memset(_probe_block, 0, _probe_size);
    AlCall call;
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (call.error() != AL_NO_ERROR)
        return 0;
    alBufferData(name, _probe_format, _probe_block, ALsizei(_probe_size), ALsizei(_sample_rate));
    if (call.error() != AL_NO_ERROR) {
        alDeleteBuffers(1, &name);
        call.error();
        return 0;
    }
    _probe_first = name;
    return 1;
}

// The trials after the first, each under the device lock of its own, up to the cap; then every
// counted buffer goes, the count (lowered to the cap) is kept and the info dump printed.
void DeviceAL::finish_buffer_probe()
{
    ALuint names[MaxBufferTrials];
    u32 count = 0;
    if (_probe_first != 0)
        names[count++] = _probe_first;
    // Starts at 1 with the buffer of probe_buffers already in names. Without that buffer count is
    // 0 and the loop is not entered.
    for (; count > 0 && count < MaxBufferTrials; ++count) {
        // Called while this trial's AlCall does not exist yet, so that threads waiting for the
        // device get their turn between trials instead of after the whole probe.
        al_let_waiters_in();
        AlCall call;
        ALuint name = 0;
        alGenBuffers(1, &name);
        if (call.error() != AL_NO_ERROR)
            break;
        alBufferData(name, _probe_format, _probe_block, ALsizei(_probe_size), ALsizei(_sample_rate));
        if (call.error() != AL_NO_ERROR) {
            alDeleteBuffers(1, &name);
            call.error();
            break;
        }
        names[count] = name;
    }
    {
        AlCall call;
        // Deletes all counted buffers in one call; a count of 0 is allowed and does nothing.
        alDeleteBuffers(ALsizei(count), names);
        call.error();
    }
    mem::tmp_mem()->free(_probe_block);
    _probe_block = nullptr;
    _probe_first = 0;
    // The member brings in the cap and takes out the result: with a cap of 512, 1024 successful
    // trials store 512 and 300 store 300.
    const u32 cap = _max_buffers.load();
    _max_buffers.store(count > cap ? cap : count);
    if (_initialized)
        dump_info();
}

void DeviceAL::wait_for_buffer_probe() const
{
    _buffer_probe.wait();
}

// Blocks until a running probe has ended, because before that the member still holds the cap and
// not the measured count.
u32 DeviceAL::max_buffers() const
{
    wait_for_buffer_probe();
    return _max_buffers.load();
}

float DeviceAL::calc_depth_constant() const
{
    // Depends on the bit depth alone: 24 and 32 bits share one value, and all other depths, 8 and
    // 16 among them, get the other.
    return _bitrate == 32 || _bitrate == 24 ? 72.0f : 43.0f;
}

// ---- Objects

Buffer* DeviceAL::create_buffer(const char* name)
{
    TARNEL_ASSERT(_is_valid());
    ++_buffer_count;
    return new BufferAL(name);
}

Listener* DeviceAL::listener()
{
    // Null before init and after shutdown, and also when the listener reports itself invalid, so
    // callers have to check the result each time.
    return _is_valid() && _listener != nullptr && _listener->is_valid() ? _listener : nullptr;
}

GainSource* DeviceAL::create_source()
{
    TARNEL_ASSERT(_is_valid());
    SourceAL* source = new SourceAL(this);
    // When the library has no source left, the object is deleted again and the counter stays as it
    // was; the caller sees only null.
    if (!source->create()) {
        delete source;
        return nullptr;
    }
    ++_source_count;
    return source;
}

bool DeviceAL::destroy_source(GainSource* source)
{
    // The object is deleted only after its AL source is gone. On false the caller still owns the
    // source and may try again; on true the pointer is dead. Null counts as a failure.
    if (source == nullptr || !source->destroy())
        return false;
    delete source;
    return true;
}

MusicStream* DeviceAL::create_music_stream()
{
    return new MusicStreamOGG(this);
}

bool DeviceAL::destroy_music_stream(MusicStream* stream, io::InputStream* in)
{
    // Only queues the command, so the release happens later on the worker. The cast holds because
    // create_music_stream makes no other type. The input stream travels as an integer, and null
    // arrives as 0.
    post_music_command(static_cast<MusicStreamOGG*>(stream), MusicStreamOGG::CodeRelease,
                       reinterpret_cast<uintptr_t>(in));
    return true;
}

// ---- Global parameters

namespace {

// A global float of the context as read; an error is logged with fmt and the value kept.
float devs_get(ALenum param, const char* fmt)
{
    AlCall call;
    const ALfloat v = alGetFloat(param);
    call.check(DevCh, fmt);
    return v;
}

// Takes the AL function itself, which works because the three setters used here share one
// signature. The result is false when the library refuses the value, for example a negative
// doppler factor.
bool devs_set(void (*setter)(ALfloat), float value, const char* fmt)
{
    AlCall call;
    setter(value);
    return call.check(DevCh, fmt);
}

} // namespace

float DeviceAL::doppler_factor()
{
    // The absolute value guarantees callers a result that is not negative.
    return Mathf::abs(devs_get(AL_DOPPLER_FACTOR, "get doppler factor:\n%s\n"));
}

bool DeviceAL::set_doppler_factor(float value)
{
    return devs_set(alDopplerFactor, value, "set doppler factor:\n%s\n");
}

float DeviceAL::doppler_velocity()
{
    return Mathf::abs(devs_get(AL_DOPPLER_VELOCITY, "get doppler velocity:\n%s\n"));
}

bool DeviceAL::set_doppler_velocity(float value)
{
    return devs_set(alDopplerVelocity, value, "set doppler velocity:\n%s\n");
}

float DeviceAL::speed_of_sound()
{
    return devs_get(AL_SPEED_OF_SOUND, "get speed of sound:\n%s\n");
}

bool DeviceAL::set_speed_of_sound(float value)
{
    return devs_set(alSpeedOfSound, value, "set speed of sound:\n%s\n");
}

// The library knows no such capability: the query and the switch fail quietly, leaving no
// error behind for the next call.
bool DeviceAL::distance_model_enabled()
{
    AlCall call;
    const bool on = alIsEnabled(AL_DISTANCE_MODEL) == AL_TRUE;
    // The error is read first and outweighs the answer, so a query the library does not know
    // counts as off.
    return call.error() == AL_NO_ERROR && on;
}

bool DeviceAL::enable_distance_model(bool on)
{
    AlCall call;
    if (on)
        alEnable(AL_DISTANCE_MODEL);
    else
        alDisable(AL_DISTANCE_MODEL);
    return call.error() == AL_NO_ERROR;
}

u32 DeviceAL::distance_model()
{
    AlCall call;
    // Preset because a failing query may write nothing.
    ALint v = AL_NONE;
    alGetIntegerv(AL_DISTANCE_MODEL, &v);
    if (!call.check(Channel, "get distance model:\n%s\n"))
        return DistanceNone;
    return devs_model_from_al(v);
}

bool DeviceAL::set_distance_model(u32 kind)
{
    AlCall call;
    // AL_NONE is a valid model for this call, so switching attenuation off is not an error.
    alDistanceModel(devs_model_to_al(kind));
    return call.check(Channel, "set distance model:\n%s\n");
}

namespace {

// Runs a context operation and reads the device's ALC error; logged with fmt.
bool devs_context_call(ALCdevice* device, ALCcontext* context, void (*op)(ALCcontext*), const char* fmt)
{
    AlCall call;
    // ALC errors are kept per device, apart from the AL errors that call.check reports, so they
    // are fetched here directly. The first read throws away an older code; without it, an earlier
    // failure would be logged as one of op.
    alcGetError(device);
    op(context);
    const ALCenum code = alcGetError(device);
    if (code == ALC_NO_ERROR)
        return true;
    log::error(DevCh, fmt, alc_error_text(code));
    return false;
}

} // namespace

bool DeviceAL::process_context()
{
    TARNEL_ASSERT(_is_valid());
    return devs_context_call(_al_device, _al_context, alcProcessContext, "Failed to Process Context:\n%s\n");
}

bool DeviceAL::suspend_context()
{
    TARNEL_ASSERT(_is_valid());
    return devs_context_call(_al_device, _al_context, alcSuspendContext, "Failed to Suspend Context:\n%s\n");
}

// ---- Info

void DeviceAL::dump_info()
{
    log::note("AudioDevice", "details:\n");
    // Without a finished init there may be no context to ask, so nothing below this may run.
    if (!_initialized) {
        log::print("    Invalid AudioDevice.\n");
        return;
    }
    log::print("  hardware mixing            = %s\n", is_hardware() ? "yes" : "no");
    log::print("  sample rate                = %u\n", sample_rate());
    log::print("  bitrate                    = %u\n", bitrate());
    log::print("  buffer counter             = %u\n", _buffer_count);
    log::print("  source counter             = %u\n", _source_count);
    log::print("  max mono/stereo voices     = %u/%u\n", max_mono_voices(), max_stereo_voices());
    // Reads the member directly instead of calling max_buffers. This dump is also printed from
    // finish_buffer_probe, and waiting there for the probe would mean waiting for itself.
    log::print("  max buffers                = %u\n", _max_buffers.load());
    log::print("  doppler factor             = %f\n", double(doppler_factor()));
    log::print("  speed of sound             = %f\n", double(speed_of_sound()));
    log::print("  listeners                  = %u\n", listener_count());
    log::print("  refresh rate               = %u hz\n", refresh_rate());
    AlCall call;
    // The string queries can return null, which must not reach a %s.
    auto text = [](const char* s) { return s ? s : ""; };
    log::print("OpenAL info: \n");
    log::print("  DEFAULT_DEVICE_SPECIFIER: %s\n", text(alcGetString(_al_device, ALC_DEFAULT_DEVICE_SPECIFIER)));
    log::print("  DEVICE_SPECIFIER: %s\n", text(alcGetString(_al_device, ALC_DEVICE_SPECIFIER)));
    log::print("  EXTENSIONS: %s\n", text(alcGetString(_al_device, ALC_EXTENSIONS)));
    log::print("  VERSION: %s\n", text(alGetString(AL_VERSION)));
    log::print("  RENDERER: %s\n", text(alGetString(AL_RENDERER)));
    log::print("  VENDOR: %s\n", text(alGetString(AL_VENDOR)));
    log::print("  EXTENSIONS: %s\n", text(alGetString(AL_EXTENSIONS)));
    // Preset to 0, so a query that fails prints 0 instead of an unwritten value.
    ALCint major = 0, minor = 0, size = 0;
    alcGetIntegerv(_al_device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(_al_device, ALC_MINOR_VERSION, 1, &minor);
    alcGetIntegerv(_al_device, ALC_ATTRIBUTES_SIZE, 1, &size);
    log::print("  Major Version: %u\n", u32(major));
    log::print("  Minor Version: %u\n", u32(minor));
    log::print("  Attribute list size: %u\n", u32(size));
    // An enum name the library does not know gives 0 here.
    log::print("  Software Specifier: %u\n", u32(alcGetEnumValue(_al_device, "Generic Software")));
    log::print("  Hardware Specifier: %u\n", u32(alcGetEnumValue(_al_device, "Generic Hardware")));
    // Five pairs and the terminating 0 make 5 * 2 + 1 = 11 values, with the values at the odd
    // indexes. A library that reports another size gets no attribute lines, as the fixed indexes
    // would not fit its list.
    if (size == 11) {
        ALCint list[11] = {};
        alcGetIntegerv(_al_device, ALC_ALL_ATTRIBUTES, 11, list);
        log::print("  Attribute ALC_FREQUENCY: %u\n", u32(list[1]));
        log::print("  Attribute ALC_REFRESH: %u\n", u32(list[3]));
        log::print("  Attribute ALC_SYNC: %s\n", list[5] ? "AL_TRUE" : "AL_FALSE");
        log::print("  Attribute ALC_MONO_SOURCES: %u\n", u32(list[7]));
        log::print("  Attribute ALC_STEREO_SOURCES: %u\n", u32(list[9]));
    }
    // The queries above may have left an ALC error, for instance for an unknown enum name. It is
    // dropped here so that the next reader does not take it for its own.
    alcGetError(_al_device);
}

} // namespace tarnel::audio
