// Profiles: creation, the checks of read profiles, the generated world map and its queries, and
// the game's shared generator.
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_CommonState.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <climits>
#include <cstring>

namespace tarnel::vesk::Common {

namespace {

using detail::state;

// Indexed by world-map column: the first three columns have a file each, and columns 3 to 7 share
// one.
constexpr const char* LevelFiles[LevelFileColumns] = {
    "level/level--t2-demo-1.tc",          "level/level--t2-demo-2.tc",          "level/level--t2-demo-3.tc",
    "level/level--t2-demo-impossible.tc", "level/level--t2-demo-impossible.tc", "level/level--t2-demo-impossible.tc",
    "level/level--t2-demo-impossible.tc", "level/level--t2-demo-impossible.tc",
};

Random g_shared;
// True means that the next shared_rng call must seed the generator before handing it out.
bool g_shared_reseed = true;

SaveData::Profile& profile()
{
    return current_profile();
}

// The first level of the current profile on the cell, or null.
SaveData::Level* level_on(i32 col, i32 row)
{
    SaveData::Profile& p = profile();
    // When two levels share a cell the earlier one wins, so the queries and setters that go by
    // cell never reach the later one.
    for (SaveData::Level& l : p.level)
        if (l.coord.col == col && l.coord.row == row)
            return &l;
    return nullptr;
}

void mend_int(i32& value, i32 to, u32 profile_i, const char* what)
{
    // The warning comes before the assignment so that it shows the value that was refused.
    log::warning("vesk", "save data: profile %u %s = %d, using %d\n", profile_i, what, value, to);
    value = to;
}

void not_negative(i32& value, u32 profile_i, const char* what)
{
    if (value < 0)
        mend_int(value, 0, profile_i, what);
}

// A level file the game may open: relative, under "level/", a ".tc" file, never climbing out.
bool usable_level_file(const char* path)
{
    const size_t n = std::strlen(path);
    // The length test has to come first: it guarantees that path + n - 3 lies inside the text. It
    // also asks for at least one character between the 6 of "level/" and the 3 of ".tc", so
    // "level/a.tc" passes and "level/.tc" does not.
    return n > 9 && std::strncmp(path, "level/", 6) == 0 && std::strcmp(path + n - 3, ".tc") == 0 &&
           std::strstr(path, "..") == nullptr && std::strchr(path, '\\') == nullptr;
}

void check_profile(SaveData::Profile& p, u32 i)
{
    // Index 0 is accepted even with no levels, the state of a profile whose world is not generated
    // yet. With six levels, 5 is kept and 6 becomes 0.
    if (p.cur_level_i < 0 || (u32(p.cur_level_i) >= p.level.count() && p.cur_level_i != 0))
        mend_int(p.cur_level_i, 0, i, "cur_level_i");
    not_negative(p.energy, i, "energy");
    not_negative(p.chip_capacity, i, "chip_capacity");
    for (SaveData::Ability& a : p.ability)
        not_negative(a.cur_level, i, "ability cur_level");
    // next_item_uid hands out item_last_uid + 1, so the stored value must not be below any uid in
    // use. If it says 3 while an item has uid 7, it is raised to 7 and the next item gets 8.
    i32 highest_uid = 0;
    for (SaveData::Item& it : p.item) {
        not_negative(it.count, i, "item count");
        if (it.uid > highest_uid)
            highest_uid = it.uid;
    }
    not_negative(p.item_last_uid, i, "item_last_uid");
    if (p.item_last_uid < highest_uid)
        mend_int(p.item_last_uid, highest_uid, i, "item_last_uid");
    for (SaveData::Level& l : p.level) {
        if (usable_level_file(l.config.c_str()))
            continue;
        // The column is clamped in the lookup, so even a damaged coordinate gives a file from the
        // table.
        const char* file = level_file_of_column(l.coord.col);
        log::warning("vesk", "save data: profile %u level (%d, %d) names the level file \"%s\", using \"%s\"\n", i,
                     l.coord.col, l.coord.row, l.config.c_str(), file);
        l.config = file;
    }
    // Abilities the parameter database has added since the profile was saved.
    const auto& known = ParamDB.gameplay.player_ability;
    // Abilities the database no longer has stay in the profile. New ones go at the end, so the
    // profile's order can differ from the database's; match the two by uid, not by index.
    for (const Param::PlayerAbility& pa : known) {
        if (pa.uid.is_empty())
            continue;
        bool present = false;
        for (const SaveData::Ability& a : p.ability)
            present = present || a.uid == pa.uid;
        // Once the ability list is full, further new abilities are left out without a message.
        if (present || p.ability.is_full())
            continue;
        p.ability.set_count(p.ability.count() + 1);
        SaveData::Ability& added = *p.ability.back();
        added.uid = pa.uid;
        added.cur_level = pa.min_level > 0 ? pa.min_level : 0;
    }
}

} // namespace

namespace detail {

// Covers every profile, not just the current one, so a later switch of profile finds its values
// already mended.
void check_loaded(SaveData& save)
{
    // Index 0 is let through with an empty profile list, which is how a save without profiles
    // looks.
    if (save.cur_profile_i < 0 || (u32(save.cur_profile_i) >= save.profile.count() && save.cur_profile_i != 0)) {
        log::warning("vesk", "save data: cur_profile_i = %d of %u profiles, using 0\n", save.cur_profile_i,
                     save.profile.count());
        save.cur_profile_i = 0;
    }
    for (u32 i = 0; i < save.profile.count(); ++i)
        check_profile(save.profile[i], i);
}

void reset_shared_rng()
{
    g_shared = Random();
    g_shared_reseed = true;
}

} // namespace detail

u32 profile_count()
{
    return state().save.profile.count();
}

i32 new_profile()
{
    auto& profiles = state().save.profile;
    if (profiles.is_full())
        return -1;
    const u32 i = profiles.count();
    // The count must grow before init_profile runs, because that call refuses an index at or past
    // the count. The new profile is not made the current one here.
    profiles.set_count(i + 1);
    init_profile(i);
    return i32(i);
}

void init_profile(u32 i)
{
    auto& profiles = state().save.profile;
    if (i >= profiles.count()) {
        log::error("vesk", "profile %u of %u, ignoring init_profile\n", i, profiles.count());
        return;
    }
    SaveData::Profile& p = profiles[i];
    // The defaults go in first; the ability list and its levels are then filled over them.
    da::TypeOf<SaveData::Profile>::get().set_defaults(&p);
    const auto& known = ParamDB.gameplay.player_ability;
    // Abilities beyond MaxAbilities are dropped rather than written past the end of the list.
    p.ability.set_count(known.count() < SaveData::MaxAbilities ? known.count() : SaveData::MaxAbilities);
    for (u32 k = 0; k < p.ability.count(); ++k) {
        p.ability[k].uid = known[k].uid;
        p.ability[k].cur_level = known[k].min_level;
    }
    // Both seeds are constants, so each newly initialised profile starts with the same material
    // and chip sequences.
    material_rng(i).seed(MaterialSeed);
    chip_rng(i).seed(ChipSeed);
}

bool needs_tutorial()
{
    return profile().needs_tutorial;
}
void clear_needs_tutorial()
{
    profile().needs_tutorial = false;
}

i32 add_mission()
{
    i32& count = profile().stat.mission_count;
    // The count stops at INT_MAX, and from then on the same number is returned.
    if (count < INT_MAX)
        ++count;
    return count;
}

void ensure_world()
{
    // A world that has levels is left alone, and with it what the player has unlocked and
    // completed.
    if (profile().level.count() == 0)
        generate_world(profile().level_rnd_seed);
}

const char* level_file_of_column(i32 col)
{
    return LevelFiles[col < 0 ? 0 : col > 7 ? 7 : col];
}

// Walks from cell (0, 0), placing a level and then stepping one column on or one row up or down.
// The generator is local, so a seed gives the same layout whatever else has drawn numbers, and the
// shared and profile generators don't move. Adding, removing or reordering a draw changes the
// world of every seed.
void lay_out_world(SaveData::Profile& p, i32 seed)
{
    Random rng;
    rng.seed(u32(seed));
    p.level.set_count(WorldLevels);
    i32 col = 0;
    i32 row = 0;
    // These start values lie outside any row the walk can reach, so the first level's row 0
    // replaces both.
    i32 lowest = 10000;
    i32 highest = -10000;
    // The number of column steps allowed before a row step is due; it is refilled after each one.
    i32 budget = 2;
    const da::Type& level_type = da::TypeOf<SaveData::Level>::get();
    for (u32 i = 0; i < WorldLevels; ++i) {
        SaveData::Level& l = p.level[i];
        // Defaults have to be applied before the fields below are set, or they would overwrite
        // them.
        level_type.apply_defaults(&l);
        l.zone = 0;
        l.index = i32(i);
        l.is_first = i == 0;
        l.is_last = i == WorldLevels - 1;
        // The file follows the column, so it is chosen before the walk moves on.
        l.config = level_file_of_column(col);
        l.coord.col = col;
        l.coord.row = row;
        lowest = row < lowest ? row : lowest;
        highest = row > highest ? row : highest;
        // The step after the last level is drawn too: it only uses up numbers.
        if (budget >= 1 && !rng.chance(0.3f)) {
            // With the budget at 2, two column steps can follow each other (2, 1, 0); the next
            // step then skips the draw and goes to the row part. The five steps between six levels
            // can therefore hold at most four column steps, so no level lies beyond column 4.
            ++col;
            --budget;
            continue;
        }
        if (highest - lowest >= 6)
            ++col;
        else
            row += rng.chance(0.5f) ? 1 : -1;
        budget = 2;
    }
    // Rows can go negative during the walk, and the lowest is known only at its end. Rows 0, -1,
    // -2 have a lowest of -2 and become 2, 1, 0.
    for (SaveData::Level& l : p.level)
        l.coord.row -= lowest;
}

void generate_world(i32 seed)
{
    SaveData::Profile& p = profile();
    lay_out_world(p, seed);
    // Each level is compared with all the others, so two levels on one cell are reported twice,
    // once for each. The profile is printed before the assertion so that the layout is already in
    // the log.
    for (u32 i = 0; i < p.level.count(); ++i) {
        bool dup = false;
        for (u32 j = 0; j < p.level.count() && !dup; ++j)
            dup =
                j != i && p.level[j].coord.col == p.level[i].coord.col && p.level[j].coord.row == p.level[i].coord.row;
        if (dup) {
            da::TypeOf<SaveData::Profile>::get().print(&p, 0);
            TARNEL_ASSERT(!dup);
        }
    }
    // An index chosen in an earlier world means nothing in this one, so it goes back to the first
    // level.
    p.cur_level_i = 0;
    unlock_level_at(p.level[0].coord.col, p.level[0].coord.row);
    log::print("world-seed = %i\n", seed);
}

u32 level_coords(Array<SaveData::Coord>& out)
{
    const SaveData::Profile& p = profile();
    // Entries keep the order of the profile's levels, so entry i is the cell of level i.
    if (!out.resize(p.level.count()))
        return 0;
    for (u32 i = 0; i < p.level.count(); ++i)
        out[i] = p.level[i].coord;
    return p.level.count();
}

i32 level_at(i32 col, i32 row)
{
    const SaveData::Level* l = level_on(col, row);
    // The answer is a zone number and not a level index, so 0 is a valid find and only -1 means an
    // empty cell.
    return l ? l->zone : -1;
}

bool level_unlocked_at(i32 col, i32 row)
{
    const SaveData::Level* l = level_on(col, row);
    return l && l->is_unlocked;
}

bool level_is_new_at(i32 col, i32 row)
{
    const SaveData::Level* l = level_on(col, row);
    return l && l->is_new;
}

bool level_title_at(i32 col, i32 row, CharBuffer<64>& out)
{
    const SaveData::Level* l = level_on(col, row);
    if (!l)
        return false;
    // Widening before the + 1 keeps the largest stored number from overflowing. Zone 0 and index 0
    // give "demo 1-1".
    out.format("demo %lld-%lld", static_cast<long long>(l->zone) + 1, static_cast<long long>(l->index) + 1);
    return true;
}

const char* level_file_at(i32 col, i32 row)
{
    const SaveData::Level* l = level_on(col, row);
    // The pointer leads into the level's own text, so generating the world again changes what it
    // shows.
    return l ? l->config.c_str() : nullptr;
}

bool level_complete_at(i32 col, i32 row)
{
    const SaveData::Level* l = level_on(col, row);
    return l && l->is_complete;
}

void set_level_complete_at(i32 col, i32 row)
{
    if (SaveData::Level* l = level_on(col, row))
        l->is_complete = true;
}

void unlock_level_at(i32 col, i32 row)
{
    if (SaveData::Level* l = level_on(col, row))
        l->is_unlocked = true;
}

void clear_level_new_at(i32 col, i32 row)
{
    if (SaveData::Level* l = level_on(col, row))
        l->is_new = false;
}

void select_level_at(i32 col, i32 row)
{
    // The pointer found lies in the same level array, so the subtraction gives its index. A cell
    // without a level leaves the selection as it was.
    if (SaveData::Level* l = level_on(col, row))
        profile().cur_level_i = i32(l - profile().level.data());
}

const char* current_level_file()
{
    const SaveData::Profile& p = profile();
    // Index 0 is a legal value with no levels at all, so the count must be tested before the array
    // is read.
    if (p.cur_level_i < 0 || u32(p.cur_level_i) >= p.level.count()) {
        log::warning("vesk", "the profile has no level %d (%u levels)\n", p.cur_level_i, p.level.count());
        return "";
    }
    return p.level[u32(p.cur_level_i)].config.c_str();
}

SaveData::Coord& current_level_coord(SaveData::Coord& out)
{
    const SaveData::Profile& p = profile();
    // The same bounds test as in current_level_file, but without a warning: a profile without a
    // level gives a default coordinate.
    if (p.cur_level_i >= 0 && u32(p.cur_level_i) < p.level.count())
        out = p.level[u32(p.cur_level_i)].coord;
    else
        out = SaveData::Coord{};
    return out;
}

i32 next_item_uid()
{
    // A reference into the profile, so the increment below is kept with the save data. A negative
    // value is treated as 0, which makes 1 the first uid and leaves 0 free to mean that there is
    // none.
    i32& last = profile().item_last_uid;
    if (last < 0)
        last = 0;
    // Tested before the increment, which would overflow at INT_MAX. Uids are not reused, so from
    // here on the profile gets no new ones.
    if (last == INT_MAX) {
        log::warning("vesk", "the profile has handed out every item uid\n");
        return 0;
    }
    return ++last;
}

Random& shared_rng()
{
    // The seed is fixed, so the sequence is the same after each start or reset.
    if (g_shared_reseed) {
        g_shared.seed(0x55AABBBBu);
        g_shared_reseed = false;
    }
    return g_shared;
}

} // namespace tarnel::vesk::Common
