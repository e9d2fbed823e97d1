// 2D sounds, the sound pool and the source manager.
//
// Contract: a 2D sound plays a stereo buffer at the listener (its source follows the listener,
// without distance attenuation). The pool starts sounds from a description and owns them; a
// pooled entry is free again once its sound has finished, and a start that plays nothing frees
// its entry at once and answers 0 (play ids start at 1). audio::update_sounds runs once per frame
// (the 3D audio world calls it): sources follow the listener, at most one playing sound is
// retired per update (its source stopped, or both its levels below 0.01), looped sounds retired
// that way wait and play again once master x effects is back at 0.01. The source manager hands
// out the device's sources (created at the first reservation, as many as the device has mono
// voices) to the 2D and the 3D sounds; reserve and free_source take its mutex, release runs at
// shutdown and first takes every source back from the sound holding it (that sound then holds
// none and plays nothing). Main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/math/Vector3.h"
#include "Core/base/Mutex.h"

namespace tarnel::audio {

class GainSource;

// What a caller passes to SoundPool::start.
struct SoundDesc {
    const char* name = nullptr; // buffer resource name
    u32 id = 0;                 // buffer resource id, used when name is null
    float gain = 1.0f;
    float pitch = 1.0f;
    u8 flags = 0; // bit 0: looped
};
inline constexpr u8 SoundLooped = 1;

class Sound {
public:
    static constexpr const char* Channel = "Sound";
    static constexpr const char* TypeName = "Sound";
    enum State : i32 { Idle = 0, Finished = 1, Playing = 2, Waiting = 10 };

    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Releases the source, resets pitch and levels and binds the buffer; false when none is found.
    bool create(const char* name);
    bool create_by_id(u32 id);
    bool play();
    void release_source();
    void set_gain(float gain);
    void set_pitch(float pitch) { _pitch = pitch; }
    void set_looped(bool on);

    i32 state() const { return _state; }
    GainSource* source() const { return _source; }
    float left_level() const { return _left_level; }
    float right_level() const { return _right_level; }

private:
    friend void update_sounds(const Vector3& listener);
    friend class SourceManager;
    // The source back to the manager, as at the end of a playback: the sound is finished.
    void give_back_source();
    bool bound(u32 channels, const char* name, u32 id);

    i32 _state = Idle;
    bool _looped = false;
    float _left_level = 1.0f;
    float _right_level = 1.0f;
    float _pitch = 1.0f;
    Handle _buffer = InvalidHandle;
    GainSource* _source = nullptr;
};

// Per-frame walk of the 2D sounds and the pool (see the contract above).
void update_sounds(const Vector3& listener);
// Every constructed 2D sound in construction order.
const Array<Sound*>& sounds_2d();

class SoundPool {
public:
    // Starts one playback; its play id, or 0 when nothing plays.
    static u32 start(const SoundDesc& desc);
    static void destroy_all();
    // Entries, free ones included.
    static u32 size();
    // The sound of an entry in use with that play id, or null.
    static Sound* find(u32 play_id);
};

class SourceManager {
public:
    static constexpr const char* Channel = "AudioSourceManager";
    static SourceManager& instance();
    static bool exists();

    // A free source (fade reset), or null.
    GainSource* reserve();
    // False when the manager does not hold the source.
    bool free_source(GainSource* source);
    // Takes every source back from the 2D and 3D sounds holding one (they play nothing then),
    // then destroys them through the audio system's device. True.
    bool release();
    u32 source_count() const { return _entries.count(); }
    u32 allocated_count() const;

private:
    SourceManager() = default;
    struct Entry {
        GainSource* source;
        bool allocated;
    };
    mt::Mutex _mutex;
    Array<Entry> _entries;
};

} // namespace tarnel::audio
