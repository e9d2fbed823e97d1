// Shared by the resource tests: a small resource class, its pool, and packages built in memory.
#pragma once
#include "Core/io_TestSupport.h"

#include "Core/base/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"

#include <string>

namespace tarnel::test {

// A resource that keeps its payload as text and remembers the record header it was given.
class Blob final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "Blob";
    static constexpr u32 FormatVersion = 3;

    explicit Blob(const char* name) : rc::Resource(name) { ++alive(); }
    ~Blob() override { --alive(); }

    bool load(io::InputStream* in) override
    {
        if (!rc::read_record_header(in, name.c_str(), FormatVersion, ClassName, &header))
            return false;
        record_size = in->size();
        payload.assign(in->size() - in->position(), '\0');
        in->read(u32(payload.size()), payload.data());
        ++loads;
        return true;
    }
    bool unload() override
    {
        payload.clear();
        ++unloads;
        return true;
    }

    static int& alive()
    {
        static int n = 0;
        return n;
    }

    rc::RecordHeader header;
    u32 record_size = 0;
    std::string payload;
    int loads = 0;
    int unloads = 0;
};

using BlobPool = rc::ResourcePoolOf<Blob>;

// The bytes a writer produces.
inline std::string package_bytes(const rc::PackageWriter& w)
{
    io::MemOutputStream out;
    w.write(&out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// A record stream as a pool receives it: header of the given version, then the payload.
inline std::string record_bytes(u8 version, const std::string& payload)
{
    rc::RecordHeader h;
    h.size = rc::RecordHeader::CountedSize + u32(payload.size());
    h.class_id = core::hash_string(Blob::ClassName);
    h.data_version = version;
    h.unpacked_size = u32(payload.size());
    std::string bytes(rc::RecordHeader::Size, '\0');
    h.store(reinterpret_cast<u8*>(bytes.data()));
    return bytes + payload;
}

// A recorded log session and a cache of its own with the Blob class registered.
class CacheTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        cache.register_class(&pool);
        cache.initialize();
        cache.add_search_root(dir.path.c_str());
        forget();
    }
    void TearDown() override
    {
        cache.uninitialize();
        IoTest::TearDown();
    }

    // Writes a package file into the test folder.
    void write_package(const std::string& file, const rc::PackageWriter& w)
    {
        write_bytes(dir / file, package_bytes(w));
    }
    // Loads a package from bytes under a name, as the built-in packages are.
    bool load_bytes(const std::string& bytes, const char* name)
    {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return cache.load_package_from_stream(&in, name);
    }
    Blob* blob(const char* name)
    {
        const rc::ResourcePool::Entry* e = pool.entry(core::hash_string(name));
        return e ? static_cast<Blob*>(e->resource) : nullptr;
    }

    TempDir dir;
    BlobPool pool;
    rc::Cache cache;
};

} // namespace tarnel::test
