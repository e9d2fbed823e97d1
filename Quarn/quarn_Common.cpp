// The deferred collision-test requests.
#include "Quarn/quarn_Common.h"

#include "Core/da/da_TagSet.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"

namespace tarnel::quarn {

namespace {
constexpr const char* RequestChannel = "quarn.CollisionRequests";
}

// The body does nothing on purpose: the object is a function-local static destroyed at process
// exit, so release_probe has to be called explicitly while the physics world still runs.
CollisionRequests::~CollisionRequests()
{
    // At exit the physics world is gone: the probe was released by the application, or it is
    // left to the process end with the world it belonged to.
}

CollisionRequests& collision_requests()
{
    static CollisionRequests requests;
    return requests;
}

bool CollisionRequests::is_queued(const Request* request) const
{
    for (const Request* r : _Request)
        if (r == request)
            return true;
    return false;
}

bool CollisionRequests::ensure_probe()
{
    if (_probe_object != nullptr)
        return true;
    // Shape and object are tested separately: if only the object fails to be created, the shape is
    // kept and the next submit tries the object alone.
    if (_probe_shape == nullptr)
        _probe_shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(1.0f, 1.0f, 1.0f));
    if (_probe_shape == nullptr)
        return false;
    _probe_object = phys::CollisionObject::create(_probe_shape, da::TagSet::parse("CollisionGroup", "dead"), 0);
    return _probe_object != nullptr;
}

void CollisionRequests::release_probe()
{
    // The object goes before the shape it was created with. Both pointers are cleared, which is
    // what lets ensure_probe build the pair again.
    phys::CollisionObject::destroy(_probe_object);
    _probe_object = nullptr;
    delete _probe_shape;
    _probe_shape = nullptr;
}

void CollisionRequests::submit(Request* request)
{
    if (request == nullptr)
        return;
    // Checked before any field is written, so a refused second submit leaves the queued request as
    // it was.
    if (is_queued(request)) {
        core::report_assertion("r == _Request.end()", "", "quarn_Common", __LINE__, false);
        log::error(RequestChannel, "collision request already queued, ignoring the second submit\n");
        return;
    }
    if (request->object == nullptr) {
        if (ensure_probe()) {
            _probe_object->set_position(0.0f, -1000.0f, 0.0f);
            request->object = _probe_object;
        }
    }
    request->done = false;
    if (_Request.push_back(request, 32) < 0)
        log::error(RequestChannel, "out of memory for a collision request, dropping it\n");
}

void CollisionRequests::cancel(Request* request)
{
    for (u32 i = 0; i < _Request.count(); ++i)
        if (_Request[i] == request) {
            // One erase is enough, because submit never lets the same pointer in twice.
            _Request.erase(i, 1u);
            return;
        }
}

void CollisionRequests::process(u32 count)
{
    // With 10 requests queued and a count of 4, the first 4 run and 6 wait for the next call.
    const u32 n = count < _Request.count() ? count : _Request.count();
    if (n == 0)
        return;
    phys::World* world = phys::world();
    const bool started = world->is_started();
    for (u32 i = 0; i < n; ++i) {
        Request& r = *_Request[i];
        r.result = phys::SweepResult();
        r.hit = started && r.object != nullptr && world->convex_sweep(*r.object, r.query, r.result);
        r.done = true;
    }
    // Erased in one go after the loop, so the indices above stay valid.
    _Request.erase(0u, n);
}

} // namespace tarnel::quarn
