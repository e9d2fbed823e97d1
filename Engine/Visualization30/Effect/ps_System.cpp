// The particle-system base and the "PS-Mem" pool.
#include "Engine/Visualization30/Effect/ps_System.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_SpaceAlloc.h"

namespace tarnel::ps {

namespace {

// Built on the first call, so no other static object has to exist earlier; the four static memory
// functions below all reach this one pool.
mem::SpacePool& system_pool()
{
    static mem::SpacePool p;
    return p;
}

} // namespace

void System::set_active(bool on, u32 time_ms)
{
    if (on) {
        // The time goes in before start(), which begins its run from it. RunningBit is set after
        // start() returns, so the system ends up marked running whatever start() did to flags.
        active_time_ms = time_ms;
        start();
        flags = u8(flags | RunningBit);
    } else {
        flags = u8(flags | StopRequestedBit);
    }
}

void System::bounding_sphere(core::Sphere& out)
{
    out = core::Sphere(world_position(), bounding_radius);
}

void System::bounding_box(AABB& out)
{
    // The box is the cube around the bounding sphere: position (2, 0, 0) with radius 1 gives (1,
    // -1, -1) to (3, 1, 1).
    const Vector3 c = world_position();
    const Vector3 h(bounding_radius, bounding_radius, bounding_radius);
    out.min_pt = c - h;
    out.max_pt = c + h;
}

void System::set_memory_size(u32 bytes)
{
    char grouped[64];
    if (!system_pool().reset("PS-Mem", bytes)) {
        log::error("viz3.ParticleSystem", "failed to take %s bytes for particles\n",
                   core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
        return;
    }
    log::note_verbose("viz3.ParticleSystem", "particle mem-size set to %s\n",
                      core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
}

mem::Allocator* System::memory()
{
    return system_pool().allocator();
}
u32 System::memory_size()
{
    return system_pool().size();
}
void System::release_memory()
{
    system_pool().release();
}

} // namespace tarnel::ps
