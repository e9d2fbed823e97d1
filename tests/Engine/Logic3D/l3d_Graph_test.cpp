// Graph sets through their writer: lookups by name, the closest-edge query and the dump.
#include "Engine/Logic3D/l3d_Graph.h"
#include "l3d_TestSupport.h"

namespace tarnel::test {
namespace {

using l3d::Graph;
using l3d::GraphSet;
using l3d::GraphSource;

// Three straight edges on the x axis: 0 from (0,0,0) to (10,0,0) between nodes 0 and 1, 1 from
// (0,5,0) to (10,5,0) and 2 from (0,2,0) to (10,2,0), both from node 1 to node 2. Node 0 has only
// an out-edge.
struct GraphFixtureData {
    Curve curves[3];
    const Curve* curve_list[3] = {&curves[0], &curves[1], &curves[2]};
    u32 edges[6] = {0, 1, 1, 2, 1, 2};
    u32 out0[1] = {0};
    u32 in1[1] = {0};
    u32 out1[2] = {1, 2};
    u32 in2[2] = {1, 2};
    GraphSource::Node nodes[3];
    GraphFixtureData()
    {
        for (u32 i = 0; i < 3; ++i) {
            const float y = i == 0 ? 0.0f : i == 1 ? 5.0f : 2.0f;
            const Vector3 p[2] = {Vector3(0, y, 0), Vector3(10, y, 0)};
            curves[i].add_linear(p, 2);
        }
        nodes[0].out = out0;
        nodes[0].out_count = 1;
        nodes[1].in = in1;
        nodes[1].in_count = 1;
        nodes[1].out = out1;
        nodes[1].out_count = 2;
        nodes[2].in = in2;
        nodes[2].in_count = 2;
    }
    GraphSource source(const char* name, u32 id) const
    {
        GraphSource s;
        s.name = name;
        s.id = id;
        s.curves = curve_list;
        s.curve_count = 3;
        s.edges = edges;
        s.edge_count = 3;
        s.nodes = nodes;
        s.node_count = 3;
        return s;
    }
};

class GraphSetTest : public L3dTest {
protected:
    GraphFixtureData data;
};

TEST_F(GraphSetTest, find_answers_the_first_of_equal_names_and_the_dummy_for_a_missing_one)
{
    const GraphSource graphs[3] = {data.source("path", 1), data.source("side", 2), data.source("path", 3)};
    GraphSet set("tile");
    ASSERT_TRUE(load(set, record_of<GraphSet>(GraphSet::DataVersion, graphs, 3u)));
    ASSERT_EQ(set.count(), 3u);
    EXPECT_EQ(set.find("path").id(), 1u);
    EXPECT_EQ(count('W', "there are 2 graphs with name \"path\" in \"tile\", returning first"), 1);
    const Graph& missing = set.find("nowhere");
    EXPECT_EQ(&missing, &Graph::dummy());
    EXPECT_EQ(missing.edge_count(), 0u);
    EXPECT_EQ(count('W', "graph \"nowhere\" of not found in \"tile\", returning dummy"), 1);
    EXPECT_EQ(missing.find_closest_edge(Vector3(), 100.0f), -1);
    EXPECT_EQ(dump_of(const_cast<Graph&>(missing)).find("Graph \"<unnamed>\" [FFFFFFFF]"), 0u);
}

TEST_F(GraphSetTest, closest_edge_starts_where_asked_keeps_ties_low_and_stops_at_the_radius)
{
    const GraphSource graphs[1] = {data.source("path", 1)};
    GraphSet set("tile");
    ASSERT_TRUE(load(set, record_of<GraphSet>(GraphSet::DataVersion, graphs, 1u)));
    const Graph& g = set.find("path");
    ASSERT_EQ(g.edge_count(), 3u);
    ASSERT_EQ(g.edge(1).from, &g.node(1));
    ASSERT_EQ(g.node(2).in[1], &g.edge(2));

    float dist = -1.0f;
    Vector3 point;
    EXPECT_EQ(g.find_closest_edge(Vector3(4, 1, 0), 10.0f, 0, &dist, &point), 0);
    // From edge 2 on, the nearer edge 0 is never considered.
    EXPECT_EQ(g.find_closest_edge(Vector3(4, 1, 0), 10.0f, 2, &dist, &point), 2);
    EXPECT_FLOAT_EQ(dist, 4.0f);
    EXPECT_FLOAT_EQ(point.y, 2.0f);
    // Edges 0 and 2 both lie 1 away from y = 1: the lower index wins.
    EXPECT_EQ(g.find_closest_edge(Vector3(3, 1, 0), 10.0f, 0, &dist, &point), 0);
    // Exactly at the radius is accepted; beyond it gives -1 and leaves the outputs alone.
    EXPECT_EQ(g.find_closest_edge(Vector3(3, 1, 0), 1.0f, 0, &dist, &point), 0);
    dist = -7.0f;
    point = Vector3(9, 9, 9);
    EXPECT_EQ(g.find_closest_edge(Vector3(3, 1, 0), 0.5f, 0, &dist, &point), -1);
    EXPECT_EQ(dist, -7.0f);
    EXPECT_EQ(point.x, 9.0f);
    // A start at or past the edge count is reported and answers -1.
    EXPECT_EQ(g.find_closest_edge(Vector3(3, 1, 0), 10.0f, 3, &dist, &point), -1);
    EXPECT_TRUE(asserts.saw("start_edge_i < _edge.count()"));
}

TEST_F(GraphSetTest, path_point_gives_the_closest_edge_and_its_curve_distance)
{
    const GraphSource graphs[1] = {data.source("path", 1)};
    GraphSet set("tile");
    ASSERT_TRUE(load(set, record_of<GraphSet>(GraphSet::DataVersion, graphs, 1u)));
    const Graph& g = set.find("path");
    float t = -1.0f;
    // Nearest is edge 2 (y 2); the parameter is the distance the curve's queries take.
    EXPECT_EQ(g.path_point(Vector3(6.5f, 2.5f, 0), 10.0f, &t), 2);
    EXPECT_FLOAT_EQ(t, 6.5f);
    EXPECT_FLOAT_EQ(g.edge(2).curve->position_at(t).x, 6.5f);
    t = -1.0f;
    EXPECT_EQ(g.path_point(Vector3(6.5f, 40.0f, 0), 10.0f, &t), -1);
    EXPECT_EQ(t, -1.0f);
}

TEST_F(GraphSetTest, dump_places_each_node_at_its_edges)
{
    const GraphSource graphs[1] = {data.source("path", 0xAB)};
    GraphSet set("tile");
    ASSERT_TRUE(load(set, record_of<GraphSet>(GraphSet::DataVersion, graphs, 1u)));
    EXPECT_EQ(dump_of(set), "tile  \n1 graphs(s) :\n"
                            "  Graph \"path\" [000000AB]\n"
                            "    3 edges, 3 nodes\n"
                            // only an out-edge: the start of edge 0
                            "    #1 node: 0 in edges, 1 out edges.\n        0.00 0.00 0.00\n"
                            "    #2 node: 1 in edges, 2 out edges.\n        10.00 0.00 0.00\n"
                            "    #3 node: 2 in edges, 0 out edges.\n        10.00 5.00 0.00\n");
}

TEST_F(GraphSetTest, another_version_is_refused)
{
    GraphSet set("old");
    EXPECT_FALSE(load(set, record_of<GraphSet>(3, static_cast<const GraphSource*>(nullptr), 0u)));
    EXPECT_EQ(count('E', "version mismatch in \"old\": need 4, got 3; package must be rebuilt"), 1);
}

} // namespace
} // namespace tarnel::test
