// The current profile's economy: items and their table, the dump, equipping chips within the
// capacity, energy and the abilities bought with energy and materials at the parameter database's
// costs.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include <climits>

namespace tarnel::test {
namespace {

namespace Common = vesk::Common;
using vesk::SaveData;

// Runs each case on a newly made profile 0 whose recorded log starts empty, so a check of the log
// sees only what the case caused. The cases call the inventory functions and then read the live
// profile through p(), since return values alone would not show a wrong stack, size or uid. They
// also write through p() to set up balances and limits that the calls under test would take long
// to reach.
class CommonInventoryTest : public CommonTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the load, then the profile. A failed assertion here
        // keeps the case from running on a profile that was never made.
        CommonTest::SetUp();
        Common::load_save_data();
        ASSERT_EQ(Common::new_profile(), 0);
        forget();
    }
    static SaveData::Profile& p() { return Common::current_profile(); }
    // Keeps only the lines of level 'p', in their order, so an exact comparison of the dump is not
    // upset by warnings.
    static std::vector<std::string> prints()
    {
        std::vector<std::string> out;
        for (const LogLine& l : lines())
            if (l.level == 'p')
                out.push_back(l.text);
        return out;
    }
};

TEST_F(CommonInventoryTest, items_stack_by_material_and_chips_stay_single)
{
    // A chip's count holds its size, 12 for type 1011, and not a quantity, so two chips make two
    // entries with uids 1 and 2. Copper (2020) shares one entry: the second add returns uid 3
    // again, raises the count to 2 and uses up no new uid.
    const i32 a = Common::add_item(1011);
    const i32 b = Common::add_item(1011);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(p().item.count(), 2u);
    EXPECT_EQ(p().item[0].count, 12);
    EXPECT_EQ(p().item[1].count, 12);
    EXPECT_EQ(Common::add_item(2020), 3);
    EXPECT_EQ(Common::add_item(2020), 3);
    EXPECT_EQ(p().item.count(), 3u);
    EXPECT_EQ(Common::material_count(2020), 2u);
    EXPECT_EQ(Common::material_count(2021), 0u);
    EXPECT_EQ(p().item_last_uid, 3);

    // A full list: a new type gets nothing, a held chip type has its size written again.
    while (!p().item.is_full())
        Common::add_item(2100 + i32(p().item.count()));
    // The fill asked for types 2103 to 2163, each one new because the type is derived from the
    // growing count: 3 entries plus 61 make 64.
    const i32 last = p().item_last_uid;
    EXPECT_EQ(Common::add_item(2999), 0);
    // Both chips are of type 1011, and their sizes are spoiled to tell them apart. The add on a
    // full list finds the first by type, returns its uid and restores its 12, while the second
    // keeps 6.
    p().item[0].count = 5;
    p().item[1].count = 6;
    EXPECT_EQ(Common::add_item(1011), a);
    EXPECT_EQ(p().item[0].count, 12);
    EXPECT_EQ(p().item[1].count, 6);
    // Stacking needs no free entry, so a full list still takes a material it already holds: 2
    // becomes 3.
    EXPECT_EQ(Common::add_item(2020), 3);
    EXPECT_EQ(Common::material_count(2020), 3u);
    EXPECT_EQ(p().item_last_uid, last);
    EXPECT_EQ(p().item.count(), 64u);

    // Clearing keeps the last uid. Equipped chips are remembered by uid, so a counter starting
    // over could make an old equipped uid name a new item.
    Common::clear_inventory();
    EXPECT_EQ(p().item.count(), 0u);
    EXPECT_EQ(p().item_last_uid, last);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(CommonInventoryTest, a_profile_out_of_uids_adds_nothing)
{
    // With the last uid at the largest int there is none left to give. The add returns 0, the same
    // answer as for a full list, and must not leave an entry behind.
    p().item_last_uid = INT_MAX;
    EXPECT_EQ(Common::add_item(2020), 0);
    EXPECT_EQ(p().item.count(), 0u);
    EXPECT_TRUE(logged('W', "every item uid"));
}

TEST_F(CommonInventoryTest, names_and_sizes_come_from_the_first_matching_row)
{
    // One row of expectations. Materials and unknown types both have chip size 0, so a size of 0
    // does not tell whether a type exists.
    struct Case {
        i32 type;
        const char* name;
        u32 size;
    };
    const Case cases[] = {
        {1010, "HP", 8},           {1014, "HP +4", 40},       {1016, "HP +6", 64},    {2031, "Ferroalloy", 0},
        {2026, "Carbon Steel", 0}, {2032, "Memory Alloy", 0}, {2033, "Amalgam", 0},   {2030, "Rubber", 0},
        {2025, "Crude Iron", 0},   {5, "<unknown>", 0},       {1017, "<unknown>", 0}, {-1, "<unknown>", 0},
    };
    for (const Case& c : cases) {
        // The three name functions must agree for each type, including the "<unknown>" fallback.
        EXPECT_STREQ(Common::item_type_name(c.type), c.name) << c.type;
        EXPECT_STREQ(Common::item_name(c.type), c.name) << c.type;
        EXPECT_STREQ(Common::item_name_b(c.type), c.name) << c.type;
        EXPECT_EQ(Common::chip_size(c.type), c.size) << c.type;
    }
}

TEST_F(CommonInventoryTest, consuming_takes_from_a_stack_that_holds_enough)
{
    for (int i = 0; i < 3; ++i)
        Common::add_item(2020);
    // A stack is never taken in part: asking 4 of 3 leaves 3, and asking 3 leaves 0.
    Common::consume_material(2020, 4);
    EXPECT_EQ(Common::material_count(2020), 3u);
    Common::consume_material(2020, 3);
    EXPECT_EQ(Common::material_count(2020), 0u);
    EXPECT_EQ(p().item.count(), 1u); // stays at 0
    // Neither a short stack nor a material that is not held is worth a warning, as the empty log
    // shows.
    Common::consume_material(2021, 1);
    EXPECT_TRUE(lines().empty());

    // A chip (or an id below the chips) is no material: nothing changes, one warning.
    Common::add_item(1010);
    Common::consume_material(1010, 1);
    // The chip is at index 1 because the emptied Copper entry still occupies index 0.
    EXPECT_EQ(p().item[1].count, 8);
    EXPECT_EQ(texts('W').size(), 1u);
    EXPECT_TRUE(logged('W', "no material"));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(CommonInventoryTest, the_dump_and_the_lists_show_chips_and_materials_apart)
{
    for (int i = 0; i < 3; ++i)
        Common::add_item(2020);
    Common::add_item(1010);
    Common::add_item(7); // neither chip nor material: never shown
    forget();
    // The heading counts all 3 entries, the hidden type 7 included, though only two rows follow.
    // Chips are printed before materials even though Copper was added first; the braces hold the
    // uid and a chip's parentheses its size.
    Common::dump_inventory();
    EXPECT_EQ(prints(), (std::vector<std::string>{"inventory (3) :\n", "{0002} chip \"HP\" (8)\n",
                                                  "{0001} mat  \"Copper\" x 3\n"}));

    Array<Common::ItemEntry> out;
    // Unlike the dump, the list keeps the inventory's order, so Copper comes first. Each call
    // replaces what out held, down to an empty array for a mask of 0.
    EXPECT_EQ(Common::list_items(Common::ListChips | Common::ListMaterials, out), 2u);
    EXPECT_EQ(out[0].type_id, 2020);
    EXPECT_EQ(out[0].uid, 1);
    EXPECT_STREQ(out[0].name, "Copper");
    EXPECT_EQ(out[0].count, 3);
    EXPECT_EQ(out[1].type_id, 1010);
    EXPECT_EQ(Common::list_items(Common::ListChips, out), 1u);
    EXPECT_EQ(out[0].uid, 2);
    EXPECT_EQ(out[0].count, 8);
    EXPECT_EQ(Common::list_items(Common::ListMaterials, out), 1u);
    EXPECT_EQ(out[0].uid, 1);
    EXPECT_EQ(Common::list_items(0, out), 0u);
    EXPECT_EQ(out.count(), 0u);
}

TEST_F(CommonInventoryTest, chips_equip_within_the_capacity_and_the_list)
{
    const i32 hp = Common::add_item(1010);
    const i32 hp2 = Common::add_item(1012);
    const i32 hp_b = Common::add_item(1010);
    const i32 hp4 = Common::add_item(1014);
    const i32 copper = Common::add_item(2020);
    // The sizes are 8 for type 1010, 24 for 1012 and 40 for 1014. 8 + 24 fills the capacity of 32
    // exactly and is allowed; another 8 would make 40 and is refused, and the chip of 40 does not
    // fit even alone.
    EXPECT_EQ(Common::chip_capacity(), 32);
    EXPECT_FALSE(Common::can_equip_chip(hp4));
    EXPECT_TRUE(Common::equip_chip(hp));
    EXPECT_TRUE(Common::equip_chip(hp2));
    EXPECT_EQ(Common::equipped_size(), 32u);
    EXPECT_FALSE(Common::can_equip_chip(hp_b));
    EXPECT_FALSE(Common::equip_chip(hp_b));
    EXPECT_FALSE(Common::equip_chip(hp4));
    EXPECT_FALSE(Common::equip_chip(999));
    EXPECT_TRUE(Common::is_chip_equipped(hp2));
    EXPECT_FALSE(Common::is_chip_equipped(hp_b));

    // Unequipping gives back 8, so 24 + 8 fits again. The new chip goes after the one that stayed.
    Common::unequip_chip(hp);
    EXPECT_FALSE(Common::is_chip_equipped(hp));
    EXPECT_EQ(Common::equipped_size(), 24u);
    EXPECT_TRUE(Common::equip_chip(hp_b));
    Array<Common::ItemEntry> out;
    ASSERT_EQ(Common::equipped_chips(out), 2u);
    EXPECT_EQ(out[0].uid, hp2);
    EXPECT_EQ(out[0].type_id, 1012);
    EXPECT_STREQ(out[0].name, "HP +2");
    EXPECT_EQ(out[1].uid, hp_b);

    // An equipped uid without an item (the inventory cleared): type 0, "<unknown>", size nothing.
    Common::clear_inventory();
    // Clearing the inventory does not touch the equipped list. Type, name and size are looked up
    // by uid at the time of the call, so both entries remain but weigh nothing.
    ASSERT_EQ(Common::equipped_chips(out), 2u);
    EXPECT_EQ(out[0].type_id, 0);
    EXPECT_STREQ(out[0].name, "<unknown>");
    EXPECT_EQ(out[0].uid, hp2);
    EXPECT_EQ(Common::equipped_size(), 0u);
    (void)copper;

    // A capacity from the file that admits more than the list holds: 16 at most.
    p().chip_capacity = 100000;
    // The two uids without items still take places, so the loop adds 14 to reach 16. It equips the
    // same uid repeatedly, and 14 x 8 = 112 stays far below the capacity, which leaves the list's
    // length as the only limit.
    const i32 chip = Common::add_item(1010);
    u32 equipped = p().equipped_chip.count();
    while (Common::equip_chip(chip))
        ++equipped;
    EXPECT_EQ(equipped, 16u);
    EXPECT_EQ(p().equipped_chip.count(), 16u);
    // can_equip_chip weighs only the capacity, not the room in the list, so a caller has to go by
    // the result of equip_chip.
    EXPECT_TRUE(Common::can_equip_chip(chip));
    EXPECT_FALSE(Common::equip_chip(chip));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(CommonInventoryTest, energy_is_compared_signed)
{
    // A cost equal to the balance is paid, one above it is refused, and a cost of 0 passes at a
    // balance of 0.
    Common::add_energy(10);
    EXPECT_FALSE(Common::spend_energy(11));
    EXPECT_TRUE(Common::spend_energy(10));
    EXPECT_EQ(Common::energy(), 0);
    EXPECT_TRUE(Common::spend_energy(0));

    // A negative balance pays no cost and sinks no further; a negative amount is refused.
    p().energy = -5;
    // Compared unsigned, -5 would be a huge balance and pay for anything.
    EXPECT_FALSE(Common::spend_energy(1));
    // Cut to 32 bits this amount would become INT_MIN, which is below -5 and would seem
    // affordable.
    EXPECT_FALSE(Common::spend_energy(0x80000000ll));
    EXPECT_FALSE(Common::spend_energy(-3));
    EXPECT_TRUE(logged('W', "negative energy amount"));
    EXPECT_EQ(Common::energy(), -5);

    // Adding stops at the ends of the int range instead of wrapping. Unlike spending, it accepts a
    // negative amount.
    p().energy = INT_MAX - 1;
    Common::add_energy(5);
    EXPECT_EQ(Common::energy(), INT_MAX);
    p().energy = INT_MIN + 1;
    Common::add_energy(-5);
    EXPECT_EQ(Common::energy(), INT_MIN);
}

// The ability "wing" (locked): unlock 10; upgrade 0 costs 20 energy, 2 Copper and 1 Gold;
// upgrade 1 costs 30 energy and 1 Chrome. "dash" starts at level 1 without upgrades.
class CommonAbilityTest : public CommonInventoryTest {
protected:
    void SetUp() override
    {
        // Calls the base fixture and not the parent's SetUp, which would make the profile too
        // early: a new profile takes its abilities from the database, so they must be set before
        // new_profile.
        CommonTest::SetUp();
        set_abilities({{"wing", 0}, {"dash", 1}});
        vesk::Param::PlayerAbility& a = vesk::ParamDB.gameplay.player_ability[0];
        a.unlock.energy_cost = 10;
        // The arrays get their counts before their elements are written.
        a.upgrade.set_count(2);
        a.upgrade[0].energy_cost = 20;
        a.upgrade[0].material_cost.set_count(2);
        a.upgrade[0].material_cost[0].type = 2020;
        a.upgrade[0].material_cost[0].quantity = 2;
        a.upgrade[0].material_cost[1].type = 2022;
        a.upgrade[0].material_cost[1].quantity = 1;
        a.upgrade[1].energy_cost = 30;
        a.upgrade[1].material_cost.set_count(1);
        a.upgrade[1].material_cost[0].type = 2021;
        a.upgrade[1].material_cost[0].quantity = 1;
        Common::load_save_data();
        ASSERT_EQ(Common::new_profile(), 0);
        forget();
    }
    static void give(i32 type, int n)
    {
        for (int i = 0; i < n; ++i)
            Common::add_item(type);
    }
};

TEST_F(CommonAbilityTest, the_unlock_costs_energy_only_and_upgrades_pay_materials_then_energy)
{
    const ShortName wing("wing");
    EXPECT_EQ(Common::ability_level(wing), 0u);
    // The maximum is the unlock plus the two upgrades: 1 + 2 = 3.
    EXPECT_EQ(Common::ability_max_level(wing), 3u);
    // 9 energy is one short of the unlock's 10; the Copper held does not help.
    Common::add_energy(9);
    give(2020, 2);
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    EXPECT_FALSE(Common::upgrade_ability(wing));
    // 9 + 26 = 35, less the 10 for the unlock, leaves 25. The Copper stays whole because an unlock
    // takes no material.
    Common::add_energy(1 + 25);
    EXPECT_TRUE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::ability_level(wing), 1u);
    EXPECT_EQ(Common::energy(), 25);
    EXPECT_EQ(Common::material_count(2020), 2u);

    // Level 1 -> 2: the Gold is missing, so nothing is paid.
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    // Everything is checked before anything is taken: the energy and the Copper would do, yet
    // neither is touched.
    EXPECT_FALSE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::energy(), 25);
    EXPECT_EQ(Common::material_count(2020), 2u);
    // The upgrade now leaves 25 - 20 = 5 energy, no Copper and one of the two Gold.
    give(2022, 2);
    EXPECT_TRUE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::ability_level(wing), 2u);
    EXPECT_EQ(Common::energy(), 5);
    EXPECT_EQ(Common::material_count(2020), 0u);
    EXPECT_EQ(Common::material_count(2022), 1u);

    // Level 2 -> 3 wants 30 energy and a Chrome; then the maximum is reached.
    give(2021, 1);
    // The Chrome is there but 5 energy is below 30. With 100 more, 105 - 30 = 75 remain, and a try
    // at the maximum costs nothing.
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    Common::add_energy(100);
    EXPECT_TRUE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::ability_level(wing), 3u);
    EXPECT_EQ(Common::energy(), 75);
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    EXPECT_FALSE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::energy(), 75);

    // "dash" has no upgrades: level 1 is its maximum.
    EXPECT_EQ(Common::ability_max_level("dash"), 1u);
    EXPECT_FALSE(Common::can_upgrade_ability("dash"));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(CommonAbilityTest, a_negative_balance_buys_nothing_and_unknown_uids_are_reported)
{
    const ShortName wing("wing");
    p().energy = -5;
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    EXPECT_FALSE(Common::upgrade_ability(wing));
    EXPECT_EQ(Common::energy(), -5);
    EXPECT_EQ(Common::ability_level(wing), 0u);
    // Even a free unlock is refused while the balance is negative; at exactly 0 it goes through.
    vesk::ParamDB.gameplay.player_ability[0].unlock.energy_cost = 0;
    EXPECT_FALSE(Common::can_upgrade_ability(wing));
    p().energy = 0;
    EXPECT_TRUE(Common::upgrade_ability(wing));
    // Checked before the unknown names below, since those do record an assertion.
    EXPECT_TRUE(asserts.expressions.empty());

    EXPECT_EQ(Common::ability_level("nope"), Common::InvalidLevel);
    EXPECT_EQ(Common::ability_max_level("nope"), Common::InvalidLevel);
    EXPECT_FALSE(Common::can_upgrade_ability("nope"));
    EXPECT_FALSE(Common::upgrade_ability("nope"));
    EXPECT_TRUE(asserts.saw("lev != InvalidIndex"));
}

} // namespace
} // namespace tarnel::test
