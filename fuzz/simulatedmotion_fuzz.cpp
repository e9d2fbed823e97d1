// Fuzz target: SimulatedMotion part descriptions in configuration text (any format the front
// detects), read over their defaults, written by the text writer and read back: the target, the
// bodies with their bones and offsets and the constraints' bodies must survive. Seeds: descriptions
// written by that writer.
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_SimulatedMotionDesc.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tarnel;
using Desc = game::SimulatedMotionDesc;

// What the physics world's start and the KeyframedMotion class register.
void register_names()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    da::TagSet::register_type("CollisionGroup");
    da::TagSet::register_tag("CollisionGroup", "ragdoll");
    da::Enum::register_type("CollisionSurface");
    da::Enum::register_item("CollisionSurface", 0, "default");
    phys::register_shape_types();
    phys::RigidBody::register_types();
    game::KeyframedMotionPartClass::instance().set_pool_size(1);
}

template <class C>
bool same_bodies(const C& a, const C& b)
{
    return fuzz::same_text(a.body1_id, b.body1_id) && fuzz::same_text(a.body2_id, b.body2_id);
}

template <class A, class Same>
bool same_array(const A& a, const A& b, Same same)
{
    if (a.count() != b.count())
        return false;
    for (u32 i = 0; i < a.count(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

bool same(const Desc& a, const Desc& b)
{
    return fuzz::same_text(a.target, b.target) && a.blend_type.value() == b.blend_type.value() &&
           same_array(a.body, b.body,
                      [](const Desc::Body& x, const Desc::Body& y) {
                          return fuzz::same_text(x.id, y.id) && fuzz::same_text(x.joint_uid, y.joint_uid) &&
                                 x.type.value() == y.type.value() &&
                                 x.collision.shape.count() == y.collision.shape.count();
                      }) &&
           same_array(a.hinge_constraint, b.hinge_constraint, same_bodies<Desc::Hinge>) &&
           same_array(a.point_constraint, b.point_constraint, same_bodies<Desc::Point>) &&
           same_array(a.twist_constraint, b.twist_constraint, same_bodies<Desc::Twist>);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    register_names();
    fuzz::desc_round_trip<Desc>(data, size, [](const Desc& a, const Desc& b) { return same(a, b); });
    return 0;
}
