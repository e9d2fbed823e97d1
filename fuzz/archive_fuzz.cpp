// The archive file system over any bytes: bind, then open, read and close every entry, and list.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <string>

using namespace tarnel;

namespace {

// The archive is bound from a file: one per process, rewritten for every input.
const std::string& archive_path()
{
    static const std::string path = fuzz::scratch_folder().empty() ? "" : fuzz::scratch_folder() + "/input.tarc";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    std::FILE* f = archive_path().empty() ? nullptr : std::fopen(archive_path().c_str(), "wb");
    if (f == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;
    // A small arena, so that entries too large for it are met as well.
    io::FileSystemArchive fs;
    if (fs.bind(archive_path().c_str(), nullptr, 4096)) {
        u8 buffer[512];
        for (u32 i = 0; i < fs.entry_count(); ++i) {
            const char* name = fs.entry_name(i);
            if (name == nullptr)
                continue;
            fs.exists(name);
            io::InputStream* in = fs.open_read(name);
            if (in == nullptr)
                continue;
            while (!in->eof() && in->read(sizeof(buffer), buffer) > 0) {
            }
            fs.close(in);
        }
        io::NameList listed(mem::tmp_mem());
        fs.list_files("*", &listed);
    }
    fs.uninitialize();
    return 0;
}
