// The package builder's level-logic writers end to end: the real pkg executable turns text
// sources into "WorldSegment", "GraphSet2", "MarkerSet2" and "TriggerSet2" records, which load
// through the cache and dump as written.
#include "Core/RecordedLog.h"
#include "Core/io_TestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_WorldSegment.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_Module.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "tools/pkg_TestSupport.h"

#include <cstdlib>

namespace tarnel::test {
namespace {

// Builds one package holding a segment, a graph set, a marker set and a trigger set, loads it from
// memory, and checks each resource by the text it dumps. The dump travels through the recorded
// log: this helper clears the log, lets the resource print itself, and joins the lines of level
// 'p' into one string. The log must therefore be open before the first dump, and each dump
// discards what was recorded earlier. The checks search for pieces of that text, so layout and
// spacing matter within a piece but not around it. A table of refused sources closes the test.
std::string pkgl_dump(rc::Resource* r)
{
    RecordingOutput::clear();
    r->dump(0);
    std::string text;
    // Lines of other levels are left out, so an unrelated message cannot split a piece of text
    // that a check looks for.
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == 'p')
            text += l.text;
    return text;
}

// Looks a resource up by class and name and returns it as the base type, which is all pkgl_dump
// needs. The name alone would not do, since four resources here are all called "tile".
rc::Resource* pkgl_find(const char* class_name, const char* name)
{
    HString key;
    key.refer(name);
    return rc::cache().find_resource(ShortName(class_name), key);
}

TEST(PkgLevelLogic, text_sources_become_records_that_load_and_dump)
{
    // pkgl_dump reads from this log, so it is opened before anything is dumped.
    open_recorded_log();
    TempDir dir;
    write_bytes(dir / "protos.tc", "entity_prototype\n{\n type:s = \"Pkg.Crate\"\n}\n");
    // Each var line belongs to the spawner above it, here "first". The link names spawners by
    // their position in the file, counted from 0, so "link 0 1" joins first to second.
    write_bytes(dir / "tile.seg", "uid 42\nprototypes protos.tc\n"
                                  "spawner Pkg.Crate first 1 2 3 0 0 0\nvar speed float 2.5\nvar kind string red\n"
                                  "spawner Pkg.Crate second 0 0 0 0 0 0\nlink 0 1\n");
    // Each node line lists its incoming edges after "in" and its outgoing ones after "out", and
    // either list may be empty. Edge 0 leaves the first node and enters the second; edge 1 goes on
    // from there to the third.
    write_bytes(dir / "tile.graph", "graph path 0x10\n"
                                    "edge 0 1 linear 0 0 0 10 0 0\n"
                                    "edge 1 2 bezier 10 0 0 15 5 0 20 0 0\n"
                                    "node in out 0\nnode in 0 out 1\nnode in 1 out\n");
    write_bytes(dir / "tile.markers", "marker Entity 0xBEEF props\npos 1 2 3\nextent 1 1 1\n"
                                      "var type string Crate\nvar n int -4\nvar on bool true\n");
    write_bytes(dir / "tile.triggers", "trigger gate box\nenter GameEvent 5 opened\nleave Script\n"
                                       "flags auto-reactivate\ntags 0x30\nvar s float 0.5\n");
    write_bytes(dir / "level.list", "WorldSegment tile tile.seg\nGraphSet2 tile tile.graph\n"
                                    "MarkerSet2 tile tile.markers\nTriggerSet2 tile tile.triggers\n");
    ASSERT_EQ(run_pkg(dir, "build level.tp2 level.list", "pkg-out.txt"), 0) << read_bytes(dir / "pkg-out.txt");

    // The entity system, the segment class and the logic module are all set up before the package
    // loads, as its records need their classes in place.
    game::StartEntitySystem(nullptr);
    ASSERT_TRUE(game::WorldSegmentData::register_class());
    ASSERT_TRUE(l3d::Module::instance().initialize(nullptr));
    const std::string bytes = read_bytes(dir / "level.tp2");
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "level"));

    // No list line names protos.tc, so the prototype can only have come in through the segment's
    // "prototypes" line.
    EXPECT_TRUE(game::HasPrototype("Pkg.Crate"));
    rc::Resource* seg = pkgl_find("WorldSegment", "tile");
    ASSERT_NE(seg, nullptr);
    EXPECT_NE(pkgl_dump(seg).find("    uid : 42\n    spawners (2) : \n      [0] \"first\"\n"), std::string::npos);
    EXPECT_NE(pkgl_dump(seg).find("          speed = 2.500000\n          kind = red\n"), std::string::npos);
    EXPECT_NE(pkgl_dump(seg).find("    spawner-links (1) : \n      [0] -> [1]\n"), std::string::npos);

    l3d::GraphSet* graphs = l3d::GraphSet::resolve(l3d::GraphSet::get("tile"));
    ASSERT_NE(graphs, nullptr);
    const std::string gd = pkgl_dump(graphs);
    EXPECT_NE(gd.find("  Graph \"path\" [00000010]\n    2 edges, 3 nodes\n"), std::string::npos) << gd;
    // Node lines carry no position; the 20 0 0 shown for the last node is the end point of edge 1,
    // the edge that enters it.
    EXPECT_NE(gd.find("    #3 node: 1 in edges, 0 out edges.\n        20.00 0.00 0.00\n"), std::string::npos) << gd;

    rc::Resource* markers = pkgl_find("MarkerSet2", "tile");
    ASSERT_NE(markers, nullptr);
    const std::string md = pkgl_dump(markers);
    // The id is written as 0xBEEF and dumped as eight hex digits.
    EXPECT_NE(md.find("  Marker \"Entity\" [0000BEEF]\n    group    = props\n    pos      = {1.00, 2.00, 3.00}\n"),
              std::string::npos)
        << md;
    EXPECT_NE(md.find("\"type\" =   \"Crate\" (string)\n      \"n\" =   -4 (int)\n      \"on\" =   true (bool)\n"),
              std::string::npos)
        << md;

    rc::Resource* triggers = pkgl_find("TriggerSet2", "tile");
    ASSERT_NE(triggers, nullptr);
    const std::string td = pkgl_dump(triggers);
    // The event's number 5 is dumped twice, in decimal and as eight hex digits.
    EXPECT_NE(td.find("  shape        : Box\n  enter-action : GameEvent\n    param      : \"opened\" (5 00000005)\n"
                      "  leave-action : Script\n"),
              std::string::npos)
        << td;
    // The flags line names auto-reactivate alone, so activate-on-spawn has to read "no".
    EXPECT_NE(td.find("    auto-reactivate   : yes\n    activate-on-spawn : no\n  actor-tags (00000030)\n"
                      "  vars (1)\n    \"s\" = 0.500000 (float)\n"),
              std::string::npos)
        << td;

    // The package is unloaded while the module and the segment class are still there to release
    // its resources.
    rc::cache().unload_package("level");
    l3d::Module::instance().uninitialize();
    game::WorldSegmentData::unregister_class();

    // Sources the writers refuse.
    const char* bad[][2] = {
        {"WorldSegment", "spawner a b 0 0 0\n"},
        {"WorldSegment", "spawner a b 0 0 0 0 0 0\nlink 0 1\n"},
        {"GraphSet2", "graph g 1\nedge 0 1 linear 0 0 0 1 0 0\nnode in out 0\n"},
        {"GraphSet2", "edge 0 1 linear 0 0 0 1 0 0\n"},
        {"MarkerSet2", "marker m 1\nvar x bool maybe\n"},
        {"TriggerSet2", "trigger t box\nvar a int 1\nvar a int 1\nvar a int 1\nvar a int 1\nvar a int 1\n"
                        "var a int 1\nvar a int 1\nvar a int 1\nvar a int 1\n"},
        {"TriggerSet2", "trigger t box\nenter Jump\n"},
    };
    // In order: a spawner with three numbers where the good ones have six, a link to a second
    // spawner when there is one, a graph with fewer nodes than its edge names, an edge before any
    // graph, a bool that is neither true nor false, nine vars on one trigger, and an unknown
    // action. Each must end in exit code 1 exactly.
    for (const auto& b : bad) {
        write_bytes(dir / "bad.src", b[1]);
        write_bytes(dir / "bad.list", std::string(b[0]) + " bad bad.src\n");
        EXPECT_EQ(run_pkg(dir, "build bad.tp2 bad.list", "pkg-out.txt"), 1) << b[1];
    }
}

} // namespace
} // namespace tarnel::test
