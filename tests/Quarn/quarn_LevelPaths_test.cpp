// Member paths on the level record: typed tests, reads and writes through the Level's data
// object, array editing by name, bound properties, the member list and path overrides.
#include "Quarn/quarn_LevelTestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using da::TypeOf;

// Checks that a Level's data object resolves textual member paths to the same memory as the C++
// fields. Each test starts from the Level filled in SetUp, acts through the data object and
// compares the outcome with the struct itself. bind_member narrows the view to one nested record
// and hands back a property that the test deletes. Questions about kinds, labels and comments are
// answered from the type tables, while reads, writes and array edits work on the instance. An
// override ties a member to a text whose evaluated value is stored at once and which blocks
// ordinary writes until it is removed.
class LevelPaths : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        level = reset_level();
        level->env_prefab.set_count(3);
        level->env_prefab[0].uid = "tile-a";
        level->env_prefab[0].marker_set = "m1;m2";
        level->env_prefab[2].world_limit_offset.x_max = 5.0f;
        level->section.set_count(2);
        // The two lengths differ, so a path that lands on the wrong section reads 11 where 22 is
        // expected, or the reverse.
        level->section[0].length = 11.0f;
        level->section[1].length = 22.0f;
        level->section[0].entity.set_count(2);
        level->section[0].entity[1].type.set_count(3);
        level->section[0].entity[1].type[2].var.set_count(4);
        // Four arrays deep, with a different index at each level (0, 1, 2, 3), so that indices
        // applied to the wrong level miss this value.
        level->section[0].entity[1].type[2].var[3].value = 9.5f;
        object = level->data_object();
        ASSERT_NE(object, nullptr);
    }

    std::unique_ptr<Level> level;
    // Looked up by the level's address and type, so it goes with this one level; the tests never
    // delete it.
    da::DataObject* object = nullptr;
};

TEST_F(LevelPaths, paths_test_read_and_write_the_member_they_name_and_nothing_else)
{
    struct Row {
        std::string path;
        u32 kind; // da::kindCount: names nothing
        // The memory the path must reach. Null means that reads answer a fallback and writes are
        // refused, even where kind names a real kind.
        void* at;
    };
    // A path without an index means element 0, a shortened name such as "sec" matches nothing, and
    // a path that stops at a record has no plain kind. The last path has 215 + 10 = 225
    // characters.
    const std::vector<Row> rows = {
        {"section[0].entity[1].type[2].var[3].value", da::kindFloat, &level->section[0].entity[1].type[2].var[3].value},
        {"section.length", da::kindFloat, &level->section[0].length},
        {"world_limit[5].x_min", da::kindFloat, &level->world_limit.x_min}, // an index on a record is ignored
        {"env_prefab[2].world_limit_offset.x_max", da::kindFloat, &level->env_prefab[2].world_limit_offset.x_max},
        {"env_prefab.uid", da::kindName32, &level->env_prefab[0].uid},
        {"env_prefab[0].marker_set", da::kindString64, &level->env_prefab[0].marker_set},
        {"sec[1].length", da::kindCount, nullptr},
        {"world_limit.x_min.y", da::kindCount, nullptr},
        {"world_limit", da::kindCount, nullptr},
        // The kind tests read the member tables alone; reads and writes reach a slot below the
        // capacity whatever the count (two sections and three prefabs held), none past it.
        {"section[100].length", da::kindFloat, nullptr},
        {"section[5].length", da::kindFloat, &level->section.data()[5].length},
        {"env_prefab[3].uid", da::kindName32, &level->env_prefab.data()[3].uid},
        {"", da::kindCount, nullptr},
        {std::string(215, ' ') + "path.width", da::kindCount, nullptr}, // longer than 219 characters
    };
    // A failed name lookup answers a placeholder, one for each record type. The type is the one
    // where the walk ended: "sec[1].length" fails in the Level itself, "env_prefab[1].x_min"
    // inside the prefab.
    const ShortName* level_dummy = TypeOf<Level>::get().dummy_name();
    const ShortName* prefab_dummy = TypeOf<Level::EnvPrefab>::get().dummy_name();
    for (const Row& row : rows) {
        const char* p = row.path.c_str();
        SCOPED_TRACE(row.path);
        EXPECT_EQ(object->is_float(p), row.kind == da::kindFloat);
        EXPECT_EQ(object->is_name32(p), row.kind == da::kindName32);
        EXPECT_EQ(object->is_string64(p), row.kind == da::kindString64);
        // No row names an int or a 256-character string, so these two hold for the whole table.
        EXPECT_FALSE(object->is_int(p));
        EXPECT_FALSE(object->is_string256(p));
        // A row without an address takes the default branch whatever its kind:
        // "section[100].length" tests as a float, yet index 100 is past the capacity of 64.
        switch (row.at ? row.kind : da::kindCount) {
        case da::kindFloat: {
            f32& value = *static_cast<f32*>(row.at);
            EXPECT_EQ(object->get_float(p), value);
            EXPECT_TRUE(object->set_float(p, 42.5f));
            EXPECT_EQ(value, 42.5f);
            // A setter of another kind is refused rather than converted, so the float keeps 42.5.
            EXPECT_FALSE(object->set_int(p, 3));
            EXPECT_EQ(value, 42.5f);
            break;
        }
        case da::kindName32: {
            ShortName& name = *static_cast<ShortName*>(row.at);
            // The answer is the address of the name inside the record, not a copy.
            EXPECT_EQ(object->get_name32(p), &name);
            EXPECT_TRUE(object->set_name32(p, "renamed"));
            EXPECT_STREQ(name.c_str(), "renamed");
            // A name holds its text and its hash, and a write has to change both or the name would
            // show one text and compare as another.
            EXPECT_EQ(name.id(), core::hash_string("renamed"));
            EXPECT_FALSE(object->set_float(p, 1.0f));
            break;
        }
        case da::kindString64: {
            CharBuffer<64>& text = *static_cast<CharBuffer<64>*>(row.at);
            EXPECT_EQ(object->get_string64(p), text.c_str());
            // Not a name: the env prefab's placeholder, the same on every miss of that type.
            ShortName* dummy = object->get_name32(p);
            EXPECT_EQ(dummy, prefab_dummy);
            EXPECT_NE(dummy, level_dummy);
            EXPECT_STREQ(dummy->c_str(), "<dummy>");
            EXPECT_EQ(object->get_name32("env_prefab[1].x_min"), dummy);
            EXPECT_TRUE(object->set_string64(p, "m3"));
            EXPECT_STREQ(text.c_str(), "m3");
            break;
        }
        default: {
            // The whole level is copied and compared afterwards, so a refused write that touched
            // some other member would be caught too.
            auto before = std::make_unique<Level>(*level);
            // The fallbacks differ by kind: 0 for a float, null for a string, and a placeholder
            // that can be dereferenced for a name.
            EXPECT_EQ(object->get_float(p), 0.0f);
            EXPECT_EQ(object->get_string64(p), nullptr);
            EXPECT_STREQ(object->get_name32(p)->c_str(), "<dummy>");
            EXPECT_FALSE(object->set_float(p, 1.0f));
            EXPECT_FALSE(object->set_int(p, 1));
            EXPECT_FALSE(object->set_bool(p, true));
            EXPECT_FALSE(object->set_name32(p, "x"));
            EXPECT_FALSE(object->set_string64(p, "x"));
            EXPECT_FALSE(object->set_string256(p, "x"));
            EXPECT_TRUE(same_bytes(*before, *level));
            EXPECT_EQ(level->section.count(), 2u);
        }
        }
    }
    EXPECT_EQ(object->get_name32("sec[1].length"), level_dummy);
    const Path deep("section[0].entity[1].type[2].id");
    // The same walk on the type table and a raw record, without going through a data object.
    EXPECT_EQ(TypeOf<Level>::name_by_path(level.get(), deep.t(), deep.n()), &level->section[0].entity[1].type[2].id);
    // start_pos exists but is a record and not a name, so this counts as a miss on the Level.
    EXPECT_EQ(object->get_name32("start_pos"), level_dummy);
    // Other kinds at their paths.
    EXPECT_TRUE(object->is_bool("section[1].entity[0].spotless_spawn.enabled")); // no spawner in B
    EXPECT_TRUE(object->is_bool("section[0].entity[0].spotless_spawn.enabled"));
    EXPECT_TRUE(object->is_string256("entity_type_macro[0].value")); // no macro held
    EXPECT_FALSE(object->is_float("entity_type_macro[0].value"));
    // Asking for kinds inside empty arrays must not have grown anything.
    EXPECT_EQ(level->section.count(), 2u);
    EXPECT_EQ(level->env_prefab.count(), 3u);
    EXPECT_TRUE(object->set_bool("section[0].is_last", true));
    EXPECT_TRUE(level->section[0].is_last);
    EXPECT_TRUE(object->set_int("section[0].entity[1].type[2].weight", 4));
    EXPECT_EQ(level->section[0].entity[1].type[2].weight, 4);
}

TEST_F(LevelPaths, the_level_and_its_first_record_keep_their_own_data_objects)
{
    // The first member shares its address with the level, so an address alone cannot identify a
    // data object; the type has to be part of the key.
    ASSERT_EQ(static_cast<void*>(&level->start_pos), static_cast<void*>(level.get()));
    da::DataObject* start = TypeOf<Level::StartPos>::data_object(&level->start_pos);
    ASSERT_NE(start, nullptr);
    EXPECT_NE(start, object);
    EXPECT_EQ(level->data_object(), object);
    EXPECT_TRUE(start->set_float("x", 2.0f));
    EXPECT_FALSE(object->set_float("x", 3.0f)); // the Level has no plain member
    EXPECT_TRUE(object->set_float("start_pos.y", 4.0f));
    EXPECT_EQ(level->start_pos.x, 2.0f);
    EXPECT_EQ(level->start_pos.y, 4.0f);
    EXPECT_TRUE(da::DataObject::release_instance(&level->start_pos, &TypeOf<Level::StartPos>::get()));
    // Releasing the object of start_pos must leave the level's own object at the same address
    // registered.
    EXPECT_EQ(da::DataObject::find_instance(level.get(), &TypeOf<Level>::get()), object);
}

TEST_F(LevelPaths, arrays_are_edited_by_name_within_their_count_and_capacity)
{
    level->section.set_count(3);
    level->section[2].length = 33.0f;
    level->section[2].entity.set_count(5);

    EXPECT_EQ(object->array_capacity("env_prefab"), 32u);
    EXPECT_EQ(object->array_capacity("entity_type_macro"), 24u);
    EXPECT_EQ(object->array_capacity("section"), 64u);
    // A single record reports room for one element, although the array edits refuse it further
    // down.
    EXPECT_EQ(object->array_capacity("path"), 1u);
    EXPECT_EQ(object->array_count("section"), 3u);

    da::Property* third = object->bind_member("section", 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->array_count("entity"), 5u);
    EXPECT_EQ(third->get_float("length"), 33.0f);
    EXPECT_TRUE(third->set_float("length", 34.0f));
    EXPECT_EQ(level->section[2].length, 34.0f);
    // The caller owns what bind_member returns; deleting it leaves the section untouched.
    delete third;
    // A slot past the count is reached with the bytes it holds and the count stays; past the
    // capacity nothing is bound.
    level->section.data()[5].length = 55.0f;
    da::Property* unused = object->bind_member("section", 5);
    ASSERT_NE(unused, nullptr);
    EXPECT_TRUE(unused->has("length"));
    EXPECT_EQ(unused->get_float("length"), 55.0f);
    EXPECT_TRUE(unused->set_float("length", 1.0f));
    EXPECT_EQ(level->section.data()[5].length, 1.0f);
    EXPECT_TRUE(unused->reset("length"));
    EXPECT_EQ(level->section.data()[5].length, 1000.0f); // its declared default
    EXPECT_EQ(level->section.count(), 3u);
    delete unused;
    // The capacity is 64, so 63 is the last slot that can be bound.
    EXPECT_EQ(object->bind_member("section", 64), nullptr);

    // With three sections, elements 0 to 2 can be removed, while an insertion may also go at 3,
    // directly behind the last one.
    EXPECT_FALSE(object->remove_element("section", 3));
    EXPECT_FALSE(object->insert_element("section", 4));
    EXPECT_EQ(level->section.count(), 3u);
    // The elements from the position on move up by one and the new slot still reads as the one
    // that stood there: 11, 22, 34 becomes 11, 11, 22, 34.
    EXPECT_TRUE(object->insert_element("section", 0)); // A, A, B, C
    ASSERT_EQ(level->section.count(), 4u);
    EXPECT_EQ(level->section[0].length, 11.0f);
    EXPECT_EQ(level->section[1].length, 11.0f);
    EXPECT_EQ(level->section[2].length, 22.0f);
    EXPECT_EQ(level->section[3].length, 34.0f);
    EXPECT_TRUE(object->insert_element("section", 4)); // at the count
    EXPECT_EQ(level->section.count(), 5u);
    // The rest closes up, so the second 11 moves to the front and five sections become four.
    EXPECT_TRUE(object->remove_element("section", 0));
    EXPECT_EQ(level->section[0].length, 11.0f);
    EXPECT_EQ(level->section.count(), 4u);

    level->section.set_count(64);
    // A full array refuses an insertion at the front as well as at the end, and drops no element
    // to make room.
    EXPECT_FALSE(object->insert_element("section", 0));
    EXPECT_FALSE(object->insert_element("section", 64));
    EXPECT_EQ(level->section.count(), 64u);
    EXPECT_FALSE(object->insert_element("world_limit", 0));
    EXPECT_FALSE(object->clear_array("world_limit"));
    // An index on the array's own name has no effect here: all 64 sections go, not just number 5.
    EXPECT_TRUE(object->clear_array("section[5]"));
    EXPECT_EQ(level->section.count(), 0u);
}

TEST_F(LevelPaths, bound_properties_take_one_plain_member_name)
{
    da::Property* path = object->bind_member("path", 0);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->set_float("width", 3.0f));
    EXPECT_EQ(level->path.width, 3.0f);
    // A property already stands in its record, so it takes "width" alone; a dotted path, which the
    // data object accepts, is refused.
    EXPECT_FALSE(path->set_float("path.width", 4.0f));
    EXPECT_EQ(level->path.width, 3.0f);
    delete path;

    da::Property* prefab = object->bind_member("env_prefab", 0);
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->get_name32("uid"), &level->env_prefab[0].uid);
    // Since a property takes no paths, a deeper record is reached by binding again from the
    // property.
    da::Property* offset = prefab->bind_member("world_limit_offset", 0);
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(offset->is_float("x_max"));
    delete offset;
    delete prefab;

    da::Property* second = object->bind_member("section", 1);
    ASSERT_NE(second, nullptr);
    level->section[1].environment.set_count(2);
    // Both sections hold environments, so clearing through the second shows that the first keeps
    // its own.
    level->section[0].environment.set_count(1);
    EXPECT_TRUE(second->clear_array("environment"));
    EXPECT_EQ(level->section[1].environment.count(), 0u);
    EXPECT_EQ(level->section[0].environment.count(), 1u);
    EXPECT_FALSE(second->has_member("entity[0].period"));
    delete second;
    // The element number belongs in the second argument; a name that carries its own index binds
    // nothing.
    EXPECT_EQ(object->bind_member("section[2]", 0), nullptr);
}

TEST_F(LevelPaths, the_member_lists_carry_the_kinds_labels_and_comments)
{
    Array<da::MemberInfo> out;
    ASSERT_EQ(object->list_members(out), 7u);
    ASSERT_EQ(out.count(), 7u);
    const char* names[] = {"start_pos",         "entity_placing", "world_limit", "env_prefab",
                           "entity_type_macro", "path",           "section"};
    // The three array members list as 14 and the four single records as 13.
    const u32 kinds[] = {13, 13, 13, 14, 14, 13, 14};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_STREQ(out[i].name, names[i]);
        EXPECT_EQ(out[i].kind, kinds[i]) << names[i];
        EXPECT_STREQ(out[i].semantics, i == 0 ? "vector3f" : "") << names[i];
        EXPECT_STREQ(out[i].comment, "");
        EXPECT_STREQ(out[i].hints, "");
    }
    // The array is reused, and the call replaces the seven entries in it: entry 1 must now carry
    // the prefab's comment, where the Level's entry 1 had none.
    ASSERT_EQ(TypeOf<Level::EnvPrefab>::get().list_members(out), 9u);
    const char* comments[] = {"",
                              "VisualStaticScene resource name",
                              "",
                              "",
                              "",
                              "GraphSet resource name",
                              "'world' CollisionGeometry resource name",
                              "'ground' CollisionGeometry resource name",
                              ""};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_STREQ(out[i].comment, comments[i]) << out[i].name;
}

TEST_F(LevelPaths, overrides_pin_a_member_to_their_text_and_are_saved_as_written)
{
    // The text is evaluated when the override is set, so the member holds 3 * 4 = 12 at once.
    EXPECT_TRUE(object->set_override("path.width", "$(eval 3*4)"));
    EXPECT_EQ(level->path.width, 12.0f);
    EXPECT_FALSE(object->set_float("path.width", 5.0f));
    EXPECT_EQ(level->path.width, 12.0f);
    EXPECT_STREQ(object->get_override("path.width"), "$(eval 3*4)");

    EXPECT_TRUE(object->add_macro("W", "25"));
    // $(W) expands to 25 inside the expression, which then gives 25 * 2 = 50.
    EXPECT_TRUE(object->set_override("path.length", "$(eval $(W)*2)"));
    EXPECT_EQ(level->path.length, 50.0f);
    EXPECT_TRUE(object->set_override("path.uncharted_length", "12")); // a plain number is that number
    EXPECT_EQ(level->path.uncharted_length, 12.0f);

    da::Tree tree;
    tree.create_root();
    // The block's name is the first step of the path looked up below, "/Level/path.width".
    const u32 block = tree.add_node(tree.root_id(), "Level");
    ASSERT_TRUE(object->save_to_tree(tree.node(block), &tree));
    const da::Attribute* width = tree.find_attribute_by_path("/Level/path.width");
    ASSERT_NE(width, nullptr);
    // The saved attribute carries the expression and not its value 12.
    EXPECT_STREQ(width->raw_text, "$(eval 3*4)");

    object->reset_all();
    // reset_all puts the value back to 10 but leaves the override in place, so the member no
    // longer shows 12 and still refuses writes until remove_override.
    EXPECT_EQ(level->path.width, 10.0f);
    EXPECT_TRUE(object->has_override("path.width"));
    EXPECT_FALSE(object->set_float("path.width", 5.0f));

    EXPECT_TRUE(object->remove_override("path.width"));
    EXPECT_TRUE(object->set_float("path.width", 5.0f));
    EXPECT_EQ(level->path.width, 5.0f);
}

} // namespace
} // namespace tarnel::test
