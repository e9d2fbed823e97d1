/*
 * Keeps the resources of one class in a hash table by name id and deletes them when they go.
 * Records come in through enter_loaded, which loads first and enters afterwards, while get can
 * also add what the builder makes. An entry may hold a null resource, so the code tests the
 * pointer as well as the entry. Displaced duplicates normally wait in _retired until destroy_all,
 * which the destructor also runs.
 */
#include "Core/rc/rc_ResourcePool.h"

#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel::rc {

ResourcePool::ResourcePool() : _resources(64, mem::tmp_mem()), _retired(mem::tmp_mem()) {}

ResourcePool::~ResourcePool()
{
    // Derived parts are already gone here, so an override of destroy_all in a derived pool does
    // not run.
    ResourcePool::destroy_all();
}

// Takes over resource at once: each path that answers false has deleted it, so the caller must not
// touch it afterwards.
bool ResourcePool::enter_loaded(Resource* resource, const char* package, io::InputStream* in)
{
    // A failed load is followed by delete without unload, so the destructor has to cope with a
    // half-loaded object.
    if (!resource->load(in)) {
        delete resource;
        return false;
    }
    const char* channel = class_name().c_str();
    const u32 id = resource->id();
    if (id == 0) {
        log::error(channel, "resource without a name, ignoring it\n");
        resource->unload();
        delete resource;
        return false;
    }
    if (package == nullptr)
        package = "";
    Entry* existing = _resources.find_value(id);
    if (existing != nullptr && existing->resource != nullptr) {
        log::error(
            channel,
            "duplicate resource detected:\nexisting : \"%s\" (package \"%s\")\nnew      : \"%s\" (package \"%s\")\n",
            existing->resource->name.c_str(), existing->package, resource->name.c_str(), package);
        // Whoever looked the old one up may still hold it: keep it until the class goes.
        if (_retired.push_back(existing->resource) < 0) {
            // Reached when _retired cannot grow: the old resource goes now, and pointers to it end
            // here.
            existing->resource->unload();
            delete existing->resource;
        }
        // Emptied before the insert: if that fails, the entry reads as absent and does not point
        // to a displaced resource.
        existing->resource = nullptr;
    }
    if (_resources.insert(id, Entry{resource, package, 0}) < 0) {
        log::error(channel, "no room for \"%s\", ignoring it\n", resource->name.c_str());
        resource->unload();
        delete resource;
        return false;
    }
    return true;
}

bool ResourcePool::rebuild(const char* name, const char* package, io::InputStream* in)
{
    HString key;
    key.refer(name);
    // Loading into the same object keeps pointers to it valid; the entry's package and used mark
    // stay as they were.
    if (Entry* e = _resources.find_value(key.id()); e != nullptr && e->resource != nullptr)
        return e->resource->load(in);
    log::warning(class_name().c_str(), "\"%s\" not constructed, adding new\n", name ? name : "");
    return construct(name, package, in);
}

void ResourcePool::destroy_resource(u32 id)
{
    Entry* e = _resources.find_value(id);
    if (e == nullptr) {
        log::warning("ResourcePool", "resource [%08X] not found, ignoring destroy_resource\n", id);
        return;
    }
    if (e->resource != nullptr) {
        e->resource->unload();
        delete e->resource;
    }
    _resources.remove(id);
}

void ResourcePool::destroy_resource(const HString& name)
{
    Entry* e = _resources.find_value(name.id());
    if (e == nullptr) {
        log::warning("ResourcePool", "resource named \"%s\" not found, ignoring destroy_resource\n", name.c_str());
        return;
    }
    // The id is passed by value before the delete, so name may be the resource's own name.
    destroy_resource(name.id());
}

void ResourcePool::destroy_all()
{
    for (auto& b : _resources) {
        if (b.value.resource != nullptr) {
            b.value.resource->unload();
            delete b.value.resource;
            b.value.resource = nullptr;
        }
    }
    _resources.clear_keys();
    // The table no longer knows these, so they need a walk of their own.
    for (u32 i = 0; i < _retired.count(); ++i) {
        _retired[i]->unload();
        delete _retired[i];
    }
    _retired.clear();
}

u32 ResourcePool::hook_a_all()
{
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            b.value.resource->hook_a();
    return 0;
}

u32 ResourcePool::hook_b_all()
{
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            b.value.resource->hook_b();
    return 0;
}

bool ResourcePool::request_stream_in(u32 id)
{
    Entry* e = _resources.find_value(id);
    if (e == nullptr || e->resource == nullptr) {
        log::warning(class_name().c_str(), "\"%s\" with id %08X not found, ignoring stream-in", class_name().c_str(),
                     id);
        return false;
    }
    return e->resource->set_loaded();
}

bool ResourcePool::complete_stream_in(u32 id)
{
    Entry* e = _resources.find_value(id);
    if (e == nullptr || e->resource == nullptr) {
        log::warning(class_name().c_str(), "\"%s\" with id %08X not found, ignoring stream-in", class_name().c_str(),
                     id);
        return false;
    }
    return e->resource->release_slot();
}

Resource* ResourcePool::get_by_id(u32 id)
{
    Entry* e = _resources.find_value(id);
    // A miss marks nothing, so list_unused reflects real hits only.
    if (e == nullptr || e->resource == nullptr)
        return _default;
    e->flags |= EntryUsed;
    return e->resource;
}

Resource* ResourcePool::get(const HString& name)
{
    Entry* e = _resources.find_value(name.id());
    if (e != nullptr && e->resource != nullptr) {
        e->flags |= EntryUsed;
        return e->resource;
    }
    if (_builder == nullptr)
        return _default;
    Resource* built = _builder(name.c_str());
    if (built == nullptr)
        return nullptr;
    // Looked up by the built name, which may differ from the one asked for: asked for "a", a
    // builder may make "b", and a "b" already held is answered. Nothing is entered under "a", so
    // the next get of "a" asks the builder again.
    if (Entry* same = _resources.find_value(built->id()); same != nullptr && same->resource != nullptr) {
        // The builder named its resource after one the pool already holds: keep that one.
        built->unload();
        delete built;
        same->flags |= EntryUsed;
        return same->resource;
    }
    if (built->id() == 0 || _resources.insert(built->id(), Entry{built, BuilderPackage, 0}) < 0) {
        log::error(class_name().c_str(), "built resource \"%s\" cannot be entered, ignoring it\n", name.c_str());
        built->unload();
        delete built;
        return nullptr;
    }
    return built;
}

u32 ResourcePool::list(Array<Resource*>* out)
{
    u32 n = 0;
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            ++n;
    // Sized by resources, not entries: five entries, one of them null, give 4.
    if (!out->resize(n))
        return 0;
    u32 at = 0;
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            (*out)[at++] = b.value.resource;
    return n;
}

u32 ResourcePool::dump_all(u32 level)
{
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            b.value.resource->dump(level);
    return 0;
}

u64 ResourcePool::memory_size(u32 kind)
{
    // 64 bits, since the sum can outgrow the 32-bit figures: three of 2 GB make 6 GB.
    u64 sum = 0;
    for (auto& b : _resources)
        if (b.value.resource != nullptr)
            sum += b.value.resource->memory_size(kind);
    return sum;
}

u32 ResourcePool::list_unused(Array<Resource*>* out)
{
    out->clear();
    for (auto& b : _resources)
        if (b.value.resource != nullptr && !(b.value.flags & EntryUsed))
            out->push_back(b.value.resource);
    return out->count();
}

} // namespace tarnel::rc
