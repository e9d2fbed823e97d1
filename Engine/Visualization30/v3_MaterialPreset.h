// Material presets: one material bound to concrete pin choices (its variant), Shared property
// values in const buffers of the preset's own, textures with sampler settings and three render
// options, serving the material part of render packets per pass.
//
// Contract: a preset is built once, by init from a description (problems go to the caller's
// message list) or by stream_in from a preset record (problems go to "viz3.MaterialPreset"),
// then resolved, then used by apply_pass, set_pass_param and the release operations, then
// cleared. After a successful build the pass records are exactly the variant's passes (blended
// passes last for init, the variant's order for stream_in). A property that both programs carry
// is bound in both stages (one record per stage). Pass records of a preset and of its base
// presets are paired by pass name, never by position. A base chain is looked up in the preset
// registry (viz3::MaterialSet::find_preset); a chain that loops or runs past MaxChain presets is
// refused with a log line and the preset goes on without base. A record is checked against the
// stream before anything is allocated for it: counts past the limits below, a signature past 16
// values and a property of more than 16 floats are refused. A record property that matches a
// shader property of another scope than Shared is skipped with a log line. clear releases the
// sampler states, the const buffers and the depth-stencil state the preset made. A preset holds
// its textures by reference, never by address: a texture whose package was unloaded stops
// resolving, and resolve looks it up again by name (a record's in the resource cache, a
// description's through the texture provider), so a preset outlives its package. Every
// apply_pass holds one texture-set reference and the variant's Unique buffers of that packet
// until a release for the same pass and packet. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/DynArray.h"
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

namespace tarnel::core {
class MessageList;
}
namespace tarnel::io {
class InputStream;
}
namespace tarnel::rhi {
struct Packet;
} // namespace tarnel::rhi

namespace tarnel::viz3 {

struct MaterialPresetDesc;
class MaterialVariant;

// "Global", "Shared", "Unique" or "<unknown>".
const char* scope_name(u32 scope);

class MaterialPreset {
public:
    static constexpr u32 MaxSignature = 16;
    static constexpr u32 MaxValues = 16;
    static constexpr u32 MaxChain = 16;
    // Record limits: counts past these are refused.
    static constexpr u32 MaxRecordProps = 64;
    static constexpr u32 MaxRecordParams = 16;
    static constexpr u32 MaxRecordTextures = 16;

    enum Option : u8 { optDepthTest = 1, optDepthWrite = 2, optCullingDisabled = 4 };

    struct Property {
        ShortName uid;
        u32 stage;
        ShortName indirection;
        rhi::Handle buffer;
        u32 slot;
        u32 reg;
        u32 comp;
        u32 len;
        f32 value[MaxValues];
    };
    struct Param {
        ShortName uid;
        u32 property_uid;
        f32 value[4];
    };
    struct BufferBinding {
        u32 stage;
        rhi::Handle buffer;
        u32 slot;
    };
    struct TextureSlot {
        ShortName sampler_uid;
        CharBuffer<256> resource_uid;
        // The texture resource while it lives: its package may go while the preset stays.
        rhi::Texture_ref texture;
        bool srgb;
        u32 addr_mode_horz;
        u32 addr_mode_vert;
        u32 tex_filter;
        u32 mip_filter;
        f32 lod_bias;
    };
    struct Pass {
        ShortName name;
        Array<Property> props;
        Array<Param> params;
        Array<BufferBinding> buffers;
        Array<TextureSlot> textures;
        rhi::TextureSetDesc texture_set;
        rhi::Handle sampler_state = rhi::InvalidHandle;

        Pass();
        Pass(const Pass& other) = default;
        Pass& operator=(const Pass& other);
        ~Pass() = default;
    };

    MaterialPreset();
    ~MaterialPreset();
    MaterialPreset(const MaterialPreset&) = delete;
    MaterialPreset& operator=(const MaterialPreset&) = delete;

    bool init(const MaterialPresetDesc& desc, core::MessageList* messages);
    bool stream_in(io::InputStream* in);
    void resolve();
    void apply_pass(const ShortName& pass_name, rhi::Packet& packet);
    void release_pass_by_name(const ShortName& pass_name, rhi::Packet& packet);
    void release_pass_by_index(u32 pass_i, rhi::Packet& packet);
    // False, with the assertion, for an index past the variant's passes.
    bool set_pass_param(u32 pass_i, const char* name, const void* value, rhi::Packet& packet);
    void clear();

    // Other spellings of the same operations.
    void build_passes() { resolve(); }
    void release() { clear(); }
    void release_pass(u32 pass_i, rhi::Packet& packet) { release_pass_by_index(pass_i, packet); }
    u32 binding_count() const { return _pass.count(); }
    const Pass& texture_binding(u32 j) const { return pass(j); }

    const Pass& pass(u32 i) const;
    Pass& pass(u32 i);
    u32 pass_count() const { return _pass.count(); }
    const Pass* find_pass(const ShortName& name) const;
    bool find_texture_set_desc(const ShortName& pass_name, rhi::TextureSetDesc& out) const;
    bool is_pass_blended(const ShortName& pass_name) const;
    u32 sort_key() const;
    const ShortName& material_uid() const { return _material_uid; }
    const ShortName& material_name() const { return _material_uid; }
    const ShortName& uid() const { return _uid; }
    const ShortName& name() const { return _uid; }
    const ShortName& base_uid() const { return _base_uid; }
    const char* alias() const { return _alias.c_str(); }
    MaterialVariant* variant() const { return _variant; }
    MaterialPreset* base() const { return _base; }
    u8 options() const { return _options; }
    rhi::Handle depth_stencil_state() const { return _depth_stencil; }
    bool is_inited() const { return _inited; }
    bool is_resolved() const { return _is_resolved; }
    void dump(u32 indent) const;

    // Parses a value text as presets do: '#' and 6 or 8 hex digits into the first four
    // components, else up to max_count comma-separated numbers (the text cut at 91 characters).
    // Answers the components set; out is not cleared.
    static u32 parse_value(const char* text, f32* out, u32 max_count);

    DynArray<Pass> _pass;

private:
    bool bind_property(Pass& pass, Property& prop, const void* shader_prop, u32 stage, rhi::Handle pipeline_state);
    rhi::Handle pass_buffer(Pass& pass, u32 stage, u32 slot, rhi::Handle pipeline_state);
    void acquire_depth_stencil();
    void link_base();
    // Finds again, by name, the textures whose resources went with their package since.
    void refresh_textures();
    void fill_texture_set(const ShortName& pass_name, rhi::TextureSetDesc& desc) const;
    void fill_sampler_state(const ShortName& pass_name, rhi::SamplerStateDesc& desc) const;
    void resolve_indirections(u32 i);
    void upload_pass(u32 i);
    void write_values(const ShortName& pass_name, const Array<BufferBinding>& target) const;
    void bind_const_buffers(const ShortName& pass_name, rhi::Packet& packet) const;

    u8 _options = optDepthTest | optDepthWrite;
    rhi::Handle _depth_stencil = rhi::InvalidHandle;
    ShortName _uid;
    ShortName _material_uid;
    ShortName _base_uid;
    CharBuffer<32> _alias;
    MaterialVariant* _variant = nullptr;
    MaterialPreset* _base = nullptr;
    bool _inited = false;
    bool _is_resolved = false;
    bool _from_record = false; // textures are resources of the cache, not the provider's
};

} // namespace tarnel::viz3
