// World segments through their writer: prototypes entered on load, spawners, variables, links and
// the dump, the version check, and records the reader refuses (with nothing entered).
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/g_WorldSegment.h"
#include "Engine/Game/g_WorldSegmentRecord.h"
#include "g_EntityTestSupport.h"

#include <functional>

namespace tarnel::test {
namespace {

using game::WorldSegmentData;
using game::WorldSegmentSource;

// Copies the bytes out, because sample() and SegRaw::record() return the contents of streams that
// end with the function.
std::vector<u8> seg_bytes(const io::MemOutputStream& out)
{
    return std::vector<u8>(out.data(), out.data() + out.size());
}

// Tests often pass a temporary vector, so stream and bytes are both gone when they read names and
// texts from the segment. The segment has to keep its own copy of these.
bool seg_load(WorldSegmentData& s, const std::vector<u8>& bytes)
{
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    return s.load(&in);
}

// Clears the recorded lines first, so errors logged by a load have to be checked before the dump.
// The pieces are joined without separators, which means the line breaks in the result come from
// the dump itself.
std::string seg_dump(WorldSegmentData& s)
{
    RecordingOutput::clear();
    s.dump(0);
    std::string text;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == 'p')
            text += l.text;
    return text;
}

class WorldSegment : public EntityTest {
protected:
    // A tree of one "entity_prototype" of type (a Mesh part), plus a node the load must not enter.
    da::Tree& prototypes(const char* type)
    {
        // The source passes the tree on by pointer, so the fixture keeps it. Each tree has its own
        // allocation, and a reference returned earlier stays valid when the list grows.
        trees.push_back(std::make_unique<da::Tree>());
        const std::string text = std::string("entity_prototype\n{\n type:s = \"") + type +
                                 "\"\n part\n {\n  type:s = \"Mesh\"\n }\n}\nentity\n{\n type:s = \"" + type +
                                 ".other\"\n}\n";
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, *trees.back()));
        return *trees.back();
    }

    // Two spawners: the first with a float and a string variable, the second with none; one link.
    std::vector<u8> sample(const char* type, u8 version = WorldSegmentData::DataVersion)
    {
        // The arrays are fixture members because the source refers to them by pointer. A second
        // call overwrites the same entries.
        vars[0].name = "speed";
        vars[0].is_float = true;
        vars[0].value = 2.5f;
        vars[1].name = "kind";
        vars[1].text = "red";
        spawners[0].type = type;
        spawners[0].name = "first";
        spawners[0].position[0] = 1.0f;
        // A quarter turn in radians on the second axis; the dump prints it as 90.000 degrees.
        spawners[0].rotation[1] = 3.14159265f / 2;
        // The first spawner takes both variables. The second leaves its count at the default,
        // which the dump shows as "vars (0)".
        spawners[0].var_count = 2;
        spawners[1].type = type;
        spawners[1].name = "second";
        // The link runs from the later spawner to the earlier one, so swapped ends would show up
        // in the dump.
        links[0].from = 1;
        links[0].to = 0;
        WorldSegmentSource s;
        s.uid = 77;
        s.prototypes = &prototypes(type);
        s.vars = vars;
        s.var_count = 2;
        s.spawners = spawners;
        s.spawner_count = 2;
        s.links = links;
        s.link_count = 1;
        io::MemOutputStream out;
        EXPECT_TRUE(WorldSegmentData::write_record(&out, s, version));
        return seg_bytes(out);
    }

    WorldSegmentSource::Var vars[2];
    WorldSegmentSource::Spawner spawners[2];
    WorldSegmentSource::Link links[1];
};

TEST_F(WorldSegment, loading_enters_the_prototypes_and_keeps_spawners_variables_and_links)
{
    WorldSegmentData seg("tile_a");
    ASSERT_TRUE(seg_load(seg, sample("Seg.Crate")));
    EXPECT_TRUE(game::HasPrototype("Seg.Crate"));
    EXPECT_FALSE(game::HasPrototype("Seg.Crate.other")); // only "entity_prototype" children
    // Spawning shows that the entered prototype can be used, beyond its name being known.
    EXPECT_NE(spawn("Seg.Crate"), game::InvalidHandle);
    EXPECT_EQ(seg.uid(), 77u);
    ASSERT_EQ(seg.spawner_count(), 2u);
    EXPECT_STREQ(seg.spawner(1).name, "second");
    EXPECT_TRUE(seg.var(0).is_float());
    EXPECT_FALSE(seg.var(1).is_float());
    EXPECT_STREQ(seg.var(1).text, "red");

    const std::string d = seg_dump(seg);
    // The expected text is one unbroken piece, so the order of the lines and their indentation are
    // checked along with the values.
    EXPECT_NE(d.find("  \"tile_a\"\n    uid : 77\n    spawners (2) : \n      [0] \"first\"\n"
                     "        type  :  \"Seg.Crate\"\n"
                     "        xform :  pos= {1.000, 0.000, 0.000}  rot= {0.000, 90.000, 0.000}\n"
                     "        vars (2) :\n          speed = 2.500000\n          kind = red\n"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("      [1] \"second\"\n        type  :  \"Seg.Crate\"\n"), std::string::npos) << d;
    EXPECT_NE(d.find("        vars (0) :\n    spawner-links (1) : \n      [1] -> [0]\n"), std::string::npos) << d;
}

TEST_F(WorldSegment, an_empty_segment_loads_and_dumps_its_headers)
{
    WorldSegmentData seg("empty");
    WorldSegmentSource s; // no document, spawners, variables or links
    io::MemOutputStream out;
    ASSERT_TRUE(WorldSegmentData::write_record(&out, s));
    ASSERT_TRUE(seg_load(seg, seg_bytes(out)));
    // Compares the whole dump, so the two headers have to appear with a count of 0 and nothing may
    // follow them.
    EXPECT_EQ(seg_dump(seg), "  \"empty\"\n    uid : 0\n    spawners (0) : \n    spawner-links (0) : \n");
}

TEST_F(WorldSegment, another_version_is_refused_with_the_mismatch_text)
{
    WorldSegmentData seg("old");
    // The payload is the same kind the first test loads, so the version, one below the needed 6,
    // is the reason for the refusal.
    EXPECT_FALSE(seg_load(seg, sample("Seg.Old", 5)));
    EXPECT_EQ(count('E', "version mismatch in \"old\": need 6, got 5; package must be rebuilt"), 1);
    // The version has to be checked before the document's prototypes are entered.
    EXPECT_FALSE(game::HasPrototype("Seg.Old"));
}

// A payload written word by word: a name table of "a" and "b", uid 1, the skipped word, a
// document, then whatever the case appends.
struct SegRaw {
    io::MemOutputStream payload;
    explicit SegRaw(const char* document = nullptr)
    {
        NameTable names(mem::tmp_mem());
        names.add("a");
        names.add("b");
        names.write(&payload);
        payload.write_u32(1);
        payload.write_u32(0);
        if (document != nullptr) {
            // Written without a terminating zero or a length, so nothing marks where the text
            // stops.
            payload.write(document, u32(std::strlen(document)));
        } else {
            da::Tree empty;
            // Even a document without prototypes gets a root before it is written, giving the
            // reader a complete binary document to pass over before the counts.
            empty.create_root();
            da::WriterTCB::write(empty, &payload, 0);
        }
    }
    SegRaw& u32s(std::initializer_list<u32> values)
    {
        for (u32 v : values)
            payload.write_u32(v);
        // Returning the object lets a case chain its words in payload order.
        return *this;
    }
    SegRaw& u16s(std::initializer_list<u16> values)
    {
        for (u16 v : values)
            payload.write_u16(v);
        return *this;
    }
    std::vector<u8> record() const
    {
        io::MemOutputStream out;
        // Uses the right class name and current version, so a refusal can come from the payload
        // alone.
        game::rec::write_record(&out, WorldSegmentData::ClassName, WorldSegmentData::DataVersion, payload.data(),
                                payload.size());
        return seg_bytes(out);
    }
};

// One spawner record: type a, name b, 10 floats, then its variable count and first variable.
void seg_spawner(SegRaw& r, u16 var_count, u16 first)
{
    r.u32s({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    r.u16s({var_count, first});
}

TEST_F(WorldSegment, refuses_bad_records_and_enters_nothing)
{
    struct Case {
        const char* what;
        std::function<std::vector<u8>()> record;
    };
    // Behind the document come the variable count and variables, the spawner count and spawners,
    // then the link count and links. Each case is sound up to the one field it breaks. A variable
    // takes 8 bytes, so 0x20000000 of them make 2 to the power of 32, which is 0 in 32 bits; a
    // size check by plain 32-bit multiplication would let that count pass.
    const Case cases[] = {
        {"claims 536870912 variables", [] { return SegRaw().u32s({0x20000000u}).record(); }},
        {"claims 4294967295 spawners",
         [] {
             // No variables, then the largest 32-bit count with no spawner data behind it.
             return SegRaw().u32s({0, 0xFFFFFFFFu}).record();
         }},
        {"claims 2 links",
         [] {
             // Two links need 8 bytes, two 16-bit indices each, but the last word supplies 4.
             return SegRaw().u32s({0, 0, 2, 0}).record();
         }},
        {"spawner 0 uses variables 1..3 of 2",
         [] {
             SegRaw r;
             // Two variables of two words each, then a spawner count of 1.
             r.u32s({2, 0, 0, 1, 0, 1});
             // Two variables starting at index 1 are 1 and 2, ending at 3, while the valid indices
             // are 0 and 1. The start alone is in range, so the sum has to be checked.
             seg_spawner(r, 2, 1);
             return r.u32s({0}).record();
         }},
        {"link 0 joins spawners 0 and 1 of 1",
         [] {
             SegRaw r;
             r.u32s({0, 1});
             seg_spawner(r, 0, 0);
             // With one spawner, index 0 is valid and index 1 is the first beyond the end.
             return r.u32s({1}).u16s({0, 1}).record();
         }},
        {"before its links count",
         [] {
             SegRaw r;
             r.u32s({0, 1});
             seg_spawner(r, 0, 0);
             return r.record();
         }},
        // A text document has no recorded end: it would swallow the counts behind it.
        {"not in the binary form",
         [] {
             // The three zero counts would complete a valid empty segment, which leaves the text
             // form as the reason to refuse.
             return SegRaw("entity_prototype\n{\n type:s = \"Seg.Text\"\n}\n").u32s({0, 0, 0}).record();
         }},
    };
    for (const Case& c : cases) {
        // Without this, an error from an earlier case could be counted for the current one.
        RecordingOutput::clear();
        WorldSegmentData seg("bad");
        EXPECT_FALSE(seg_load(seg, c.record())) << c.what;
        // The label doubles as the fragment looked for in the error, so rewording a reader message
        // means changing the case too.
        EXPECT_EQ(count('E', c.what), 1) << c.what;
        EXPECT_EQ(seg.spawner_count(), 0u) << c.what;
    }
    EXPECT_FALSE(game::HasPrototype("Seg.Text"));

    // A cut at every byte of a good record is refused, and its prototype is never entered.
    const std::vector<u8> good = sample("Seg.Cut");
    // Starts with an empty record and stops one byte short of the full one. Cuts near the end
    // already contain the whole document, so the prototypes may be entered only after everything
    // behind it has been read and checked.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<u8> cut(good.begin(), good.begin() + n);
        WorldSegmentData seg("cut");
        EXPECT_FALSE(seg_load(seg, cut)) << n;
    }
    EXPECT_FALSE(game::HasPrototype("Seg.Cut"));
    WorldSegmentData whole("whole");
    // The uncut bytes load, which shows that the cuts failed for their length and not for a fault
    // in the sample.
    EXPECT_TRUE(seg_load(whole, good));
}

TEST_F(WorldSegment, the_world_registers_the_class_from_start_to_stop)
{
    ASSERT_TRUE(game::World::instance().start(nullptr));
    EXPECT_TRUE(WorldSegmentData::is_registered());
    game::World::instance().stop();
    // The registration lasts as long as the running world. The other tests here load segment
    // objects directly and do not start it.
    EXPECT_FALSE(WorldSegmentData::is_registered());
}

} // namespace
} // namespace tarnel::test
