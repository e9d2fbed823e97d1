// Record writer of the class "GraphSet2" (named graphs whose edges are curves).
//
// Source: one item a line ('#' starts a comment); edges and nodes belong to the last graph:
//   graph <name> <id>                        a graph (id decimal or 0x hex)
//   edge <from> <to> linear x y z x y z ...  an edge between nodes (counted from 0) along a curve
//   edge <from> <to> bezier x y z ...        of straight segments (LINR) or a spline (BEZR)
//                                            through the knots, at least two
//   node in <edge>... out <edge>...          a node with its in- and out-edges
// Polyline (POLY) parts are read by the engine but not made from text.
#include "Core/io/io_MemStream.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <deque>
#include <memory>

namespace tarnel::pkg {

namespace {

struct GswGraph {
    std::string name;
    u32 id = 0;
    std::deque<Curve> curves;
    std::vector<const Curve*> curve_list;
    std::vector<u32> edges;
    std::deque<std::vector<u32>> lists;
    std::vector<l3d::GraphSource::Node> nodes;
};

} // namespace

bool build_graph_set2(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::deque<GswGraph> graphs;
    for (u32 line_no = 1; line_no <= lines.size(); ++line_no) {
        const std::vector<std::string>& w = lines[line_no - 1];
        if (w.empty())
            continue;
        if (w[0] == "graph") {
            graphs.emplace_back();
            if (w.size() != 3 || !word_u32(w[2], &graphs.back().id))
                return line_fail(source, line_no, "graph needs a name and an id");
            graphs.back().name = w[1];
            continue;
        }
        if (graphs.empty())
            return line_fail(source, line_no, "an edge or node before the first graph");
        GswGraph& g = graphs.back();
        if (w[0] == "edge") {
            u32 from = 0, to = 0;
            if (w.size() < 10 || (w.size() - 4) % 3 != 0 || !word_u32(w[1], &from) || !word_u32(w[2], &to) ||
                (w[3] != "linear" && w[3] != "bezier"))
                return line_fail(source, line_no, "edge needs two nodes, linear or bezier, and two or more knots");
            std::vector<Vector3> knots((w.size() - 4) / 3);
            for (size_t k = 0; k < knots.size(); ++k)
                if (!word_float(w[4 + 3 * k], &knots[k].x) || !word_float(w[5 + 3 * k], &knots[k].y) ||
                    !word_float(w[6 + 3 * k], &knots[k].z))
                    return line_fail(source, line_no, "a knot needs three finite numbers");
            g.curves.emplace_back();
            const i32 part = w[3] == "linear" ? g.curves.back().add_linear(knots.data(), u32(knots.size()))
                                              : g.curves.back().add_bezier(knots.data(), u32(knots.size()));
            if (part < 0)
                return line_fail(source, line_no, "the knots make no curve");
            g.curve_list.push_back(&g.curves.back());
            g.edges.push_back(from);
            g.edges.push_back(to);
        } else if (w[0] == "node") {
            if (w.size() < 3 || w[1] != "in")
                return line_fail(source, line_no, "node needs in <edges> out <edges>");
            std::vector<u32> in_edges, out_edges;
            bool out_side = false;
            for (size_t k = 2; k < w.size(); ++k) {
                u32 e = 0;
                if (w[k] == "out" && !out_side) {
                    out_side = true;
                } else if (word_u32(w[k], &e)) {
                    (out_side ? out_edges : in_edges).push_back(e);
                } else {
                    return line_fail(source, line_no, "an edge number expected");
                }
            }
            if (!out_side)
                return line_fail(source, line_no, "node needs in <edges> out <edges>");
            g.lists.push_back(std::move(in_edges));
            const std::vector<u32>& a = g.lists.back();
            g.lists.push_back(std::move(out_edges));
            const std::vector<u32>& b = g.lists.back();
            l3d::GraphSource::Node n;
            n.in = a.data();
            n.in_count = u32(a.size());
            n.out = b.data();
            n.out_count = u32(b.size());
            g.nodes.push_back(n);
        } else {
            return line_fail(source, line_no, "unknown item");
        }
    }
    std::vector<l3d::GraphSource> sources;
    for (const GswGraph& g : graphs) {
        l3d::GraphSource s;
        s.name = g.name.c_str();
        s.id = g.id;
        s.curves = g.curve_list.data();
        s.curve_count = u32(g.curve_list.size());
        s.edges = g.edges.data();
        s.edge_count = u32(g.curve_list.size());
        s.nodes = g.nodes.data();
        s.node_count = u32(g.nodes.size());
        sources.push_back(s);
    }
    io::MemOutputStream out;
    if (!l3d::GraphSet::write_payload(&out, sources.data(), u32(sources.size())))
        return line_fail(source, 0, "the graphs do not make a record (a node or edge number out of range?)");
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
