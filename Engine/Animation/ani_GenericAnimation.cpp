// Generic animations: animation files, the data table, binding and playing, the text writer of
// animation files, and the module "Animation".
#include "Engine/Animation/ani_GenericAnimation.h"

#include "Core/base/FixedHashTab.h"
#include "Core/base/Name.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_TextWriter.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Animation/ani_ChannelSet.h"
#include "Engine/Animation/ani_Clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace tarnel::ani2 {

namespace {

using DataTable = FixedHashTab<GenericAnimationData*, 1024>;

// Maps a name key to its data and is null outside create_data_table and destroy_data_table. It
// does not own the data: ga_owned does, so an entry can leave the table while animations still
// read it.
DataTable* _DataTab = nullptr;
// Every data object made while the table exists, forgotten entries included: they live until
// the table is destroyed, so animations bound to them stay readable.
Array<GenericAnimationData*>* ga_owned = nullptr;
// Counts the tables made: an animation bound to data of an earlier table holds nothing valid.
u32 ga_generation = 0;

// Gives null both for a missing attribute and for one that is not a string, so callers need a
// single test.
const char* ga_text(const da::Node* node, const char* name)
{
    const da::Attribute* a = node->find_attribute(name);
    return a != nullptr && a->type() == da::typeString ? a->as_string() : nullptr;
}

// The new object is listed in ga_owned at once, so whoever gets it need not delete it later. If
// the list cannot grow, the object is deleted and the caller sees null, the same as for a failed
// allocation.
GenericAnimationData* ga_make()
{
    GenericAnimationData* d = new (std::nothrow) GenericAnimationData();
    if (d != nullptr && ga_owned != nullptr && ga_owned->push_back(d) < 0) {
        delete d;
        d = nullptr;
    }
    return d;
}

// Deletes at once, so it is meant only for data that no animation has been given: a failed load or
// a refused entry. The slot is set to null instead of being removed, and destroy_data_table then
// deletes a null there. The search runs from the end, where the newest object stands.
void ga_forget(GenericAnimationData* d)
{
    if (ga_owned != nullptr)
        for (u32 i = ga_owned->count(); i-- > 0;)
            if ((*ga_owned)[i] == d) {
                (*ga_owned)[i] = nullptr;
                break;
            }
    delete d;
}

// Enters data under key; a full table refuses it and the data is released.
bool ga_enter(u32 key, GenericAnimationData* d)
{
    if (_DataTab->insert(key, d) < 0) {
        // The message reads the name out of the data, so it has to come before ga_forget.
        log::error(GenericAnimationData::LogChannel, "animation table is full, dropping \"%s\"\n", d->name().c_str());
        ga_forget(d);
        return false;
    }
    return true;
}

} // namespace

// ---- Data

void GenericAnimationData::release()
{
    delete[] _channels;
    delete[] _names;
    _channels = nullptr;
    _names = nullptr;
    _count = 0;
}

// Returning false means the object is not fit for use: a channel that fails leaves the arrays
// partly filled. Both callers, cache_data and find_data, respond by passing it to ga_forget.
bool GenericAnimationData::load(const char* path)
{
    release();
    if (path == nullptr || path[0] == 0)
        return false;
    io::FileSystem* fs = io::FileSystem::get(3);
    // A missing file is refused without a message, because find_data tries any unknown name as a
    // path and reports the miss itself.
    if (fs == nullptr || !fs->file_exists(path))
        return false;
    da::DataParser parser;
    parser.set_flags(1);
    da::Tree tree;
    if (!parser.parse_file(path, tree))
        return false;
    const da::Node* root = tree.root() != nullptr ? tree.root()->find_child("channel_set") : nullptr;
    if (root == nullptr) {
        log::error(LogChannel, "invalid file-format \"%s\" (missing channel_set root-node)\n", path);
        return false;
    }
    Array<da::Node*> nodes(mem::tmp_mem());
    const u32 n = root->find_children("channel", nodes);
    if (n == 0) {
        log::error(LogChannel, "invalid file-format \"%s\" (no channel nodes)\n", path);
        return false;
    }
    _names = new (std::nothrow) CharBuffer<16>[n];
    _channels = new (std::nothrow) Channel[n];
    if (_names == nullptr || _channels == nullptr) {
        release();
        return false;
    }
    _count = n;
    const char* uid = ga_text(root, "uid");
    // The uid in the file takes precedence over the path. A file "a/walk.txt" with the uid "walk"
    // is named "walk", and without a uid it is named "a/walk.txt". cache_data derives the table
    // key from this name.
    _name = uid != nullptr ? uid : path;
    for (u32 i = 0; i < n; ++i) {
        const char* channel_name = ga_text(nodes[i], "name");
        if (channel_name == nullptr) {
            log::error(LogChannel, "channel[%u] has no name, aborting %s loading\n", i, path);
            return false;
        }
        _names[i] = channel_name;
        if (!_channels[i].parse(nodes[i])) {
            log::error(LogChannel, "failed to construct channel[%u], aborting %s loading\n", i, path);
            return false;
        }
    }
    return true;
}

// ---- Data table

bool GenericAnimation::create_data_table()
{
    // A second call keeps the present table and its data, and does not raise the generation.
    if (_DataTab != nullptr)
        return true;
    _DataTab = new (std::nothrow) DataTable();
    ga_owned = new (std::nothrow) Array<GenericAnimationData*>(mem::tmp_mem());
    if (_DataTab == nullptr || ga_owned == nullptr) {
        // One of the two may exist at this point; the destroy function copes with either being
        // null.
        destroy_data_table();
        return false;
    }
    ++ga_generation;
    return true;
}

// Deletes the data forgotten by data_table_clear as well, as it goes by the list of owned objects
// and not by the table. Bound animations are not told; once a new table is made, the raised
// generation lets current_data drop their old pointers.
void GenericAnimation::destroy_data_table()
{
    if (ga_owned != nullptr)
        for (GenericAnimationData* d : *ga_owned)
            delete d;
    delete ga_owned;
    ga_owned = nullptr;
    delete _DataTab;
    _DataTab = nullptr;
}

// Empties the lookup only. The objects stay in ga_owned, so a bound animation can still read the
// channel names of its old data when current_data moves it to newly loaded data.
void GenericAnimation::data_table_clear()
{
    TARNEL_ASSERT(_DataTab);
    if (_DataTab != nullptr)
        _DataTab->clear();
}

const GenericAnimationData* GenericAnimation::get_data(u32 key)
{
    TARNEL_ASSERT(_DataTab);
    // Key 0 stands for no animation: unbind sets it, and find_data uses it for a null name.
    if (_DataTab == nullptr || key == 0)
        return nullptr;
    GenericAnimationData* const* d = _DataTab->find_override_value(key);
    return d != nullptr ? *d : nullptr;
}

// Does not look for an earlier entry of the same name, so a file can be cached again after a
// change. Bound animations follow through current_data as soon as the lookup returns a different
// object.
bool GenericAnimation::cache_data(const char* path)
{
    TARNEL_ASSERT(_DataTab);
    if (_DataTab == nullptr)
        return false;
    GenericAnimationData* d = ga_make();
    if (d == nullptr)
        return false;
    if (!d->load(path)) {
        ga_forget(d);
        return false;
    }
    // Entered under the id of the data's name, whereas find_data looks up by core::hash_string of
    // the requested name; the two must agree for a cached entry to be found.
    if (!ga_enter(d->name().id(), d))
        return false;
    log::note(GenericAnimationData::LogChannel, "cached \"%s\" animation (%s)\n", d->name().c_str(), path);
    return true;
}

// Looks in the table first and on a miss takes the name itself as a file path. A failed load is
// not remembered, so asking repeatedly for a missing animation goes to the file system each time.
const GenericAnimationData* GenericAnimation::find_data(const char* name)
{
    TARNEL_ASSERT(_DataTab);
    if (_DataTab == nullptr)
        return nullptr;
    const u32 key = name != nullptr ? core::hash_string(name) : 0;
    const GenericAnimationData* found = get_data(key);
    if (found == nullptr && key != 0) {
        GenericAnimationData* d = ga_make();
        if (d != nullptr && d->load(name)) {
            // The key is the hash of the requested name, not of the uid the file may carry, so the
            // next request with the same path finds the entry without loading again.
            if (ga_enter(key, d)) {
                log::note(GenericAnimationData::LogChannel, "loaded \"%s\" animation\n", name);
                found = d;
            }
        } else if (d != nullptr) {
            ga_forget(d);
        }
    }
    if (found == nullptr)
        log::note(GenericAnimationData::LogChannel, "animation \"%s\" not found\n", name != nullptr ? name : "");
    return found;
}

// Returns how many files were cached; one that fails is skipped and does not stop the rest.
u32 GenericAnimation::precache_files(const char* pattern)
{
    io::FileSystem* fs = io::FileSystem::get(3);
    io::NameList files;
    if (fs == nullptr || pattern == nullptr || !fs->list_files(pattern, &files))
        return 0;
    // Listings come in no particular order: sorting makes "the later file wins" hold everywhere.
    std::vector<const char*> sorted;
    // The pointers are borrowed from files, which must therefore outlive the loop that caches
    // them.
    for (const Array<char>& f : files)
        sorted.push_back(f.c_str());
    std::sort(sorted.begin(), sorted.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    u32 cached = 0;
    for (const char* path : sorted)
        cached += cache_data(path) ? 1 : 0;
    return cached;
}

// ---- Animation

void GenericAnimation::unbind()
{
    // Drops the channel states and the link to the data, but not the values, the duration or the
    // time: bind_params sets the first two again and reset the last.
    _channel.clear();
    _channel.free_buffer();
    _data_key = 0;
    _binding_count = 0;
    _data_name = nullptr;
    _data = nullptr;
}

// Leaves the animation unbound when the name is not found. On success the channels have no value
// slots and their states are only default-constructed, so the order of calls is set_data,
// bind_params for the slots, then reset to start the states, then update.
bool GenericAnimation::set_data(const char* name)
{
    const GenericAnimationData* data = find_data(name);
    unbind();
    if (data == nullptr)
        return false;
    const u32 n = data->channel_count();
    if (!_channel.resize(n))
        return false;
    for (u32 i = 0; i < n; ++i)
        _channel[i] = Binding{i, Channel::State(), 0, 0};
    // A null name cannot get here, because find_data returns null for it.
    _data_key = core::hash_string(name);
    _binding_count = n;
    _data_name = &data->name();
    _data = data;
    _generation = ga_generation;
    return true;
}

const GenericAnimationData* GenericAnimation::current_data()
{
    // Has to come before anything reads through _data: after a change of table that pointer leads
    // to deleted data. unbind also sets the key to 0, so the lookup below finds nothing.
    if (_data != nullptr && _generation != ga_generation)
        unbind();
    const GenericAnimationData* data = get_data(_data_key);
    // Returns early when the name is no longer in the table, when nothing is bound, or in the
    // usual case that the data is unchanged. Only a different object under the same key goes on to
    // the rebinding.
    if (data == nullptr || _data == nullptr || data == _data)
        return data;
    // The table holds new data under this name: keep each value slot on the channel of its name.
    Array<Binding> bound(mem::tmp_mem());
    if (!bound.resize(data->channel_count()))
        return nullptr;
    // With "x" and "y" on slots 0 and 1 and new data holding "y" and "z", channel 0 of the new
    // data takes slot 1 and "z" gets a count of 0 and writes nothing. Slot 0 keeps its last value.
    for (u32 j = 0; j < data->channel_count(); ++j) {
        bound[j] = Binding{j, Channel::State(), 0, 0};
        for (u32 i = 0; i < _binding_count; ++i)
            if (_channel[i].count != 0 &&
                std::strcmp(_data->channel_name(_channel[i].channel), data->channel_name(j)) == 0) {
                bound[j].offset = _channel[i].offset;
                bound[j].count = _channel[i].count;
                break;
            }
        data->channel(j)->init_state(&bound[j].state);
    }
    // Replaced only now, because the loop above needs the old bindings together with the old data
    // to match the names.
    _channel = std::move(bound);
    _binding_count = data->channel_count();
    _data = data;
    _data_name = &data->name();
    // Reads _data and _channel, so it has to follow their assignment.
    update_duration();
    // The new states start over and catch up with the animation's time.
    for (u32 i = 0; i < _binding_count; ++i)
        data->channel(_channel[i].channel)->advance(_time, &_channel[i].state);
    return data;
}

// Only channels with value slots count. With a bound channel of 1 second and an unbound one of 3
// seconds the duration is 1, and that is where a loop wraps.
void GenericAnimation::update_duration()
{
    _duration = 0.0f;
    if (_data == nullptr)
        return;
    for (u32 i = 0; i < _binding_count; ++i)
        if (_channel[i].count != 0)
            _duration = Mathf::max(_duration, _data->channel(_channel[i].channel)->duration());
}

// Goes through the records three times: to report misfits and count the values, to give each
// channel its slots, and to fill in the defaults. Each pass repeats the same test with its own
// running total, so all three take the same records; a change to the test belongs in fits, not in
// one pass.
void GenericAnimation::bind_params(u32 count, const ParamBinding* records)
{
    const GenericAnimationData* data = current_data();
    TARNEL_ASSERT(_binding_count);
    TARNEL_ASSERT(data);
    if (records == nullptr)
        count = 0;
    // A record is taken when its values fit one channel state and the 32 slots of the array.
    auto fits = [](const ParamBinding& r, u32 used) {
        // The offset is added in 64 bits, as 4294967295 + 4 would wrap to 3 in 32 bits. The count
        // is limited to 4 first, so the last sum stays small. With 30 values used, a record of 4
        // is refused, but a later one of 2 can still be taken.
        return r.count <= 4 && u64(r.offset) + r.count <= MaxSize && used + r.count <= MaxSize;
    };
    u32 used = 0;
    for (u32 k = 0; k < count; ++k) {
        const ParamBinding& r = records[k];
        if (!fits(r, used)) {
            log::error(GenericAnimationData::LogChannel,
                       "binding \"%s\" (offset %u, %u values) does not fit %u value slots, ignoring it\n",
                       r.name != nullptr ? r.name : "", r.offset, r.count, MaxSize);
            continue;
        }
        used += r.count;
    }
    for (u32 i = 0; i < _binding_count && data != nullptr; ++i) {
        Binding& b = _channel[i];
        b.offset = 0;
        b.count = 0;
        const char* channel_name = data->channel_name(b.channel);
        u32 taken = 0;
        for (u32 k = 0; k < count; ++k) {
            const ParamBinding& r = records[k];
            const bool ok = fits(r, taken);
            // The first fitting record with the channel's name wins. The total of the records
            // before it must be kept even when their names differ, or fits would judge later
            // records differently from the other passes.
            if (ok && r.name != nullptr && std::strcmp(r.name, channel_name) == 0) {
                b.offset = r.offset;
                b.count = r.count;
                break;
            }
            taken += ok ? r.count : 0;
        }
    }
    // The duration depends on which channels have slots, so it is worked out after they are
    // assigned.
    update_duration();
    // Opened to full size so that defaults can be stored at any accepted offset; the count is cut
    // back at the end.
    _values.set_count(MaxSize);
    for (u32 s = 0; s < MaxSize; ++s)
        _values[s] = 0.0f;
    u32 taken = 0;
    for (u32 k = 0; k < count; ++k) {
        const ParamBinding& r = records[k];
        if (!fits(r, taken))
            continue;
        taken += r.count;
        // A record whose name matches no channel still stores its defaults, and they stay, since
        // no channel writes over them.
        for (u32 j = 0; j < r.count; ++j)
            _values[r.offset + j] = r.default_value[j];
    }
    // This is the sum of the values taken, not the highest slot in use: a single record of one
    // value at offset 10 gives a count of 1.
    _values.set_count(used);
}

void GenericAnimation::write_values(const Binding& b)
{
    // Goes through the raw pointer because a slot's offset can lie at or above the count that
    // bind_params leaves.
    f32* slots = _values.data();
    for (u32 j = 0; j < b.count; ++j)
        slots[b.offset + j] = b.state.value[j];
}

// Starts the channel states and writes their first values at once, so the bound slots show the
// start of the animation, not the defaults, before the first update.
void GenericAnimation::reset()
{
    const GenericAnimationData* data = current_data();
    if (data == nullptr)
        return;
    for (u32 i = 0; i < _binding_count; ++i) {
        Binding& b = _channel[i];
        data->channel(b.channel)->init_state(&b.state);
        write_values(b);
    }
    _time = 0.0f;
}

void GenericAnimation::update(f32 dt)
{
    if (_binding_count == 0)
        return;
    // Must come before the time is moved on. When the data was replaced, current_data advances the
    // new states to _time; with dt already added, the step below would apply it twice.
    const GenericAnimationData* data = current_data();
    if (data == nullptr)
        return;
    _time += dt;
    f32 step = dt;
    // A looped animation of no length does not wrap: it plays on as if not looped.
    if (_looped && _duration > 0.0f && _time > _duration) {
        // The remainder of whole durations, in (0, duration]; exact where repeated subtraction
        // would round (or never end, once the time dwarfs the duration).
        _time = std::fmod(_time, _duration);
        // A whole multiple leaves 0 and is put at the end instead: a duration of 2 and a time of 4
        // give 2, while a time of 2.2 gives 0.2. The negated test also catches the NaN that fmod
        // returns for an infinite time.
        if (!(_time > 0.0f))
            _time = _duration;
        // The states only move forward by a step, so after a wrap they start over and are advanced
        // by the whole remaining time instead of dt.
        for (u32 i = 0; i < _binding_count; ++i)
            data->channel(_channel[i].channel)->init_state(&_channel[i].state);
        step = _time;
    }
    for (u32 i = 0; i < _binding_count; ++i) {
        Binding& b = _channel[i];
        data->channel(b.channel)->advance(step, &b.state);
        write_values(b);
    }
}

// ---- Text writer of animation files

namespace {

// Null marks a type without a word in the text format, and the writer then gives up.
const char* ga_key_word(u32 type)
{
    switch (type) {
    case Channel::Key::typeLinear: return "linear";
    case Channel::Key::typeTCB: return "tcb";
    case Channel::Key::typeSlerp: return "slerp";
    case Channel::Key::typeStep: return "step";
    default: return nullptr;
    }
}

bool ga_quotable(const char* text)
{
    if (text == nullptr)
        return false;
    for (const char* p = text; *p; ++p)
        if (*p == '"' || *p == '\\' || u8(*p) < 0x20 || (p[0] == '$' && p[1] == '(') || (p[0] == '*' && p[1] == '/'))
            return false;
    return true;
}

// Refuses NaN and infinities before writing anything, and the whole text is then given up.
bool ga_number(io::OutputStream* out, const char* pad, const char* name, f32 v)
{
    if (!std::isfinite(v))
        return false;
    char text[64];
    da::text::format_float(v, text, sizeof(text));
    out->printf("%s%s = %s\n", pad, name, text);
    return true;
}

} // namespace

// Checks while it writes, so on false the stream may already hold the beginning of the text and
// the caller has to discard it. Without a uid the line is left out, and load then names the data
// by its path.
bool write_channel_set_text(io::OutputStream* out, const char* uid, const ChannelSetSource& set)
{
    if (out == nullptr || (uid != nullptr && !ga_quotable(uid)))
        return false;
    static const char* const ValueNames[4] = {"val_0", "val_1", "val_2", "val_3"};
    out->printf("channel_set {\n");
    if (uid != nullptr)
        out->printf("    uid = \"%s\"\n", uid);
    for (u32 i = 0; i < set.count; ++i) {
        const Channel* c = set.channels != nullptr ? set.channels[i] : nullptr;
        const char* name = set.names != nullptr ? set.names[i] : nullptr;
        const char* dtype = c != nullptr ? Channel::data_type_name(c->data_type()) : nullptr;
        const char* interp = c != nullptr ? Channel::interpolation_name(c->interpolation()) : nullptr;
        if (!ga_quotable(name) || dtype == nullptr || interp == nullptr)
            return false;
        out->printf("    channel {\n        name = \"%s\"\n        data_type = \"%s\"\n        interp_type = \"%s\"\n",
                    name, dtype, interp);
        for (u32 k = 0; k < c->key_count(); ++k) {
            const Channel::Key& key = *c->key(k);
            const char* word = ga_key_word(key.type);
            if (word == nullptr)
                return false;
            out->printf("        key {\n            type = \"%s\"\n", word);
            if (!ga_number(out, "            ", "time", key.time))
                return false;
            if (c->data_type() == Channel::dataInt1) {
                out->printf("            val_0 = %d\n", key.int_value());
            } else {
                // A dataFloat1 key has one value, or four when it is a tcb key. For the other
                // types the enumerator itself serves as the number of values, so it must not
                // exceed the four entries of ValueNames.
                const u32 n = c->data_type() == Channel::dataFloat1 ? (key.type == Channel::Key::typeTCB ? 4 : 1)
                                                                    : c->data_type();
                for (u32 v = 0; v < n; ++v)
                    if (!ga_number(out, "            ", ValueNames[v], key.v[v]))
                        return false;
            }
            out->printf("        }\n");
        }
        out->printf("    }\n");
    }
    out->printf("}\n");
    return true;
}

// ---- Module

AnimationModule& AnimationModule::instance()
{
    // Constructed on the first call, so it does not depend on the order in which globals of
    // different files are set up.
    static AnimationModule module;
    return module;
}

bool AnimationModule::initialize(const da::Node* node)
{
    (void)node;
    Clip::register_class();
    GenericAnimation::create_data_table();
    return true;
}

bool AnimationModule::uninitialize()
{
    // Undone in the reverse order of initialize. Animations still bound must not be played after
    // this, since their data is deleted here.
    GenericAnimation::destroy_data_table();
    Clip::unregister_class();
    return true;
}

} // namespace tarnel::ani2
