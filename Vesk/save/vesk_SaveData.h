// vesk::SaveData "vesk_SaveData": everything the game keeps between runs: the player's settings
// and up to four profiles, each with its abilities, its generated world map of levels, its
// counters, inventory, equipped chips and the texts of its two random generators' states.
//
// Contract: plain fixed-size data with one member list per type on the reflection machinery
// (Core/da/da_Reflect.h): loading, saving, the text form, paths, data objects, accessors and
// bound properties come from there. Nothing owns memory; arrays hold their elements in place.
// defaults() gives every member its declared default, every slot of every array included, and
// leaves every count 0, so an element that comes into use by raising a count starts from its
// defaults. A read resets each array element to its declared defaults before reading its block,
// keeps at most the capacity of elements and ignores blocks of other names. The save file's
// reader then runs Common's checks (vesk_Common.h); the types themselves check nothing.
// register_save_data_types() offers the factories after the settings' ("level" stays the tuning
// database's, registered earlier). Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/da/da_Reflect.h"
#include "Vesk/save/vesk_Settings.h"

namespace tarnel::vesk {

struct SaveData : da::Serializable<SaveData> {
    static constexpr u32 MaxProfiles = 4;
    static constexpr u32 MaxAbilities = 8;
    static constexpr u32 MaxLevels = 16;
    static constexpr u32 MaxEquippedChips = 16;
    static constexpr u32 MaxItems = 64;

    struct ability {
        TARNEL_REFLECT(ability, "ability", "ability");
        ShortName uid;
        i32 cur_level = 0;
    };

    // A cell of the world map.
    struct coord {
        TARNEL_REFLECT(coord, "coord", "coord");
        i32 col = 0;
        i32 row = 0;
    };

    struct level {
        TARNEL_REFLECT(level, "level", "level");
        i32 zone = 0;
        i32 index = 0;
        CharBuffer<256> config;
        bool is_first = false;
        bool is_last = false;
        bool is_unlocked = false;
        bool is_new = false;
        bool is_complete = false;
        struct coord coord;
    };

    struct stat {
        TARNEL_REFLECT(stat, "stat", "stat");
        i32 mission_count = 0;
    };

    struct equipped_chip {
        TARNEL_REFLECT(equipped_chip, "equipped_chip", "equipped_chip");
        i32 item_uid = 0;
    };

    struct item {
        TARNEL_REFLECT(item, "item", "item");
        i32 type_id = 0;
        i32 uid = 0;
        i32 count = 0;
    };

    struct profile {
        TARNEL_REFLECT(profile, "profile", "profile");
        core::WideBuffer<128> name;
        i32 char_i = 0;
        i32 cur_level_i = 0;
        bool needs_tutorial = false;
        i32 level_rnd_seed = 0;
        i32 energy = 0;
        CharBuffer<64> mat_rng_state;
        CharBuffer<64> chip_rng_state;
        i32 chip_capacity = 0;
        i32 item_last_uid = 0;
        CArray<struct ability, MaxAbilities> ability;
        CArray<struct level, MaxLevels> level;
        struct stat stat;
        CArray<struct equipped_chip, MaxEquippedChips> equipped_chip;
        CArray<struct item, MaxItems> item;
    };

    // The members hide the types of the same names: these spell the types.
    using Profile = struct profile;
    using Ability = struct ability;
    using Level = struct level;
    using Coord = struct coord;
    using Stat = struct stat;
    using EquippedChip = struct equipped_chip;
    using Item = struct item;

    TARNEL_REFLECT(SaveData, "vesk_SaveData", "vesk_SaveData");

    // Every declared default in every slot; every count 0.
    void defaults() { set_defaults(); }

    i32 version = 0;
    i32 cur_profile_i = 0;
    Settings settings;
    CArray<struct profile, MaxProfiles> profile;
};

// Offers the save data's factories, in member-list order.
void register_save_data_types();

} // namespace tarnel::vesk
