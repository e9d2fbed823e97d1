// rhi::ShaderSet: a package resource of class "ShaderSet" bundling precompiled programs with
// what feeding them takes: code, const-buffer sizes, material properties and their placement,
// sampler names, the vertex layout of vertex programs and the blend targets of fragment programs.
//
// Contract: stream_in reads a record of data version 13 (any other version: "version mismatch
// in ..." on "rhi.ShaderSet", refused). The record is read into fresh tables that replace the
// set's content only when the whole record was sound, so a refused rebuild keeps the old
// content. A record is refused with a log line, nothing kept and nothing leaked, when a count
// (shaders, buffers, properties, samplers, blend targets above 4) or a code size runs past the
// record, a name index lies outside the record's name table, or the vertex layout is unsound.
// The code of a shader is the program binary exactly as the shader cache hands it to pipeline
// states (platform signature first). A set whose record asks for it copies every binary into
// the shader cache when it loads; update_cache_from_package does the same for every set of a
// package. find_shader searches every loaded set in the resource cache's order, first match
// wins. Sets are used from the main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"

namespace tarnel {
class NameTable;
}
namespace tarnel::rc {
class ResourcePool;
}

namespace tarnel::rhi {

class ShaderSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "ShaderSet";
    static constexpr u32 DataVersion = 13;
    static constexpr u32 MaxBlendTargets = 4;

    // One const-buffer slot of a program (the slot is the entry's index).
    struct Buffer {
        u32 reg_count = 0; // 16-byte registers
        u32 id = 0;
        u32 scope = 0; // as ShaderProp::scope
    };
    using Sampler = ShaderSource::Sampler;

    struct Shader {
        const char* name = nullptr; // in the set's name table
        u32 kind = 0;               // 1 vertex, 2 fragment
        u32 code_size = 0;
        u8* code = nullptr; // "StdMem", owned
        Array<Buffer> buffers;
        Array<ShaderProp> props;
        Array<Sampler> samplers;
        VertexLayout layout;
        u32 blend_count = 0;
        BlendTarget blend[MaxBlendTargets];

        Shader();
        ~Shader();
        Shader(const Shader& other);
        Shader& operator=(const Shader& other);
        // Replaces the code by a copy of size bytes; false (code dropped) without memory.
        bool set_code(const void* data, u32 size);
    };

    explicit ShaderSet(const char* name);
    ~ShaderSet() override;

    bool load(io::InputStream* in) override { return stream_in(in); }
    void dump(u32 level) override;

    bool stream_in(io::InputStream* in);
    // Logs the set through the log's print.
    void dump();

    const Shader* shaders(u32& count) const
    {
        count = _shaders.count();
        return _shaders.data();
    }
    const NameTable* names() const { return _names; }
    // The entry of this set with that kind and name (case-sensitive), or null.
    const Shader* find_in_set(u32 kind, const char* name) const;

    // The first program of that name in any loaded set (kinds are not compared), or null.
    static const Shader* find_shader(const char* name);
    // The handle of the loaded set of that name, or InvalidHandle.
    static Handle find_by_name(const char* name);
    // Copies every binary of every set of a package (loaded when it is not) into the shader
    // cache; answers the number copied.
    static u32 update_cache_from_package(const char* package);

    // Copies the binaries of this set into the shader cache with the listing, each told its origin
    // (the package when given, and this record); answers the number copied.
    u32 copy_to_cache(const char* package = nullptr) const;

private:
    // Shaders and names a re-load replaced. Material variants built from the set point into
    // its entries, so what a re-load replaces stays readable until the set is destroyed.
    struct Replaced {
        NameTable* names = nullptr;
        Array<Shader> shaders;
        Replaced* next = nullptr;
    };

    NameTable* _names = nullptr;
    Array<Shader> _shaders;
    Replaced* _replaced = nullptr;
};

// The pool of the class (made on first use).
rc::ResourcePool& shader_set_pool();
// Registers the ShaderSet class with the resource cache; false when the cache refuses it.
bool register_shader_set_class();
// Removes the class from the resource cache (its sets are destroyed).
void unregister_shader_set_class();
// "Zero", "One", "SrcAlpha", "InvSrcAlpha", "SrcColor", "DstColor", "" for 6, 7 and others.
const char* blend_factor_name(u32 factor);

} // namespace tarnel::rhi
