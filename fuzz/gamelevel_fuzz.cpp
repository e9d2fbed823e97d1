// Fuzz target: the game's level files in any configuration format the front detects. The input
// is read over a defaulted level (both parts); a loaded level holds at most 16 material drops,
// each with a finite weight of at least 0, and survives the text round trip. Seeds: text levels
// (fuzz/corpus/gamelevel/) and ones the writer makes (fuzz_vesk_data_seeds).
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Level.h"
#include "fuzz/VeskDataFuzz.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    // Two levels for the whole run (several megabytes each), defaulted for every input.
    static const std::unique_ptr<vesk::Level> level = std::make_unique<vesk::Level>();
    static const std::unique_ptr<vesk::Level> back = std::make_unique<vesk::Level>();
    level->defaults();
    io::MemInputStream in(data, u32(size));
    if (!level->load_from_stream(&in))
        return 0;
    if (level->material_drop.count() > vesk::Level::MaxMaterialDrops)
        __builtin_trap();
    for (u32 i = 0; i < level->material_drop.count(); ++i)
        if (!std::isfinite(level->material_drop[i].weight) || level->material_drop[i].weight < 0.0f)
            __builtin_trap();
    back->defaults();
    fuzz::same_after_round_trip(*level, *back);
    return 0;
}
