// What a behaviour waits on: the activation trigger (the player close enough in time) and the
// deferred collision probe (one sweep through the world's collision queue).
#pragma once
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Quarn/quarn_Common.h"

namespace tarnel::vesk {

// Wakes once when the player, at its forward speed, would reach the armed position's z within
// the activation time.
class ActivationTrigger {
public:
    ActivationTrigger() = default;
    ~ActivationTrigger() = default;

    void arm(game::Handle entity, f32 activation_time);
    bool check();
    bool fired() const { return _fired; }

private:
    Vector3 _position;
    f32 _activation_time = 1.5f;
    bool _fired = false;
};

// One sweep of the deferred collision queue, reused: submitting again drops the queued one.
class CollisionProbe {
public:
    CollisionProbe() = default;
    ~CollisionProbe() { cancel(); }
    CollisionProbe(const CollisionProbe&) = delete;
    CollisionProbe& operator=(const CollisionProbe&) = delete;

    void submit(const Vector3& from, const Vector3& to, f32 radius);
    void cancel();
    bool ready() const;
    Vector3 result_position() const;

    quarn::CollisionRequests::Request request;

private:
    Vector3 _end;
    bool _configured = false;
    bool _submitted = false;
};

} // namespace tarnel::vesk
