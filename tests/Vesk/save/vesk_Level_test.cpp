// The game's level description: its text over the shared level's, member kinds, reading partial
// and oversized blocks, the data object over both parts, the data objects' lives, the check of
// drop weights and the reader of a level file.
#include "Vesk/save/vesk_DataTestSupport.h"

#include <cstring>
#include <limits>
#include <new>

namespace tarnel::test {
namespace {

using vesk::Level;

// The own part's lines of a level at its defaults, between the quarn part's lines and the "}".
const char* const kOwnHead = R"(    zone:s = ""
    lighting_i:n = 0

    sky
    {
        irradiance:s = "sky-01--irradiance"

        background
        {
            image:s = "sky-default"
            color:c = #FFFFFFFF
            color_intensity:n = 0.1
        }

        object1
        {
            color:c = #FFFFFFFF
            color_intensity:n = 0.1
        }

        object2
        {
            color:c = #FFFFFFFF
            color_intensity:n = 0.1
        }
    }

)";
// Both literals carry an empty line where they meet: kOwnHead ends with one and kOwnTail starts
// with one. Without drops, two empty lines stand between sky and gameplay. Drop blocks go between
// the literals and so get one empty line before the first and one after the last.
const char* const kOwnTail = R"(
    gameplay
    {
        distance_limit:n = 100000
        key_word:s = "danach"
        hardcore_mode:n = 0
    }
)";

// GoogleTest builds a new fixture object for each test, so the temporary folder is not shared
// between tests. The base's SetUp has registered the data types by the time a test body runs.
class LevelTest : public GameDataTest {
protected:
    TempDir dir;

    // Returns the full path, so that a test can hand it straight to the loader.
    std::string write(const char* name, const std::string& text) const
    {
        const std::string path = dir / name;
        write_bytes(path, text);
        return path;
    }
    // The cast decides what is printed: members_of takes its descriptor from the static type of
    // its argument. As quarn::Level only the shared members come out; a plain vesk::Level argument
    // would bring the own lines too.
    static std::string quarn_lines(const Level& level) { return members_of(static_cast<const quarn::Level&>(level)); }
};

// The shared lines in the expected text come from the shared part's own descriptor, while the own
// lines are literals. A change to a shared member therefore does not break this test, but a change
// to an own member's name, order, default or format does.
TEST_F(LevelTest, one_block_holds_the_shared_lines_then_the_own_lines)
{
    auto level = defaulted_game_level();
    const std::string base = quarn_lines(*level);
    // Guards the expected text itself: were the shared lines missing from base, the comparisons
    // below would no longer show that they are written ahead of the own ones.
    ASSERT_NE(base.find("    start_pos\n"), std::string::npos);
    const std::string golden = "vesk_Level\n{\n" + base + kOwnHead + kOwnTail + "}\n";
    EXPECT_EQ(block_of(*level), golden);
    // Writing to a file must give the same bytes as writing to memory, so the other tests can work
    // with block_of alone.
    const std::string path = dir / "level.tc";
    ASSERT_TRUE(level->save_as_text(path.c_str()));
    EXPECT_EQ(read_bytes(path), golden);

    // Two drops: their blocks follow the array's empty line with no empty line between them.
    level->material_drop.set_count(2);
    // Each drop has just one field set, so the other field's line shows its default: weight 100 in
    // the first block, type 0 in the second.
    level->material_drop[0].type = 3;
    level->material_drop[1].weight = 2.5f;
    const std::string drops = "    material_drop\n    {\n        type:n = 3\n        weight:n = 100\n    }\n"
                              "    material_drop\n    {\n        type:n = 0\n        weight:n = 2.5\n    }\n";
    EXPECT_EQ(block_of(*level), "vesk_Level\n{\n" + base + kOwnHead + drops + kOwnTail + "}\n");

    // The written text reads back into a defaulted level as the same text.
    auto back = defaulted_game_level();
    // Loading goes over a defaulted level, and the comparison is between texts, so it covers the
    // members of both parts without naming them.
    ASSERT_TRUE(load_block(*back, block_of(*level)));
    EXPECT_EQ(block_of(*back), block_of(*level));
}

TEST_F(LevelTest, defaults_fill_both_parts_and_every_drop_slot_without_a_data_object)
{
    auto level = new_game_level();
    // Taken before defaults() and compared right after it: filling in the defaults must work on
    // the plain members and not create a data object as a side effect.
    const u32 objects = da::DataObject::instance_count();
    level->defaults();
    EXPECT_EQ(da::DataObject::instance_count(), objects);
    EXPECT_EQ(level->path.width, 10.0f);
    EXPECT_EQ(level->entity_placing.default_ground_y, -100.0f);
    EXPECT_EQ(level->section.count(), 0u);
    EXPECT_EQ(level->material_drop.count(), 0u);
    // The count is 0 here, so the loop goes through data() to reach all the slots of the storage,
    // not just the counted elements.
    for (u32 i = 0; i < Level::MaxMaterialDrops; ++i) {
        EXPECT_EQ(level->material_drop.data()[i].type, 0);
        EXPECT_EQ(level->material_drop.data()[i].weight, 100.0f);
    }
    EXPECT_STREQ(level->sky.background.image.c_str(), "sky-default");
    // The same colour that the text form writes as #FFFFFFFF.
    EXPECT_EQ(level->sky.object2.color, 0xFFFFFFFFu);
    EXPECT_EQ(level->gameplay.distance_limit, 100000.0f);
    EXPECT_STREQ(level->gameplay.key_word.c_str(), "danach");
    EXPECT_TRUE(level->zone.is_empty());
    EXPECT_EQ(level->zone, ShortName(""));
}

// In the text, integers and floats share the :n form, so the text cannot tell them apart. The kind
// has to be asked of the data object, and the table states it for each path.
TEST_F(LevelTest, every_own_number_has_its_kind_and_writes_as_a_number)
{
    struct Case {
        const char* path;
        bool is_int;
    };
    const Case cases[] = {
        {"lighting_i", true},
        {"sky.background.color_intensity", false},
        {"sky.object1.color_intensity", false},
        {"sky.object2.color_intensity", false},
        {"material_drop[0].type", true},
        {"material_drop[0].weight", false},
        {"gameplay.distance_limit", false},
        {"gameplay.hardcore_mode", true},
    };
    auto level = defaulted_game_level();
    // Without an element the array writes no block, and the searches for the type and weight lines
    // below would find nothing.
    level->material_drop.set_count(1);
    da::DataObject* o = level->data_object();
    ASSERT_NE(o, nullptr);
    const std::string text = block_of(*level);
    for (const Case& c : cases) {
        // Both questions are asked so that a member answering yes to both, or to neither, fails
        // too.
        EXPECT_EQ(o->is_int(c.path), c.is_int) << c.path;
        EXPECT_EQ(o->is_float(c.path), !c.is_int) << c.path;
        // The text holds bare member names, not paths: "sky.object1.color_intensity" is looked up
        // as "color_intensity", while "lighting_i" has no dot and is used whole. The four leading
        // spaces also match the end of a deeper indent, so one pattern serves all nesting depths.
        const std::string leaf = std::strrchr(c.path, '.') ? std::strrchr(c.path, '.') + 1 : c.path;
        EXPECT_NE(text.find("    " + leaf + ":n = "), std::string::npos) << c.path;
    }
    EXPECT_TRUE(o->is_color("sky.background.color"));
    EXPECT_TRUE(o->is_string64("gameplay.key_word"));
    EXPECT_TRUE(o->is_name32("zone"));
}

TEST_F(LevelTest, reading_takes_what_the_block_names_over_the_defaults)
{
    // 20 drops give the first 16; a drop without weight reads 100; no gameplay block keeps its
    // defaults.
    std::string text = "vesk_Level\n{\n    zone:s = \"z1\"\n";
    // The weights are i + 1, so the kept ones run from 1 to 16 and none can be mistaken for the
    // default 100. Block 4 has a type but no weight and must read as type 4, weight 100.
    for (int i = 0; i < 20; ++i)
        text += "    material_drop\n    {\n        type:n = " + std::to_string(i) +
                (i == 4 ? std::string() : "\n        weight:n = " + std::to_string(i + 1)) + "\n    }\n";
    text += "}\n";
    // The defaults have to be in place before the load, because the gameplay values checked at the
    // end come from them and not from the text.
    auto level = defaulted_game_level();
    ASSERT_TRUE(load_block(*level, text));
    // The four surplus blocks are dropped without failing the load, and those kept are the first
    // ones in the order of the text.
    ASSERT_EQ(level->material_drop.count(), 16u);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(level->material_drop[i].type, i32(i));
        EXPECT_EQ(level->material_drop[i].weight, i == 4 ? 100.0f : f32(i + 1)) << i;
    }
    EXPECT_EQ(level->gameplay.distance_limit, 100000.0f);
    EXPECT_STREQ(level->gameplay.key_word.c_str(), "danach");

    // One node sets both parts.
    auto both = defaulted_game_level();
    // A nested block is read over the defaults in the same way: path names only its width, so
    // width becomes 12 and length stays 1000.
    ASSERT_TRUE(
        load_block(*both, "vesk_Level\n{\n    zone:s = \"z1\"\n    path\n    {\n        width:n = 12\n    }\n}\n"));
    EXPECT_EQ(both->path.width, 12.0f);
    EXPECT_EQ(both->path.length, 1000.0f);
    EXPECT_EQ(both->zone, ShortName("z1"));

    // No level block: false, nothing changed.
    const std::string before = block_of(*both);
    // The block's name has to be vesk_Level. The width of 3 inside the foreign block differs from
    // the 12 held by now, so a reader that took it anyway would show in the text compared next.
    EXPECT_FALSE(load_block(*both, "Level\n{\n    path\n    {\n        width:n = 3\n    }\n}\n"));
    EXPECT_EQ(block_of(*both), before);
}

TEST_F(LevelTest, drop_weights_that_are_negative_or_not_finite_never_reach_the_game)
{
    auto level = defaulted_game_level();
    // Clears the messages recorded so far, so that the count of warnings below covers this load
    // alone.
    forget();
    // A negative weight becomes 0; a weight that is no finite number takes its default when read.
    ASSERT_TRUE(load_block(*level, "vesk_Level\n{\n"
                                   "    material_drop\n    {\n        weight:n = -5\n    }\n"
                                   "    material_drop\n    {\n        weight:f = 0x7FC00000\n    }\n"
                                   "    material_drop\n    {\n        weight:f = 0xFF800000\n    }\n"
                                   "    material_drop\n    {\n        weight:n = 0\n    }\n"
                                   "    material_drop\n    {\n        weight:n = 7\n    }\n}\n"));
    ASSERT_EQ(level->material_drop.count(), 5u);
    // In the order of the blocks: -5 is held at 0, the NaN and the minus infinity given as raw
    // float bits read as the default 100, and the valid 0 and 7 stay as they are.
    const f32 want[] = {0.0f, 100.0f, 100.0f, 0.0f, 7.0f};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(level->material_drop[i].weight, want[i]) << i;
    // One warning for each of the three values replaced; a weight of 0 is valid and must not be
    // reported.
    EXPECT_EQ(texts('W').size(), 3u);
    EXPECT_TRUE(logged('W', "material_drop[0].weight = -5"));

    // The check itself also mends a weight that is no number.
    level->material_drop[3].weight = std::numeric_limits<f32>::quiet_NaN();
    forget();
    // Called directly, the check has no text to fall back from, so a NaN becomes 0 here, whereas
    // the reader above turned it into the default 100.
    Level::da_check(*level);
    EXPECT_EQ(level->material_drop[3].weight, 0.0f);
    ASSERT_EQ(RecordingOutput::of_level('W').size(), 1u);
    EXPECT_EQ(RecordingOutput::of_level('W')[0].channel, "vesk");
}

// Walks one data object through listing, lookup, typed access, overrides, array edits, binding and
// reset. The steps build on one another: counts and values left by one block are what the next one
// starts from.
TEST_F(LevelTest, the_data_object_answers_for_both_parts)
{
    auto level = defaulted_game_level();
    level->zone = "z1";
    level->env_prefab.set_count(1);
    level->env_prefab[0].uid = "tile-a";
    level->material_drop.set_count(2);
    da::DataObject* o = level->data_object();
    ASSERT_NE(o, nullptr);

    Array<da::MemberInfo> list;
    // Larger than needed on purpose: a count of 12 afterwards shows that list_members cut the list
    // to what it filled.
    list.resize(20);
    ASSERT_EQ(o->list_members(list), 12u);
    ASSERT_EQ(list.count(), 12u);
    // The first seven names belong to the shared part and the last five to the own part, the same
    // order as in the written text.
    const char* order[] = {"start_pos", "entity_placing", "world_limit", "env_prefab", "entity_type_macro", "path",
                           "section",   "zone",           "lighting_i",  "sky",        "material_drop",     "gameplay"};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_STREQ(list[i].name, order[i]) << i;

    struct Capacity {
        const char* name;
        u32 capacity;
    };
    const Capacity capacities[] = {{"section", 64},       {"env_prefab", 32}, {"entity_type_macro", 24},
                                   {"material_drop", 16}, {"sky", 1},         {"path", 1},
                                   {"zone", 0},           {"lighting_i", 0}};
    // An array answers with its fixed size, a single struct with 1 and a plain member with 0, so 0
    // tells a caller that there is nothing to index or bind.
    for (const Capacity& c : capacities)
        EXPECT_EQ(o->array_capacity(c.name), c.capacity) << c.name;
    EXPECT_EQ(o->array_count("material_drop"), 2u);
    EXPECT_EQ(o->array_count("env_prefab"), 1u);

    // The member tables alone answer: an element past the count (two held) names its members.
    for (const char* path :
         {"zone", "path.width", "sky.background.color", "material_drop[1].weight", "material_drop[2].weight"})
        EXPECT_TRUE(o->has(path)) << path;
    // Members are found by full path only: "width" is not searched for inside path, and
    // "sky.width" is not borrowed from another struct. An index past the count does not excuse an
    // unknown member name.
    for (const char* path : {"width", "sky.width", "material_drop[2].nothing", "nothing"})
        EXPECT_FALSE(o->has(path)) << path;

    // Read back through the object and directly from the level, which shows that the object works
    // on the level's own memory and keeps no copy.
    EXPECT_TRUE(o->set_float("path.width", 12.0f));
    EXPECT_EQ(o->get_float("path.width"), 12.0f);
    EXPECT_EQ(level->path.width, 12.0f);
    // Addresses are compared, not values: the pointer leads into the level, for an own member as
    // well as for an element of a shared array.
    EXPECT_EQ(o->get_name32("zone"), &level->zone);
    EXPECT_EQ(o->get_name32("env_prefab[0].uid"), &level->env_prefab[0].uid);
    // Asking a number for its name gives a placeholder and not null, so the result can be used
    // without a check, but it is not part of the level.
    ShortName* dummy = o->get_name32("lighting_i");
    ASSERT_NE(dummy, nullptr);
    EXPECT_STREQ(dummy->c_str(), "<dummy>");
    EXPECT_EQ(o->get_float("lighting_i"), 0.0f);

    // An override of a shared-part path applies there and pins it.
    level->path.width = 3.0f;
    // The width was just set to 3, so the 12 can only come from the override taking effect at
    // once. While it is pinned, set_float returns false and leaves the 12 alone.
    EXPECT_TRUE(o->set_override("path.width", "$(eval 12)"));
    EXPECT_EQ(level->path.width, 12.0f);
    EXPECT_FALSE(o->set_float("path.width", 5.0f));
    EXPECT_EQ(level->path.width, 12.0f);
    // The expression is evaluated before it is stored in the member: 2*250 gives 500.
    EXPECT_TRUE(o->set_override("gameplay.distance_limit", "$(eval 2*250)"));
    EXPECT_EQ(level->gameplay.distance_limit, 500.0f);
    EXPECT_FALSE(o->set_float("gameplay.distance_limit", 1.0f));

    // The by-name array edits reach the shared arrays too.
    EXPECT_TRUE(o->insert_element("env_prefab", 1));
    // Index 1 equalled the count, so the insertion appended: one element became two, and removing
    // element 0 brings it back to one.
    EXPECT_EQ(level->env_prefab.count(), 2u);
    EXPECT_TRUE(o->remove_element("env_prefab", 0));
    EXPECT_EQ(level->env_prefab.count(), 1u);
    level->section.set_count(3);
    EXPECT_TRUE(o->clear_array("section"));
    EXPECT_EQ(level->section.count(), 0u);
    // A plain member is no array, so clearing it by name is refused.
    EXPECT_FALSE(o->clear_array("zone"));

    // Binding: a struct ignores the index, a plain member binds nothing, and an element past
    // the count reaches its slot without counting it.
    da::Property* sky = o->bind_member("sky", 7);
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->set_string64("irradiance", "cube-2"));
    EXPECT_STREQ(level->sky.irradiance.c_str(), "cube-2");
    da::Property* background = sky->bind_member("background", 0);
    ASSERT_NE(background, nullptr);
    // The caller owns what bind_member returns and has to delete it. The nested property must keep
    // working after its parent is gone, which is why sky is deleted before background is used.
    delete sky;
    EXPECT_TRUE(background->set_float("color_intensity", 0.25f));
    EXPECT_EQ(level->sky.background.color_intensity, 0.25f);
    delete background;
    EXPECT_EQ(o->bind_member("zone", 0), nullptr);
    da::Property* fifth = o->bind_member("material_drop", 5);
    ASSERT_NE(fifth, nullptr);
    // Slot 5 still reads the default weight although just two drops are counted. The write below
    // lands in the storage and leaves the count at 2.
    EXPECT_EQ(fifth->get_float("weight"), 100.0f);
    EXPECT_TRUE(fifth->set_float("weight", 50.0f));
    EXPECT_EQ(level->material_drop.count(), 2u);
    EXPECT_EQ(level->material_drop.data()[5].weight, 50.0f);
    // The limit for binding is the capacity, not the count: with 16 slots, index 15 is the last
    // one and 16 gives null.
    EXPECT_EQ(o->bind_member("material_drop", 16), nullptr);
    delete fifth;
    da::Property* second = o->bind_member("material_drop", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->set_float("weight", 50.0f));
    EXPECT_EQ(level->material_drop[1].weight, 50.0f);
    delete second;

    // reset_all gives both parts their declared defaults.
    EXPECT_TRUE(o->remove_override("path.width"));
    // Only the override on path.width was removed. The one on gameplay.distance_limit is still
    // set, and the reset brings that member from 500 to 100000 all the same.
    o->reset_all();
    EXPECT_EQ(level->path.width, 10.0f);
    EXPECT_EQ(level->gameplay.distance_limit, 100000.0f);
    EXPECT_EQ(level->material_drop.count(), 0u);
    EXPECT_TRUE(level->zone.is_empty());
}

// Data objects are looked up by address and type together. Both parts of a level answer at the
// same address, so the type is what keeps their two objects apart.
TEST_F(LevelTest, the_two_parts_keep_data_objects_of_their_own)
{
    auto level = defaulted_game_level();
    const u32 start = da::DataObject::instance_count();
    da::DataObject* whole = level->data_object();
    // The cast selects the shared part's data_object(); called on the vesk::Level it would give
    // the object over both parts.
    da::DataObject* shared = static_cast<quarn::Level*>(level.get())->data_object();
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(whole, shared);
    EXPECT_EQ(da::DataObject::instance_count(), start + 2);
    // A second call returns the object already made, so the count stays at start + 2.
    EXPECT_EQ(level->data_object(), whole);
    EXPECT_EQ(da::DataObject::find_instance(level.get(), &da::TypeOf<Level>::get()), whole);
    EXPECT_EQ(da::DataObject::find_instance(level.get(), &da::TypeOf<quarn::Level>::get()), shared);
    EXPECT_TRUE(whole->has("zone"));
    // The shared part's object knows only its own members, whereas the whole one answers for zone
    // as well.
    EXPECT_FALSE(shared->has("zone"));
    // Destroying the level has to take both objects with it, or the count would stay above start.
    level.reset();
    EXPECT_EQ(da::DataObject::instance_count(), start);
}

TEST_F(LevelTest, a_level_at_a_freed_address_inherits_no_data_object)
{
    // Raw memory with placement new makes certain that the second level lands on the address of
    // the first, which two ordinary allocations would not guarantee. The alignment given here has
    // to be repeated in the matching delete.
    void* block = ::operator new(sizeof(Level), std::align_val_t(alignof(Level)));
    auto* first = new (block) Level();
    first->defaults();
    da::DataObject* o = static_cast<quarn::Level*>(first)->data_object();
    ASSERT_NE(o, nullptr);
    // Leaves something behind that would be noticed: if the object outlived its level, the second
    // one could come up with a width of 4.
    EXPECT_TRUE(o->set_override("path.width", "4"));
    // Ends the level's life but keeps the memory, so the same block can be used again.
    first->~Level();

    auto* second = new (block) Level();
    // Checked before defaults() and again after it, so that neither construction nor filling in
    // the defaults finds or makes an object at this address.
    EXPECT_EQ(da::DataObject::find_instance(block, &da::TypeOf<quarn::Level>::get()), nullptr);
    second->defaults();
    EXPECT_EQ(second->path.width, 10.0f);
    EXPECT_EQ(da::DataObject::find_instance(block, &da::TypeOf<quarn::Level>::get()), nullptr);
    second->~Level();
    ::operator delete(block, std::align_val_t(alignof(Level)));
}

TEST_F(LevelTest, levels_made_and_freed_in_a_loop_leave_no_data_object)
{
    const std::string path = write("level.tc", "vesk_Level\n{\n    zone:s = \"z1\"\n}\n");
    const u32 start = da::DataObject::instance_count();
    for (int i = 0; i < 10; ++i) {
        auto level = new_game_level();
        level->defaults();
        // Each round loads a file and then asks for the objects of both parts, so ten rounds make
        // 20 objects, and none may remain once the levels are gone.
        ASSERT_TRUE(level->load_from_file(path.c_str()));
        ASSERT_NE(level->data_object(), nullptr);
        ASSERT_NE(static_cast<quarn::Level*>(level.get())->data_object(), nullptr);
    }
    EXPECT_EQ(da::DataObject::instance_count(), start);
}

TEST_F(LevelTest, load_level_refuses_a_file_that_does_not_load_or_names_no_zone)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
        bool loads;
    };
    // The failures differ in kind: no file, a closing brace too many, a block of another name, and
    // a block that reads well but names no zone. The last case differs from the good one just by
    // the missing zone line.
    const Case cases[] = {
        {"missing.tc", nullptr, false},
        {"broken.tc", "vesk_Level\n{\n    zone:s = \"z1\"\n}\n}\n", false},
        {"other.tc", "Level\n{\n}\n", false},
        {"no-zone.tc", "vesk_Level\n{\n    lighting_i:n = 2\n}\n", false},
        {"good.tc", "vesk_Level\n{\n    zone:s = \"z1\"\n    lighting_i:n = 2\n}\n", true},
    };
    for (const Case& c : cases) {
        // For a case without text only the path is formed and no file is written.
        const std::string path = c.text ? write(c.name, c.text) : dir / c.name;
        auto level = new_game_level();
        // A value that neither the defaults nor the files hold, so the 2 expected from the good
        // file must have been read. defaults() is not called here, because load_level has to do
        // that itself.
        level->lighting_i = 9;
        forget();
        EXPECT_EQ(vesk::load_level(*level, path.c_str()), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(level->lighting_i, 2);
            EXPECT_EQ(level->zone, ShortName("z1"));
            EXPECT_TRUE(texts('E').empty()) << c.name;
        } else {
            // The error must contain the path, so that the log tells which level file was refused.
            EXPECT_TRUE(logged('E', path)) << c.name;
        }
        // The defaults came first in every case.
        EXPECT_EQ(level->gameplay.distance_limit, 100000.0f) << c.name;
    }
}

} // namespace
} // namespace tarnel::test
