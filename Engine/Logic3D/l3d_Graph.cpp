// Logic3D graphs: the "GraphSet2" record, its writer, the lookups and the dump.
#include "Engine/Logic3D/l3d_Graph.h"

#include "Core/base/HandleCast.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_PayloadRecord.h"
#include "Engine/Game/g_WorldSegmentRecord.h"
#include "Engine/Logic3D/l3d_Resource.h"

#include <cstring>
#include <new>

namespace tarnel::l3d {

namespace rec = game::rec;

namespace {

// Smallest size a curve can take in the record. Graph::read() uses it to reject an impossible
// curve count before allocating.
constexpr u32 GraphCurveMinBytes = 8; // "CRV1" and a part count
const char* const GraphChannel = GraphSet::LogChannel;

} // namespace

Graph::Graph()
    : _own_names(mem::string_mem()), _nodes(mem::tmp_mem()), _edge(mem::tmp_mem()), _node_edges(mem::tmp_mem())
{}

Graph::~Graph()
{
    clear();
}

// Edges point at nodes and curves, and nodes point into _node_edges, so all of them are dropped
// together. The curves are a raw array owned by the graph, hence the delete[] and the null that
// makes a second call harmless.
void Graph::clear()
{
    _own_names.reset();
    _nodes.clear();
    _edge.clear();
    _node_edges.clear();
    delete[] _curves;
    _curves = nullptr;
    _curve_count = 0;
}

// Reads, in this order: id, own name table, curves, edge end pairs, then for each node its in list
// and out list. Links are stored as indexes, so they are collected in temporary arrays, checked
// against the counts, and turned into pointers only at the end. write_payload() emits the same
// order and must change together with this.
bool Graph::read(io::InputStream* in)
{
    clear();
    // Clearing here means a failed read leaves no curves, edges or nodes behind, whichever step
    // gave up.
    auto fail = [this](const char* what, u32 a, u32 b) {
        log::error(GraphChannel, "graph record: %s (%u, %u), ignoring the set\n", what, a, b);
        clear();
        return false;
    };
    if (rec::bytes_left(in) < 4)
        return fail("record ends before the graph id", 0, 0);
    _id = in->read_u32();
    if (!_own_names.read(in))
        return fail("bad own name table", _id, 0);
    if (rec::bytes_left(in) < 4)
        return fail("record ends before the curve count", _id, 0);
    const u32 nc = in->read_u32();
    // The count is tested against the bytes left before it sizes an allocation: 1000 curves need
    // at least 8000 bytes.
    if (!rec::fits(in, nc, GraphCurveMinBytes))
        return fail("more curves than the record holds", nc, u32(rec::bytes_left(in)));
    if (nc != 0) {
        _curves = new (std::nothrow) Curve[nc];
        if (_curves == nullptr)
            return fail("no memory for the curves", nc, 0);
        _curve_count = nc;
    }
    for (u32 i = 0; i < nc; ++i)
        if (!_curves[i].read(in))
            return fail("unreadable curve", i, nc);
    if (rec::bytes_left(in) < 4)
        return fail("record ends before the edge count", 0, 0);
    const u32 ne = in->read_u32();
    // Edge i uses curve i, so the two counts have to agree.
    if (ne != nc)
        return fail("edge count differs from the curve count", ne, nc);
    if (!rec::fits(in, ne, 8))
        return fail("more edges than the record holds", ne, u32(rec::bytes_left(in)));
    // Holds two node indexes per edge: edge 3 has its start in ends[6] and its end in ends[7].
    // They can be checked only once the node count has been read further down.
    Array<u32> ends(mem::tmp_mem());
    if (!ends.resize(2 * ne) || !_edge.resize(ne))
        return fail("no memory for the edges", ne, 0);
    for (u32 i = 0; i < 2 * ne; ++i)
        ends[i] = in->read_u32();
    if (rec::bytes_left(in) < 4)
        return fail("record ends before the node count", 0, 0);
    const u32 nn = in->read_u32();
    // A node takes at least 8 bytes, the counts of its two lists.
    if (!rec::fits(in, nn, 8))
        return fail("more nodes than the record holds", nn, u32(rec::bytes_left(in)));
    if (!_nodes.resize(nn))
        return fail("no memory for the nodes", nn, 0);
    // First pass: the edge lists as indexes; they become pointers once every list is in place.
    Array<u32> lists(mem::tmp_mem());
    Array<u32> runs(mem::tmp_mem()); // per node: in count, out count
    if (!runs.resize(2 * nn))
        return fail("no memory for the nodes", nn, 0);
    for (u32 n = 0; n < nn; ++n) {
        for (u32 side = 0; side < 2; ++side) {
            if (rec::bytes_left(in) < 4)
                return fail("record ends inside a node", n, nn);
            const u32 k = in->read_u32();
            if (!rec::fits(in, k, 4))
                return fail("node edge list longer than the record", n, k);
            runs[2 * n + side] = k;
            const u32 at = lists.count();
            if (lists.append(k) < 0)
                return fail("no memory for the edge lists", n, k);
            for (u32 j = 0; j < k; ++j) {
                lists[at + j] = in->read_u32();
                // Checked here because the index later selects an element of _edge without another
                // test.
                if (lists[at + j] >= ne)
                    return fail("node names an edge past the edges", lists[at + j], ne);
            }
        }
    }
    for (u32 i = 0; i < 2 * ne; ++i)
        if (ends[i] >= nn)
            return fail("edge names a node past the nodes", ends[i], nn);
    if (!_node_edges.resize(lists.count()))
        return fail("no memory for the edge lists", lists.count(), 0);
    // These pointers stay valid because _edge already has its final size; resizing it after this
    // point could leave them dangling.
    for (u32 i = 0; i < lists.count(); ++i)
        _node_edges[i] = &_edge[lists[i]];
    // Cuts _node_edges into consecutive runs, in list then out list for each node. With runs {1,
    // 2, 0, 1}, node 0 gets entry 0 as in and entries 1 and 2 as out, while node 1 gets a null in
    // and entry 3 as out.
    u32 at = 0;
    for (u32 n = 0; n < nn; ++n) {
        Node& node = _nodes[n];
        node.in_count = runs[2 * n];
        node.in = node.in_count ? &_node_edges[at] : nullptr;
        at += node.in_count;
        node.out_count = runs[2 * n + 1];
        node.out = node.out_count ? &_node_edges[at] : nullptr;
        at += node.out_count;
    }
    for (u32 i = 0; i < ne; ++i) {
        _edge[i].from = &_nodes[ends[2 * i]];
        _edge[i].to = &_nodes[ends[2 * i + 1]];
        _edge[i].curve = &_curves[i];
    }
    return true;
}

// Returns the index of the edge nearest to position among those from start_edge_i on, or -1 when
// none lies within radius. The outputs are optional and are left untouched when the result is -1.
i32 Graph::find_closest_edge(const Vector3& position, float radius, float subd_rate, u32 start_edge_i,
                             float* out_distance, Vector3* out_point) const
{
    if (_edge.count() == 0)
        return -1;
    if (start_edge_i >= _edge.count()) {
        TARNEL_ASSERT_SILENT(start_edge_i < _edge.count());
        return -1;
    }
    i32 best = -1;
    float best_d2 = 0.0f, best_dist = 0.0f;
    Vector3 best_point;
    for (u32 i = start_edge_i; i < _edge.count(); ++i) {
        const Curve& c = *_edge[i].curve;
        // closest_point() gives a distance along the curve, which position_at() turns into a
        // point. Candidates are then compared by squared distance, which avoids a square root.
        const float dist = c.closest_point(position, radius, subd_rate, 0);
        const Vector3 p = c.position_at(dist);
        const Vector3 d(p.x - position.x, p.y - position.y, p.z - position.z);
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // The test for best < 0 accepts the first edge however far away it is, so best_d2 is a
        // real distance before it is compared.
        if (best < 0 || d2 < best_d2) {
            best = i32(i);
            best_d2 = d2;
            best_dist = dist;
            best_point = p;
        }
    }
    // The loop ran at least once, because start_edge_i is below the count, so best_d2 is set here.
    // The limit is inclusive: with radius 5, a squared distance of 25 is accepted and 26 gives -1.
    if (best_d2 > radius * radius)
        return -1;
    if (out_distance)
        *out_distance = best_dist;
    if (out_point)
        *out_point = best_point;
    return best;
}

void Graph::dump(u32 indent) const
{
    TARNEL_ASSERT_SILENT(indent <= 16);
    // The assertion alone does not shorten the indent; this clamp keeps the terminator inside the
    // 17 bytes of pad.
    if (indent > 16)
        indent = 16;
    char pad[17];
    std::memset(pad, ' ', indent);
    pad[indent] = 0;
    log::print_local("%sGraph \"%s\" [%08X]\n", pad, rec::text_or(_name, "<unnamed>"), _id);
    log::print_local("%s  %u edges, %u nodes\n", pad, _edge.count(), _nodes.count());
    for (u32 n = 0; n < _nodes.count(); ++n) {
        const Node& node = _nodes[n];
        log::print_local("%s  #%u node: %u in edges, %u out edges.\n", pad, n + 1, node.in_count, node.out_count);
        Vector3 p;
        // Nodes store no position, so it is taken from a curve that touches them: the end of the
        // first incoming one, or else the start of the first outgoing one.
        if (node.in_count) {
            const Curve& c = *node.in[0]->curve;
            p = c.position_at(c.length());
        } else if (node.out_count) {
            p = node.out[0]->curve->position_at(0.0f);
        } else {
            core::report_assertion("node has edges", "Can't bear isolated vertices.", __FILE__, __LINE__, true);
        }
        log::print_local("%s      %.2f %.2f %.2f\n", pad, double(p.x), double(p.y), double(p.z));
    }
}

const Graph& Graph::dummy()
{
    // Built on first use and never deleted, so references to it stay valid until the process ends.
    // It has no edges, so find_closest_edge() on it returns -1.
    static Graph* g = [] {
        Graph* made = new Graph();
        made->_id = 0xFFFFFFFFu;
        return made;
    }();
    return *g;
}

// ---- The set

GraphSet::GraphSet(const char* name_text) : rc::Resource(name_text), _names(mem::string_mem()), _graphs(mem::tmp_mem())
{}

GraphSet::~GraphSet()
{
    clear();
}

void GraphSet::clear()
{
    // The set owns its graphs through raw pointers. They go before the name table, from which
    // their _name was taken.
    for (u32 i = 0; i < _graphs.count(); ++i)
        delete _graphs[i];
    _graphs.clear();
    _names.reset();
}

// Reads the head with the shared name table, then the graph count, then a name index and a body
// for each graph. One broken graph discards the whole set.
bool GraphSet::load(io::InputStream* in)
{
    clear();
    const char* res = name.c_str();
    if (!rec::read_head(in, res, DataVersion, LogChannel, _names))
        return false;
    if (rec::bytes_left(in) < 4) {
        log::error(LogChannel, "\"%s\": record ends before its graph count, ignoring it\n", res);
        return false;
    }
    // The 28 bytes tested next are 4 for the name index, 4 for the id, 12 for the three counts and
    // 8 for the empty name table. With 280 bytes left, a count above 10 is refused.
    const u32 n = in->read_u32();
    // Each graph takes at least its name index, id, an empty name table and three counts.
    if (!rec::fits(in, n, 28)) {
        log::error(LogChannel, "\"%s\" claims %u graphs, more than its record holds, ignoring it\n", res, n);
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        if (rec::bytes_left(in) < 4) {
            log::error(LogChannel, "\"%s\": record ends before graph %u, ignoring it\n", res, i);
            clear();
            return false;
        }
        const u32 name_i = in->read_u32();
        Graph* g = new (std::nothrow) Graph();
        // The graph joins the list before it is read, so that clear() also deletes it when reading
        // fails. If it could not be added, the list does not own it and it is deleted here; delete
        // accepts the null of a failed allocation.
        if (g == nullptr || _graphs.push_back(g) < 0) {
            delete g;
            clear();
            return false;
        }
        if (!g->read(in)) {
            log::error(LogChannel, "\"%s\": graph %u is broken, ignoring it\n", res, i);
            clear();
            return false;
        }
        // The index refers to the set's name table, not to the graph's own one.
        g->_name = _names.get(name_i);
    }
    return true;
}

// The return value is usable in every case: an unknown or null name gives the shared empty graph.
// The scan goes on after the first match only to count duplicates for the warning.
const Graph& GraphSet::find(const char* graph_name) const
{
    const Graph* first = nullptr;
    u32 matches = 0;
    for (u32 i = 0; graph_name != nullptr && i < _graphs.count(); ++i) {
        const char* n = _graphs[i]->_name;
        if (n != nullptr && std::strcmp(n, graph_name) == 0) {
            if (first == nullptr)
                first = _graphs[i];
            ++matches;
        }
    }
    if (first == nullptr) {
        log::warning(LogChannel, "graph \"%s\" of not found in \"%s\", returning dummy\n", rec::text_or(graph_name, ""),
                     name.c_str());
        return Graph::dummy();
    }
    if (matches > 1)
        log::warning(LogChannel, "there are %u graphs with name \"%s\" in \"%s\", returning first\n", matches,
                     graph_name, name.c_str());
    return *first;
}

void GraphSet::dump(u32 level)
{
    (void)level;
    log::print_local("%s  \n%u graphs(s) :\n", name.c_str(), _graphs.count());
    for (u32 i = 0; i < _graphs.count(); ++i)
        _graphs[i]->dump(2);
}

// Writes the tag, the part count, and then each part preceded by its stream word. On false, the
// output already holds the pieces written before the failure.
bool GraphSet::write_curve(io::OutputStream* out, const Curve& curve)
{
    out->write_u32(Curve::TagCurve);
    out->write_u32(curve.part_count());
    for (u32 i = 0; i < curve.part_count(); ++i) {
        const Curve::PartEntry& e = curve.part_at(i);
        out->write_u32(e.stream_word);
        if (e.part == nullptr || !e.part->write(out))
            return false;
    }
    return true;
}

// Applies the same count and index checks as Graph::read(), so that a source whose links do not
// fit is refused here and not at load time.
bool GraphSet::write_payload(io::OutputStream* out, const GraphSource* graphs, u32 count)
{
    if (out == nullptr || (count && graphs == nullptr))
        return false;
    NameTable names(mem::tmp_mem());
    // The name table comes first in the output but fills up only while the graphs are visited, so
    // they are collected in memory. This also means that a source refused half-way has written
    // nothing to out.
    io::MemOutputStream body;
    body.write_u32(count);
    for (u32 g = 0; g < count; ++g) {
        const GraphSource& s = graphs[g];
        if (s.curve_count != s.edge_count || (s.curve_count && !s.curves) || (s.edge_count && !s.edges) ||
            (s.node_count && !s.nodes))
            return false;
        const u32 n = names.add(s.name != nullptr ? s.name : "");
        if (n == NameTable::Full)
            return false;
        body.write_u32(n);
        body.write_u32(s.id);
        // Graph::read() expects a name table in each graph, so an empty one is written.
        NameTable own(mem::tmp_mem());
        own.write(&body);
        body.write_u32(s.curve_count);
        for (u32 i = 0; i < s.curve_count; ++i)
            if (s.curves[i] == nullptr || !write_curve(&body, *s.curves[i]))
                return false;
        body.write_u32(s.edge_count);
        // Two entries per edge, start node then end node, each checked against the node count.
        for (u32 i = 0; i < 2 * s.edge_count; ++i) {
            if (s.edges[i] >= s.node_count)
                return false;
            body.write_u32(s.edges[i]);
        }
        body.write_u32(s.node_count);
        for (u32 k = 0; k < s.node_count; ++k) {
            const GraphSource::Node& node = s.nodes[k];
            // Side 0 is the in list and side 1 the out list, the order in which the reader fills
            // its runs.
            for (u32 side = 0; side < 2; ++side) {
                const u32* list = side ? node.out : node.in;
                const u32 c = side ? node.out_count : node.in_count;
                if (c && !list)
                    return false;
                body.write_u32(c);
                for (u32 j = 0; j < c; ++j) {
                    if (list[j] >= s.edge_count)
                        return false;
                    body.write_u32(list[j]);
                }
            }
        }
    }
    names.write(out);
    out->write(body.data(), body.size());
    return true;
}

bool GraphSet::write_record(io::OutputStream* out, const GraphSource* graphs, u32 count, u8 version)
{
    return rc::write_payload_record<GraphSet>(out, version, graphs, count);
}

Handle GraphSet::get(const char* set_name)
{
    return ResourceClass<GraphSet>::get(set_name);
}
GraphSet* GraphSet::resolve(Handle ref)
{
    return resolve_handle_as<GraphSet>(ref);
}
bool GraphSet::register_class()
{
    return ResourceClass<GraphSet>::register_class();
}
void GraphSet::unregister_class()
{
    ResourceClass<GraphSet>::unregister_class();
}
bool GraphSet::is_registered()
{
    return ResourceClass<GraphSet>::is_registered();
}

} // namespace tarnel::l3d
