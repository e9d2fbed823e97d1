// The deferred collision-test requests: the per-frame budget in submission order, cancel, the
// shared probe sphere, the done and hit flags, and the refused second submit.
#include "quarn_GameTestSupport.h"

#include "Engine/Physics20/phys_CollisionShape.h"
#include "Quarn/quarn_Common.h"

namespace tarnel::test {
namespace {

using quarn::collision_requests;
using quarn::CollisionRequests;

// The box is the sweep target and the requests belong to the fixture, while the queue is reached
// through collision_requests() and holds pointers to them. TearDown therefore has to empty the
// queue before the fixture's members go.
class CollisionRequestsTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // A box of 4 x 1 x 4 around the origin to sweep into.
        box_shape = phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(2, 0.5f, 2));
        ASSERT_NE(box_shape, nullptr);
        box = phys::CollisionObject::create(box_shape, 0, 0);
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        // Every request is cancelled, queued or not, because a test that stops early at a failed
        // assertion may leave entries pointing into this vector.
        for (CollisionRequests::Request& r : requests)
            collision_requests().cancel(&r);
        collision_requests().release_probe();
        // The object was created on box_shape, so it is destroyed before the shape is deleted.
        phys::CollisionObject::destroy(box);
        delete box_shape;
        GameTest::TearDown();
    }
    // A downward sweep at x, hitting the box when |x| < 2.5 (the probe's radius is 1... scaled).
    static void aim(CollisionRequests::Request& r, f32 x)
    {
        // The path from y = 5 to y = -5 crosses the whole box, which spans y = -0.5 to 0.5, so x
        // alone decides between hit and miss.
        r.query.from = Matrix4::make_translation(x, 5.0f, 0.0f);
        r.query.to = Matrix4::make_translation(x, -5.0f, 0.0f);
    }

    phys::CollisionShape* box_shape = nullptr;
    phys::CollisionObject* box = nullptr;
    // Sized once for the largest case, 25 queued requests. Growing it while any are queued could
    // move the elements and invalidate the submitted pointers.
    std::vector<CollisionRequests::Request> requests = std::vector<CollisionRequests::Request>(25);
};

TEST_F(CollisionRequestsTest, process_runs_at_most_its_budget_oldest_first)
{
    for (const u32 queued : {3u, 25u}) {
        SCOPED_TRACE(queued);
        for (u32 i = 0; i < queued; ++i) {
            aim(requests[i], 0.0f);
            collision_requests().submit(&requests[i]);
        }
        // With a budget of 10, 3 requests finish in one call, and 25 take three calls of 10, 10
        // and 5.
        const std::vector<u32> per_frame = queued == 3 ? std::vector<u32>{3} : std::vector<u32>{10, 10, 5};
        u32 finished = 0;
        for (const u32 n : per_frame) {
            collision_requests().process(10);
            finished += n;
            // After the first call of the larger case, finished is 10, so requests 0 to 9 must be
            // done and 10 to 24 not. This checks the order as well as the number.
            for (u32 i = 0; i < queued; ++i)
                EXPECT_EQ(requests[i].done, i < finished) << i;
            EXPECT_EQ(collision_requests().queued_count(), queued - finished);
        }
        EXPECT_EQ(collision_requests().queued_count(), 0u);
    }
}

TEST_F(CollisionRequestsTest, a_request_without_object_sweeps_the_parked_probe_and_tells_hit_or_miss)
{
    CollisionRequests::Request& on = requests[0];
    CollisionRequests::Request& off = requests[1];
    aim(on, 0.0f);
    aim(off, 40.0f);
    collision_requests().submit(&on);
    collision_requests().submit(&off);
    phys::CollisionObject* probe = collision_requests().probe_object();
    ASSERT_NE(probe, nullptr);
    // Neither request named an object, so submit filled in the same probe for both.
    EXPECT_EQ(on.object, probe);
    EXPECT_EQ(off.object, probe);
    const Vector3 parked = probe->get_xform().get_translation();
    EXPECT_NEAR(parked.y, -1000.0f, 1e-3f);
    EXPECT_NEAR(parked.x, 0.0f, 1e-3f);
    EXPECT_NEAR(parked.z, 0.0f, 1e-3f);
    EXPECT_FALSE(on.done);
    collision_requests().process(10);
    EXPECT_TRUE(on.done);
    EXPECT_TRUE(on.hit);
    EXPECT_EQ(on.result.object, box);
    EXPECT_TRUE(off.done);
    EXPECT_FALSE(off.hit);
    // A miss also sets done, so a caller has to read hit to tell the two outcomes apart.
    EXPECT_EQ(off.result.object, nullptr);
    // A finished request may go again: submit clears done; its own object stays.
    collision_requests().submit(&on);
    EXPECT_FALSE(on.done);
    EXPECT_EQ(on.object, probe);
    collision_requests().process(10);
    EXPECT_TRUE(on.done);
}

TEST_F(CollisionRequestsTest, cancel_removes_only_queued_requests_and_a_second_submit_is_refused)
{
    for (u32 i = 0; i < 3; ++i) {
        aim(requests[i], 0.0f);
        collision_requests().submit(&requests[i]);
    }
    // Request 10 was never submitted, so cancelling it must leave the three queued ones alone.
    collision_requests().cancel(&requests[10]);
    EXPECT_EQ(collision_requests().queued_count(), 3u);
    collision_requests().cancel(&requests[1]);
    EXPECT_EQ(collision_requests().queued_count(), 2u);
    collision_requests().process(1);
    EXPECT_TRUE(requests[0].done);
    EXPECT_FALSE(requests[1].done);
    EXPECT_FALSE(requests[2].done);
    collision_requests().process(10);
    EXPECT_TRUE(requests[2].done);

    // Queued twice would be processed twice, and one cancel would leave a dangling entry.
    collision_requests().submit(&requests[4]);
    collision_requests().submit(&requests[4]);
    // The refusal raises an assert that the fixture records, and the test carries on to check that
    // the first entry is still queued.
    EXPECT_TRUE(asserts.saw("r == _Request.end()"));
    EXPECT_EQ(collision_requests().queued_count(), 1u);
    collision_requests().cancel(&requests[4]);
    EXPECT_EQ(collision_requests().queued_count(), 0u);
}

} // namespace
} // namespace tarnel::test
