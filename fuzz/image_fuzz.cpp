// The image readers over any bytes (the type detection picks the reader).
#include "Core/io/io_MemStream.h"
#include "Engine/Utility/Image/Image32.h"
#include "fuzz/FuzzSupport.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    io::MemInputStream in(data, u32(size));
    img::Image32 image;
    image.load(&in);
    return 0;
}
