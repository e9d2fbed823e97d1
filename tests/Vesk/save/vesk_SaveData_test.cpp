// The save data's member lists: defaults in every slot, reading capped at the capacities with
// every element reset first, blocks of other names ignored, an exact text round trip of full
// profiles with hostile names and extreme numbers, and the fixed text of a save with every member set.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include <climits>
#include <memory>

namespace tarnel::test {
namespace {

using vesk::SaveData;

// Each test gets its own heap copy of the save data, already value-initialised. The tests still
// call defaults() before they read or fill it, because the declared defaults are not all zero.
class SaveDataTest : public CommonTest {
protected:
    std::unique_ptr<SaveData> data = std::make_unique<SaveData>();
};

// Joins n copies of the block end to end; used to write more elements than an array can hold.
std::string repeat(const std::string& block, u32 n)
{
    std::string out;
    for (u32 i = 0; i < n; ++i)
        out += block;
    return out;
}

TEST_F(SaveDataTest, defaults_fill_every_slot_and_leave_every_count_zero)
{
    // Dirties the far end of the storage first, the last level of the last profile, so that a
    // defaults() which reset only the first slots, or only the counted ones, would be caught.
    data->version = 9;
    data->profile.set_count(4);
    data->profile[3].level.set_count(16);
    data->profile[3].level[15].index = 7;
    data->profile[3].level[15].is_new = false;
    data->defaults();
    EXPECT_EQ(data->version, 0);
    EXPECT_EQ(data->profile.count(), 0u);
    EXPECT_EQ(std::string(data->settings.language.c_str()), "EN");
    // The count is 0 by now, so the span is built from data() and the capacity of 4; the levels
    // inside are walked the same way over their 16 slots.
    for (const SaveData::Profile& p : std::span(data->profile.data(), 4)) {
        EXPECT_TRUE(p.needs_tutorial);
        EXPECT_EQ(p.level_rnd_seed, 3436);
        EXPECT_EQ(p.chip_capacity, 32);
        EXPECT_EQ(p.level.count(), 0u);
        EXPECT_EQ(p.item.count(), 0u);
        for (const SaveData::Level& l : std::span(p.level.data(), 16)) {
            // The default index is 1 and is_new is true, so clearing the slot to zero bytes would
            // not be enough. The 7 and false set above must be gone.
            EXPECT_EQ(l.index, 1);
            EXPECT_TRUE(l.is_new);
        }
    }
    EXPECT_EQ(data->profile.data()[0].level.data()[0].index, 1);
}

TEST_F(SaveDataTest, reading_caps_the_arrays_resets_elements_and_ignores_other_names)
{
    // Minimal blocks, indented to the depth at which they stand in a save; their single member
    // matters less than how many of them there are.
    const std::string profile = "    profile\n    {\n        energy:n = 5\n    }\n";
    const std::string item = "        item\n        {\n            uid:n = 3\n        }\n";
    struct Case {
        const char* what;
        std::string body;
        u32 profiles;
        u32 items;
    } cases[] = {
        {"five profiles", repeat(profile, 5), 4, 0},
        {"six profiles", repeat(profile, 6), 4, 0},
        {"70 items", "    profile\n    {\n" + repeat(item, 70) + "    }\n", 1, 64},
        {"profilex and Profile", "    profilex\n    {\n    }\n    Profile\n    {\n    }\n", 0, 0},
    };
    // A surplus is not an error: the load succeeds, 5 or 6 profiles give 4, and 70 items give 64.
    // The last case shows that a block's name must match whole and in case, since neither
    // "profilex" nor "Profile" counts as a profile.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One SaveData serves all the cases, so the counts of the previous case have to be cleared
        // first.
        data->defaults();
        ASSERT_TRUE(load_block(*data, save_text(c.body)));
        EXPECT_EQ(data->profile.count(), c.profiles);
        // Without a profile there is no element 0 whose items could be counted.
        if (c.profiles > 0) {
            EXPECT_EQ(data->profile[0].item.count(), c.items);
        }
    }

    // A level block without is_new, index or coord over a slot that held other values.
    data->defaults();
    data->profile.set_count(1);
    data->profile[0].level.set_count(1);
    // A reference into the storage. The values written through it stay in the slot when the count
    // goes back to 0, and the reader then takes that same slot again.
    SaveData::Level& slot = data->profile[0].level[0];
    slot.is_new = false;
    slot.index = 9;
    slot.coord = {5, 6};
    data->profile[0].stat.mission_count = 4;
    data->profile[0].ability.set_count(1);
    data->profile[0].ability[0].cur_level = 4;
    data->profile[0].item.set_count(1);
    data->profile[0].item[0] = {7, 8, 9};
    // Hides the dirtied profile without calling defaults(), so it is up to the reader to reset the
    // slot before it fills it.
    data->profile.set_count(0);
    ASSERT_TRUE(load_block(*data, save_text("    profile\n    {\n        level\n        {\n"
                                            "            zone:n = 2\n        }\n"
                                            "        ability\n        {\n            uid:s = \"dash\"\n        }\n"
                                            "        item\n        {\n            uid:n = 3\n        }\n    }\n")));
    ASSERT_EQ(data->profile.count(), 1u);
    ASSERT_EQ(data->profile[0].level.count(), 1u);
    const SaveData::Level& read = data->profile[0].level[0];
    EXPECT_EQ(read.zone, 2);
    EXPECT_TRUE(read.is_new);
    // Back to the default 1, neither the 9 left in the slot nor a plain 0.
    EXPECT_EQ(read.index, 1);
    EXPECT_EQ(read.coord.col, 0);
    EXPECT_EQ(read.coord.row, 0);
    // The text has no stat block at all, so the old 4 can only disappear if the whole profile was
    // reset and not just the members named.
    EXPECT_EQ(data->profile[0].stat.mission_count, 0);
    ASSERT_EQ(data->profile[0].ability.count(), 1u);
    EXPECT_EQ(data->profile[0].ability[0].cur_level, 0);
    ASSERT_EQ(data->profile[0].item.count(), 1u);
    // The slot held type_id 7, uid 8 and count 9. The block names only uid, so the other two have
    // to read 0.
    EXPECT_EQ(data->profile[0].item[0].type_id, 0);
    EXPECT_EQ(data->profile[0].item[0].count, 0);
}

// Fills a profile to its capacities with values that are hard to carry through text: numbers at
// the ends of the 32-bit range, integers a 32-bit float cannot hold, and strings with quotes,
// backslashes and double brackets. The index k varies the name, the tutorial flag and the last
// uid, so that profiles swapped with one another would be noticed.
void fill_profile(SaveData::Profile& p, u32 k)
{
    std::u16string name;
    if (k == 0)
        name = u"say \"hi\" ]] [[ end";
    else if (k == 1)
        name = std::u16string(200, u'\u00e9');
    else
        name = u"Spieler " + std::u16string(1, char16_t(u'0' + k)) + u" \"]]\"";
    // The 200 code units given for k == 1 are cut to 123 here, on assignment. That is why the name
    // read back can be compared with the one stored and not with the original string.
    p.name.assign(name.c_str());
    p.char_i = INT_MAX;
    p.cur_level_i = 2;
    p.needs_tutorial = k % 2 == 0;
    p.level_rnd_seed = INT_MIN + 1;
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold; passing through one
    // would turn it into 16777216.
    p.energy = 16777217;
    p.mat_rng_state = "abc\"def";
    p.chip_rng_state = "]]";
    p.chip_capacity = -INT_MAX;
    p.item_last_uid = 16777217 + i32(k);
    p.ability.set_count(8);
    for (u32 i = 0; i < 8; ++i) {
        // The uids end in 0 to 7, and the levels run from -3 to 4, so negative, zero and positive
        // values all occur.
        p.ability[i].uid = ("ability-" + std::to_string(i)).c_str();
        p.ability[i].cur_level = i32(i) - 3;
    }
    p.level.set_count(16);
    for (u32 i = 0; i < 16; ++i) {
        SaveData::Level& l = p.level[i];
        l.zone = i32(i) * 1000003;
        l.index = -i32(i);
        l.config = ("level/a \"quoted\" \\ path " + std::to_string(i) + ".tc").c_str();
        // The flags follow different patterns, so a mix-up between two of them shows. Level 0 is
        // first, new and complete; level 1 is only unlocked; level 15 is everything but first.
        l.is_first = i == 0;
        l.is_last = i == 15;
        l.is_unlocked = i % 2 == 1;
        l.is_new = i % 3 == 0;
        l.is_complete = i % 5 == 0;
        // Stays inside the range for all 16 levels: the last one gets INT_MAX - 15 and INT_MIN +
        // 16.
        l.coord = {INT_MAX - i32(i), INT_MIN + 1 + i32(i)};
    }
    p.stat.mission_count = 16777217;
    p.equipped_chip.set_count(16);
    for (u32 i = 0; i < 16; ++i)
        p.equipped_chip[i].item_uid = 2147483647 - i32(i);
    p.item.set_count(64);
    // The uids run from 16777217 to 16777280 and the counts through the same numbers negated, all
    // of them beyond the range in which a float holds every integer.
    for (u32 i = 0; i < 64; ++i)
        p.item[i] = {1000 + i32(i), 16777217 + i32(i), -16777217 - i32(i)};
}

TEST_F(SaveDataTest, four_full_profiles_come_back_exactly)
{
    data->defaults();
    data->version = 486;
    // The last of the four profiles, the highest index that is valid here.
    data->cur_profile_i = 3;
    // A 25-bit number in the settings (the window size has its own range now).
    data->settings.video.flowfx_quality = 16777217;
    data->profile.set_count(4);
    for (u32 k = 0; k < 4; ++k)
        fill_profile(data->profile[k], k);
    const std::string text = block_of(*data);

    auto back = std::make_unique<SaveData>();
    back->defaults();
    ASSERT_TRUE(load_block(*back, text));
    // Equal texts prove only that what was written is read back. A member damaged in writing would
    // look the same on both sides, which is why single values are compared with the source below.
    EXPECT_EQ(block_of(*back), text);
    EXPECT_EQ(back->settings.video.flowfx_quality, 16777217);
    ASSERT_EQ(back->profile.count(), 4u);
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // a is the profile as filled, b the one read back. Where fill_profile uses a constant, b
        // is compared with that constant itself.
        const SaveData::Profile& a = data->profile[k];
        const SaveData::Profile& b = back->profile[k];
        EXPECT_EQ(std::u16string(b.name.c_str()), std::u16string(a.name.c_str()));
        EXPECT_EQ(b.char_i, INT_MAX);
        EXPECT_EQ(b.level_rnd_seed, INT_MIN + 1);
        EXPECT_EQ(b.energy, 16777217);
        EXPECT_EQ(std::string(b.mat_rng_state.c_str()), "abc\"def");
        EXPECT_EQ(std::string(b.chip_rng_state.c_str()), "]]");
        EXPECT_EQ(b.chip_capacity, -INT_MAX);
        // The counts are asserted before the loops, because the loops index up to these numbers.
        ASSERT_EQ(b.ability.count(), 8u);
        ASSERT_EQ(b.level.count(), 16u);
        ASSERT_EQ(b.item.count(), 64u);
        ASSERT_EQ(b.equipped_chip.count(), 16u);
        for (u32 i = 0; i < 16; ++i) {
            // The paths contain quotes and a backslash, so this checks that they are escaped and
            // restored exactly.
            EXPECT_EQ(std::string(b.level[i].config.c_str()), a.level[i].config.c_str());
            EXPECT_EQ(b.level[i].coord.col, a.level[i].coord.col);
            EXPECT_EQ(b.level[i].coord.row, a.level[i].coord.row);
            EXPECT_EQ(b.level[i].is_new, a.level[i].is_new);
            EXPECT_EQ(b.equipped_chip[i].item_uid, a.equipped_chip[i].item_uid);
        }
        for (u32 i = 0; i < 64; ++i) {
            EXPECT_EQ(b.item[i].uid, a.item[i].uid);
            EXPECT_EQ(b.item[i].count, a.item[i].count);
        }
        EXPECT_EQ(b.stat.mission_count, 16777217);
    }
    // 200 code units keep their first 123.
    EXPECT_EQ(back->profile[1].name.count(), 123u);
}

// Every member away from its default, so that each one has its own line in the file.
void fill_every_member(SaveData& d)
{
    // Starts from the defaults, so that the slots and members not set below have known values too.
    d.defaults();
    d.version = 486;
    d.cur_profile_i = 1;
    vesk::Settings& s = d.settings;
    s.language = "en"; // a language the game has, not spelt as the default
    s.need_language_select = false;
    s.video.fullscreen = false;
    s.video.window_topmost = true;
    s.video.window_width = 1600;
    s.video.window_height = 900;
    // The fractions here and below, such as 0.75, 0.125 and 0.375, are exact in binary, so they
    // can be compared with EXPECT_EQ after the trip through text.
    s.video.hud_opacity = 0.75f;
    s.video.brightness = 0.25f;
    s.video.shadows_quality = 4;
    s.video.ssao_quality = 3;
    s.video.sblur_quality = 1;
    s.video.flowfx_quality = 0;
    s.input.invert_y_axis = true;
    s.input.swap_sticks = true;
    s.input.mouse_sensitivity = 0.125f;
    s.audio.sfx_volume = 0.5f;
    s.audio.music_volume = 0.375f;
    s.audio.voice_volume = 0.625f;
    d.profile.set_count(2);
    SaveData::Profile& p = d.profile[0];
    p.name.assign(u"Ada");
    p.char_i = 2;
    p.cur_level_i = 1;
    p.needs_tutorial = false;
    p.level_rnd_seed = 77;
    p.energy = 12;
    p.mat_rng_state = "mat";
    p.chip_rng_state = "chip";
    p.chip_capacity = 40;
    p.item_last_uid = 9;
    p.ability.set_count(1);
    p.ability[0].uid = "dash";
    p.ability[0].cur_level = 3;
    p.level.set_count(2);
    // The two levels carry opposite values in all five flags, so each flag is seen both true and
    // false. A reader that ignored one of them would fail on one of the two levels.
    p.level[0] = {.zone = 1, .index = 0, .config = "level/one.tc", .is_first = true, .is_last = false,
                  .is_unlocked = true, .is_new = false, .is_complete = true, .coord = {2, 3}};
    p.level[1] = {.zone = 4, .index = 5, .config = "level/two.tc", .is_first = false, .is_last = true,
                  .is_unlocked = false, .is_new = true, .is_complete = false, .coord = {6, 7}};
    p.stat.mission_count = 5;
    p.equipped_chip.set_count(1);
    // The same number as the uid of the item filled in below.
    p.equipped_chip[0].item_uid = 8;
    p.item.set_count(1);
    // Three different numbers, so that exchanged members would be noticed.
    p.item[0] = {.type_id = 11, .uid = 8, .count = 13};
    // The second profile stays at its declared defaults, set through the type's descriptor, so the
    // text also shows how an untouched profile is written.
    da::TypeOf<SaveData::Profile>::get().set_defaults(&d.profile[1]);
}

// The file's text is fixed: a member the writer leaves out (and the reader with it, from the same
// list) or one written under another name or form fails here, where a round trip through the
// writer's own output would pass.
TEST_F(SaveDataTest, every_member_has_its_fixed_line_in_the_file_and_reads_back_from_it)
{
    // The expected text is kept as a data file, independent of the writer. A new or renamed member
    // therefore needs a change both there and in fill_every_member.
    const std::string golden = read_bytes(data_file("savedata-every-member.tc"));
    fill_every_member(*data);
    // Stops with a clear failure when there is no text to compare with, before the long
    // comparison.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(block_of(*data), golden);

    auto back = std::make_unique<SaveData>();
    back->defaults();
    // Reads the stored text and not the writer's output, so the reader is tested by itself. The
    // checks below repeat the numbers of fill_every_member as literals.
    ASSERT_TRUE(load_block(*back, golden));
    const SaveData& d = *back;
    EXPECT_EQ(d.version, 486);
    EXPECT_EQ(d.cur_profile_i, 1);
    const vesk::Settings& s = d.settings;
    // Comes back spelt as it was written, not changed to the default's "EN".
    EXPECT_STREQ(s.language.c_str(), "en");
    EXPECT_FALSE(s.need_language_select);
    EXPECT_FALSE(s.video.fullscreen);
    EXPECT_TRUE(s.video.window_topmost);
    EXPECT_EQ(s.video.window_width, 1600);
    EXPECT_EQ(s.video.window_height, 900);
    EXPECT_EQ(s.video.hud_opacity, 0.75f);
    EXPECT_EQ(s.video.brightness, 0.25f);
    EXPECT_EQ(s.video.shadows_quality, 4);
    EXPECT_EQ(s.video.ssao_quality, 3);
    EXPECT_EQ(s.video.sblur_quality, 1);
    EXPECT_EQ(s.video.flowfx_quality, 0);
    EXPECT_TRUE(s.input.invert_y_axis);
    EXPECT_TRUE(s.input.swap_sticks);
    EXPECT_EQ(s.input.mouse_sensitivity, 0.125f);
    EXPECT_EQ(s.audio.sfx_volume, 0.5f);
    EXPECT_EQ(s.audio.music_volume, 0.375f);
    EXPECT_EQ(s.audio.voice_volume, 0.625f);
    // Asserted first, since both profiles are accessed below.
    ASSERT_EQ(d.profile.count(), 2u);
    const SaveData::Profile& p = d.profile[0];
    EXPECT_EQ(std::u16string(p.name.c_str()), u"Ada");
    EXPECT_EQ(p.char_i, 2);
    EXPECT_EQ(p.cur_level_i, 1);
    EXPECT_FALSE(p.needs_tutorial);
    EXPECT_EQ(p.level_rnd_seed, 77);
    EXPECT_EQ(p.energy, 12);
    EXPECT_STREQ(p.mat_rng_state.c_str(), "mat");
    EXPECT_STREQ(p.chip_rng_state.c_str(), "chip");
    EXPECT_EQ(p.chip_capacity, 40);
    EXPECT_EQ(p.item_last_uid, 9);
    ASSERT_EQ(p.ability.count(), 1u);
    EXPECT_EQ(p.ability[0].uid, ShortName("dash"));
    EXPECT_EQ(p.ability[0].cur_level, 3);
    ASSERT_EQ(p.level.count(), 2u);
    // The expected levels in plain types, with coord split into col and row. The values repeat
    // those given in fill_every_member, so a change there has to be made here as well.
    struct Want {
        i32 zone, index;
        const char* config;
        bool first, last, unlocked, is_new, complete;
        i32 col, row;
    } const want[] = {{1, 0, "level/one.tc", true, false, true, false, true, 2, 3},
                      {4, 5, "level/two.tc", false, true, false, true, false, 6, 7}};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SaveData::Level& l = p.level[i];
        EXPECT_EQ(l.zone, want[i].zone);
        EXPECT_EQ(l.index, want[i].index);
        EXPECT_STREQ(l.config.c_str(), want[i].config);
        EXPECT_EQ(l.is_first, want[i].first);
        EXPECT_EQ(l.is_last, want[i].last);
        EXPECT_EQ(l.is_unlocked, want[i].unlocked);
        EXPECT_EQ(l.is_new, want[i].is_new);
        EXPECT_EQ(l.is_complete, want[i].complete);
        EXPECT_EQ(l.coord.col, want[i].col);
        EXPECT_EQ(l.coord.row, want[i].row);
    }
    EXPECT_EQ(p.stat.mission_count, 5);
    ASSERT_EQ(p.equipped_chip.count(), 1u);
    EXPECT_EQ(p.equipped_chip[0].item_uid, 8);
    ASSERT_EQ(p.item.count(), 1u);
    EXPECT_EQ(p.item[0].type_id, 11);
    EXPECT_EQ(p.item[0].uid, 8);
    EXPECT_EQ(p.item[0].count, 13);
    // The second profile has to read back as the defaults: the tutorial still needed and the seed
    // 3436, where the first profile has false and 77.
    EXPECT_TRUE(d.profile[1].needs_tutorial);
    EXPECT_EQ(d.profile[1].level_rnd_seed, 3436);
}

} // namespace
} // namespace tarnel::test
