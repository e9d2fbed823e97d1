// Fuzz target: "A2CS" channel-set chunks, then a state played over what was read.
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_ChannelSet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    io::MemInputStream in(data, u32(size));
    ani2::ChannelSet set;
    if (set.read(&in)) {
        ani2::ChannelSet::State state;
        set.init_state(&state);
        set.advance(0.5f, &state);
        set.advance(100.0f, &state);
        for (u32 i = 0; i <= set.channel_count(); ++i)
            (void)set.value(&state, i);
    }
    return 0;
}
