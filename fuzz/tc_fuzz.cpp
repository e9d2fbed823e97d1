// The TC configuration reader over any bytes.
#include "Core/da/da_Parser_TC.h"
#include "fuzz/ConfigFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarnel::fuzz::read_config<tarnel::da::ParserTC>(data, size);
    return 0;
}
