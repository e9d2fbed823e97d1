// Serializable objects: loading and saving instances through files and streams, file bindings
// with their change check, the factory table, override macros and expressions.
//
// Sections: files and streams; registry; bindings; factories; macros and expressions.
#include "Core/da/da_Serializable.h"
#include "Core/base/CoreObject.h"
#include "Core/base/ExpressionEvaluator.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <new>

namespace tarnel::da {

// ---------------------------------------------------------------------------------------------
// Files and streams

namespace {

bool da_read_root_child(const Type& type, Tree& tree, void* instance, const char* file, const void* stream)
{
    const Node* root = tree.root();
    TARNEL_ASSERT_MSG(root, "root");
    if (!root)
        return false;
    const Node* child = root->find_child(type.type_name());
    if (!child) {
        if (file)
            log::warning(type.type_name(), "there's no root-node named \"%s\" in \"%s\"\n", type.type_name(), file);
        else
            // The stream's address as bare hex after the text's own "0x": glibc's %p writes a 0x
            // of its own.
            log::warning(type.type_name(), "there's no root-node named \"%s\" in stream 0x%" PRIxPTR "\n",
                         type.type_name(), reinterpret_cast<std::uintptr_t>(stream));
        return false;
    }
    const Type::ReadingDocument document(file);
    return type.read_from_node(child, instance);
}

} // namespace

bool Type::load_from_file(void* instance, const char* path) const
{
    Tree tree;
    if (!path || !parse_file(path, tree))
        return false;
    return da_read_root_child(*this, tree, instance, path, nullptr);
}

bool Type::load_from_stream(void* instance, io::InputStream* in, const char* name, bool data_only) const
{
    Tree tree;
    DataParser parser;
    parser.set_data_only(data_only);
    if (!in || !parser.parse_stream(in, name ? name : "stream", tree, DataParser::FormatDetect))
        return false;
    return da_read_root_child(*this, tree, instance, name, in);
}

bool Type::save_as_text(const void* instance, const char* path) const
{
    if (!instance || !path)
        return false;
    io::MemOutputStream text;
    write_text(instance, &text);
    const u32 size = text.size();

    io::FileSystem* fs = io::FileSystem::get(0);
    io::OutputStream* out = fs->open_write(path);
    if (!out) {
        log::error(_type_name, "can't open \"%s\" for writing, nothing saved\n", path);
        return false;
    }
    const u32 written = size ? out->write(text.data(), size) : 0;
    fs->close(out);
    // The stream buffers; a full disk shows only in what the file holds after the close.
    bool ok = written == size;
    u32 on_disk = 0;
    if (ok) {
        io::InputStream* back = fs->open_read(path);
        on_disk = back ? back->size() : 0;
        ok = back && on_disk == size;
        if (back)
            fs->close(back);
    }
    if (!ok)
        log::error(_type_name, "failed to write \"%s\" (%u of %u bytes stored)\n", path, ok ? size : on_disk, size);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

struct DaBinding {
    DataObject* object;
    CharBuffer<256> node_path;
    CharBuffer<256> file;
    Date time;
};

struct DaSerializableRegistry {
    Array<DaBinding> bindings{mem::tmp_mem()};
    f32 countdown = 0.0f;
    u32 factory_count = 0;
    Serializable<>::Factory factories[Serializable<>::MaxFactories] = {};
};

// Lives until the process ends (objects released by static destructors unbind through it).
DaSerializableRegistry& da_registry()
{
    alignas(DaSerializableRegistry) static unsigned char storage[sizeof(DaSerializableRegistry)];
    static DaSerializableRegistry* r = new (storage) DaSerializableRegistry();
    return *r;
}

constexpr const char* kDaChannel = "Serializable";

// Parses the bound file and loads the node into the data object; false when it did not parse. A
// file without the node is reported and loads nothing.
bool da_load_binding(DaBinding& b, Tree& tree, bool reload)
{
    io::FileSystem* fs = io::FileSystem::get(3);
    io::InputStream* in = fs->open_read(b.file.c_str());
    if (!in) {
        if (!reload)
            log::error(kDaChannel, "can't open \"%s\"\n", b.file.c_str());
        return false;
    }
    DataParser parser;
    parser.set_flags(1);
    const bool ok = parser.parse_stream(in, b.file.c_str(), tree, DataParser::FormatDetect);
    const Node* node = ok ? tree.find_node(b.node_path.c_str()) : nullptr;
    if (ok && !node) {
        // Nothing was read: the instance keeps its values and the binding waits for a fixed file.
        log::warning(kDaChannel, "\"%s\" has no node \"%s\", nothing loaded\n", b.file.c_str(), b.node_path.c_str());
    } else if (ok) {
        b.object->load_from_node(node);
        if (reload)
            log::note_verbose(kDaChannel, "re-loaded from \"%s\"\n", b.node_path.c_str());
        else
            log::note_verbose(kDaChannel, "loaded from \"%s\"\n", b.node_path.c_str());
    } else if (reload) {
        log::error(kDaChannel, "failed to parse \"%s\":%s\n\n", b.file.c_str(), parser.error_text().c_str());
    } else {
        log::error(kDaChannel, "failed to parse \"%s\" : %s\n\n", b.file.c_str(), parser.error_text().c_str());
    }
    fs->close(in);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bindings

void Serializable<>::bind_file(DataObject* object, const char* file_name, const char* node_path)
{
    if (!object || !file_name || !node_path) {
        log::error(kDaChannel, "bind_file needs a data object, a file name and a node path, ignoring bind\n");
        return;
    }
    if (std::strlen(file_name) > CharBuffer<256>::Capacity || std::strlen(node_path) > CharBuffer<256>::Capacity) {
        log::error(kDaChannel, "file name or node path longer than %u characters, ignoring bind\n",
                   CharBuffer<256>::Capacity);
        return;
    }
    io::FileSystem* fs = io::FileSystem::get(3);
    if (!fs->file_exists(file_name)) {
        log::warning(kDaChannel, "file named \"%s\" doesn't exist, ignoring bind\n", file_name);
        return;
    }
    DaSerializableRegistry& r = da_registry();
    DaBinding* b = nullptr;
    for (DaBinding& each : r.bindings)
        if (each.object == object)
            b = &each;
    if (!b) {
        DaBinding fresh{object, {}, {}, Date(0)};
        const i32 at = r.bindings.push_back(fresh, 8);
        if (at < 0) {
            log::error(kDaChannel, "no memory to bind \"%s\"\n", file_name);
            return;
        }
        b = r.bindings.data() + at;
    }
    b->object = object;
    b->node_path = node_path;
    b->file = file_name;
    b->time = fs->file_time(file_name, 2);
    Tree tree;
    da_load_binding(*b, tree, false);
}

void Serializable<>::update(f32 dt)
{
    if (!core::core().autoreload())
        return;
    DaSerializableRegistry& r = da_registry();
    r.countdown -= dt;
    if (r.countdown >= 0.0f)
        return;
    if (r.bindings.count()) {
        io::FileSystem* fs = io::FileSystem::get(3);
        Tree tree;
        for (u32 i = 0; i < r.bindings.count(); ++i) {
            DaBinding& b = r.bindings[i];
            const Date now = fs->file_time(b.file.c_str(), 2);
            if (b.time < now) {
                da_load_binding(b, tree, true);
                // Also after a failure: a broken file is tried again only once it changes.
                r.bindings[i].time = now;
            }
        }
    }
    r.countdown += 1.0f;
}

void Serializable<>::unbind(const DataObject* object)
{
    DaSerializableRegistry& r = da_registry();
    for (u32 i = r.bindings.count(); i-- > 0;)
        if (r.bindings[i].object == object)
            r.bindings.erase(i);
}

u32 Serializable<>::binding_count()
{
    return da_registry().bindings.count();
}

void Serializable<>::uninitialize()
{
    log::print_local("deleting %u Serializable interfaces\n", DataObject::instance_count());
    DataObject::release_everything();
    DaSerializableRegistry& r = da_registry();
    r.bindings.clear();
    r.bindings.free_buffer();
    r.countdown = 0.0f;
    log::print_local("Serializable un-initialized\n");
}

// ---------------------------------------------------------------------------------------------
// Factories

void Serializable<>::register_factory(const char* registry_name, CreateFunction create)
{
    if (!registry_name || !create)
        return;
    DaSerializableRegistry& r = da_registry();
    if (r.factory_count >= MaxFactories)
        return;
    const u32 hash = core::hash_string(registry_name);
    for (u32 i = 0; i < r.factory_count; ++i)
        if (r.factories[i].hash == hash)
            return;
    r.factories[r.factory_count++] = Factory{registry_name, hash, create};
}

CreateFunction Serializable<>::find_factory(const char* registry_name)
{
    if (!registry_name)
        return nullptr;
    DaSerializableRegistry& r = da_registry();
    const u32 hash = core::hash_string(registry_name);
    for (u32 i = 0; i < r.factory_count; ++i)
        if (r.factories[i].hash == hash)
            return r.factories[i].create;
    return nullptr;
}

u32 Serializable<>::factory_count()
{
    return da_registry().factory_count;
}

const Serializable<>::Factory* Serializable<>::factory_at(u32 index)
{
    DaSerializableRegistry& r = da_registry();
    return index < r.factory_count ? &r.factories[index] : nullptr;
}

void Serializable<>::forget_factories_after(u32 count)
{
    DaSerializableRegistry& r = da_registry();
    for (u32 i = count; i < r.factory_count; ++i)
        r.factories[i] = Factory{};
    if (count < r.factory_count)
        r.factory_count = count;
}

// ---------------------------------------------------------------------------------------------
// Macros and expressions

void Serializable<>::expand_macros(const DataObject::MacroNames& names, const DataObject::MacroValues& values,
                                   CharBuffer<256>& text)
{
    TARNEL_ASSERT_MSG(names.count() == values.count(), "macro_name.count() == macro_val.count()");
    const u32 pairs = names.count() < values.count() ? names.count() : values.count();
    char out[1024];
    u32 n = 0;
    char name[128];
    u32 name_length = 0;
    bool in_name = false;
    bool name_too_long = false;
    const char* s = text.c_str();
    const u32 length = text.length();
    for (u32 i = 0; i < length; ++i) {
        const char c = s[i];
        if (!in_name) {
            if (c == '$' && i + 1 < length && s[i + 1] == '(' && std::strncmp(s + i, "$(eval", 6) != 0) {
                in_name = true;
                name_length = 0;
                name_too_long = false;
                ++i;
                continue;
            }
            if (n < sizeof(out) - 1)
                out[n++] = c;
            continue;
        }
        if (c != ')') {
            if (name_length < sizeof(name) - 1)
                name[name_length++] = c;
            else
                name_too_long = true; // names no macro can have
            continue;
        }
        in_name = false;
        name[name_length] = 0;
        if (name_too_long)
            continue;
        for (u32 k = 0; k < pairs; ++k) {
            if (std::strcmp(names[k].c_str(), name) != 0)
                continue;
            const char* v = values[k].c_str();
            u32 vl = values[k].length();
            if (vl > 2 && v[0] == '"' && v[vl - 1] == '"') {
                ++v;
                vl -= 2;
            }
            for (u32 j = 0; j < vl && n < sizeof(out) - 1; ++j)
                out[n++] = v[j];
            break;
        }
    }
    out[n] = 0;
    text.assign(out);
}

bool Serializable<>::eval_number(const char* text, f32& out)
{
    if (!text)
        return false;
    bool found = false;
    f32 result = 0.0f;
    bool any_part = false;
    for (const char* p = std::strstr(text, "$(eval"); p; p = std::strstr(p, "$(eval")) {
        if (std::strlen(p) <= 6)
            break;
        any_part = true;
        const char* expr = p + 6;
        int depth = 1;
        const char* q = expr;
        for (; *q; ++q) {
            if (*q == '(')
                ++depth;
            else if (*q == ')' && --depth == 0)
                break;
        }
        if (!*q) // unbalanced: nothing more to evaluate
            break;
        const u32 len = u32(q - expr);
        char expression[128];
        if (len < sizeof(expression)) {
            std::memcpy(expression, expr, len);
            expression[len] = 0;
            core::ExpressionEvaluator evaluator;
            f32 value = 0.0f;
            if (evaluator.evaluate(expression, value)) {
                result = value;
                found = true;
            }
        }
        p = q + 1;
    }
    if (!any_part) {
        // A plain number stands for itself.
        const char* end = text;
        while (*text == ' ' || *text == '\t')
            ++text;
        const f64 v = core::StringUtil::to_float(text, &end);
        if (end != text) {
            while (*end == ' ' || *end == '\t')
                ++end;
            if (*end == 0) {
                out = f32(v);
                return true;
            }
        }
        return false;
    }
    if (found)
        out = result;
    return found;
}

f32 Serializable<>::eval_number(const char* text)
{
    f32 v = 0.0f;
    return eval_number(text, v) ? v : 0.0f;
}

void Serializable<>::write_overrides(const DataObject::MacroNames& names, const DataObject::MacroValues& values,
                                     const DataObject::OverrideTable* overrides, const Node* node, Tree* tree)
{
    if (!tree)
        return;
    tree->clear_macros();
    const u32 pairs = names.count() < values.count() ? names.count() : values.count();
    for (u32 i = 0; i < pairs; ++i)
        tree->add_macro(names[i].c_str(), values[i].c_str());
    if (!overrides || !node)
        return;
    for (u32 i = 0; i < DataObject::MaxOverrides; ++i) {
        const auto* b = overrides->bucket_at(i);
        if (!b || b->key == 0 || !b->value.name)
            continue;
        char path[512];
        const int n = core::format_to(path, sizeof(path), "/%s/%s", node->name(), b->value.name);
        if (n <= 0 || u32(n) >= sizeof(path) - 1)
            continue;
        if (Attribute* a = tree->find_attribute_by_path(path))
            a->raw_text = tree->store_string(b->value.value.c_str());
    }
}

} // namespace tarnel::da
