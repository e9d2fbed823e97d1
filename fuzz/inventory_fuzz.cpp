// Fuzz target: the inventory, energy and ability operations over every profile of any save file
// the load accepts (item counts, uids, capacities, levels and equipped lists as the file has
// them). Every operation must stay inside the profile's arrays: at most 64 items, 16 equipped
// chips, lists as long as what they list, and the dump and the upgrades must not fault.
// Seeds: fuzz_savedata_seeds (the save file's writer), shared with the save file's target.
#include "Core/base/Array.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace tarnel;

namespace {

// Two abilities with an unlock and upgrades costing materials the seeds hold.
void set_abilities()
{
    auto& list = vesk::ParamDB.gameplay.player_ability;
    list.set_count(2);
    const char* uids[2] = {"dash", "shield"};
    for (u32 i = 0; i < 2; ++i) {
        vesk::tuning::PlayerAbility& a = list[i];
        da::TypeOf<vesk::tuning::PlayerAbility>::get().apply_defaults(&a);
        a.uid = uids[i];
        a.unlock.energy_cost = 5;
        a.upgrade.set_count(2);
        for (u32 u = 0; u < 2; ++u) {
            a.upgrade[u].energy_cost = i32(10 * (u + 1));
            a.upgrade[u].material_cost.set_count(2);
            a.upgrade[u].material_cost[0].type = 2020;
            a.upgrade[u].material_cost[0].quantity = 1;
            a.upgrade[u].material_cost[1].type = 2010 + i32(u);
            a.upgrade[u].material_cost[1].quantity = i32(u) + 1;
        }
    }
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    static bool abilities = (set_abilities(), true);
    (void)abilities;
    io::MemInputStream in(data, u32(size));
    if (!vesk::Common::read_save_data(&in))
        return 0;
    vesk::SaveData& save = vesk::Common::save_data();
    Array<vesk::Common::ItemEntry> list;
    for (u32 i = 0; i < save.profile.count(); ++i) {
        save.cur_profile_i = i32(i);
        vesk::SaveData::Profile& p = vesk::Common::current_profile();
        namespace C = vesk::Common;
        C::dump_inventory();
        check(C::list_items(C::ListChips | C::ListMaterials, list) == list.count() && list.count() <= p.item.count());
        for (const vesk::SaveData::Item& it : p.item) {
            (void)C::item_type_name(it.type_id);
            (void)C::material_count(it.type_id);
            C::equip_chip(it.uid);
            check(p.equipped_chip.count() <= vesk::SaveData::MaxEquippedChips);
        }
        check(C::equipped_chips(list) == p.equipped_chip.count() && list.count() == p.equipped_chip.count());
        (void)C::equipped_size();
        for (u32 k = 0; k < 70; ++k)
            C::add_item(k % 3 == 0 ? 1010 + i32(k % 7) : 2010 + i32(k % 25));
        check(p.item.count() <= vesk::SaveData::MaxItems);
        C::add_energy(p.energy > 0 ? 7 : -7);
        for (const char* uid : {"dash", "shield"})
            for (u32 k = 0; k < 4; ++k)
                C::upgrade_ability(ShortName(uid));
        for (const vesk::SaveData::Ability& a : p.ability)
            (void)C::can_upgrade_ability(a.uid);
        C::consume_material(2020, 3);
        if (p.equipped_chip.count() > 0)
            C::unequip_chip(p.equipped_chip[0].item_uid);
        C::clear_inventory();
        check(C::equipped_chips(list) == p.equipped_chip.count());
    }
    return 0;
}
