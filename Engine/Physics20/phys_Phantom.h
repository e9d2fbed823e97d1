// Phantoms: overlap volumes that bodies pass through and that report, once per physics update,
// which collision objects touch them (trigger volumes of the entity parts).
//
// Contract: a phantom made by create waits in a pending list and takes part in the per-update
// pass (calc_all, before the rigid-body pre-step) from the next physics update on; create_for
// makes one that exists in the Bullet world but is never tracked. The pass asks Bullet for the
// contacts of the phantom's ghost (Bullet reports touching and penetrating points only), at most
// 128 a pass; it rebuilds the overlap list (one record per object, in order of first contact)
// and tells the listener: on_leave for objects that left (old list order), on_enter for objects
// that entered, on_contact for every contact point of an entering object. release sends on_leave
// for the whole list at once, takes the phantom out of the world and clears its listener; every
// released phantom (tracked, pending or made by create_for) is deleted by the post-pass at the
// end of the physics update. A collision object that goes away leaves every overlap list and the
// pass in progress without a leave notification. Listeners may create, release and destroy
// during their calls. Main thread only; nothing is locked.
//
// Swept movers: an object given to set_swept has, at every pass, the way it moved since the
// previous pass tested as well (its convex shape swept from the old transform to the new one,
// with its own group and mask): a tracked phantom it passed through without touching it where it
// stands now sees it enter in this pass (one contact at the first touch of the sweep) and leave
// in the next, as if the step had been cut into short ones. A move of more than MaxSweep engine
// units is a jump (a placement), not a flight, and is not swept. Every pass counts itself
// (pass_count) and keeps each mover's way it swept (passed_way), so that queries can follow an
// object that moves after them in a frame: its way over the last pass's step.
#pragma once
#include "Core/base/Array.h"
#include "Engine/Physics20/phys_CollisionObject.h"

class btCollisionShape;

namespace tarnel::phys {

// Receiver of a phantom's notifications; the base versions do nothing.
class PhantomListener {
public:
    virtual ~PhantomListener() = default;
    virtual void on_enter(CollisionObject* other) { (void)other; }
    virtual void on_contact(CollisionObject* other, Vector3 point, Vector3 normal, float distance)
    {
        (void)other, (void)point, (void)normal, (void)distance;
    }
    virtual void on_leave(CollisionObject* other) { (void)other; }
};

// One object touching a phantom in its last pass: its contacts are entries first .. first + count
// - 1 of the phantom's contact arrays (points and distances in engine units, unit normals from
// the object towards the phantom).
struct PhantomOverlap {
    const btCollisionObject* object = nullptr;
    u32 first = 0;
    u32 count = 0;
};

class Phantom final : public CollisionObject {
public:
    enum Flag : u8 { owns_shape = 0x01, dirty = 0x02 };
    static constexpr u32 MaxHits = 128;
    static constexpr float MaxSweep = 100.0f;

    // A tracked phantom for the shape, or for a copy scaled by 1 + margin when the margin is above
    // 1e-6 (only primitives can be copied: a hull, mesh or compound is used unscaled, with a
    // warning). Filter 0 / 0 until set_filter. Null when the world is not started or there is no
    // shape.
    static Phantom* create(CollisionShape* shape, float margin);
    // An untracked phantom with that filter, not owning the shape.
    static Phantom* create_for(CollisionShape* shape, u32 group, u32 mask);
    static void set_listener(Phantom* phantom, PhantomListener* listener);
    static u32 overlap_count(const Phantom* phantom);
    static void release(Phantom* phantom);
    static void clear_dirty(Phantom* phantom);

    // The per-update pass, the post-pass and the forgetting of a destroyed object.
    static void calc_all();
    static void post_all();
    static void forget_object(const btCollisionObject* object);
    // Adds the object to the swept movers (its transform now is where the first sweep starts) or
    // takes it out; false, with a warning, for an object whose shape is not convex.
    static bool set_swept(CollisionObject* object, bool on);
    static bool is_swept(const CollisionObject* object);
    static u32 swept_count();
    // Mover i (below swept_count) and how far it has moved since the last pass, in engine units
    // (what the next pass will sweep), for queries that follow a mover's way, such as shots.
    static CollisionObject* swept_object(u32 i);
    static Vector3 swept_way(u32 i);
    // Mover i's way from the pass before the last one to the last one, in engine units: zero for
    // a jump, for a mover added since the pass before and for i not below swept_count.
    static Vector3 passed_way(u32 i);
    // How many passes calc_all has made since the process started.
    static u32 pass_count();
    // swept_count, with pass_count written to passes: the two reads of a shot's every update.
    static u32 swept_count(u32& passes);
    // Registers "phys'phantom.total-count" and "phys'phantom.active-count" once.
    static void register_counters_phantom();
    // Deletes every released phantom still waiting and forgets the lists (the world's stop).
    static void shutdown_all();
    // Sizes of the three lists, for the world and tests.
    static u32 active_count();
    static u32 pending_count();
    static u32 released_count();

    ~Phantom() override;

    PhantomListener* listener() const { return _listener; }
    u8 flags() const { return _flags; }
    btCollisionShape* bt_shape() const { return _bt_shape; }
    // The engine shape the ghost carries (the phantom's own copy when it owns one).
    CollisionShape* phantom_shape() const { return _shape; }
    const PhantomOverlap& overlap(u32 i) const { return _overlaps[i]; }
    const Vector3& contact_point(u32 i) const { return _points[i]; }
    const Vector3& contact_normal(u32 i) const { return _normals[i]; }
    float contact_distance(u32 i) const { return _distances[i]; }
    bool is_tracked() const { return _tracked; }

private:
    Phantom(CollisionShape* shape, bool owns, u32 group, u32 mask, bool tracked);
    void calc();
    // Index of the record of an object, or -1.
    i32 find_record(const btCollisionObject* object) const;
    void clear_overlaps();

    PhantomListener* _listener = nullptr;
    btCollisionShape* _bt_shape = nullptr;
    Array<PhantomOverlap> _overlaps;
    Array<Vector3> _points;
    Array<Vector3> _normals;
    Array<float> _distances;
    u8 _flags = 0;
    bool _tracked = false;
    bool _queued = false; // in the release list
};

} // namespace tarnel::phys
