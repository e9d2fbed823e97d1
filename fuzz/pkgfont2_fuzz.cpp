// Fuzz target: font lists of the "Font2" writer (tools/pkg/), as the package builder reads them;
// the fonts they name are looked for beside the list.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool build_font_list(const std::string& source, std::vector<u8>* payload)
{
    std::vector<std::vector<u8>> pages;
    return tarnel::pkg::build_font2("fuzz", source, payload, &pages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&build_font_list, data, size, "fuzz.font");
}
