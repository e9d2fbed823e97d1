// Material variants: pass building (programs, pipeline state, scoped buffers), packet fills and
// parameter writes by scope.
#include "Engine/Visualization30/v3_MaterialVariant.h"

#include "Core/mem/MessageList.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Engine/ShaderLang/sl_Message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarnel::viz3 {

namespace {

// Turns a material and a signature into passes ready to draw, binds those passes to packets and
// routes parameter writes to the right buffers. Programs come either from a ready shader set or
// from source generated here, and small helpers hide from the later code which of the two a pass
// has. Scope decides who owns a constant buffer: Global and Shared ones are made once per pass,
// Unique ones per packet. For a packet the order is fill_packet, then upload for declared values,
// then set_param for the caller's own, and release_packet at the end.
const char* const mvar_channel = "viz3.Material.Var";
const char* const mvar_mat_channel = "viz3.Material";
// The limit for writes whose source is the property's own stored value: a longer array must not be
// read past those 16 floats.
constexpr u32 mvar_stored_registers = 4; // a property's stored value: 16 floats
// The limit for writes from a caller's value: the property's own register count then decides, so
// the caller's data must cover all of its registers.
constexpr u32 mvar_any_registers = 0xFFFFFFFFu;

using Pass = MaterialVariant::Pass;

// Copies what a pass reads of a set's entry: the pipeline state takes the program from the shader
// cache, so the code stays behind, and the name would point into the set's name table.
const rhi::ShaderSet::Shader* mvar_keep_entry(rhi::ShaderSet::Shader& own, const rhi::ShaderSet::Shader& entry)
{
    own.kind = entry.kind;
    own.buffers = entry.buffers;
    own.props = entry.props;
    own.samplers = entry.samplers;
    own.layout = entry.layout;
    own.blend_count = entry.blend_count;
    for (u32 i = 0; i < rhi::ShaderSet::MaxBlendTargets; ++i)
        own.blend[i] = entry.blend[i];
    // The list assignments above report nothing here, so a copy that ran out of memory is
    // recognised by a count that falls short of the entry's.
    const bool complete = own.buffers.count() == entry.buffers.count() && own.props.count() == entry.props.count() &&
                          own.samplers.count() == entry.samplers.count();
    if (!complete)
        log::error(mvar_channel, "no memory to copy shader-set entry \"%s\"\n",
                   entry.name != nullptr ? entry.name : "");
    // Null makes build_programs fail, so a pass never goes on with a partly copied entry.
    return complete ? &own : nullptr;
}

const rhi::ShaderSet::Shader* mvar_program(const Pass& p, u32 stage)
{
    // Null means that the pass was built from source; the helpers below then turn to mvar_source
    // for the same stage.
    return stage == rhi::stageVertex ? p.vprog : p.fprog;
}
const rhi::ShaderSource& mvar_source(const Pass& p, u32 stage)
{
    return stage == rhi::stageVertex ? p.vsrc : p.fsrc;
}

const rhi::ShaderProp* mvar_props(const Pass& p, u32 stage, u32& count)
{
    if (const rhi::ShaderSet::Shader* s = mvar_program(p, stage)) {
        count = s->props.count();
        return s->props.data();
    }
    return mvar_source(p, stage).props(count);
}

// Const-buffer slots of a stage, at most the eight a packet carries.
u32 mvar_slot_count(const Pass& p, u32 stage)
{
    const rhi::ShaderSet::Shader* s = mvar_program(p, stage);
    // Since this is the common bound of the slot loops, a program with ten buffers has its first
    // eight bound and the other two left out.
    const u32 n = s != nullptr ? s->buffers.count() : mvar_source(p, stage).buffer_count();
    return n < MaterialVariant::MaxSlots ? n : MaterialVariant::MaxSlots;
}

u32 mvar_slot_scope(const Pass& p, u32 stage, u32 slot)
{
    if (const rhi::ShaderSet::Shader* s = mvar_program(p, stage))
        return slot < s->buffers.count() ? s->buffers[slot].scope : rhi::ShaderProp::scopeGlobal;
    return mvar_source(p, stage).buffer_scope(slot);
}

// The first property of a stage with that name hash, or null.
const rhi::ShaderProp* mvar_find_prop(const Pass& p, u32 stage, u32 name_id)
{
    // The result points at the property inside the pass's own list; build_state compares that
    // address to tell the first property of a name from later ones.
    u32 n = 0;
    const rhi::ShaderProp* props = mvar_props(p, stage, n);
    for (u32 i = 0; i < n; ++i)
        if (props[i].name.id() == name_id)
            return &props[i];
    return nullptr;
}

// Writes a value by kind: floats 1-3 into one register's components, kinds 3 and 4 as whole
// registers, at most max_registers of them. The buffer refuses what passes its end.
// A packet whose per-draw buffer could not be had writes nothing (it draws nothing either).
bool mvar_write(u32 kind, rhi::Handle cb, u32 reg, u32 comp, const void* data, u32 max_registers)
{
    // This one test lets callers pass on the result of a failed buffer look-up without checking it
    // themselves.
    if (cb == rhi::InvalidHandle || data == nullptr)
        return false;
    // The floats are copied out first, so the caller's value may lie at any alignment; exactly 4,
    // 8 or 12 bytes of it are read.
    f32 f[3];
    switch (kind) {
    case 0: std::memcpy(f, data, 4); return rhi::set_const_float(cb, reg, comp, f[0]);
    case 1: std::memcpy(f, data, 8); return rhi::set_const_float2(cb, reg, comp, f);
    case 2: std::memcpy(f, data, 12); return rhi::set_const_float3(cb, reg, comp, f);
    case 3:
    // For these kinds comp is the number of registers, not a component. With comp 6, a stored
    // value writes 4 registers and a caller's value writes all 6.
    case 4: return rhi::update_const_buffer(cb, reg, comp < max_registers ? comp : max_registers, data);
    default: return false;
    }
}

bool mvar_write_prop(const rhi::ShaderProp& p, rhi::Handle cb, const void* data, u32 max_registers)
{
    return mvar_write(p.type, cb, p.reg, p.comp, data, max_registers);
}

// The packet's buffer of a stage's slot, or InvalidHandle.
rhi::Handle mvar_packet_buffer(const rhi::Packet& packet, u32 stage, u32 slot)
{
    // The slot is checked against both the packet's count and the size of its array, so a slot the
    // packet was not filled for gives InvalidHandle, which mvar_write turns away.
    if (stage == rhi::stageVertex)
        return slot < packet.vertex_const_buffer_count && slot < rhi::MaxPacketConstBuffers
                   ? packet.vertex_const_buffers[slot]
                   : rhi::InvalidHandle;
    return slot < packet.fragment_const_buffer_count && slot < rhi::MaxPacketConstBuffers
               ? packet.fragment_const_buffers[slot]
               : rhi::InvalidHandle;
}

// A program name must name a cache file and fit the pipeline descriptor.
bool mvar_check_name(const char* kind, const Material::ProgramName& name, const Material& mat)
{
    if (!rhi::ShaderCache::is_safe_name(name.c_str())) {
        log::error(mvar_mat_channel, "%s name \"%s\" of material \"%s\" is not a safe program name\n", kind,
                   name.c_str(), mat.name());
        return false;
    }
    // A name of exactly the capacity still passes; only a longer one is refused.
    if (name.length() > core::FixedHString::capacity()) {
        log::error(mvar_mat_channel, "%s name \"%s\" of material \"%s\" is longer than %u characters\n", kind,
                   name.c_str(), mat.name(), core::FixedHString::capacity());
        return false;
    }
    return true;
}

// Puts generated code into the shader cache under the program name. Our GL backend's program
// form is its code with the register counts of the generated buffers (the form its cache
// compiler makes from engine-language source), entered into the cache's table; other
// platforms hand the code to the cache's build.
bool mvar_store_program(u32 kind, const char* name, const Array<char>& code, const rhi::ShaderSource& source)
{
    if (rhi::platform_code() != rhi::platformLinuxGl45) {
        rhi::ShaderCache::build(kind, name, code.c_str());
        return true;
    }
    const u32 buffers = source.buffer_count();
    // The tables below have MaxSlots entries, so a larger count is refused here, where the slot
    // loops elsewhere merely stop at the limit.
    if (buffers > MaterialVariant::MaxSlots) {
        log::error(mvar_mat_channel, "program \"%s\" uses %u const buffers, at most %u fit\n", name, buffers,
                   MaterialVariant::MaxSlots);
        return false;
    }
    u8 registers[MaterialVariant::MaxSlots] = {};
    for (u32 i = 0; i < buffers; ++i) {
        const u32 n = source.buffer(i)->reg_count;
        // Each count is stored in one byte, in which 256 would turn into 0.
        if (n > 255) {
            log::error(mvar_mat_channel, "const buffer %u of \"%s\" has %u registers, at most 255 fit\n", i, name, n);
            return false;
        }
        registers[i] = u8(n);
    }
    // An array of 101 characters gives 100 bytes of code, and an empty array gives 0 instead of
    // wrapping round.
    const u32 size = code.count() > 0 ? code.count() - 1 : 0; // without the terminator
    Array<u8> binary(mem::tmp_mem());
    const u8 size_bytes[4] = {u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    const u8 slots[MaterialVariant::MaxSlots * 2] = {};
    // The parts are the platform signature, the code size, the code, a zeroed table of two bytes
    // per slot and the register counts. With eight slots, 100 bytes of code make 4 + 4 + 100 + 16
    // + 8 = 132 bytes.
    if (!binary.reserve(4 + 4 + size + sizeof(slots) + sizeof(registers)) ||
        binary.append(4, reinterpret_cast<const u8*>(rhi::platform_signature())) < 0 ||
        binary.append(4, size_bytes) < 0 ||
        (size > 0 && binary.append(size, reinterpret_cast<const u8*>(code.data())) < 0) ||
        binary.append(sizeof(slots), slots) < 0 || binary.append(sizeof(registers), registers) < 0)
        return false;
    return rhi::ShaderCache::store(kind, name, binary.data(), binary.count());
}

} // namespace

// ---- passes --------------------------------------------------------------------------------------------------

const MaterialVariant::CBufferBinding* MaterialVariant::BindingList::find(u32 slot) const
{
    // A slot appears at most once in a list, as build_state visits each slot once. Null means that
    // the slot has another scope or was not bound.
    for (u32 i = 0; i < count; ++i)
        if (entry[i].slot == slot)
            return &entry[i];
    return nullptr;
}

MaterialVariant::Pass::Pass() : globals(mem::tmp_mem()) {}

MaterialVariant::Pass::~Pass()
{
    // The pass owns its Global and Shared buffers, so packets and GlobalRef entries that hold
    // these handles must not be used after it. Unique buffers are in none of these lists;
    // release_packet frees them.
    for (const BindingList* list : {&vglobal, &fglobal, &vshared, &fshared})
        for (u32 i = 0; i < list->count; ++i)
            if (list->entry[i].buf != rhi::InvalidHandle)
                rhi::destroy_const_buffer(list->entry[i].buf);
}

// ---- building ------------------------------------------------------------------------------------------------

bool MaterialVariant::init(Material* material, Signature signature)
{
    if (material == nullptr)
        return false;
    const MaterialDef& def = material->definition();
    if (!_rpass.allocate(def.pass.count())) {
        log::error(mvar_channel, "no memory for the %u passes of material \"%s\"\n", def.pass.count(),
                   material->name());
        return false;
    }
    // Every pass's programs first: a signature that cannot be built then makes no pipeline
    // state, which would outlive the failed variant.
    for (u32 phase = 0; phase < 2; ++phase) {
        // With three passes the order is programs 0, 1, 2 and then states 0, 1, 2. The first
        // failure in either phase ends the whole variant.
        for (u32 i = 0; i < _rpass.count(); ++i) {
            const bool ok = phase == 0 ? build_programs(_rpass[i], *material, i, signature)
                                       : build_state(_rpass[i], *material, i, signature);
            if (ok)
                continue;
            Material::SignatureText text;
            material->signature_text(signature, text);
            log::error(mvar_channel, "failed to construct \"%s\"-pass of material \"%s\", signature : %s\n",
                       def.pass[i].uid.c_str(), material->name(), text.c_str());
            if (Material::_messages != nullptr)
                Material::_messages->add_error("failed to construct \"%s\"-pass of material \"%s\", signature : %s\n",
                                               def.pass[i].uid.c_str(), material->name(), text.c_str());
            return false;
        }
    }
    // Set only after every pass has succeeded, so a variant that failed to build has no material
    // from here and signature_text() gives it an empty text.
    _material = material;
    // The stored copy is cut to MaxSignature values, while the passes above were built with the
    // signature as it was given.
    _signature_count = signature.count < MaxSignature ? signature.count : MaxSignature;
    if (_signature_count > 0)
        std::memcpy(_signature, signature.values, _signature_count * sizeof(u32));
    return true;
}

bool MaterialVariant::build_programs(Pass& pass, const Material& mat, u32 pass_i, Signature signature)
{
    const MaterialDef::Pass& dp = mat.definition().pass[pass_i];
    pass.name = dp.uid;
    Material::ProgramName vname, fname;
    mat.program_name(dp.vprog_src.c_str(), signature, vname);
    mat.program_name(dp.fprog_src.c_str(), signature, fname);
    // Both names are checked before either result is acted on, so two bad names are both logged in
    // one attempt.
    const bool names_ok = mvar_check_name("vprog", vname, mat);
    if (!mvar_check_name("fprog", fname, mat) || !names_ok)
        return false;

    // Most materials have no set: the look-up goes to the class's pool, which stays silent on a miss.
    const auto* set = static_cast<const rhi::ShaderSet*>(rhi::shader_set_pool().get_by_id(mat.definition().uid.id()));
    // A set found for the material is final: if it lacks either program the pass fails, with no
    // attempt to build from source. Both look-ups run first, so each missing program gets its own
    // log line.
    if (set != nullptr) {
        const rhi::ShaderSet::Shader* vs = set->find_in_set(rhi::programVertex, vname.c_str());
        const rhi::ShaderSet::Shader* fs = set->find_in_set(rhi::programFragment, fname.c_str());
        if (vs == nullptr)
            log::error(mvar_mat_channel, "vprog \"%s\" not found in shader-set \"%s\"\n", vname.c_str(), mat.name());
        if (fs == nullptr)
            log::error(mvar_mat_channel, "fprog \"%s\" not found in shader-set \"%s\"\n", fname.c_str(), mat.name());
        if (vs == nullptr || fs == nullptr)
            return false;
        pass.vprog = mvar_keep_entry(pass.vset, *vs);
        pass.fprog = mvar_keep_entry(pass.fset, *fs);
        return pass.vprog != nullptr && pass.fprog != nullptr;
    }

    // The fragment stage is built even when the vertex stage has failed, so one attempt reports
    // the errors of both.
    const bool vs_ok = build_stage_source(pass, rhi::stageVertex, mat, pass_i, signature);
    const bool fs_ok = build_stage_source(pass, rhi::stageFragment, mat, pass_i, signature);
    core::MessageList* messages = Material::_messages;
    if (!vs_ok || !fs_ok) {
        if (messages != nullptr && !vs_ok)
            messages->add_error("failed to build vertex-prog\n");
        if (messages != nullptr && !fs_ok)
            messages->add_error("failed to build fragment-prog\n");
        return false;
    }
    // These settings are not tied to this pass, so they are taken back after generation whether it
    // succeeded or not. A return added between here and the reset would leave the list installed.
    rhi::ShaderSource::set_messages(messages);
    sl::set_message_list(messages);
    const u32 target = rhi::ShaderSource::target_for_platform(rhi::platform_code());
    Array<char> code(mem::tmp_mem());
    // Both stages generate into the same array, so the vertex code has to be stored before the
    // fragment stage starts. A failed vertex stage does not stop the fragment stage.
    const bool vs_code =
        pass.vsrc.generate(target, code) && mvar_store_program(rhi::programVertex, vname.c_str(), code, pass.vsrc);
    const bool fs_code =
        pass.fsrc.generate(target, code) && mvar_store_program(rhi::programFragment, fname.c_str(), code, pass.fsrc);
    rhi::ShaderSource::set_messages(nullptr);
    sl::set_message_list(nullptr);
    return vs_code && fs_code;
}

bool MaterialVariant::build_stage_source(Pass& pass, u32 stage, const Material& mat, u32 pass_i, Signature signature)
{
    const MaterialDef& def = mat.definition();
    const char* path =
        stage == rhi::stageVertex ? def.pass[pass_i].vprog_src.c_str() : def.pass[pass_i].fprog_src.c_str();
    rhi::ShaderSource& target = stage == rhi::stageVertex ? pass.vsrc : pass.fsrc;
    core::MessageList* messages = Material::_messages;
    TARNEL_ASSERT(signature.count == def.pin.count());
    // The values are read by pin index below, so a signature of another length would pair values
    // with the wrong pins or run past its end.
    if (signature.count != def.pin.count())
        return false;

    // (name, value) pairs: every value of a pin numbered from 1, then the pin set to its choice.
    Array<ShortName> defines(mem::tmp_mem());
    // For a pin LIGHT with the values OFF and ON, and ON chosen, the pairs are (OFF, 1), (ON, 2),
    // (LIGHT, ON). LIGHT thus names a value whose number is already in the list.
    for (u32 k = 0; k < def.pin.count(); ++k) {
        const MaterialDef::Pin& pin = def.pin[k];
        for (u32 j = 0; j < pin.value.count(); ++j) {
            char number[16];
            std::snprintf(number, sizeof(number), "%u", j + 1);
            if (defines.push_back(pin.value[j].define, 8) < 0 || defines.push_back(ShortName(number), 8) < 0)
                return false;
        }
        // The signature carries hashes, so the value's text has to be found among the pin's
        // declared values.
        const MaterialDef::Value* chosen = mat.find_value(k, signature.values[k]);
        // An unknown hash has no text to show, so the message lists the valid values with their
        // hashes for comparison.
        if (chosen == nullptr) {
            if (messages != nullptr) {
                messages->add_error("unknown value \"%s\" for pin \"%s\"\n", "<hashed>", pin.uid.c_str());
                messages->add_info("  valid values are:\n");
                for (const MaterialDef::Value& v : pin.value)
                    messages->add_info("    \"%s\" (%08X)\n", v.define.c_str(), v.define.id());
            }
            return false;
        }
        if (defines.push_back(pin.uid, 8) < 0 || defines.push_back(chosen->define, 8) < 0)
            return false;
    }

    rhi::ShaderSource::set_messages(messages);
    const bool ok = target.load(stage, defines.data(), defines.count(), path);
    rhi::ShaderSource::set_messages(nullptr);
    if (!ok && messages != nullptr) {
        // The file is looked for only after loading has failed, to put the more exact reason ahead
        // of the general message.
        if (!io::FileSystem::get(0)->exists(path))
            messages->add_error("file \"%s\" doesn't exist\n", path);
        messages->add_error("failed to construct shader-src from \"%s\"\n", path);
    }
    return ok;
}

bool MaterialVariant::build_state(Pass& pass, const Material& mat, u32 pass_i, Signature signature)
{
    const MaterialDef::Pass& dp = mat.definition().pass[pass_i];
    // The names are worked out again from the same sources and signature as in build_programs,
    // because the pipeline state has to ask the cache for the very names the programs were stored
    // under.
    Material::ProgramName vname, fname;
    mat.program_name(dp.vprog_src.c_str(), signature, vname);
    mat.program_name(dp.fprog_src.c_str(), signature, fname);

    rhi::PipelineDesc desc;
    desc.vertex_layout = pass.vprog != nullptr ? pass.vprog->layout : pass.vsrc.layout();
    desc.vertex_program = vname.c_str();
    desc.fragment_program = fname.c_str();
    if (pass.fprog != nullptr) {
        // Targets beyond the program's blend_count keep what the descriptor starts with; the
        // source path fills all four.
        for (u32 t = 0; t < pass.fprog->blend_count && t < 4; ++t)
            desc.render_state.target[t] = pass.fprog->blend[t];
    } else {
        for (u32 t = 0; t < 4; ++t)
            desc.render_state.target[t] = pass.fsrc.blend_state()[t];
    }
    // The state comes before the constant buffers because each of them is created from it, by slot
    // number.
    pass.pipeline_state = rhi::create_pipeline_state(desc);
    // Only the first render target decides whether the pass counts as blended; blending on the
    // others alone does not set the flag.
    pass.flags = u8((desc.render_state.target[0].blend_enabled() ? passBlended : 0) |
                    (dp.options.wireframe ? passWireframe : 0));
    if (pass.pipeline_state == rhi::InvalidHandle)
        return false;

    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        BindingList& globals = stage == rhi::stageVertex ? pass.vglobal : pass.fglobal;
        BindingList& shared = stage == rhi::stageVertex ? pass.vshared : pass.fshared;
        // Slots of any other scope get no buffer here; fill_packet makes the Unique ones for each
        // packet.
        for (u32 s = 0, n = mvar_slot_count(pass, stage); s < n; ++s) {
            const u32 scope = mvar_slot_scope(pass, stage, s);
            if (scope != rhi::ShaderProp::scopeGlobal && scope != rhi::ShaderProp::scopeShared)
                continue;
            const rhi::Handle cb = stage == rhi::stageVertex
                                       ? rhi::create_vertex_const_buffer(pass.pipeline_state, s)
                                       : rhi::create_fragment_const_buffer(pass.pipeline_state, s);
            if (cb == rhi::InvalidHandle) {
                log::error(mvar_channel, "no %s const-buffer#%u for pass \"%s\" of material \"%s\"\n",
                           rhi::scope_name(scope), s, dp.uid.c_str(), mat.name());
                // Buffers made so far are already in the pass's lists, so the pass's destructor
                // frees them after this failure.
                return false;
            }
            BindingList& list = scope == rhi::ShaderProp::scopeGlobal ? globals : shared;
            list.entry[list.count++] = {s, cb};
        }
        u32 n = 0;
        const rhi::ShaderProp* props = mvar_props(pass, stage, n);
        for (u32 i = 0; i < n; ++i) {
            const rhi::ShaderProp& p = props[i];
            // A Shared property gets its declared value here and keeps it until set_variant_param
            // writes another. Unique ones match neither branch; upload writes them into each
            // packet.
            if (p.scope == rhi::ShaderProp::scopeShared) {
                const CBufferBinding* b = shared.find(p.buffer);
                TARNEL_ASSERT_MSG(b != nullptr, "cb != rhi::InvalidHandle");
                if (b != nullptr)
                    mvar_write_prop(p, b->buf, p.value, mvar_stored_registers);
            } else if (p.scope == rhi::ShaderProp::scopeGlobal && mvar_find_prop(pass, stage, p.name.id()) == &p) {
                // Only the first property of a name within a stage gets here, so a repeated name
                // neither overwrites its value nor gains a second GlobalRef.
                if (const CBufferBinding* b = globals.find(p.buffer)) {
                    // The declared value until the frame sets one: a Global that a frame leaves
                    // alone (the shadow constants with shadows off) reads what the program says.
                    if (!rhi::const_buffers_left_unset())
                        mvar_write_prop(p, b->buf, p.value, mvar_stored_registers);
                    // The reference is recorded even when the declared value was not written, so
                    // the property can still be set by name later.
                    if (pass.globals.push_back({p.name.id(), stage, p.type, p.reg, p.comp, b->buf}, 8) < 0)
                        return false;
                }
            }
        }
    }
    // Sorting puts a name's entries side by side for the binary search in set_pass_global_param.
    // Entries (9, fragment), (4, vertex), (9, vertex) become (4, vertex), (9, vertex), (9,
    // fragment).
    std::sort(pass.globals.begin(), pass.globals.end(), [](const GlobalRef& a, const GlobalRef& b) {
        return a.name_id != b.name_id ? a.name_id < b.name_id : a.stage < b.stage;
    });
    return true;
}

// ---- access --------------------------------------------------------------------------------------------------

MaterialVariant::Pass* MaterialVariant::pass(u32 pass_i)
{
    // An index out of range is reported and answered with null, so a caller with an unchecked
    // index has to test the result.
    if (pass_i >= _rpass.count()) {
        core::report_assertion("pass_i < _rpass.count()", "", __FILE__, __LINE__, false);
        return nullptr;
    }
    return &_rpass[pass_i];
}

MaterialVariant::Pass* MaterialVariant::find_pass(const ShortName& name)
{
    // Names are compared by hash and the first match is returned. A miss logs a warning on each
    // call, so this is no silent test for a pass's presence.
    for (Pass& p : _rpass)
        if (p.name.id() == name.id())
            return &p;
    log::warning(mvar_mat_channel, "unknown pass \"%s\" in variant\n", name.c_str());
    return nullptr;
}

void MaterialVariant::signature_text(Material::SignatureText& out) const
{
    // Without a material, as before a successful init(), the text is emptied so that no old
    // content of out remains.
    if (_material != nullptr)
        _material->signature_text(signature(), out);
    else
        out.clear();
}

const rhi::ShaderProp* MaterialVariant::vertex_properties(const Pass& pass, u32& count) const
{
    return mvar_props(pass, rhi::stageVertex, count);
}

const rhi::ShaderProp* MaterialVariant::fragment_properties(const Pass& pass, u32& count) const
{
    return mvar_props(pass, rhi::stageFragment, count);
}

const rhi::ShaderSource::Sampler* MaterialVariant::fragment_samplers(const Pass& pass, u32& count) const
{
    // Follows the same choice as the stage helpers: the kept set entry if there is one, else the
    // generated source.
    if (pass.fprog != nullptr) {
        count = pass.fprog->samplers.count();
        return pass.fprog->samplers.data();
    }
    return pass.fsrc.samplers(count);
}

u32 MaterialVariant::vertex_cbuffer_count(const Pass& pass) const
{
    return mvar_slot_count(pass, rhi::stageVertex);
}

u32 MaterialVariant::fragment_cbuffer_count(const Pass& pass) const
{
    return mvar_slot_count(pass, rhi::stageFragment);
}

// ---- packets and parameters ----------------------------------------------------------------------------------

void MaterialVariant::fill_packet(const Pass& pass, rhi::Packet& packet) const
{
    packet.pipeline_state = pass.pipeline_state;
    // Flags are only added, never cleared, so bits from an earlier fill or from the caller stay in
    // the packet.
    if (pass.flags & passBlended)
        packet.flags |= 1u;
    if (pass.flags & passWireframe)
        packet.flags |= rhi::packetWireframe;
    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        const bool vertex = stage == rhi::stageVertex;
        const BindingList& globals = vertex ? pass.vglobal : pass.fglobal;
        const BindingList& shared = vertex ? pass.vshared : pass.fshared;
        rhi::Handle* slots = vertex ? packet.vertex_const_buffers : packet.fragment_const_buffers;
        const u32 n = mvar_slot_count(pass, stage);
        (vertex ? packet.vertex_const_buffer_count : packet.fragment_const_buffer_count) = n;
        for (u32 s = 0; s < n; ++s) {
            const u32 scope = mvar_slot_scope(pass, stage, s);
            if (scope == rhi::ShaderProp::scopeUnique) {
                // Per-draw values: a block of the packet's own, no device buffer (rhi_ConstBuffer.h).
                // Without it the packet draws nothing rather than with another draw's values.
                slots[s] = rhi::create_stage_draw_const_buffer(pass.pipeline_state, stage, s);
                if (slots[s] == rhi::InvalidHandle)
                    packet.flags |= rhi::packetIncomplete;
                continue;
            }
            // These handles are borrowed from the pass: all packets filled from it share the
            // buffers, and a later write to one is seen by each of them.
            const CBufferBinding* b = (scope == rhi::ShaderProp::scopeGlobal ? globals : shared).find(s);
            TARNEL_ASSERT_MSG(b != nullptr && rhi::IsValidHandle(b->buf), "rhi::IsValidHandle(b->buf)");
            slots[s] = b != nullptr ? b->buf : rhi::InvalidHandle;
        }
    }
}

void MaterialVariant::release_packet(const Pass& pass, rhi::Packet& packet) const
{
    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        const bool vertex = stage == rhi::stageVertex;
        rhi::Handle* slots = vertex ? packet.vertex_const_buffers : packet.fragment_const_buffers;
        const u32 count = vertex ? packet.vertex_const_buffer_count : packet.fragment_const_buffer_count;
        // Bounded by the packet's own count as well, so slots it was never filled with are not
        // touched. The pass must be the one that filled it, since its scopes tell which handles
        // the packet owns.
        for (u32 s = 0, n = mvar_slot_count(pass, stage); s < n && s < count; ++s) {
            if (mvar_slot_scope(pass, stage, s) != rhi::ShaderProp::scopeUnique || slots[s] == rhi::InvalidHandle)
                continue;
            rhi::destroy_const_buffer(slots[s]);
            // Clearing the handle makes a second release of the same packet pass over the slot.
            slots[s] = rhi::InvalidHandle;
        }
    }
}

void MaterialVariant::upload(const Pass& pass, rhi::Packet& packet) const
{
    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        u32 n = 0;
        const rhi::ShaderProp* props = mvar_props(pass, stage, n);
        for (u32 i = 0; i < n; ++i) {
            const rhi::ShaderProp& p = props[i];
            // An array's stored value holds only its first registers: it is left to the user.
            if (p.scope != rhi::ShaderProp::scopeUnique || p.big_array)
                continue;
            // A slot without a buffer is skipped, as when fill_packet could not create one.
            // Otherwise the declared value replaces what the buffer held, so set_param calls have
            // to come after this.
            const rhi::Handle cb = mvar_packet_buffer(packet, stage, p.buffer);
            if (cb != rhi::InvalidHandle)
                mvar_write_prop(p, cb, p.value, mvar_stored_registers);
        }
    }
}

bool MaterialVariant::set_param(const Pass& pass, const char* name, const void* value, rhi::Packet& packet) const
{
    if (name == nullptr)
        return false;
    // The name is hashed once and looked up in both stages, so one call serves a parameter that
    // the vertex and fragment programs both declare.
    const u32 id = ShortName(name).id();
    bool found = false;
    for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
        const rhi::ShaderProp* p = mvar_find_prop(pass, stage, id);
        if (p == nullptr)
            continue;
        if (p->scope != rhi::ShaderProp::scopeUnique) {
            // Only the packet's own buffers take per-draw values: this stage wrote nothing.
            log::print("%s(%p) \"%s\"\n", "uid.c_str() = ", static_cast<const void*>(name), name);
            core::report_assertion("p->scope == rhi::ShaderProp::scopeUnique", "", __FILE__, __LINE__, false);
            // Goes on to the next stage, because the same name may be Unique there and still take
            // the value.
            continue;
        }
        mvar_write_prop(*p, mvar_packet_buffer(packet, stage, p->buffer), value, mvar_any_registers);
        // Records that a stage declares the parameter as Unique, whatever the write itself
        // answered.
        found = true;
    }
    return found;
}

bool MaterialVariant::set_pass_global_param(const Pass& pass, u32 name_id, const void* value) const
{
    // The pass's Global properties are sorted by name hash, one entry per stage and name.
    const GlobalRef* first = pass.globals.begin();
    const GlobalRef* last = pass.globals.end();
    // Finds the first entry whose hash is not below name_id. The loop then runs over equal hashes
    // only, at most one per stage, and does not run at all for an unknown name.
    first = std::lower_bound(first, last, name_id, [](const GlobalRef& g, u32 id) { return g.name_id < id; });
    bool found = false;
    for (; first != last && first->name_id == name_id; ++first) {
        mvar_write(first->kind, first->buf, first->reg, first->comp, value, mvar_any_registers);
        found = true;
    }
    return found;
}

void MaterialVariant::write_global(const GlobalRef& ref, const void* value)
{
    // Skips the look-up for a caller that already holds the reference; its buffer handle is good
    // only as long as the pass it came from.
    mvar_write(ref.kind, ref.buf, ref.reg, ref.comp, value, mvar_any_registers);
}

bool MaterialVariant::set_global_param(u32 name_id, const void* value) const
{
    bool all = true;
    // The call stands to the left of the && so that it runs for every pass, even after one that
    // lacks the name. The result is true only if all passes have it, and also when there are no
    // passes.
    for (const Pass& p : _rpass)
        all = set_pass_global_param(p, name_id, value) && all;
    return all;
}

bool MaterialVariant::set_variant_param(const char* name, const void* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    const u32 id = ShortName(name).id();
    bool all = true;
    for (const Pass& pass : _rpass) {
        bool found = false;
        for (u32 stage = rhi::stageVertex; stage <= rhi::stageFragment; ++stage) {
            // A property of another scope is passed over without a report, unlike in set_param;
            // the pass then counts as not having it unless the other stage has it as Shared.
            const rhi::ShaderProp* p = mvar_find_prop(pass, stage, id);
            if (p == nullptr || p->scope != rhi::ShaderProp::scopeShared)
                continue;
            const CBufferBinding* b = (stage == rhi::stageVertex ? pass.vshared : pass.fshared).find(p->buffer);
            // The write comes before the ||, so the second stage is written even when the first
            // has already succeeded. The value stays in the pass's buffer and applies to every
            // packet that uses it.
            if (b != nullptr)
                found = mvar_write_prop(*p, b->buf, value, mvar_any_registers) || found;
        }
        // If only the first of two passes has the parameter, that pass is written and the result
        // is still false; false does not mean that nothing changed.
        all = found && all;
    }
    return all;
}

} // namespace tarnel::viz3
