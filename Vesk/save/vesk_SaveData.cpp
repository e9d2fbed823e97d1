// The member lists of the save data.
#include "Vesk/save/vesk_SaveData.h"

namespace tarnel::vesk {

// Declares, block by block, what a save holds: the root lists the settings and the profiles, and a
// profile in turn lists its abilities, map levels, counters, chips and items. The reflection
// machinery walks these lists to load, save and set defaults, so a member absent from its list is
// neither stored nor reset. Several declared defaults differ from the zeros of a constructed
// object, which makes defaults() necessary before a fresh save is used.
void SaveData::da_describe(da::TypeOf<SaveData>& t)
{
    t.add("version", &SaveData::version, 0);
    t.add("cur_profile_i", &SaveData::cur_profile_i, 0);
    // The name is spelled out because the type calls itself "vesk_Settings", while the save's
    // block is "settings".
    t.add_struct(&SaveData::settings, "settings");
    t.add_array(&SaveData::profile);
}

// Within this function the bare name profile means the struct, through the class's own scope, and
// not the array member of the same name in SaveData.
void SaveData::profile::da_describe(da::TypeOf<profile>& t)
{
    t.add("name", &profile::name, u"");
    t.add("char_i", &profile::char_i, 0);
    t.add("cur_level_i", &profile::cur_level_i, 0);
    // True here but false in the struct: a profile whose block lacks this entry still asks for the
    // tutorial, since an element is reset to these defaults before its block is read.
    t.add("needs_tutorial", &profile::needs_tutorial, true);
    // A fixed number, so profiles left at their defaults all share one seed until another is
    // stored.
    t.add("level_rnd_seed", &profile::level_rnd_seed, 3436);
    t.add("energy", &profile::energy, 0);
    t.add("mat_rng_state", &profile::mat_rng_state, "");
    t.add("chip_rng_state", &profile::chip_rng_state, "");
    t.add("chip_capacity", &profile::chip_capacity, 32);
    t.add("item_last_uid", &profile::item_last_uid, 0);
    t.add_array(&profile::ability);
    // Elements past the capacity are dropped on reading: with MaxLevels at 16, a 17th "level"
    // block is not kept.
    t.add_array(&profile::level);
    t.add_struct(&profile::stat);
    t.add_array(&profile::equipped_chip);
    t.add_array(&profile::item);
}

void SaveData::ability::da_describe(da::TypeOf<ability>& t)
{
    t.add("uid", &ability::uid, "");
    t.add("cur_level", &ability::cur_level, 0);
}

void SaveData::level::da_describe(da::TypeOf<level>& t)
{
    t.add("zone", &level::zone, 0);
    // The index defaults to 1 while the zone defaults to 0. A block giving only a config therefore
    // reads as zone 0, index 1, new, locked and not complete.
    t.add("index", &level::index, 1);
    t.add("config", &level::config, "");
    t.add("is_first", &level::is_first, false);
    t.add("is_last", &level::is_last, false);
    t.add("is_unlocked", &level::is_unlocked, false);
    t.add("is_new", &level::is_new, true);
    t.add("is_complete", &level::is_complete, false);
    t.add_struct(&level::coord);
}

void SaveData::coord::da_describe(da::TypeOf<coord>& t)
{
    t.add("col", &coord::col, 0);
    t.add("row", &coord::row, 0);
}

void SaveData::stat::da_describe(da::TypeOf<stat>& t)
{
    t.add("mission_count", &stat::mission_count, 0);
}

void SaveData::equipped_chip::da_describe(da::TypeOf<equipped_chip>& t)
{
    t.add("item_uid", &equipped_chip::item_uid, 0);
}

void SaveData::item::da_describe(da::TypeOf<item>& t)
{
    t.add("type_id", &item::type_id, 0);
    t.add("uid", &item::uid, 0);
    t.add("count", &item::count, 0);
}

void register_save_data_types()
{
    // The capitalised aliases matter here: SaveData::profile would name the array member, which
    // hides the struct, and could not serve as a type argument.
    da::register_types<SaveData, SaveData::Profile, SaveData::Ability, SaveData::Level, SaveData::Coord, SaveData::Stat,
                       SaveData::EquippedChip, SaveData::Item>();
}

} // namespace tarnel::vesk
