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
// The property record below is the one shader sets share; the vertex layout and blend records
// come from rhi_VertexLayout.h and rhi_PipelineState.h.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"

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

    const ShaderProp* props(u32& count) const
    {
        count = _prop.count();
        return _prop.data();
    }
    const Sampler* samplers(u32& count) const
    {
        count = _samplers.count();
        return _samplers.data();
    }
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
