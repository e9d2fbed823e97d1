// The developer configuration over any bytes in any format the parser knows: the options stay in
// their ranges and the level name inside its text.
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/app/vesk_AppDevConfig.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::DataParser parser;
    vesk::DevConfig dev;
    if (parser.parse_stream(&in, "fuzz", tree, da::DataParser::FormatDetect))
        vesk::read_dev_config(&tree, dev);
    if (dev.mode < 0 || dev.mode > 2 || dev.difficulty < 0 || dev.difficulty > 3 ||
        std::strlen(dev.default_level) > vesk::kDevLevelChars)
        __builtin_trap();
    return 0;
}
