// The text (.tc) reader on a generated 20 MB document that uses what hand-written configuration
// text does (comments, typed values, colours, several assignments on a line), reported as MB/s of
// that text and time per node. The three readers on one tree are compared in
// ConfigJSON_bench.
#include "Core/da/da_Config.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace tarnel;

namespace {

constexpr size_t kDocumentBytes = 20u << 20;

// Entity-like blocks of mixed values, comments and nested blocks, repeated to the size asked.
const std::string& tc_document()
{
    static std::string text = [] {
        std::string t;
        t.reserve(kDocumentBytes + 4096);
        char buf[512];
        for (u32 i = 0; t.size() < kDocumentBytes; ++i) {
            std::snprintf(buf, sizeof(buf),
                          "// entity %u\n"
                          "entity_%u {\n"
                          "    name = \"Entity number %u\"\n"
                          "    health = %u\n"
                          "    speed = %u.%02u\n"
                          "    visible = yes\n"
                          "    tint = #%06XFF\n"
                          "    mesh:s = \"meshes/e%u.msh\"\n"
                          "    transform {\n"
                          "        x = -%u.5; y = %u.25; z = 0.125\n"
                          "    }\n"
                          "}\n",
                          i, i, i, 100 + i % 900, i % 50, i % 100, (i * 2654435761u) & 0xFFFFFF, i % 64, i % 1000,
                          i % 777);
            t += buf;
        }
        return t;
    }();
    return text;
}

// Parses the whole document into a fresh tree per iteration with the given reader.
template <class Parser>
void bench_parse_to_tree(benchmark::State& state, const std::string& text, const char* name)
{
    u32 nodes = 0;
    for (auto _ : state) {
        da::Tree tree;
        da::ErrorText error;
        io::MemInputStream in(text.data(), u32(text.size()));
        Parser parser(&error);
        if (!parser.parse(&in, name, tree)) {
            state.SkipWithError(error.c_str());
            return;
        }
        nodes = tree.node_count();
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
    state.counters["nodes"] = nodes;
    state.counters["time_per_node"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextConfigToTree(benchmark::State& state)
{
    bench_parse_to_tree<da::ParserTC>(state, tc_document(), "bench.tc");
}
BENCHMARK(BM_TextConfigToTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
