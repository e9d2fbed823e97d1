/*
 * Carries a mono sound from a bound buffer to a borrowed source and back again. create binds the
 * buffer, attach_source reserves a source and loads it with the sound's settings, and from then on
 * update_sounds_3d drives the object: it calls start, moves the source, refreshes the gain and
 * hands the source back when playback ends. _state records how far a sound has come, and
 * release_source or give_back_source can cut the path short. Constructors and the destructor keep
 * the shared list that the update walks, and the gain boost is one value for all sounds.
 */
#include "Engine/Audio/audio_Sound3D.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_GainSource.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Audio/audio_World3D.h"

namespace tarnel::audio {

namespace {

Array<Sound3D*>& sound3d_list()
{
    // A function-local static is built by the first caller, so sounds constructed during static
    // initialisation still find a list, and it outlives them.
    static Array<Sound3D*> list;
    return list;
}

float g_gain_boost = 0.0f;
SoundDebugDrawer* g_debug_drawer = nullptr;

float world_master_gain()
{
    return World3D::instance().master_gain();
}

} // namespace

void set_sound_debug_drawer(SoundDebugDrawer* drawer)
{
    g_debug_drawer = drawer;
}

SoundDebugDrawer* sound_debug_drawer()
{
    return g_debug_drawer;
}

const Array<Sound3D*>& sounds_3d()
{
    return sound3d_list();
}

Sound3D::Sound3D()
{
    sound3d_list().push_back(this);
}

Sound3D::~Sound3D()
{
    release_source();
    Array<Sound3D*>& list = sound3d_list();
    if (Sound3D** at = list.find(this))
        list.erase(at);
}

void Sound3D::set_gain_boost(float boost)
{
    g_gain_boost = boost;
}

float Sound3D::gain_boost()
{
    return g_gain_boost;
}

bool Sound3D::create(const char* name)
{
    release_source();
    // No name binds no buffer; looking it up would only log a missing resource.
    if (name == nullptr || *name == 0) {
        _buffer = InvalidHandle;
        return false;
    }
    _buffer = AudioBuffer::find(name);
    Buffer* buffer = Buffer::resolve(_buffer);
    if (buffer == nullptr)
        return false;
    if (buffer->channels() == 1)
        return true;
    log::error(Channel, "can't create 3d-sound from non-mono buffer \"%s\" (%u channels)\n", buffer->name.c_str(),
               buffer->channels());
    // A refused buffer is not kept: attaching would otherwise play it.
    _buffer = InvalidHandle;
    return false;
}

bool Sound3D::has_buffer() const
{
    return Buffer::resolve(_buffer) != nullptr;
}

bool Sound3D::attach_source()
{
    if (_state == Playing || !has_buffer())
        return false;
    if (_source == nullptr)
        _source = SourceManager::instance().reserve();
    if (_source == nullptr)
        return false;
    const float master = world_master_gain();
    _source->set_category(CategoryEffects);
    _source->attach_buffer(_buffer);
    _source->set_position(world_position());
    _source->set_velocity(velocity);
    _source->set_direction(direction);
    _source->set_reference_distance(_reference_distance);
    _source->set_max_distance(max_distance);
    GainRegistry::apply(_source, master * _gain);
    _source->set_min_gain(master * _min_gain_factor);
    _source->set_max_gain(master * _max_gain_factor);
    _source->set_pitch(_pitch);
    _source->set_looping(looped != 0);
    _source->set_rolloff_factor(1.0f);
    // From Idle, a refused buffer means update_sounds_3d does not start this sound; the reserved
    // source stays in _source for the next attach or release.
    if (!_source->has_buffer())
        return false;
    _state = Attached;
    return true;
}

bool Sound3D::release_source()
{
    if (_source == nullptr)
        return false;
    if (_state == Playing)
        _source->stop();
    _source->detach_buffer();
    bool result = false;
    // The source is freed only once the detach has worked. If it failed, _source is kept so the
    // call can be repeated, though the state is Idle either way.
    if (!_source->has_buffer()) {
        result = SourceManager::instance().free_source(_source);
        _source = nullptr;
    }
    _state = Idle;
    return result;
}

void Sound3D::give_back_source()
{
    if (_source == nullptr)
        return;
    _source->stop();
    _source->detach_buffer();
    SourceManager::instance().free_source(_source);
    _source = nullptr;
    _state = Idle;
}

void Sound3D::fade_out(float seconds)
{
    if (_source != nullptr)
        _source->fade_out(seconds);
}

bool Sound3D::is_fade_done() const
{
    return _source == nullptr || _source->is_fade_done();
}

void Sound3D::set_pitch(float pitch)
{
    _pitch = pitch;
    if (_source != nullptr)
        _source->set_pitch(pitch);
}

void Sound3D::start()
{
    if (_source == nullptr || _state != Attached)
        return;
    // This gain leaves out the master gain and the boost, but update_sounds_3d, the caller,
    // applies the full product in the same pass once the source reports playing.
    GainRegistry::apply(_source, _gain);
    _source->set_looping(looped != 0);
    _source->play();
    _state = Playing;
}

void Sound3D::debug_draw(u32 mode) const
{
    if (mode != DebugMode || g_debug_drawer == nullptr)
        return;
    const Vector3 centre = world_position();
    if (_source != nullptr) {
        g_debug_drawer->wire_sphere(centre, _reference_distance, Vector3(0.0f, 0.0f, 1.0f));
        g_debug_drawer->wire_sphere(centre, max_distance, Vector3(0.0f, 1.0f, 1.0f));
    } else {
        g_debug_drawer->wire_sphere(centre, max_distance, Vector3(0.0f, 0.0f, 0.5f));
    }
}

void update_sounds_3d(float dt, const Vector3& listener)
{
    // A zero or tiny dt gives factor 0, so such a frame sends zero velocity instead of dividing by
    // zero. With dt 0.02 the factor is 50, and a move of 0.5 units becomes a velocity of 25.
    const float velocity_factor = dt > 0.000001f ? 1.0f / dt : 0.0f;
    const float gain_factor = (1.0f + g_gain_boost) * world_master_gain();
    for (Sound3D* sound : sound3d_list()) {
        const Vector3 at = sound->world_position();
        const bool in_range = (at - listener).length_sq() < sound->max_distance * sound->max_distance;
        if (sound->_state == Sound3D::Attached && in_range)
            sound->start();
        GainSource* source = sound->_source;
        if (source == nullptr)
            continue;
        if (source->is_playing()) {
            Vector3 last;
            // The source still holds the position of the previous update, so it must be read
            // before set_position overwrites it; otherwise the difference, and with it the
            // velocity, would be zero.
            source->position(&last);
            source->set_position(at);
            if (!(sound->_flags & Sound3D::FlagStatic))
                source->set_velocity((at - last) * velocity_factor);
            // With boost 0.5, master 0.8 and gain 0.5 the value is 1.5 x 0.8 x 0.5 = 0.6.
            GainRegistry::apply(source, gain_factor * sound->_gain);
        } else if (!sound->looped && sound->_state == Sound3D::Playing) {
            // The Playing test above spares an attached sound that is still waiting out of range
            // with a silent source.
            source->detach_buffer();
            SourceManager::instance().free_source(source);
            sound->_source = nullptr;
            sound->_state = Sound3D::Idle;
        }
    }
}

} // namespace tarnel::audio
