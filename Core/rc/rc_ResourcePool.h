// Resource pools: the resources of one class, kept by id (the hash of the resource name).
//
// Contract: one pool per resource class, owned by the module of the class and registered with
// the cache (Core/rc/rc_Cache.h) under the hash of class_name(). construct makes a resource from a
// record and enters it; a name already present is reported as a duplicate on the class channel
// and the newer resource takes the entry (the one it displaces stays loaded until
// destroy_all, so that pointers to it stay readable). get and get_by_id mark the entry used;
// get of an absent name asks the builder when there is one. Entries remember the package name
// they came from as a text that lives as long as the cache ("<builder>" for built ones). The
// table starts at 64 buckets on "TmpMem" and doubles. Main thread only; no locks.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::rc {

// Package text of the entries the builder made.
inline constexpr const char* BuilderPackage = "<builder>";

class ResourcePool {
public:
    // Makes a resource for a name, or null.
    using Builder = Resource* (*)(const char* name);

    struct Entry {
        Resource* resource;
        const char* package;
        u32 flags; // bit 0: used
    };
    static constexpr u32 EntryUsed = 1;

    ResourcePool();
    virtual ~ResourcePool();
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    virtual const ShortName& class_name() const = 0;
    // Makes a resource of the class for name, loads it from in and enters it; false when the
    // resource cannot be made or its load fails (nothing is entered then).
    virtual bool construct(const char* name, const char* package, io::InputStream* in) = 0;
    // Reloads the resource of that name in place; one that is absent is constructed (warning).
    virtual bool rebuild(const char* name, const char* package, io::InputStream* in);
    // Unloads and deletes a resource; an absent one is reported on "ResourcePool".
    virtual void destroy_resource(u32 id);
    virtual void destroy_resource(const HString& name);
    virtual void destroy_all();
    virtual u32 hook_a_all();
    virtual u32 hook_b_all();
    // Stream-in bookkeeping: false (warning) for an absent id.
    virtual bool request_stream_in(u32 id);
    virtual bool complete_stream_in(u32 id);
    // The resource (marked used), else the default resource or null; no builder is asked.
    virtual Resource* get_by_id(u32 id);
    // The resource (marked used), else one the builder makes, else the default resource or null.
    virtual Resource* get(const HString& name);
    // Every resource in table order; answers the count.
    virtual u32 list(Array<Resource*>* out);
    virtual u32 dump_all(u32 level);
    // Sum of the resources' memory figures of a kind (see Resource::memory_size).
    virtual u64 memory_size(u32 kind);
    // The resources no lookup has asked for, in table order; answers the count.
    virtual u32 list_unused(Array<Resource*>* out);

    // The entry of an id, or null; for the cache and for tests.
    const Entry* entry(u32 id) const { return _resources.find_value(id); }
    u32 count() const { return _resources.count(); }
    // Makes room for count more resources, so that the table stays short to search once they
    // are in; false when the memory cannot be had (entering them still works).
    bool reserve(u32 count) { return _resources.reserve(_resources.count() + count); }

    Builder _builder = nullptr;
    Resource* _default = nullptr;

protected:
    // Loads a freshly made resource and enters it (see construct); deletes it when load fails.
    bool enter_loaded(Resource* resource, const char* package, io::InputStream* in);

    HashTab<Entry> _resources;
    // Resources displaced by a duplicate, kept until destroy_all.
    Array<Resource*> _retired;
};

// The pool of a resource class T: T derives from Resource, is made from its name and names
// itself with `static constexpr const char* ClassName`. A class whose objects come from
// elsewhere passes a factory.
template <class T>
class ResourcePoolOf : public ResourcePool {
public:
    using Factory = Resource* (*)(const char* name);

    explicit ResourcePoolOf(Factory factory = nullptr) : _factory(factory), _class_name(T::ClassName) {}
    ~ResourcePoolOf() override = default;

    const ShortName& class_name() const override { return _class_name; }

    bool construct(const char* name, const char* package, io::InputStream* in) override
    {
        Resource* made = _factory ? _factory(name) : new T(name);
        if (made == nullptr)
            return false;
        return enter_loaded(made, package, in);
    }

private:
    Factory _factory;
    ShortName _class_name;
};

} // namespace tarnel::rc
