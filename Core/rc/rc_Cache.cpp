// The resource cache: life cycle, class registry, look-ups, package names, diagnostics and the
// auto-reload. Package reading lives in rc_Package.cpp.
#include "Core/rc/rc_Cache.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mt/mt_StaticLockGuard.h"

#include <cstring>

namespace tarnel::rc {

namespace {

constexpr const char* RcCacheChannel = "ResourceCache";

// The file-name part of a path without its last extension, cut to the longest package name.
PackageName rc_cache_name_of(const char* path)
{
    // For "data/maps/level.01.pak" the file part is "level.01.pak", the last dot is at index 8 and
    // the name becomes "level.01". A null path, or one that ends in a separator, gives an empty
    // name.
    PackageName out;
    if (path == nullptr)
        return out;
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    u32 len = 0;
    // Marks that no dot was found. It cannot be 0, because a dot at index 0 is a real find: ".pak"
    // gives an empty name.
    u32 dot = 0xFFFFFFFFu;
    for (; file[len]; ++len)
        if (file[len] == '.')
            dot = len;
    if (dot != 0xFFFFFFFFu)
        len = dot;
    // Must come before the copy, since text has room for MaxPackageName characters and the
    // terminator.
    if (len > MaxPackageName)
        len = MaxPackageName;
    char text[MaxPackageName + 1];
    std::memcpy(text, file, len);
    text[len] = 0;
    out.assign(text);
    return out;
}

const char* rc_cache_grouped(u64 value, char* buffer)
{
    return core::StringUtil::format_grouped(i64(value), '\'', buffer);
}

} // namespace

// The name table is a separate heap object that the package owns through a plain pointer; the
// destructor deletes it.
Package::Package() : _names(new NameTable(mem::string_mem())), _entries(mem::tmp_mem()) {}

Package::~Package() { delete _names; }

Cache::Cache() : _package_texts(mem::tmp_mem()), _refusals(mem::tmp_mem())
{
    // A new cache starts disabled; initialize turns it on.
    set_enabled(false);
}

Cache::~Cache()
{
    for (u32 i = 0; i < MaxPackages; ++i) {
        auto* b = _packages.bucket_at(i);
        // Key 0 marks an empty bucket. The loops over the package and class tables visit each slot
        // and skip these.
        if (b->key != 0)
            delete b->value;
    }
    _packages.clear();
    if (_compression_buf != nullptr)
        mem::tmp_mem()->free(_compression_buf);
}

Cache& cache()
{
    mt::StaticLockGuard guard;
    // Never destroyed: pools and packages may be released from static destructors in any order.
    static Cache* the_cache = new Cache();
    return *the_cache;
}

// ---- Life cycle

bool Cache::initialize()
{
    // A repeated call adds no second set of search roots and only enables the cache again.
    if (!_initialized) {
        add_search_root(".");
        add_search_root("");
        _initialized = true;
        log::note(RcCacheChannel, "initialized\n");
    }
    set_enabled(true);
    return true;
}

bool Cache::uninitialize()
{
    // Disabled before anything is taken down. Packages are unloaded next, while the classes are
    // still registered, and the pools are emptied after that.
    set_enabled(false);
    if (_initialized) {
        unload_all_packages();
        for (u32 i = 0; i < MaxClasses; ++i) {
            auto* b = _classes.bucket_at(i);
            if (b->key == 0)
                continue;
            // Only the pool's resources are destroyed. The pool itself is not deleted, so its
            // class name can still be read for the log and its owner keeps it.
            b->value->destroy_all();
            log::note(RcCacheChannel, "\"%s\" class un-registered\n", b->value->class_name().c_str());
        }
        _classes.clear();
        _search_roots.clear();
        _initialized = false;
        log::note(RcCacheChannel, "un-initialized\n");
    }
    // Outside the test above, so the buffer is freed even when the cache was not initialized.
    // Clearing the pointer keeps a second call or the destructor from freeing it again.
    if (_compression_buf != nullptr) {
        mem::tmp_mem()->free(_compression_buf);
        _compression_buf = nullptr;
    }
    return true;
}

void Cache::add_search_root(const char* path)
{
    _search_roots.add(path != nullptr ? path : "");
}

bool Cache::remove_search_root(const char* path)
{
    const core::PathBuffer root(path != nullptr ? path : "");
    for (u32 i = 0; i < _search_roots.count(); ++i)
        if (core::StringUtil::path_equal(_search_roots[i].c_str(), root.c_str())) {
            // Ends at the first match, so a root that was added twice needs two calls. Returning
            // at once also means the loop never goes on over shifted indices.
            _search_roots.erase(i);
            return true;
        }
    return false;
}

// ---- Classes

bool Cache::register_class(ResourcePool* pool)
{
    TARNEL_ASSERT_MSG(pool != nullptr, "pool");
    // Refuses a null pool even where the assertion does not stop the program.
    if (pool == nullptr)
        return false;
    const ShortName& name = pool->class_name();
    // The table stores the bare pointer under the id of the class name, so the pool must stay
    // alive until it is unregistered or the cache is uninitialized.
    if (_classes.insert(name.id(), pool) < 0) {
        log::error(RcCacheChannel, "class table full (%u classes), \"%s\" not registered\n", MaxClasses, name.c_str());
        return false;
    }
    log::note(RcCacheChannel, "\"%s\" class registered (%08X)\n", name.c_str(), name.id());
    return true;
}

void Cache::unregister_class(ResourcePool* pool)
{
    if (pool == nullptr)
        return;
    const ShortName& name = pool->class_name();
    // The look-up goes by class name and not by pointer: the pool found in the table is the one
    // whose resources are destroyed.
    auto* b = _classes.find(name.id());
    if (b == nullptr) {
        log::warning(RcCacheChannel, "\"%s\" class is not registered, ignoring unregister\n", name.c_str());
        return;
    }
    // Resources go first, while find_class can still find the pool; the entry is removed
    // afterwards.
    b->value->destroy_all();
    _classes.remove(name.id());
    log::note(RcCacheChannel, "\"%s\" class un-registered\n", name.c_str());
}

ResourcePool* Cache::find_class(u32 class_id) const
{
    const auto* b = _classes.find(class_id);
    return b != nullptr ? b->value : nullptr;
}

Resource* Cache::find_resource(const ShortName& class_name, const HString& name)
{
    Resource* found = nullptr;
    if (ResourcePool* pool = find_class(class_name.id()))
        found = pool->get(name);
    else
        log::error(RcCacheChannel, "unknown resource-class \"%s\" (resource \"%s\")\n", class_name.c_str(), name.c_str());
    // Also reached when the class is unknown, so that case logs an error and then this warning.
    if (found == nullptr)
        log::warning(RcCacheChannel, "\"%s\" resource \"%s\" not found\n", class_name.c_str(), name.c_str());
    return found;
}

Resource* Cache::find_resource_by_id(const ShortName& class_name, u32 id)
{
    Resource* found = nullptr;
    if (ResourcePool* pool = find_class(class_name.id()))
        found = pool->get_by_id(id);
    else
        log::error(RcCacheChannel, "unknown resource-class \"%s\" (resource %08X)", class_name.c_str(), id);
    if (found == nullptr)
        log::warning(RcCacheChannel, "\"%s\" resource [%08X] not found\n", class_name.c_str(), id);
    return found;
}

u32 Cache::list_class_resources(const ShortName& class_name, Array<Resource*>* out)
{
    ResourcePool* pool = find_class(class_name.id());
    if (pool == nullptr) {
        // Emptied so that the caller does not go on with the results of an earlier call.
        out->clear();
        log::error(RcCacheChannel, "unknown resource-class \"%s\"\n", class_name.c_str());
        return 0;
    }
    return pool->list(out);
}

u32 Cache::enumerate_package_resources(const char* package, const ShortName& class_name, Array<Resource*>* out)
{
    out->clear();
    Package* pkg = package_by_key(package_name_from_path(package));
    if (pkg == nullptr) {
        log::warning(RcCacheChannel, "package \"%s\" not loaded, ignoring resource enumeration\n", package ? package : "");
        return 0;
    }
    ResourcePool* pool = find_class(class_name.id());
    if (pool == nullptr) {
        log::error(RcCacheChannel, "unknown resource-class \"%s\"\n", class_name.c_str());
        return 0;
    }
    for (u32 i = 0; i < pkg->_entries.count(); ++i) {
        const Package::Entry& e = pkg->_entries[i];
        if (e.class_id != class_name.id())
            continue;
        Resource* r = nullptr;
        if (e.name != nullptr) {
            HString key;
            key.refer(e.name);
            r = pool->get(key);
        }
        // A null is pushed for an entry that has no name or whose resource the pool does not
        // return. If three entries match and one of them is not in the pool, the answer is 3 and
        // one element is null, so callers must test each element.
        out->push_back(r);
    }
    return out->count();
}

// ---- Package names and the table

PackageName Cache::package_name_from_path(const char* path) { return rc_cache_name_of(path); }

PackageName Cache::package_name_from_path_w(const utf16_t* path)
{
    // Through UTF-8, so that both forms of a path give the same name.
    char narrow[2048];
    core::utf16_to_utf8(path, sizeof(narrow), narrow);
    return rc_cache_name_of(narrow);
}

Package* Cache::package_by_key(const PackageName& key) const
{
    if (key.is_empty())
        return nullptr;
    // The lock covers the look-up and not the use of the result, so the caller must keep the
    // package from being unloaded while it holds the pointer.
    mt::ScopedLock lock(_lock);
    // The key is the hash of the short name, so any path to a file with the same base name leads
    // to the same package.
    const auto* b = _packages.find(core::hash_string(key.c_str()));
    return b != nullptr ? b->value : nullptr;
}

const Package* Cache::find_package(const char* name) const { return package_by_key(package_name_from_path(name)); }

bool Cache::is_package_loaded(const char* name)
{
    const PackageName key = package_name_from_path(name);
    if (key.is_empty())
        return false;
    mt::ScopedLock lock(_lock);
    for (u32 i = 0; i < MaxPackages; ++i) {
        auto* b = _packages.bucket_at(i);
        if (b->key == 0)
            continue;
        // Taken while the cache lock is held. Code that needs both locks must take them in this
        // order, or two threads could block each other.
        mt::ScopedLock pkg_lock(b->value->_lock);
        if (b->value->_name == key)
            return b->value->_state == Package::Loaded;
    }
    return false;
}

// Equal names get the same pointer, so each text is stored once however often it is asked for. The
// search is linear and compares with strcmp, so name must not be null.
const char* Cache::intern_package_text(const char* name)
{
    for (u32 i = 0; i < _package_texts.count(); ++i)
        if (std::strcmp(_package_texts[i], name) == 0)
            return _package_texts[i];
    const char* copy = _package_text_pool.add(name);
    // The fallback is not entered in the list, so a later call with this name tries to store it
    // again.
    if (copy == nullptr)
        return "";
    _package_texts.push_back(copy);
    return copy;
}

// ---- Diagnostics

void Cache::dump_memory_usage()
{
    // One print shows three numbers, so each needs a buffer of its own.
    char a[64], b[64], c[64];
    Array<Resource*> list(mem::tmp_mem());
    u64 all[3] = {0, 0, 0};
    log::print("Resource memory usage:\n");
    for (u32 i = 0; i < MaxClasses; ++i) {
        auto* bucket = _classes.bucket_at(i);
        if (bucket->key == 0)
            continue;
        ResourcePool* pool = bucket->value;
        const u32 n = pool->list(&list);
        log::print("  %s%s :\n", pool->class_name().c_str(), n == 1 ? "" : "s");
        // Sums are 64 bits wide although each size has 32: three resources of 2,000,000,000 bytes
        // make 6,000,000,000, which is more than a u32 can hold.
        u64 sum[3] = {0, 0, 0};
        for (u32 k = 0; k < n; ++k) {
            const Resource* r = list[k];
            const u32 total = r->memory_size(2), primary = r->memory_size(0), secondary = r->memory_size(1);
            log::print("    \"%s\" : %s = %s + %s\n", r->name.c_str(), rc_cache_grouped(total, a),
                       rc_cache_grouped(primary, b), rc_cache_grouped(secondary, c));
            sum[0] += total;
            sum[1] += primary;
            sum[2] += secondary;
        }
        log::print("    total: %s = %s + %s\n", rc_cache_grouped(sum[0], a), rc_cache_grouped(sum[1], b),
                   rc_cache_grouped(sum[2], c));
        for (u32 k = 0; k < 3; ++k)
            all[k] += sum[k];
    }
    log::print("  total : %s = %s + %s\n", rc_cache_grouped(all[0], a), rc_cache_grouped(all[1], b),
               rc_cache_grouped(all[2], c));
}

u32 Cache::dump_class_usage(u32 level)
{
    Array<Resource*> list(mem::tmp_mem());
    for (u32 i = 0; i < MaxClasses; ++i) {
        auto* bucket = _classes.bucket_at(i);
        if (bucket->key == 0)
            continue;
        // The same array serves every class in turn; the returned count bounds the loop below.
        const u32 n = bucket->value->list(&list);
        log::print("\"%s\" (%u) :\n", bucket->value->class_name().c_str(), n);
        for (u32 k = 0; k < n; ++k)
            list[k]->dump(level);
    }
    return 0;
}

void Cache::dump_unused()
{
    Array<Resource*> list(mem::tmp_mem());
    log::print("\n-- begin unused resource dump\n");
    for (u32 i = 0; i < MaxClasses; ++i) {
        auto* bucket = _classes.bucket_at(i);
        if (bucket->key == 0)
            continue;
        const u32 n = bucket->value->list_unused(&list);
        // Classes without unused resources print nothing, not even their heading.
        if (n == 0)
            continue;
        log::print("%s (%u) :\n", bucket->value->class_name().c_str(), n);
        for (u32 k = 0; k < n; ++k)
            log::print("  %s\n", list[k]->name.c_str());
    }
    log::print("-- end unused resource dump\n");
}

// ---- Auto-reload

void Cache::update(float ms)
{
    // Both the core's switch and bit 0 of the cache's own setting must be on. While either is off
    // the countdown stands still.
    if (!core::core().autoreload() || !(_package_auto_reload & 1))
        return;
    // The countdown is in seconds and the argument in milliseconds. With an interval of 1 second
    // and calls of 250 ms, the fourth call reaches exactly 0 and still returns; the fifth reaches
    // -0.25 and checks the files.
    _reload_countdown -= ms / 1000.0f;
    if (_reload_countdown >= 0.0f)
        return;
    // Starts again from the full interval without carrying the overshoot, so one very long frame
    // causes one check and not several.
    _reload_countdown = _reload_interval;
    io::FileSystem* disk = io::FileSystem::get(0);
    for (u32 i = 0; i < MaxPackages; ++i) {
        auto* b = _packages.bucket_at(i);
        if (b->key == 0 || b->value->_path.is_empty())
            continue;
        Package* pkg = b->value;
        char path[1024];
        core::utf16_to_utf8(pkg->_path.c_str(), sizeof(path), path);
        // A file that is gone (or being replaced) is looked at again at the next turn.
        if (!disk->file_exists(path))
            continue;
        const da::Date now = disk->file_time(path, 2);
        // Only a later time counts as a change; a file replaced by one with an older time stamp is
        // not loaded again.
        if (i64(pkg->_file_time.value()) < i64(now.value())) {
            // Taken before the re-load so that a broken file is tried once per change.
            pkg->_file_time = now;
            // A copy, so the name stays valid whatever the reload does to the package. Neither pkg
            // nor b is used after the call, and the next turn fetches its bucket anew by index.
            const PackageName name = pkg->_name;
            reload_package_by_name(name.c_str());
        }
    }
}

} // namespace tarnel::rc
