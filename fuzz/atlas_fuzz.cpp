// TextureAtlas3 records over any payload, on the null device.
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::stream_record<rhi::TextureAtlas>(rhi::TextureAtlas::ClassName, u8(rhi::TextureAtlas3Version), data, size);
    return 0;
}
