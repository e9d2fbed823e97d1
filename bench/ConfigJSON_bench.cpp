// The three configuration readers on one tree: the JSON reader on a generated document of about
// 20 MB, the text (.tc) reader on the same content written as .tc, and the binary (.tcb) reader
// on the tree the JSON reader built, written by the .tcb writer. Every reader is reported in the
// same units: time per node of the tree, and MB/s of the JSON form (bytes of the JSON document
// per second), so the figures compare directly whatever each format's own size; each format's
// own size is a counter.
#include "Core/da/da_Config.h"
#include "Core/da/da_Parser_JSON.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_Parser_TCB.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

using namespace tarnel;

namespace {

// One document in both text forms, built from the same random choices.
struct Documents {
    std::string json;
    std::string tc;
    std::string tcb;
};

class DocWriter {
public:
    explicit DocWriter(Documents& d) : _d(d) {}

    void open(const std::string& name)
    {
        member(name);
        _d.json += "{";
        _d.tc += name + " {\n";
        _first = true;
    }
    void close()
    {
        _d.json += "}";
        _d.tc += "}\n";
        _first = false;
    }
    void number(const std::string& name, const std::string& v) { value(name, v, v); }
    void flag(const std::string& name, bool v) { value(name, v ? "true" : "false", v ? "true" : "false"); }
    void text(const std::string& name, const std::string& v) { value(name, "\"" + v + "\"", "\"" + v + "\""); }

private:
    void member(const std::string& name)
    {
        if (!_first)
            _d.json += ",";
        _d.json += "\"" + name + "\":";
        _first = false;
    }
    void value(const std::string& name, const std::string& json, const std::string& tc)
    {
        member(name);
        _d.json += json;
        _d.tc += name + " = " + tc + "\n";
    }

    Documents& _d;
    bool _first = true;
};

const Documents& documents()
{
    static Documents docs;
    if (!docs.json.empty())
        return docs;
    std::mt19937 rng(20240601u);
    auto pick = [&](u32 n) { return u32(rng() % n); };
    char num[64];
    // Levels of 1000 entities keep the distinct names within what a .tcb name table holds.
    docs.json += "{";
    for (u32 e = 0; docs.json.size() < 20u * 1000 * 1000; ++e) {
        if (e % 1000 == 0) {
            if (e != 0) {
                docs.json += "},";
                docs.tc += "}\n";
            }
            const std::string level = "level_" + std::to_string(e / 1000);
            docs.json += "\"" + level + "\":{";
            docs.tc += level + " {\n";
        } else {
            docs.json += ",";
        }
        const std::string name = "entity_" + std::to_string(e % 1000);
        docs.json += "\"" + name + "\":{";
        docs.tc += name + " {\n";
        DocWriter body(docs);
        body.number("id", std::to_string(e));
        body.text("class", "game.Prop" + std::to_string(pick(40)));
        body.flag("visible", pick(2) != 0);
        std::snprintf(num, sizeof(num), "%.4f", (rng() % 100000) / 1000.0);
        body.number("scale", num);
        std::snprintf(num, sizeof(num), "tint_%02x", pick(256));
        body.text("tint", num);
        body.open("transform");
        for (const char* axis : {"x", "y", "z"}) {
            std::snprintf(num, sizeof(num), "%.3f", (i32(rng() % 2000000) - 1000000) / 100.0);
            body.number(axis, num);
        }
        body.close();
        body.open("parts");
        const u32 parts = 1 + pick(4);
        for (u32 p = 0; p < parts; ++p) {
            body.open("part_" + std::to_string(p));
            body.text("mesh", "meshes/prop_" + std::to_string(pick(500)) + ".msh");
            body.number("lod", std::to_string(pick(4)));
            body.flag("shadow", pick(3) != 0);
            body.close();
        }
        body.close();
        docs.json += "}";
        docs.tc += "}\n";
    }
    docs.json += "}}";
    docs.tc += "}\n";

    // The binary form of the same tree.
    da::Tree tree;
    io::MemInputStream in(docs.json.data(), u32(docs.json.size()));
    da::ErrorText error;
    da::ParserJSON(&error).parse(&in, "bench.json", tree);
    io::MemOutputStream out;
    da::WriterTCB::write(tree, &out, io::CompressionLz4);
    docs.tcb.assign(reinterpret_cast<const char*>(out.data()), out.size());
    return docs;
}

// The common figures of a reader that built tree from a document of doc_bytes bytes.
void report_tree(benchmark::State& state, const da::Tree& tree, size_t doc_bytes)
{
    state.SetBytesProcessed(i64(state.iterations()) * i64(documents().json.size()));
    state.counters["nodes"] = double(tree.node_count());
    state.counters["attributes"] = double(tree.attribute_count());
    state.counters["time_per_node"] = benchmark::Counter(
        double(tree.node_count()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["own_MB"] = double(doc_bytes) / 1e6;
}

void BM_ConfigJSON_parse(benchmark::State& state)
{
    const std::string& doc = documents().json;
    da::Tree tree;
    da::ErrorText error;
    for (auto _ : state) {
        io::MemInputStream in(doc.data(), u32(doc.size()));
        if (!da::ParserJSON(&error).parse(&in, "bench.json", tree))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(tree.node_count());
    }
    report_tree(state, tree, doc.size());
}

// The scanner alone (with the copy of the text that a parse makes), no tree.
void BM_ConfigJSON_scan_only(benchmark::State& state)
{
    const std::string& doc = documents().json;
    std::string copy;
    for (auto _ : state) {
        copy = doc;
        const u32 code = da::ParserJSON::parse_buffer(copy.data(), u32(copy.size()), nullptr);
        if (code != da::ParserJSON::resultOk)
            state.SkipWithError(da::ParserJSON::error_text(code));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(doc.size()));
}

void BM_ConfigTC_parse_same_tree(benchmark::State& state)
{
    const std::string& doc = documents().tc;
    da::Tree tree;
    da::ErrorText error;
    for (auto _ : state) {
        io::MemInputStream in(doc.data(), u32(doc.size()));
        da::ParserTC reader(&error);
        if (!reader.parse(&in, "bench.tc", tree))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(tree.node_count());
    }
    report_tree(state, tree, doc.size());
}

void BM_ConfigTCB_parse_same_tree(benchmark::State& state)
{
    const std::string& doc = documents().tcb;
    da::Tree tree;
    da::ErrorText error;
    for (auto _ : state) {
        io::MemInputStream in(doc.data(), u32(doc.size()));
        if (!da::ParserTCB(&error).parse(&in, "bench.tcb", tree))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(tree.node_count());
    }
    report_tree(state, tree, doc.size());
}

} // namespace

BENCHMARK(BM_ConfigJSON_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigJSON_scan_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTC_parse_same_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTCB_parse_same_tree)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
