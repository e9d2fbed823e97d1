// Fuzz target: save files in any configuration format the front detects. An accepted file is read
// and checked as the game's load does, saved to text, and the text read again: it must be
// accepted and save to the same text. Seeds: fuzz_savedata_seeds (the save file's writer).
#include "Core/io/io_MemStream.h"
#include "Vesk/save/vesk_Common.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    if (!vesk::Common::read_save_data(&in))
        return 0;
    const vesk::SaveData& save = vesk::Common::save_data();
    if (save.profile.count() > vesk::SaveData::MaxProfiles || save.cur_profile_i < 0 ||
        (save.profile.count() > 0 && u32(save.cur_profile_i) >= save.profile.count()))
        __builtin_trap();
    io::MemOutputStream first;
    vesk::Common::write_save_data(&first);
    io::MemInputStream again(first.data(), first.size());
    if (!vesk::Common::read_save_data(&again))
        __builtin_trap();
    io::MemOutputStream second;
    vesk::Common::write_save_data(&second);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        __builtin_trap();
    return 0;
}
