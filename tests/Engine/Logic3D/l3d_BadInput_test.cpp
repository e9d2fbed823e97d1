// Records the Logic3D readers refuse: cuts at every byte, oversized counts, indexes out of range,
// fewer curves than edges and too many trigger variables. Each loads false with an error line and
// keeps nothing.
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_Module.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "l3d_TestSupport.h"

#include <functional>

namespace tarnel::test {
namespace {

using l3d::GraphSet;
using l3d::MarkerSet;
using l3d::TriggerSet;

// A payload: an empty name table, then words.
struct L3dRaw {
    io::MemOutputStream payload;
    L3dRaw()
    {
        // The table comes first in the payload, ahead of the count word that each case writes
        // next. Without it the reader would take that count for part of the names.
        NameTable names(mem::tmp_mem());
        names.write(&payload);
    }
    // Returns the object itself so that a whole payload can be chained in one expression.
    L3dRaw& u32s(std::initializer_list<u32> values)
    {
        for (u32 v : values)
            payload.write_u32(v);
        return *this;
    }
    // A straight two-knot curve record.
    L3dRaw& curve()
    {
        Curve c;
        const Vector3 p[2] = {Vector3(0, 0, 0), Vector3(1, 0, 0)};
        c.add_linear(p, 2);
        // The set's own writer makes the curve, so a refusal comes from the words around it and
        // not from a malformed curve.
        GraphSet::write_curve(&payload, c);
        return *this;
    }
};

// One graph (name index 0, id 1, empty own names) with the given curves, edges and nodes words.
void graph_with(L3dRaw& r, u32 curves, std::initializer_list<u32> edges, std::initializer_list<u32> nodes)
{
    // In order: 1 graph, name 0, id 1, two zeros for the empty names, then the curve count.
    r.u32s({1, 0, 1, 0, 0, curves});
    for (u32 i = 0; i < curves; ++i)
        r.curve();
    // Edges are a count, then a from node and a to node for each. Nodes are a count, then two edge
    // lists per node, each led by its length: {1, 0, 1, 0} is one node with an empty list and a
    // list holding edge 0.
    r.u32s(edges).u32s(nodes);
}

class L3dBadInput : public L3dTest {};

TEST_F(L3dBadInput, broken_records_are_refused_with_a_message)
{
    // The label in what is also the text that the error line must contain, so rewording a label
    // changes what the test expects.
    struct Case {
        const char* what;
        std::function<bool()> load_it;
    };
    // The frame carries the right class name and the current version, so only the payload can be
    // the reason for a refusal. Each call loads into a new set and checks that nothing stayed in
    // it.
    auto graphs = [](const L3dRaw& r) {
        GraphSet set("g");
        const bool ok = load(set, framed(GraphSet::ClassName, GraphSet::DataVersion, r.payload));
        EXPECT_EQ(set.count(), 0u);
        return ok;
    };
    auto markers = [](const L3dRaw& r) {
        MarkerSet set("m");
        const bool ok = load(set, framed(MarkerSet::ClassName, MarkerSet::DataVersion, r.payload));
        EXPECT_EQ(set.count(), 0u);
        return ok;
    };
    auto triggers = [](const L3dRaw& r) {
        TriggerSet set("t");
        const bool ok = load(set, framed(TriggerSet::ClassName, TriggerSet::DataVersion, r.payload));
        EXPECT_EQ(set.count(), 0u);
        return ok;
    };
    // The lambdas put off each load until the loop below has cleared the log.
    const Case cases[] = {
        {"claims 4294967295 graphs", [&] { return graphs(L3dRaw().u32s({0xFFFFFFFFu})); }},
        {"more curves than the record holds",
         [&] {
             // The curve count 0x10000000 is followed by just three words.
             return graphs(L3dRaw().u32s({1, 0, 1, 0, 0, 0x10000000u, 0, 0, 0}));
         }},
        {"edge count differs from the curve count",
         [&] {
             L3dRaw r;
             // Two edges, both from node 0 to node 0, stand against a single curve.
             graph_with(r, 1, {2, 0, 0, 0, 0}, {1, 0, 0});
             return graphs(r);
         }},
        {"more nodes than the record holds",
         [&] {
             L3dRaw r;
             graph_with(r, 1, {1, 0, 0}, {0x7FFFFFFFu});
             return graphs(r);
         }},
        {"edge names a node past the nodes",
         [&] {
             L3dRaw r;
             // The edge runs from node 0 to node 1, but with one node the highest valid index is
             // 0.
             graph_with(r, 1, {1, 0, 1}, {1, 0, 1, 0});
             return graphs(r);
         }},
        {"node names an edge past the edges",
         [&] {
             L3dRaw r;
             // The node's first list holds edge 1, while the only edge is 0.
             graph_with(r, 1, {1, 0, 0}, {1, 1, 1, 0});
             return graphs(r);
         }},
        {"node edge list longer than the record",
         [&] {
             L3dRaw r;
             // At four bytes an index, 0x40000000 entries make 2^32 bytes, which is 0 in 32-bit
             // arithmetic. A length check has to hold without that wrap.
             graph_with(r, 1, {1, 0, 0}, {1, 0x40000000u, 0});
             return graphs(r);
         }},
        {"claims 4294967295 markers", [&] { return markers(L3dRaw().u32s({0xFFFFFFFFu})); }},
        {"claims 536870912 marker variables",
         [&] {
             // One marker with zeroed fields; its variable count is the last word, so no variable
             // data follows.
             return markers(L3dRaw().u32s({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20000000u}));
         }},
        {"claims 1 triggers",
         [&] {
             // Two words follow the count, where the next case writes 46 for a single trigger.
             return triggers(L3dRaw().u32s({1, 0, 0}));
         }},
        {"trigger 0 has 9 variables",
         [&] {
             L3dRaw r;
             r.u32s({1});
             // Word 21 of the trigger, counted from 0 after the trigger count, is its number of
             // variables. All other words stay 0.
             for (u32 w = 0; w < 46; ++w)
                 r.u32s({w == 21 ? 9u : 0u});
             return triggers(r);
         }},
    };
    for (const Case& c : cases) {
        // Drops the lines of earlier cases, so the count of one below belongs to this load alone.
        RecordingOutput::clear();
        EXPECT_FALSE(c.load_it()) << c.what;
        // Exactly one error line may contain the label. On failure the first recorded line is
        // printed, or an empty string if nothing was logged.
        EXPECT_EQ(count('E', c.what), 1) << c.what << ": "
                                         << (RecordingOutput::lines().empty() ? std::string()
                                                                              : RecordingOutput::lines()[0].text);
    }
}

TEST_F(L3dBadInput, a_cut_at_every_byte_is_refused)
{
    Curve curves[1];
    const Vector3 p[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 1, 0)};
    curves[0].add_bezier(p, 3);
    const Curve* list[1] = {&curves[0]};
    const u32 edges[2] = {0, 1};
    // Both nodes share this list: edge 0 leaves node 0 and enters node 1, in agreement with the
    // edge array.
    const u32 e0[1] = {0};
    l3d::GraphSource::Node nodes[2];
    nodes[0].out = e0;
    nodes[0].out_count = 1;
    nodes[1].in = e0;
    nodes[1].in_count = 1;
    l3d::GraphSource g;
    g.name = "path";
    g.curves = list;
    g.curve_count = 1;
    g.edges = edges;
    g.edge_count = 1;
    g.nodes = nodes;
    g.node_count = 2;
    l3d::MarkerSource::Var mv[1] = {{"type", l3d::VarString, 0, "Crate"}};
    l3d::MarkerSource m;
    m.name = "Entity";
    m.vars = mv;
    m.var_count = 1;
    l3d::TriggerSource t;
    t.name = "gate";
    struct Record {
        std::function<bool(const std::vector<u8>&)> load_it;
        std::vector<u8> bytes;
    };
    const Record records[] = {
        {[](const std::vector<u8>& b) {
             GraphSet s("g");
             return load(s, b);
         },
         record_of<GraphSet>(GraphSet::DataVersion, static_cast<const l3d::GraphSource*>(&g), 1u)},
        {[](const std::vector<u8>& b) {
             MarkerSet s("m");
             return load(s, b);
         },
         record_of<MarkerSet>(MarkerSet::DataVersion, static_cast<const l3d::MarkerSource*>(&m), 1u)},
        {[](const std::vector<u8>& b) {
             TriggerSet s("t");
             return load(s, b);
         },
         record_of<TriggerSet>(TriggerSet::DataVersion, static_cast<const l3d::TriggerSource*>(&t), 1u)},
    };
    for (const Record& r : records) {
        // The whole record has to load first; otherwise the refusals below would prove nothing
        // about the cuts.
        EXPECT_TRUE(r.load_it(r.bytes));
        // The value n is the number of bytes kept, from 0 (an empty stream) to one byte short of
        // the full record.
        for (size_t n = 0; n < r.bytes.size(); ++n)
            EXPECT_FALSE(r.load_it(std::vector<u8>(r.bytes.begin(), r.bytes.begin() + n))) << n;
    }
}

TEST_F(L3dBadInput, the_module_registers_its_classes_while_initialised)
{
    l3d::Module& mod = l3d::Module::instance();
    EXPECT_STREQ(mod.name(), "Logic3D");
    // Stops the test here on failure, since the checks below need an initialised module.
    ASSERT_TRUE(mod.initialize(nullptr));
    EXPECT_TRUE(MarkerSet::is_registered() && GraphSet::is_registered() && TriggerSet::is_registered());
    EXPECT_TRUE(mod.uninitialize());
    // Fails if even one of the three classes is still registered.
    EXPECT_FALSE(MarkerSet::is_registered() || GraphSet::is_registered() || TriggerSet::is_registered());
}

} // namespace
} // namespace tarnel::test
