// rhi::ShaderSource: one program in the engine's shader language, preprocessed, parsed, its
// material properties packed into generated const buffers, and translated for a target.
//
// Contract: load / compile fill the tables (properties with their buffer, register and
// component, sampler names, the vertex layout of vertex_in, the output count, blend settings)
// and keep the rewritten syntax tree for generate, which may run any number of times. A second
// compile needs a reset first. Defines come as pairs of names (name, value); an odd count fails.
// Every failure is reported into the message list installed with set_messages (errors; the
// define listing as information) and answers false; without a list the texts are dropped.
// Property declarations are rewritten into reads of the generated buffers "<S>P_Buffer<i>"
// (S: V vertex, F fragment), bound to register b<i>. Main thread only: the message list, the
// preprocessor and the translator's message sink are process-wide.
//
// The vertex layout, property and blend records below are the ones pipeline states and shader
// sets share.
#pragma once
#include "Core/Array.h"
#include "Core/CharBuffer.h"
#include "Core/ShortName.h"
#include "Core/Types.h"

namespace tarnel::core {
class MessageList;
}
namespace tarnel::io {
class InputStream;
}
namespace tarnel::sl {
class Tree;
struct Declaration;
} // namespace tarnel::sl

namespace tarnel::rhi {

// Vertex data: up to 16 four-byte elements in up to 2 streams, both in order.
class VertexLayout {
public:
    static constexpr u32 MaxElements = 16;
    static constexpr u32 MaxStreams = 2;
    enum Semantic : u8 { Position = 1, Normal = 2, Color = 3, TexCoord = 4, Tangent = 5, Binormal = 6,
                         BlendWeight = 7, BlendIndex = 8, Padding = 100 };
    enum ComponentType : u8 { Float = 1, Uint8 = 2, Int16n = 3, Int8n = 4, Uint8n = 5, Half = 6 };
    enum StreamKind : u8 { VertexData = 1, InstanceData = 2 };

    void reset() { _element_count = _stream_count = 0; }
    // Starts a new stream; false when both are taken.
    bool add_stream(u32 kind);
    // Appends to the last stream (a vertex stream is started when there is none); false when full.
    bool add_element(u32 semantic, u32 index, u32 type, u32 components);

    u32 element_count() const { return _element_count; }
    u32 element_semantic(u32 i) const { return _elements[i].semantic; }
    u32 element_semantic_index(u32 i) const { return _elements[i].index; }
    u32 element_type(u32 i) const { return _elements[i].type; }
    u32 element_components(u32 i) const { return _elements[i].components; }
    u32 element_stream(u32 i) const;
    // Byte offset of element i in its stream.
    u32 element_offset(u32 i) const;
    u32 stream_count() const { return _stream_count; }
    u32 stream_kind(u32 s) const { return _streams[s].kind; }
    u32 stream_stride(u32 s) const;

private:
    struct Element {
        u8 semantic, index, type, components;
    };
    struct Stream {
        u8 first, count, kind;
    };
    static u32 element_size(const Element& e);
    Element _elements[MaxElements] = {};
    Stream _streams[MaxStreams] = {};
    u32 _element_count = 0;
    u32 _stream_count = 0;
};

// Blend settings of one render target.
struct BlendTarget {
    u8 color_blend = 4 << 2; // operation bits 0-1, source factor 2-4, destination factor 5-7
    u8 alpha_blend = 2 << 2;
    u8 flags = 15;           // write mask bits 0-3, further flag bit 4, blending on bit 5

    u32 color_op() const { return color_blend & 3; }
    u32 color_src() const { return (color_blend >> 2) & 7; }
    u32 color_dst() const { return (color_blend >> 5) & 7; }
    u32 write_mask() const { return flags & 15; }
    bool blend_enabled() const { return (flags & 0x20) != 0; }
    void set_color(u32 op, u32 src, u32 dst) { color_blend = u8((op & 3) | (src & 7) << 2 | (dst & 7) << 5); }
    void set_write_mask(u32 mask) { flags = u8((flags & ~15) | (mask & 15)); }
    void set_blend_enabled(bool on) { flags = u8(on ? flags | 0x20 : flags & ~0x20); }
};

// A material property with its const-buffer placement.
struct ShaderProp {
    enum Scope : u32 { scopeGlobal = 0, scopeShared = 1, scopeUnique = 2 };
    ShortName name;
    u32 type = 0; // 0 float, 1 float2, 2 float3, 3 float4, 4 float4x4
    u32 count = 1;
    bool big_array = false;
    u32 scope = scopeGlobal;
    ShortName scope_name;
    u32 buffer = 0;
    u32 reg = 0;
    u32 comp = 0; // first component (types 0-2) or register count (types 3-4)
    f32 value[16] = {};
    ShortName script;
    ShortName ui_editor;
    f32 ui_slider_min = 0;
    f32 ui_slider_max = 0;
    bool ui_hidden = false;
    bool has_script = false;
    ShortName indirection;
};

// "Global", "Shared", "Unique" or "<unknown>".
const char* scope_name(u32 scope);

class ShaderSource {
public:
    struct Sampler {
        ShortName name;
        u32 slot = 0;
    };
    struct Buffer {
        static constexpr u32 MaxRegisters = 1024;
        u32 scope = 0;
        ShortName scope_name;
        u32 reg_count = 0;
        bool float4x4_array = false;
        bool holds_array = false;
        u32 used_count = 0;
        u8 used[MaxRegisters] = {}; // components used of each register
    };
    // Generator targets of generate.
    enum GenerateTarget : u32 { targetHLSL = 1, targetCg = 4, targetCgAlt = 5, targetGLSL = 7, targetHLSLAlt = 10 };

    explicit ShaderSource(const char* path = nullptr);
    ~ShaderSource();
    ShaderSource(const ShaderSource&) = delete;
    ShaderSource& operator=(const ShaderSource&) = delete;

    void reset();
    // Opens path on file-system slot 0 (false without a message when it does not open) and compiles.
    bool load(u32 kind, const ShortName* defines, u32 define_count, const char* path);
    bool compile(u32 kind, const ShortName* defines, u32 define_count, io::InputStream* stream);
    // Target code of the entry "main" into out; false for a target without a generator.
    bool generate(u32 target, Array<char>& out);

    const ShaderProp* props(u32& count) const { count = _prop.count(); return _prop.data(); }
    const Sampler* samplers(u32& count) const { count = _samplers.count(); return _samplers.data(); }
    const BlendTarget* blend_state() const { return _blend; }
    u32 buffer_count() const { return _buffers.count(); }
    u32 buffer_scope(u32 index) const { return index < _buffers.count() ? _buffers[index]->scope : 0; }
    const Buffer* buffer(u32 index) const { return index < _buffers.count() ? _buffers[index] : nullptr; }
    const VertexLayout& layout() const { return _layout; }
    u32 output_count() const { return _output_count; }
    u32 kind() const { return _kind; }

    // Bytes of a property's value.
    static u32 property_size(const ShaderProp& prop);
    // Installs the list compile reports into (null drops the messages).
    static void set_messages(core::MessageList* list);
    // The generator target of a render platform: GLSL for the GL backend, HLSL elsewhere.
    static u32 target_for_platform(u32 platform);

private:
    bool collect(Array<sl::Declaration*>& prop_decls, sl::Declaration*& first_prop, void*& before_first);
    bool add_property(sl::Declaration* declaration);
    bool extract_layout_and_blend();
    bool rewrite(const Array<sl::Declaration*>& prop_decls, sl::Declaration* first_prop, void* before_first);
    bool validate();

    u32 _kind = 0;
    VertexLayout _layout;
    Array<ShaderProp> _prop;
    Array<Sampler> _samplers;
    BlendTarget _blend[4];
    u32 _output_count = 0;
    sl::Tree* _ast = nullptr;
    Array<Buffer*> _buffers;
    CharBuffer<512> _path;
};

} // namespace tarnel::rhi
