#include "Engine/Physics20/phys_TestSupport.h"

#include "Core/base/Stats.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tarnel;
using namespace tarnel::test;

namespace {

constexpr float StepMs = 1000.0f / 60.0f;

class RigidBody : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        start();
        box.reset(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(0.5f, 0.5f, 0.5f)));
    }
    void TearDown() override
    {
        for (phys::RigidBody* b : made)
            phys::CollisionObject::destroy(b);
        box.reset();
        PhysFixture::TearDown();
    }
    phys::RigidBody* make(i32 type)
    {
        made.push_back(phys::RigidBody::create(box.get(), type, 1, 1));
        return made.back();
    }
    static float velocity_y(const phys::RigidBody* b) { return b->bt_body()->getLinearVelocity().y(); }

    std::unique_ptr<phys::CollisionShape> box;
    std::vector<phys::RigidBody*> made;
};

TEST_F(RigidBody, falls_by_its_constant_force_whatever_its_mass)
{
    struct Case {
        float scale, mass, accel; // accel in Bullet units
    };
    const Case cases[] = {{1, 1, 10}, {1, 2, 5}, {2, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        phys::world_scale = c.scale;
        phys::RigidBody* b = make(phys::RigidBody::bodyDynamic);
        if (c.mass != 1.0f)
            b->set_mass(c.mass);
        EXPECT_FLOAT_EQ(b->mass(), c.mass);
        for (int i = 0; i < 30; ++i)
            phys::world()->update(StepMs);
        EXPECT_NEAR(velocity_y(b), -c.accel * 0.5f, 0.01f);
        phys::CollisionObject::destroy(b);
        made.pop_back();
    }
    phys::world_scale = 2.0f;
    phys::RigidBody* b = make(phys::RigidBody::bodyDynamic);
    b->set_linear_velocity(1, 0, 0);
    EXPECT_FLOAT_EQ(b->bt_body()->getLinearVelocity().x(), 2.0f);
}

TEST_F(RigidBody, scales_velocities_by_the_per_update_factor_after_the_step)
{
    phys::RigidBody* damped = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* free = make(phys::RigidBody::bodyDynamic);
    for (phys::RigidBody* b : {damped, free}) {
        b->set_constant_force(0, 0, 0);
        b->set_linear_velocity(1, 0, 0);
        b->set_angular_velocity(0, 2, 0);
    }
    damped->set_linear_damping(0, 0.9f);
    damped->set_angular_damping(0, 0.5f);
    free->set_position(5, 0, 0);
    phys::world()->update(20.0f);
    EXPECT_NEAR(free->bt_body()->getLinearVelocity().x(), 1.0f, 1e-5f);
    EXPECT_NEAR(damped->bt_body()->getLinearVelocity().x(), 0.9f, 1e-5f);
    EXPECT_NEAR(damped->bt_body()->getAngularVelocity().y(), 1.0f, 1e-5f);

    damped->set_linear_damping(0.5f, 1.5f);
    EXPECT_EQ(damped->linear_factor(), 1.0f);
    damped->set_linear_velocity(1, 0, 0);
    phys::world()->update(20.0f);
    // Bullet damps each substep of 1/60 s; the post-step adds (1 - 0.5)^0.02 for the update.
    const float expect = std::pow(0.5f, 1.0f / 60.0f) * std::pow(0.5f, 0.02f);
    EXPECT_NEAR(damped->bt_body()->getLinearVelocity().x(), expect, 1e-4f);
}

TEST_F(RigidBody, reports_its_type_from_the_kinematic_flag_and_the_mass)
{
    phys::RigidBody* kinematic = make(phys::RigidBody::bodyKinematic);
    phys::RigidBody* dynamic = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* fixed = make(phys::RigidBody::bodyStatic);
    EXPECT_EQ(kinematic->body_type(), phys::RigidBody::bodyKinematic);
    EXPECT_EQ(dynamic->body_type(), phys::RigidBody::bodyDynamic);
    EXPECT_EQ(fixed->body_type(), phys::RigidBody::bodyStatic);
    EXPECT_TRUE(std::isinf(fixed->mass()));
    EXPECT_TRUE(std::isinf(kinematic->mass()));

    dynamic->set_type(phys::RigidBody::bodyStatic); // changes nothing
    EXPECT_EQ(dynamic->body_type(), phys::RigidBody::bodyDynamic);
    dynamic->set_type(phys::RigidBody::bodyKinematic);
    EXPECT_EQ(dynamic->body_type(), phys::RigidBody::bodyKinematic);
    dynamic->set_type(phys::RigidBody::bodyDynamic);
    EXPECT_EQ(dynamic->body_type(), phys::RigidBody::bodyDynamic);
    EXPECT_FLOAT_EQ(dynamic->mass(), 1.0f); // the kept mass
    dynamic->set_mass(0);
    EXPECT_EQ(dynamic->body_type(), phys::RigidBody::bodyStatic);
}

TEST_F(RigidBody, counts_all_and_active_bodies_after_each_update)
{
    phys::RigidBody* awake = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* asleep = make(phys::RigidBody::bodyDynamic);
    asleep->set_position(5, 0, 0);
    asleep->bt_body()->setActivationState(ISLAND_SLEEPING);
    (void)awake;
    phys::world()->update(StepMs);
    Array<u32> total, active;
    stats::find("phys'rigid-body.total-count", -1, &total);
    stats::find("phys'rigid-body.active-count", -1, &active);
    ASSERT_EQ(total.count(), 1u);
    ASSERT_EQ(active.count(), 1u);
    EXPECT_EQ(stats::value(total[0]), 2u);
    EXPECT_EQ(stats::value(active[0]), 1u);
}

TEST_F(RigidBody, calls_its_listener_around_the_step_with_damped_velocities)
{
    struct Recorder : phys::MotionListener {
        std::vector<std::string> calls;
        float seen_velocity = 0;
        void pre_step(phys::RigidBody*) override { calls.push_back("pre"); }
        void post_step(phys::RigidBody* b, float dt) override
        {
            calls.push_back("post " + std::to_string(int(dt * 1000 + 0.5f)));
            if (calls.size() == 2)
                seen_velocity = b->bt_body()->getLinearVelocity().x();
        }
    };
    Recorder recorder;
    phys::RigidBody* b = make(phys::RigidBody::bodyDynamic);
    b->set_constant_force(0, 0, 0);
    b->set_linear_damping(0, 0.5f);
    b->set_linear_velocity(1, 0, 0);
    phys::BodyListener* listener = &recorder;
    b->set_motion_listener(listener);
    phys::world()->update(20.0f);
    b->bt_body()->setActivationState(ISLAND_SLEEPING);
    phys::world()->update(20.0f); // a sleeping body is told too
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"pre", "post 20", "pre", "post 20"}));
    EXPECT_NEAR(recorder.seen_velocity, 0.5f, 1e-5f); // already scaled by the factor
    // A listener with nothing to do before the step is told after it alone.
    recorder.calls.clear();
    b->set_motion_listener(listener, false);
    phys::world()->update(20.0f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"post 20"}));
    b->set_motion_listener(nullptr);
}

// A sleeping body is not forced (its listener sees no force on it), yet one woken within the step
// falls as an awake one does; a listener that only copies the pose is told once it sleeps, then
// not until the body wakes (by a force, a contact), is placed or every listener is asked again,
// and told after an update it was awake in though it sleeps again by the update's end.
TEST_F(RigidBody, a_sleeping_body_is_skipped_by_the_passes_until_it_wakes)
{
    struct Listener : phys::MotionListener {
        bool wake = false;
        int posts = 0;
        float force_y = 0;
        void pre_step(phys::RigidBody* b) override
        {
            force_y = b->bt_body()->getTotalForce().y();
            if (wake)
                b->bt_body()->activate(true); // woken after the pre-step passed it
        }
        void post_step(phys::RigidBody*, float) override { ++posts; }
    };
    Listener sleeper_listener, awake_listener;
    phys::RigidBody* sleeper = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* awake = make(phys::RigidBody::bodyDynamic);
    sleeper->set_position(5, 0, 0);
    sleeper->set_motion_listener(&sleeper_listener);
    awake->set_motion_listener(&awake_listener);
    sleeper->bt_body()->setActivationState(ISLAND_SLEEPING);
    phys::world()->update(StepMs);
    EXPECT_EQ(sleeper_listener.force_y, 0.0f);
    EXPECT_FLOAT_EQ(awake_listener.force_y, -10.0f);
    EXPECT_EQ(velocity_y(sleeper), 0.0f);
    EXPECT_EQ(sleeper_listener.posts, 1); // told while asleep by default

    // Woken by its listener after the pre-step passed it: the step still gives it its force.
    awake->set_linear_velocity(0, 0, 0);
    awake->set_position(-5, 0, 0);
    sleeper_listener.wake = true;
    phys::world()->update(StepMs);
    EXPECT_TRUE(sleeper->is_active());
    EXPECT_FLOAT_EQ(velocity_y(sleeper), velocity_y(awake));
    EXPECT_LT(velocity_y(sleeper), 0.0f);
    sleeper_listener.wake = false;

    // A listener that only copies the pose.
    sleeper->set_told_while_asleep(false);
    struct Step {
        const char* what;
        void (*before)(phys::RigidBody*);
        int posts; // the listener's post-steps after the update
    };
    const Step steps[] = {
        {"awake", [](phys::RigidBody*) {}, 1},
        {"falls asleep", [](phys::RigidBody* b) { b->bt_body()->setActivationState(ISLAND_SLEEPING); }, 2},
        {"sleeps", [](phys::RigidBody*) {}, 2},
        {"sleeps on", [](phys::RigidBody*) {}, 2},
        {"a force wakes it", [](phys::RigidBody* b) { b->set_constant_force(0, -10, 0); }, 3},
        {"asleep again", [](phys::RigidBody* b) { b->bt_body()->setActivationState(ISLAND_SLEEPING); }, 4},
        {"placed by hand, left asleep",
         [](phys::RigidBody* b) {
             b->set_position(5, 2, 0);
             b->bt_body()->setActivationState(ISLAND_SLEEPING);
         },
         5},
        {"sleeps", [](phys::RigidBody*) {}, 5},
        {"every listener asked again", [](phys::RigidBody*) { phys::RigidBody::tell_all_again(); }, 6},
        {"sleeps after that", [](phys::RigidBody*) {}, 6},
        // As an island of Bullet's wakes a sleeping body: awake for the step, asleep at its end.
        {"woken before the update, asleep again within it",
         [](phys::RigidBody* b) { b->bt_body()->setActivationState(WANTS_DEACTIVATION); }, 7},
        {"sleeps on after that", [](phys::RigidBody*) {}, 7},
    };
    sleeper_listener.posts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before(sleeper);
        phys::world()->update(StepMs);
        EXPECT_EQ(sleeper_listener.posts, step.posts);
    }
    sleeper->set_motion_listener(nullptr);
    awake->set_motion_listener(nullptr);
}

// A body that slept through the last update and is woken before the next (a velocity set) is
// passed over before the step, and still falls as one that stayed awake does, bit for bit.
TEST_F(RigidBody, a_body_woken_between_updates_falls_as_an_awake_one)
{
    phys::RigidBody* woken = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* asleep = make(phys::RigidBody::bodyDynamic);
    phys::RigidBody* awake = make(phys::RigidBody::bodyDynamic);
    woken->set_position(-5, 0, 0);
    asleep->set_position(5, 0, 0);
    woken->bt_body()->setActivationState(ISLAND_SLEEPING);
    asleep->bt_body()->setActivationState(ISLAND_SLEEPING);
    phys::world()->update(StepMs);
    ASSERT_FALSE(woken->is_active());
    woken->set_linear_velocity(0, 0, 0);
    awake->set_linear_velocity(0, 0, 0);
    phys::world()->update(StepMs);
    EXPECT_LT(velocity_y(awake), 0.0f);
    EXPECT_EQ(velocity_y(woken), velocity_y(awake));
    EXPECT_EQ(velocity_y(asleep), 0.0f);
}

TEST_F(RigidBody, places_itself_through_the_motion_state)
{
    phys::world_scale = 0.5f;
    phys::RigidBody* b = make(phys::RigidBody::bodyKinematic);
    b->set_world_xform(Matrix4::make_translation(2, 4, 6));
    EXPECT_FLOAT_EQ(b->get_xform().get_translation().z, 6.0f);
    EXPECT_FLOAT_EQ(b->bt_body()->getCenterOfMassPosition().z(), 3.0f);
    b->set_position(8, 0, 0);
    EXPECT_FLOAT_EQ(b->get_xform().get_translation().x, 8.0f);
    b->set_rotation(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(b->get_rotation().at(0, 1), 1.0f); // column 0 is the x axis (0, 1, 0)
    b->set_angular_factor(0, 1, 0);
    EXPECT_FLOAT_EQ(b->bt_body()->getAngularFactor().x(), 0.0f);
}

TEST_F(RigidBody, reports_a_dynamic_body_on_a_triangle_mesh)
{
    const float points[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5};
    const u32 faces[] = {0, 1, 2};
    std::unique_ptr<phys::CollisionShape> mesh(phys::CollisionShape::create_trimesh(points, 3, faces, 1, nullptr));
    phys::RigidBody* b = phys::RigidBody::create(mesh.get(), phys::RigidBody::bodyDynamic, 1, 1);
    EXPECT_TRUE(asserts.saw("shape->type() != CollisionShape::typeBvhMesh"));
    phys::CollisionObject::destroy(b);
}

} // namespace

// A crate at rest on a plain static ground sleeps, and the ground with it; then one thing happens
// near it or farther off. Sleeping must not hide what Bullet's islands would wake it for.
TEST_F(RigidBody, a_resting_body_sleeps_and_wakes_when_hit_or_when_a_body_near_it_moves)
{
    std::unique_ptr<phys::CollisionShape> slab(
        phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(20.0f, 0.5f, 20.0f)));
    struct Case {
        const char* what;
        Vector3 other_at; // where the other body is made, dynamic unless kinematic
        bool kinematic;
        Vector3 push; // the other body's velocity once both rest (none for a falling one)
        bool wakes;
    };
    const Case cases[] = {
        {"a body dropped on it", Vector3(0, 4, 0), false, Vector3(0, 0, 0), true},
        {"a resting neighbour pushed into it", Vector3(1.5f, 0.5f, 0), false, Vector3(-4, 0, 0), true},
        {"a kinematic body moved into it", Vector3(3, 0.5f, 0), true, Vector3(-3, 0, 0), true},
        {"a body dropped far off", Vector3(8, 4, 0), false, Vector3(0, 0, 0), false},
        {"a resting body pushed away from it", Vector3(3, 0.5f, 0), false, Vector3(4, 0, 0), false},
    };
    // Bullet's default filters: every body meets the ground and every other body.
    auto body = [this](i32 type) {
        made.push_back(phys::RigidBody::create(box.get(), type, 0, 0));
        return made.back();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phys::CollisionObject* ground = phys::CollisionObject::create(slab.get(), 0, 0);
        ground->set_world_xform(at(0, -0.5f, 0));
        phys::RigidBody* crate = body(phys::RigidBody::bodyDynamic);
        crate->set_world_xform(at(0, 0.5f, 0));
        phys::RigidBody* other = nullptr;
        const bool falls = c.push.length_sq() == 0.0f;
        if (!falls) {
            other = body(c.kinematic ? phys::RigidBody::bodyKinematic : phys::RigidBody::bodyDynamic);
            other->set_world_xform(at(c.other_at.x, c.other_at.y, c.other_at.z));
        }
        EXPECT_TRUE(ground->is_active()); // made and moved: awake for the next step
        phys::world()->update(StepMs);
        EXPECT_FALSE(ground->is_active());
        int steps = 0;
        while (crate->is_active() && steps < 600) {
            phys::world()->update(StepMs);
            ++steps;
        }
        ASSERT_FALSE(crate->is_active()) << "the crate never fell asleep";
        EXPECT_GT(steps, 100); // Bullet's two seconds at rest
        if (falls) {
            other = body(phys::RigidBody::bodyDynamic);
            other->set_world_xform(at(c.other_at.x, c.other_at.y, c.other_at.z));
        } else if (!c.kinematic) {
            while (other->is_active())
                phys::world()->update(StepMs);
            other->set_linear_velocity(c.push.x, c.push.y, c.push.z);
        }
        bool woke = false;
        Vector3 kinematic_at = c.other_at;
        for (int i = 0; i < 90 && !woke; ++i) {
            if (c.kinematic) {
                kinematic_at.x += c.push.x * StepMs * 0.001f;
                other->set_world_xform(at(kinematic_at.x, kinematic_at.y, kinematic_at.z));
            }
            phys::world()->update(StepMs);
            woke = crate->is_active();
        }
        EXPECT_EQ(woke, c.wakes);
        EXPECT_FALSE(ground->is_active()); // nothing moved it again
        phys::CollisionObject::destroy(other);
        phys::CollisionObject::destroy(crate);
        made.clear();
        phys::CollisionObject::destroy(ground);
    }
}

// A sleeping body told to move (a force, a velocity, dynamic again after kinematic) wakes at
// once and moves in the next steps; asleep it would not.
TEST_F(RigidBody, a_sleeping_body_wakes_when_it_is_pushed)
{
    struct Push {
        const char* what;
        void (*apply)(phys::RigidBody*);
    };
    const Push pushes[] = {
        {"constant force", [](phys::RigidBody* b) { b->set_constant_force(0, 0, 20); }},
        {"velocity", [](phys::RigidBody* b) { b->set_linear_velocity(0, 0, 2); }},
        {"dynamic again", [](phys::RigidBody* b) { b->set_type(phys::RigidBody::bodyDynamic); }},
    };
    for (const Push& p : pushes) {
        SCOPED_TRACE(p.what);
        phys::RigidBody* b = make(phys::RigidBody::bodyDynamic);
        b->set_constant_force(0, 0, 0);
        if (std::string(p.what) == "dynamic again")
            b->set_type(phys::RigidBody::bodyKinematic);
        b->bt_body()->setActivationState(ISLAND_SLEEPING);
        phys::world()->update(StepMs);
        ASSERT_FALSE(b->is_active());
        p.apply(b);
        EXPECT_TRUE(b->is_active());
        const float before = b->bt_body()->getWorldTransform().getOrigin().z();
        for (int i = 0; i < 10; ++i)
            phys::world()->update(StepMs);
        if (std::string(p.what) != "dynamic again") {
            EXPECT_GT(b->bt_body()->getWorldTransform().getOrigin().z(), before + 0.01f);
        }
        EXPECT_TRUE(b->is_active());
        phys::CollisionObject::destroy(b);
        made.pop_back();
    }
}

// A plain object moved, placed, rotated or woken by hand is awake for the next step only, and the
// step takes it where it was put: the broadphase's bounds follow it.
TEST_F(RigidBody, a_plain_object_is_awake_for_the_step_after_it_was_moved_and_found_where_it_went)
{
    phys::CollisionObject* wall = phys::CollisionObject::create(box.get(), 1, 1);
    phys::world()->update(StepMs);
    ASSERT_FALSE(wall->is_active());
    struct Move {
        const char* what;
        void (*apply)(phys::CollisionObject*);
        float x; // where the wall stands after it
    };
    const Move moves[] = {
        {"set_xform", [](phys::CollisionObject* o) { o->set_world_xform(Matrix4::make_translation(4, 0, 0)); }, 4},
        {"set_position", [](phys::CollisionObject* o) { o->set_position(-4, 0, 0); }, -4},
        {"set_rotation",
         [](phys::CollisionObject* o) { o->set_rotation(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)); }, -4},
        {"activate", [](phys::CollisionObject* o) { o->activate(true); }, -4},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.apply(wall);
        EXPECT_TRUE(wall->is_active());
        // An update shorter than a step runs no step: the object waits awake for the one that does.
        phys::world()->update(StepMs * 0.1f);
        EXPECT_TRUE(wall->is_active());
        phys::world()->update(StepMs);
        EXPECT_FALSE(wall->is_active());
        const btBroadphaseProxy* proxy = wall->bt_object()->getBroadphaseHandle();
        ASSERT_NE(proxy, nullptr);
        EXPECT_NEAR(0.5f * (proxy->m_aabbMin.x() + proxy->m_aabbMax.x()), m.x, 0.01f);
    }
    phys::CollisionObject::destroy(wall);

    // One gone after its step back to sleep is no longer the world's to put to sleep: the steps
    // after it touch only what is alive.
    phys::CollisionObject* brief = phys::CollisionObject::create(box.get(), 1, 1);
    brief->set_position(0, 3, 0);
    phys::world()->update(StepMs);
    ASSERT_FALSE(brief->is_active());
    phys::CollisionObject::destroy(brief);
    phys::CollisionObject* next = phys::CollisionObject::create(box.get(), 1, 1);
    next->set_position(0, -3, 0);
    phys::world()->update(StepMs);
    EXPECT_FALSE(next->is_active());
    phys::world()->update(StepMs);
    phys::CollisionObject::destroy(next);
}
