// The package builder on hostile text sources: each is refused at the line that makes it bad,
// with the reason on standard error and exit code 1, before it costs time or memory.
#include "Core/io_TestSupport.h"
#include "tools/pkg_TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Runs pkg once for each entry of a table of bad sources and checks three things: exit code 1, a
// piece of the expected message, and a bound on the time taken. Each entry brings its own source
// file and list line, while this vertex shader is the one program that the ShaderSet entry lists
// over and over.
const char kHostileVs[] = "vertex_in { float2 pos : POSITION; };\n"
                          "vertex_out { float4 pos : SV_POSITION; };\n"
                          "vertex_out main(vertex_in i) { vertex_out o; o.pos = float4(i.pos, 0.5, 1.0); return o; }\n";

std::string repeated(const std::string& line, u32 n)
{
    std::string s;
    for (u32 i = 0; i < n; ++i)
        s += line;
    return s;
}

TEST(PkgHostileSource, bad_and_repeated_lines_are_refused_at_once)
{
    // The material cases name a real file of the source tree by absolute path, as they build in a
    // temporary directory.
    const std::string common = std::string(TARNEL_SOURCE_DIR) + "/content/common/";
    struct Case {
        const char* what;
        const char* record; // the list line's class and name
        const char* file;
        std::string text;
        const char* reason; // a piece of the message
    };
    const std::vector<Case> cases = {
        {"one-word marker var", "MarkerSet2 m", "m.markers", "marker Entity 1\nvar\n", "m.markers(2)"},
        {"two-word marker var", "MarkerSet2 m", "m.markers", "marker Entity 1\nvar x\n", "var needs a name"},
        {"one-word trigger var", "TriggerSet2 t", "t.triggers", "trigger gate box\nvar\n", "t.triggers(2)"},
        {"three-word trigger var", "TriggerSet2 t", "t.triggers", "trigger gate box\nvar x int\n", "var needs a name"},
        {"a material listed twice", "MaterialSet3 s", "s.mset",
         "register off\n" + repeated(common + "billboard.tc\n", 3000), "listed twice"},
        {"one material under two paths", "MaterialSet3 s", "s.mset",
         common + "billboard.tc\n" + common + "../common/billboard.tc\n", "already in the set"},
        {"a font style given twice", "Font2 f", "f.font", repeated("font ui /absent.ttf 12 32-126\n", 3000),
         "given twice"},
        {"a kerning range of every code point", "Font2 f", "f.font", "kerning 0-65535\nfont ui /absent.ttf 12 32-126\n",
         "at most 1024 code points"},
        {"a program listed twice", "ShaderSet p", "p.shaders", repeated("vertex quad q.vs.fx\n", 3001), "listed twice"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case keeps one case's files and output from reaching the
        // next.
        TempDir dir;
        write_bytes(dir / "q.vs.fx", kHostileVs);
        write_bytes(dir / c.file, c.text);
        write_bytes(dir / "hostile.list", std::string(c.record) + " " + c.file + "\n");
        // A steady clock cannot jump when the system time is changed.
        const auto start = std::chrono::steady_clock::now();
        const int code = run_pkg(dir, "build hostile.tp2 hostile.list");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = read_bytes(dir / "out.txt");
        EXPECT_EQ(code, 1) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << "\n" << out;
        // The bound covers the whole pkg process, start-up included, so it is wide.
        EXPECT_LT(seconds, 20.0) << c.what;
    }
}

} // namespace
} // namespace tarnel::test
