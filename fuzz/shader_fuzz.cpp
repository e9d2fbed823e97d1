// The shader translator over any text: the parser builds the tree or stops at the first error,
// and a tree it built goes through the three languages' generators (their shared expression
// writer included) for both stages and the entry names the seeds use.
#include "Engine/ShaderLang/sl_GeneratorCG.h"
#include "Engine/ShaderLang/sl_GeneratorGLSL.h"
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Engine/ShaderLang/sl_Parser.h"
#include "fuzz/FuzzSupport.h"

#include <string>

using namespace tarnel;

namespace {

template <class G>
void generate_all(sl::Tree& tree)
{
    for (const char* entry : {"main", "vs", "ps"})
        for (const sl::Target target : {sl::Target_VertexShader, sl::Target_FragmentShader}) {
            G generator;
            generator.generate(&tree, target, entry, 0);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    // The parser reads a terminated text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    sl::Parser parser("fuzz.fx", text.c_str(), text.size());
    sl::Tree tree;
    if (!parser.parse(&tree))
        return 0;
    generate_all<sl::GeneratorGLSL>(tree);
    generate_all<sl::GeneratorHLSL>(tree);
    generate_all<sl::GeneratorCG>(tree);
    return 0;
}
