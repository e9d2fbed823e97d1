// Fuzz target: "Animation2" records (header and payload as a pool receives them), then every
// node's pose and the dump.
#include "Core/io/io_MemStream.h"
#include "Engine/Animation/ani_Clip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    if (size > 0xFFFFFFFFu)
        return 0;
    io::MemInputStream in(data, u32(size));
    ani2::Clip clip("fuzz");
    if (clip.load(&in)) {
        for (u32 i = 0; i < clip.node_count(); ++i) {
            const ani2::ChannelSet& set = *clip.node_channels(i);
            ani2::ChannelSet::State state;
            set.init_state(&state);
            set.advance(0.25f, &state);
            Vector3 t;
            Quaternion q;
            ani2::Clip::node_translation(&t, set, state, clip.layout());
            ani2::Clip::node_rotation(&q, set, state, clip.layout());
        }
        (void)clip.node_index(clip.node_name(0));
        clip.dump(0);
        clip.dump(1);
    }
    return 0;
}
