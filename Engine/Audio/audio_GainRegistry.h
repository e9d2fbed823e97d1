// The gain registry: every source and every music stream of the process, scaled by the three
// global volumes (master, effects, music).
//
// Contract: two process-wide lists, one for sources and one for music streams, each with its
// own mutex, made on first use. Sources and streams enter at construction and leave at
// destruction on whatever thread they live. apply and apply_pair touch one source without a
// lock; update_sources and update_streams walk their list under its mutex (main thread, after
// every volume change). The stream list's mutex also guards the music streamer's pending lists.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::mt {
class Mutex;
}

namespace tarnel::audio {

class GainSource;
class MusicStream;

class GainRegistry {
public:
    // Sets both own gains to gain and sends gain times the category factor.
    static void apply(GainSource* source, float gain);
    // Own gains (a, b); sends both times the category factor (the source plays the larger).
    static void apply_pair(GainSource* source, float a, float b);
    // Every source recomputes its effective gains from its own gains and sends them.
    static void update_sources();
    // Every music stream is handed its stored volume again.
    static void update_streams();

    static void add_source(GainSource* source);
    // Erases the source when present.
    static void remove_source(GainSource* source);
    static void add_stream(MusicStream* stream);
    static void remove_stream(MusicStream* stream);

    static u32 source_count();
    static u32 stream_count();
    // The lock of the stream list, shared with the music streamer's pending lists.
    static mt::Mutex& stream_mutex();
};

// The three volumes, each 1.0 at program start and kept in 0..1 by the setters (with the
// clamp's tolerance of 0.001). Setting one refreshes every source and stream at once.
float master_volume();
float sfx_volume();
float music_volume();
void set_master_volume(float value);
void set_sfx_volume(float value);
void set_music_volume(float value);
// Sources, then streams, are sent their gains again.
void refresh_volumes();

} // namespace tarnel::audio
