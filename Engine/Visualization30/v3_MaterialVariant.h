// Material variants: one material compiled for one signature. Per pass of the definition a
// variant holds its two programs (entries of the shader set named after the material, or shader
// sources built with the pin choices as defines), one pipeline state and the const buffers of the
// Global and Shared scopes; it fills render packets and writes parameters by scope.
//
// Contract: built once by Material::get_variant (init) and never rebuilt or moved. Programs come
// from the loaded shader set named like the material when there is one (the pass keeps its own
// copy of what it reads of the set's entries, so unloading or re-loading the set's package leaves
// the variant whole), else from the pass's source files: pin k contributes the defines <value j>=j (j from 1) and <pin>=<chosen value>,
// and the generated code enters the shader cache under the program name (Material::program_name).
// A pass fails, and with it init, when a program is missing from the set, a source does not
// build, a program name is not safe for the cache, or the pipeline state is refused; the
// failure is logged on "viz3.Material.Var" and the detailed messages go to the current message
// list (Material::_messages) only. Scopes: Global buffers (one per pass and slot) start with the
// properties' stored values (zero where a program declares none) and are written by
// Material::set_global_param; Shared buffers (one per pass and slot) start with the properties'
// stored values and take set_variant_param; Unique buffers belong to packets: every fill_packet
// makes new per-draw blocks (rhi::create_stage_draw_const_buffer, no device buffer and no entry of the
// const-buffer pool; a packet that cannot have one is marked rhi::packetIncomplete and draws
// nothing), release_packet frees exactly those, and upload resets them to the stored values. Writes from stored values never read past the 16 stored floats (array properties are
// skipped by upload and written at most 4 registers deep elsewhere); set_param writes only
// Unique-scope properties and answers false for a stage whose property has another scope.
// Packet fills, uploads and writes allocate nothing but the Unique buffers. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/FixedArray.h"
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Engine/Visualization30/v3_Material.h"

namespace tarnel::rhi {
struct Packet;
}

namespace tarnel::viz3 {

class MaterialVariant {
public:
    static constexpr u32 MaxSignature = 32;
    static constexpr u32 MaxSlots = 8;

    struct CBufferBinding {
        u32 slot = 0;
        rhi::Handle buf = rhi::InvalidHandle;
    };
    // At most one entry per const-buffer slot of a program stage.
    struct BindingList {
        CBufferBinding entry[MaxSlots];
        u32 count = 0;
        const CBufferBinding* find(u32 slot) const;
    };
    // A Global-scope property of a pass with the buffer it is written into.
    struct GlobalRef {
        u32 name_id;
        u32 stage; // 1 vertex, 2 fragment
        u32 kind;
        u32 reg;
        u32 comp;
        rhi::Handle buf;
    };

    struct Pass {
        ShortName name;
        // The pass's copies of its shader-set entries (vset, fset), or null when built from source.
        const rhi::ShaderSet::Shader* vprog = nullptr;
        const rhi::ShaderSet::Shader* fprog = nullptr;
        // What a pass reads of a set's entries, copied without code and name: the set goes with its
        // package while the material stays.
        rhi::ShaderSet::Shader vset, fset;
        rhi::ShaderSource vsrc;
        rhi::ShaderSource fsrc;
        rhi::Handle pipeline_state = rhi::InvalidHandle;
        u8 flags = 0; // bit 0 blended, bit 1 wireframe
        BindingList vglobal, fglobal, vshared, fshared;
        Array<GlobalRef> globals; // sorted by name hash, then stage

        Pass();
        ~Pass(); // releases the Global and Shared buffers
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    };
    enum PassFlag : u8 { passBlended = 1, passWireframe = 2 };

    MaterialVariant() = default;
    MaterialVariant(MaterialVariant&&) noexcept = default;
    MaterialVariant& operator=(MaterialVariant&&) noexcept = default;

    // Builds every pass for the signature (whose length the material checked); false, with the
    // failed pass logged, when one cannot be built.
    bool init(Material* material, Signature signature);

    Material* material() const { return _material; }
    u32 pass_count() const { return _rpass.count(); }
    Pass* pass(u32 pass_i);
    // The first pass of that name, or null with the warning "unknown pass".
    Pass* find_pass(const ShortName& name);
    Signature signature() const { return {_signature, _signature_count}; }
    void signature_text(Material::SignatureText& out) const;

    // Pipeline state, flags and const buffers by scope (new Unique buffers) into the packet.
    void fill_packet(const Pass& pass, rhi::Packet& packet) const;
    // Frees the packet's Unique buffers (the handles become invalid); Global and Shared stay.
    void release_packet(const Pass& pass, rhi::Packet& packet) const;
    // Writes the stored values of the Unique-scope properties into the packet's buffers.
    void upload(const Pass& pass, rhi::Packet& packet) const;
    // Writes a Unique-scope property into the packet's buffers of each stage that has it; true
    // when a stage wrote it.
    bool set_param(const Pass& pass, const char* name, const void* value, rhi::Packet& packet) const;
    // Writes a Global-scope property into the pass's Global buffers; true when a stage has it.
    bool set_pass_global_param(const Pass& pass, u32 name_id, const void* value) const;
    // Every pass without stopping early; true when every pass has it (and for no passes).
    bool set_global_param(u32 name_id, const void* value) const;
    // One write of a Global-scope property as set_pass_global_param makes it.
    static void write_global(const GlobalRef& ref, const void* value);
    // A Shared-scope property into this variant's own Shared buffers of every pass; true when
    // every pass has it.
    bool set_variant_param(const char* name, const void* value);

    rhi::Handle pipeline_state(const Pass& pass) const { return pass.pipeline_state; }
    const rhi::ShaderProp* vertex_properties(const Pass& pass, u32& count) const;
    const rhi::ShaderProp* fragment_properties(const Pass& pass, u32& count) const;
    const rhi::ShaderSource::Sampler* fragment_samplers(const Pass& pass, u32& count) const;
    u32 vertex_cbuffer_count(const Pass& pass) const;
    u32 fragment_cbuffer_count(const Pass& pass) const;
    bool is_blended(const Pass& pass) const { return (pass.flags & passBlended) != 0; }

private:
    bool build_programs(Pass& pass, const Material& mat, u32 pass_i, Signature signature);
    bool build_stage_source(Pass& pass, u32 stage, const Material& mat, u32 pass_i, Signature signature);
    bool build_state(Pass& pass, const Material& mat, u32 pass_i, Signature signature);

    Material* _material = nullptr;
    u32 _signature[MaxSignature] = {};
    u32 _signature_count = 0;
    FixedArray<Pass> _rpass;
};

} // namespace tarnel::viz3
