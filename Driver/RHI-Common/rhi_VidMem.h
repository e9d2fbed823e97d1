// "VidMem": the named allocator of CPU memory that belongs to GPU resources (const-buffer ring
// and shadow copies, kept shader code, mapped texture copies, shader binaries of the cache).
//
// Contract: vid_mem creates a standard heap allocator named "VidMem" on its first call, enters
// it once in the allocator report list and answers the same object for the rest of the process;
// it is never destroyed. It measures CPU memory only. Charges go through the locked allocator
// entry points, so any thread may charge; the first call is made on the main thread.
#pragma once

namespace tarnel::mem {
class Allocator;
}

namespace tarnel::rhi {

mem::Allocator* vid_mem();
// True once vid_mem was first called.
bool vid_mem_created();

} // namespace tarnel::rhi
