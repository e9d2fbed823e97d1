// Private to the physics area (and its tests): the Bullet objects behind the world, conversions
// between engine and Bullet values, and the result callbacks of the two queries.
#pragma once
#include "Engine/Physics20/phys_World.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

namespace tarnel::phys {

// Everything the world creates in Bullet, in creation order.
struct BulletParts {
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btAxisSweep3* broadphase = nullptr;
    btGhostPairCallback* ghost_pair_callback = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
};

inline btVector3 to_bt(const Vector3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline Vector3 from_bt(const btVector3& v)
{
    return Vector3(v.x(), v.y(), v.z());
}

// What CollisionObject::is_active answers for a Bullet object: neither asleep nor out of the
// simulation.
inline bool bt_active(const btCollisionObject& object)
{
    const int state = object.getActivationState();
    return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
}

// The closest accepted hit of a ray, filtered by object type and owner kind. A candidate within
// 1e-6 of the closest fraction so far replaces it.
class ClosestRayCallback final : public btCollisionWorld::ClosestRayResultCallback {
public:
    ClosestRayCallback(const btVector3& from, const btVector3& to, const RayQuery& query, RayQueryResult& result);
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray_result, bool normal_in_world_space) override;

    bool hit = false;

private:
    const RayQuery& _query;
    RayQueryResult& _result;
};

// The hit nearest to the start of a sweep by distance, never the sweeping object, only objects
// whose engine group shares a bit with the query's mask.
class ClosestSweepCallback final : public btCollisionWorld::ConvexResultCallback {
public:
    ClosestSweepCallback(const btCollisionObject* self, u32 group_mask, const Vector3& start);
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& convex_result, bool normal_in_world_space) override;

    CollisionObject* hit_object = nullptr;
    Vector3 point;
    Vector3 normal;
    i32 triangle = -1;

private:
    const btCollisionObject* _self;
    float _inv_scale;
    u32 _group_mask;
    Vector3 _start; // engine units
    float _best_sq = 1e10f;
};

} // namespace tarnel::phys
