// Logic3D graphs: the package resource "GraphSet2" (data version 4), a set of named directed
// graphs whose edges are curves in space, and the dummy graph that failed lookups answer.
//
// Contract: load reads the whole record into new graphs and keeps them only when all of it is
// good: every count against the bytes left, each curve a readable "CRV1" record, the edge count
// equal to the curve count, every node index of an edge and every edge index of a node in range.
// A refused record loads false with a line on "l3d::GraphSet" and the set keeps no graph. A graph
// name index outside the set's table gives an unnamed graph. A loaded set is immutable; its
// graphs and their pointers live as long as the resource. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/Curve.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::l3d {

class Graph {
public:
    struct Edge;
    struct Node {
        Edge** in = nullptr;
        u32 in_count = 0;
        Edge** out = nullptr;
        u32 out_count = 0;
    };
    struct Edge {
        Node* from = nullptr;
        Node* to = nullptr;
        Curve* curve = nullptr;
    };

    Graph();
    virtual ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The graph record at the stream's position; false (logged, graph empty) when it is broken.
    virtual bool read(io::InputStream* in);

    // Index of the edge from start_edge_i on whose curve point lies nearest to position (ties keep
    // the lower index), or -1 when none lies within radius (outputs untouched then). A start at
    // or past the edge count is reported and answers -1.
    i32 find_closest_edge(const Vector3& position, float radius, float subd_rate, u32 start_edge_i, float* out_distance,
                          Vector3* out_point) const;
    i32 find_closest_edge(const Vector3& position, float radius, u32 start_edge_i = 0, float* out_distance = nullptr,
                          Vector3* out_point = nullptr) const
    {
        return find_closest_edge(position, radius, 1.0f, start_edge_i, out_distance, out_point);
    }

    // The path point nearest to position within radius: the edge index (or -1) and, in
    // *out_parameter, the distance along that edge's curve, which the curve's queries take.
    i32 path_point(const Vector3& position, float radius, float* out_parameter) const
    {
        return find_closest_edge(position, radius, 0, out_parameter);
    }

    void dump(u32 indent) const;

    u32 id() const { return _id; }
    const char* name() const { return _name; }
    u32 node_count() const { return _nodes.count(); }
    u32 edge_count() const { return _edge.count(); }
    const Node& node(u32 i) const { return _nodes[i]; }
    const Edge& edge(u32 i) const { return _edge[i]; }
    const NameTable& own_names() const { return _own_names; }

    // The graph lookups answer when they find none: no nodes or edges, id FFFFFFFF, unnamed.
    static const Graph& dummy();

private:
    friend class GraphSet;
    void clear();

    NameTable _own_names;
    u32 _id = 0;
    const char* _name = nullptr;
    Array<Node> _nodes;
    Array<Edge> _edge;
    Curve* _curves = nullptr; // one per edge
    u32 _curve_count = 0;
    Array<Edge*> _node_edges; // the in and out lists of every node, one run each
};

// What the writer takes for one graph: curves (one per edge), edges as from/to node pairs, and
// per node its in- and out-edge indexes.
struct GraphSource {
    struct Node {
        const u32* in = nullptr;
        u32 in_count = 0;
        const u32* out = nullptr;
        u32 out_count = 0;
    };
    const char* name = nullptr;
    u32 id = 0;
    const Curve* const* curves = nullptr;
    u32 curve_count = 0;
    const u32* edges = nullptr; // 2 per edge
    u32 edge_count = 0;
    const Node* nodes = nullptr;
    u32 node_count = 0;
};

class GraphSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "GraphSet2";
    static constexpr const char* LogChannel = "l3d::GraphSet";
    static constexpr u8 DataVersion = 4;

    explicit GraphSet(const char* name);
    ~GraphSet() override;

    bool load(io::InputStream* in) override;
    void dump(u32 level) override;

    u32 count() const { return _graphs.count(); }
    const Graph& graph(u32 i) const { return *_graphs[i]; }
    // The first graph of that name (warning when there are more), or the dummy (warning).
    const Graph& find(const char* name) const;

    static Handle get(const char* name);
    static GraphSet* resolve(Handle ref);
    static bool register_class();
    static void unregister_class();
    static bool is_registered();

    // The curve stream form ("CRV1") of a curve; its parts write themselves.
    static bool write_curve(io::OutputStream* out, const Curve& curve);
    // The payload behind the header; false for graphs that make no readable record (edge and
    // curve counts that differ, an index out of range, too many names).
    static bool write_payload(io::OutputStream* out, const GraphSource* graphs, u32 count);
    static bool write_record(io::OutputStream* out, const GraphSource* graphs, u32 count, u8 version = DataVersion);

private:
    void clear();

    NameTable _names;
    Array<Graph*> _graphs;
};

} // namespace tarnel::l3d
