// The parameter database's global instance, its start-up, its checks and its guarded list reads.
#include "Vesk/tuning/vesk_ParamDB.h"

#include "Core/base/CArray.h"
#include "Core/da/da_Serializable.h"
#include "Core/log/Log.h"

namespace tarnel::vesk {

// Holds the one database and guards the reads whose index comes from outside it. init_param_db
// fills ParamDB in place and then has check_param_db look over the result. Later, lighting_setup
// and difficulty_level send their index through guarded_index and hand out a record at the
// declared defaults when the list is empty. The checks only log and count, so the game starts with
// whatever was loaded.
Param ParamDB;

namespace {

constexpr const char* kChannel = "vesk";
constexpr const char* kCheckChannel = "vesk_Param";
constexpr u32 kDifficultyCount = 4; // Rookie, Pilot, Veteran, Master

// The element of a list of count to read for index i: i when in range, else 0 with a warning;
// -1 (with a warning) when the list is empty.
i32 guarded_index(i32 i, u32 count, const char* what)
{
    // With a count of 4, index 3 passes, while 4 and -1 both end at element 0. With a count of 0
    // no index passes.
    if (i >= 0 && u32(i) < count)
        return i;
    if (count == 0) {
        log::warning(kChannel, "no %s in the parameter database (asked for %d), using the defaults\n", what, i);
        return -1;
    }
    log::warning(kChannel, "%s %d is not below the %u of the parameter database, using %s 0\n", what, i, count, what);
    return 0;
}

const drp::Lighting& default_lighting()
{
    // Built on the first call, not at program start, because set_defaults() needs the descriptors;
    // it then lives as long as the program, so the returned reference stays valid.
    static const drp::Lighting lighting = [] {
        drp::Lighting l;
        l.set_defaults();
        return l;
    }();
    return lighting;
}

const Param::DifficultyLevel& default_difficulty()
{
    static const Param::DifficultyLevel level = [] {
        Param::DifficultyLevel d;
        d.set_defaults();
        return d;
    }();
    return level;
}

} // namespace

void init_param_db(const char* path)
{
    // Must come before the binding, which loads the file at once: blocks the file leaves out keep
    // these values, and in the other order the defaults would overwrite what was loaded.
    ParamDB.set_defaults();
    da::Serializable<>::bind_file(ParamDB.data_object(), path, "/vesk_Param");
    check_param_db(ParamDB);
}

const drp::Lighting& lighting_setup(i32 i)
{
    const CArray<Param::Lighting, 16>& list = ParamDB.visual.lighting;
    const i32 at = guarded_index(i, list.count(), "lighting set-up");
    // The index is -1 only for an empty list. Otherwise the reference points into ParamDB itself,
    // not to a copy.
    return at >= 0 ? list.data()[at].param : default_lighting();
}

const Param::DifficultyLevel& difficulty_level(i32 d)
{
    const CArray<Param::DifficultyLevel, 4>& list = ParamDB.gameplay.difficulty_level;
    const i32 at = guarded_index(d, list.count(), "difficulty level");
    return at >= 0 ? list.data()[at] : default_difficulty();
}

u32 check_param_db(const Param& param)
{
    u32 problems = 0;
    const u32 levels = param.gameplay.difficulty_level.count();
    if (levels < kDifficultyCount) {
        log::warning(kCheckChannel, "%u difficulty levels, the game has %u\n", levels, kDifficultyCount);
        ++problems;
    }
    if (param.visual.lighting.count() == 0) {
        log::warning(kCheckChannel, "no lighting set-up, the game lights with the defaults\n");
        ++problems;
    }
    const auto& drops = param.gameplay.item_drop;
    for (u32 r = 0; r < drops.count(); ++r) {
        const Param::ItemDrop& row = drops.data()[r];
        // The negated test also skips a NaN probability, along with 0 and negative ones.
        if (!(row.base_probability > 0.0f))
            continue;
        const u32 candidates = row.probability.count();
        f32 weights = 0.0f;
        for (u32 c = 0; c < candidates; ++c)
            weights += row.probability.data()[c].weight;
        // An empty row also sums to 0, so it is told apart first and a row counts as one problem
        // at most. Weights of 2 and -2 reach the second branch.
        if (candidates == 0) {
            log::warning(kCheckChannel, "item_drop[%u] (\"%s\") can drop but has no candidate\n", r,
                         row.entity_type.c_str());
            ++problems;
        } else if (!(weights > 0.0f)) {
            log::warning(kCheckChannel, "item_drop[%u] (\"%s\") can drop but its weights sum to %g\n", r,
                         row.entity_type.c_str(), double(weights));
            ++problems;
        }
    }
    return problems;
}

} // namespace tarnel::vesk
