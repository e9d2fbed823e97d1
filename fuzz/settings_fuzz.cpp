// Fuzz target: the player's settings as the save file carries them, in any configuration format
// the front detects. The input is read over the defaults; the read has already mended every
// number (the check finds nothing more), and the settings survive the text round trip. Seeds:
// the default settings text and binary forms (fuzz_vesk_data_seeds) and fuzz/corpus/settings/.
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Settings.h"
#include "fuzz/VeskDataFuzz.h"

#include <cstddef>
#include <cstdint>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    vesk::Settings settings;
    settings.defaults();
    io::MemInputStream in(data, u32(size));
    if (!settings.load_from_stream(&in))
        return 0;
    if (settings.sanitize() != 0)
        __builtin_trap();
    vesk::Settings back;
    back.defaults();
    fuzz::same_after_round_trip(settings, back);
    return 0;
}
