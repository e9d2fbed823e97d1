// Texture3 records over any payload, on the null device.
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::stream_record<rhi::Texture3>(rhi::Texture3::ClassName, u8(rhi::Texture3Version), data, size);
    return 0;
}
