// Channel sets: the "A2CS" chunk, set-up, advance and the dump.
#include "Engine/Animation/ani_ChannelSet.h"

#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

#include <cstring>
#include <new>

namespace tarnel::ani2 {

namespace {

// Four characters plus the terminator; write passes a length of 4, so the terminator does not
// reach the stream.
constexpr char SetSignature[5] = "A2CS";
// The least a channel takes in a set: its chunk header and its name index.
constexpr u32 MinChannelBytes = 24 + 4;

} // namespace

ChannelSet::ChannelSet() : _names(mem::string_mem()), _name_list(mem::tmp_mem()) {}

ChannelSet::~ChannelSet()
{
    clear();
}

// Serves the destructor, the start of read and its bail-outs. The pointers in _name_list come from
// _names, so the two are emptied together. Calling it on an empty set is harmless, since deleting
// null does nothing.
void ChannelSet::clear()
{
    delete[] _channel;
    _channel = nullptr;
    _channel_count = 0;
    _name_list.clear();
    _name_list.free_buffer();
    _names.reset();
}

bool ChannelSet::read(io::InputStream* in)
{
    // The signature is tested before clear, so a stream holding something else leaves the present
    // channels untouched.
    if (!read_signature(in, SetSignature))
        return false;
    clear();
    if (!_names.read(in)) {
        log::error(Channel::LogChannel, "A2CS chunk with a bad name table\n");
        return false;
    }
    if (bytes_left(in) < 4) {
        log::error(Channel::LogChannel, "A2CS chunk ends before its channel count\n");
        clear();
        return false;
    }
    const u32 n = in->read_u32();
    // The product is taken in 64 bits because a 32-bit one could wrap: 153391690 channels times 28
    // would come out as 24 and pass. With the check, 3 channels need at least 84 bytes left, and
    // the allocations below stay in proportion to the chunk.
    if (u64(n) * MinChannelBytes > bytes_left(in)) {
        log::error(Channel::LogChannel, "A2CS chunk claims %u channels, more than its %u bytes hold\n", n,
                   bytes_left(in));
        clear();
        return false;
    }
    if (n != 0) {
        _channel = new (std::nothrow) Channel[n];
        if (_channel == nullptr || !_name_list.resize(n)) {
            clear();
            return false;
        }
        // The count is raised only after both arrays exist, so the accessors cannot index a
        // missing one. From here on the loop relies on clear to undo a half-read set.
        _channel_count = n;
    }
    for (u32 i = 0; i < n; ++i) {
        if (!_channel[i].read(in)) {
            log::error(Channel::LogChannel, "A2CS channel [%u] does not read\n", i);
            clear();
            return false;
        }
        // A stream that ends here yields NameTable::Full as the index, which then takes the same
        // lookup and null test as a stored index.
        const u32 index = bytes_left(in) >= 4 ? in->read_u32() : NameTable::Full;
        _name_list[i] = _names.get(index);
        if (_name_list[i] == nullptr) {
            log::error(Channel::LogChannel, "A2CS channel [%u] names entry %u of %u\n", i, index, _names.count());
            clear();
            return false;
        }
    }
    return true;
}

// Works in two passes. The first checks the names and channels and collects the name indices, so a
// null entry or a full table is refused before a byte is written; the second writes. A channel
// that fails in the second pass leaves a partial chunk in the stream, which the caller has to
// discard. With a count of 0 both arrays may be null.
bool ChannelSet::write(io::OutputStream* out, const ChannelSetSource& source)
{
    if (out == nullptr)
        return false;
    NameTable names(mem::string_mem());
    Array<u32> index(mem::tmp_mem());
    for (u32 i = 0; i < source.count; ++i) {
        if (source.names == nullptr || source.names[i] == nullptr || source.channels == nullptr ||
            source.channels[i] == nullptr)
            return false;
        const u32 at = names.add(source.names[i]);
        if (at == NameTable::Full || index.push_back(at) < 0)
            return false;
    }
    out->write(SetSignature, 4);
    names.write(out);
    out->write_u32(source.count);
    for (u32 i = 0; i < source.count; ++i) {
        if (!source.channels[i]->write(out))
            return false;
        // The index follows its channel, the order in which read takes them.
        out->write_u32(index[i]);
    }
    return true;
}

// Borrows the channels and names as pointer arrays for the length of the call and hands them to
// the static writer, so both forms produce the same layout.
bool ChannelSet::write(io::OutputStream* out) const
{
    Array<const Channel*> channels(mem::tmp_mem());
    for (u32 i = 0; i < _channel_count; ++i)
        channels.push_back(&_channel[i]);
    ChannelSetSource source;
    source.count = _channel_count;
    source.names = _name_list.data();
    source.channels = channels.data();
    return write(out, source);
}

const char* ChannelSet::channel_name(u32 i) const
{
    // Falls back to an empty string, so a caller such as dump can pass the result to %s directly.
    return i < _name_list.count() && _name_list[i] != nullptr ? _name_list[i] : "";
}

f32 ChannelSet::duration() const
{
    f32 d = 0.0f;
    for (u32 i = 0; i < _channel_count; ++i)
        d = Mathf::max(d, _channel[i].duration());
    return d;
}

void ChannelSet::init_state(State* state) const
{
    TARNEL_ASSERT(state);
    if (state == nullptr || !state->_chan_state.resize(_channel_count))
        return;
    for (u32 i = 0; i < _channel_count; ++i) {
        // A state used before is overwritten with a fresh one first, so nothing of its earlier run
        // carries over.
        state->_chan_state[i] = Channel::State();
        _channel[i].init_state(&state->_chan_state[i]);
    }
}

void ChannelSet::advance(f32 dt, State* state) const
{
    // The counts differ when the state was not started by init_state of this set; it is then left
    // as it is instead of being indexed past its end.
    TARNEL_ASSERT(state->_chan_state.count() == _channel_count);
    if (state->_chan_state.count() != _channel_count)
        return;
    for (u32 i = 0; i < _channel_count; ++i)
        _channel[i].advance(dt, &state->_chan_state[i]);
}

f32 ChannelSet::value(const State* state, u32 i) const
{
    const f32* v = vector(state, i);
    return v != nullptr ? v[0] : 0.0f;
}

const f32* ChannelSet::vector(const State* state, u32 i) const
{
    if (state == nullptr || i >= _channel_count)
        return nullptr;
    TARNEL_ASSERT(i < state->_chan_state.count());
    // The pointer leads into the state's own array, so it should not be kept across a later
    // init_state, which resizes that array.
    return i < state->_chan_state.count() ? state->_chan_state[i].value : nullptr;
}

void ChannelSet::dump(u32 indent) const
{
    char pad[16];
    // The pad holds at most 15 blanks and the terminator: an indent of 40 prints 15. The nested
    // dump still gets the unclamped indent plus 2.
    const u32 w = indent < 15 ? indent : 15;
    std::memset(pad, ' ', w);
    pad[w] = 0;
    for (u32 i = 0; i < _channel_count; ++i) {
        log::print_local("%schannel [%02u] \"%s\"\n", pad, i, channel_name(i));
        _channel[i].dump(indent + 2);
    }
}

} // namespace tarnel::ani2
