/*
 * Creates one named heap allocator on first use and returns that same object from then on.
 */
#include "Driver/RHI-Common/rhi_VidMem.h"

#include "Core/mem/mem_Allocator.h"

namespace tarnel::rhi {
namespace {
bool rhi_vid_mem_created = false;
mem::Allocator* rhi_vid_mem_object = nullptr;
} // namespace

mem::Allocator* vid_mem()
{
    if (!rhi_vid_mem_created) {
        rhi_vid_mem_object = new mem::HeapAllocator("VidMem");
        mem::register_allocator(rhi_vid_mem_object);
        // Set last, after the allocator has been created and registered; vid_mem_created reads
        // this flag without creating anything.
        rhi_vid_mem_created = true;
    }
    return rhi_vid_mem_object;
}

bool vid_mem_created()
{
    return rhi_vid_mem_created;
}

} // namespace tarnel::rhi
