// Fuzz target: zone files in any configuration format the front detects, read as the zone list
// reads them. A zone taken keeps names of at most 27 characters, neither of them empty, and
// survives the text round trip; a zone refused has a reason and is left at its defaults. Seeds:
// text zones (fuzz/corpus/zone/) and binary ones (fuzz_vesk_data_seeds).
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Zone.h"
#include "fuzz/VeskDataFuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    vesk::Zone zone;
    zone.defaults();
    io::MemInputStream in(data, u32(size));
    const char* refused = nullptr;
    if (!vesk::read_zone(zone, &in, "zone_fuzz.tcb", &refused)) {
        if (refused == nullptr || !zone.uid.is_empty() || !zone.main_package.is_empty())
            __builtin_trap();
        return 0;
    }
    if (refused != nullptr || zone.uid.is_empty() || zone.main_package.is_empty())
        __builtin_trap();
    if (std::strlen(zone.uid.c_str()) > 27 || std::strlen(zone.main_package.c_str()) > 27)
        __builtin_trap();
    vesk::Zone back;
    back.defaults();
    fuzz::same_after_round_trip(zone, back);
    return 0;
}
