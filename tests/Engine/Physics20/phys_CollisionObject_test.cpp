/*
 * Exercises collision objects inside a live physics world: how their transforms cross the world
 * scale, how their filter words reach Bullet, and what they store for their owner. Each test
 * creates objects over one box shape that the fixture holds, changes them, and then looks at the
 * getters, at Bullet's own data or at a ray cast straight down. The ray is the check that a filter
 * really works in the world and is not just stored. Objects point at the shared shape, so a test
 * destroys them before the tear-down frees it.
 */
#include "Engine/Physics20/phys_TestSupport.h"

#include "Core/da/da_TagSet.h"

#include <functional>
#include <memory>

using namespace tarnel;
using namespace tarnel::test;

namespace {

class CollisionObject : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        // Builds a config with groups g1 to g24. A group's place in the list gives its bit, so g1
        // is bit 0 and g20 is bit 19, which the filter tests rely on.
        std::string groups = "PhysWorld { collision-group-list {";
        for (int i = 1; i <= 24; ++i)
            groups += " group { name = \"g" + std::to_string(i) + "\" }";
        start(groups + " } }");
        box.reset(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 0.5f, 1)));
    }
    void TearDown() override
    {
        box.reset();
        PhysFixture::TearDown();
    }

    // True only when the ray down through x = z = 0 reports this very object. If another object is
    // met first the answer is false, so stacked objects have to be tested from the top down. The
    // mask defaults to all groups.
    static bool ray_hits(phys::CollisionObject* object, u32 group_mask = 0xFFFFFFFFu)
    {
        phys::RayQuery q = down_ray(0, 0);
        q.set_group_mask(group_mask);
        phys::RayQueryResult r;
        return phys::world()->ray_test(q, r) && r.object == object;
    }

    std::unique_ptr<phys::CollisionShape> box;
};

TEST_F(CollisionObject, converts_transforms_without_scale_and_by_the_world_scale)
{
    // The scale changes after the fixture has built the box, so the box keeps its Bullet size
    // while positions are converted at 0.5: x = 2 becomes 1 in Bullet and reads back as 2.
    phys::world_scale = 0.5f;
    phys::CollisionObject* object = phys::CollisionObject::create(box.get(), 1, 1);
    object->set_position(2, 0, 0);
    EXPECT_FLOAT_EQ(object->get_bt_transform().getOrigin().x(), 1.0f);
    EXPECT_FLOAT_EQ(object->get_xform().get_translation().x, 2.0f);

    // The scale of 2 in this matrix must not survive: the matrix read back is compared with the
    // bare rotation, while the translation comes through whole.
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_z(0.5f), Matrix4::scaling(2, 2, 2));
    m.set_translation(Vector3(4, 6, 8));
    object->set_world_xform(m);
    Matrix4 back;
    object->get_world_xform(back);
    const Matrix4 rotation = Matrix4::rotation_z(0.5f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back.m[4 * r + c], rotation.m[4 * r + c], 1e-5f) << r << c;
    EXPECT_NEAR(back.get_translation().y, 6.0f, 1e-5f);
    // 6 engine units times the world scale of 0.5.
    EXPECT_NEAR(object->get_bt_transform().getOrigin().y(), 3.0f, 1e-5f);

    float bounds[6];
    object->set_world_xform(Matrix4::make_translation(4, 0, 0));
    // The bounds are the three minima followed by the three maxima. With the centre at x = 4 and a
    // half extent of 1 / 0.5 = 2, x runs from 2 to 6, and the top in y is 0.5 / 0.5 = 1.
    object->get_world_bounds(bounds);
    // The box was built at scale 1: half extents (1, 0.5, 1) in Bullet, twice that in the engine.
    EXPECT_NEAR(bounds[0], 2.0f, 1e-4f);
    EXPECT_NEAR(bounds[3], 6.0f, 1e-4f);
    EXPECT_NEAR(bounds[4], 1.0f, 1e-4f);
    phys::CollisionObject::destroy(object);
}

// An object made with group 0 went back into the world with the words it stores (all ones for a
// plain object, zero for a body) after a toggle: a body then collided with nothing.
TEST_F(CollisionObject, keeps_the_default_filter_through_every_reinsertion)
{
    struct Toggle {
        const char* name;
        std::function<void(phys::CollisionObject*)> apply;
    };
    // The first entry changes nothing and gives the baseline; the others must end with the same
    // filter as it does.
    const Toggle toggles[] = {
        {"none", [](phys::CollisionObject*) {}},
        {"disable and enable", [](phys::CollisionObject* o) { o->set_enabled(false), o->set_enabled(true); }},
        {"reinsert", [](phys::CollisionObject* o) { o->reinsert(); }},
        {"not collidable and back",
         [](phys::CollisionObject* o) { o->set_collidable(false), o->set_collidable(true); }},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.name);
        phys::RigidBody* body = phys::RigidBody::create(box.get(), phys::RigidBody::bodyDynamic, 0, 0);
        body->set_position(0, 3, 0); // above the plain object, so a ray meets it first
        phys::CollisionObject* plain = phys::CollisionObject::create(box.get(), 0, 0);
        // The stored words differ between the two kinds although both were created with group 0,
        // so neither can serve as the filter when the object goes back in.
        EXPECT_EQ(plain->group(), 0xFFFFFFFFu);
        EXPECT_EQ(body->group(), 0u);
        t.apply(body);
        t.apply(plain);
        // Fetched after the toggle, because Bullet gives an object a new proxy when it is added to
        // a world again.
        const btBroadphaseProxy* proxy = plain->bt_object()->getBroadphaseHandle();
        EXPECT_EQ(proxy->m_collisionFilterGroup, btBroadphaseProxy::StaticFilter);
        EXPECT_EQ(proxy->m_collisionFilterMask, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        EXPECT_TRUE(ray_hits(body));
        // The upper body has to go first, or the second ray would stop at it and never reach the
        // plain object.
        phys::CollisionObject::destroy(body);
        EXPECT_TRUE(ray_hits(plain));
        phys::CollisionObject::destroy(plain);
    }
}

TEST_F(CollisionObject, keeps_the_default_filter_when_a_body_turns_kinematic_and_back)
{
    phys::CollisionObject* ground = phys::CollisionObject::create(box.get(), 0, 0);
    phys::RigidBody* body = phys::RigidBody::create(box.get(), phys::RigidBody::bodyDynamic, 0, 0);
    body->set_position(0, 2, 0);
    body->set_type(phys::RigidBody::bodyKinematic);
    body->set_type(phys::RigidBody::bodyDynamic);
    // Two seconds of steps, enough to fall and settle. The two half heights of 0.5 put the resting
    // centre at y = 1; a body that had lost its filter would drop through the ground.
    for (int i = 0; i < 120; ++i)
        phys::world()->update(1000.0f / 60.0f);
    EXPECT_NEAR(body->get_xform().get_translation().y, 1.0f, 0.05f); // resting on the ground
    phys::CollisionObject::destroy(body);
    phys::CollisionObject::destroy(ground);
}

// Filters reached Bullet as their low 16 bits: groups 17 to 32 collided with nothing.
TEST_F(CollisionObject, passes_all_32_filter_bits_to_Bullet)
{
    const u32 g20 = da::TagSet::parse("CollisionGroup", "g20");
    ASSERT_EQ(g20, 1u << 19);
    // Group and mask are both bit 19, which lies above the low 16 bits, so a filter cut to 16 bits
    // would be zero here.
    phys::CollisionObject* object = phys::CollisionObject::create(box.get(), g20, g20);
    EXPECT_TRUE(ray_hits(object, g20));
    EXPECT_FALSE(ray_hits(object, da::TagSet::parse("CollisionGroup", "g4")));
    object->set_filter_by_names("g20", "g1;g24");
    EXPECT_EQ(object->mask(), 1u | (1u << 23));
    // The mask no longer holds g20, so this hit shows that the ray's word is matched against the
    // object's group.
    EXPECT_TRUE(ray_hits(object, g20));
    phys::CollisionObject::destroy(object);
}

TEST_F(CollisionObject, sets_filters_by_names_and_warns_about_unknown_ones)
{
    phys::CollisionObject* object = phys::CollisionObject::create(box.get(), 1, 1);
    object->set_filter_by_names("g1", "");
    EXPECT_EQ(object->group(), 1u);
    EXPECT_EQ(object->mask(), 0u);
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());
    EXPECT_FALSE(ray_hits(object)); // in the world, colliding with nothing
    // An unknown name costs only itself: g2 still sets bit 1, giving 2, and the star stands for
    // all 32 bits.
    object->set_filter_by_names("g2,nosuch", "*");
    EXPECT_TRUE(logged('W', "ignoring unknown collision-group \"nosuch\""));
    EXPECT_EQ(object->group(), 2u);
    EXPECT_EQ(object->mask(), 0xFFFFFFFFu);
    // Switching collisions off leaves the stored mask alone, which is what lets the later call
    // restore the filter.
    object->set_collidable(false);
    EXPECT_EQ(object->mask(), 0xFFFFFFFFu);
    EXPECT_FALSE(ray_hits(object));
    object->set_collidable(true);
    EXPECT_TRUE(ray_hits(object));
    phys::CollisionObject::destroy(object);
}

TEST_F(CollisionObject, keeps_two_user_words_and_reports_a_third)
{
    phys::CollisionObject* object = phys::CollisionObject::create(box.get(), 1, 1);
    object->set_userdata(11, 0);
    object->set_userdata(22, 1);
    object->set_owner_kind(32);
    EXPECT_EQ(object->userdata(0), 11u);
    EXPECT_EQ(object->userdata(1), 22u);
    EXPECT_EQ(object->owner_kind(), 32u);
    // Index 2 is one past the two words. The assertion is recorded and the test runs on, so it can
    // check that the second word was not overwritten.
    object->set_userdata(33, 2);
    EXPECT_TRUE(asserts.saw("userdata_i < (sizeof(_userdata) / sizeof(_userdata[0]))"));
    EXPECT_EQ(object->userdata(1), 22u);
    phys::CollisionObject::destroy(object);
}

} // namespace
