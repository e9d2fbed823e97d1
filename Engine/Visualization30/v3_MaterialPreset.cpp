// Material presets: building from descriptions and records, resolution over the base chain,
// packet fills and releases.
#include "Engine/Visualization30/v3_MaterialPreset.h"

#include "Core/mem/MessageList.h"
#include "Core/base/NameTable.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

#include <cstring>

namespace tarnel::viz3 {

namespace {

const char* const mpre_channel = "viz3.MaterialPreset";
// Marks a slot or register that no shader property has filled in yet. bind_property replaces both
// with the shader's numbers, so a record that still holds it belongs to a property neither stage
// carries.
constexpr u32 mpre_none = 0xFFFFFFFFu;

using Preset = MaterialPreset;

// Counts floats, not bytes: types 0 to 3 give 1 to 4 floats, and type 4 gives 16, which is four
// registers of four. An unknown type gives 0, and write_values asserts on that length when the
// property is bound.
u32 mpre_len_of_type(u32 type)
{
    switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 16;
    default: return 0;
    }
}

// Restores the current material message list when it goes out of scope.
struct MpreMessageScope {
    // The list that was current on entry. Putting it back rather than setting null lets scopes
    // nest, and the destructor does so on every early return of init().
    core::MessageList* saved;
    explicit MpreMessageScope(core::MessageList* list) : saved(Material::_messages) { Material::_messages = list; }
    ~MpreMessageScope() { Material::_messages = saved; }
};

// Starts a record as unbound. The zeroed stage is what marks it: write_values skips stage 0, and
// resolve_indirections takes such a record as covering the property for both stages.
void mpre_new_property(Preset::Property& p, const ShortName& uid)
{
    // The memset also clears value, so a property whose text or stored floats are not copied in
    // holds zeros. The names are assigned again afterwards, so they are properly built values
    // rather than raw zero bytes.
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.uid = uid;
    p.indirection = ShortName();
    p.buffer = rhi::InvalidHandle;
    p.slot = mpre_none;
    p.reg = mpre_none;
}

// The shader property of that name hash in a list, or null.
const rhi::ShaderProp* mpre_find(const rhi::ShaderProp* props, u32 count, u32 id)
{
    // props may be null as long as count is 0; stream_in relies on that when the variant has no
    // passes. With duplicate names the first one wins.
    for (u32 i = 0; i < count; ++i)
        if (props[i].name.id() == id)
            return &props[i];
    return nullptr;
}

// each(stage, prop) for every shader property of a variant's pass, the vertex stage's first.
template <class Each>
void mpre_each_stage_prop(const MaterialVariant& variant, const MaterialVariant::Pass& vp, Each&& each)
{
    // Counting from one stage to the other needs the two stage constants to be adjacent, vertex
    // first. The callback's return works like a continue, since it leaves just that one property.
    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        u32 n = 0;
        const rhi::ShaderProp* props =
            stage == rhi::stageVertex ? variant.vertex_properties(vp, n) : variant.fragment_properties(vp, n);
        for (u32 k = 0; k < n; ++k)
            each(stage, props[k]);
    }
}

// Reads one name reference (hash skipped, index into the table).
ShortName mpre_name(io::InputStream* in, const NameTable& names)
{
    in->read_u32();
    const char* text = names.get(in->read_u32());
    // An index the table has no text for gives an empty name, not a failure. The caller finds out
    // later, for example when Material::find gets no match for the name.
    return text != nullptr ? ShortName(text) : ShortName();
}

// Gives 0 once the position has reached or passed the end. A plain subtraction would wrap to a
// huge unsigned number there, and the size checks in stream_in would then let a short record
// through.
u32 mpre_left(io::InputStream* in)
{
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

} // namespace

const char* scope_name(u32 scope)
{
    return rhi::scope_name(scope);
}

// ---- records -------------------------------------------------------------------------------------------------

MaterialPreset::Pass::Pass()
    : props(mem::tmp_mem()), params(mem::tmp_mem()), buffers(mem::tmp_mem()), textures(mem::tmp_mem())
{}

// Copies handles as plain values and does not release the ones it overwrites. That suits the swap
// in init(), where both records survive in exchanged places. A field added to Pass has to be
// copied here as well, or it stays behind when the passes are reordered.
MaterialPreset::Pass& MaterialPreset::Pass::operator=(const Pass& other)
{
    if (this != &other) {
        name = other.name;
        props = other.props;
        params = other.params;
        buffers = other.buffers;
        textures = other.textures;
        texture_set = other.texture_set;
        sampler_state = other.sampler_state;
    }
    return *this;
}

MaterialPreset::MaterialPreset() : _pass(mem::tmp_mem()) {}

MaterialPreset::~MaterialPreset() = default;

const MaterialPreset::Pass& MaterialPreset::pass(u32 i) const
{
    // An index out of range asserts and then falls back to the first record, so the caller needs a
    // preset with at least one pass. The index follows the preset's own order, which init() may
    // have changed from the variant's.
    TARNEL_ASSERT_MSG(i < _pass.count(), "i < _used");
    return _pass[i < _pass.count() ? i : 0];
}

MaterialPreset::Pass& MaterialPreset::pass(u32 i)
{
    TARNEL_ASSERT_MSG(i < _pass.count(), "i < _used");
    return _pass[i < _pass.count() ? i : 0];
}

// Matches by name hash and is the way to get from a variant pass to its record, because the two
// lists can differ in order. Null means that this preset has no record for the pass; a base preset
// is not searched.
const MaterialPreset::Pass* MaterialPreset::find_pass(const ShortName& name) const
{
    for (u32 i = 0; i < _pass.count(); ++i)
        if (_pass[i].name.id() == name.id())
            return &_pass[i];
    return nullptr;
}

// Copies the set as the last resolve() left it; before that its count is 0. On false, out is left
// untouched.
bool MaterialPreset::find_texture_set_desc(const ShortName& pass_name, rhi::TextureSetDesc& out) const
{
    const Pass* p = find_pass(pass_name);
    if (p == nullptr)
        return false;
    out = p->texture_set;
    return true;
}

// Asks the variant, so _variant must be set. init() sets it for a moment before its sort for this
// reason.
bool MaterialPreset::is_pass_blended(const ShortName& pass_name) const
{
    MaterialVariant::Pass* vp = _variant != nullptr ? _variant->find_pass(pass_name) : nullptr;
    TARNEL_ASSERT_MSG(vp != nullptr, "pass");
    return vp != nullptr && _variant->is_blended(*vp);
}

// Puts the low 16 bits of the material's hash above the low 16 bits of the preset's, so presets of
// one material sort next to each other. Ids 0x12345678 and 0x9ABCDEF0 give 0x5678DEF0. Two presets
// can share a key, so it orders but does not identify.
u32 MaterialPreset::sort_key() const
{
    return ((_material_uid.id() & 0xFFFFu) << 16) | (_uid.id() & 0xFFFFu);
}

// Returns how many floats were written and leaves the rest of out alone, so callers zero the
// target first. Accepts a colour that starts with '#' or a comma-separated list: "1,0.5,0" writes
// three floats and returns 3. Empty or null text writes nothing.
u32 MaterialPreset::parse_value(const char* text, f32* out, u32 max_count)
{
    if (text == nullptr || text[0] == 0 || max_count == 0)
        return 0;
    if (text[0] == '#') {
        Color c;
        if (!core::StringUtil::parse_color(text, &c))
            return 0;
        const f32 rgba[4] = {c.r(), c.g(), c.b(), c.a()};
        // A colour gives at most four floats, in the order red, green, blue, alpha. With a
        // max_count of 3 the alpha is dropped.
        const u32 n = max_count < 4 ? max_count : 4;
        for (u32 i = 0; i < n; ++i)
            out[i] = rgba[i];
        return n;
    }
    // The scratch buffer and the token array bound what a list can hold: at most 8 values come
    // out, whatever max_count says.
    char buf[92];
    char* tokens[8];
    u32 count = 0;
    core::StringUtil::tokenize(text, ",", sizeof(buf), buf, 8, tokens, &count);
    // Extra values are dropped rather than refused: five numbers for a max_count of 4 fill out[0]
    // to out[3] and return 4.
    if (count > max_count)
        count = max_count;
    for (u32 i = 0; i < count; ++i)
        out[i] = f32(core::StringUtil::to_float(tokens[i]));
    return count;
}

// ---- building ------------------------------------------------------------------------------------------------

rhi::Handle MaterialPreset::pass_buffer(Pass& pass, u32 stage, u32 slot, rhi::Handle pipeline_state)
{
    // A pass has one buffer for a stage and slot, shared by the properties that live in it. The
    // first property bound there creates the buffer and later ones find it here. Without this
    // search, values of one slot would be spread over several buffers.
    for (u32 i = 0; i < pass.buffers.count(); ++i)
        if (pass.buffers[i].stage == stage && pass.buffers[i].slot == slot)
            return pass.buffers[i].buffer;
    const rhi::Handle cb = stage == rhi::stageVertex ? rhi::create_vertex_const_buffer(pipeline_state, slot)
                                                     : rhi::create_fragment_const_buffer(pipeline_state, slot);
    if (cb == rhi::InvalidHandle) {
        log::error(mpre_channel, "can't create the const buffer of slot %u (stage %u) for preset \"%s\"\n", slot, stage,
                   _uid.c_str());
        return cb;
    }
    const BufferBinding b{stage, cb, slot};
    if (pass.buffers.push_back(b, 8) < 0) {
        // The buffer has to be destroyed here because clear() finds buffers through pass.buffers,
        // and this one did not get into the list.
        rhi::destroy_const_buffer(cb);
        return rhi::InvalidHandle;
    }
    return cb;
}

// Copies the shader's location into the record and makes sure the pass has a buffer for it.
// shader_prop must point at an rhi::ShaderProp. For values of up to three floats comp is the
// component inside the register; for longer ones write_values uses it as the number of registers.
bool MaterialPreset::bind_property(Pass& pass, Property& prop, const void* shader_prop, u32 stage,
                                   rhi::Handle pipeline_state)
{
    const rhi::ShaderProp& sp = *static_cast<const rhi::ShaderProp*>(shader_prop);
    prop.stage = stage;
    prop.slot = sp.buffer;
    prop.reg = sp.reg;
    prop.comp = sp.comp;
    prop.buffer = pass_buffer(pass, stage, sp.buffer, pipeline_state);
    return prop.buffer != rhi::InvalidHandle;
}

// Builds the state from _options, so both init() and stream_in() set the options before calling
// it. The handle is held until clear() releases it.
void MaterialPreset::acquire_depth_stencil()
{
    rhi::DepthStencilStateDesc d;
    d.init();
    d.depth_test = (_options & optDepthTest) ? 1u : 0u;
    d.depth_write = (_options & optDepthWrite) ? 1u : 0u;
    _depth_stencil = rhi::acquire_depth_stencil_state(d);
}

// Builds the preset from a description: picks the variant by signature, makes one record per
// variant pass, binds properties to const buffers, acquires textures and sorts the passes. Any
// failure returns false with _inited still false. Buffers made up to that point stay in _pass
// until clear() destroys them. resolve() has to follow before the preset is drawn.
bool MaterialPreset::init(const MaterialPresetDesc& desc, core::MessageList* messages)
{
    TARNEL_ASSERT_MSG(!_inited, "!_inited");
    Material* mat = Material::find(desc.material_uid);
    // Makes the caller's list the current material message list for the rest of the call, so that
    // the material code called below can see it through Material::_messages.
    MpreMessageScope scope(messages);
    if (mat == nullptr) {
        if (messages != nullptr)
            messages->add_error("unknown material \"%s\"\n", desc.material_uid.c_str());
        return false;
    }
    const MaterialDef& def = mat->definition();
    u32 sig[MaxSignature];
    const u32 sig_count = def.pin.count() < MaxSignature ? def.pin.count() : MaxSignature;
    for (u32 k = 0; k < sig_count; ++k) {
        // Each signature value starts as the pin's default and is replaced if the description
        // names that pin. The order is that of the material's definition, so the description may
        // list its pins in any order or leave some out.
        sig[k] = def.pin[k].def_value.id();
        for (u32 e = 0; e < desc.signature.pin.count(); ++e)
            if (desc.signature.pin[e].uid.id() == def.pin[k].uid.id()) {
                sig[k] = desc.signature.pin[e].value.id();
                break;
            }
    }
    MaterialVariant* var = mat->get_variant(sig, sig_count);
    if (var == nullptr) {
        if (messages != nullptr) {
            Material::SignatureText text;
            mat->signature_text(Signature{sig, sig_count}, text);
            messages->add_error("failed to get \"%s\" material-variant by signature:\n%s\n", mat->name(), text.c_str());
            messages->add_info("material last-error\n");
        }
        return false;
    }
    if (!_pass.resize(var->pass_count()))
        return false;
    // Records are first built in the variant's order, so index p means the same pass on both
    // sides. This ends with the sort further down, and later code goes by name.
    for (u32 p = 0; p < var->pass_count(); ++p) {
        MaterialVariant::Pass& vp = *var->pass(p);
        Pass& rec = _pass[p];
        rec.name = vp.name;
        u32 vn = 0, fn = 0;
        const rhi::ShaderProp* vprops = var->vertex_properties(vp, vn);
        const rhi::ShaderProp* fprops = var->fragment_properties(vp, fn);

        rec.props.clear();
        for (u32 k = 0; k < desc.property.count(); ++k) {
            const MaterialPresetDesc::Property& dp = desc.property[k];
            // match[0] is the vertex stage's property and match[1] the fragment stage's; either
            // may be null.
            const rhi::ShaderProp* match[2] = {mpre_find(vprops, vn, dp.uid.id()), mpre_find(fprops, fn, dp.uid.id())};
            Property prop;
            mpre_new_property(prop, dp.uid);
            if (match[0] == nullptr && match[1] == nullptr) {
                // A property that neither stage of this pass carries is kept unbound. It still
                // shows up in dump(), and write_values skips it because its stage is 0.
                if (rec.props.push_back(prop, 8) < 0)
                    return false;
                continue;
            }
            // One record per stage that carries the property: both stages see the value.
            for (u32 s = 0; s < 2; ++s) {
                const rhi::ShaderProp* sp = match[s];
                if (sp == nullptr)
                    continue;
                // Here a wrong scope fails the whole preset, while stream_in logs it, leaves that
                // stage unbound and goes on.
                if (sp->scope != rhi::ShaderProp::scopeShared) {
                    if (messages != nullptr)
                        messages->add_error("invalid scope in property \"%s\" (%s), must be Shared\n", sp->name.c_str(),
                                            scope_name(sp->scope));
                    return false;
                }
                // Each stage gets its own copy, since slot, register and buffer can differ between
                // the vertex and the fragment shader.
                Property bound = prop;
                bound.indirection = sp->indirection;
                bound.len = mpre_len_of_type(sp->type);
                // s + 1 turns the match index into the stage number, 1 for vertex and 2 for
                // fragment. 0 stays free to mean unbound.
                if (!bind_property(rec, bound, sp, s + 1, vp.pipeline_state))
                    return false;
                // A property with a script keeps the zeros from mpre_new_property; its value text
                // is not parsed. An indirect property gets -1 in its first float instead of the
                // text's value, the same mark that resolve_indirections gives the records it adds.
                if (dp.script.is_empty()) {
                    std::memset(bound.value, 0, sizeof(bound.value));
                    if (bound.indirection.is_empty())
                        parse_value(dp.value.c_str(), bound.value, 8);
                    else
                        bound.value[0] = -1.0f;
                }
                if (rec.props.push_back(bound, 8) < 0)
                    return false;
            }
        }

        // Params are stored just for passes in which some shader property has an indirection; in
        // other passes the list stays empty and the description's params are not checked.
        bool indirect = false;
        for (u32 i = 0; i < vn && !indirect; ++i)
            indirect = !vprops[i].indirection.is_empty();
        for (u32 i = 0; i < fn && !indirect; ++i)
            indirect = !fprops[i].indirection.is_empty();
        rec.params.clear();
        if (indirect) {
            if (!rec.params.resize(desc.param.count()))
                return false;
            for (u32 j = 0; j < desc.param.count(); ++j) {
                const MaterialPresetDesc::Param& dp = desc.param[j];
                // A param has to point at a property that at least one stage of this pass carries.
                // Otherwise the preset is refused, so a misspelt property name shows up at build
                // time.
                if (mpre_find(vprops, vn, dp.property_uid.id()) == nullptr &&
                    mpre_find(fprops, fn, dp.property_uid.id()) == nullptr) {
                    if (messages != nullptr)
                        messages->add_error("invalid property-uid (\"%s\") in param \"%s\"\n", dp.property_uid.c_str(),
                                            dp.uid.c_str());
                    return false;
                }
                Param& pr = rec.params[j];
                std::memset(static_cast<void*>(&pr), 0, sizeof(pr));
                pr.uid = dp.uid;
                pr.property_uid = dp.property_uid.id();
                parse_value(dp.value.c_str(), pr.value, 4);
            }
        }

        // Every pass stores all of the description's textures, including those it does not sample.
        // fill_texture_set later picks by sampler name and ignores the rest.
        if (!rec.textures.resize(desc.texture.count()))
            return false;
        for (u32 t = 0; t < desc.texture.count(); ++t) {
            const MaterialPresetDesc::Texture& dt = desc.texture[t];
            TextureSlot& ts = rec.textures[t];
            std::memset(static_cast<void*>(&ts), 0, sizeof(ts));
            ts.sampler_uid = dt.sampler_uid;
            ts.resource_uid = dt.resource_uid;
            ts.addr_mode_horz = dt.addr_mode_horz.value();
            ts.addr_mode_vert = dt.addr_mode_vert.value();
            ts.tex_filter = dt.tex_filter.value();
            ts.mip_filter = dt.mip_filter.value();
            ts.lod_bias = dt.lod_bias;
            ts.srgb = dt.is_srgb;
            // A texture that cannot be acquired fails the preset here. stream_in is more lenient:
            // it stores a null reference and leaves the search to refresh_textures.
            const rhi::Texture3* acquired = Material::acquire_texture(dt.resource_uid.c_str(), dt.is_srgb);
            ts.texture = acquired != nullptr ? acquired->make_ref() : rhi::Texture_ref::Null();
            if (acquired == nullptr) {
                if (messages != nullptr)
                    messages->add_error("failed to acquire sampler's \"%s\" texture \"%s\" (%s)\n",
                                        dt.sampler_uid.c_str(), dt.resource_uid.c_str(), dt.is_srgb ? "sRGB" : "RGB");
                return false;
            }
        }
        // The sampler names and handles are filled in by resolve(). Until then the count of 0
        // makes the loops over the set do nothing.
        rec.texture_set.count = 0;
    }

    // Blended passes last, keeping the order inside both groups.
    _variant = var;
    // A bubble sort that swaps just a blended pass with an opaque one right after it, which keeps
    // the order inside each group. Blended B1, B2 and opaque O1, O2 in the order B1 O1 B2 O2
    // become O1 B1 O2 B2 after the first sweep and O1 O2 B1 B2 after the second; the third swaps
    // nothing and stops.
    const u32 n = _pass.count();
    for (u32 sweep = 0; n >= 2 && sweep < n; ++sweep) {
        bool swapped = false;
        for (u32 i = 0; i + 1 < n; ++i)
            if (is_pass_blended(_pass[i].name) && !is_pass_blended(_pass[i + 1].name)) {
                Pass tmp(_pass[i]);
                _pass[i] = _pass[i + 1];
                _pass[i + 1] = tmp;
                swapped = true;
            }
        if (!swapped)
            break;
    }
    // _variant was set just for is_pass_blended. It is set again below, together with the other
    // fields of a finished preset.
    _variant = nullptr;

    _options = u8((desc.options.depth_test_enabled ? optDepthTest : 0) |
                  (desc.options.depth_write_enabled ? optDepthWrite : 0) |
                  (desc.options.culling_disabled ? optCullingDisabled : 0));
    // Must come after _options is set, because the depth flags are read from there.
    acquire_depth_stencil();
    _variant = var;
    _uid = desc.uid;
    _material_uid = desc.material_uid;
    _base_uid = desc.base_uid;
    _alias.assign(desc.alias.c_str());
    _inited = true;
    // Tells refresh_textures to look for missing textures through Material::acquire_texture, with
    // the slot's sRGB flag, rather than in the texture pool.
    _from_record = false;
    return true;
}

// Builds the preset from a binary record: name table, three names, signature, one block of
// properties, params and textures, then the options. Counts are checked against a limit and
// against the bytes left before they are used. On false the stream stays where reading stopped,
// and what was built so far stays in _pass until clear().
bool MaterialPreset::stream_in(io::InputStream* in)
{
    TARNEL_ASSERT_MSG(!_inited, "!_inited");
    if (in == nullptr)
        return false;
    NameTable names(mem::tmp_mem());
    if (!names.read(in)) {
        log::error(mpre_channel, "bad name table in preset record\n");
        return false;
    }
    // The header needs 28 bytes: three name references of 8 bytes each and the 4-byte signature
    // count.
    if (mpre_left(in) < 3 * 8 + 4) {
        log::error(mpre_channel, "preset record ends in its header\n");
        return false;
    }
    const ShortName uid = mpre_name(in, names);
    const ShortName material_uid = mpre_name(in, names);
    const ShortName base_uid = mpre_name(in, names);
    // Set before the rest is read, because pass_buffer prints _uid in its error. They therefore
    // stay set even if the record is refused further on; _inited is what tells a finished preset.
    _uid = uid;
    _material_uid = material_uid;
    Material* mat = Material::find(material_uid);
    if (mat == nullptr) {
        log::error(mpre_channel, "unknown material \"%s\"\n", material_uid.c_str());
        return false;
    }
    const u32 n = in->read_u32();
    // A signature entry takes 8 bytes: n values of 4 bytes, followed by n more words that are
    // skipped. For n = 3, 24 bytes must be left, 12 are read and 12 skipped. The limit is tested
    // first, so the multiplication works on a bounded count and sig cannot overrun.
    if (n > MaxSignature || mpre_left(in) < n * 8) {
        log::error(mpre_channel, "preset \"%s\": signature of %u values refused (at most %u, %u bytes left)\n",
                   uid.c_str(), n, MaxSignature, mpre_left(in));
        return false;
    }
    u32 sig[MaxSignature];
    for (u32 k = 0; k < n; ++k)
        sig[k] = in->read_u32();
    in->skip(n * 4);
    // A record whose names do not resolve (a damaged package) is refused with its cause, not
    // reported as a programmer's mistake.
    MaterialVariant* var = mat->get_variant(sig, n);
    if (var == nullptr) {
        log::error(mpre_channel, "preset \"%s\": material \"%s\" has no variant for its signature; refusing it\n",
                   uid.c_str(), material_uid.c_str());
        return false;
    }

    // The record holds one block for all passes. Its start is kept so that each pass can seek back
    // and read it again, binding the same entries against its own shader properties.
    const u32 block = in->position();
    if (!_pass.resize(var->pass_count()))
        return false;
    // A variant without passes still reads the block once, so the options that follow it are found.
    const u32 reads = var->pass_count() > 0 ? var->pass_count() : 1;
    // Takes the entries when the variant has no passes. With vp null no shader property matches
    // and no texture is looked up, so no const buffer is created for it.
    Pass scratch;
    for (u32 p = 0; p < reads; ++p) {
        in->seek(block);
        MaterialVariant::Pass* vp = var->pass_count() > 0 ? var->pass(p) : nullptr;
        Pass& rec = vp != nullptr ? _pass[p] : scratch;
        if (vp != nullptr)
            rec.name = vp->name;
        u32 vn = 0, fn = 0;
        const rhi::ShaderProp* vprops = vp != nullptr ? var->vertex_properties(*vp, vn) : nullptr;
        const rhi::ShaderProp* fprops = vp != nullptr ? var->fragment_properties(*vp, fn) : nullptr;

        const u32 prop_count = in->read_u32();
        // Each property entry takes at least 24 bytes.
        if (prop_count > MaxRecordProps || mpre_left(in) < prop_count * 24) {
            log::error(mpre_channel, "preset \"%s\": %u properties refused\n", uid.c_str(), prop_count);
            return false;
        }
        rec.props.clear();
        for (u32 k = 0; k < prop_count; ++k) {
            Property prop;
            mpre_new_property(prop, mpre_name(in, names));
            const ShortName script = mpre_name(in, names);
            const u32 indirect = in->read_u32();
            const u32 m = in->read_u32();
            // Bounds both the reads into stored and the memcpy into bound.value, which copies m *
            // 4 bytes.
            if (m > MaxValues || mpre_left(in) < m * 4) {
                log::error(mpre_channel, "preset \"%s\": property \"%s\" of %u floats refused (at most %u)\n",
                           uid.c_str(), prop.uid.c_str(), m, MaxValues);
                return false;
            }
            f32 stored[MaxValues] = {};
            for (u32 c = 0; c < m; ++c)
                stored[c] = in->read_f32();
            const rhi::ShaderProp* match[2] = {mpre_find(vprops, vn, prop.uid.id()),
                                               mpre_find(fprops, fn, prop.uid.id())};
            bool bound_any = false;
            for (u32 s = 0; s < 2; ++s) {
                const rhi::ShaderProp* sp = match[s];
                if (sp == nullptr)
                    continue;
                // The loop goes on to the other stage, so a property can still be bound there. If
                // no stage takes it, it is kept unbound below.
                if (sp->scope != rhi::ShaderProp::scopeShared) {
                    // A preset buffer in a Unique or Global slot would be bound (and freed) as the packet's own.
                    log::error(mpre_channel, "preset \"%s\": property \"%s\" is %s, must be Shared; not bound\n",
                               uid.c_str(), prop.uid.c_str(), scope_name(sp->scope));
                    continue;
                }
                Property bound = prop;
                // The length comes from the record, not from the shader's type as in init(). It
                // decides which setter write_values uses, so a record with m = 3 writes three
                // floats.
                bound.len = m;
                if (indirect != 0)
                    bound.indirection = sp->indirection;
                if (!bind_property(rec, bound, sp, s + 1, vp->pipeline_state))
                    return false;
                // With a script the stored floats have been read, which keeps the stream in step,
                // but the value stays zero.
                if (script.is_empty())
                    std::memcpy(bound.value, stored, m * 4);
                if (rec.props.push_back(bound, 8) < 0)
                    return false;
                bound_any = true;
            }
            // bound_any is still false if neither stage has the property or its scope was refused.
            // The unbound record keeps the name for dump().
            if (!bound_any && rec.props.push_back(prop, 8) < 0)
                return false;
        }

        const u32 param_count = in->read_u32();
        // A param takes 28 bytes: a name reference of 8, the property's hash of 4 and four floats
        // of 16.
        if (param_count > MaxRecordParams || mpre_left(in) < param_count * 28) {
            log::error(mpre_channel, "preset \"%s\": %u params refused\n", uid.c_str(), param_count);
            return false;
        }
        if (!rec.params.resize(param_count))
            return false;
        for (u32 j = 0; j < param_count; ++j) {
            Param& pr = rec.params[j];
            pr.uid = mpre_name(in, names);
            pr.property_uid = in->read_u32();
            for (u32 c = 0; c < 4; ++c)
                pr.value[c] = in->read_f32();
        }

        const u32 tex_count = in->read_u32();
        // A texture takes 28 bytes: 8 for the sampler name, 8 for the resource name, a skipped
        // word of 4, four mode bytes and 4 for the lod bias.
        if (tex_count > MaxRecordTextures || mpre_left(in) < tex_count * 28) {
            log::error(mpre_channel, "preset \"%s\": %u textures refused\n", uid.c_str(), tex_count);
            return false;
        }
        if (!rec.textures.resize(tex_count))
            return false;
        static const ShortName texture_class(rhi::Texture3::ClassName);
        for (u32 t = 0; t < tex_count; ++t) {
            TextureSlot& ts = rec.textures[t];
            std::memset(static_cast<void*>(&ts), 0, sizeof(ts));
            ts.sampler_uid = mpre_name(in, names);
            // The two words of the resource reference are read by hand instead of through
            // mpre_name because the text itself is kept; the texture lookups need it as their key.
            in->read_u32();
            const char* res = names.get(in->read_u32());
            ts.resource_uid.assign(res != nullptr ? res : "");
            in->read_u32();
            ts.addr_mode_horz = in->read_u8();
            ts.addr_mode_vert = in->read_u8();
            ts.tex_filter = in->read_u8();
            ts.mip_filter = in->read_u8();
            ts.lod_bias = in->read_f32();
            // A texture that is not found is no error here: the slot keeps its name with a null
            // reference, and refresh_textures tries again on each resolve().
            if (vp != nullptr && !ts.resource_uid.is_empty()) {
                HString key;
                key.refer(ts.resource_uid.c_str());
                const auto* found = static_cast<const rhi::Texture3*>(rc::cache().find_resource(texture_class, key));
                ts.texture = found != nullptr ? found->make_ref() : rhi::Texture_ref::Null();
            }
        }
        rec.texture_set.count = 0;
    }
    // Four bytes are needed: three flags and one that is read and dropped.
    if (mpre_left(in) < 4) {
        log::error(mpre_channel, "preset \"%s\": record ends before its options\n", uid.c_str());
        return false;
    }
    const u8 o0 = in->read_u8(), o1 = in->read_u8(), o2 = in->read_u8();
    in->read_u8();
    // Keeps the lowest bit of each byte and packs them from bit 0 upwards, so bytes 1, 0, 1 give
    // 5. The result is later tested with optDepthTest, optDepthWrite and optCullingDisabled, so
    // this order has to match those constants.
    _options = u8((o0 & 1) | ((o1 & 1) << 1) | ((o2 & 1) << 2));
    acquire_depth_stencil();
    _variant = var;
    _uid = uid;
    _base_uid = base_uid;
    _material_uid = material_uid;
    _inited = true;
    _from_record = true;
    // Forces a resolve() before drawing; apply_pass asserts on it.
    _is_resolved = false;
    return true;
}

// ---- resolution ----------------------------------------------------------------------------------------------

void MaterialPreset::link_base()
{
    // Walk the chain once, refusing a loop or one past MaxChain presets.
    MaterialPreset* chain[MaxChain + 1];
    // Index of p in the walk: this preset is 0 and its direct base 1. chain has MaxChain + 1
    // places, enough for this preset and MaxChain bases.
    u32 depth = 0;
    for (MaterialPreset* p = this; p != nullptr; ++depth) {
        // Looks for p among the presets already passed. If A is based on B and B on A, the walk
        // from A meets A again at depth 2 and matches chain[0]. The link cut is this preset's own,
        // not p's, which is enough to keep the recursive calls over _base from running forever
        // when started here.
        for (u32 i = 0; i < depth; ++i)
            if (chain[i] == p) {
                log::error(mpre_channel, "base chain of preset \"%s/%s\" loops at \"%s\"; base dropped\n",
                           _material_uid.c_str(), _uid.c_str(), p->_uid.c_str());
                _base = nullptr;
                return;
            }
        // Tested before chain[depth] is written, so the last index used is MaxChain.
        if (depth > MaxChain) {
            log::error(mpre_channel, "base chain of preset \"%s/%s\" passes %u presets; base dropped\n",
                       _material_uid.c_str(), _uid.c_str(), MaxChain);
            _base = nullptr;
            return;
        }
        chain[depth] = p;
        // Also links the bases further up, whether or not they have been resolved themselves. The
        // base is looked up under the same material as the preset that names it. One that is
        // missing leaves _base null, so the next resolve() searches again.
        if (p->_base == nullptr && !p->_base_uid.is_empty()) {
            p->_base = MaterialSet::find_preset(p->_material_uid, p->_base_uid);
            if (p->_base == nullptr)
                log::error(mpre_channel, "base \"%s\" of preset \"%s/%s\" is not loaded; drawn without it\n",
                           p->_base_uid.c_str(), p->_material_uid.c_str(), p->_uid.c_str());
        }
        p = p->_base;
    }
}

void MaterialPreset::fill_texture_set(const ShortName& pass_name, rhi::TextureSetDesc& desc) const
{
    // The base goes first and this preset writes over it, so for each sampler the preset nearest
    // to the drawn one wins. link_base must have run, since the recursion has no loop check of its
    // own.
    if (_base != nullptr)
        _base->fill_texture_set(pass_name, desc);
    const Pass* p = find_pass(pass_name);
    if (p == nullptr)
        return;
    for (u32 s = 0; s < desc.count && s < rhi::MaxTextureSetSlots; ++s)
        for (u32 t = 0; t < p->textures.count(); ++t)
            if (p->textures[t].sampler_uid.id() == desc.name[s].id()) {
                // Once this preset names the sampler it replaces the base's entry, even if its own
                // texture does not resolve. The slot then holds InvalidHandle, which apply_pass
                // reports.
                const rhi::Texture3* tex = p->textures[t].texture.resolve();
                desc.texture[s] = tex != nullptr ? tex->handle() : rhi::InvalidHandle;
                break;
            }
}

void MaterialPreset::fill_sampler_state(const ShortName& pass_name, rhi::SamplerStateDesc& desc) const
{
    // Same rule as for textures: the base's settings first, then this preset's over them.
    if (_base != nullptr)
        _base->fill_sampler_state(pass_name, desc);
    const Pass* p = find_pass(pass_name);
    MaterialVariant::Pass* vp = _variant != nullptr ? _variant->find_pass(pass_name) : nullptr;
    if (p == nullptr || vp == nullptr)
        return;
    u32 n = 0;
    const rhi::ShaderSource::Sampler* samplers = _variant->fragment_samplers(*vp, n);
    desc.count = n < rhi::MaxSamplerSlots ? n : rhi::MaxSamplerSlots;
    // texture_set.count has to be set by resolve() before this runs. It is 0 until then, so a
    // preset that has not been resolved adds no sampler settings.
    for (u32 j = 0; j < p->texture_set.count && j < n && j < rhi::MaxSamplerSlots; ++j)
        for (u32 t = 0; t < p->textures.count(); ++t) {
            const TextureSlot& ts = p->textures[t];
            if (ts.sampler_uid.id() != samplers[j].name.id())
                continue;
            rhi::SamplerStateDesc::Slot& e = desc.slot[j];
            // Each mode is cut to its lowest two bits, so a stray larger number from a record
            // cannot go past the range of 0 to 3. One texture filter value serves for both
            // minifying and magnifying.
            e.address_u = ts.addr_mode_horz & 3u;
            e.address_v = ts.addr_mode_vert & 3u;
            e.min_filter = ts.tex_filter & 3u;
            e.mag_filter = ts.tex_filter & 3u;
            e.mip_filter = ts.mip_filter & 3u;
            e.lod_bias = ts.lod_bias;
            break;
        }
}

// Adds a record for each indirect shader property that the preset does not mention, then reports
// the indirections. It can create const buffers through bind_property, so resolve() calls it
// before upload_pass, which fills the buffers.
void MaterialPreset::resolve_indirections(u32 i)
{
    Pass& rec = _pass[i];
    MaterialVariant::Pass* vp = _variant->find_pass(rec.name);
    if (vp == nullptr)
        return;
    mpre_each_stage_prop(*_variant, *vp, [&](u32 stage, const rhi::ShaderProp& sp) {
        if (sp.indirection.is_empty())
            return;
        bool have = false;
        // A record for the same stage, or an unbound one, means there is nothing to add. This also
        // keeps repeated resolve() calls from adding the same property twice.
        for (u32 r = 0; r < rec.props.count() && !have; ++r)
            have = rec.props[r].uid.id() == sp.name.id() && (rec.props[r].stage == stage || rec.props[r].stage == 0);
        if (have)
            return;
        Property prop;
        mpre_new_property(prop, sp.name);
        prop.indirection = sp.indirection;
        // property_size is in bytes; divided by 4 it gives the float count that len stands for.
        prop.len = rhi::ShaderSource::property_size(sp) / 4;
        prop.value[0] = -1.0f;
        if (!bind_property(rec, prop, &sp, stage, vp->pipeline_state))
            return;
        rec.props.push_back(prop, 8);
    });
    u32 vn = 0, fn = 0;
    const rhi::ShaderProp* vprops = _variant->vertex_properties(*vp, vn);
    const rhi::ShaderProp* fprops = _variant->fragment_properties(*vp, fn);
    for (u32 r = 0; r < rec.props.count(); ++r) {
        const Property& prop = rec.props[r];
        if (prop.indirection.is_empty())
            continue;
        // The vertex stage's property is preferred for the name in the message; the record's own
        // indirection is used when neither stage has the property.
        const rhi::ShaderProp* sp = mpre_find(vprops, vn, prop.uid.id());
        if (sp == nullptr)
            sp = mpre_find(fprops, fn, prop.uid.id());
        const ShortName& ind = sp != nullptr ? sp->indirection : prop.indirection;
        // No indirection registry entries exist: every lookup fails.
        log::error(mpre_channel, "unknown indirection \"%s\", property \"%s\" not set\n", ind.c_str(),
                   prop.uid.c_str());
    }
}

// Writes values from the far end of the base chain down to this preset, all into target, which
// belongs to the preset being resolved. Later writes replace earlier ones, so a derived value
// beats an inherited one. The base's own buffers are not touched.
void MaterialPreset::write_values(const ShortName& pass_name, const Array<BufferBinding>& target) const
{
    if (_base != nullptr)
        _base->write_values(pass_name, target);
    const Pass* p = find_pass(pass_name);
    if (p == nullptr)
        return;
    for (u32 r = 0; r < p->props.count(); ++r) {
        const Property& prop = p->props[r];
        const BufferBinding* b = nullptr;
        for (u32 t = 0; t < target.count() && b == nullptr; ++t)
            if (target[t].stage == prop.stage && target[t].slot == prop.slot)
                b = &target[t];
        // A base may set a property in a slot for which the target has no buffer. It is skipped
        // here; bind_const_buffers still binds the base's own buffer for that slot.
        if (b == nullptr || prop.stage == 0)
            continue;
        switch (prop.len) {
        case 0: TARNEL_ASSERT_MSG(false, "unsupported prop len"); break;
        case 1: rhi::set_const_float(b->buffer, prop.reg, prop.comp, prop.value[0]); break;
        case 2: rhi::set_const_float2(b->buffer, prop.reg, prop.comp, prop.value); break;
        case 3: rhi::set_const_float3(b->buffer, prop.reg, prop.comp, prop.value); break;
        default: {
            // A value holds four registers.
            const u32 regs = prop.comp < 4 ? prop.comp : 4;
            rhi::update_const_buffer(b->buffer, prop.reg, regs, prop.value);
        }
        }
    }
}

// Fills the pass's buffers in layers: first the shader's default for each property in them, then
// the values of the base chain and of this preset. The defaults must go first, or they would wipe
// out the preset's values. They matter because a buffer also holds properties that the preset does
// not mention.
void MaterialPreset::upload_pass(u32 i)
{
    Pass& rec = _pass[i];
    MaterialVariant::Pass* vp = _variant->find_pass(rec.name);
    if (vp == nullptr)
        return;
    mpre_each_stage_prop(*_variant, *vp, [&](u32 stage, const rhi::ShaderProp& sp) {
        for (u32 b = 0; b < rec.buffers.count(); ++b) {
            const BufferBinding& bb = rec.buffers[b];
            // A property whose stage and slot have no buffer in this pass is left out; the preset
            // has nothing bound there to write to.
            if (bb.stage != stage || bb.slot != sp.buffer)
                continue;
            switch (sp.type) {
            case 0: rhi::set_const_float(bb.buffer, sp.reg, sp.comp, sp.value[0]); break;
            case 1: rhi::set_const_float2(bb.buffer, sp.reg, sp.comp, sp.value); break;
            case 2: rhi::set_const_float3(bb.buffer, sp.reg, sp.comp, sp.value); break;
            case 3: rhi::update_const_buffer(bb.buffer, sp.reg, sp.comp < 4 ? sp.comp : 4, sp.value); break;
            default: TARNEL_ASSERT_MSG(false, "kaboom!");
            }
        }
    });
    write_values(rec.name, rec.buffers);
}

void MaterialPreset::refresh_textures()
{
    for (Pass& rec : _pass)
        for (TextureSlot& ts : rec.textures) {
            // Slots that already resolve are left alone, so calling this again costs little and
            // just fills the gaps.
            if (ts.resource_uid.is_empty() || ts.texture.resolve() != nullptr)
                continue;
            const rhi::Texture3* found = nullptr;
            if (_from_record) {
                // Quietly: a preset of an unloaded package is resolved again whenever a set loads.
                HString key;
                key.refer(ts.resource_uid.c_str());
                found = static_cast<const rhi::Texture3*>(rhi::texture3_pool()->get(key));
            } else {
                found = Material::acquire_texture(ts.resource_uid.c_str(), ts.srgb);
            }
            ts.texture = found != nullptr ? found->make_ref() : rhi::Texture_ref::Null();
        }
}

// Links the preset to its bases and textures and fills its states and buffers. It can be called
// again, for example after more textures have been loaded. The order matters: the fill functions
// follow _base, so link_base goes first, and they read texture handles, so refresh_textures goes
// before them.
void MaterialPreset::resolve()
{
    link_base();
    refresh_textures();
    TARNEL_ASSERT_MSG(_variant != nullptr, "_variant");
    if (_variant == nullptr)
        return;
    for (u32 i = 0; i < _pass.count(); ++i) {
        Pass& rec = _pass[i];
        MaterialVariant::Pass* vp = _variant->find_pass(rec.name);
        if (vp == nullptr)
            continue;
        u32 n = 0;
        const rhi::ShaderSource::Sampler* samplers = _variant->fragment_samplers(*vp, n);
        // Starts from a fresh description so nothing from an earlier resolve() remains. The names
        // follow the order of the fragment samplers, so slot j of the set is sampler j of the
        // shader.
        rec.texture_set = rhi::TextureSetDesc();
        rec.texture_set.count = n < rhi::MaxTextureSetSlots ? n : rhi::MaxTextureSetSlots;
        for (u32 j = 0; j < rec.texture_set.count; ++j)
            rec.texture_set.name[j] = samplers[j].name;
        fill_texture_set(rec.name, rec.texture_set);
        rhi::SamplerStateDesc sd;
        sd.init();
        fill_sampler_state(rec.name, sd);
        // The state from an earlier resolve() is released before the handle is overwritten;
        // otherwise each repeat would leave one reference behind.
        if (rec.sampler_state != rhi::InvalidHandle)
            rhi::release_sampler_state_shared(rec.sampler_state);
        rec.sampler_state = rhi::acquire_sampler_state(sd);
        resolve_indirections(i);
        upload_pass(i);
    }
    _is_resolved = true;
}

// ---- drawing -------------------------------------------------------------------------------------------------

void MaterialPreset::bind_const_buffers(const ShortName& pass_name, rhi::Packet& packet) const
{
    // The base's buffers go in first and this preset's replace them slot by slot. That is enough
    // because upload_pass has already written the inherited values into this preset's buffers; a
    // slot that just the base has keeps the base's buffer.
    if (_base != nullptr)
        _base->bind_const_buffers(pass_name, packet);
    const Pass* p = find_pass(pass_name);
    if (p == nullptr)
        return;
    for (u32 b = 0; b < p->buffers.count(); ++b) {
        const BufferBinding& bb = p->buffers[b];
        TARNEL_ASSERT_MSG(rhi::IsValidHandle(bb.buffer), "rhi::IsValidHandle(b->buf)");
        // The slot is an index into the packet's arrays, so one past their size is dropped.
        if (bb.slot >= rhi::MaxPacketConstBuffers)
            continue;
        (bb.stage == rhi::stageVertex ? packet.vertex_const_buffers : packet.fragment_const_buffers)[bb.slot] =
            bb.buffer;
    }
}

// Fills a packet for one pass: the variant's part first, then the preset's buffers, textures and
// states over it. The texture set is acquired anew on each call, so each call needs a matching
// release_pass_by_name or release_pass_by_index.
void MaterialPreset::apply_pass(const ShortName& pass_name, rhi::Packet& packet)
{
    MaterialVariant::Pass* vp = _variant != nullptr ? _variant->find_pass(pass_name) : nullptr;
    TARNEL_ASSERT_MSG(vp != nullptr, "pass");
    if (vp == nullptr)
        return;
    const Pass* rec = find_pass(vp->name);
    _variant->fill_packet(*vp, packet);
    bind_const_buffers(vp->name, packet);
    _variant->upload(*vp, packet);
    TARNEL_ASSERT_MSG(_is_resolved, "_is_resolved");
    if (rec == nullptr)
        return;
    // A sampler without a texture is logged and the preset dumped, but the packet is still
    // completed with the invalid handle in its slot.
    for (u32 k = 0; k < rec->texture_set.count && k < rhi::MaxTextureSetSlots; ++k) {
        if (rec->texture_set.texture[k] != rhi::InvalidHandle)
            continue;
        log::error(mpre_channel, "preset/pass \"%s\"/\"%s\" doesn't have texture in sampler[%u] \"%s\"\n", _uid.c_str(),
                   rec->name.c_str(), k, rec->texture_set.name[k].c_str());
        log::print_local("preset \"%s\" : \n", _uid.c_str());
        dump(4);
    }
    packet.texture_set = rhi::acquire_texture_set(rec->texture_set);
    // These two handles are lent: the preset holds them until clear() or, for the sampler state,
    // the next resolve(). The release functions therefore leave them alone.
    packet.sampler_state = rec->sampler_state;
    packet.depth_stencil_state = _depth_stencil;
    // Comes after fill_packet, so it overrides the cull mode that the variant may have put in the
    // packet. Without the option that mode stays.
    if (_options & optCullingDisabled)
        packet.cull_mode = 0;
}

void MaterialPreset::release_pass_by_name(const ShortName& pass_name, rhi::Packet& packet)
{
    TARNEL_ASSERT_MSG(_variant != nullptr, "_variant");
    MaterialVariant::Pass* vp = _variant != nullptr ? _variant->find_pass(pass_name) : nullptr;
    TARNEL_ASSERT_MSG(vp != nullptr, "pass");
    if (vp != nullptr)
        _variant->release_packet(*vp, packet);
    // Released even if the pass was not found, because the set was acquired by apply_pass and not
    // by the variant. Resetting the handle keeps a second call from releasing it twice.
    if (packet.texture_set != rhi::InvalidHandle) {
        rhi::release_texture_set(packet.texture_set);
        packet.texture_set = rhi::InvalidHandle;
    }
}

void MaterialPreset::release_pass_by_index(u32 pass_i, rhi::Packet& packet)
{
    TARNEL_ASSERT_MSG(_variant != nullptr, "_variant");
    // pass_i counts the variant's passes. It is not an index for pass(i), because init() may have
    // moved blended passes to the end of the preset's list.
    MaterialVariant::Pass* vp =
        _variant != nullptr && pass_i < _variant->pass_count() ? _variant->pass(pass_i) : nullptr;
    TARNEL_ASSERT_MSG(vp != nullptr, "pass");
    if (vp != nullptr)
        _variant->release_packet(*vp, packet);
    if (packet.texture_set != rhi::InvalidHandle) {
        rhi::release_texture_set(packet.texture_set);
        packet.texture_set = rhi::InvalidHandle;
    }
}

bool MaterialPreset::set_pass_param(u32 pass_i, const char* name, const void* value, rhi::Packet& packet)
{
    // As in release_pass_by_index, the index is in the variant's order. The value goes into the
    // given packet through the variant; the preset's records do not change.
    const bool in_range = _variant != nullptr && pass_i < _variant->pass_count();
    TARNEL_ASSERT_MSG(in_range, "pass_i < _variant->pass_count()");
    if (!in_range)
        return false;
    return _variant->set_param(*_variant->pass(pass_i), name, value, packet);
}

// Gives back the handles the preset holds and returns it to the state in which init() or
// stream_in() may be called again, as both assert on _inited. The destructor does not call it. It
// also gets rid of what a failed init() or stream_in() left behind.
void MaterialPreset::clear()
{
    for (u32 i = 0; i < _pass.count(); ++i) {
        Pass& p = _pass[i];
        if (p.sampler_state != rhi::InvalidHandle) {
            rhi::release_sampler_state_shared(p.sampler_state);
            p.sampler_state = rhi::InvalidHandle;
        }
        // Const buffers belong to this preset alone and are destroyed, whereas sampler and depth
        // states are released. This has to happen before _pass.clear(), since the records hold the
        // only list of the handles.
        for (u32 b = 0; b < p.buffers.count(); ++b)
            if (p.buffers[b].buffer != rhi::InvalidHandle)
                rhi::destroy_const_buffer(p.buffers[b].buffer);
        p.buffers.clear();
    }
    if (_depth_stencil != rhi::InvalidHandle) {
        rhi::release_depth_stencil_state(_depth_stencil);
        _depth_stencil = rhi::InvalidHandle;
    }
    _pass.clear();
    _uid = ShortName();
    _material_uid = ShortName();
    _base_uid = ShortName();
    _variant = nullptr;
    _base = nullptr;
    _inited = false;
    _is_resolved = false;
}

void MaterialPreset::dump(u32 indent) const
{
    char pre[64];
    // Cut to 63 so the closing zero still fits; a larger indent is shortened.
    const u32 n = indent < sizeof(pre) - 1 ? indent : u32(sizeof(pre) - 1);
    std::memset(pre, ' ', n);
    pre[n] = 0;
    log::print_local("%sbase : \"%s\"\n", pre, _base_uid.is_empty() ? "<none>" : _base_uid.c_str());
    log::print_local("%spasses (%u) :\n", pre, _pass.count());
    Material::SignatureText sig;
    if (_variant != nullptr)
        _variant->signature_text(sig);
    for (u32 i = 0; i < _pass.count(); ++i) {
        const Pass& p = _pass[i];
        log::print_local("%s  [%u] \"%s\"\n", pre, i, p.name.c_str());
        log::print_local("%s    signature = %s\n", pre, sig.c_str());
        log::print_local("%s    properies (%u)\n", pre, p.props.count());
        for (u32 k = 0; k < p.props.count(); ++k) {
            const Property& prop = p.props[k];
            log::print_local("%s      [%u] \"%s\"  = ", pre, k, prop.uid.c_str());
            if (!prop.indirection.is_empty())
                log::print_local("<indirect>");
            else
                for (u32 c = 0; c < prop.len && c < MaxValues; ++c)
                    log::print_local("%.4f ", double(prop.value[c]));
            log::print_local("\n");
        }
        log::print_local("%s    params (%u)\n", pre, p.params.count());
        for (u32 j = 0; j < p.params.count(); ++j) {
            const Param& pr = p.params[j];
            log::print_local("%s      [%u] \"%s\"  = %.2f %.2f %.2f %.2f\n", pre, j, pr.uid.c_str(),
                             double(pr.value[0]), double(pr.value[1]), double(pr.value[2]), double(pr.value[3]));
        }
        log::print_local("%s    textures (%u/%u)\n", pre, p.textures.count(), p.texture_set.count);
        // Lists the samplers of the resolved set, so before resolve() the list is empty.
        // "<inherited>" is printed when this preset has no slot for the sampler, and also when its
        // own texture does not resolve.
        for (u32 k = 0; k < p.texture_set.count && k < rhi::MaxTextureSetSlots; ++k) {
            const char* shown = "<inherited>";
            for (u32 t = 0; t < p.textures.count(); ++t)
                if (p.textures[t].sampler_uid.id() == p.texture_set.name[k].id()) {
                    if (p.textures[t].texture.resolve() != nullptr)
                        shown = p.textures[t].resource_uid.c_str();
                    break;
                }
            log::print_local("%s      [%u] \"%s\"  = \"%s\"\n", pre, k, p.texture_set.name[k].c_str(), shown);
        }
        log::print_local("%s    options\n", pre);
        log::print_local("%s      depth-test enabled  : %s\n", pre, (_options & optDepthTest) ? "yes" : "no");
        log::print_local("%s      depth-write enabled : %s\n", pre, (_options & optDepthWrite) ? "yes" : "no");
        log::print_local("%s      culling disabled    : %s\n", pre, (_options & optCullingDisabled) ? "yes" : "no");
    }
}

} // namespace tarnel::viz3
