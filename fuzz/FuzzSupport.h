// Shared by the fuzz targets: quiet start-up, a scratch folder, the record header a pool receives,
// and the null render device the record classes draw on.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Core/log/Crash.h"
#include "Core/rc/rc_Resource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tarnel::fuzz {

// Assertions that hostile data reaches are reports of the engine's own, not faults: they are
// counted and the run goes on. The log stays closed, so nothing is printed per input, and no
// call stack is symbolised for them (quiet_start.cpp, in every fuzz program).
inline void quiet()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    crash::set_assert_handler([](const char*, const char*, const char*, int, bool, void*) { return false; }, nullptr);
}

// A folder of the process's own in the temporary folder (TMPDIR), made on first use and removed
// with what it holds when the process ends; empty when none could be made.
inline const std::string& scratch_folder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::error_code ec;
            std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarnel-fuzz-XXXXXX").string();
            if (!ec && ::mkdtemp(pattern.data()) != nullptr)
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// The whole input as one record stream of a resource of class T; a loaded resource is dumped,
// which follows every text and reference the loader made.
template <class T>
int load_and_dump(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    quiet();
    io::MemInputStream in(data, u32(size));
    T s("fuzz");
    if (s.load(&in))
        s.dump(0);
    return 0;
}

// A record stream as a pool receives it: the header of the class and version, then the payload.
inline std::string record(const char* class_name, u8 version, const void* payload, size_t size)
{
    rc::RecordHeader h;
    h.size = rc::RecordHeader::CountedSize + u32(size);
    h.class_id = core::hash_string(class_name);
    h.data_version = version;
    h.unpacked_size = u32(size);
    std::string bytes(rc::RecordHeader::Size, '\0');
    h.store(reinterpret_cast<u8*>(bytes.data()));
    bytes.append(static_cast<const char*>(payload), size);
    return bytes;
}

// The input as a record of the class: the payload behind a header of the class's own version; the
// first byte of a non-empty input picks that version or the next (a record of another version).
inline std::string versioned_record(const char* class_name, u8 version, const uint8_t* data, size_t size)
{
    const u8 asked = size > 0 && (data[0] & 0x80) ? u8(version + 1) : version;
    return record(class_name, asked, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
}

} // namespace tarnel::fuzz
