// The current profile's economy: energy, the abilities bought with energy and materials at the
// parameter database's costs, the items (chips and materials) and the chips equipped within the
// profile's storage capacity.
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <climits>

namespace tarnel::vesk::Common {

namespace {

// The names are string literals, so a name handed out in an ItemEntry stays valid for the whole
// run. Only chips have a size above 0.
struct inv_ItemRow {
    i32 type_id;
    const char* name;
    u32 size;
};

// Scanned in order, first match wins: 2026, 2031, 2032 and 2033 show their first row's name.
constexpr inv_ItemRow inv_ItemTable[] = {
    {1010, "HP", 8},          {1011, "HP +1", 12},  {1012, "HP +2", 24},     {1013, "HP +3", 32},
    {1014, "HP +4", 40},      {1015, "HP +5", 48},  {1016, "HP +6", 64},     {2010, "Carbon", 0},
    {2011, "Pyrite", 0},      {2012, "Quartz", 0},  {2025, "Crude Iron", 0}, {2026, "Carbon Steel", 0},
    {2026, "Alloy Steel", 0}, {2020, "Copper", 0},  {2021, "Chrome", 0},     {2022, "Gold", 0},
    {2023, "Platinum", 0},    {2024, "Iridium", 0}, {2031, "Ferroalloy", 0}, {2032, "Memory Alloy", 0},
    {2033, "Amalgam", 0},     {2030, "Rubber", 0},  {2031, "Bakelite", 0},   {2032, "Polyimide", 0},
    {2033, "Polyseter", 0},
};
// Adding or removing a row stops the build here until the count is changed with it.
static_assert(sizeof(inv_ItemTable) / sizeof(inv_ItemTable[0]) == 25, "the item table has 25 rows");

constexpr const char* inv_UnknownName = "<unknown>";

// A linear scan, so row order decides between rows with the same id: 2031 gives "Ferroalloy", not
// "Bakelite". An id without a row gives null, which the callers turn into the unknown name or size
// 0.
const inv_ItemRow* inv_row_of(i32 type_id)
{
    for (const inv_ItemRow& r : inv_ItemTable)
        if (r.type_id == type_id)
            return &r;
    return nullptr;
}

// The range is half open: 1000 and 1999 are chips, 2000 is the first material. An id below 1000
// fails this test and the material one.
bool inv_is_chip(i32 type_id)
{
    return type_id >= FirstChipType && type_id < FirstMaterialType;
}
bool inv_is_material(i32 type_id)
{
    return type_id >= FirstMaterialType;
}

SaveData::Profile& inv_profile()
{
    return current_profile();
}

// For a chip type this finds only the first of possibly several chips held; a particular chip has
// to be looked up by its uid.
SaveData::Item* inv_first_of_type(i32 type_id)
{
    for (SaveData::Item& it : inv_profile().item)
        if (it.type_id == type_id)
            return &it;
    return nullptr;
}

// Null is a normal answer here: the equipped list keeps its uids when the items are cleared, so a
// uid may have no item behind it.
const SaveData::Item* inv_item_with_uid(i32 uid)
{
    for (const SaveData::Item& it : inv_profile().item)
        if (it.uid == uid)
            return &it;
    return nullptr;
}

const Param::PlayerAbility* inv_param_ability(const ShortName& uid)
{
    for (const Param::PlayerAbility& a : ParamDB.gameplay.player_ability)
        if (a.uid == uid)
            return &a;
    return nullptr;
}

SaveData::Ability* inv_profile_ability(const ShortName& uid)
{
    for (SaveData::Ability& a : inv_profile().ability)
        if (a.uid == uid)
            return &a;
    return nullptr;
}

// Because the balance itself is compared, an energy of -5 does not cover even a cost of 0.
bool inv_covers(i64 cost)
{
    return i64(inv_profile().energy) >= cost;
}

// A negative count or level read from elsewhere counts as nothing.
u32 inv_held(i32 count)
{
    return count > 0 ? u32(count) : 0u;
}

} // namespace

// ---- Energy

i32 energy()
{
    return inv_profile().energy;
}

void add_energy(i32 amount)
{
    // The sum is made in 64 bits and then clamped, so 2147483647 plus 10 stays at 2147483647
    // instead of overflowing. A negative amount is accepted and can take the balance below zero.
    i64 e = i64(inv_profile().energy) + amount;
    e = e > INT_MAX ? INT_MAX : e < INT_MIN ? INT_MIN : e;
    inv_profile().energy = i32(e);
}

bool spend_energy(i64 amount)
{
    // Without this test a negative amount would pass the cover check for any balance of 0 or more,
    // and the subtraction would then add energy.
    if (amount < 0) {
        log::warning("vesk", "refusing to spend a negative energy amount (%lld)\n", static_cast<long long>(amount));
        return false;
    }
    if (!inv_covers(amount))
        return false;
    // The amount is now between 0 and the balance, so the result is never negative and fits 32
    // bits.
    inv_profile().energy = i32(i64(inv_profile().energy) - amount);
    return true;
}

// ---- Abilities

u32 ability_level(const ShortName& uid)
{
    const SaveData::Ability* a = inv_profile_ability(uid);
    // A level that was found is at most INT_MAX, so it can't be mistaken for InvalidLevel; that
    // value means only that the ability is missing.
    const u32 lev = a ? inv_held(a->cur_level) : InvalidLevel;
    if (lev == InvalidLevel)
        core::report_assertion("lev != InvalidIndex", "", __FILE__, __LINE__, false);
    return lev;
}

u32 ability_max_level(const ShortName& uid)
{
    const Param::PlayerAbility* a = inv_param_ability(uid);
    // Unlocking takes level 0 to 1 and each upgrade entry adds one more, so three entries give a
    // highest level of 4.
    const u32 lev = a ? a->upgrade.count() + 1 : InvalidLevel;
    if (lev == InvalidLevel)
        core::report_assertion("lev != InvalidIndex", "", __FILE__, __LINE__, false);
    return lev;
}

bool can_upgrade_ability(const ShortName& uid)
{
    // An ability missing from the profile reads as InvalidLevel, the largest u32, so the
    // comparison below refuses it without a separate test.
    const u32 level = ability_level(uid);
    if (level >= ability_max_level(uid))
        return false;
    // An ability the profile has but the parameter database lacks gets past the comparison, since
    // its highest level reads as InvalidLevel. This lookup is what stops it.
    const Param::PlayerAbility* a = inv_param_ability(uid);
    if (a == nullptr)
        return false;
    if (level == 0)
        return inv_covers(a->unlock.energy_cost);
    // Entry level - 1 pays for the step from level to level + 1. With three entries, level 3 reads
    // entry 2, the last one; level 4 was already refused, so the index stays inside the array.
    const Param::Upgrade& up = a->upgrade[level - 1];
    if (!inv_covers(up.energy_cost))
        return false;
    for (const Param::MaterialCost& m : up.material_cost)
        if (material_count(m.type) < u32(m.quantity))
            return false;
    return true;
}

bool upgrade_ability(const ShortName& uid)
{
    // The whole price is checked before anything is taken, because the payments below don't look
    // at whether they succeeded. Taking first and checking later could leave the materials gone
    // and the level unchanged.
    const Param::PlayerAbility* a = inv_param_ability(uid);
    if (a == nullptr || !can_upgrade_ability(uid))
        return false;
    const u32 level = ability_level(uid);
    if (level == 0) {
        spend_energy(a->unlock.energy_cost);
    } else {
        const Param::Upgrade& up = a->upgrade[level - 1];
        for (const Param::MaterialCost& m : up.material_cost)
            consume_material(m.type, u32(m.quantity));
        spend_energy(up.energy_cost);
    }
    // The check above has already refused an ability the profile lacks, so the entry is found here
    // and the new level is at most the highest one.
    if (SaveData::Ability* p = inv_profile_ability(uid))
        p->cur_level = i32(level + 1);
    return true;
}

// ---- Items

i32 add_item(i32 type_id)
{
    SaveData::Profile& p = inv_profile();
    SaveData::Item* it = inv_first_of_type(type_id);
    // A chip gets an entry of its own even when its type is held, while a material opens one only
    // for its first piece. On a full list this block is skipped and the entry found above, if
    // there is one, is used.
    if ((it == nullptr || inv_is_chip(type_id)) && !p.item.is_full()) {
        // The uid is drawn before the list grows, so running out of uids leaves no half-filled
        // entry behind.
        const i32 uid = next_item_uid();
        if (uid == 0)
            return 0;
        p.item.set_count(p.item.count() + 1);
        it = p.item.back();
        it->type_id = type_id;
        it->uid = uid;
        // Starting at 0 lets the increment below make a new material stack 1.
        it->count = 0;
    }
    if (it == nullptr)
        return 0;
    // A chip's count holds its size, which is what equipped_size adds up: type 1011 stores 12. A
    // material's count is a number of pieces and stops at INT_MAX.
    if (inv_is_chip(type_id))
        it->count = i32(chip_size(type_id));
    else if (it->count < INT_MAX)
        ++it->count;
    return it->uid;
}

void consume_material(i32 type_id, u32 quantity)
{
    // Taking from a chip would shrink its stored size, and with it the capacity it uses.
    if (!inv_is_material(type_id)) {
        log::warning("vesk", "item type %d is no material, nothing consumed\n", type_id);
        return;
    }
    for (SaveData::Item& it : inv_profile().item) {
        // The quantity comes out of one stack and is never split over several: 3 taken from a
        // stack of 5 leaves 2. When no stack holds enough, nothing changes and nothing is logged.
        if (it.type_id == type_id && inv_held(it.count) >= quantity) {
            it.count = i32(inv_held(it.count) - quantity);
            return;
        }
    }
}

u32 material_count(i32 type_id)
{
    const SaveData::Item* it = inv_first_of_type(type_id);
    return it ? inv_held(it->count) : 0u;
}

const char* item_type_name(i32 type_id)
{
    const inv_ItemRow* r = inv_row_of(type_id);
    return r ? r->name : inv_UnknownName;
}

const char* item_name(i32 type_id)
{
    return item_type_name(type_id);
}
const char* item_name_b(i32 type_id)
{
    return item_type_name(type_id);
}

u32 chip_size(i32 type_id)
{
    const inv_ItemRow* r = inv_row_of(type_id);
    return r ? r->size : 0u;
}

u32 list_items(u32 mask, Array<ItemEntry>& out)
{
    out.clear();
    for (const SaveData::Item& it : inv_profile().item) {
        const bool take =
            (inv_is_chip(it.type_id) && (mask & ListChips)) || (inv_is_material(it.type_id) && (mask & ListMaterials));
        if (!take)
            continue;
        const ItemEntry e{it.type_id, it.uid, item_type_name(it.type_id), it.count};
        // When the array can't take another entry the list ends early, and the count returned
        // covers the entries already in it.
        if (out.push_back(e, 16) < 0)
            break;
    }
    return out.count();
}

void dump_inventory()
{
    const SaveData::Profile& p = inv_profile();
    // This count takes in items with ids below 1000, so it can be higher than the number of lines
    // that follow. The two passes put chips before materials whatever their order in the profile.
    log::print("inventory (%u) :\n", p.item.count());
    for (const SaveData::Item& it : p.item)
        if (inv_is_chip(it.type_id))
            log::print("{%04u} chip \"%s\" (%u)\n", u32(it.uid), item_type_name(it.type_id), inv_held(it.count));
    for (const SaveData::Item& it : p.item)
        if (inv_is_material(it.type_id))
            log::print("{%04u} mat  \"%s\" x %u\n", u32(it.uid), item_type_name(it.type_id), inv_held(it.count));
}

void clear_inventory()
{
    // Since item_last_uid is kept, new items don't get the uids of the cleared ones, and an old
    // uid in the equipped list can't come to mean a new item.
    inv_profile().item.clear();
}

// ---- Chips

i32 chip_capacity()
{
    return inv_profile().chip_capacity;
}

u32 equipped_size()
{
    // Adding in 64 bits and clamping at the end keeps large stored counts from wrapping to a small
    // sum that would seem to fit the capacity.
    u64 sum = 0;
    for (const SaveData::EquippedChip& e : inv_profile().equipped_chip)
        if (const SaveData::Item* it = inv_item_with_uid(e.item_uid))
            sum += inv_held(it->count);
    return sum > UINT_MAX ? UINT_MAX : u32(sum);
}

bool can_equip_chip(i32 item_uid)
{
    const SaveData::Item* it = inv_item_with_uid(item_uid);
    if (it == nullptr)
        return false;
    // An exact fit is allowed. With capacity 24 and 8 in use, a chip of size 12 makes 20 and fits;
    // after it, one of size 8 would make 28 and is refused.
    return u64(inv_held(it->count)) + equipped_size() <= u64(inv_held(inv_profile().chip_capacity));
}

bool equip_chip(i32 item_uid)
{
    SaveData::Profile& p = inv_profile();
    if (p.equipped_chip.is_full() || !can_equip_chip(item_uid))
        return false;
    p.equipped_chip.set_count(p.equipped_chip.count() + 1);
    // Only the uid is stored; size, type and name are looked up through the item each time they
    // are needed.
    p.equipped_chip.back()->item_uid = item_uid;
    return true;
}

void unequip_chip(i32 item_uid)
{
    auto& list = inv_profile().equipped_chip;
    for (u32 i = 0; i < list.count(); ++i) {
        if (list[i].item_uid == item_uid) {
            // Only the first match goes. The loop ends right after the erase, so it never
            // continues over a list that has just changed.
            list.erase(i);
            return;
        }
    }
}

bool is_chip_equipped(i32 item_uid)
{
    for (const SaveData::EquippedChip& e : inv_profile().equipped_chip)
        if (e.item_uid == item_uid)
            return true;
    return false;
}

u32 equipped_chips(Array<ItemEntry>& out)
{
    const auto& list = inv_profile().equipped_chip;
    if (!out.resize(list.count()))
        return 0;
    for (u32 k = 0; k < list.count(); ++k) {
        const SaveData::Item* it = inv_item_with_uid(list[k].item_uid);
        // Type 0 has no row in the item table, so an equipped uid without an item gets the unknown
        // name through the ordinary lookup.
        const i32 type = it ? it->type_id : 0;
        out[k] = ItemEntry{type, list[k].item_uid, item_type_name(type), 0};
    }
    return list.count();
}

} // namespace tarnel::vesk::Common
