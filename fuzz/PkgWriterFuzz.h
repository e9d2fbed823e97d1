// Shared by the fuzz targets of the package builder's writers: the input becomes a source file
// of the writer's own name in a folder of the process, and the writer turns it into a payload
// (or refuses it with a message). Files the source names are looked for beside it.
#pragma once
#include "fuzz/FuzzSupport.h"
#include "tools/pkg/Writers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tarnel::fuzz {

// Writes the input as <folder>/<file> in the process's scratch folder and answers its path (""
// when it cannot be written).
inline std::string writer_source(const uint8_t* data, size_t size, const char* file)
{
    if (scratch_folder().empty())
        return std::string();
    const std::string path = scratch_folder() + "/" + file;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return std::string();
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok)
        return std::string();
    return path;
}

using WriterBuild = bool (*)(const std::string& source, std::vector<u8>* payload);

// Sources above 64 KiB say nothing the smaller ones do not.
inline int run_writer(WriterBuild build, const uint8_t* data, size_t size, const char* file)
{
    if (size > 65536)
        return 0;
    const std::string path = writer_source(data, size, file);
    if (path.empty())
        return 0;
    std::vector<u8> payload;
    build(path, &payload);
    return 0;
}

} // namespace tarnel::fuzz
