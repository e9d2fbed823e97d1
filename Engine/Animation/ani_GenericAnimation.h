// Generic animations: the channels of an animation file played into a small array of floats
// that the owner reads, the process-wide table of parsed files, and the engine module
// "Animation" that owns the table and the clip resource class.
//
// Contract: files have the root node "channel_set" with named "channel" children in the text
// form of a channel; they are parsed once into GenericAnimationData and kept in a table of 1024
// entries keyed by the hash of a name (the file's "uid", else its path) until the module shuts
// down. An animation binds to the data of a name (set_data), matches the owner's binding
// records to channels by name (bind_params), and writes at most 32 values in place on reset and
// update, without allocating; owners may keep pointers into the values. When the data under an
// animation's name changes (the table was cleared and filled again) the animation binds the new
// channels by name at its next reset or update. Everything runs on the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Engine/Animation/ani_ChannelSet.h"
#include "Core/app/g_Module.h"

namespace tarnel::ani2 {

// One parsed animation file.
class GenericAnimationData {
public:
    static constexpr const char* LogChannel = "ani2.GenericAnimation";

    GenericAnimationData() = default;
    ~GenericAnimationData() { release(); }
    GenericAnimationData(const GenericAnimationData&) = delete;
    GenericAnimationData& operator=(const GenericAnimationData&) = delete;

    // Reads the file of path (file system of slot 3); false after logging why.
    bool load(const char* path);
    void release();

    u32 channel_count() const { return _count; }
    // Channel i and its name (at most 11 characters); null / "" past the count.
    const Channel* channel(u32 i) const { return i < _count ? &_channels[i] : nullptr; }
    const char* channel_name(u32 i) const { return i < _count ? _names[i].c_str() : ""; }
    const ShortName& name() const { return _name; }

private:
    u32 _count = 0;
    CharBuffer<16>* _names = nullptr;
    Channel* _channels = nullptr;
    ShortName _name;
};

// A record the owner gives: the channel name to bind, the first slot, 1 to 4 values and their
// defaults.
struct ParamBinding {
    const char* name;
    u32 offset;
    u32 count;
    f32 default_value[4];
};

class GenericAnimation {
public:
    static constexpr u32 MaxSize = 32;
    using Values = CArray<f32, MaxSize>;

    GenericAnimation() = default;
    ~GenericAnimation() { unbind(); }
    GenericAnimation(const GenericAnimation&) = delete;
    GenericAnimation& operator=(const GenericAnimation&) = delete;

    // Binds to the data of name (loaded when not yet cached); false leaves the animation unbound.
    bool set_data(const char* name);
    // Matches records to channels by name and builds the value array from the defaults. A record
    // with more than 4 values, or slots past the 32 floats of the array, is refused with a line.
    void bind_params(u32 count, const ParamBinding* records);
    void reset();
    void update(f32 dt);
    void set_looped(bool on) { _looped = on ? 1 : 0; }
    bool is_looped() const { return _looped != 0; }
    void unbind();
    // False while looped; otherwise true once the time is past the duration.
    bool is_finished() const { return !_looped && _time > _duration; }

    const Values& values() const { return _values; }
    const ShortName* data_name() const { return _data_name; }
    f32 time() const { return _time; }
    f32 duration() const { return _duration; }

    // ---- The data table
    static bool create_data_table();
    // Destroys every data object made since the table was created, then the table.
    static void destroy_data_table();
    // Caches every file matching the wildcard on the file system of slot 3, in name order (of
    // two files with one name, the later wins).
    static u32 precache_files(const char* pattern);
    static bool cache_data(const char* path);
    static const GenericAnimationData* find_data(const char* name);
    static const GenericAnimationData* get_data(u32 key);
    static void data_table_clear();

private:
    struct Binding {
        u32 channel;
        Channel::State state;
        u32 offset;
        u32 count;
    };

    // The data of the key; when it is not the data bound, the bindings move to the new channels
    // of the same names. Null when the key has no data.
    const GenericAnimationData* current_data();
    void write_values(const Binding& b);
    void update_duration();

    u32 _data_key = 0;
    Array<Binding> _channel{mem::tmp_mem()};
    u32 _binding_count = 0;
    Values _values;
    u32 _looped = 0;
    f32 _time = 0.0f;
    f32 _duration = 0.0f;
    const ShortName* _data_name = nullptr;
    const GenericAnimationData* _data = nullptr;
    u32 _generation = 0;
};

// Writes channels as an animation file in configuration text (root "channel_set", the uid
// when given); false for names or values the text cannot carry (quotes, backslashes, control
// characters, non-finite numbers) and for key types only binary chunks have.
bool write_channel_set_text(io::OutputStream* out, const char* uid, const ChannelSetSource& set);

// The engine module "Animation": registers the clip resource class and creates the data table.
class AnimationModule final : public Module {
public:
    static AnimationModule& instance();

    const char* name() const override { return "Animation"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override;
};

} // namespace tarnel::ani2
