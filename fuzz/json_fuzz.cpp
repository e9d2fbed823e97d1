// The JSON configuration reader over any bytes.
#include "Core/da/da_Parser_JSON.h"
#include "fuzz/ConfigFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarnel::fuzz::read_config<tarnel::da::ParserJSON>(data, size);
    return 0;
}
