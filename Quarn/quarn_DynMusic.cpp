// The dynamic music player: loading the groups, choosing them, and the fades of its fragments.
#include "Quarn/quarn_DynMusic.h"

#include "Core/base/CharBuffer.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_MusicStream.h"
#include "Engine/Audio/audio_System.h"
#include "Quarn/quarn_DynMusicDef.h"

#include <cmath>
#include <memory>

namespace tarnel::quarn {

namespace {

bool is_absolute(const char* path)
{
    // Only the first character decides. An empty path yields its terminator here and counts as
    // relative.
    return path[0] == '/' || path[0] == '\\';
}

// A group's fade time as read, or 0 with a warning when it is not a number.
f32 checked_blend(f32 value, const char* what, const ShortName& semantic)
{
    if (std::isfinite(value))
        return value;
    log::warning(DynMusic::Channel, "%s of group \"%s\" is not a number, using 0\n", what, semantic.c_str());
    return 0.0f;
}

} // namespace

DynMusic::DynMusic(audio::Device* device) : _fragments(mem::tmp_mem()), _device(device)
{
    set_priority(0);
    set_enabled(false);
}

DynMusic::~DynMusic()
{
    release();
}

audio::Device* DynMusic::stream_device() const
{
    // A device passed to the constructor is used as it is; the listener test applies only to the
    // audio system's own device.
    if (_device != nullptr)
        return _device;
    // A device whose initialisation failed has no listener, and no music worker serves it.
    audio::Device* device = audio::System::instance().audio_device();
    return device != nullptr && device->listener() != nullptr ? device : nullptr;
}

// ---- Loading

void DynMusic::add_group(const Group& group)
{
    // A group of a known semantic is overwritten whole, including told_unplayable, so the
    // replacement can warn once again.
    Group* slot = _groups.insert(group.semantic.id());
    if (slot == nullptr) {
        // Its fragments stay in the records, unreachable, and are released with the others.
        log::warning(Channel, "group table full, ignoring group \"%s\"\n", group.semantic.c_str());
        return;
    }
    *slot = group;
}

bool DynMusic::load(const char* file, const char* data_dir)
{
    if (file == nullptr || file[0] == 0) {
        log::warning(Channel, "no definition file given, ignoring\n");
        return false;
    }
    auto def = std::make_unique<DynMusicDef>();
    def->set_defaults();
    const bool read = def->load_file(file);
    const bool playing = _cur >= 0 || _next >= 0;
    // Done before the result of the read is looked at, so a failed load also leaves an idle player
    // without a group.
    if (!playing) {
        _cur_group = nullptr;
        _queued_group = nullptr;
        _fragment_index = -1;
        _restart_current = false;
    }
    if (!read)
        return false;

    // Without a device (the audio system said once that the game runs silent) the groups load
    // without streams and asking for them stays quiet.
    audio::Device* device = stream_device();
    // Kept from an earlier load when there is no device now, because release still needs it to
    // hand back the streams made then.
    if (device != nullptr)
        _stream_device = device;
    io::FileSystem* fs = io::FileSystem::get(0);
    for (const DynMusicDef::Group& dg : def->groups) {
        if (dg.semantic.is_empty() || dg.semantic.id() == 0) {
            log::warning(Channel, "group without a semantic in \"%s\", ignoring it\n", file);
            continue;
        }
        Group group;
        // Only records really appended are counted. With 8 records held and a group of three
        // fragments whose second has a bad duration, first is 8 and count is 2, for records 8 and
        // 9.
        group.first = _fragments.count();
        group.count = 0;
        group.semantic = dg.semantic;
        group.blendin_duration = checked_blend(dg.blendin_duration, "blendin_duration", dg.semantic);
        group.blendout_duration = checked_blend(dg.blendout_duration, "blendout_duration", dg.semantic);
        for (const DynMusicDef::Fragment& df : dg.fragments) {
            // A NaN duration would make every comparison in fragment_update false, and the
            // fragment would never reach its end.
            if (!std::isfinite(df.duration) || !std::isfinite(df.blend_duration)) {
                log::warning(Channel,
                             "fragment \"%s\" of group \"%s\": duration or blend is not a number, ignoring it\n",
                             df.file.c_str(), dg.semantic.c_str());
                continue;
            }
            Fragment f{};
            f.duration = df.duration;
            f.blend_duration = df.blend_duration;
            if (device != nullptr) {
                CharBuffer<1024> path;
                if (data_dir != nullptr && data_dir[0] != 0 && !is_absolute(df.file.c_str()))
                    path.format("%s/%s", data_dir, df.file.c_str());
                else
                    path = df.file.c_str();
                f.stream = fs->open_read(path.c_str());
                if (f.stream == nullptr) {
                    log::warning(Channel, "music \"%s\" of group \"%s\" cannot be opened, the fragment stays silent\n",
                                 path.c_str(), dg.semantic.c_str());
                } else {
                    f.music = device->create_music_stream();
                    if (f.music == nullptr) {
                        log::warning(Channel, "no music stream for \"%s\", the fragment stays silent\n", path.c_str());
                        // Closed and cleared together, so a record has both its music stream and
                        // its file or neither; playable and release rely on that pair.
                        fs->close(f.stream);
                        f.stream = nullptr;
                    } else {
                        // A file that does not decode is refused by its name.
                        f.music->set_source_name(path.c_str());
                    }
                }
            }
            if (_fragments.push_back(f, RecordStep) < 0) {
                // This fragment never entered the records, so release would not find it; its
                // stream and file have to be given back here.
                log::error(Channel, "out of memory for the fragments of \"%s\", aborting the load\n", file);
                if (f.music != nullptr)
                    device->destroy_music_stream(f.music, f.stream);
                else if (f.stream != nullptr)
                    fs->close(f.stream);
                // The fragments appended before the failure stay usable as a shorter group, as do
                // the groups added earlier, although load answers false.
                if (group.count > 0)
                    add_group(group);
                return false;
            }
            ++group.count;
        }
        add_group(group);
    }
    return true;
}

// ---- Choosing groups

const DynMusic::Group* DynMusic::find_group(const ShortName& semantic) const
{
    return _groups.find_override_value(semantic.id());
}

// Tries each fragment once, wrapping at the end: with 3 fragments and from 2, the order is 2, 0,
// 1. An empty group skips the loop, so the modulo never sees a zero count. On -1 index is left as
// it was.
i32 DynMusic::playable_record(const Group& group, u32 from, i32* index) const
{
    for (u32 i = 0; i < group.count; ++i) {
        const u32 at = (from + i) % group.count;
        const u32 record = group.first + at;
        if (record < _fragments.count() && _fragments[record].playable()) {
            *index = i32(at);
            return i32(record);
        }
    }
    return -1;
}

DynMusic::Group* DynMusic::lookup(const ShortName& semantic, bool same_group_too)
{
    Group* group = _groups.find_override_value(semantic.id());
    if (group == nullptr) {
        log::warning(Channel, "ignoring unknown group \"%s\"\n", semantic.c_str());
        return nullptr;
    }
    // Null here means "nothing to do" and is not logged. A group that was queued before therefore
    // stays queued when set_group names the current one.
    if (group == _cur_group && !same_group_too)
        return nullptr;
    i32 index = 0;
    if (playable_record(*group, 0, &index) < 0) {
        // Asked for every frame by the game: said once a group, and not at all when silent.
        if (_stream_device != nullptr && !group->told_unplayable)
            log::warning(Channel, "group \"%s\" has no playable fragment, ignoring\n", semantic.c_str());
        group->told_unplayable = true;
        return nullptr;
    }
    return group;
}

void DynMusic::set_group(const ShortName& semantic)
{
    Group* group = lookup(semantic, false);
    if (group == nullptr)
        return;
    if (_cur_group != nullptr) {
        // Only noted here; update begins the fade-out and picks the fragment, once no other change
        // of fragment is under way.
        _queued_group = group;
    } else {
        // Being current does not start any sound: start_next_fragment has to follow.
        _cur_group = group;
        _fragment_index = 0;
        _queued_group = nullptr;
    }
}

void DynMusic::set_group_2(const ShortName& semantic)
{
    // Letting the current group through makes update fade out the playing fragment and go back to
    // the group's first playable one, which may be the same record.
    Group* group = lookup(semantic, true);
    if (group == nullptr)
        return;
    if (_cur_group != nullptr) {
        _queued_group = group;
    } else {
        _cur_group = group;
        _fragment_index = 0;
        _queued_group = nullptr;
    }
}

void DynMusic::start_next_fragment()
{
    if (_cur_group == nullptr) {
        if (_stream_device != nullptr)
            log::warning(Channel, "no current group to start, the music stays idle\n");
        return;
    }
    TARNEL_ASSERT_MSG(_cur < 0, "!_cur_fragment");
    TARNEL_ASSERT_MSG(_next < 0, "!_next_fragment");
    // The assertions above only report; this test is what keeps a playing record from being
    // replaced without its stream being stopped.
    if (_cur >= 0 || _next >= 0)
        return;
    i32 index = 0;
    // A fragment index of -1 counts as 0. The search may move past unplayable fragments, so the
    // index it found is stored below.
    const i32 record = playable_record(*_cur_group, u32(_fragment_index > 0 ? _fragment_index : 0), &index);
    if (record < 0) {
        log::warning(Channel, "group \"%s\" has no playable fragment, the music stays idle\n",
                     _cur_group->semantic.c_str());
        return;
    }
    _fragment_index = index;
    _cur = record;
    open_fragment(&_fragments[u32(_cur)], _cur_group->blendin_duration);
    set_pausable(false);
    set_enabled(true);
}

// ---- Fragments

bool DynMusic::open_fragment(Fragment* fragment, f32 fade_in)
{
    TARNEL_ASSERT_MSG(fragment != nullptr && fragment->music != nullptr, "music");
    TARNEL_ASSERT_MSG(fragment != nullptr && fragment->stream != nullptr, "stream");
    if (fragment == nullptr || !fragment->playable())
        return false;
    audio::MusicStream* music = fragment->music;
    // A record that is started again still has its stream open from the last time.
    if (music->is_open())
        music->close();
    // Silent before it plays: a stream keeps the volume it last had. The stream's open rewinds
    // the file on the music worker.
    const bool fades = fade_in > 0.0f;
    music->set_volume(fades ? 0.0f : 1.0f);
    music->open(fragment->stream);
    music->play();
    // All fade times count from this opening, so elapsed must restart together with them.
    fragment->elapsed = 0.0f;
    fragment->fade_start = 0.0f;
    fragment->fade_end = 0.0f;
    fragment->fade_in_end = fades ? fade_in : 0.0f;
    fragment->flags = fades ? FadingIn : 0;
    return true;
}

u32 DynMusic::fragment_update(Fragment* fragment, f32 dt)
{
    Fragment& f = *fragment;
    f.elapsed += dt;
    f32 volume = 1.0f;
    if (f.flags & FadingIn) {
        // The division is sound because open_fragment sets FadingIn only for a fade-in longer than
        // 0.
        if (f.elapsed < f.fade_in_end)
            volume = Mathf::smooth_step(f.elapsed / f.fade_in_end, 0.0f, 1.0f);
        else
            f.flags &= u8(~FadingIn);
        // The end test further down is not reached while the fade-in runs, so a long fade-in
        // delays the fragment's own fade-out until it is over.
        if (!(f.flags & FadingOut)) {
            f.music->set_volume(volume);
            return FragmentPlaying;
        }
    }
    if (f.flags & FadingOut) {
        // A fade-out asked for during the fade-in scales what the fade-in gives, so the volume
        // never jumps.
        if (f.elapsed < f.fade_end) {
            // The divisor is above 0, since fade_start is at most elapsed and elapsed is below
            // fade_end here. A fade from 10 to 14 seconds gives t = 0.5 at 12.
            const f32 t = (f.elapsed - f.fade_start) / (f.fade_end - f.fade_start);
            f.music->set_volume(volume * Mathf::smooth_step(t, 1.0f, 0.0f));
            return FragmentPlaying;
        }
        f.music->set_volume(0.0f);
        f.flags = 0;
        return FragmentFadedOut;
    }
    // A fragment of 30 seconds with a blend of 4 begins its end after 26 and is silent at 30.
    // Setting FadingOut makes this answer come once per opening, which is the caller's signal to
    // start the next fragment.
    if (f.elapsed > f.duration - f.blend_duration) {
        f.flags |= FadingOut;
        f.fade_start = f.elapsed;
        f.fade_end = f.duration;
        return FragmentEndBegun;
    }
    return FragmentPlaying;
}

void DynMusic::fragment_fade_out(Fragment* fragment, f32 seconds)
{
    Fragment& f = *fragment;
    if (f.flags & FadingOut)
        return;
    f.fade_start = f.elapsed;
    const f32 end = f.elapsed + seconds;
    // At 28 seconds of a 30 second fragment, a fade of 5 ends at 30, not at 33.
    f.fade_end = end < f.duration ? end : f.duration;
    f.flags |= FadingOut;
}

// The record keeps its music stream and file, so the group's cycle can open it again later; only
// release gives them up.
void DynMusic::fragment_release(Fragment* fragment)
{
    if (fragment == nullptr || fragment->music == nullptr)
        return;
    fragment->music->stop();
    fragment->music->close();
    fragment->flags = 0;
}

// ---- The update

void DynMusic::begin_next(i32 record, f32 fade_in)
{
    // Happens when a group has a single playable fragment. One stream cannot fade out and in at
    // once, so _next stays -1 and update reopens the record after the fade-out.
    if (record == _cur) {
        _restart_current = true;
        _restart_fade_in = fade_in;
        return;
    }
    _next = record;
    open_fragment(&_fragments[u32(_next)], fade_in);
}

void DynMusic::update(float milliseconds)
{
    const f32 dt = 0.001f * milliseconds;
    // A restart of the playing fragment waits for its fade-out as a next fragment would.
    const bool had_next = _next >= 0 || _restart_current;
    bool finished = false;
    bool begin = false;
    if (_cur >= 0) {
        const u32 r = fragment_update(&_fragments[u32(_cur)], dt);
        finished = r == FragmentFadedOut;
        begin = r == FragmentEndBegun;
        // A group queued during a crossfade or a pending restart waits until that is over, so at
        // most two fragments sound at a time. The fade uses the outgoing group's blend-out, as
        // _cur_group has not changed yet.
        if (_queued_group != nullptr && !had_next) {
            fragment_fade_out(&_fragments[u32(_cur)], _cur_group->blendout_duration);
            begin = true;
        }
    }
    // Advanced before begin_next can run below, so a fragment opened in this update starts at 0
    // and gets its first step in the next one.
    if (_next >= 0)
        fragment_update(&_fragments[u32(_next)], dt);

    if (begin && !had_next && _cur_group != nullptr) {
        if (_queued_group != nullptr) {
            i32 index = 0;
            const i32 record = playable_record(*_queued_group, 0, &index);
            if (record >= 0) {
                // The new group counts as current from the start of the crossfade, while the old
                // group's fragment is still heard.
                _cur_group = _queued_group;
                _queued_group = nullptr;
                _fragment_index = index;
                begin_next(record, _cur_group->blendin_duration);
                return;
            }
            // Only a second load can have taken the group's fragments since it was queued.
            log::warning(Channel, "group \"%s\" has no playable fragment, ignoring\n", _queued_group->semantic.c_str());
            _queued_group = nullptr;
        }
        const Group& group = *_cur_group;
        i32 index = 0;
        // Index 2 of 3 fragments goes on to (2 + 1) % 3 = 0, so the group loops.
        const i32 record = playable_record(group, group.count > 0 ? u32(_fragment_index + 1) % group.count : 0, &index);
        if (record >= 0) {
            _fragment_index = index;
            // Within a group the fade-in is the incoming fragment's own blend time; the group's
            // blend-in serves only when the group is entered.
            begin_next(record, _fragments[u32(record)].blend_duration);
        }
        return;
    }
    if (finished) {
        // Handled before the release below, because the playing record stays _cur and is opened
        // again.
        if (_restart_current) {
            _restart_current = false;
            open_fragment(&_fragments[u32(_cur)], _restart_fade_in);
            return;
        }
        fragment_release(&_fragments[u32(_cur)]);
        // Without a next fragment _cur becomes -1 too, and later updates have nothing to advance.
        _cur = _next;
        _next = -1;
    }
}

// ---- Shutdown

void DynMusic::release()
{
    // Fetched only when there are records, so the destructor after an explicit release touches
    // neither the file system nor the device.
    io::FileSystem* fs = _fragments.count() > 0 ? io::FileSystem::get(0) : nullptr;
    u32 handed = 0;
    for (Fragment& f : _fragments) {
        if (f.music != nullptr && _stream_device != nullptr) {
            // The file goes to the device with its stream and is not closed here, since the music
            // worker may still be reading it.
            _stream_device->destroy_music_stream(f.music, f.stream);
            ++handed;
        } else if (f.stream != nullptr) {
            fs->close(f.stream);
        }
        f.music = nullptr;
        f.stream = nullptr;
    }
    if (handed > 0)
        log::note(Channel, "%u music streams handed back to the audio device\n", handed);
    _fragments.clear();
    _groups.clear();
    // Both pointers lead into the table just cleared and must not outlive its entries.
    _cur_group = nullptr;
    _queued_group = nullptr;
    _fragment_index = -1;
    _cur = _next = -1;
    _restart_current = false;
    _stream_device = nullptr;
    set_enabled(false);
}

} // namespace tarnel::quarn
