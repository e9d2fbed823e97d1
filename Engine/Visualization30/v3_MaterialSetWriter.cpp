// Writers of material records, preset records and material sets.
#include "Engine/Visualization30/v3_MaterialSetWriter.h"

#include "Core/base/Name.h"
#include "Core/base/NameTable.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"

#include <cstring>

namespace tarnel::viz3 {

namespace {

// Serialises material definitions and preset descriptions into binary records and gathers such
// records into one payload. A record is built in memory first: its words go into a body while the
// names they refer to collect in a table, and the output stream is touched only once both are
// finished. The set writer keeps two growing blobs of length-prefixed records, one for materials
// and one for presets, and joins them when the payload is asked for. A material goes in before the
// presets that use it, unless the material table already knows it, because a preset is laid out by
// its material's pins.
const char* const msw_channel = "viz3.MaterialSet";

// Collects a record's body while its name table fills; the table goes in front.
struct MswRecord {
    NameTable names{mem::tmp_mem()};
    io::MemOutputStream body;
    // Once index() clears this it stays false, so the writers can go on adding names without
    // testing each one; finish() tests it once for the whole record.
    bool ok = true;

    // Null text is entered as the empty string. When the table is full the returned 0 is only a
    // placeholder: finish() then refuses the record, so that index never reaches the output.
    u32 index(const char* text)
    {
        const u32 i = names.add(text != nullptr ? text : "");
        if (i == NameTable::Full) {
            ok = false;
            return 0;
        }
        return i;
    }
    // A name reference: the hash, then the index.
    void ref(const char* text)
    {
        body.write_u32(core::hash_string(text != nullptr ? text : ""));
        body.write_u32(index(text));
    }
    bool finish(io::OutputStream* out)
    {
        // Nothing has gone to the stream up to here, so a record refused for a full table leaves
        // the stream as it was.
        if (!ok) {
            log::error(msw_channel, "name table of a record is full\n");
            return false;
        }
        // The expected size is the table plus the body; a short write of either makes the sum
        // differ and the result false. The stream may then hold part of a record.
        const u32 want = names.stream_size() + body.size();
        const u32 wrote = names.write(out) + (body.size() > 0 ? out->write(body.data(), body.size()) : 0u);
        return wrote == want;
    }
};

} // namespace

bool write_material_record(const MaterialDef& def, io::OutputStream* out)
{
    if (out == nullptr)
        return false;
    MswRecord r;
    r.body.write_u32(0);
    r.body.write_u32(r.index(def.uid.c_str()));
    r.body.write_u32(def.pass.count());
    // Each list is preceded by its count. A pass gives its uid as hash and index, but its two
    // source paths as an index alone.
    for (u32 i = 0; i < def.pass.count(); ++i) {
        const MaterialDef::Pass& p = def.pass[i];
        r.body.write_u32(p.uid.id());
        r.body.write_u32(r.index(p.uid.c_str()));
        r.body.write_u32(r.index(p.vprog_src.c_str()));
        r.body.write_u32(r.index(p.fprog_src.c_str()));
        r.body.write_u32(p.options.wireframe ? 4u : 0u);
    }
    r.body.write_u32(def.pin.count());
    for (u32 i = 0; i < def.pin.count(); ++i) {
        const MaterialDef::Pin& p = def.pin[i];
        r.body.write_u32(p.uid.id());
        r.body.write_u32(r.index(p.uid.c_str()));
        r.body.write_u32(r.index(p.display_name.c_str()));
        r.body.write_u32(p.def_value.id());
        r.body.write_u32(r.index(p.def_value.c_str()));
        // The count of a pin's values comes after its default and before the nested list, so pins
        // with different numbers of values can follow one another.
        r.body.write_u32(p.value.count());
        for (u32 j = 0; j < p.value.count(); ++j) {
            r.body.write_u32(p.value[j].define.id());
            r.body.write_u32(r.index(p.value[j].define.c_str()));
            r.body.write_u32(r.index(p.value[j].display_name.c_str()));
        }
    }
    return r.finish(out);
}

bool write_preset_record(const MaterialPresetDesc& desc, const MaterialDef& material, io::OutputStream* out)
{
    if (out == nullptr)
        return false;
    MswRecord r;
    r.ref(desc.uid.c_str());
    r.ref(desc.material_uid.c_str());
    r.ref(desc.base_uid.c_str());
    // The same limit n governs the value hashes and the pin uids below, so the two runs have equal
    // length even when the definition has more pins than a preset can hold.
    const u32 n =
        material.pin.count() < MaterialPreset::MaxSignature ? material.pin.count() : MaterialPreset::MaxSignature;
    r.body.write_u32(n);
    for (u32 k = 0; k < n; ++k) {
        const MaterialDef::Pin& pin = material.pin[k];
        // The default stands unless the description names this pin. With pins A and B and a
        // description that sets only B, the record gets the hash of A's default, then the hash of
        // B's given value.
        const char* value = pin.def_value.c_str();
        // The first entry for a pin wins if the description repeats it. An entry for a pin the
        // material lacks is matched by nothing and leaves no trace in the record.
        for (u32 e = 0; e < desc.signature.pin.count(); ++e)
            if (desc.signature.pin[e].uid.id() == pin.uid.id()) {
                value = desc.signature.pin[e].value.c_str();
                break;
            }
        r.body.write_u32(core::hash_string(value));
    }
    // The uids follow as a run of their own after all the value hashes, in the same pin order, so
    // the k-th uid belongs to the k-th hash.
    for (u32 k = 0; k < n; ++k)
        r.body.write_u32(material.pin[k].uid.id());

    r.body.write_u32(desc.property.count());
    for (u32 k = 0; k < desc.property.count(); ++k) {
        const MaterialPresetDesc::Property& p = desc.property[k];
        f32 v[MaterialPreset::MaxValues] = {};
        // Only the m components that were parsed are stored, with m ahead of them, so the length
        // of a property varies with its text.
        const u32 m = MaterialPreset::parse_value(p.value.c_str(), v, 8);
        r.ref(p.uid.c_str());
        r.ref(p.script.c_str());
        r.body.write_u32(0);
        r.body.write_u32(m);
        for (u32 c = 0; c < m; ++c)
            r.body.write_f32(v[c]);
    }
    r.body.write_u32(desc.param.count());
    for (u32 j = 0; j < desc.param.count(); ++j) {
        const MaterialPresetDesc::Param& p = desc.param[j];
        // Unlike a property, a param takes four floats whatever its text holds and stores no
        // count; components that parsing does not fill stay zero.
        f32 v[4] = {};
        MaterialPreset::parse_value(p.value.c_str(), v, 4);
        r.ref(p.uid.c_str());
        // The property is referred to by hash alone, so this adds no entry to the name table.
        r.body.write_u32(core::hash_string(p.property_uid.c_str()));
        for (f32 f : v)
            r.body.write_f32(f);
    }
    r.body.write_u32(desc.texture.count());
    for (u32 t = 0; t < desc.texture.count(); ++t) {
        const MaterialPresetDesc::Texture& tx = desc.texture[t];
        r.ref(tx.sampler_uid.c_str());
        r.ref(tx.resource_uid.c_str());
        r.body.write_u32(tx.is_srgb ? 1u : 0u);
        // The four modes are cut to one byte each and together take one word, which keeps the
        // float after them at a multiple of four bytes within the body.
        r.body.write_u8(u8(tx.addr_mode_horz.value()));
        r.body.write_u8(u8(tx.addr_mode_vert.value()));
        r.body.write_u8(u8(tx.tex_filter.value()));
        r.body.write_u8(u8(tx.mip_filter.value()));
        r.body.write_f32(tx.lod_bias);
    }
    r.body.write_u8(desc.options.depth_test_enabled ? 1 : 0);
    r.body.write_u8(desc.options.depth_write_enabled ? 1 : 0);
    r.body.write_u8(desc.options.culling_disabled ? 1 : 0);
    // Brings the three option bytes up to four, so the body's length remains a multiple of four.
    r.body.write_u8(0);
    return r.finish(out);
}

// ---- sets ----------------------------------------------------------------------------------------------------

MaterialSetWriter::MaterialSetWriter() : _defs(mem::tmp_mem()), _materials(mem::tmp_mem()), _presets(mem::tmp_mem()) {}

bool MaterialSetWriter::append(Array<u8>& blob, u32& count, const void* bytes, u32 size)
{
    // The length goes in front, lowest byte first: a record of 300 bytes gets 44, 1, 0, 0.
    const u8 sz[4] = {u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    // The blob grows by half its size at least, so that many records cost no quadratic copying.
    const u32 step = blob.count() / 2 > 256 ? blob.count() / 2 : 256;
    // An empty record is still a record: its prefix of zero is stored and counted, and bytes is
    // not looked at. The step is 256 for a small blob and 500 for one of 1000 bytes.
    if (blob.append(4, sz, step) < 0 || (size > 0 && blob.append(size, static_cast<const u8*>(bytes), step) < 0)) {
        log::error(msw_channel, "no memory for a material-set record\n");
        return false;
    }
    ++count;
    return true;
}

// The bytes are not examined and no definition is kept, so add_preset() cannot find a material
// that came in only this way unless the material table has it.
bool MaterialSetWriter::add_raw_material(const void* bytes, u32 size)
{
    return append(_materials, _material_count, bytes, size);
}

bool MaterialSetWriter::add_raw_preset(const void* bytes, u32 size)
{
    return append(_presets, _preset_count, bytes, size);
}

bool MaterialSetWriter::add_material(const MaterialDef& def)
{
    io::MemOutputStream out;
    // The record is made before the definition is kept, so a definition that cannot be written is
    // not offered to later presets.
    if (!write_material_record(def, &out) || _defs.push_back(def) < 0)
        return false;
    return add_raw_material(out.data(), out.size());
}

bool MaterialSetWriter::add_preset(const MaterialPresetDesc& desc)
{
    const MaterialDef* def = nullptr;
    // Stops at the first match, so of two added definitions with the same uid the earlier one
    // shapes the preset.
    for (u32 i = 0; i < _defs.count() && def == nullptr; ++i)
        if (_defs[i].uid.id() == desc.material_uid.id())
            def = &_defs[i];
    // Definitions added to this writer take precedence; the material table is asked only when none
    // of them matches.
    if (def == nullptr)
        if (const Material* m = Material::find(desc.material_uid))
            def = &m->definition();
    if (def == nullptr) {
        log::error(msw_channel, "preset \"%s\": unknown material \"%s\"\n", desc.uid.c_str(),
                   desc.material_uid.c_str());
        return false;
    }
    io::MemOutputStream out;
    if (!write_preset_record(desc, *def, &out))
        return false;
    return add_raw_preset(out.data(), out.size());
}

bool MaterialSetWriter::write(Array<u8>& payload) const
{
    payload.clear();
    // The payload is the register word, the material count, the material blob, the preset count
    // and the preset blob. With nothing added it is 12 bytes: three words and no records.
    const u32 words[2] = {_register ? 1u : 0u, _material_count};
    if (payload.append(8, reinterpret_cast<const u8*>(words)) < 0 ||
        (_materials.count() > 0 && payload.append(_materials.count(), _materials.data()) < 0) ||
        payload.append(4, reinterpret_cast<const u8*>(&_preset_count)) < 0 ||
        (_presets.count() > 0 && payload.append(_presets.count(), _presets.data()) < 0))
        return false;
    return true;
}

bool MaterialSetWriter::write_record(Array<u8>& record, u8 version) const
{
    Array<u8> payload(mem::tmp_mem());
    if (!write(payload))
        return false;
    rc::RecordHeader h;
    // The two sizes differ: size also counts the part of the header given by CountedSize, while
    // unpacked_size is the payload alone.
    h.size = rc::RecordHeader::CountedSize + payload.count();
    h.class_id = core::hash_string("MaterialSet3");
    h.data_version = version;
    h.unpacked_size = payload.count();
    u8 head[rc::RecordHeader::Size];
    h.store(head);
    // The caller's array is cleared only after the payload has been built, so a failure in write()
    // leaves its old content in place.
    record.clear();
    return record.append(sizeof(head), head) >= 0 &&
           (payload.count() == 0 || record.append(payload.count(), payload.data()) >= 0);
}

} // namespace tarnel::viz3
