// libFuzzer target of the Font2 record reader: the input is a record stream as the cache hands it
// to the pool (20-byte record header, then the unpacked payload). Page textures are not loaded,
// so every glyph takes the left-out path; counts, sizes and the name table are what is fuzzed.
#include "Core/io/io_MemStream.h"
#include "Engine/Render2D/r2d_Font.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    tarnel::io::MemInputStream in(data, u32(size));
    tarnel::r2d::FontList list("fuzz");
    if (list.stream_in(&in)) {
        (void)list.find("fuzz.normal");
        list.dump(0);
    }
    list.release();
    return 0;
}
