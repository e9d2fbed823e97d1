// The shader translator's front end over any text: the parser builds the tree or stops at the
// first error.
#include "Engine/ShaderLang/sl_Parser.h"
#include "fuzz/FuzzSupport.h"

#include <string>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    // The parser reads a terminated text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    sl::Parser parser("fuzz.fx", text.c_str(), text.size());
    sl::Tree tree;
    parser.parse(&tree);
    return 0;
}
