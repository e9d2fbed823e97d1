/*
 * Scales everything audible by the master, effects and music volumes. Sources and music streams
 * enter one of two mutex-guarded lists in their base constructors and leave in their destructors.
 * A volume setter stores the clamped value and calls refresh_volumes, which walks both lists: each
 * source is sent its own gain times its category factor, while each stream gets its unscaled
 * volume again through post_volume.
 */
#include "Engine/Audio/audio_GainRegistry.h"

#include "Core/base/Array.h"
#include "Core/math/Math.h"
#include "Core/base/Mutex.h"
#include "Engine/Audio/audio_AL.h"
#include "Engine/Audio/audio_GainSource.h"
#include "Engine/Audio/audio_MusicStream.h"

namespace tarnel::audio {

namespace {

// Holds bare pointers and owns nothing, so an item has to be removed before its memory goes. The
// methods take the lock themselves; the update functions hold it for a whole walk and iterate
// items directly.
template <class T>
struct RegistryList {
    mt::Mutex lock;
    Array<T*> items;

    void add(T* item)
    {
        mt::ScopedLock guard(lock);
        items.push_back(item);
    }
    void remove(T* item)
    {
        mt::ScopedLock guard(lock);
        // Only the first match is erased, and an absent item leaves the list as it was.
        for (u32 i = 0; i < items.count(); ++i)
            if (items[i] == item) {
                items.erase(i);
                return;
            }
    }
    u32 count()
    {
        mt::ScopedLock guard(lock);
        return items.count();
    }
};

// Made on first use and never destroyed, so that sources and streams destroyed by static
// destructors still find their list.
RegistryList<GainSource>& source_list()
{
    static RegistryList<GainSource>* list = new RegistryList<GainSource>();
    return *list;
}

RegistryList<MusicStream>& stream_list()
{
    static RegistryList<MusicStream>* list = new RegistryList<MusicStream>();
    return *list;
}

float g_master_volume = 1.0f;
float g_sfx_volume = 1.0f;
float g_music_volume = 1.0f;

} // namespace

// ---- GainSource

GainSource::GainSource()
{
    GainRegistry::add_source(this);
}

GainSource::~GainSource()
{
    GainRegistry::remove_source(this);
}

// With master 0.5 and effects 0.8 an effects source gets 0.4. A category outside the three cases
// gets 1.0, so not even the master volume reaches it.
float GainSource::category_factor() const
{
    switch (_category) {
    case CategoryEffects:
    case CategoryEffectsAlt: return master_volume() * sfx_volume();
    case CategoryMusic: return master_volume() * music_volume();
    default: return 1.0f;
    }
}

// ---- MusicStream

MusicStream::MusicStream()
{
    GainRegistry::add_stream(this);
}

MusicStream::~MusicStream()
{
    GainRegistry::remove_stream(this);
}

void MusicStream::set_volume(float value)
{
    // Stored unscaled, since update_streams posts it again after each volume change and a scaled
    // value would shrink every time.
    _volume = value;
    post_volume(value);
}

// ---- GainRegistry

void GainRegistry::apply(GainSource* source, float gain)
{
    const float f = source->category_factor();
    // The own gain stays free of the factor: 0.5 under a factor of 0.4 sends 0.2, and a later
    // refresh at factor 1 gets back to 0.5.
    source->_own_gain_a = source->_own_gain_b = gain;
    source->_effective_gain_a = source->_effective_gain_b = gain * f;
    source->set_gain(gain * f);
}

void GainRegistry::apply_pair(GainSource* source, float a, float b)
{
    const float f = source->category_factor();
    source->_own_gain_a = a;
    source->_own_gain_b = b;
    source->_effective_gain_a = a * f;
    source->_effective_gain_b = b * f;
    source->set_gain_pair(a * f, b * f);
}

void GainRegistry::update_sources()
{
    RegistryList<GainSource>& list = source_list();
    // The list lock comes before the device lock that AlCall takes; code needing both has to keep
    // this order.
    mt::ScopedLock guard(list.lock);
    if (list.items.count() == 0)
        return;
    // One device lock and one error check for the whole refresh, not two queries a source.
    AlCall call;
    for (GainSource* source : list.items) {
        // Read afresh for each source, so an earlier set_category takes effect here.
        const float f = source->category_factor();
        source->_effective_gain_a = source->_own_gain_a * f;
        source->_effective_gain_b = source->_own_gain_b * f;
        source->set_gain_pair_in_refresh(source->_effective_gain_a, source->_effective_gain_b);
    }
    call.check("AudioSourceAL", "set gain of the sources:\n%s\n");
}

void GainRegistry::update_streams()
{
    RegistryList<MusicStream>& list = stream_list();
    mt::ScopedLock guard(list.lock);
    for (MusicStream* stream : list.items)
        stream->post_volume(stream->volume());
}

void GainRegistry::add_source(GainSource* source)
{
    source_list().add(source);
}
void GainRegistry::remove_source(GainSource* source)
{
    source_list().remove(source);
}
void GainRegistry::add_stream(MusicStream* stream)
{
    stream_list().add(stream);
}
void GainRegistry::remove_stream(MusicStream* stream)
{
    stream_list().remove(stream);
}
u32 GainRegistry::source_count()
{
    return source_list().count();
}
u32 GainRegistry::stream_count()
{
    return stream_list().count();
}
mt::Mutex& GainRegistry::stream_mutex()
{
    return stream_list().lock;
}

// ---- Volumes

float master_volume()
{
    return g_master_volume;
}
float sfx_volume()
{
    return g_sfx_volume;
}
float music_volume()
{
    return g_music_volume;
}

void set_master_volume(float value)
{
    g_master_volume = Mathf::clamp(value, 0.0f, 1.0f);
    refresh_volumes();
}

void set_sfx_volume(float value)
{
    g_sfx_volume = Mathf::clamp(value, 0.0f, 1.0f);
    refresh_volumes();
}

void set_music_volume(float value)
{
    g_music_volume = Mathf::clamp(value, 0.0f, 1.0f);
    refresh_volumes();
}

void refresh_volumes()
{
    // A playing music stream's source is in the source list too, so it follows the new volume
    // here, before the worker handles the reposted stream volume.
    GainRegistry::update_sources();
    GainRegistry::update_streams();
}

} // namespace tarnel::audio
