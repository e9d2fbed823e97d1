// Fuzz target: "A2CH" channel chunks, then a state played over what was read.
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Channel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    io::MemInputStream in(data, u32(size));
    ani2::Channel channel;
    if (channel.read(&in)) {
        ani2::Channel::State state;
        channel.init_state(&state);
        for (int i = 0; i < 8; ++i)
            channel.advance(0.37f, &state);
        channel.advance(-1.0f, &state);
    }
    return 0;
}
