// The resource cache: registry of resource classes, loaded packages, search roots and the shared
// unpack buffer.
//
// Contract: one cache for the program, rc::cache(), made on first use and alive until the process
// ends (tests may make their own). Modules register one pool per class (no initialisation
// needed for that) and look resources up by class and name or id; lookups that miss log and
// answer null. Packages (".tp2", signature "TP25") are found under the search roots through the
// disk file system (mount slot 0), read completely on the calling thread, their references first,
// and every record goes to the pool of its class. A package is known everywhere by its package
// name: the file name of the given text or path without its last extension, at most 59
// characters; loading, look-ups, re-loading and unloading all take that form, so "data/X.tp2",
// "X.tp2" and "X" name the same package. Bad packages are refused with a log line on
// "ResourceCache": sizes are checked against the stream and the data block, so no read leaves its
// buffer and every loop ends. Record payloads are unpacked into one growing buffer that the next
// record reuses. The cache lock guards the package table (taken before a package's lock); the
// class table, roots and buffer belong to the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Date.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/NameTable.h"
#include "Core/mem/StringPool.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Updatable.h"
#include "Core/base/Mutex.h"
#include "Core/rc/rc_ResourcePool.h"

namespace tarnel::io {
class InputStream;
class MemInputStream;
} // namespace tarnel::io

namespace tarnel::rc {

inline constexpr char PackageSignature[5] = "TP25";
// Header bytes in front of the reference table.
inline constexpr u32 PackageHeaderSize = 12;
// The reference table is below this many bytes.
inline constexpr u32 MaxReferenceBytes = 1024;
inline constexpr u32 MaxPackages = 128;
inline constexpr u32 MaxClasses = 128;
// Longest package name kept (and hashed).
inline constexpr u32 MaxPackageName = 59;
// A record never unpacks to more than this, nor to more than MaxUnpackRatio times its packed size.
inline constexpr u32 MaxUnpackedSize = 1u << 30;
inline constexpr u32 MaxUnpackRatio = 255;

using PackageName = CharBuffer<64>;
using WidePath = core::WideBuffer<2048>;

class Package {
public:
    enum State : u32 { Created = 0, Loading = 1, Loaded = 2 };

    // One resource-table entry; the name index is resolved to the name (null for a bad index).
    struct Entry {
        u32 class_id;
        u32 word1;
        const char* name;
        u32 word3;
    };
    static constexpr u32 EntrySize = 16;

    Package();
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const char* name() const { return _name.c_str(); }
    u32 state() const { return _state; }
    u32 entry_count() const { return _entries.count(); }
    const Entry& entry(u32 i) const { return _entries[i]; }

    WidePath _path;
    da::Date _file_time{0};
    PackageName _name;
    u32 _name_hash = 0;
    NameTable* _names;
    Array<Entry> _entries;
    u32 _state = Created;
    mt::Mutex _lock;
};

class Cache : public Updatable {
public:
    Cache();
    ~Cache() override;

    // Adds the roots "." and "" on the first call and switches the auto-reload on; true.
    bool initialize();
    // Unloads every package, empties every class and the roots, frees the unpack buffer; true.
    bool uninitialize();
    bool is_initialized() const { return _initialized; }
    // Appends a normalised search root unless it is listed already.
    void add_search_root(const char* path);
    // Takes a search root off the list (compared as add_search_root lists it); false when it is
    // not listed.
    bool remove_search_root(const char* path);
    const core::PathList& search_roots() const { return _search_roots; }

    // ---- Classes and resources
    // Enters the pool under the hash of its class name; false when the class table is full.
    bool register_class(ResourcePool* pool);
    // Destroys the class's resources and removes its pool.
    void unregister_class(ResourcePool* pool);
    ResourcePool* find_class(u32 class_id) const;
    Resource* find_resource(const ShortName& class_name, const HString& name);
    Resource* find_resource_by_id(const ShortName& class_name, u32 id);
    u32 list_class_resources(const ShortName& class_name, Array<Resource*>* out);
    // The resources of a class that a package lists, in table order (looked up, so marked used).
    u32 enumerate_package_resources(const char* package, const ShortName& class_name, Array<Resource*>* out);

    // ---- Packages
    // Loads the package (and what it refers to) unless a package of that name is present.
    bool load_package(const char* name);
    // Reads a package from an open stream unless a package of that name is present.
    bool load_package_from_stream(io::InputStream* in, const char* name);
    // Reads a package from a stream; path gives its name.
    bool read_package(io::InputStream* in, const char* path);
    // Reads a loaded package again in place (records go to the pools' rebuild).
    bool reload_package(io::InputStream* in, const char* path);
    bool reload_package_by_name(const char* name);
    bool unload_package(const char* name);
    void unload_all_packages();
    bool is_package_loaded(const char* name);
    // The package of a name (any form), or null.
    const Package* find_package(const char* name) const;
    u32 package_count() const { return _packages.count(); }
    // The file of a package name under the search roots (empty when none).
    void find_package_file(const char* name, WidePath* out);
    // A folder where the package's file would stand under the search roots (its path), or false.
    using PackageFolder = CharBuffer<1100>;
    bool find_package_folder(const char* name, PackageFolder* out);
    // Unpacks the record at the stream's position into the shared buffer; out then reads the
    // header (kind 0, size U + 16) and the payload. False (log line) for a record that is
    // truncated, claims an impossible size, cannot be unpacked or finds no memory.
    bool read_resource_payload(io::MemInputStream* out, io::InputStream* in, const char* name = "");

    // Packages refused whole when they were loaded (a file that is no package, one cut short or
    // whose parts do not fit it, one that cannot be read such as a FIFO in its place), and loaded
    // ones found damaged where their records are used (note_damaged): the last MaxRefusals of
    // them, the oldest first, for the game to tell the player. A later load of the same name
    // that works takes its refusal away.
    struct Refusal {
        PackageName name;
        CharBuffer<256> file; // the file name as found, without its folder
        CharBuffer<128> why;
    };
    static constexpr u32 MaxRefusals = 8;
    u32 refusal_count() const { return _refusals.count(); }
    // A loaded package (its name) whose records do not work together, found where they are used
    // (a material of it whose programs it does not hold): told as a refused one, under its
    // name's ".tp2" file, with why (cut to the refusal's room).
    void note_damaged(const char* package, const char* why);
    const Refusal& refusal(u32 i) const { return _refusals[i]; }
    // A game file beside the packages that its own reader refused whole (a zone file), told as a
    // refused package is, under its file name (path without its folder), with why; taken away by
    // forget_refused_file of that path or a later refusal of the same name.
    void note_refused_file(const char* path, const char* why) { note_refusal(path, why); }
    void forget_refused_file(const char* path);

    static PackageName package_name_from_path(const char* path);
    static PackageName package_name_from_path_w(const utf16_t* path);

    // ---- Diagnostics (through the log's print)
    void dump_memory_usage();
    u32 dump_class_usage(u32 level);
    void dump_unused();

    // Package auto-reload: every 5 s, while the core's auto-reload and this switch are on
    // (on by default), packages whose file changed are re-loaded.
    void update(float ms) override;
    void set_package_auto_reload(bool on) { _package_auto_reload = on ? 1u : 0u; }
    u32 decompression_buffer_size() const { return _compression_buf_size; }

private:
    Package* package_by_key(const PackageName& key) const;
    bool load_from_stream(io::InputStream* in, const char* path, const WidePath* found);
    bool read_package_at(io::InputStream* in, const char* path, const WidePath* found);
    // The header and the reference-table size; false (log line) for a bad signature or size.
    bool read_front(io::InputStream* in, const char* path, u8* header, u32* ref_size);
    // The sizes of the parts after the reference table against the stream, and the records
    // tiling the data block, one per entry; false (log line) otherwise. The stream is left where
    // it was.
    bool check_layout(io::InputStream* in, const char* path, u32 ref_size);
    void note_refusal(const char* path, const char* why);
    void forget_refusal(const PackageName& name);
    bool read_tables(io::InputStream* in, const char* path, NameTable* names, Array<Package::Entry>* entries);
    // Each pool makes room at once for the resources of its class in a package's table.
    void reserve_pools(const Array<Package::Entry>& entries);
    void read_records(io::InputStream* in, const char* path, Package* pkg, bool rebuild);
    void drop_package(Package* pkg);
    void take_file_time(Package* pkg);
    const char* intern_package_text(const char* name);

    bool _initialized = false;
    FixedHashTab<ResourcePool*, MaxClasses> _classes;
    FixedHashTab<Package*, MaxPackages> _packages;
    mutable mt::Mutex _lock;
    core::PathList _search_roots;
    f32 _reload_interval = 5.0f;
    f32 _reload_countdown = 0.0f;
    u8* _compression_buf = nullptr;
    u32 _compression_buf_size = 1u << 20;
    u32 _package_auto_reload = 1;
    // Package names as pool entries keep them: one copy per name for the cache's lifetime.
    core::StringPool _package_text_pool;
    Array<const char*> _package_texts;
    Array<Refusal> _refusals;
};

// The program's cache, made on first use.
Cache& cache();

} // namespace tarnel::rc
