#include "Engine/Physics20/phys_TestSupport.h"

#include "Core/base/Stats.h"
#include "Engine/Physics20/phys_Phantom.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Records every notification as "enter A", "contact A", "leave A"; on_enter also notes the
// overlap count the phantom answers at that moment. Hooks run after the recording.
class PhantomRecorder : public phys::PhantomListener {
public:
    void on_enter(phys::CollisionObject* other) override
    {
        events.push_back("enter " + name(other));
        counts_at_enter.push_back(phys::Phantom::overlap_count(phantom));
        if (on_enter_hook)
            on_enter_hook(other);
    }
    void on_contact(phys::CollisionObject* other, Vector3 point, Vector3 normal, float distance) override
    {
        events.push_back("contact " + name(other));
        points.push_back(point);
        normals.push_back(normal);
        distances.push_back(distance);
    }
    void on_leave(phys::CollisionObject* other) override { events.push_back("leave " + name(other)); }

    std::string name(phys::CollisionObject* o) const
    {
        auto found = names.find(o);
        return found != names.end() ? found->second : "?";
    }

    phys::Phantom* phantom = nullptr;
    std::map<phys::CollisionObject*, std::string> names;
    std::vector<std::string> events;
    std::vector<u32> counts_at_enter;
    std::vector<Vector3> points, normals;
    std::vector<float> distances;
    std::function<void(phys::CollisionObject*)> on_enter_hook;
};

class Phantom : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        start();
        sphere.reset(phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(1, 1, 1)));
    }
    void TearDown() override
    {
        for (phys::CollisionObject* o : objects)
            delete o;
        objects.clear();
        phys::world()->update(16);
        sphere.reset();
        PhysFixture::TearDown();
    }

    // A tracked phantom at the origin with the recorder, taken into the pass by one update.
    phys::Phantom* tracked_phantom(float margin = 0.0f)
    {
        phys::Phantom* p = phys::Phantom::create(sphere.get(), margin);
        p->set_filter(1, 1);
        phys::Phantom::set_listener(p, &rec);
        rec.phantom = p;
        phys::world()->update(16);
        return p;
    }
    // A unit sphere object at (x, y, z), named for the recorder.
    phys::CollisionObject* object(const std::string& name, float x, float y = 0, float z = 0)
    {
        phys::CollisionObject* o = phys::CollisionObject::create(sphere.get(), 1, 1);
        move(o, x, y, z);
        objects.push_back(o);
        rec.names[o] = name;
        return o;
    }
    static void move(phys::CollisionObject* o, float x, float y, float z)
    {
        o->set_xform(at(x, y, z));
        phys::world()->dynamics_world()->updateSingleAabb(o->bt_object());
    }
    void destroy(phys::CollisionObject* o)
    {
        std::erase(objects, o);
        phys::CollisionObject::destroy(o);
    }
    static u32 counter(const char* name)
    {
        Array<u32> ids;
        stats::find(name, -1, &ids);
        return ids.count() ? stats::value(ids[0]) : 0xFFFFFFFFu;
    }

    std::unique_ptr<phys::CollisionShape> sphere;
    std::vector<phys::CollisionObject*> objects;
    PhantomRecorder rec;
};

TEST_F(Phantom, reports_enter_and_contact_once_stays_quiet_and_reports_the_leave)
{
    phys::Phantom* p = tracked_phantom();
    phys::world()->update(16);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(phys::Phantom::overlap_count(p), 0u);

    phys::CollisionObject* a = object("A", 1.5f);
    phys::world()->update(16);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"enter A", "contact A"}));
    ASSERT_EQ(phys::Phantom::overlap_count(p), 1u);
    const phys::PhantomOverlap& r = p->overlap(0);
    EXPECT_EQ(r.object, a->bt_object());
    EXPECT_EQ(r.count, 1u);
    // The normal points from the object towards the phantom; the distance is the penetration.
    ASSERT_EQ(rec.normals.size(), 1u);
    EXPECT_NEAR(rec.normals[0].x, -1.0f, 1e-4f);
    EXPECT_NEAR(rec.distances[0], -0.5f, 1e-3f);
    EXPECT_NEAR(p->contact_distance(r.first), -0.5f, 1e-3f);

    rec.events.clear();
    phys::world()->update(16);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(phys::Phantom::overlap_count(p), 1u);

    move(a, 10, 0, 0);
    phys::world()->update(16);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"leave A"}));
    EXPECT_EQ(phys::Phantom::overlap_count(p), 0u);
    phys::Phantom::release(p);
}

TEST_F(Phantom, a_second_entering_object_sees_both_in_the_overlap_count)
{
    phys::Phantom* p = tracked_phantom();
    object("A", 1.5f);
    phys::world()->update(16);
    object("B", -1.5f);
    phys::world()->update(16);
    EXPECT_EQ(rec.counts_at_enter, (std::vector<u32>{1, 2}));
    EXPECT_EQ(rec.events.back(), "contact B");
    phys::Phantom::release(p);
}

TEST_F(Phantom, a_new_phantom_waits_for_the_next_update)
{
    object("A", 1.5f);
    phys::Phantom* p = phys::Phantom::create(sphere.get(), 0.0f);
    p->set_filter(1, 1);
    phys::Phantom::set_listener(p, &rec);
    EXPECT_EQ(phys::Phantom::pending_count(), 1u);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::overlap_count(p), 0u);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(phys::Phantom::pending_count(), 0u);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::overlap_count(p), 1u);
    phys::Phantom::release(p);
}

TEST_F(Phantom, release_sends_the_leaves_at_once_and_the_post_pass_deletes)
{
    phys::Phantom* p = tracked_phantom(0.5f);
    EXPECT_TRUE(p->flags() & phys::Phantom::owns_shape);
    EXPECT_NE(p->phantom_shape(), sphere.get());
    EXPECT_NEAR(p->bt_shape()->getLocalScaling().x(), 1.5f, 1e-6f);
    object("A", 2.2f); // touches only through the margin
    object("B", -2.2f);
    phys::world()->update(16);
    ASSERT_EQ(phys::Phantom::overlap_count(p), 2u);
    rec.events.clear();

    phys::Phantom::release(p);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"leave A", "leave B"}));
    EXPECT_EQ(phys::Phantom::overlap_count(p), 0u);
    EXPECT_EQ(p->listener(), nullptr);
    EXPECT_TRUE(p->flags() & phys::Phantom::dirty);
    EXPECT_FALSE(p->is_enabled());
    EXPECT_EQ(phys::Phantom::released_count(), 1u);
    // A pass before the post-pass still counts the emptied entry.
    phys::Phantom::calc_all();
    EXPECT_EQ(counter("phys'phantom.total-count"), 1u);
    EXPECT_EQ(counter("phys'phantom.active-count"), 0u);
    phys::Phantom::post_all(); // deletes the phantom and its scaled copy (the leak check sees it)
    EXPECT_EQ(phys::Phantom::released_count(), 0u);
    EXPECT_EQ(phys::Phantom::active_count(), 0u);
}

TEST_F(Phantom, an_overlapped_object_that_is_destroyed_leaves_without_a_leave)
{
    phys::Phantom* p = tracked_phantom();
    phys::CollisionObject* a = object("A", 1.5f);
    object("B", -1.5f);
    phys::RigidBody* body = phys::RigidBody::create(sphere.get(), phys::RigidBody::bodyStatic, 1, 1);
    move(body, 0, 1.5f, 0);
    phys::world()->update(16);
    ASSERT_EQ(phys::Phantom::overlap_count(p), 3u);
    rec.events.clear();
    destroy(a);
    phys::CollisionObject::destroy(body);
    EXPECT_EQ(phys::Phantom::overlap_count(p), 1u);
    phys::world()->update(16);
    EXPECT_TRUE(rec.events.empty());
    phys::Phantom::release(p);
}

// Faults mended: a listener that destroys an object mid-pass must not hear of it again in that
// pass, and one that releases its own phantom stops the pass's notifications.
TEST_F(Phantom, a_listener_may_destroy_the_other_object_or_release_its_phantom_mid_pass)
{
    phys::Phantom* p = tracked_phantom();
    phys::CollisionObject* a = object("A", 0, 1.5f);
    phys::CollisionObject* b = object("B", 0, -1.5f);
    std::string first;
    rec.on_enter_hook = [&](phys::CollisionObject* other) {
        if (first.empty()) {
            first = rec.name(other);
            destroy(other == a ? b : a);
        }
    };
    phys::world()->update(16);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"enter " + first, "contact " + first}));
    EXPECT_EQ(phys::Phantom::overlap_count(p), 1u);
    phys::Phantom::release(p);

    // The same pass with a listener that releases its phantom at the first enter.
    PhantomRecorder second;
    second.names = rec.names;
    phys::Phantom* q = phys::Phantom::create(sphere.get(), 0.0f);
    q->set_filter(1, 1);
    phys::Phantom::set_listener(q, &second);
    second.phantom = q;
    phys::world()->update(16);
    object("C", 1.5f);
    second.names = rec.names;
    second.on_enter_hook = [&](phys::CollisionObject*) { phys::CollisionObject::destroy(q); };
    phys::world()->update(16);
    ASSERT_EQ(second.events.size(), 3u);
    const std::string x = second.events[0].substr(6);
    const std::string y = x == "C" ? first : "C";
    EXPECT_EQ(second.events, (std::vector<std::string>{"enter " + x, "leave " + x, "leave " + y}));
    EXPECT_EQ(phys::Phantom::active_count(), 0u);
}

TEST_F(Phantom, keeps_the_first_128_contacts_of_a_pass)
{
    phys::Phantom* p = tracked_phantom();
    for (int i = 0; i < 129; ++i)
        object("o", 0.01f * float(i), 0.5f);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::overlap_count(p), 128u);
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "enter o"), 128);
    phys::Phantom::release(p);
}

// Fault mended: a margin on a shape that has no copy used to give the ghost a null or empty
// shape.
TEST_F(Phantom, a_margin_scales_a_copy_of_a_primitive_and_leaves_other_shapes_unscaled)
{
    const float hull_points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::unique_ptr<phys::CollisionShape> hull(phys::CollisionShape::create_convex_hull(hull_points, 4));
    phys::CompoundChild child;
    child.type = phys::CollisionShape::typeBox;
    child.extent = Vector3(1, 1, 1);
    std::unique_ptr<phys::CollisionShape> compound(phys::CollisionShape::create_compound(1, &child));
    for (phys::CollisionShape* shape : {hull.get(), compound.get()}) {
        RecordingOutput::clear();
        phys::Phantom* p = phys::Phantom::create(shape, 0.5f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->phantom_shape(), shape);
        EXPECT_FALSE(p->flags() & phys::Phantom::owns_shape);
        EXPECT_NEAR(shape->bt_shape()->getLocalScaling().x(), 1.0f, 1e-6f);
        EXPECT_TRUE(logged('W', "cannot take a margin"));
        phys::Phantom::release(p);
    }
    phys::Phantom* plain = phys::Phantom::create(sphere.get(), 0.0f);
    EXPECT_EQ(plain->phantom_shape(), sphere.get());
    EXPECT_FALSE(plain->flags() & phys::Phantom::owns_shape);
    phys::Phantom::release(plain);
    phys::world()->update(16);
}

// Fault mended: phantoms released while pending or made by create_for were never deleted.
TEST_F(Phantom, every_released_phantom_goes_at_the_post_pass)
{
    object("A", 1.5f);
    phys::Phantom* untracked = phys::Phantom::create_for(sphere.get(), 1, 1);
    phys::Phantom::set_listener(untracked, &rec);
    rec.phantom = untracked;
    phys::world()->update(16);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::overlap_count(untracked), 0u);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(phys::Phantom::active_count(), 0u);

    phys::Phantom* pending = phys::Phantom::create(sphere.get(), 0.0f);
    phys::Phantom::release(pending);
    phys::CollisionObject::destroy(untracked);
    EXPECT_EQ(phys::Phantom::pending_count(), 0u);
    EXPECT_EQ(phys::Phantom::released_count(), 2u);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::released_count(), 0u);
    EXPECT_EQ(phys::Phantom::active_count(), 0u);
}

TEST_F(Phantom, a_disabled_phantom_keeps_its_list_and_is_compared_against_it_later)
{
    phys::Phantom* p = tracked_phantom();
    phys::CollisionObject* a = object("A", 1.5f);
    phys::world()->update(16);
    rec.events.clear();
    p->set_enabled(false);
    move(a, 10, 0, 0);
    phys::world()->update(16);
    EXPECT_EQ(phys::Phantom::overlap_count(p), 1u);
    EXPECT_TRUE(rec.events.empty());
    p->set_enabled(true);
    phys::world()->update(16);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"leave A"}));
    phys::Phantom::release(p);
}

} // namespace

namespace {

TEST_F(Phantom, a_phantom_released_after_the_world_stopped_goes_at_once)
{
    phys::Phantom* p = tracked_phantom();
    phys::Phantom* q = phys::Phantom::create(sphere.get(), 0.0f);
    phys::Phantom::release(q); // waits for a post-pass that the stop makes
    phys::world()->stop();
    EXPECT_EQ(phys::Phantom::released_count(), 0u);
    EXPECT_EQ(phys::Phantom::active_count(), 0u);
    EXPECT_TRUE(p->is_detached());
    phys::Phantom::release(p);
    EXPECT_EQ(phys::Phantom::released_count(), 0u);
}

} // namespace

namespace {

TEST_F(Phantom, reports_contacts_in_engine_units_at_any_world_scale)
{
    phys::world_scale = 2.0f;
    std::unique_ptr<phys::CollisionShape> big(
        phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(1, 1, 1)));
    phys::Phantom* p = phys::Phantom::create(big.get(), 0.0f);
    p->set_filter(1, 1);
    phys::Phantom::set_listener(p, &rec);
    phys::world()->update(16);
    phys::CollisionObject* a = phys::CollisionObject::create(big.get(), 1, 1);
    objects.push_back(a);
    rec.names[a] = "A";
    move(a, 0, 0, 1.5f);
    phys::world()->update(16);
    ASSERT_EQ(rec.distances.size(), 1u);
    EXPECT_NEAR(rec.distances[0], -0.5f, 1e-3f);
    // The point lies on the surface of one of the two spheres, in engine units.
    const float z = rec.points[0].z;
    EXPECT_TRUE(std::fabs(z - 0.5f) < 1e-3f || std::fabs(z - 1.0f) < 1e-3f) << z;
    EXPECT_NEAR(rec.normals[0].z, -1.0f, 1e-4f);
    phys::Phantom::release(p);
    destroy(a); // before its shape goes
    phys::world()->update(16);
}

} // namespace

namespace {

// A small mover flown along x through the unit phantom at the origin, one physics update per step
// (its transform set as the game sets it, the broadphase left to the update).
struct Flight {
    float step_s;
    bool swept;
    u32 enters;
    u32 leaves;
};

class PhantomSweep : public Phantom {
protected:
    void SetUp() override
    {
        Phantom::SetUp();
        small.reset(phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(0.3f, 0.3f, 0.3f)));
    }
    void TearDown() override
    {
        for (phys::CollisionObject* o : objects)
            delete o;
        objects.clear();
        // A phantom the world still tracks stays its maker's: the world's stop would lose it.
        if (held != nullptr)
            phys::Phantom::release(held);
        held = nullptr;
        phys::world()->update(16);
        small.reset();
        Phantom::TearDown();
    }
    phys::CollisionObject* mover(float x, u32 group = 1, u32 mask = 1)
    {
        phys::CollisionObject* o = phys::CollisionObject::create(small.get(), group, mask);
        o->set_xform(at(x, 0, 0));
        objects.push_back(o);
        rec.names[o] = "M";
        return o;
    }
    // Flies o from x0 at speed (units a second) for steps updates of step_s.
    static void fly(phys::CollisionObject* o, float x0, float speed, float step_s, u32 steps)
    {
        for (u32 i = 1; i <= steps; ++i) {
            o->set_xform(at(x0 + speed * step_s * float(i), 0, 0));
            phys::world()->update(step_s * 1000.0f);
        }
    }
    u32 count(const std::string& event) const { return u32(std::count(rec.events.begin(), rec.events.end(), event)); }

    std::unique_ptr<phys::CollisionShape> small;
    phys::Phantom* held = nullptr; // released by the tear-down
};

TEST_F(PhantomSweep, a_swept_mover_enters_and_leaves_once_at_short_and_long_steps)
{
    // 25 units a second from x = -10: at 0.16 s the step is 4 units and no stop lies within 1.3
    // of the phantom; at 1/64 s several do.
    const Flight flights[] = {
        {1.0f / 64.0f, false, 1, 1},
        {1.0f / 64.0f, true, 1, 1},
        {0.16f, false, 0, 0},
        {0.16f, true, 1, 1},
    };
    for (const Flight& f : flights) {
        SCOPED_TRACE(testing::Message() << f.step_s << " s, swept " << f.swept);
        rec.events.clear();
        phys::Phantom* p = tracked_phantom();
        phys::CollisionObject* m = mover(-10.0f);
        if (f.swept) {
            EXPECT_TRUE(phys::Phantom::set_swept(m, true));
        }
        EXPECT_EQ(phys::Phantom::is_swept(m), f.swept);
        fly(m, -10.0f, 25.0f, f.step_s, u32(0.8f / f.step_s + 0.5f));
        EXPECT_EQ(count("enter M"), f.enters);
        EXPECT_EQ(count("leave M"), f.leaves);
        EXPECT_EQ(count("contact M"), f.enters);
        EXPECT_EQ(phys::Phantom::overlap_count(p), 0u);
        phys::Phantom::release(p);
        destroy(m);
        phys::world()->update(16);
        EXPECT_EQ(phys::Phantom::swept_count(), 0u); // a destroyed mover is forgotten
    }
}

TEST_F(PhantomSweep, the_entering_pass_carries_the_first_touch_and_a_stay_is_one_enter)
{
    held = tracked_phantom();
    phys::CollisionObject* m = mover(-10.0f);
    ASSERT_TRUE(phys::Phantom::set_swept(m, true));
    // One step of 12 units, from -10 to 2: the sweep touches the phantom at x = -1.3.
    fly(m, -10.0f, 75.0f, 0.16f, 1);
    ASSERT_EQ(rec.events, (std::vector<std::string>{"enter M", "contact M"}));
    ASSERT_EQ(rec.points.size(), 1u);
    EXPECT_NEAR(rec.points[0].x, -1.0f, 0.05f);
    EXPECT_NEAR(rec.normals[0].x, 1.0f, 1e-3f); // from the mover towards the phantom
    EXPECT_NEAR(rec.distances[0], 0.0f, 1e-6f);
    EXPECT_EQ(phys::Phantom::overlap_count(rec.phantom), 1u);
    phys::world()->update(160);
    EXPECT_EQ(count("leave M"), 1u);
    // A step that ends inside and one that stays inside: one enter, no leave.
    m->set_xform(at(-5, 0, 0));
    phys::world()->update(160); // back through the phantom: in and out again
    phys::world()->update(160);
    EXPECT_EQ(count("enter M"), 2u);
    EXPECT_EQ(count("leave M"), 2u);
    rec.events.clear();
    fly(m, -5.0f, 30.0f, 0.16f, 1); // ends at -0.2, inside
    fly(m, -0.2f, 1.0f, 0.16f, 2);  // stays inside
    EXPECT_EQ(rec.events, (std::vector<std::string>{"enter M", "contact M"}));
}

TEST_F(PhantomSweep, a_jump_the_filter_or_a_disabled_mover_passes_nothing)
{
    held = tracked_phantom();
    // A placement across the phantom longer than the longest sweep.
    phys::CollisionObject* jumper = mover(-60.0f);
    ASSERT_TRUE(phys::Phantom::set_swept(jumper, true));
    fly(jumper, -60.0f, 120.0f / 0.16f, 0.16f, 1);
    // A mover whose mask leaves the phantom's group out.
    phys::CollisionObject* other = mover(-10.0f, 1, 2);
    ASSERT_TRUE(phys::Phantom::set_swept(other, true));
    fly(other, -10.0f, 25.0f, 0.16f, 5);
    // A mover taken out of the world for its flight, then put back beyond the phantom.
    phys::CollisionObject* off = mover(-10.0f);
    ASSERT_TRUE(phys::Phantom::set_swept(off, true));
    off->set_enabled(false);
    fly(off, -10.0f, 25.0f, 0.16f, 5);
    off->set_enabled(true);
    phys::world()->update(160);
    EXPECT_TRUE(rec.events.empty()) << rec.events.front();
    // Taken out of the movers again: a pass is again only where it stands.
    EXPECT_TRUE(phys::Phantom::set_swept(off, false));
    EXPECT_FALSE(phys::Phantom::is_swept(off));
    EXPECT_EQ(phys::Phantom::swept_count(), 2u);
}

// What the queries after a pass read of a mover (the shots): its way since that pass while it
// moves before them, and, once it stands, the way that pass swept, kept until the next one; a
// mover added since the pass before and a jump have swept none. Each pass counts itself.
TEST_F(PhantomSweep, the_way_a_pass_swept_stays_readable_until_the_next_pass)
{
    phys::CollisionObject* m = mover(-10.0f);
    ASSERT_TRUE(phys::Phantom::set_swept(m, true));
    ASSERT_EQ(phys::Phantom::swept_count(), 1u);
    EXPECT_EQ(phys::Phantom::passed_way(0).x, 0.0f); // none swept yet
    const u32 passes = phys::Phantom::pass_count();
    fly(m, -10.0f, 25.0f, 0.16f, 1); // to -6
    EXPECT_EQ(phys::Phantom::pass_count(), passes + 1);
    EXPECT_NEAR(phys::Phantom::passed_way(0).x, 4.0f, 1e-4f);
    EXPECT_EQ(phys::Phantom::swept_way(0).x, 0.0f);
    // Moved on before the next pass: the way since, and the swept one still.
    m->set_xform(at(-5, 0, 0));
    EXPECT_NEAR(phys::Phantom::swept_way(0).x, 1.0f, 1e-4f);
    EXPECT_NEAR(phys::Phantom::passed_way(0).x, 4.0f, 1e-4f);
    phys::world()->update(160);
    EXPECT_NEAR(phys::Phantom::passed_way(0).x, 1.0f, 1e-4f);
    phys::world()->update(160); // stood still
    EXPECT_EQ(phys::Phantom::passed_way(0).x, 0.0f);
    // A placement beyond the longest sweep.
    m->set_xform(at(200, 0, 0));
    phys::world()->update(160);
    EXPECT_EQ(phys::Phantom::passed_way(0).x, 0.0f);
    EXPECT_EQ(phys::Phantom::passed_way(1).x, 0.0f); // no such mover
    EXPECT_EQ(phys::Phantom::pass_count(), passes + 4);
}

TEST_F(PhantomSweep, a_shape_that_is_not_convex_is_refused)
{
    std::unique_ptr<phys::CollisionShape> plane(
        phys::CollisionShape::create(phys::CollisionShape::typeStaticPlane, Vector3(0, 1, 0)));
    ASSERT_NE(plane, nullptr);
    phys::CollisionObject* o = phys::CollisionObject::create(plane.get(), 1, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(phys::Phantom::set_swept(o, true));
    EXPECT_TRUE(logged('W', "not convex"));
    EXPECT_EQ(phys::Phantom::swept_count(), 0u);
    phys::CollisionObject::destroy(o);
}

} // namespace
