// Vertex layout: building, queries, the package form, the dump and the id registry.
#include "Driver/RHI-Common/rhi_VertexLayout.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"

#include <cstring>

namespace tarnel::rhi {

namespace {

const char* const vlayout_channel = "rhi.VertexLayout";

// Reports a broken expectation under the text that names it.
void vlayout_report(const char* expression, int line)
{
    // The line comes from the caller, so the report points at the check that failed and not at
    // this helper.
    core::report_assertion(expression, "", __FILE__, line, false);
}

// The registry: entries {id, copy}, grown in steps of 8 from "TmpMem", released at exit.
struct VertexLayoutEntry {
    u32 id;
    VertexLayout layout;
};

// count is the number of entries in use, capacity the number allocated, and counter the last id
// handed out.
struct VertexLayoutRegistry {
    VertexLayoutEntry* entries = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    u32 counter = 0;
    ~VertexLayoutRegistry()
    {
        if (entries)
            mem::tmp_mem()->free(entries);
        entries = nullptr;
        count = capacity = 0;
    }
};

VertexLayoutRegistry& vlayout_registry()
{
    // Built on the first call, so registration works even from another static's constructor.
    static VertexLayoutRegistry registry;
    return registry;
}

} // namespace

bool VertexLayout::add_stream(u32 kind)
{
    if (_stream_count >= MaxStreams) {
        vlayout_report("_size < MaxSize", __LINE__);
        return false;
    }
    // The stream begins empty at the current element count: added after three elements, it gets
    // first 3 and count 0. Elements can then only join this newest stream, which keeps the streams
    // contiguous.
    _streams[_stream_count++] = {u8(_element_count), 0, u8(kind), 0};
    return true;
}

u32 VertexLayout::add_element(u32 semantic, u32 index, u32 type, u32 components)
{
    if (_element_count >= MaxElements) {
        vlayout_report("_size < MaxSize", __LINE__);
        return 0;
    }
    if (_stream_count == 0)
        add_stream(VertexData);
    // Each value is stored in one byte, so arguments must lie in 0 to 255 to survive unchanged.
    _elements[_element_count++] = {u8(semantic), u8(index), u8(type), u8(components)};
    // The count after the increment is at least 1, which leaves 0 free to mean that the layout was
    // full.
    return ++_streams[_stream_count - 1].count;
}

// Float x3 gives 12, Half x2 gives 4 and Uint8n x4 gives 4. An unknown type counts as 0 bytes and
// so adds nothing to offsets or strides.
u32 VertexLayout::element_bytes(const Element& e)
{
    u32 bytes = 0;
    switch (e.type) {
    case Float: bytes = 4; break;
    case Int16n:
    case Half: bytes = 2; break;
    case Uint8:
    case Int8n:
    case Uint8n: bytes = 1; break;
    default: break;
    }
    return bytes * e.components;
}

u32 VertexLayout::stream_of_element(u32 i) const
{
    // Each stream covers the half-open range from first to first + count. With streams {0, 3} and
    // {3, 2}, element 3 is in stream 1, and element 5 is in none, so the answer is 2. An empty
    // stream matches nothing.
    for (u32 s = 0; s < _stream_count; ++s)
        if (i >= _streams[s].first && i < u32(_streams[s].first) + _streams[s].count)
            return s;
    return _stream_count;
}

u32 VertexLayout::element_stream(u32 i) const
{
    const u32 s = stream_of_element(i);
    return s < _stream_count ? s : 0;
}

u32 VertexLayout::element_offset(u32 i) const
{
    const u32 s = stream_of_element(i);
    if (s >= _stream_count)
        return 0;
    u32 offset = 0;
    // Sums the sizes of the elements before i, starting at its own stream. For Float x3, Uint8n
    // x4, Float x2 in one stream the offsets are 0, 12 and 16; a second stream starts again at 0.
    for (u32 e = _streams[s].first; e < i; ++e)
        offset += element_bytes(_elements[e]);
    return offset;
}

u32 VertexLayout::stream_stride(u32 s) const
{
    if (s >= _stream_count)
        return 0;
    // The stride is the plain sum of the element sizes with no alignment added: 12 + 4 + 8 = 24
    // for Float x3, Uint8n x4, Float x2. Gaps have to be declared as elements of their own.
    u32 stride = 0;
    const u32 end = u32(_streams[s].first) + _streams[s].count;
    for (u32 e = _streams[s].first; e < end && e < MaxElements; ++e)
        stride += element_bytes(_elements[e]);
    return stride;
}

bool VertexLayout::equals(const VertexLayout& other) const
{
    // Only the used part of each array is compared, because reset sets the counts to 0 and leaves
    // old records behind. The reserved byte of a stream takes part in the comparison.
    return _element_count == other._element_count && _stream_count == other._stream_count &&
           std::memcmp(_elements, other._elements, _element_count * sizeof(Element)) == 0 &&
           std::memcmp(_streams, other._streams, _stream_count * sizeof(Stream)) == 0;
}

bool VertexLayout::stream_in(io::InputStream& in)
{
    // Emptied first, and filled only after every check has passed, so each failing return leaves
    // an empty layout.
    reset();
    const u32 streams = in.read_u32();
    if (streams > MaxStreams) {
        vlayout_report("count <= MaxSize", __LINE__);
        log::error(vlayout_channel, "vertex-layout record has %u streams (at most %u)\n", streams, MaxStreams);
        return false;
    }
    Stream read_streams[MaxStreams] = {};
    // The count was checked against MaxStreams above, so the read cannot overrun the local array;
    // the elements below follow the same order.
    if (streams && in.read(streams * u32(sizeof(Stream)), read_streams) != streams * sizeof(Stream)) {
        log::error(vlayout_channel, "vertex-layout record is truncated\n");
        return false;
    }
    const u32 elements = in.read_u32();
    if (elements > MaxElements) {
        vlayout_report("count <= MaxSize", __LINE__);
        log::error(vlayout_channel, "vertex-layout record has %u elements (at most %u)\n", elements, MaxElements);
        return false;
    }
    Element read_elements[MaxElements] = {};
    if (elements && in.read(elements * u32(sizeof(Element)), read_elements) != elements * sizeof(Element)) {
        log::error(vlayout_channel, "vertex-layout record is truncated\n");
        return false;
    }
    // The streams must tile the elements in order, so that every element has exactly one stream.
    u32 next = 0;
    // next is the first element not yet claimed. For 5 elements, streams {0, 3} and {3, 2} move it
    // from 0 to 3 to 5; a second stream starting at 4 would leave a gap and one starting at 2
    // would overlap, and both are refused.
    for (u32 s = 0; s < streams; ++s) {
        if (read_streams[s].first != next || next + read_streams[s].count > elements) {
            log::error(vlayout_channel,
                       "vertex-layout record: stream %u (first %u, count %u) does not follow "
                       "element %u of %u\n",
                       s, read_streams[s].first, read_streams[s].count, next, elements);
            return false;
        }
        next += read_streams[s].count;
    }
    // Each stream may fit and the last ones still leave elements over, which only this final
    // comparison catches.
    if (next != elements) {
        log::error(vlayout_channel, "vertex-layout record: %u of %u elements belong to no stream\n", elements - next,
                   elements);
        return false;
    }
    // Whole arrays are copied; the locals began zeroed, so slots past the counts become zero as
    // well.
    std::memcpy(_streams, read_streams, sizeof(_streams));
    std::memcpy(_elements, read_elements, sizeof(_elements));
    _stream_count = streams;
    _element_count = elements;
    return true;
}

void VertexLayout::dump(u32 indent) const
{
    char pad[64];
    // One byte is kept for the terminator, so an indent of 100 is cut to 63.
    const u32 n = indent < sizeof(pad) ? indent : u32(sizeof(pad) - 1);
    std::memset(pad, ' ', n);
    pad[n] = 0;
    for (u32 s = 0; s < _stream_count; ++s) {
        log::print_local("%sstream[%u] (%s)  stride= %u\n", pad, s,
                         _streams[s].kind == InstanceData ? "instance" : "vertex", stream_stride(s));
        const u32 end = u32(_streams[s].first) + _streams[s].count;
        for (u32 e = _streams[s].first; e < end && e < _element_count; ++e)
            log::print_local("%s  [%u] +%02u  %s%u  %s x%u\n", pad, e, element_offset(e),
                             semantic_name(_elements[e].semantic), u32(_elements[e].index),
                             component_type_name(_elements[e].type), u32(_elements[e].components));
    }
}

u32 VertexLayout::register_layout(const VertexLayout& layout)
{
    VertexLayoutRegistry& r = vlayout_registry();
    // A linear search by content, which makes repeated registration of one layout return its first
    // id without growing the table.
    for (u32 i = 0; i < r.count; ++i)
        if (r.entries[i].layout.equals(layout))
            return r.entries[i].id;
    if (r.count == r.capacity) {
        const u32 capacity = r.capacity + 8;
        // Growing may move the entries, which is why a pointer from find_registered does not
        // outlast a registration. On failure the table's fields stay as they were and the caller
        // gets 0, which is never a valid id.
        void* grown = mem::tmp_mem()->realloc(r.entries, capacity * sizeof(VertexLayoutEntry));
        if (!grown) {
            log::error(vlayout_channel, "vertex-layout registry cannot grow to %u entries\n", capacity);
            return 0;
        }
        r.entries = static_cast<VertexLayoutEntry*>(grown);
        r.capacity = capacity;
    }
    VertexLayoutEntry& entry = r.entries[r.count++];
    // Incremented before use, so the first id is 1 and entry k holds id k + 1, which
    // find_registered relies on for its direct lookup.
    entry.id = ++r.counter;
    // The grown memory holds no constructed objects, so the layout is copied in as bytes.
    std::memcpy(static_cast<void*>(&entry.layout), &layout, sizeof(VertexLayout));
    return entry.id;
}

const VertexLayout* VertexLayout::find_registered(u32 id)
{
    const VertexLayoutRegistry& r = vlayout_registry();
    if (id == 0)
        return nullptr;
    // Ids are handed out in entry order from 1 and never removed.
    if (id <= r.count && r.entries[id - 1].id == id)
        return &r.entries[id - 1].layout;
    for (u32 i = 0; i < r.count; ++i)
        if (r.entries[i].id == id)
            return &r.entries[i].layout;
    return nullptr;
}

const char* component_type_name(u32 type)
{
    switch (type) {
    case VertexLayout::Float: return "float";
    case VertexLayout::Uint8: return "uint8";
    case VertexLayout::Int16n: return "int16n";
    case VertexLayout::Int8n: return "int8n";
    case VertexLayout::Uint8n: return "uint8n";
    case VertexLayout::Half: return "half";
    // Returns text rather than null, so dump can pass the result straight to %s.
    default: return "<unknown>";
    }
}

const VertexLayout* find_vertex_layout(u32 id)
{
    return VertexLayout::find_registered(id);
}

u32 register_vertex_layout(const VertexLayout& layout)
{
    return VertexLayout::register_layout(layout);
}

} // namespace tarnel::rhi
