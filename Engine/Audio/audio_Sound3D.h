// 3D sounds: mono sounds placed in the world.
//
// Contract: a 3D sound binds a mono buffer (any other buffer is refused and not kept), takes a
// source from the source manager when its owner attaches it, starts on the first update that
// finds the listener within its maximum distance, then follows its position (and, unless
// static, sends its velocity) and plays at (1 + gain boost) x the world's master gain x its
// gain. A non-looped sound that ends gives its source back in the next update. A playing
// sound is never stopped for being out of range. Every constructed 3D sound is in the update's
// list, idle ones included. Where a sound is comes from its placement (the node it is attached
// to), or from its own position when it has none. Main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/math/Vector3.h"

namespace tarnel::audio {

class GainSource;

// Where a 3D sound is in the world: the node it is attached to.
class SoundPlacement {
public:
    virtual ~SoundPlacement() = default;
    virtual Vector3 world_position() const = 0;
};

// Where the 3D sounds draw their debug spheres (colours as red, green, blue in 0..1).
class SoundDebugDrawer {
public:
    virtual ~SoundDebugDrawer() = default;
    virtual void wire_sphere(const Vector3& centre, float radius, const Vector3& colour) = 0;
};

// The drawer of the 3D sounds' debug spheres; null (the start) draws nothing.
void set_sound_debug_drawer(SoundDebugDrawer* drawer);
SoundDebugDrawer* sound_debug_drawer();

class Sound3D {
public:
    static constexpr const char* Channel = "Sound3D";
    static constexpr const char* TypeName = "Sound3D";
    // The debug mode of the scene in which the spheres are drawn.
    static constexpr u32 DebugMode = 2;
    // The largest maximum distance the sound library is given.
    static constexpr float LibraryMaxDistance = 2000.0f;
    enum State : i32 { Idle = 0, Attached = 1, Playing = 2 };
    static constexpr u8 FlagStatic = 1;

    Sound3D();
    ~Sound3D();
    Sound3D(const Sound3D&) = delete;
    Sound3D& operator=(const Sound3D&) = delete;

    // Binds a mono buffer; false (nothing kept) when none is found or it is not mono. An empty
    // or null name unbinds without a lookup.
    bool create(const char* name);
    bool has_buffer() const;
    bool attach_source();
    bool release_source();
    bool is_playing() const { return _state == Attached || _state == Playing; }
    void fade_out(float seconds);
    bool is_fade_done() const;
    void set_pitch(float pitch);
    void set_gain(float gain) { _gain = gain; }
    void set_static(bool on) { _flags = on ? u8(_flags | FlagStatic) : u8(_flags & ~FlagStatic); }
    void set_ref_distance(float distance) { _reference_distance = distance; }
    static void set_gain_boost(float boost);
    static float gain_boost();

    // The node the sound follows, or null for its own position.
    void set_placement(const SoundPlacement* placement) { _placement = placement; }
    void set_position(const Vector3& position) { _position = position; }
    Vector3 world_position() const { return _placement != nullptr ? _placement->world_position() : _position; }
    // Bounding sphere: centred on the world position, the maximum distance as radius.
    float bounding_radius() const { return max_distance; }
    // Draws the spheres through the installed drawer in the scene's debug mode 2.
    void debug_draw(u32 mode) const;

    i32 state() const { return _state; }
    GainSource* source() const { return _source; }

    // Written by the owner before it attaches a source.
    float max_distance = LibraryMaxDistance;
    u8 looped = 0;

    Vector3 velocity;
    Vector3 direction;

private:
    friend void update_sounds_3d(float dt, const Vector3& listener);
    friend class SourceManager;
    void start();
    // The source back to the manager whatever the state (the manager is releasing it): idle.
    void give_back_source();

    i32 _state = Idle;
    Handle _buffer = InvalidHandle;
    GainSource* _source = nullptr;
    float _reference_distance = 1.0f;
    float _gain = 1.0f;
    float _min_gain_factor = 0.0f;
    float _max_gain_factor = 6.0f;
    float _pitch = 1.0f;
    u8 _flags = 0;
    const SoundPlacement* _placement = nullptr;
    Vector3 _position;
};

// Per-frame update of every 3D sound (elapsed seconds, listener position).
void update_sounds_3d(float dt, const Vector3& listener);
const Array<Sound3D*>& sounds_3d();

} // namespace tarnel::audio
