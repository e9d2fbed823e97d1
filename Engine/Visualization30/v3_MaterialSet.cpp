// Material sets: the "MaterialSet3" record, adding sets to the material table and the preset
// registry, and preset lookups.
#include "Engine/Visualization30/v3_MaterialSet.h"

#include "Core/base/Lasting.h"
#include "Core/io/io_MemStream.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"

#include <cstring>
#include <new>

namespace tarnel::viz3 {

namespace {

// Reads a set's material and preset records into byte copies the set owns, then builds live
// objects from them. Materials go into the material table, presets into one registry shared by the
// whole process. stream_in only collects records unless the register flag is set; otherwise load
// passes the set to add_material. Resolving waits until a whole batch is registered, so presets
// that look each other up need no particular record order. Presets outlive their set, and
// _own_presets remembers which ones a re-loaded set may read again.
const char* const mset_channel = "viz3.MaterialSet";
const char* const mset_mat_channel = "viz3.Material";


// Stops at 0 because the subtraction is unsigned: with size 10 and position 12 it would otherwise
// wrap to about four billion and pass every size check.
u32 mset_left(io::InputStream* in)
{
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

} // namespace

HashTab<MaterialPreset*, u64>& MaterialSet::_presets()
{
    // Registered presets live until the process ends, so the registry is never torn down.
    struct Registry {
        HashTab<MaterialPreset*, u64> table{64, mem::tmp_mem()};
    };
    return lasting<Registry>().table;
}

MaterialSet::MaterialSet(const char* name)
    : rc::Resource(name), _materials(mem::tmp_mem()), _presets_rec(mem::tmp_mem()), _own_presets(mem::tmp_mem())
{}

// Only record bytes are freed here; presets built from them stay in the registry.
MaterialSet::~MaterialSet()
{
    unload();
    release_records(_presets_rec);
}

MaterialSet* MaterialSet::create(const char* name)
{
    return new (std::nothrow) MaterialSet(name);
}

// The bytes come from std_mem in stream_in and must go back there. The array holds bare pointers,
// so they are freed before it is cleared.
void MaterialSet::release_records(Array<Record>& list)
{
    for (u32 i = 0; i < list.count(); ++i)
        mem::std_mem()->free(list[i].data);
    list.clear();
}

// Drops the material records only. Preset records stay, which is why the destructor and stream_in
// release them separately, and _added keeps its value.
bool MaterialSet::unload()
{
    release_records(_materials);
    return true;
}

// After the header come the register flag, then twice a count followed by that many size-and-bytes
// records, materials first. A refusal midway leaves the records read so far in the lists, to be
// freed by the next successful header read or the destructor.
bool MaterialSet::stream_in(io::InputStream* in)
{
    if (in == nullptr || !rc::read_record_header(in, name.c_str(), DataVersion, mset_channel))
        return false;
    unload();
    release_records(_presets_rec);
    // Lets a re-loaded set be added again. _own_presets is left alone on purpose, since
    // add_material needs it to recognise the presets of the earlier add.
    _added = false;
    // The 8 bytes are the flag and the material count; the preset count is checked after the
    // material records.
    if (mset_left(in) < 8) {
        log::error(mset_channel, "\"%s\": record ends in its header\n", name.c_str());
        return false;
    }
    _register_flag = in->read_u32();
    for (Array<Record>* list : {&_materials, &_presets_rec}) {
        // With 100 bytes left, a count above 25 is refused before reserve can ask for memory on
        // the word of a damaged record.
        const u32 count = in->read_u32();
        // Every entry takes at least its size word.
        if (count > mset_left(in) / 4) {
            log::error(mset_channel, "\"%s\": %u records do not fit the %u bytes left\n", name.c_str(), count,
                       mset_left(in));
            return false;
        }
        if (!list->reserve(count))
            return false;
        for (u32 i = 0; i < count; ++i) {
            // A missing size word becomes the largest u32, which the next test refuses in any
            // case.
            const u32 size = mset_left(in) >= 4 ? in->read_u32() : 0xFFFFFFFFu;
            if (size > mset_left(in)) {
                log::error(mset_channel, "\"%s\": record #%u of %u bytes passes the end of the set\n", name.c_str(), i,
                           size);
                return false;
            }
            // An empty record still gets one byte, so a null pointer means only that the
            // allocation failed.
            Record r{size, static_cast<u8*>(mem::std_mem()->alloc(size > 0 ? size : 1))};
            if (r.data == nullptr)
                return false;
            // Until push_back succeeds the list does not own the bytes, so they are freed here.
            if (in->read(size, r.data) != size || list->push_back(r) < 0) {
                mem::std_mem()->free(r.data);
                return false;
            }
        }
        if (list == &_materials && mset_left(in) < 4) {
            log::error(mset_channel, "\"%s\": record ends before its preset count\n", name.c_str());
            return false;
        }
    }
    if (_register_flag != 0) {
        add_material(this);
        link_presets();
    }
    return true;
}

void MaterialSet::register_class()
{
    rc::ResourceClass<MaterialSet>::register_class();
}

void MaterialSet::unregister_class()
{
    rc::ResourceClass<MaterialSet>::unregister_class();
}

void MaterialSet::load(const char* package)
{
    if (package == nullptr)
        return;
    if (!rc::cache().is_package_loaded(package))
        rc::cache().load_package(package);
    static const ShortName class_name(ClassName);
    Array<rc::Resource*> sets(mem::tmp_mem());
    rc::cache().enumerate_package_resources(package, class_name, &sets);
    log::note(mset_mat_channel, "loading materials from \"%s\"\n", package);
    for (u32 i = 0; i < sets.count(); ++i)
        if (sets[i] != nullptr)
            add_material(static_cast<MaterialSet*>(sets[i]));
    // One pass after the last set, so a preset of the first set can find one from the last.
    link_presets();
}

void MaterialSet::add_material(MaterialSet* mset)
{
    TARNEL_ASSERT_MSG(mset != nullptr, "mset");
    // A set adds its materials and presets once: a second add would make every material again
    // and report every preset as existing.
    if (mset == nullptr || mset->_added)
        return;
    // Set before the loops, so a record that fails is not tried again by a later call; the
    // remaining records are still added.
    mset->_added = true;
    for (u32 i = 0; i < mset->_materials.count(); ++i) {
        const Record& r = mset->_materials[i];
        io::MemInputStream in(r.data, r.size);
        Material* m = Material::create();
        if (m != nullptr)
            m->set_origin_set(mset->id());
        // Material::add takes the material over. Any earlier failure in the chain, a failed create
        // included, falls through to destroy.
        if (m != nullptr && m->definition().stream_in(&in) && Material::add(m)) {
            log::note(mset_mat_channel, "added \"%s\"\n", m->name());
            continue;
        }
        Material::destroy(m);
        log::error(mset_mat_channel, "FAILED to load material from material-set \"%s\" #%u\n", mset->name.c_str(), i);
    }
    // Presets an earlier add of the set registered may be re-read once each; two records of one
    // add under the same key still keep the first.
    Array<MaterialPreset*> previous(std::move(mset->_own_presets));
    // previous now holds the old list; the member gets a fresh array before this add pushes into
    // it.
    mset->_own_presets = Array<MaterialPreset*>(mem::tmp_mem());
    for (u32 i = 0; i < mset->_presets_rec.count(); ++i)
        add_own_preset(mset, mset->_presets_rec[i], previous);
}

// An id of 0, an unregistered class, an unknown entry and an entry without package all answer
// null.
const char* MaterialSet::package_of_set(u32 set_id)
{
    static const ShortName class_name(ClassName);
    const rc::ResourcePool* pool = set_id != 0 ? rc::cache().find_class(class_name.id()) : nullptr;
    const rc::ResourcePool::Entry* entry = pool != nullptr ? pool->entry(set_id) : nullptr;
    if (entry == nullptr || entry->package == nullptr || std::strcmp(entry->package, rc::BuilderPackage) == 0)
        return nullptr;
    return entry->package;
}

// The key is known only after reading, so the record first goes into a new preset. If the key is
// held by a preset in previous, that object is read again and the new one dropped; otherwise
// insert_preset registers or refuses it.
MaterialPreset* MaterialSet::add_own_preset(MaterialSet* owner, const Record& r, Array<MaterialPreset*>& previous)
{
    MaterialPreset* p = new (std::nothrow) MaterialPreset();
    if (p == nullptr)
        return nullptr;
    io::MemInputStream in(r.data, r.size);
    if (!p->stream_in(&in)) {
        p->clear();
        delete p;
        return nullptr;
    }
    const u64 key = preset_key(p->material_uid(), p->uid());
    MaterialPreset* const* held = key != 0 ? _presets().find_value(key) : nullptr;
    MaterialPreset** stale = held != nullptr ? previous.find(*held) : nullptr;
    if (stale != nullptr && stale != previous.end()) {
        // The record read once already: reading it again into the held preset succeeds the same way.
        p->clear();
        delete p;
        // Emptying the entry in previous uses it up: a second record with this key in the same add
        // no longer matches and is refused as a duplicate.
        MaterialPreset* own = *held;
        *stale = nullptr;
        // Noted before the re-read, so the preset is recognised at the next re-load even if this
        // read fails.
        owner->_own_presets.push_back(own);
        // A preset is built once between clears, so the old state goes first. It stays unresolved
        // until link_presets runs.
        own->clear();
        io::MemInputStream again(r.data, r.size);
        if (!own->stream_in(&again))
            log::error(mset_mat_channel, "FAILED to re-load preset from material-set \"%s\"\n", owner->name.c_str());
        else
            log::note(mset_mat_channel, "re-loaded preset \"%s/%s\"\n", own->material_uid().c_str(),
                      own->uid().c_str());
        return own;
    }
    MaterialPreset* added = insert_preset(p);
    // A preset missing from this list stays registered, but a re-loaded set would then find its
    // key taken.
    if (added != nullptr && owner->_own_presets.push_back(added) < 0)
        log::error(mset_mat_channel, "no memory to note preset \"%s/%s\" of \"%s\"\n", added->material_uid().c_str(),
                   added->uid().c_str(), owner->name.c_str());
    return added;
}

// The preset belongs to no set, so no re-load replaces it, and the caller must run link_presets to
// resolve it.
MaterialPreset* MaterialSet::add_preset(io::InputStream* in)
{
    MaterialPreset* p = new (std::nothrow) MaterialPreset();
    if (p == nullptr)
        return nullptr;
    if (!p->stream_in(in)) {
        p->clear();
        delete p;
        return nullptr;
    }
    return insert_preset(p);
}

// Takes ownership of p: the registry keeps it or it is deleted, so callers go on with the returned
// pointer only. A taken key, a key of 0 and a failed insert end the same way.
MaterialPreset* MaterialSet::insert_preset(MaterialPreset* p)
{
    const u64 key = preset_key(p->material_uid(), p->uid());
    HashTab<MaterialPreset*, u64>& reg = _presets();
    if (key != 0 && reg.find(key) == nullptr && reg.insert(key, p) >= 0) {
        log::note(mset_mat_channel, "added preset \"%s/%s\"\n", p->material_uid().c_str(), p->uid().c_str());
        return p;
    }
    log::error(mset_mat_channel, "material/preset \"%s/%s\" already exists, ignoring add\n", p->material_uid().c_str(),
               p->uid().c_str());
    p->clear();
    delete p;
    return nullptr;
}

// Goes through the whole registry, earlier presets included, so resolve must bear being repeated.
void MaterialSet::link_presets()
{
    for (auto& bucket : _presets())
        bucket.value->resolve();
}

// Material id 0x10 and preset id 0x2 give 0x0000000200000010. The cast comes before the shift
// because a 32-bit value cannot be shifted by 32.
u64 MaterialSet::preset_key(const ShortName& material, const ShortName& preset)
{
    return u64(material.id()) | (u64(preset.id()) << 32);
}

// Each miss logs a warning, so add_own_preset, for which a free key is normal, asks the registry
// directly.
MaterialPreset* MaterialSet::find_preset(const ShortName& material, const ShortName& preset)
{
    MaterialPreset* const* p = _presets().find_value(preset_key(material, preset));
    if (p == nullptr) {
        log::warning("v3.Material", "preset \"%s/%s\" not found\n", material.c_str(), preset.c_str());
        return nullptr;
    }
    return *p;
}

u32 MaterialSet::preset_count()
{
    return _presets().count();
}

// Presets go before the materials because they hold variant pointers. The buckets keep dangling
// pointers until clear_keys, so nothing may look up a preset in between.
void MaterialSet::destroy_registered()
{
    HashTab<MaterialPreset*, u64>& reg = _presets();
    for (auto& bucket : reg) {
        bucket.value->clear();
        delete bucket.value;
    }
    reg.clear_keys();
    Material::destroy_all();
}

} // namespace tarnel::viz3
