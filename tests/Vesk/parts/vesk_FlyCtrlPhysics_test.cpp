// The flight control against the real physics world: the mount's sphere swept by Bullet into a
// box in the group "obstacle" hits it; flown past the box's edge it grazes and flies on.
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include <string>

namespace tarnel::test {
namespace {

using vesk::FlyCtrlPart;

// A box of half extent 1 at the position, a Collider's object whose user data is its handle.
struct Box {
    phys::CollisionShape* shape = nullptr;
    phys::CollisionObject* object = nullptr;
    Box(const Vector3& at, u32 group)
    {
        shape = phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1.0f, 1.0f, 1.0f));
        object = phys::CollisionObject::create(shape, group, 0xFFFFFFFFu);
        object->set_owner_kind(phys::OwnerColliderObject);
        object->set_userdata(0x4321u, 0);
        object->set_xform(Matrix4::make_translation(at.x, at.y, at.z));
        // Into the broadphase where it now stands (the world is never stepped here).
        object->reinsert();
    }
    ~Box()
    {
        phys::CollisionObject::destroy(object);
        delete shape;
    }
};

TEST_F(FlyCtrlTest, real_sweeps_hit_a_box_ahead_and_graze_past_its_edge)
{
    struct Case {
        f32 box_x;
        bool hit;
    };
    // The mount's sphere has radius 0.5: at 1.45 to the side it overlaps the box by 0.05.
    for (const Case c : {Case{0.0f, true}, Case{1.45f, false}}) {
        SCOPED_TRACE(c.box_x);
        Box box(Vector3(c.box_x, 0.0f, 10.0f), obstacle);
        ASSERT_NE(box.object, nullptr);
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops().sweep = FlyCtrlOps::engine().sweep;
        mount();
        fly_now();
        FlyScript& s = FlyScript::get();
        int n = 0;
        while (s.posted.empty() && n < 128) {
            step();
            ++n;
        }
        ASSERT_EQ(s.posted.size(), 1u) << "nothing met the box in 2 s";
        const game::Event& e = s.posted[0];
        EXPECT_EQ(std::string(e.id.c_str()), c.hit ? "quarn.PlayerHitWall" : "quarn.PlayerGrazedWall");
        EXPECT_EQ(e.get_handle(ShortName("entity").id()), entity);
        EXPECT_EQ(e.get_handle(ShortName("obstacle").id()), game::Handle(0x4321u));
        const Vector3 normal = e.get_vector3(ShortName("normal").id());
        if (c.hit) {
            // The box's near face, facing back along the flight toward the mount, which stops short of it.
            EXPECT_NEAR(normal.z, -1.0f, 1e-3f);
            EXPECT_EQ(rec()._state, FlyCtrlPart::State::HitResponse);
            EXPECT_LT(where().z, 10.0f - 1.0f - 0.5f + 1e-3f);
        } else {
            // Off the edge, sideways away from the box; the mount flies on past it.
            EXPECT_LT(normal.x, 0.0f);
            EXPECT_EQ(rec()._state, FlyCtrlPart::State::Flying);
            step(64);
            EXPECT_GT(where().z, 12.0f);
            EXPECT_EQ(rec()._state, FlyCtrlPart::State::Flying);
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
    }
}

} // namespace
} // namespace tarnel::test
