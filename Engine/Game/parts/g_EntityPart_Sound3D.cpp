// The Sound3D part.
#include "Engine/Game/parts/g_EntityPart_Sound3D.h"

#include "Core/base/Allocator.h"
#include "Core/log/Log.h"
#include "Core/math/Random.h"
#include "Engine/Visualization30/v3_Scene3D.h"

#include <cstring>

namespace tarnel::game {

namespace {

// The table owns its states. A part that got one through a cookie only borrows the pointer, so it
// does not carry OwnsState and does not destroy it.
struct SoundShared {
    HashTab<audio::AudioBufferSet::State*, u64> states{64, mem::tmp_mem()};
    Random picker;
};

SoundShared& sound_shared()
{
    static SoundShared s;
    return s;
}

} // namespace

void Sound3DPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("audio_set", &Desc::audio_set, "", "Resource", "AudioBufferSet resource-name", "rc_class=AudioBufferSet;");
    t.add("audio_set_cookie", &Desc::audio_set_cookie, "");
    t.add("rc_name", &Desc::rc_name, "", "Resource", "AudioBuffer resource name", "rc_class=AudioBuffer;");
    t.add("rc_name_list", &Desc::rc_name_list, "", "", "AudioBuffer resource-name list, comma-separated",
          "separator=yes;");
    t.add("auto_play", &Desc::auto_play, false, "", "if TRUE, sound is played right after part/entity spawned");
    t.add("is_looped", &Desc::is_looped, false);
    t.add("is_static", &Desc::is_static, false, "", "if TRUE, 3d-sound velocity is never changed", "separator=yes;");
    t.add("initial_volume", &Desc::initial_volume, 1.0f);
    t.add("initial_semantic", &Desc::initial_semantic, "");
    t.add("min_distance", &Desc::min_distance, 1.0f);
    t.add("max_distance", &Desc::max_distance, 2000.0f);
}

Sound3DPartClass& Sound3DPartClass::instance()
{
    static Sound3DPartClass part_class;
    return part_class;
}

Handle Sound3DPart::handle() const
{
    return Sound3DPool::handle_of(this);
}

// Walks the text once: skips separators and blanks, takes everything up to the next ',' or ';',
// then trims trailing blanks. Blanks inside a name stay and empty entries are dropped, so "door
// open , bell;;" gives "door open" and "bell". The out array must have room for MaxListNames
// entries.
u32 Sound3DPart::split_names(const char* list, CharBuffer<32>* out)
{
    u32 n = 0;
    const char* p = list != nullptr ? list : "";
    while (*p != 0 && n < MaxListNames) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';')
            ++p;
        const char* start = p;
        while (*p != 0 && *p != ',' && *p != ';')
            ++p;
        const char* end = p;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (end > start) {
            char name[32];
            // A name longer than 31 characters is cut to 31, which leaves the last of the 32 bytes
            // for the closing zero.
            const size_t len = size_t(end - start) < sizeof(name) - 1 ? size_t(end - start) : sizeof(name) - 1;
            std::memcpy(name, start, len);
            name[len] = 0;
            out[n++].assign(name);
        }
    }
    return n;
}

audio::AudioBufferSet::State* Sound3DPart::cookie_state(Handle set, const ShortName& set_name, const ShortName& cookie)
{
    const audio::AudioBufferSet* s = audio::AudioBufferSet::resolve(set);
    if (s == nullptr)
        return nullptr;
    SoundShared& shared = sound_shared();
    // The set's name id fills the low half and the cookie's the high half: ids 5 and 2 give
    // 0x200000005. The same cookie under two sets therefore leads to two separate states.
    const u64 key = u64(set_name.id()) | u64(cookie.id()) << 32;
    if (audio::AudioBufferSet::State** found = shared.states.find_value(key))
        return *found;
    audio::AudioBufferSet::State* state = s->create_state();
    if (state == nullptr)
        return nullptr;
    s->reset_state(state);
    // A state that could not be stored would have no owner, so it is destroyed here. The next part
    // with the same pair then tries again from the start.
    if (shared.states.insert(key, state) < 0) {
        audio::AudioBufferSet::destroy_state(state);
        return nullptr;
    }
    return state;
}

// Pointers handed out by cookie_state are stale after this, so no part may pick through one any
// more. Clearing the keys keeps a later cookie_state call from finding a destroyed state.
void Sound3DPart::shutdown_states()
{
    SoundShared& shared = sound_shared();
    for (auto& bucket : shared.states)
        audio::AudioBufferSet::destroy_state(bucket.value);
    shared.states.clear_keys();
}

u32 Sound3DPart::shared_state_count()
{
    return sound_shared().states.count();
}

void Sound3DPart::reset_name_picker()
{
    sound_shared().picker = Random();
}

void Sound3DPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    // A reused slot starts from nothing: no buffer, no source, no state.
    create("");
    _audio = InvalidHandle;
    _audio_state = nullptr;
    _flags = 0;
    const audio::AudioBufferSet* set = nullptr;
    // Once a set is named, rc_name and rc_name_list are not looked at, even if the set is not
    // loaded. The buffer then comes only from initial_semantic below; without one the part has no
    // buffer and play returns false.
    if (!d.audio_set.is_empty()) {
        _audio = audio::AudioBufferSet::find(d.audio_set.c_str());
        set = audio::AudioBufferSet::resolve(_audio);
        if (set == nullptr) {
            log::error(Channel, "no audio-set \"%s\" loaded, the sound stays silent\n", d.audio_set.c_str());
            _audio = InvalidHandle;
        } else if (d.audio_set_cookie.is_empty()) {
            // Without a cookie the state belongs to this part alone, and OwnsState tells destroy
            // to free it.
            _audio_state = set->create_state();
            if (_audio_state != nullptr)
                _flags |= OwnsState;
        } else {
            _audio_state = cookie_state(_audio, d.audio_set, d.audio_set_cookie);
        }
    } else if (d.rc_name_list.length() != 0) {
        if (!d.rc_name.is_empty())
            log::error(Channel, "both rc_name \"%s\" and rc_name_list given, using the list\n", d.rc_name.c_str());
        CharBuffer<32> names[MaxListNames];
        const u32 n = split_names(d.rc_name_list.c_str(), names);
        // A list of nothing but separators gives n = 0. The empty name is used then, and the
        // shared generator is not advanced.
        create(n > 0 ? names[sound_shared().picker.next_int(n)].c_str() : "");
    } else {
        create(d.rc_name.c_str());
    }
    if (!d.initial_semantic.is_empty()) {
        if (set == nullptr || _audio_state == nullptr) {
            log::error(Channel, "initial_semantic \"%s\" without a loaded audio_set, the sound stays silent\n",
                       d.initial_semantic.c_str());
        } else {
            const char* name = set->pick(_audio_state, d.initial_semantic);
            create(name != nullptr ? name : "");
        }
    }
    node.reset_local_xform();
    looped = d.is_looped ? 1 : 0;
    set_static(d.is_static);
    set_ref_distance(d.min_distance);
    max_distance = d.max_distance;
    if (entity_node != nullptr)
        entity_node->attach_child(&node);
    if (scene != nullptr)
        scene->add_renderable(&node);
    if (d.auto_play && has_buffer())
        attach_source();
    set_gain(d.initial_volume);
    set_pitch(1.0f);
}

bool Sound3DPart::play(Handle part)
{
    Sound3DPart* r = Sound3DPartClass::resolve(part);
    // A part whose entity went fades out where it was and is no longer the owner's.
    if (r == nullptr || (r->_flags & ReleasePending) || !r->has_buffer())
        return false;
    // A fading or playing sound starts over.
    r->release_source();
    // If this flag stayed set, update would take the restarted sound for one that is fading and
    // could release its new source.
    r->_flags &= u8(~FadingOut);
    return r->attach_source();
}

void Sound3DPart::stop(Handle part, f32 fade)
{
    Sound3DPart* r = Sound3DPartClass::resolve(part);
    if (r == nullptr || (r->_flags & ReleasePending) || !r->is_playing())
        return;
    // Zero and negative fades also end here. The source is freed at once, and update has nothing
    // left to finish.
    if (fade < 1e-6f) {
        r->release_source();
        r->_flags &= u8(~FadingOut);
        return;
    }
    // The source is kept while the volume falls; update gives it back once the fade is done.
    r->fade_out(fade);
    r->_flags |= FadingOut;
}

// Finishes what stop and destroy began. Without FadingOut there is nothing to do, which is why
// destroy sets that flag whenever it sets ReleasePending.
void Sound3DPart::update(f32)
{
    if (!(_flags & FadingOut))
        return;
    if (is_playing()) {
        if (is_fade_done()) {
            release_source();
            _flags &= u8(~FadingOut);
        }
    } else {
        // The sound ran out before its fade did, so there is no source to release and only the
        // flag has to go.
        _flags &= u8(~FadingOut);
    }
    // The slot is given back only when the fade is over and the entity is gone. After a plain stop
    // the part stays and can be played again.
    if ((_flags & FadingOut) || !(_flags & ReleasePending))
        return;
    _flags &= u8(~ReleasePending);
    Sound3DPool::release(handle());
}

void Sound3DPart::destroy(Handle self, EntityScene* scene)
{
    PartOwnerTable::instance().remove(self);
    node.detach();
    if (scene != nullptr)
        scene->remove_renderable(&node);
    // The state serves only to pick a buffer name in init, so it can go now even if the sound is
    // still fading. A state shared through a cookie is left to the table.
    if (_flags & OwnsState)
        audio::AudioBufferSet::destroy_state(_audio_state);
    _audio_state = nullptr;
    _flags &= u8(~OwnsState);
    if (is_playing()) {
        // A fade that stop already started keeps its own length: with a 2 s fade begun 0.5 s ago,
        // the remaining 1.5 s still run instead of a new 0.25 s.
        if (!(_flags & FadingOut)) {
            fade_out(FadeSeconds);
            _flags |= FadingOut;
        }
        // The slot stays taken until update sees the end of the fade. Until then the handle may
        // still resolve, so play and stop test this flag and refuse.
        _flags |= ReleasePending;
        return;
    }
    Sound3DPool::release(self);
}

void Sound3DPartClass::destroy_part(Handle part, EntityScene* scene)
{
    if (Sound3DPart* r = resolve(part))
        r->destroy(part, scene);
}

} // namespace tarnel::game
