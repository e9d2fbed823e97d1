// ShaderSet records over any payload, on the null device.
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "fuzz/RecordFuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::stream_record<rhi::ShaderSet>(rhi::ShaderSet::ClassName, u8(rhi::ShaderSet::DataVersion), data, size);
    return 0;
}
