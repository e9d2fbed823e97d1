// The dynamic music player: the game's music as named groups of streamed fragments. The player
// loops through the fragments of the current group, starting each next one while the playing one
// fades out; asking for another group fades the playing fragment out over the old group's
// blend-out time and the new group's first fragment in over its blend-in time.
//
// Contract: one player, owned by the application. load reads a definition ("DynMusic", see
// quarn_DynMusicDef.h) and gives every fragment a music stream from the audio device and its file
// opened through file system 0; a second load appends its groups (a group of a semantic already
// held replaces it in the table). The player is an Updatable of priority 0, idle until
// start_next_fragment and from then on updated every frame, also while the game clock is frozen.
// A record is never the current and the next fragment at once: a group whose cycle comes back to
// the playing fragment lets its fade-out finish and starts it again with its fade-in. Fragments
// without a stream (no audio device, a file that does not open, durations that are not numbers)
// are never played; a group without a playable fragment is refused when asked for. The streams
// live as long as the audio device: release hands each of them with its file to the device
// (destroy_music_stream), and the owner calls it before the audio system stops. The player only
// posts operations to its streams and never touches a file the music worker reads. Logs on
// "DynMusic". Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::audio {
class Device;
class MusicStream;
} // namespace tarnel::audio

namespace tarnel::quarn {

class DynMusic final : public Updatable {
public:
    static constexpr const char* Channel = "DynMusic";
    static constexpr const char* RootNode = "DynMusic";
    static constexpr u32 GroupSlots = 16;
    static constexpr u32 RecordStep = 8;

    // fragment_update's answers.
    enum FragmentResult : u32 { FragmentEndBegun = 0, FragmentPlaying = 1, FragmentFadedOut = 2 };
    enum FragmentFlags : u8 { FadingIn = 1, FadingOut = 2 };

    struct Group {
        u32 first; // first fragment record
        u32 count; // fragment records of the group, contiguous from first
        ShortName semantic;
        f32 blendin_duration;
        f32 blendout_duration;
        // The group's "no playable fragment" warning has been given (once a group, not a frame).
        bool told_unplayable = false;
    };

    struct Fragment {
        audio::MusicStream* music;
        io::InputStream* stream;
        f32 duration;
        f32 blend_duration;
        f32 elapsed;     // seconds since the fragment was opened
        f32 fade_start;  // of the fade-out
        f32 fade_end;    // of the fade-out
        f32 fade_in_end; // the fade-in runs from 0 to here
        u8 flags;        // FragmentFlags

        bool playable() const { return music != nullptr && stream != nullptr; }
    };

    // device: where the streams come from; null takes the audio system's device when it opened
    // an output, and no streams without one.
    explicit DynMusic(audio::Device* device = nullptr);
    ~DynMusic() override;

    // Appends the groups and fragments of a definition file; fragment files that are relative
    // paths are opened under data_dir when given. False (nothing added) when the file gives no
    // definition. A player that plays nothing is left without a current or queued group and with
    // fragment index -1; a playing one goes on as it was.
    bool load(const char* file, const char* data_dir = nullptr);
    // Queues the group (a queued one is replaced), or makes it current when there is none yet;
    // the current group asked for again changes nothing. An unknown semantic or a group without
    // a playable fragment logs a warning and changes nothing.
    void set_group(const ShortName& semantic);
    // The same, queueing the current group again when it is asked for.
    void set_group_2(const ShortName& semantic);
    // Starts the current group's fragment and enables the update; without a current group (or
    // with a fragment already playing) it logs and leaves the player as it is.
    void start_next_fragment();
    // Advances the fades and fragments by milliseconds.
    void update(float milliseconds) override;

    // (Re)starts the fragment's stream silent and begins its fade-in of fade_in seconds (0 or
    // less: full volume at once); false for a fragment without streams, which stays untouched.
    bool open_fragment(Fragment* fragment, f32 fade_in);
    // Advances one fragment by dt seconds (FragmentResult).
    u32 fragment_update(Fragment* fragment, f32 dt);
    // Begins an early fade-out of seconds, ending at the fragment's duration at the latest; a
    // fragment already fading out keeps its fade.
    void fragment_fade_out(Fragment* fragment, f32 seconds);
    // Stops and closes the fragment's stream.
    void fragment_release(Fragment* fragment);

    // Hands every stream with its file to the device and forgets every group and fragment; the
    // player goes idle. The destructor does the same for whatever is left.
    void release();

    // The group of a semantic, or null.
    const Group* find_group(const ShortName& semantic) const;
    const Group* current_group() const { return _cur_group; }
    const Group* queued_group() const { return _queued_group; }
    i32 fragment_index() const { return _fragment_index; }
    u32 fragment_count() const { return _fragments.count(); }
    const Fragment& fragment(u32 index) const { return _fragments[index]; }
    // The playing fragment and the one fading in after it, or null.
    const Fragment* current_fragment() const { return _cur >= 0 ? &_fragments[u32(_cur)] : nullptr; }
    const Fragment* next_fragment() const { return _next >= 0 ? &_fragments[u32(_next)] : nullptr; }

private:
    using GroupTable = FixedHashTab<Group, GroupSlots>;

    Group* lookup(const ShortName& semantic, bool same_group_too);
    // The first playable record of the group from fragment index 'from' on, in cycle order, or
    // -1; index receives its fragment index.
    i32 playable_record(const Group& group, u32 from, i32* index) const;
    // Starts the record as the next fragment; the playing record itself starts again once its
    // fade-out has finished.
    void begin_next(i32 record, f32 fade_in);
    void add_group(const Group& group);
    audio::Device* stream_device() const;

    GroupTable _groups;
    Group* _cur_group = nullptr;
    i32 _fragment_index = -1;
    Group* _queued_group = nullptr;
    Array<Fragment> _fragments;
    i32 _cur = -1;
    i32 _next = -1;
    // The playing record starts again with this fade-in once its fade-out has finished.
    bool _restart_current = false;
    f32 _restart_fade_in = 0.0f;
    audio::Device* _device;
    // The device the streams came from (release hands them back to it).
    audio::Device* _stream_device = nullptr;
};

} // namespace tarnel::quarn
