// Materials: the table, variant look-up, Global parameters, the text rules and textures.
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/HashTab.h"
#include "Core/base/Lasting.h"
#include "Core/mem/MessageList.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Texture3.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarnel::viz3 {

namespace {

const char* const mat_channel = "viz3.Material";

// The table by name hash and every material ever added (a replaced one stays reachable). It is
// never destroyed: materials hold render objects, which must not be released after the device.
// A global parameter's writes, gathered from every variant: its range of targets and whether
// some variant with passes has it in every pass (the answer of set_global_param).
struct GlobalName {
    u32 name_id;
    u32 first;
    u32 count;
    bool any;
};

struct MaterialRegistry {
    HashTab<Material*> table{64, mem::tmp_mem()};
    Array<Material*> all{mem::tmp_mem()};
    // Every Global property of every variant in the walk's order (table, variant, pass, stage),
    // grouped by name; built on the first set_global_param after a material or a variant came.
    Array<MaterialVariant::GlobalRef> global_targets{mem::tmp_mem()};
    Array<GlobalName> global_names{mem::tmp_mem()};
    bool globals_valid = false;
    u32 generation = 0; // destroy_all calls
};

MaterialRegistry& mat_registry()
{
    return lasting<MaterialRegistry>();
}

void mat_forget_globals()
{
    mat_registry().globals_valid = false;
}

// True when the sorted refs hold name_id.
bool mat_pass_has_global(const MaterialVariant::Pass& pass, u32 name_id)
{
    const MaterialVariant::GlobalRef* at =
        std::lower_bound(pass.globals.begin(), pass.globals.end(), name_id,
                         [](const MaterialVariant::GlobalRef& g, u32 id) { return g.name_id < id; });
    return at != pass.globals.end() && at->name_id == name_id;
}

TextureProvider* mat_texture_provider = nullptr;

// Key 0 marks an empty bucket: the one name in four billion that hashes to 0 takes key 1.
u32 mat_key(u32 id)
{
    return id != 0 ? id : 1u;
}

} // namespace

core::MessageList* Material::_messages = nullptr;

TextureProvider::~TextureProvider() = default;

rhi::Texture3* ResourceTextureProvider::acquire(const char* name, bool)
{
    return name != nullptr ? rhi::Texture_ref::by_name(name).resolve() : nullptr;
}

Material::Material()
{
    _def.set_defaults();
}

Material::~Material()
{
    mat_forget_globals();
    // The variants in creation order, then the definition with the object.
    for (u32 i = 0; i < _variant_count; ++i)
        _variant[i].~MaterialVariant();
    if (_variant != nullptr)
        mem::tmp_mem()->free(_variant);
}

Material* Material::create()
{
    Material* m = new (std::nothrow) Material();
    if (m == nullptr)
        return nullptr;
    m->_variant = static_cast<MaterialVariant*>(mem::tmp_mem()->alloc(MaxVariants * sizeof(MaterialVariant)));
    if (m->_variant == nullptr) {
        log::error(mat_channel, "no memory for the variants of a material\n");
        delete m;
        return nullptr;
    }
    return m;
}

void Material::destroy(Material* material)
{
    delete material;
}

MaterialVariant* Material::variant(u32 i)
{
    return i < _variant_count ? &_variant[i] : nullptr;
}

MaterialVariant* Material::get_variant(const u32* values, u32 count)
{
    const u32 pins = _def.pin.count();
    // A signature of another length never matches and is never compared past its end.
    if (count != pins || (count > 0 && values == nullptr)) {
        log::error(mat_channel, "signature length mismatch in \"%s\"\n  mat.variant  : %u\n  requested    : %u\n",
                   name(), pins, values != nullptr ? count : 0);
        return nullptr;
    }
    for (u32 i = 0; i < _variant_count; ++i) {
        MaterialVariant& v = _variant[i];
        const Signature s = v.signature();
        if (s.count != count) {
            log::error(mat_channel, "signature length mismatch in \"%s\"\n  mat.variant  : %u\n  requested    : %u\n",
                       name(), s.count, count);
            continue;
        }
        if (count == 0 || std::memcmp(s.values, values, count * sizeof(u32)) == 0)
            return &v;
    }
    if (_variant_count >= MaxVariants) {
        SignatureText text;
        signature_text({values, count}, text);
        log::error(mat_channel, "material \"%s\" already has %u variants, refusing signature %s\n", name(),
                   _variant_count, text.c_str());
        return nullptr;
    }
    MaterialVariant* v = new (_variant + _variant_count) MaterialVariant();
    if (v->init(this, {values, count})) {
        ++_variant_count;
        mat_forget_globals();
        return v;
    }
    v->~MaterialVariant();
    // The package whose set made the material does not hold what the material names (its
    // programs): the package is damaged, and the game says so.
    if (const char* package = MaterialSet::package_of_set(_origin_set)) {
        // Room for a name of 123 characters, the longest a material keeps.
        CharBuffer<192> why;
        why.format("is damaged: material \"%s\" cannot be built", name());
        rc::cache().note_damaged(package, why.c_str());
    }
    return nullptr;
}

const MaterialDef::Value* Material::find_value(u32 pin_i, u32 hash) const
{
    if (pin_i >= _def.pin.count())
        return nullptr;
    const MaterialDef::Pin& pin = _def.pin[pin_i];
    for (const MaterialDef::Value& value : pin.value)
        if (value.define.id() == hash)
            return &value;
    return nullptr;
}

void Material::signature_text(Signature signature, SignatureText& out) const
{
    out.clear();
    for (u32 i = 0; i < signature.count; ++i) {
        const MaterialDef::Value* v = find_value(i, signature.values[i]);
        if (v == nullptr)
            continue;
        if (i > 0)
            out.append("-");
        out.append(v->define.c_str());
    }
}

void Material::program_name(const char* path, Signature signature, ProgramName& out) const
{
    out.clear();
    const char* file = path != nullptr ? path : "";
    for (const char* p = file; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    const char* dot = std::strrchr(file, '.');
    const u32 stem = dot != nullptr ? u32(dot - file) : u32(std::strlen(file));
    for (u32 i = 0; i < stem; ++i)
        out.push_char(file[i]);
    if (signature.count > 0)
        out.append("--");
    for (u32 i = 0; i < signature.count; ++i) {
        const MaterialDef::Value* v = find_value(i, signature.values[i]);
        if (v == nullptr)
            continue;
        out.append("-");
        out.append(v->define.c_str());
    }
}

bool Material::add(Material* material)
{
    if (material == nullptr)
        return false;
    const u32 id = material->_def.uid.id();
    if (material->_def.uid.is_empty()) {
        log::error(mat_channel, "a material without a name can't be added, ignoring\n");
        return false;
    }
    MaterialRegistry& r = mat_registry();
    r.globals_valid = false;
    if (r.all.find(material) == r.all.end() && r.all.push_back(material, 64) < 0) {
        log::error(mat_channel, "no memory to add \"%s\"\n", material->name());
        return false;
    }
    if (r.table.insert(mat_key(id), material) < 0) {
        log::error(mat_channel, "no memory to add \"%s\"\n", material->name());
        return false;
    }
    return true;
}

Material* Material::find(const ShortName& name)
{
    Material* const* m = mat_registry().table.find_value(mat_key(name.id()));
    return m != nullptr ? *m : nullptr;
}

void Material::destroy_all()
{
    MaterialRegistry& r = mat_registry();
    r.table.clear_keys();
    for (Material* m : r.all)
        delete m;
    r.all.clear();
    r.global_targets.clear();
    r.global_names.clear();
    r.globals_valid = false;
    ++r.generation;
}

u32 Material::generation()
{
    return mat_registry().generation;
}

bool Material::copy_definition(const ShortName& name, MaterialDef& out)
{
    const Material* m = find(name);
    if (m == nullptr)
        return false;
    out = m->_def;
    return true;
}

void Material::build_global_targets()
{
    MaterialRegistry& r = mat_registry();
    r.global_targets.clear();
    r.global_names.clear();
    Array<u32> answered{mem::tmp_mem()}; // names some variant with passes has in every pass
    for (auto& bucket : r.table) {
        Material* m = bucket.value;
        for (u32 i = 0; i < m->_variant_count; ++i) {
            MaterialVariant& v = m->_variant[i];
            for (u32 p = 0; p < v.pass_count(); ++p)
                r.global_targets.append(v.pass(p)->globals.count(), v.pass(p)->globals.data(), 256);
            if (v.pass_count() == 0)
                continue;
            const Array<MaterialVariant::GlobalRef>& first = v.pass(0)->globals;
            for (u32 g = 0; g < first.count(); ++g) {
                if (g > 0 && first[g - 1].name_id == first[g].name_id)
                    continue;
                bool all = true;
                for (u32 p = 1; p < v.pass_count() && all; ++p)
                    all = mat_pass_has_global(*v.pass(p), first[g].name_id);
                if (all)
                    answered.push_back(first[g].name_id, 64);
            }
        }
    }
    // Grouped by name, each name's writes in the order of the walk over the variants.
    std::stable_sort(
        r.global_targets.begin(), r.global_targets.end(),
        [](const MaterialVariant::GlobalRef& a, const MaterialVariant::GlobalRef& b) { return a.name_id < b.name_id; });
    std::sort(answered.begin(), answered.end());
    for (u32 i = 0; i < r.global_targets.count();) {
        const u32 id = r.global_targets[i].name_id;
        u32 end = i + 1;
        while (end < r.global_targets.count() && r.global_targets[end].name_id == id)
            ++end;
        const GlobalName n{id, i, end - i, std::binary_search(answered.begin(), answered.end(), id)};
        r.global_names.push_back(n, 64);
        i = end;
    }
    r.globals_valid = true;
}

bool Material::set_global_param(const char* name, const void* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    const u32 id = ShortName(name).id();
    MaterialRegistry& r = mat_registry();
    if (!r.globals_valid)
        build_global_targets();
    const GlobalName* n = std::lower_bound(r.global_names.begin(), r.global_names.end(), id,
                                           [](const GlobalName& g, u32 key) { return g.name_id < key; });
    if (n == r.global_names.end() || n->name_id != id)
        return false;
    const MaterialVariant::GlobalRef* t = r.global_targets.data() + n->first;
    for (u32 i = 0; i < n->count; ++i)
        MaterialVariant::write_global(t[i], value);
    return n->any;
}

rhi::Texture3* Material::acquire_texture(const char* name, bool srgb)
{
    if (mat_texture_provider != nullptr)
        return mat_texture_provider->acquire(name, srgb);
    const char* shown = name != nullptr ? name : "";
    const char* space = srgb ? "sRGB" : "RGB";
    if (_messages != nullptr)
        _messages->add_error("can't acquire texture \"%s\" (%s)\n", shown, space);
    else
        log::error("v3.Material", "can't acquire texture \"%s\" (%s)\n", shown, space);
    return nullptr;
}

void Material::set_texture_provider(TextureProvider* provider)
{
    mat_texture_provider = provider;
}

} // namespace tarnel::viz3
