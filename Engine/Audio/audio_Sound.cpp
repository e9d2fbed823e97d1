/*
 * Plays 2D sounds through a set of sources taken from the device once and then lent out. A Sound
 * looks up its buffer in create, borrows a source in play and gives it back when it ends. That end
 * is noticed only by update_sounds, which also restarts waiting loops and frees pool entries.
 * SoundPool reuses Sound objects and names each start by a play id, while SourceManager marks
 * which sources are taken. Each Sound enters one global list on construction, through which
 * updates and the release of the sources reach it.
 */
#include "Engine/Audio/audio_Sound.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_GainSource.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_System.h"

namespace tarnel::audio {

namespace {

// Below this level a sound counts as inaudible: it is retired, and a waiting one stays waiting.
constexpr float AudibleLevel = 0.01f;
constexpr i32 FreeEntry = -1;

Array<Sound*>& sound_list()
{
    static Array<Sound*> list;
    return list;
}

// The listener position of the last update.
Vector3 g_listener;

struct PoolEntry {
    Sound* sound;
    i32 play_id;
};

Array<PoolEntry>& pool()
{
    static Array<PoolEntry> entries;
    return entries;
}

u32 g_play_counter = 0;

// The counter may wrap: after 0xFFFFFFFE it passes over 0xFFFFFFFF (-1 as i32) and 0, and hands
// out 1.
i32 next_play_id()
{
    ++g_play_counter;
    // -1 marks a free entry and 0 a start that played nothing: neither is handed out.
    while (i32(g_play_counter) == FreeEntry || g_play_counter == 0)
        ++g_play_counter;
    return i32(g_play_counter);
}

float effects_level()
{
    return master_volume() * sfx_volume();
}

} // namespace

const Array<Sound*>& sounds_2d()
{
    return sound_list();
}

Sound::Sound()
{
    sound_list().push_back(this);
}

Sound::~Sound()
{
    release_source();
    Array<Sound*>& list = sound_list();
    if (Sound** at = list.find(this))
        list.erase(at);
}

// A channel count other than 2 is reported but not refused: both paths return true, so such a
// buffer still binds.
bool Sound::bound(u32 channels, const char* name, u32 id)
{
    if (channels == 2)
        return true;
    if (name != nullptr)
        log::warning(Channel, "invalid channel-count in \"%s\" (%u), must be stereo\n", name, channels);
    else
        log::warning(Channel, "invalid channel-count in \"%08X\" (%u), must be stereo\n", id, channels);
    return true;
}

bool Sound::create(const char* name)
{
    // play reuses a held source without attaching a buffer again, so the old source has to go
    // before _buffer changes.
    release_source();
    _pitch = _left_level = _right_level = 1.0f;
    _buffer = AudioBuffer::find(name);
    Buffer* buffer = Buffer::resolve(_buffer);
    return buffer != nullptr && bound(buffer->channels(), name, 0);
}

bool Sound::create_by_id(u32 id)
{
    release_source();
    _pitch = _left_level = _right_level = 1.0f;
    _buffer = AudioBuffer::find_by_id(id);
    Buffer* buffer = Buffer::resolve(_buffer);
    return buffer != nullptr && bound(buffer->channels(), nullptr, id);
}

bool Sound::play()
{
    if (Buffer::resolve(_buffer) == nullptr)
        return false;
    // A held source already has the buffer attached, so a replay only stops and restarts it.
    if (_source != nullptr) {
        if (_source->is_playing())
            _source->stop();
    } else {
        GainSource* source = SourceManager::instance().reserve();
        // The state stays as it was, so a waiting loop that finds no source free is tried again at
        // the next update. A failed attach below sets Idle instead, which ends the retries.
        if (source == nullptr)
            return false;
        source->set_category(CategoryEffects);
        if (!source->attach_buffer(_buffer)) {
            SourceManager::instance().free_source(source);
            _state = Idle;
            return false;
        }
        _source = source;
    }
    if (_source->has_buffer()) {
        // At the listener's position and with a rolloff of 0, distance does not lower the level.
        _source->set_max_distance(1000.0f);
        _source->set_position(g_listener);
        _source->set_min_gain(0.0f);
        _source->set_max_gain(1.0f);
        _source->set_rolloff_factor(0.0f);
        _source->set_pitch(_pitch);
        _source->set_looping(_looped);
    }
    _state = Finished;
    if (_source->play()) {
        _state = Playing;
        // Master times effects volume, such as 0.8 * 0.5 = 0.4, on both sides. update_sounds tests
        // these stored levels for audibility.
        _left_level = _right_level = effects_level();
        GainRegistry::apply_pair(_source, _left_level, _right_level);
        return true;
    }
    _source->detach_buffer();
    SourceManager::instance().free_source(_source);
    _source = nullptr;
    _state = Idle;
    return false;
}

// Stops before detaching because OpenAL refuses to change the buffer of a playing source. The
// state ends as Idle, so a caller that wants another one sets it afterwards.
void Sound::release_source()
{
    if (_source == nullptr)
        return;
    _source->stop();
    const bool detached = _source->detach_buffer();
    TARNEL_ASSERT_SILENT(detached);
    SourceManager::instance().free_source(_source);
    _source = nullptr;
    _state = Idle;
}

// Finished instead of Idle lets update_sounds free the pool entry. A sound without a source keeps
// its state, so a waiting loop goes on waiting.
void Sound::give_back_source()
{
    if (_source == nullptr)
        return;
    release_source();
    _state = Finished;
}

void Sound::set_gain(float gain)
{
    // Reaches only a held source, so a gain set before play is lost. The stored levels do not
    // change, so a low gain alone does not retire the sound.
    if (_source != nullptr)
        GainRegistry::apply(_source, gain);
}

void Sound::set_looped(bool on)
{
    // Kept even without a source: play passes it on, and update_sounds reads it to choose between
    // waiting and finished.
    _looped = on;
    if (_source != nullptr)
        _source->set_looping(on);
}

void update_sounds(const Vector3& listener)
{
    for (Sound* sound : sound_list()) {
        if (sound->_source != nullptr)
            sound->_source->set_position(listener);
        // The pool's sounds belong to no scene, so a distance to them says nothing: a waiting
        // (looped, retired) sound plays again once it would be audible.
        if (sound->_state == Sound::Waiting && effects_level() >= AudibleLevel)
            sound->play();
        if (sound->_state == Sound::Playing) {
            const bool stopped = !sound->_source->is_playing();
            const bool inaudible = sound->_left_level < AudibleLevel && sound->_right_level < AudibleLevel;
            if (stopped || inaudible) {
                const bool looped = sound->_looped;
                sound->release_source();
                // Set after release_source, which leaves Idle. With an effects level of 0.005 a
                // loop waits here and starts again once the level reaches 0.01; a sound that is
                // not looped is done.
                sound->_state = looped ? Sound::Waiting : Sound::Finished;
                // The pass ends after one retirement, so sounds further down the list get their
                // turn in a later call.
                break;
            }
        }
    }
    // Only finished sounds free their entry. A waiting loop keeps its play id, so find still
    // reaches it.
    for (PoolEntry& entry : pool())
        if (entry.play_id != FreeEntry && entry.sound->_state == Sound::Finished)
            entry.play_id = FreeEntry;
    // Kept for play, which places sources started before the next update at this position.
    g_listener = listener;
}

// Takes the first free entry and adds a new Sound only when all are busy. The name decides which
// buffer is bound; the id is used only when the name is null.
u32 SoundPool::start(const SoundDesc& desc)
{
    Array<PoolEntry>& entries = pool();
    PoolEntry* entry = nullptr;
    bool made_here = false;
    for (PoolEntry& e : entries)
        if (e.play_id == FreeEntry) {
            entry = &e;
            break;
        }
    if (entry == nullptr) {
        const PoolEntry made{new Sound(), FreeEntry};
        entries.push_back(made);
        entry = entries.back();
        made_here = true;
    }
    Sound* sound = entry->sound;
    const bool bound = desc.name != nullptr ? sound->create(desc.name) : sound->create_by_id(desc.id);
    if (bound) {
        sound->set_looped((desc.flags & SoundLooped) != 0);
        sound->set_pitch(desc.pitch);
        if (sound->play()) {
            // Follows play because set_gain needs a source and play itself applies the effects
            // level.
            sound->set_gain(desc.gain);
            entry->play_id = next_play_id();
            return u32(entry->play_id);
        }
    }
    // Nothing plays: the entry stays free for the next start, and one made for this start goes
    // again, so failing starts never grow the pool.
    if (made_here) {
        delete sound;
        // The entry made for this start was appended, so it is the last one.
        entries.erase(entries.last_index());
    } else {
        entry->play_id = FreeEntry;
    }
    return 0;
}

// Deleting a Sound stops it and returns its source to the manager. Once the list is cleared, play
// ids handed out earlier find nothing.
void SoundPool::destroy_all()
{
    for (PoolEntry& entry : pool())
        delete entry.sound;
    pool().clear();
}

u32 SoundPool::size()
{
    return pool().count();
}

Sound* SoundPool::find(u32 play_id)
{
    // The test for a free entry matters: -1 as u32 is 0xFFFFFFFF, so that id would otherwise match
    // a free one.
    for (PoolEntry& entry : pool())
        if (entry.play_id != FreeEntry && u32(entry.play_id) == play_id)
            return entry.sound;
    return nullptr;
}

namespace {
SourceManager* g_source_manager = nullptr;
}

SourceManager& SourceManager::instance()
{
    // Storing the pointer here lets exists answer without creating the manager. The object is on
    // the heap and not tied to static destruction, so a Sound destroyed at exit can still free its
    // source.
    static SourceManager* manager = (g_source_manager = new SourceManager());
    return *manager;
}

bool SourceManager::exists()
{
    return g_source_manager != nullptr;
}

GainSource* SourceManager::reserve()
{
    GainSource* taken = nullptr;
    {
        mt::ScopedLock lock(_mutex);
        // Filled on first need. Without a device the list stays empty, the caller gets null and
        // the next call tries again.
        if (_entries.is_empty()) {
            Device* device = System::instance().audio_device();
            const u32 voices = device != nullptr ? device->max_mono_voices() : 0;
            for (u32 i = 0; i < voices; ++i)
                if (GainSource* source = device->create_source()) {
                    const Entry made{source, false};
                    _entries.push_back(made);
                }
            log::note(Channel, "reserved %u audio-sources\n", _entries.count());
        }
        for (Entry& entry : _entries)
            if (!entry.allocated) {
                entry.allocated = true;
                taken = entry.source;
                break;
            }
    }
    // Runs outside the lock: the source is already marked as taken, so no other caller can be
    // given it.
    if (taken != nullptr)
        taken->reset_fade();
    return taken;
}

// Only clears the mark; stopping the source and detaching its buffer is up to the caller
// beforehand. Returns false for a source that is not in the list.
bool SourceManager::free_source(GainSource* source)
{
    mt::ScopedLock lock(_mutex);
    for (Entry& entry : _entries)
        if (entry.source == source) {
            TARNEL_ASSERT_SILENT(entry.allocated);
            entry.allocated = false;
            return true;
        }
    return false;
}

bool SourceManager::release()
{
    // Every sound still holding a source gives it back first: it then plays nothing and never
    // reaches through a destroyed source.
    for (Sound* sound : sounds_2d())
        sound->give_back_source();
    for (Sound3D* sound : sounds_3d())
        sound->give_back_source();
    Device* device = System::instance().audio_device();
    const u32 count = _entries.count();
    for (Entry& entry : _entries)
        if (device != nullptr)
            device->destroy_source(entry.source);
    if (count != 0)
        log::note(Channel, "released %u audio-sources\n", count);
    // An empty list makes the next reserve ask the device for sources again, so the manager can be
    // used after a release.
    _entries.clear();
    return true;
}

u32 SourceManager::allocated_count() const
{
    u32 n = 0;
    for (const Entry& entry : _entries)
        n += entry.allocated ? 1 : 0;
    return n;
}

} // namespace tarnel::audio
