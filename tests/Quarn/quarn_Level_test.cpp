// The level record: its text form against the golden file, loading, the two resets, bad input,
// the factories, a type extending the Level and copying.
#include "Core/base/Name.h"
#include "Quarn/quarn_LevelTestSupport.h"

#include <cmath>
#include <new>
#include <string>

namespace tarnel::test {
namespace {

using da::TypeOf;

// A record made by its type's factory, released and freed with the fixture.
template <class T>
struct Made {
    // The type's factory may hand back null here. record() calls through object without a check,
    // so a test asserts on object before it asks for the record.
    Made() : object(TypeOf<T>::create()) {}
    ~Made()
    {
        // A failed assertion on object ends the test with this destructor still to run, so null
        // has to be accepted here.
        if (!object)
            return;
        // record() goes through object, so the record's address is taken before release_instance
        // lets go of the data object.
        T* r = record();
        da::DataObject::release_instance(r, &TypeOf<T>::get());
        // operator delete runs no destructor, so the record is destroyed by hand first. The
        // aligned form has to be given the alignment the storage was allocated with, which is that
        // of T.
        r->~T();
        ::operator delete(static_cast<void*>(r), std::align_val_t(alignof(T)));
    }
    // A copy would hold the same object, and its destructor would free the record a second time.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // The static cast holds only because object came from the factory of this same T. Nothing
    // checks it at run time.
    T* record() const { return static_cast<da::DataObjectOf<T>*>(object)->instance(); }
    da::DataObject* object;
};

// The closing brace is put straight after body, so body has to end with its own line break. Two
// results can be joined to make a text with two Level blocks.
std::string level_block(const std::string& body)
{
    return "Level\n{\n" + body + "}\n";
}

class LevelText : public LevelTest {};

TEST_F(LevelText, two_sections_save_as_the_golden_text_and_load_back_equal_at_every_depth)
{
    TempDir dir;
    auto level = new_level();
    fill_two_sections(*level);
    const std::string path = dir / "level.tc";
    ASSERT_TRUE(level->save_as_text(path.c_str()));
    const std::string golden = read_bytes(data_path("level-two-sections.tc"));
    // Guards the two comparisons below, since two empty texts would compare equal and prove
    // nothing.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_bytes(path), golden);
    EXPECT_EQ(text_of(*level), golden);

    // Starts from the defaults and not from a bare record, because the byte comparison further
    // down also looks at slots that no block in the file fills.
    auto back = reset_level();
    ASSERT_TRUE(back->load_from_file(path.c_str()));
    // The counts are asserted from the outside in, so the test stops before an element that was
    // not loaded is indexed.
    ASSERT_EQ(back->section.count(), 2u);
    ASSERT_EQ(back->section[0].entity.count(), 1u);
    ASSERT_EQ(back->section[0].entity[0].type.count(), 1u);
    ASSERT_EQ(back->section[0].entity[0].type[0].var.count(), 1u);
    EXPECT_EQ(back->section[0].entity[0].type[0].var[0].value, 3.0f);
    // A name's id is the hash of its text. Comparing it with hash_string shows that the load
    // rebuilt the hash and did not bring back the characters alone.
    EXPECT_EQ(back->section[0].entity[0].type[0].id.id(), core::hash_string("drone"));
    EXPECT_EQ(back->env_prefab[0].uid.id(), level->env_prefab[0].uid.id());
    EXPECT_EQ(back->section[0].environment[0].weight, 2);
    // Every slot of every array, every name with its hash.
    EXPECT_TRUE(same_bytes(*level, *back));
    EXPECT_TRUE(texts('W').empty());

    // On Linux this device opens like any file and refuses the data with "no space left", so the
    // failure shows up when the text is written or flushed and not when the file is opened.
    EXPECT_FALSE(level->save_as_text("/dev/full")); // a short write is a failure
}

TEST_F(LevelText, a_file_without_a_Level_block_loads_nothing_and_names_the_type_and_the_path)
{
    TempDir dir;
    const std::string path = dir / "lower.tc";
    // Only the case of the root name is wrong. The path block inside is well formed and would set
    // the width to 4, so the 10 found below shows that none of it was read.
    write_bytes(path, "level\n{\n    path\n    {\n        width:n = 4\n    }\n}\n");
    auto level = reset_level();
    // Gives the arrays elements, so that a failed load that emptied them first would show in the
    // section count.
    fill_two_sections(*level);
    EXPECT_FALSE(level->load_from_file(path.c_str()));
    EXPECT_TRUE(logged('W', "there's no root-node named \"Level\" in \"" + path + "\""));
    EXPECT_EQ(level->path.width, 10.0f);
    EXPECT_EQ(level->section.count(), 2u);

    // Of two Level blocks the first is read.
    write_bytes(path, level_block("    path\n    {\n        width:n = 4\n    }\n") +
                          level_block("    path\n    {\n        width:n = 5\n    }\n"));
    EXPECT_TRUE(level->load_from_file(path.c_str()));
    // The second block says 5, so reading both in turn, or taking the last one, would end with 5
    // and not 4.
    EXPECT_EQ(level->path.width, 4.0f);
}

TEST_F(LevelText, a_block_replaces_the_arrays_and_keeps_the_records_it_does_not_name)
{
    auto level = new_level();
    fill_two_sections(*level);
    level->start_pos.x = 7.0f;
    // 33 differs from the declared length of 1000, so a kept value can be told from one that was
    // reset.
    level->path.length = 33.0f;
    ASSERT_TRUE(load_text(*level, level_block("    path\n    {\n        width:n = 4\n    }\n")));
    EXPECT_EQ(level->path.width, 4.0f);
    // The block names only the width. Within the nested path record the length stays as it was, so
    // records are updated field by field and not replaced whole.
    EXPECT_EQ(level->path.length, 33.0f);
    EXPECT_EQ(level->start_pos.x, 7.0f);
    // The text mentions none of the three arrays, and still the load empties each of them. Anyone
    // loading a partial block over a filled level loses its elements.
    EXPECT_EQ(level->env_prefab.count(), 0u);
    EXPECT_EQ(level->entity_type_macro.count(), 0u);
    EXPECT_EQ(level->section.count(), 0u);

    // Block names are exact: neither "Section" nor "sections" is a section.
    ASSERT_TRUE(load_text(*level, level_block("    Section\n    {\n        length:n = 5\n    }\n"
                                              "    sections\n    {\n        length:n = 6\n    }\n")));
    // Blocks with unknown names do not make the load fail. They are passed over, and the count
    // stays at zero.
    EXPECT_EQ(level->section.count(), 0u);

    // An element takes the defaults for what its block does not say, whatever its slot held.
    level->section.data()[0].length = 77.0f;
    // The count is 0 here, so data() is used to reach the storage. It leaves 77 and 9 in the very
    // slots that the next load hands out as its first section and first environment.
    level->section.data()[0].environment.data()[0].weight = 9;
    ASSERT_TRUE(load_text(*level, level_block("    section\n    {\n        is_last:b = true\n"
                                              "        environment\n        {\n        }\n    }\n")));
    ASSERT_EQ(level->section.count(), 1u);
    // The block gives no length, so the old 77 has to yield to the declared 1000.
    EXPECT_EQ(level->section[0].length, 1000.0f);
    EXPECT_TRUE(level->section[0].is_last);
    ASSERT_EQ(level->section[0].environment.count(), 1u);
    // The same holds one level down: an empty environment block still counts as an element, and
    // its weight is the default 1 and not the 9 left in the slot.
    EXPECT_EQ(level->section[0].environment[0].weight, 1);
}

TEST_F(LevelText, blocks_past_a_capacity_are_dropped_with_a_warning_at_every_depth)
{
    // Builds one text that overruns three arrays at different depths: 40 env_prefab blocks for 32
    // slots, 20 environment blocks for 16 and 10 var blocks for 8.
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "    env_prefab\n    {\n        uid:s = \"p" + std::to_string(i) + "\"\n    }\n";
    // This section stays open while the environment and entity blocks are added. The last line
    // appended to the body closes it.
    body += "    section\n    {\n";
    for (int i = 0; i < 20; ++i)
        body += "        environment\n        {\n            weight:n = " + std::to_string(i) + "\n        }\n";
    // Leaves entity and type open, so that the var blocks of the following loop land inside the
    // type.
    body += "        entity\n        {\n            type\n            {\n";
    for (int i = 0; i < 10; ++i)
        body += "                var\n                {\n                    value:n = " + std::to_string(i) +
                "\n                }\n";
    body += "            }\n        }\n    }\n";
    auto level = reset_level();
    ASSERT_TRUE(load_text(*level, level_block(body)));
    ASSERT_EQ(level->env_prefab.count(), 32u);
    // The first blocks are the ones that stay: slot i holds p0 to p31, and p32 to p39 are dropped.
    for (u32 i = 0; i < 32; ++i)
        EXPECT_EQ(std::string(level->env_prefab[i].uid.c_str()), "p" + std::to_string(i));
    ASSERT_EQ(level->section.count(), 1u);
    ASSERT_EQ(level->section[0].environment.count(), 16u);
    // The weights count up from 0, so the last of the 16 slots holds 15. The default of 1 would
    // reveal a slot that was counted but not read.
    EXPECT_EQ(level->section[0].environment[15].weight, 15);
    const auto& vars = level->section[0].entity[0].type[0].var;
    ASSERT_EQ(vars.count(), 8u);
    EXPECT_EQ(vars[7].value, 7.0f);
    // Each warning gives the surplus and not the number found: 40 - 32 = 8 here, then 20 - 16 = 4
    // and 10 - 8 = 2.
    EXPECT_TRUE(logged('W', "8 \"env_prefab\" blocks beyond the capacity of 32"));
    EXPECT_TRUE(logged('W', "4 \"environment\" blocks beyond the capacity of 16"));
    EXPECT_TRUE(logged('W', "2 \"var\" blocks beyond the capacity of 8"));
}

TEST_F(LevelText, long_texts_are_cut_and_values_of_another_type_or_not_finite_ignored)
{
    // Each text is longer than what its member can hold: 40 characters against 27, 70 against 59
    // and 300 against 251.
    const std::string n40(40, 'n'), s70(70, 's'), v300(300, 'v');
    auto level = reset_level();
    ASSERT_TRUE(load_text(*level, level_block("    env_prefab\n    {\n        uid:s = \"" + n40 +
                                              "\"\n        marker_set:s = \"" + s70 +
                                              "\"\n    }\n"
                                              "    entity_type_macro\n    {\n        value:s = \"" +
                                              v300 +
                                              "\"\n    }\n"
                                              "    path\n    {\n        width:s = \"wide\"\n"
                                              "        length:f = 0x7F800000\n    }\n")));
    // The start of the text is kept and the end is lost, so two long names that share their first
    // 27 characters would become the same name.
    EXPECT_EQ(std::string(level->env_prefab[0].uid.c_str()), n40.substr(0, 27));
    EXPECT_EQ(std::string(level->env_prefab[0].marker_set.c_str()), s70.substr(0, 59));
    EXPECT_EQ(std::string(level->entity_type_macro[0].value.c_str()), v300.substr(0, 251));
    // A text given for a number leaves the width at its default. The load as a whole still
    // succeeds, and the log is where the bad value shows.
    EXPECT_EQ(level->path.width, 10.0f);
    // 0x7F800000 is the bit pattern of infinity in a single-precision float. It is refused as not
    // finite, so the length keeps its default of 1000.
    EXPECT_EQ(level->path.length, 1000.0f);
    EXPECT_TRUE(logged('W', "is longer than 27 characters"));
    EXPECT_TRUE(logged('W', "is longer than 59 characters"));
    EXPECT_TRUE(logged('W', "is longer than 251 characters"));
    EXPECT_TRUE(logged('W', "\"width\" takes"));
    EXPECT_TRUE(logged('W', "not a finite number"));
}

class LevelLifetime : public LevelTest {};

TEST_F(LevelLifetime, reset_writes_the_defaults_into_every_slot_and_leaves_every_count_zero)
{
    auto fresh = new_level();
    // A bare record is zero throughout, down to the name ids. These three checks fix the starting
    // state, so that the values found after reset can only have come from it.
    EXPECT_EQ(fresh->env_prefab.data()[31].uid.id(), 0u);
    EXPECT_EQ(fresh->world_limit.x_max, 0.0f);
    EXPECT_EQ(fresh->section.data()[63].length, 0.0f);

    auto level = new_level();
    level->reset();
    // The count is 0, so the slot is reached through data(). Index 31 is the last of 32, where a
    // reset that stopped short would show; 63, 15 and 7 below are picked in the same way.
    const Level::EnvPrefab& prefab = level->env_prefab.data()[31];
    EXPECT_STREQ(prefab.uid.c_str(), "");
    // The id has to change from the bare record's 0 to the hash of the default name. Otherwise a
    // lookup by id would treat a reset name and an assigned one with the same text as different.
    EXPECT_EQ(prefab.uid.id(), core::hash_string(""));
    EXPECT_EQ(prefab.collision_ground.id(), core::hash_string(""));
    const Level::Section& last = level->section.data()[63];
    EXPECT_EQ(last.length, 1000.0f);
    EXPECT_EQ(last.environment.data()[15].weight, 1);
    const Level::Spawner& spawner = last.entity.data()[7];
    EXPECT_EQ(spawner.period, 2.0f);
    EXPECT_EQ(spawner.spotless_spawn.radius, 3.0f);
    EXPECT_EQ(spawner.spotless_spawn.height, 1.0f);
    EXPECT_EQ(spawner.spotless_spawn.max_y, 10.0f);
    EXPECT_EQ(spawner.type.data()[15].weight, 1);
    EXPECT_EQ(spawner.type.data()[15].id.id(), core::hash_string(""));

    // The counts are unsigned, so the sum can be zero here only if each of the three is.
    EXPECT_EQ(level->env_prefab.count() + level->entity_type_macro.count() + level->section.count(), 0u);
    u32 counts = 0;
    // Walks by capacity through data(), since a walk by count would visit nothing once every count
    // is zero. Stale inner counts would matter later, when an outer count is raised over them.
    for (u32 i = 0; i < Level::MaxSections; ++i) {
        const Level::Section& s = level->section.data()[i];
        counts += s.environment.count() + s.entity.count();
        for (u32 j = 0; j < Level::MaxSpawners; ++j) {
            const Level::Spawner& e = s.entity.data()[j];
            counts += e.type.count();
            for (u32 k = 0; k < Level::MaxSpawnTypes; ++k)
                counts += e.type.data()[k].var.count();
        }
    }
    EXPECT_EQ(counts, 0u);
}

TEST_F(LevelLifetime, reset_by_descriptor_keeps_the_loaded_slots_where_reset_restores_them)
{
    auto level = reset_level();
    ASSERT_TRUE(load_text(*level, level_block("    world_limit\n    {\n        x_min:n = 1\n    }\n"
                                              "    entity_placing\n    {\n        default_ground_y:n = 4\n    }\n"
                                              "    section\n    {\n        length:n = 5\n    }\n"
                                              "    section\n    {\n        length:n = 6\n    }\n"
                                              "    section\n    {\n        length:n = 7\n    }\n")));
    ASSERT_EQ(level->section.count(), 3u);
    // Taken after the load, so that only the resets below can change it.
    const u32 objects = da::DataObject::instance_count();

    // Runs after both kinds of reset. They agree on the nested records and on the emptied section
    // array, and differ only in what they do to the slots behind the count.
    auto check_declared = [&] {
        EXPECT_EQ(level->section.count(), 0u);
        EXPECT_EQ(level->world_limit.x_min, -1000.0f);
        EXPECT_EQ(level->world_limit.x_max, 1000.0f);
        EXPECT_EQ(level->world_limit.y_min, -1000.0f);
        EXPECT_EQ(level->world_limit.y_max, 1000.0f);
        EXPECT_EQ(level->entity_placing.default_ground_y, -100.0f);
    };
    level->reset_by_descriptor();
    check_declared();
    // The count went to zero but the element storage was not visited, so the lengths 5 and 7 from
    // the file are still there.
    EXPECT_EQ(level->section.data()[0].length, 5.0f);
    EXPECT_EQ(level->section.data()[2].length, 7.0f);
    EXPECT_EQ(da::DataObject::instance_count(), objects); // no data object is made for it

    // 66 is neither the default nor the 6 that was loaded, so finding it again shows that
    // reset_to_declared_defaults did not write to the slot either.
    level->section.data()[1].length = 66.0f;
    level->reset_to_declared_defaults();
    EXPECT_EQ(level->section.data()[1].length, 66.0f);

    // The full reset goes through the slots too, which brings the three lengths back from 5, 66
    // and 7 to 1000.
    level->reset();
    check_declared();
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(level->section.data()[i].length, 1000.0f) << i;
}

TEST_F(LevelLifetime, factories_give_zeros_until_reset_all_and_every_name_is_registered)
{
    {
        Made<Level> made;
        ASSERT_NE(made.object, nullptr);
        Level* level = made.record();
        // The declared value is -1000, so a zero here shows that create does not apply the
        // defaults. A caller that needs them has to call reset_all.
        EXPECT_EQ(level->world_limit.x_min, 0.0f);
        EXPECT_EQ(level->world_limit.y_max, 0.0f);
        EXPECT_EQ(level->path.width, 0.0f);
        EXPECT_EQ(level->section.count(), 0u);
        EXPECT_EQ(level->env_prefab.data()[5].uid.id(), 0u);
        // The link runs both ways: the record leads back to the object that the factory returned.
        EXPECT_EQ(level->data_object(), made.object);
        made.object->reset_all();
        EXPECT_EQ(level->world_limit.x_min, -1000.0f);
        EXPECT_EQ(level->world_limit.y_max, 1000.0f);
        EXPECT_EQ(level->path.width, 10.0f);
    }
    {
        // A nested type has a factory of its own, so a section can be made and reset without a
        // Level around it.
        Made<Level::Section> made;
        ASSERT_NE(made.object, nullptr);
        Level::Section* section = made.record();
        EXPECT_EQ(section->length, 0.0f);
        made.object->reset_all();
        EXPECT_EQ(section->length, 1000.0f);
        EXPECT_FALSE(section->is_last);
        EXPECT_EQ(section->environment.count(), 0u);
        EXPECT_EQ(section->entity.count(), 0u);
        EXPECT_EQ(made.object->array_capacity("entity"), 8u);
    }
    // Nested record types are found under the plain names that their blocks carry in the text,
    // without a "Level" prefix.
    for (const char* name :
         {"Level", "start_pos", "entity_placing", "world_limit", "env_prefab", "world_limit_offset",
          "entity_type_macro", "path", "section", "environment", "entity", "type", "var", "spotless_spawn"})
        EXPECT_NE(da::SerializableRegistry::find_factory(name), nullptr) << name;
}

// A game level type: the Level's members, then its own.
struct GameLevel : da::Serializable<GameLevel, quarn::Level> {
    // "game_level" becomes the name of the root block. Only the type's own members are added
    // below, and the Level's come ahead of them through the base type.
    TARNEL_REFLECT_EXTENDS(GameLevel, quarn::Level, "game_level", "test.GameLevel")
    {
        // The last argument is the declared default that set_defaults applies. The order of the
        // add calls is the order in the written text.
        t.add("music", &GameLevel::music, "calm");
        t.add("gravity", &GameLevel::gravity, 9.5f);
    }
    ShortName music;
    // Holds only until the defaults are applied, which turn it into the 9.5 declared above.
    f32 gravity = 0.0f;
};

TEST_F(LevelLifetime, an_extending_type_writes_one_block_with_the_level_first_and_reaches_its_members)
{
    auto game = std::make_unique<GameLevel>();
    game->set_defaults();
    EXPECT_EQ(game->path.width, 10.0f);
    // set_defaults reaches the slots of the inherited arrays as well, here the last of 64 with the
    // count still at zero.
    EXPECT_EQ(game->section.data()[63].length, 1000.0f);
    game->env_prefab.set_count(1);
    game->env_prefab[0].uid = "tile-b";

    const std::string text = text_of(*game);
    // rfind with position 0 tries a match at the very start only, so this is a "begins with"
    // check.
    EXPECT_EQ(text.rfind("game_level\n{\n\n    start_pos\n    {\n", 0), 0u);
    // No section is filled, so path is the last Level block in the text and the type's own members
    // follow it directly.
    const std::string tail = "    path\n    {\n        width:n = 10\n        length:n = 1000\n"
                             "        uncharted_length:n = 1000\n    }\n\n"
                             "    music:s = \"calm\"\n    gravity:n = 9.5\n}\n";
    // The subtraction below is unsigned. With a text shorter than the tail it would wrap to a huge
    // position, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("\nLevel"), std::string::npos);

    da::DataObject* object = game->data_object();
    ASSERT_NE(object, nullptr);
    // The path leads to the member itself and not to a copy, so the addresses are equal and a
    // write through the object changes the record.
    EXPECT_EQ(object->get_name32("env_prefab[0].uid"), &game->env_prefab[0].uid);
    EXPECT_TRUE(object->set_float("path.width", 4.0f));
    EXPECT_EQ(game->path.width, 4.0f);
    EXPECT_EQ(object->get_name32("music"), &game->music);

    auto back = std::make_unique<GameLevel>();
    back->set_defaults();
    ASSERT_TRUE(load_text(*back, text));
    ASSERT_EQ(back->env_prefab.count(), 1u);
    EXPECT_STREQ(back->env_prefab[0].uid.c_str(), "tile-b");
    EXPECT_EQ(back->gravity, 9.5f);
}

TEST_F(LevelLifetime, assignment_copies_every_element_at_every_depth)
{
    auto source = new_level();
    fill_two_sections(*source);
    // Puts the changed value in the third spawner of the second section, so a copy that took only
    // first elements at either level would be caught.
    source->section[1].entity.set_count(3);
    source->section[1].entity[2].spotless_spawn.max_y = 44.0f;
    auto target = reset_level();
    *target = *source;
    EXPECT_EQ(target->section.count(), 2u);
    EXPECT_EQ(target->section[1].entity.count(), 3u);
    EXPECT_EQ(target->section[1].entity[2].spotless_spawn.max_y, 44.0f);
    EXPECT_STREQ(target->section[0].entity[0].type[0].var[0].name.c_str(), "hp");
    // Compares storage and not counted elements alone, so the slots past the counts have to match
    // as well.
    EXPECT_TRUE(same_bytes(*source, *target));
}

} // namespace
} // namespace tarnel::test
