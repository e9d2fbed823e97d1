// Entity prototypes: refused definitions, variables, reloads in place and with new descriptions,
// and the sorted loading of entity files.
#include "Core/da/da_Tree.h"
#include "Engine/Game/g_EntityVar.h"
#include "g_EntityTestSupport.h"

#include <filesystem>
#include <memory>

namespace tarnel::test {
namespace {

using game::Handle;
using game::InvalidHandle;

// Defines entity types from text or files and checks what the prototype table then holds, what is
// logged, and what spawned entities carry. The tests expect 1 from define for an accepted type and
// 0 for a refused one. The update helper feeds the reload instead, which changes types already
// known but adds none. A change reaches entities spawned afterwards, while those alive keep the
// parts they have.
class EntityPrototype : public EntityTest {
protected:
    // Hands every "entity" node of the text to the reload.
    void update(const std::string& text)
    {
        // The tree goes into the fixture's list so that the nodes handed out stay valid after this
        // helper returns.
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        // A failure here ends only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(da::parse_stream(&in, *trees.back()));
        const da::Node* root = trees.back()->root();
        for (u32 i = 0; i < root->child_count(); ++i)
            game::UpdatePrototype(root->child(i));
    }
    static const game::Prototype* find(const char* type) { return game::FindPrototype(ShortName(type)); }
    static std::string parts(std::initializer_list<const char*> types)
    {
        // Gives one part block for each name, in the order given. The blocks have no id and must
        // stand inside an entity node.
        std::string text;
        for (const char* t : types)
            text += std::string(" part\n {\n  type:s = \"") + t + "\"\n }\n";
        return text;
    }
};

TEST_F(EntityPrototype, a_second_definition_of_a_type_is_refused_and_the_first_stays)
{
    EXPECT_EQ(define("entity\n{\n type:s = \"drone\"\n life_duration = 3\n}\n"), 1);
    EXPECT_EQ(define("entity\n{\n type:s = \"drone\"\n life_duration = 9\n}\n"), 0);
    EXPECT_TRUE(logged('E', "type \"drone\" already registered\n"));
    EXPECT_EQ(find("drone")->life_duration, 3.0f);
}

TEST_F(EntityPrototype, refused_definitions_leave_the_table_unchanged)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    std::string many = "entity\n{\n type:s = \"many\"\n";
    // 25 is one more than the limit of 24, the smallest count that is refused.
    for (int i = 0; i < 25; ++i)
        many += parts({"Mesh"});
    many += "}\n";
    const Case cases[] = {
        {"unknown second of three", "entity\n{\n type:s = \"odd\"\n" + parts({"Mesh", "Gizmo", "Light"}) + "}\n",
         "unknown Part-type \"Gizmo\"\n"},
        {"part without type", "entity\n{\n type:s = \"untyped\"\n part\n {\n  id:s = \"x\"\n }\n}\n",
         "part without type in prototype \"untyped\"\n"},
        {"25 parts", many, "prototype \"many\" has 25 parts, at most 24 allowed\n"},
        {"no type", "entity\n{\n tags:s = \"a\"\n}\n", "missign type-name, ignoring prototype\n"},
    };
    for (const Case& c : cases) {
        // Clears the log before each case, so that the count of 1 belongs to this definition
        // alone.
        forget();
        EXPECT_EQ(define(c.text), 0) << c.what;
        EXPECT_EQ(count('E', c.message), 1) << c.what;
    }
    EXPECT_EQ(find("odd"), nullptr);
    EXPECT_EQ(find("untyped"), nullptr);
    EXPECT_EQ(find("many"), nullptr);
    // The known classes of the refused prototype still read their descriptions.
    EXPECT_EQ(cls("Light").descs, 1u);
    // A refused type is unknown to spawning as well, which gives the invalid handle.
    EXPECT_EQ(spawn("odd"), InvalidHandle);
}

TEST_F(EntityPrototype, an_unknown_part_gives_one_error_and_the_ignored_warning)
{
    EXPECT_EQ(define("entity\n{\n type:s = \"odd\"\n" + parts({"Mesh", "Gizmo", "Light"}) + "}\n"), 0);
    EXPECT_EQ(count('E', "unknown Part-type"), 1);
    // One fault is reported at two levels: an error for the part and a warning that the whole
    // prototype is dropped. Light, after the unknown part, adds no further error.
    EXPECT_EQ(count('W', "ignored \"odd\" prototype\n"), 1);
}

TEST_F(EntityPrototype, a_sixteenth_variable_is_refused_by_the_set)
{
    std::string text = "entity\n{\n type:s = \"loaded\"\n var\n {\n";
    for (int i = 0; i < 16; ++i)
        text += "  v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // With flag the block has 17 entries. v0 to v14 fill the 15 places, so v15 and flag find no
    // room, yet the prototype itself is accepted.
    text += "  flag = true\n }\n}\n";
    ASSERT_EQ(define(text), 1);
    EXPECT_EQ(find("loaded")->vars.count(), 15u);
    EXPECT_TRUE(logged('E', "cant add't more than 15 props, ignoring \"v15\"\n"));
    const Handle h = spawn("loaded");
    f32 v = -1.0f;
    // v14 is the last variable that fits. Lookups go by the hash of the name, and the value
    // arrives as a float.
    EXPECT_TRUE(game::GetEntityVar(h, core::hash_string("v14"), &v));
    EXPECT_EQ(v, 14.0f);
    EXPECT_FALSE(game::GetEntityVar(h, core::hash_string("v15"), &v));
    EXPECT_FALSE(game::GetEntityVar(h, core::hash_string("flag"), &v));
}

TEST_F(EntityPrototype, a_reload_updates_descriptions_in_place_until_the_parts_change)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"ship\"\n tags:s = \"\"\n" + parts({"Mesh", "Brain"}) + "}\n"), 1);
    const Handle before = spawn("ship");
    // The part list is the same as before, so each class reloads its description 0 in place and
    // gets no new one.
    update("entity\n{\n type:s = \"ship\"\n life_duration = 4\n" + parts({"Mesh", "Brain"}) + "}\n");
    EXPECT_EQ(cls("Mesh").reloaded, std::vector<u32>{0});
    EXPECT_EQ(cls("Brain").reloaded, std::vector<u32>{0});
    EXPECT_EQ(cls("Mesh").descs, 1u);
    EXPECT_EQ(find("ship")->life_duration, 4.0f);

    // Light makes the part list different, so the descriptions are not reused. Mesh already has
    // UID 0 and gets 1, while Light has none yet and starts at 0.
    update("entity\n{\n type:s = \"ship\"\n vars\n {\n  hp = 7\n }\n" + parts({"Mesh", "Brain", "Light"}) + "}\n");
    const game::Prototype* p = find("ship");
    ASSERT_EQ(p->parts.count(), 3u);
    EXPECT_EQ(p->parts[0].desc_uid, 1u); // a new description for every part
    EXPECT_EQ(p->parts[2].desc_uid, 0u);
    EXPECT_EQ(p->parts[2].part_id.id(), 0u);
    // The second reload gives no life_duration, so the 4 of the first does not carry over.
    EXPECT_EQ(p->life_duration, 0.0f);
    EXPECT_EQ(game::GetPartCount(before), 2u); // entities keep their parts
    const Handle after = spawn("ship");
    EXPECT_EQ(game::GetPartCount(after), 3u);
    f32 hp = 0.0f;
    EXPECT_TRUE(game::GetEntityVar(after, core::hash_string("hp"), &hp));
    EXPECT_EQ(hp, 7.0f);
}

TEST_F(EntityPrototype, a_reload_drops_parts_of_unknown_classes_and_adds_no_type)
{
    ASSERT_EQ(define("entity\n{\n type:s = \"ship\"\n" + parts({"Mesh"}) + "}\n"), 1);
    // A reload is more lenient than a first definition: the unknown Gizmo is dropped and Light is
    // kept, where define would refuse the whole prototype.
    update("entity\n{\n type:s = \"ship\"\n" + parts({"Gizmo", "Light"}) + "}\nentity\n{\n type:s = \"new\"\n}\n");
    EXPECT_TRUE(logged('E', "unknown Part-type \"Gizmo\"\n"));
    const game::Prototype* p = find("ship");
    ASSERT_EQ(p->parts.count(), 1u);
    EXPECT_EQ(p->parts[0].class_name, ShortName("Light"));
    // The second node names a type that was never defined, and the reload passes it over.
    EXPECT_EQ(find("new"), nullptr);
    const Handle h = spawn("ship");
    EXPECT_EQ(game::GetPartCount(h), 1u);
}

TEST_F(EntityPrototype, entity_files_load_in_name_order_and_are_watched)
{
    TempDir dir;
    // Listed by the disk in no particular order; "a" must win over "b" for the same type.
    write_bytes(dir / "b.tc", "entity\n{\n type:s = \"thing\"\n life_duration = 2\n}\n");
    write_bytes(dir / "a.tc", "entity\n{\n type:s = \"thing\"\n life_duration = 1\n}\n");
    // The extra closing brace makes the file fail to parse, so "other" is not defined either,
    // although its node is complete.
    write_bytes(dir / "c.tc", "entity\n{\n type:s = \"other\"\n}\n}\n");
    game::LoadEntityConfig((dir.path + "/*.tc").c_str());
    ASSERT_NE(find("thing"), nullptr);
    // The value 1 comes from "a", which loads first; the definition in "b" is then refused as a
    // duplicate.
    EXPECT_EQ(find("thing")->life_duration, 1.0f);
    EXPECT_EQ(find("other"), nullptr);
    // The two are "a" and "b": a file whose type was refused is still watched, because it did
    // parse.
    EXPECT_EQ(game::WatchedFileCount(), 2u); // a file that does not parse is not watched
}

TEST_F(EntityPrototype, part_prototypes_from_nodes_and_files)
{
    const da::Node* mesh = parse("part\n{\n type:s = \"Mesh\"\n}\n", "part");
    EXPECT_EQ(game::AddPartPrototype(mesh), 0);
    // An unknown class gives -1 and a warning here, not the error an entity definition logs.
    EXPECT_EQ(game::AddPartPrototype(parse("part\n{\n type:s = \"Gizmo\"\n}\n", "part")), -1);
    EXPECT_TRUE(logged('W', "unknown part-class \"Gizmo\", ignoring part-prototype adding\n"));
    TempDir dir;
    write_bytes(dir / "ok.tc", "part\n{\n type:s = \"Brain\"\n}\n");
    write_bytes(dir / "none.tc", "other\n{\n}\n");
    // The result is 0 again although Mesh already returned 0, since each class counts its own
    // descriptions.
    EXPECT_EQ(game::AddPartPrototypeFromFile((dir / "ok.tc").c_str()), 0);
    EXPECT_EQ(game::AddPartPrototypeFromFile((dir / "none.tc").c_str()), -1);
    EXPECT_TRUE(logged('W', "config has no 'part' node"));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// Nothing a prototype says is lost without a word: a prototype past the table's size, a
// negative or NaN life time, a second part of one id.
TEST_F(EntityPrototype, losses_are_said)
{
    // The bad time does not cost the type: it is accepted, and -2 is replaced by 0, which means no
    // end.
    EXPECT_EQ(define("entity\n{\n type:s = \"brief\"\n life_duration = -2\n}\n"), 1);
    EXPECT_TRUE(logged('W', "prototype \"brief\": life_duration -2 is not a time of 0 or more, using 0 (no end)\n"));
    EXPECT_EQ(find("brief")->life_duration, 0.0f);

    forget();
    // Parts count from 0, so the warning names the Light part as part 1. Both parts are read and
    // the prototype is accepted.
    EXPECT_EQ(define("entity\n{\n type:s = \"twin\"\n part\n {\n  type:s = \"Mesh\"\n  id:s = \"body\"\n }\n"
                     " part\n {\n  type:s = \"Light\"\n  id:s = \"body\"\n }\n}\n"),
              1);
    EXPECT_EQ(count('W', "prototype \"twin\": part 1 has the id \"body\" of an earlier part"), 1);

    // The table is put back as it was, so that the fillers take no slot of the tests after this.
    const auto saved = std::make_unique<game::PrototypeTable::Table>(game::PrototypeTable::instance().table());
    u32 added = 0;
    bool refused = false;
    // The bound allows one turn more than there are slots, so a refusal must come even if the
    // table starts empty. The loop stops at the first one.
    for (u32 i = 0; i <= game::PrototypeTable::SlotCount && !refused; ++i) {
        // Clearing on each turn leaves only the messages of the last definition, the refused one,
        // for the count below.
        forget();
        const std::string type = "filler" + std::to_string(i);
        if (define("entity\n{\n type:s = \"" + type + "\"\n}\n") == 1)
            ++added;
        else
            refused = true;
    }
    EXPECT_TRUE(refused);
    // At least one filler must fit, or the table was full from the start and the limit was not
    // reached here.
    EXPECT_GT(added, 0u);
    EXPECT_EQ(game::PrototypeTable::instance().table().count(), game::PrototypeTable::SlotCount);
    // The text stops before the filler's number, because that depends on how many types the table
    // held at the start.
    EXPECT_EQ(count('E', "the prototype table is full (1024 prototypes), ignoring prototype \"filler"), 1);
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one of them
    // fails.
    game::PrototypeTable::instance().restore(*saved);
}

} // namespace
} // namespace tarnel::test
