// rhi::VertexLayout: how vertex data is laid out, up to 16 four-byte elements in up to 2
// streams, and the process-wide registry that gives each distinct layout a small id.
//
// Contract: a plain value, copied byte for byte; it never allocates. The elements of a stream
// are contiguous and streams follow each other in element order. add_stream / add_element
// report "_size < MaxSize" and refuse when full. stream_in reads the package form (u32 stream
// count, 4-byte stream records, u32 element count, 4-byte element records) and refuses, with a
// log line, counts beyond the arrays or streams that do not tile the elements. The registry
// (main thread only) hands out ids from 1 upward; equal layouts share one id; entries live until
// the program ends. find_vertex_layout answers null for 0 and for ids never handed out; its
// result stays valid until the next registration.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::rhi {

class VertexLayout {
public:
    static constexpr u32 MaxElements = 16;
    static constexpr u32 MaxStreams = 2;
    enum Semantic : u8 {
        Position = 1,
        Normal = 2,
        Color = 3,
        TexCoord = 4,
        Tangent = 5,
        Binormal = 6,
        BlendWeight = 7,
        BlendIndex = 8,
        Padding = 100
    };
    static constexpr u32 vsPad = Padding;
    enum ComponentType : u8 { Float = 1, Uint8 = 2, Int16n = 3, Int8n = 4, Uint8n = 5, Half = 6 };
    enum StreamKind : u8 { VertexData = 1, InstanceData = 2 };

    struct Element {
        u8 semantic, index, type, components;
    };
    struct Stream {
        u8 first, count, kind, reserved;
    };

    void reset() { _element_count = _stream_count = 0; }
    void clear() { reset(); }
    void assign(const VertexLayout& other) { *this = other; }
    // Starts a new stream at the current element count; false when both are taken.
    bool add_stream(u32 kind);
    // Appends to the last stream (a vertex stream is started when there is none) and answers
    // that stream's new element count; 0 when full.
    u32 add_element(u32 semantic, u32 index, u32 type, u32 components);

    u32 element_count() const { return _element_count; }
    u32 element_semantic(u32 i) const { return _elements[i].semantic; }
    u32 element_semantic_index(u32 i) const { return _elements[i].index; }
    u32 element_type(u32 i) const { return _elements[i].type; }
    u32 element_components(u32 i) const { return _elements[i].components; }
    // Bytes of element i: component size (float 4, half/int16n 2, 8-bit 1, unknown 0) x count.
    u32 element_size(u32 i) const { return element_bytes(_elements[i]); }
    // Index of the stream holding element i; stream_count() when none does.
    u32 stream_of_element(u32 i) const;
    // As stream_of_element, but 0 when no stream holds the element.
    u32 element_stream(u32 i) const;
    // Byte offset of element i in its stream.
    u32 element_offset(u32 i) const;
    u32 stream_count() const { return _stream_count; }
    u32 stream_kind(u32 s) const { return _streams[s].kind; }
    u32 stream_stride(u32 s) const;

    bool equals(const VertexLayout& other) const;
    bool operator==(const VertexLayout& other) const { return equals(other); }

    // Reads the package form; false (and a log line) on a short or inconsistent record, which
    // leaves the layout empty.
    bool stream_in(io::InputStream& in);
    // Logs the streams and elements, each line starting with indent spaces (bounded to 63).
    void dump(u32 indent) const;

    // Registry: the id of an equal registered layout, or a new id.
    static u32 register_layout(const VertexLayout& layout);
    // The same, under the name mesh code uses.
    static u32 intern(const VertexLayout& layout) { return register_layout(layout); }
    static const VertexLayout* find_registered(u32 id);

private:
    static u32 element_bytes(const Element& e);
    Element _elements[MaxElements] = {};
    u32 _element_count = 0;
    Stream _streams[MaxStreams] = {};
    u32 _stream_count = 0;
};

// "float", "uint8", "int16n", "int8n", "uint8n", "half" or "<unknown>".
const char* component_type_name(u32 type);
// The registered layout of an id, or null.
const VertexLayout* find_vertex_layout(u32 id);
// Registers a layout and answers its id (equal layouts share one).
u32 register_vertex_layout(const VertexLayout& layout);

} // namespace tarnel::rhi
