// Profiles and the world map: creation with the parameter database's abilities, the generated world's
// goldens and shape over ten thousand seeds, the map queries, and the checks of read profiles.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include <climits>
#include <memory>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;
using vesk::SaveData;

// Starts each case with one new profile in slot 0, no world yet and an empty recorded log. The
// cases then lay out worlds, change them through calls that take a cell's column and row, and
// compare the profile's level list, whose order is the order of play. The expected cells are fixed
// results for given seeds, so a change in how random numbers are drawn shows up here.
class CommonProfilesTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        Common::load_save_data();
        ASSERT_EQ(Common::new_profile(), 0);
        forget();
    }
    // Column and row of each level in list order. Repeated cells are kept, which the case of seed
    // 1 depends on.
    static std::vector<std::pair<i32, i32>> cells()
    {
        std::vector<std::pair<i32, i32>> out;
        for (const SaveData::Level& l : Common::current_profile().level)
            out.emplace_back(l.coord.col, l.coord.row);
        return out;
    }
};

TEST_F(CommonProfilesTest, new_profiles_take_the_abilities_and_stop_at_four)
{
    const SaveData::Profile& p = Common::current_profile();
    ASSERT_EQ(p.ability.count(), 3u);
    EXPECT_EQ(p.ability[0].uid, ShortName("dash"));
    EXPECT_EQ(p.ability[0].cur_level, 1);
    EXPECT_EQ(p.ability[1].uid, ShortName("shield"));
    EXPECT_EQ(p.ability[1].cur_level, 0);
    EXPECT_EQ(p.ability[2].uid, ShortName("boost"));
    EXPECT_EQ(p.ability[2].cur_level, 2);
    EXPECT_TRUE(Common::needs_tutorial());
    Common::clear_needs_tutorial();
    EXPECT_FALSE(Common::needs_tutorial());
    // The call returns the count after adding, so the first mission is 1.
    EXPECT_EQ(Common::add_mission(), 1);
    EXPECT_EQ(Common::add_mission(), 2);

    // Slots 1 to 3 are filled and the fifth profile gets -1. Making a profile does not select it:
    // the current one is still 0.
    EXPECT_EQ(Common::new_profile(), 1);
    EXPECT_EQ(Common::new_profile(), 2);
    EXPECT_EQ(Common::new_profile(), 3);
    EXPECT_EQ(Common::new_profile(), -1);
    EXPECT_EQ(Common::profile_count(), 4u);
    EXPECT_EQ(Common::save_data().cur_profile_i, 0);

    // An index outside the four slots is reported and ignored.
    Common::init_profile(7);
    EXPECT_TRUE(logged('E', "ignoring init_profile"));
}

TEST_F(CommonProfilesTest, seed_3436_makes_the_first_world)
{
    Common::ensure_world();
    // Each step either moves one column on or stays in the column and changes the row, as from {2,
    // 0} to {2, 1}.
    EXPECT_EQ(cells(), (std::vector<std::pair<i32, i32>>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}}));
    const int columns[] = {0, 1, 2, 2, 3, 4};
    for (u32 i = 0; i < 6; ++i) {
        const SaveData::Level& l = Common::current_profile().level[i];
        // The file follows from the column and the title from the place in the list. The two
        // levels in column 2 share a file but are titled "demo 1-3" and "demo 1-4".
        EXPECT_EQ(std::string(l.config.c_str()), Common::level_file_of_column(columns[i]));
        CharBuffer<64> title;
        ASSERT_TRUE(Common::level_title_at(l.coord.col, l.coord.row, title));
        EXPECT_EQ(std::string(title.c_str()), "demo 1-" + std::to_string(i + 1));
        EXPECT_EQ(Common::level_unlocked_at(l.coord.col, l.coord.row), i == 0);
        EXPECT_TRUE(Common::level_is_new_at(l.coord.col, l.coord.row));
        EXPECT_EQ(Common::level_at(l.coord.col, l.coord.row), 0);
    }
    EXPECT_EQ(std::string(Common::level_file_of_column(4)), "level/level--t2-demo-impossible.tc");
    EXPECT_EQ(Common::current_profile().cur_level_i, 0);
    EXPECT_EQ(std::string(Common::current_level_file()), "level/level--t2-demo-1.tc");
    EXPECT_TRUE(logged('p', "world-seed = 3436\n"));

    // An existing world stays, even one made from another seed.
    Common::generate_world(77);
    const auto before = cells();
    Common::ensure_world();
    EXPECT_EQ(cells(), before);
}

TEST_F(CommonProfilesTest, seed_1_puts_two_levels_on_one_cell_and_keeps_both)
{
    Common::generate_world(1);
    // The third level returns to the first one's cell, {0, 1}. It is reported but neither moved
    // nor dropped, so a cell does not identify a level uniquely.
    EXPECT_EQ(cells(), (std::vector<std::pair<i32, i32>>{{0, 1}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 0}}));
    EXPECT_EQ(std::count(asserts.expressions.begin(), asserts.expressions.end(), "!dup"), 2);
}

TEST_F(CommonProfilesTest, every_seed_below_10000_makes_a_chain_of_six)
{
    // The layout alone: the duplicate reports print call stacks, far too slow for 10,000 worlds.
    auto made = std::make_unique<SaveData::Profile>();
    // One profile is used for all seeds, so each layout must also replace the one before it;
    // levels left over would break the count of six.
    for (i32 seed = 0; seed < 10000; ++seed) {
        Common::lay_out_world(*made, seed);
        const SaveData::Profile& p = *made;
        ASSERT_EQ(p.level.count(), 6u) << seed;
        i32 lowest = INT_MAX;
        for (u32 i = 0; i < 6; ++i) {
            const SaveData::Level& l = p.level[i];
            lowest = std::min(lowest, l.coord.row);
            // The first level's step is its own column, and only 0 is allowed there; later ones
            // may add 0 or 1. Seed 3436 has the columns 0, 1, 2, 2, 3, 4 and so the steps 0, 1, 1,
            // 0, 1, 1.
            const i32 step = i == 0 ? l.coord.col : l.coord.col - p.level[i - 1].coord.col;
            ASSERT_TRUE(step == 0 || (i > 0 && step == 1)) << seed << " level " << i;
            ASSERT_EQ(l.is_first, i == 0) << seed;
            ASSERT_EQ(l.is_last, i == 5) << seed;
        }
        // Rows can go down as well as up along the chain, yet the lowest must come out as exactly
        // 0: seed 1 has the rows 1, 2, 1, 1, 1, 0.
        ASSERT_EQ(lowest, 0) << seed;
    }
}

TEST_F(CommonProfilesTest, map_queries_and_updates_act_on_the_first_level_of_a_cell)
{
    Common::ensure_world();
    // Filled beforehand to show that a failed query leaves the caller's title as it was.
    CharBuffer<64> title("kept");
    EXPECT_FALSE(Common::level_title_at(9, 9, title));
    EXPECT_EQ(std::string(title.c_str()), "kept");
    // An empty cell gives -1, distinct from the 0 of a cell with an unplayed level.
    EXPECT_EQ(Common::level_at(9, 9), -1);
    EXPECT_FALSE(Common::level_unlocked_at(9, 9));
    EXPECT_FALSE(Common::level_is_new_at(9, 9));
    // Updates aimed at an empty cell do nothing, and the selection stays on level 0.
    Common::unlock_level_at(9, 9);
    Common::select_level_at(9, 9);
    EXPECT_EQ(Common::current_profile().cur_level_i, 0);

    // {3, 1} is the fifth cell of this world, so the index becomes 4, and the current file and
    // coordinate follow it. Selecting works although the level is still locked.
    Common::select_level_at(3, 1);
    EXPECT_EQ(Common::current_profile().cur_level_i, 4);
    EXPECT_EQ(std::string(Common::current_level_file()), "level/level--t2-demo-impossible.tc");
    SaveData::Coord at;
    EXPECT_EQ(Common::current_level_coord(at).col, 3);
    Common::clear_level_new_at(3, 1);
    Common::unlock_level_at(3, 1);
    EXPECT_FALSE(Common::level_is_new_at(3, 1));
    EXPECT_TRUE(Common::level_unlocked_at(3, 1));

    Array<SaveData::Coord> coords;
    EXPECT_EQ(Common::level_coords(coords), 6u);
    ASSERT_EQ(coords.count(), 6u);
    EXPECT_EQ(coords[5].col, 4);
    // One generator for the game: each call goes on from the draws before it, and a new state
    // starts its sequence again.
    Random expected;
    // A second generator with the same seed predicts the draws. It is seeded again after
    // reset_state because it has already moved on by three.
    expected.seed(0x55AABBBBu);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Common::shared_rng().next_u32(), expected.next_u32()) << i;
    Common::reset_state();
    expected.seed(0x55AABBBBu);
    EXPECT_EQ(Common::shared_rng().next_u32(), expected.next_u32());
}

// A world made again over one played, and a profile made again over a used slot, keep nothing of
// what was played.
TEST_F(CommonProfilesTest, a_world_and_a_profile_made_again_over_played_ones_start_fresh)
{
    // This world has no cell twice, so calls that act on the first level of a cell reach all six
    // levels.
    Common::ensure_world();
    for (const SaveData::Level& l : Common::current_profile().level) {
        Common::unlock_level_at(l.coord.col, l.coord.row);
        Common::clear_level_new_at(l.coord.col, l.coord.row);
        Common::set_level_complete_at(l.coord.col, l.coord.row);
    }
    Common::select_level_at(4, 1);
    ASSERT_EQ(Common::current_profile().cur_level_i, 5);
    // The same seed gives the same cells, so only the flags and the selection can differ; any that
    // survived would be from play.
    Common::generate_world(3436);
    EXPECT_EQ(Common::current_profile().cur_level_i, 0);
    for (u32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const SaveData::Level& l = Common::current_profile().level[i];
        EXPECT_EQ(l.is_unlocked, i == 0);
        EXPECT_TRUE(l.is_new);
        EXPECT_FALSE(l.is_complete);
    }

    // Each value that the new profile must reset is first moved off its starting value, including
    // the slot's two random generators.
    Common::clear_needs_tutorial();
    Common::add_mission();
    Common::current_profile().energy = 50;
    Common::current_profile().ability[0].cur_level = 9;
    Common::material_rng(0).next_u32();
    Common::chip_rng(0).next_u32();
    Common::init_profile(0);
    const SaveData::Profile& p = Common::current_profile();
    EXPECT_TRUE(p.needs_tutorial);
    EXPECT_EQ(p.stat.mission_count, 0);
    EXPECT_EQ(p.energy, 0);
    // The level list is emptied too, so the world has to be made again before the map is used.
    EXPECT_EQ(p.level.count(), 0u);
    ASSERT_EQ(p.ability.count(), 3u);
    EXPECT_EQ(p.ability[0].cur_level, 1);
    // If the generators had kept their state, their next numbers would be the second draws and not
    // match these first ones.
    Random material, chip;
    material.seed(Common::MaterialSeed);
    chip.seed(Common::ChipSeed);
    EXPECT_EQ(Common::material_rng(0).next_u32(), material.next_u32());
    EXPECT_EQ(Common::chip_rng(0).next_u32(), chip.next_u32());
}

TEST_F(CommonProfilesTest, read_profiles_are_mended_where_the_game_cannot_use_them)
{
    // Set before the load, because the abilities missing from the file are filled in from this
    // database.
    set_abilities({{"dash", 1}, {"shield", 0}, {"boost", 2}, {"glide", 3}});
    const std::string level = "        level\n        {\n            config:s = \"%s\"\n"
                              "            coord\n            {\n                col:n = %d\n            }\n        }\n";
    // Fills in the config and the column only; the row is left out of the text.
    auto level_block = [&](const char* config, int col) {
        char buf[512];
        std::snprintf(buf, sizeof(buf), level.c_str(), config, col);
        return std::string(buf);
    };
    write_save(save_text("    version:n = 486\n    cur_profile_i:n = 7\n    profile\n    {\n"
                         "        cur_level_i:n = 9\n        energy:n = -4\n        chip_capacity:n = -1\n"
                         "        item_last_uid:n = 3\n"
                         "        ability\n        {\n            uid:s = \"shield\"\n            cur_level:n = -2\n"
                         "        }\n" +
                         level_block("level/level--t2-demo-2.tc", 1) + level_block("/etc/passwd", 2) +
                         level_block("level/../../secret.tc", 12) + level_block("level/x.lua", -3) +
                         "        item\n        {\n            uid:n = 40\n            count:n = -6\n        }\n"
                         "    }\n"));
    Common::load_save_data();
    ASSERT_EQ(Common::profile_count(), 1u);
    const SaveData::Profile& p = Common::current_profile();
    // The file holds one profile and four levels, so the indices 7 and 9 point at nothing and both
    // fall back to 0. Negative energy, capacity and counts become 0 as well.
    EXPECT_EQ(Common::save_data().cur_profile_i, 0);
    EXPECT_EQ(p.cur_level_i, 0);
    EXPECT_EQ(p.energy, 0);
    EXPECT_EQ(p.chip_capacity, 0);
    EXPECT_EQ(p.item[0].count, 0);
    // The item's uid 40 is above the stored last uid 3. Left at 3, the counter would in time hand
    // out 40 a second time.
    EXPECT_EQ(p.item_last_uid, 40);
    // No level is dropped for a bad config. It gets the file of its column instead, which keeps
    // the chain whole.
    ASSERT_EQ(p.level.count(), 4u);
    EXPECT_EQ(std::string(p.level[0].config.c_str()), "level/level--t2-demo-2.tc");
    EXPECT_EQ(std::string(p.level[1].config.c_str()), Common::level_file_of_column(2));
    // Beginning with "level/" is not enough to be accepted: the path with ".." and the .lua name
    // are replaced too. Column 12 gets the file of column 7, and column -3 that of column 0.
    EXPECT_EQ(std::string(p.level[2].config.c_str()), Common::level_file_of_column(7));
    EXPECT_EQ(std::string(p.level[3].config.c_str()), Common::level_file_of_column(0));
    // The missing abilities follow in the database's order with their minimum levels.
    ASSERT_EQ(p.ability.count(), 4u);
    // The ability read from the file keeps its place at the front, with its level of -2 raised to
    // 0.
    EXPECT_EQ(p.ability[0].uid, ShortName("shield"));
    EXPECT_EQ(p.ability[0].cur_level, 0);
    EXPECT_EQ(p.ability[1].uid, ShortName("dash"));
    EXPECT_EQ(p.ability[1].cur_level, 1);
    EXPECT_EQ(p.ability[2].uid, ShortName("boost"));
    EXPECT_EQ(p.ability[3].uid, ShortName("glide"));
    EXPECT_EQ(p.ability[3].cur_level, 3);
    EXPECT_TRUE(logged('W', "/etc/passwd"));
    EXPECT_TRUE(logged('W', "cur_profile_i = 7"));

    // The uids end at the largest int.
    Common::current_profile().item_last_uid = INT_MAX - 1;
    // The largest int is still given out once. After that the answer is 0, which add_item passes
    // on as a failure, and the counter does not wrap into negative uids.
    EXPECT_EQ(Common::next_item_uid(), INT_MAX);
    EXPECT_EQ(Common::next_item_uid(), 0);
}

} // namespace
} // namespace tarnel::test
