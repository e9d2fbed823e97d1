// Channel sets: a named group of channels stored and played as one (one per node of a clip).
//
// Contract: a set holds no time; a player keeps a ChannelSet::State (one channel state per
// channel), sizes and starts it with init_state and moves it with advance, every channel by the
// same dt. read takes an "A2CS" chunk: the name table, the channel count and per channel an
// "A2CH" chunk and a name index are checked against the bytes left; a set whose chunk, channel
// or name index is bad is refused with a line on "ani2.Channel" and left empty. Index accessors
// answer out-of-range indices with 0, null or "". Read-only while states play it; one thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Engine/Animation/ani_Channel.h"

namespace tarnel::ani2 {

// What a channel-set writer takes: count channels with their names.
struct ChannelSetSource {
    u32 count = 0;
    const char* const* names = nullptr;
    const Channel* const* channels = nullptr;
};

class ChannelSet {
public:
    struct State {
        explicit State(mem::Allocator* alloc = mem::tmp_mem()) : _chan_state(alloc) {}
        Array<Channel::State> _chan_state;
    };

    ChannelSet();
    ~ChannelSet();
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;

    // Reads an "A2CS" chunk; false for a chunk without the signature (nothing changes) or a bad
    // one (the set is left empty).
    bool read(io::InputStream* in);
    // Writes this set as an "A2CS" chunk.
    bool write(io::OutputStream* out) const;
    // Writes any channels as an "A2CS" chunk; false for a null name or channel or a short write.
    static bool write(io::OutputStream* out, const ChannelSetSource& source);

    u32 channel_count() const { return _channel_count; }
    const Channel* channel(u32 i) const { return i < _channel_count ? &_channel[i] : nullptr; }
    const char* channel_name(u32 i) const;
    // The largest duration of the channels, 0 without channels.
    f32 duration() const;

    void init_state(State* state) const;
    void advance(f32 dt, State* state) const;
    // The first value of channel state i, 0 when i is not below the count.
    f32 value(const State* state, u32 i) const;
    // The four values of channel state i, null when i is not below the count.
    const f32* vector(const State* state, u32 i) const;

    void dump(u32 indent) const;
    // Empties the set.
    void clear();

private:
    NameTable _names;
    Array<const char*> _name_list;
    // The channels, in chunk order (constructed empty, read in place, never copied).
    Channel* _channel = nullptr;
    u32 _channel_count = 0;
};

} // namespace tarnel::ani2
