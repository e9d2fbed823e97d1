// Fuzz target: the font files fontpack takes (tools/FontStream.cpp): the check of the signature
// and the table directory, then, for a font that passes, the compressed stream decoded back.
#include "tools/FontStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    if (!tarnel::tool::check_font_file(data, size, &why))
        return 0;
    std::vector<uint8_t> packed, back;
    tarnel::tool::compress_font_stream(data, size, &packed);
    if (!tarnel::tool::decompress_font_stream(packed.data(), packed.size(), &back) || back.size() != size ||
        (size != 0 && std::memcmp(back.data(), data, size) != 0))
        __builtin_trap();
    return 0;
}
