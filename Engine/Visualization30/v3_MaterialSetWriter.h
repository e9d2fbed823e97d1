// Writers of the material-set records: a material record from a definition, a preset record
// from a preset description, and a whole "MaterialSet3" payload (or record) from both.
//
// Contract: what these write, MaterialDef::stream_in, MaterialPreset::stream_in and
// MaterialSet::stream_in read back. Names go into each record's own name table; name
// references carry core::hash_string of their text. A preset's signature is written per pin of
// its material's definition, in pin order: the hash of the description's value for that pin,
// else of the pin's default. Value texts are parsed as MaterialPreset::init does (a colour to
// four components, else up to eight numbers; params four); the record stores the parsed
// floats, no indirect flags and one pass block. The set writer finds a preset's material among
// the definitions added to it, else in the material table; a preset whose material is in
// neither is refused. Writers answer false, with a log line on "viz3.MaterialSet", for what does
// not fit (a full name table, no memory). One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/DynArray.h"
#include "Engine/Visualization30/v3_MaterialDef.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::viz3 {

struct MaterialPresetDesc;

bool write_material_record(const MaterialDef& def, io::OutputStream* out);
bool write_preset_record(const MaterialPresetDesc& desc, const MaterialDef& material, io::OutputStream* out);

class MaterialSetWriter {
public:
    MaterialSetWriter();

    // The register flag: the set adds itself when streamed in (off unless set).
    void set_register(bool on) { _register = on; }
    bool add_material(const MaterialDef& def);
    bool add_preset(const MaterialPresetDesc& desc);
    // Appends a record as it stands (for tests of the reader).
    bool add_raw_material(const void* bytes, u32 size);
    bool add_raw_preset(const void* bytes, u32 size);

    u32 material_count() const { return _material_count; }
    u32 preset_count() const { return _preset_count; }

    // The payload behind the 20-byte record header.
    bool write(Array<u8>& payload) const;
    // The whole record with its header, at the given data version.
    bool write_record(Array<u8>& record, u8 version = 10) const;

private:
    bool append(Array<u8>& blob, u32& count, const void* bytes, u32 size);

    bool _register = false;
    DynArray<MaterialDef> _defs;
    Array<u8> _materials;
    Array<u8> _presets;
    u32 _material_count = 0;
    u32 _preset_count = 0;
};

} // namespace tarnel::viz3
