// ps::System: the base of the class-based particle systems, a scene node of its own class made by
// the creator its class registered with ps::Manager and configured by a sub-class's settings; and
// the systems' particle memory "PS-Mem".
//
// Contract: a system is running (flags bit 0) from set_active(true, ms) until it stops itself or
// was asked to stop (set_active(false, ..) sets bit 1, which the class honours at its next update)
// and alive while it has particles to show. Every class answers alive, load_settings (the keys it
// reads from the "/particle_system" node of a configuration tree), restart (back to the start,
// inactive), release (gives up what it shows, inactive) and start (begins a run of the stored time
// in milliseconds). Its bounds are a sphere of the bounding radius (1 by default) around its
// position. set_memory_size replaces the pool (a block of "StdMem") and logs the size at the
// highest verbosity. Main thread only.
#pragma once
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::da {
class Tree;
}
namespace tarnel::mem {
class Allocator;
}

namespace tarnel::ps {

class System : public viz3::Node3D {
public:
    static constexpr u8 RunningBit = 1;
    static constexpr u8 StopRequestedBit = 2;
    static constexpr u8 AnimationEnabledBit = 1;

    System() = default;
    ~System() override = default;

    virtual bool alive() const = 0;
    virtual void load_settings(const da::Tree& tree) = 0;
    virtual void restart() = 0;
    virtual void release() = 0;
    virtual void start() = 0;

    // On: stores the time, starts the system and marks it running; off: asks it to stop.
    void set_active(bool on, u32 time_ms);
    bool is_running() const { return (flags & RunningBit) != 0; }
    bool stop_requested() const { return (flags & StopRequestedBit) != 0; }

    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;

    // The particle pool of all systems; 0 bytes leaves none.
    static void set_memory_size(u32 bytes);
    static mem::Allocator* memory();
    static u32 memory_size();
    static void release_memory();

    u32 class_hash = 0;
    u32 subclass_hash = 0;
    u8 flags = 0;
    u8 animation_flags = 0;
    float animation_fps = 0.0f;
    bool particle_lighting = false;
    float bounding_radius = 1.0f;
    float opacity = 1.0f; // stored unclamped; classes apply it to what they draw
    u32 active_time_ms = 0;
};

} // namespace tarnel::ps
