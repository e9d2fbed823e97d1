// Material sets: package resources of the class "MaterialSet3" (data version 10) that carry
// material definition records and preset records; adding a set puts its materials into the
// material table and its presets into the global preset registry. Also the registry itself.
//
// Contract: stream_in checks every record size against the stream before allocating and
// refuses a short record. A set is added at most once for its life: a set whose register flag
// is set adds itself when streamed in, and load then leaves it alone (a stream-in again adds it
// again, as a new set of records). Added materials replace table entries of their name; a
// preset key already taken keeps the first preset ("already exists"). After every load and
// every self-adding stream-in all registered presets are resolved. A preset of a set added again
// after a re-load is re-read in place from the set's new record instead of being refused. The registry (64 buckets,
// key: material-name hash low, preset-name hash high) only grows; its presets live until the
// process ends. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::viz3 {

class MaterialPreset;

class MaterialSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "MaterialSet3";
    static constexpr u8 DataVersion = 10;

    struct Record {
        u32 size;
        u8* data;
    };

    explicit MaterialSet(const char* name);
    ~MaterialSet() override;

    static MaterialSet* create(const char* name);

    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override;
    bool stream_in(io::InputStream* in);

    u32 material_record_count() const { return _materials.count(); }
    u32 preset_record_count() const { return _presets_rec.count(); }
    const Record& material_record(u32 i) const { return _materials[i]; }
    const Record& preset_record(u32 i) const { return _presets_rec[i]; }
    bool register_flag() const { return _register_flag != 0; }
    bool is_added() const { return _added; }

    static void register_class();
    static void unregister_class();
    // Loads the package when needed and adds every set of it not added yet, then links.
    static void load(const char* package);
    static void add_material(MaterialSet* mset);
    // The package of the loaded set of that id, or null (none loaded, or one a builder made).
    static const char* package_of_set(u32 set_id);
    static MaterialPreset* add_preset(io::InputStream* in);
    static void link_presets();
    static u64 preset_key(const ShortName& material, const ShortName& preset);
    static MaterialPreset* find_preset(const ShortName& material, const ShortName& preset);
    static u32 preset_count();
    // Destroys every registered preset, then every material (Material::destroy_all), for a
    // process whose device goes away while it goes on (a test between cases); no set, mesh or
    // renderable that still holds one may be used again.
    static void destroy_registered();

    static HashTab<MaterialPreset*, u64>& _presets();

private:
    void release_records(Array<Record>& list);
    // Adds the preset of a record of owner; a preset owner added before under the same key is
    // read again in place from the record (a re-loaded set), so holders of it see the new one.
    static MaterialPreset* add_own_preset(MaterialSet* owner, const Record& r, Array<MaterialPreset*>& previous);
    // Registers a streamed preset; refused (and deleted) when its key is taken.
    static MaterialPreset* insert_preset(MaterialPreset* p);

    u32 _register_flag = 0;
    bool _added = false;
    Array<Record> _materials;
    Array<Record> _presets_rec;
    Array<MaterialPreset*> _own_presets; // registered from this set's records
};

} // namespace tarnel::viz3
