// quarn::CollisionRequests: deferred convex sweep tests. Gameplay objects queue requests of their
// own and read the answer a few frames later; the mission runs a bounded number of queued sweeps
// once per frame, oldest first.
//
// Contract: one static object, reached through quarn::collision_requests(); main thread only, no
// locks. A request belongs to its caller and must stay alive while queued (cancel it before
// reusing or destroying it); a finished request may be submitted again. A request already queued
// is refused on a second submit (reported, queued once). A request without an object sweeps the
// shared probe (a unit sphere in group "dead", parked at (0, -1000, 0) between uses), made on
// first need; the application releases it at its end, before the physics world stops. Sweeps
// need the physics world started: without it a processed request is done and has no hit.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Engine/Physics20/phys_World.h"

namespace tarnel::phys {
class CollisionObject;
class CollisionShape;
} // namespace tarnel::phys

namespace tarnel::quarn {

class CollisionRequests {
public:
    struct Request {
        // The object whose shape is swept; null for the shared probe (submit fills it in).
        phys::CollisionObject* object = nullptr;
        phys::SweepQuery query;
        phys::SweepResult result;
        // Set by process, cleared by submit.
        bool done = false;
        // The sweep's answer, valid once done is set.
        bool hit = false;
    };

    CollisionRequests() = default;
    ~CollisionRequests();
    CollisionRequests(const CollisionRequests&) = delete;
    CollisionRequests& operator=(const CollisionRequests&) = delete;

    void submit(Request* request);
    // Removes a queued request, keeping the order of the others; nothing for one not queued.
    void cancel(Request* request);
    // Runs at most count queued requests in submission order.
    void process(u32 count);

    u32 queued_count() const { return _Request.count(); }
    bool is_queued(const Request* request) const;
    phys::CollisionObject* probe_object() const { return _probe_object; }
    // Destroys the shared probe (application end, while the physics world runs); a later
    // submit without an object makes it again.
    void release_probe();

private:
    bool ensure_probe();

    Array<Request*> _Request;
    phys::CollisionShape* _probe_shape = nullptr;
    phys::CollisionObject* _probe_object = nullptr;
};

CollisionRequests& collision_requests();

} // namespace tarnel::quarn
