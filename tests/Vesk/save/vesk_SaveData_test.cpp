// The save data's member lists: defaults in every slot, reading capped at the capacities with
// every element reset first, blocks of other names ignored, and an exact text round trip of
// full profiles with hostile names and extreme numbers.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include <climits>
#include <memory>

namespace tarnel::test {
namespace {

using vesk::SaveData;

class SaveDataTest : public CommonTest {
protected:
    std::unique_ptr<SaveData> data = std::make_unique<SaveData>();
};

std::string repeat(const std::string& block, u32 n)
{
    std::string out;
    for (u32 i = 0; i < n; ++i)
        out += block;
    return out;
}

TEST_F(SaveDataTest, defaults_fill_every_slot_and_leave_every_count_zero)
{
    data->version = 9;
    data->profile.set_count(4);
    data->profile[3].level.set_count(16);
    data->profile[3].level[15].index = 7;
    data->profile[3].level[15].is_new = false;
    data->defaults();
    EXPECT_EQ(data->version, 0);
    EXPECT_EQ(data->profile.count(), 0u);
    EXPECT_EQ(std::string(data->settings.language.c_str()), "EN");
    for (const SaveData::Profile& p : std::span(data->profile.data(), 4)) {
        EXPECT_TRUE(p.needs_tutorial);
        EXPECT_EQ(p.level_rnd_seed, 3436);
        EXPECT_EQ(p.chip_capacity, 32);
        EXPECT_EQ(p.level.count(), 0u);
        EXPECT_EQ(p.item.count(), 0u);
        for (const SaveData::Level& l : std::span(p.level.data(), 16)) {
            EXPECT_EQ(l.index, 1);
            EXPECT_TRUE(l.is_new);
        }
    }
    EXPECT_EQ(data->profile.data()[0].level.data()[0].index, 1);
}

TEST_F(SaveDataTest, reading_caps_the_arrays_resets_elements_and_ignores_other_names)
{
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->defaults();
        ASSERT_TRUE(load_block(*data, save_text(c.body)));
        EXPECT_EQ(data->profile.count(), c.profiles);
        if (c.profiles > 0) {
            EXPECT_EQ(data->profile[0].item.count(), c.items);
        }
    }

    // A level block without is_new, index or coord over a slot that held other values.
    data->defaults();
    data->profile.set_count(1);
    data->profile[0].level.set_count(1);
    SaveData::Level& slot = data->profile[0].level[0];
    slot.is_new = false;
    slot.index = 9;
    slot.coord = {5, 6};
    data->profile[0].stat.mission_count = 4;
    data->profile.set_count(0);
    ASSERT_TRUE(load_block(*data, save_text("    profile\n    {\n        level\n        {\n"
                                            "            zone:n = 2\n        }\n    }\n")));
    ASSERT_EQ(data->profile.count(), 1u);
    ASSERT_EQ(data->profile[0].level.count(), 1u);
    const SaveData::Level& read = data->profile[0].level[0];
    EXPECT_EQ(read.zone, 2);
    EXPECT_TRUE(read.is_new);
    EXPECT_EQ(read.index, 1);
    EXPECT_EQ(read.coord.col, 0);
    EXPECT_EQ(read.coord.row, 0);
    EXPECT_EQ(data->profile[0].stat.mission_count, 0);
}

void fill_profile(SaveData::Profile& p, u32 k)
{
    std::u16string name;
    if (k == 0)
        name = u"say \"hi\" ]] [[ end";
    else if (k == 1)
        name = std::u16string(200, u'\u00e9');
    else
        name = u"Spieler " + std::u16string(1, char16_t(u'0' + k)) + u" \"]]\"";
    p.name.assign(name.c_str());
    p.char_i = INT_MAX;
    p.cur_level_i = 2;
    p.needs_tutorial = k % 2 == 0;
    p.level_rnd_seed = INT_MIN + 1;
    p.energy = 16777217;
    p.mat_rng_state = "abc\"def";
    p.chip_rng_state = "]]";
    p.chip_capacity = -INT_MAX;
    p.item_last_uid = 16777217 + i32(k);
    p.ability.set_count(8);
    for (u32 i = 0; i < 8; ++i) {
        p.ability[i].uid = ("ability-" + std::to_string(i)).c_str();
        p.ability[i].cur_level = i32(i) - 3;
    }
    p.level.set_count(16);
    for (u32 i = 0; i < 16; ++i) {
        SaveData::Level& l = p.level[i];
        l.zone = i32(i) * 1000003;
        l.index = -i32(i);
        l.config = ("level/a \"quoted\" \\ path " + std::to_string(i) + ".tc").c_str();
        l.is_first = i == 0;
        l.is_last = i == 15;
        l.is_unlocked = i % 2 == 1;
        l.is_new = i % 3 == 0;
        l.is_complete = i % 5 == 0;
        l.coord = {INT_MAX - i32(i), INT_MIN + 1 + i32(i)};
    }
    p.stat.mission_count = 16777217;
    p.equipped_chip.set_count(16);
    for (u32 i = 0; i < 16; ++i)
        p.equipped_chip[i].item_uid = 2147483647 - i32(i);
    p.item.set_count(64);
    for (u32 i = 0; i < 64; ++i)
        p.item[i] = {1000 + i32(i), 16777217 + i32(i), -16777217 - i32(i)};
}

TEST_F(SaveDataTest, four_full_profiles_come_back_exactly)
{
    data->defaults();
    data->version = 486;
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
    EXPECT_EQ(block_of(*back), text);
    EXPECT_EQ(back->settings.video.flowfx_quality, 16777217);
    ASSERT_EQ(back->profile.count(), 4u);
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const SaveData::Profile& a = data->profile[k];
        const SaveData::Profile& b = back->profile[k];
        EXPECT_EQ(std::u16string(b.name.c_str()), std::u16string(a.name.c_str()));
        EXPECT_EQ(b.char_i, INT_MAX);
        EXPECT_EQ(b.level_rnd_seed, INT_MIN + 1);
        EXPECT_EQ(b.energy, 16777217);
        EXPECT_EQ(std::string(b.mat_rng_state.c_str()), "abc\"def");
        EXPECT_EQ(std::string(b.chip_rng_state.c_str()), "]]");
        EXPECT_EQ(b.chip_capacity, -INT_MAX);
        ASSERT_EQ(b.ability.count(), 8u);
        ASSERT_EQ(b.level.count(), 16u);
        ASSERT_EQ(b.item.count(), 64u);
        ASSERT_EQ(b.equipped_chip.count(), 16u);
        for (u32 i = 0; i < 16; ++i) {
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

} // namespace
} // namespace tarnel::test
