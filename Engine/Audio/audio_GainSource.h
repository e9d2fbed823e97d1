// The abstract sound source, with its entry in the process-wide source gain registry.
//
// Contract: every constructed source joins the registry's source list and leaves it when it is
// destroyed (its destroy leaves it earlier; the second removal finds nothing). A source keeps
// its own gains (what its user asked for, 1.0 until the first apply) and the effective gains
// last sent (own gain times the factor of its category). Users set the gain only through
// GainRegistry::apply or apply_pair, never through set_gain directly; a volume refresh
// recomputes every source from its own gains. Vectors are in engine coordinates; the
// implementation negates z towards the sound library and back. Sources may live on the main
// thread or on the music worker; the registry entry is touched without a lock by apply and
// set_category (one owner per source).
#pragma once
#include "Core/base/Handle.h"
#include "Core/math/Vector3.h"

namespace tarnel::audio {

class Buffer;

// A gain as the library takes it: within 0..1 exactly (the engine's clamp lets values up to
// 0.001 past either end through, and the library refuses a gain below 0); not a number is 0.
inline float gain_in_range(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Gain categories: 1 and 3 effects, 2 music, anything else unscaled.
enum GainCategory : i32 {
    CategoryEffects = 1,
    CategoryMusic = 2,
    CategoryEffectsAlt = 3,
};

// Source states as `state` reports them.
enum SourceState : u32 {
    StateUnknown = 0,
    StateInitial = 1,
    StatePlaying = 2,
    StateStopped = 3,
    StatePaused = 4,
};

// Source types as `source_type` reports them.
enum SourceType : u32 {
    TypeStatic = 0,
    TypeStreaming = 1,
    TypeUndetermined = 2,
};

class GainSource {
public:
    GainSource();
    virtual ~GainSource();
    GainSource(const GainSource&) = delete;
    GainSource& operator=(const GainSource&) = delete;

    // Ends any fade; the fade level is full again.
    virtual void reset_fade() {}
    virtual float pitch() = 0;
    virtual bool set_pitch(float value) = 0;
    virtual float gain() = 0;
    virtual float min_gain() = 0;
    virtual bool set_min_gain(float value) = 0;
    virtual float max_gain() = 0;
    virtual bool set_max_gain(float value) = 0;
    virtual float reference_distance() = 0;
    virtual bool set_reference_distance(float value) = 0;
    virtual float max_distance() = 0;
    virtual bool set_max_distance(float value) = 0;
    virtual void position(Vector3* out) = 0;
    virtual bool set_position(const Vector3& value) = 0;
    virtual void velocity(Vector3* out) = 0;
    virtual bool set_velocity(const Vector3& value) = 0;
    virtual void direction(Vector3* out) = 0;
    virtual bool set_direction(const Vector3& value) = 0;
    virtual float rolloff_factor() = 0;
    virtual bool set_rolloff_factor(float value) = 0;
    virtual bool cone_angles(float* inner, float* outer) = 0;
    virtual bool set_cone_angles(float inner, float outer) = 0;
    virtual float cone_outer_gain() = 0;
    virtual bool set_cone_outer_gain(float value) = 0;
    virtual bool set_looping(bool on) = 0;
    virtual bool is_looping() = 0;
    virtual u32 source_type() = 0;
    virtual u32 state() = 0;
    virtual bool is_valid() = 0;
    virtual bool is_playing() = 0;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    // Stops the source and resets its fade.
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
    // Fades to full level (or silence) over seconds, starting from the level a running fade
    // has reached; ignored while a fade the same way runs.
    virtual void fade_in(float seconds) { (void)seconds; }
    virtual void fade_out(float seconds) { (void)seconds; }
    // True when no fade runs (it ended or was reset).
    virtual bool is_fade_done() { return true; }
    virtual bool has_buffer() = 0;
    // Attaches a buffer by its registered-object reference or as an object.
    virtual bool attach_buffer(Handle buffer) = 0;
    virtual bool attach_buffer(Buffer* buffer) = 0;
    virtual bool detach_buffer() = 0;
    virtual u32 queued_count() = 0;
    virtual u32 processed_count() = 0;
    virtual bool queue_buffer(Handle buffer) = 0;
    virtual bool queue_buffer(Buffer* buffer) = 0;
    // Removes the oldest processed buffer from the queue (whichever buffer is named).
    virtual bool unqueue_buffer(Handle buffer) = 0;
    virtual bool unqueue_buffer(Buffer* buffer) = 0;
    // Unqueues every queued buffer; false, without a message, when some are not yet processed.
    virtual bool unqueue_all() = 0;
    virtual bool create() = 0;
    virtual bool destroy() = 0;
    // Effective gains as the registry computed them (clamped to 0..1 on the way out).
    virtual bool set_gain(float value) = 0;
    virtual bool set_gain_pair(float a, float b) = 0;
    // The same inside the registry's refresh of every source, which holds the device for the
    // whole refresh and checks its error once after the last source.
    virtual bool set_gain_pair_in_refresh(float a, float b) { return set_gain_pair(a, b); }

    // Stores the category; nothing is recomputed until the next apply or refresh.
    void set_category(i32 category) { _category = category; }
    i32 category() const { return _category; }
    // The volume product that applies to the category (see GainCategory).
    float category_factor() const;

    float own_gain_a() const { return _own_gain_a; }
    float own_gain_b() const { return _own_gain_b; }
    float effective_gain_a() const { return _effective_gain_a; }
    float effective_gain_b() const { return _effective_gain_b; }

private:
    friend class GainRegistry;

    float _own_gain_a = 1.0f;
    float _own_gain_b = 1.0f;
    float _effective_gain_a = 1.0f;
    float _effective_gain_b = 1.0f;
    i32 _category = CategoryEffects;
};

} // namespace tarnel::audio
