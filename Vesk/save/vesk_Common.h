// vesk::Common: the game's common services over its one save data. The save file
// ("savedata.tc" in the player's data folder, vesk_CommonSave.cpp), the profiles with their
// generated world maps and the shared generator (vesk_CommonProfiles.cpp) and the zones with
// their packages (vesk_CommonZones.cpp), the current profile's energy, abilities, items and
// equipped chips (vesk_CommonInventory.cpp).
//
// Contract: free functions over module state of static storage (the save data, one pair of
// generators per profile slot, the shared generator, the text-save and cheat-room flags, the zone
// list), called on the main thread only. The save file is outside data: load_save_data reads it
// whole, checks it (counts within the capacities, indices within their arrays, no negative
// energy, capacity, counts or levels, item uids, level files, generator states, abilities the
// parameter database has added) and mends what it cannot use with a warning; a file it cannot use
// at all is set aside under a new name, never overwritten. save_save_data builds the whole text
// in memory and replaces the file in one step (io::replace_file): a failed save leaves the last
// good file as it was and answers false with the reason logged. The current profile and level
// are always inside their arrays after a load; with no profile current_profile answers slot 0
// (the game creates a profile first).
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/math/Random.h"
#include "Vesk/save/vesk_SaveData.h"
#include "Vesk/save/vesk_Zone.h"
#include "Core/app/app_BuildNumber.h"

namespace tarnel::io {
class InputStream;
class OutputStream;
} // namespace tarnel::io

namespace tarnel::vesk::Common {

// ---- Save file

// The save data's version: the build number that writes it, and the oldest one read.
constexpr i32 SaveDataVersion = app::build_number();
constexpr i32 OldestSaveDataVersion = 483;
// Seeds of a new profile's generators.
constexpr u32 MaterialSeed = 0xDEADDEAFu;
constexpr u32 ChipSeed = 0xDEADBABEu;

// Replaces the save data with the save file's (defaults when there is none or it is set aside)
// and restores the profiles' generators. Removes a leftover "<file>.tmp"; a file that does not
// parse, holds no "vesk_SaveData" block or is older than OldestSaveDataVersion is renamed to
// "<file>.bad-YYYYMMDD-HHMMSS" (".1", ".2"... when taken); one newer than SaveDataVersion is
// copied once to "<file>.v<version>" and used as read. True when a save file was read; false
// for a first run (the settings are the defaults).
bool load_save_data();
// Writes the save data; false (the file untouched) while the cheat room is on or when the file
// cannot be replaced, with the reason logged.
bool save_save_data();
// The quit's save: save_save_data, the last try of a save put off. When that is still put off
// (the data folder away), an error in the log and one line on standard error name the folder and
// say that the progress since the last save was not written.
bool save_at_quit();
// Writes the player's settings: the save file as last read or written (or as a save put off
// owes it), with the settings of now (a mission in progress is not written); false as
// save_save_data.
bool save_settings();
// The save data from a stream over the defaults, checked and with the generators restored; false
// (and the defaults) when the stream does not parse, holds no block or is too old.
// name: the document in messages (the save file's path).
bool read_save_data(io::InputStream* in, const char* name = nullptr);
// The save file's text of the save data: version and generator texts set first.
void write_save_data(io::OutputStream* out);

// "savedata.tc" (the binary name only while the text-save flag is off; nothing clears it).
const char* save_file_name();
// The save file's path in the data folder (made when missing); empty when there is no data
// folder the game can write in: then nothing is saved this run (never in the working folder).
// Resolved by load_save_data (or the first save) and kept.
const char* save_file_path();
// Why nothing is saved, or nullptr while saving works: no data folder the game can write in, a
// damaged save that could not be set aside (saving would destroy it), or the last save's write
// refused or failed (until one is written).
const char* save_off_reason();
// Why the last save was put off though saving goes on, or nullptr: the data folder was not there
// (or could not be opened, or its name was a symbolic link to a folder without the game's lock)
// when the game saved. The save is tried again at the next save and at
// the quit, and writes what was put off (the progress of a save put off goes with a settings
// save); nullptr again once one is written, and while save_off_reason gives a reason.
const char* save_pending_reason();
// The name the damaged save was set aside under at this run's load, or nullptr.
const char* set_aside_save_name();
// One warning "<where>: playing without saving, <reason>" when saving is off; nothing otherwise.
void report_save_off(const char* where);
void set_text_save();
bool text_save();
void enable_cheat_room();
bool cheat_room_enabled();

SaveData& save_data();
SaveData::Profile& current_profile();
Settings& settings();
// The generators of profile slot i (0..3; another index answers slot 0's).
Random& material_rng(u32 i);
Random& chip_rng(u32 i);

// Every module state back to its start (the flags included); for the tests.
void reset_state();

// ---- Profiles and world map (current profile)

constexpr u32 LevelFileColumns = 8;
constexpr u32 WorldLevels = 6;

u32 profile_count();
// Appends and initialises a profile; its index, or -1 when all slots are used.
i32 new_profile();
// Profile i to its defaults with the parameter database's abilities at their minimum levels, and
// its generators seeded afresh. An index at or past the count is refused with an error.
void init_profile(u32 i);
bool needs_tutorial();
void clear_needs_tutorial();
// The mission count after counting one more.
i32 add_mission();
// Generates the world from the profile's seed when it has no level.
void ensure_world();
// Six levels in one zone from the seed; the first unlocked and current. Levels that share a cell
// are reported ("!dup") and kept.
void generate_world(i32 seed);
// generate_world's layout alone: the six levels of the seed into the profile, rows shifted to
// start at 0; no check, unlock or log line.
void lay_out_world(SaveData::Profile& p, i32 seed);
// The level file of a world-map column (clamped to 0..7).
const char* level_file_of_column(i32 col);

u32 level_coords(Array<SaveData::Coord>& out);
// The zone of the level at the cell, or -1.
i32 level_at(i32 col, i32 row);
bool level_unlocked_at(i32 col, i32 row);
bool level_is_new_at(i32 col, i32 row);
bool level_complete_at(i32 col, i32 row);
// "demo <zone+1>-<index+1>" into out; false (out unchanged) when no level is there.
bool level_title_at(i32 col, i32 row, CharBuffer<64>& out);
// The level file of the level at the cell, or null when no level is there.
const char* level_file_at(i32 col, i32 row);
void unlock_level_at(i32 col, i32 row);
void clear_level_new_at(i32 col, i32 row);
// The level at the cell won (its "is_complete").
void set_level_complete_at(i32 col, i32 row);
void select_level_at(i32 col, i32 row);
// The current level's file ("" with a warning when the profile has no level).
const char* current_level_file();
SaveData::Coord& current_level_coord(SaveData::Coord& out);
// The next item uid of the profile, or 0 when no uid is left.
i32 next_item_uid();
// The game's shared generator, seeded at its first use.
Random& shared_rng();

// ---- Inventory, energy and abilities (current profile)
//
// Item type ids: chips 1000..1999 (one item each, count = the chip's size), materials 2000 and
// above (one stacked item per type); ids below 1000 stack but are never listed, dumped or
// equipped as chips. Names and sizes come from the fixed item table, first matching row; an id
// not in it is "<unknown>" with size 0. Ability costs come from the parameter database's
// gameplay.player_ability, matched by uid hash. Energy is compared as signed 64-bit, so a negative
// balance pays nothing. Persisted by the next save.

constexpr i32 FirstChipType = 1000;
constexpr i32 FirstMaterialType = 2000;
constexpr u32 InvalidLevel = 0xFFFFFFFFu;

// One entry of list_items and equipped_chips: name points into the item table.
struct ItemEntry {
    i32 type_id = 0;
    i32 uid = 0;
    const char* name = nullptr;
    i32 count = 0;
};

i32 energy();
// Energy += amount, held within the 32-bit range.
void add_energy(i32 amount);
// Pays amount when the energy covers it; a negative amount is refused with a warning.
bool spend_energy(i64 amount);
// The profile's level of the ability; InvalidLevel (reported "lev != InvalidIndex") for a uid
// the profile does not have.
u32 ability_level(const ShortName& uid);
// The parameter database's upgrade count + 1; InvalidLevel (reported) for an unknown uid.
u32 ability_max_level(const ShortName& uid);
bool can_upgrade_ability(const ShortName& uid);
// Pays the next level (the unlock's energy, or the upgrade's materials in order, then its
// energy) and raises the level; false, nothing paid, when it cannot be upgraded.
bool upgrade_ability(const ShortName& uid);

// The item's uid; 0 when the list is full and the type not held, or no uid is left. A chip type
// already held on a full list rewrites that chip's size and answers its uid.
i32 add_item(i32 type_id);
// Takes quantity from the first stack of the material that holds at least that much (the item
// stays at 0); an id below 2000 is refused with a warning.
void consume_material(i32 type_id, u32 quantity);
u32 material_count(i32 type_id);
const char* item_type_name(i32 type_id);
const char* item_name(i32 type_id);
const char* item_name_b(i32 type_id);
u32 chip_size(i32 type_id);
constexpr u32 ListChips = 0x1;
constexpr u32 ListMaterials = 0x2;
// The selected items in item order into out (emptied first); the entry count.
u32 list_items(u32 mask, Array<ItemEntry>& out);
// "inventory (<n>) :", then the chips, then the materials, as plain log prints.
void dump_inventory();
// Item count 0; the equipped list and item_last_uid stay.
void clear_inventory();

i32 chip_capacity();
// Sum of the sizes of the equipped uids' items (uids without an item add nothing).
u32 equipped_size();
bool can_equip_chip(i32 item_uid);
// Appends the uid when it fits the capacity and the equipped list has room (16).
bool equip_chip(i32 item_uid);
void unequip_chip(i32 item_uid);
bool is_chip_equipped(i32 item_uid);
// One entry per equipped uid: its item's type and name (type 0, "<unknown>" without an item);
// count 0. The entry count.
u32 equipped_chips(Array<ItemEntry>& out);

// ---- Zones

// Rebuilds the zone list from the "zone*.tcb" files of the folder (null: the working folder), read
// in byte-wise name order, and logs it. A file that opens but gives no zone (cut short, empty,
// damaged, without its uid or package) is refused by name as a damaged package is: named on the
// main page (the resource cache's refusals) until a listing without that refusal.
void load_zones(const char* folder = nullptr);
// The last zone file the listing refused (its name as listed), or nullptr.
const char* refused_zone_file();
// A level (level_file, for the log) that cannot start because no listed zone has its zone's uid:
// the error line says which file answers for it, and the main page names that file (as a refused
// one, until the next listing) with why. The file is the one the build gives the zone,
// "zone_<uid>.tcb" in the listed folder: it names another zone, it is a folder or cannot be
// opened, or it is missing; a refused one is named already (and, when that file is missing, the
// last refused file is said, whose zone cannot be read).
void refuse_unknown_zone(const ShortName& uid, const char* level_file);
// A level whose zone's package did not load: the error line names the package; when the resource
// cache did not refuse the package itself (no file of that name, its name in the zone file
// damaged), the main page names the zone file with the package it asks for. A zone the list does
// not know is refuse_unknown_zone's.
void refuse_unloaded_package(const ShortName& uid, const char* level_file);
// Makes the zone of that uid the active one: the previous zone's package is unloaded, the new
// one's loaded. An empty uid, or one not in the list, is refused with a warning.
void activate_zone(const ShortName& uid);
u32 zone_count();
const Zone* zone(u32 i);
// The list index of the active zone, -1 for none.
i32 current_zone_index();
const char* tutorial_level_file();
const char* survival_level_file();

// The package calls activate_zone makes (the resource cache's); tests put their own in.
struct PackageOps {
    bool (*load)(const char* name);
    bool (*unload)(const char* name);
};
PackageOps& package_calls();
const PackageOps& default_package_calls();

} // namespace tarnel::vesk::Common
