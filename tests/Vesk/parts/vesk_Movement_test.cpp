// The movement part at a fixed step of 1/60 s (1/64 s where the curves need exact times) through
// its seams: steering, facing and orientation, the vertical curves, the motion kinds, the world
// probe (scripted results and real Bullet sweeps), the idle motion and the dump.
#include "Vesk/parts/vesk_EnemyPartsTestSupport.h"

#include "Core/math/Math.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_CollisionShape.h"

#include <cstring>
#include <functional>

namespace tarnel::test {
namespace {

using vesk::MovementPart;

// Ends the part's queued probe as the request processing would, with a hit or without.
void finish_probe(MovementPart& m, bool hit)
{
    // The queue still holds this request, so it is withdrawn before the flags are written by hand.
    // Otherwise a later processing pass could sweep it and overwrite the scripted result. The part
    // picks the result up in its next update.
    quarn::collision_requests().cancel(&m._probe);
    m._probe.done = true;
    m._probe.hit = hit;
}

// True for a right-handed rotation basis: three unit axes, each pair at right angles, and
// determinant +1. The determinant is needed because a mirrored basis passes the length and dot
// tests but has determinant -1.
bool regular(const Matrix4& m)
{
    const Vector3 x = m.get_axis_x(), y = m.get_axis_y(), z = m.get_axis_z();
    const f32 tol = 1e-4f;
    return Mathf::abs(x.length() - 1.0f) < tol && Mathf::abs(y.length() - 1.0f) < tol &&
           Mathf::abs(z.length() - 1.0f) < tol && Mathf::abs(Vector3::dot(x, y)) < tol &&
           Mathf::abs(Vector3::dot(y, z)) < tol && Mathf::abs(Vector3::dot(x, z)) < tol &&
           Mathf::abs(m.determinant() - 1.0f) < tol;
}

// Each mover() call points `entity` and `move` at the new part and leaves the earlier entity
// alive. A test that needs the old one keeps its handle, and one that needs a clean slate kills it
// first.
class Movement : public EnemyPartTest {};

// ---------------------------------------------------------------------------------------------
// Steering

TEST_F(Movement, speed_factor_eases_from_eight_units_to_the_target)
{
    EXPECT_EQ(MovementPart::speed_factor(8.0f), 1.0f);
    EXPECT_EQ(MovementPart::speed_factor(100.0f), 1.0f);
    // The factor is linear below 8 units: 0.1 + 0.9 * 4 / 8 = 0.55. At the target it is still 0.1,
    // so a mover close to its goal keeps creeping instead of stalling.
    EXPECT_NEAR(MovementPart::speed_factor(4.0f), 0.55f, 1e-6f);
    EXPECT_NEAR(MovementPart::speed_factor(0.0f), 0.1f, 1e-6f);

    // A move 4 units off: the speed blends in over 0.2 s, the step runs at 0.55 of it.
    mover();
    MovementPart::move_to(move, Vector3(4.0f, 0.0f, 0.0f), 6.0f, nullptr);
    step();
    // One frame of the 0.2 s blend gives 6 * (1/60) / 0.2 = 0.5 units a second. At the factor 0.55
    // the first step is then about 0.0046 units.
    const f32 speed = 6.0f * (Dt / 0.2f);
    EXPECT_NEAR(where().x, Dt * speed * 0.55f, 1e-6f);
    EXPECT_EQ(where().y, 0.0f);
    EXPECT_EQ(where().z, 0.0f);
}

TEST_F(Movement, a_target_within_half_a_unit_arrives_in_the_next_update)
{
    mover(Vector3(1.0f, 2.0f, 3.0f));
    Handle token = game::InvalidHandle;
    // The target is 0.3 units away, inside the arrival radius, so the first update reports arrival
    // without any travel being needed.
    MovementPart::move_to(move, Vector3(1.3f, 2.0f, 3.0f), 5.0f, &token);
    ASSERT_NE(token, game::InvalidHandle);
    // One reference belongs to the caller and one to the part. The part drops its own on arrival,
    // and the caller must release the other, as the end of the test does.
    EXPECT_EQ(refs(token), 2);
    EXPECT_FALSE(handled(token));
    step();
    EXPECT_TRUE(handled(token));
    EXPECT_EQ(refs(token), 1); // the caller's
    EXPECT_FALSE(rec()._moving);
    // Arrival clears _moving and eases the speed to 0 over 0.1 s, but the kind stays MoveTo. Since
    // a start of the running kind is ignored, the next move_to has no effect until stop_move_to
    // resets the kind.
    EXPECT_EQ(rec()._kind, MovementPart::Kind::MoveTo);
    EXPECT_EQ(rec()._speed.target, 0.0f);
    EXPECT_EQ(rec()._speed.duration, 0.1f);
    EXPECT_EQ(rec()._move_event, game::InvalidHandle);
    // Still a move to a point: another one waits for stop_move_to.
    MovementPart::move_to(move, Vector3(9.0f, 2.0f, 3.0f), 5.0f, nullptr);
    EXPECT_FALSE(rec()._moving);
    MovementPart::stop_move_to(move);
    MovementPart::move_to(move, Vector3(9.0f, 2.0f, 3.0f), 5.0f, nullptr);
    EXPECT_TRUE(rec()._moving);
    game::ReleaseBehaviourEvent(token);
}

// A fast move of 250 units (the guardian's climb, at 110 a second) arrives within the same game
// time at short and at long frames: a step that would carry past the target stops on it, so a
// long frame does not swing across the target for ever.
TEST_F(Movement, a_fast_move_arrives_at_short_and_long_frames)
{
    // At 0.16 s and full speed a frame covers 17.6 units. Within 8 units of the target the eased
    // step is 1.76 + 1.98 * d for a distance d, which is more than d everywhere, so without the
    // stop on the target every step would overshoot.
    for (const f32 dt : {1.0f / 64.0f, 0.16f}) {
        SCOPED_TRACE(dt);
        mover(Vector3(0.0f, 34.0f, 0.0f));
        Handle token = game::InvalidHandle;
        MovementPart::move_to(move, Vector3(0.0f, 284.0f, 0.0f), 110.0f, &token);
        f32 t = 0.0f;
        // The time limit ends the loop if arrival fails. At full speed the 250 units take about
        // 2.3 s, so the later bound of 4 s leaves room for the blend at the start and the easing
        // at the end.
        while (!handled(token) && t < 10.0f) {
            step(1, dt);
            t += dt;
        }
        EXPECT_TRUE(handled(token));
        EXPECT_LT(t, 4.0f);
        EXPECT_NEAR(where().y, 284.0f, MovementPart::ArrivalRadius);
        game::ReleaseBehaviourEvent(token);
    }
}

TEST_F(Movement, locked_z_moves_in_the_plane_and_never_reaches_a_target_off_it)
{
    mover();
    MovementPart::lock_z(move, 0.0f);
    // The target lies 0.5 off the locked plane. The part can close in on x and y, but its distance
    // to the target does not fall below 0.5, so the move stays active and no arrival is reported.
    MovementPart::move_to(move, Vector3(3.0f, 1.0f, 0.5f), 4.0f, nullptr);
    for (int i = 0; i < 600; ++i) {
        step();
        ASSERT_EQ(where().z, 0.0f) << i;
    }
    EXPECT_TRUE(rec()._moving);
    EXPECT_NEAR(where().x, 3.0f, 0.05f);
    EXPECT_NEAR(where().y, 1.0f, 0.05f);
}

TEST_F(Movement, the_height_range_clamps_move_targets_only)
{
    mover(Vector3(0.0f, 5.0f, 0.0f));
    MovementPart::set_height_range(move, 0.0f, 2.0f);
    // The part itself stands above the range; the target is taken down to it.
    Handle token = game::InvalidHandle;
    // The target height 10 is clamped to 2, so the part at 5 moves down rather than up. The check
    // above 4.5 after one step shows that the part is not itself snapped into the range.
    MovementPart::move_to(move, Vector3(0.0f, 10.0f, 0.0f), 5.0f, &token);
    step();
    EXPECT_LT(where().y, 5.0f);
    EXPECT_GT(where().y, 4.5f);
    for (int i = 0; i < 300 && !handled(token); ++i)
        step();
    EXPECT_TRUE(handled(token));
    // The move may end anywhere within the arrival radius of the clamped target, hence the
    // tolerance of half a unit.
    EXPECT_NEAR(where().y, 2.0f, 0.5f);
    game::ReleaseBehaviourEvent(token);
    // A descent ends where it is told, whatever the range.
    MovementPart::descend(move, Vector3(0.0f, 8.0f, 0.0f), 2.0f, 0.25f, nullptr);
    // A curve runs for 1.25 times its given time, here 0.3125 s. Thirty steps are 0.5 s, so the
    // descent has ended and the height must be exactly 8, far above the range's top of 2.
    step(30);
    EXPECT_EQ(where().y, 8.0f);
}

// ---------------------------------------------------------------------------------------------
// Facing and orientation

TEST_F(Movement, facing_operations_keep_an_active_mode_and_the_lead_starts_at_zero)
{
    mover();
    MovementPart::face_player(move, 5.0f, 0.7f);
    // KillEntity alone is not enough here: the update with a zero time step carries out the
    // destruction without advancing any motion. The other tests clean up with the same pair of
    // calls.
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    // The slot's next part starts without the lead of the last one.
    mover();
    EXPECT_EQ(rec()._face_lead, 0.0f);
    EXPECT_EQ(rec()._face_mode, MovementPart::FaceMode::Forward);
    MovementPart::face_player(move, 0.5f, 0.2f);
    // The player mode is already active, so this call is dropped whole and both lead and duration
    // keep the values of the first call.
    MovementPart::face_player(move, 2.0f, 1.0f);
    EXPECT_EQ(rec()._face_lead, 0.5f);
    EXPECT_EQ(rec()._face_duration, 0.2f);
    MovementPart::face_player_level(move, 0.3f); // mode 3 keeps the lead
    EXPECT_EQ(rec()._face_lead, 0.5f);
    // The level mode in between makes this a change of mode again, so the same arguments that were
    // ignored above are now taken.
    MovementPart::face_player(move, 2.0f, 1.0f);
    EXPECT_EQ(rec()._face_lead, 2.0f);
    EXPECT_EQ(rec()._face_duration, 1.0f);
    MovementPart::face_mode4(move, 0.4f);
    EXPECT_EQ(rec()._face_mode, MovementPart::FaceMode::Movement);
    MovementPart::clear_face_target(move);
    EXPECT_EQ(rec()._face_mode, MovementPart::FaceMode::None);
}

TEST_F(Movement, the_aim_at_the_player_rises_at_most_the_limit_over_the_distance)
{
    mover();
    player_at(Vector3(0.0f, 50.0f, 100.0f));
    // With a turn time of one frame the facing is complete after a single step, so the axis can be
    // compared with the final direction.
    MovementPart::face_player(move, 0.0f, Dt);
    step();
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    // Unlimited, the aim would run along (0, 50, 100) and its y part would be about 0.447. With
    // the limit the rise is 0.99 over the distance of 100, which gives a y part of about 0.0099.
    const Vector3 expected = Vector3::normalized_copy(Vector3(0.0f, 0.99f, 100.0f));
    EXPECT_NEAR(m.get_axis_z().x, expected.x, 1e-6f);
    EXPECT_NEAR(m.get_axis_z().y, expected.y, 1e-6f);
    EXPECT_NEAR(m.get_axis_z().z, expected.z, 1e-6f);
    EXPECT_TRUE(regular(m));
    // The lead projects the player's velocity; the level aim drops the height.
    MovementPart::set_max_pitch(move, 0.0f);
    player_at(Vector3(0.0f, 50.0f, 100.0f), Vector3(10.0f, 0.0f, 0.0f));
    // Facing forward first takes the part out of the player mode. Without it the next face_player
    // would be ignored and the lead of 2 s would not apply.
    MovementPart::face_forward(move, Dt);
    MovementPart::face_player(move, 2.0f, Dt);
    step();
    game::GetEntityXform(&m, entity);
    // A velocity of 10 along x and a lead of 2 s put the aim point 20 units to the side, at (20,
    // 0, 100) once the height is dropped.
    const Vector3 led = Vector3::normalized_copy(Vector3(20.0f, 0.0f, 100.0f));
    EXPECT_NEAR(m.get_axis_z().x, led.x, 1e-6f);
    EXPECT_NEAR(m.get_axis_z().y, 0.0f, 1e-6f);
}

TEST_F(Movement, facing_along_the_up_axis_keeps_a_regular_transform)
{
    mover();
    // The raised limit lets the aim follow the player's full height. With the player straight
    // above, the facing becomes parallel to the up axis, where a side axis taken from the cross
    // product of the two would have zero length.
    MovementPart::set_aim_rise_limit(move, 1000.0f);
    player_at(Vector3(0.0f, 50.0f, 0.0f));
    MovementPart::face_player(move, 0.0f, Dt);
    step();
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    EXPECT_EQ(m.get_axis_z(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(regular(m));
    // The side axis stays the entity's own x axis.
    EXPECT_NEAR(m.get_axis_x().x, 1.0f, 1e-6f);
    // Straight down after that, and back to forward: regular all the way.
    player_at(Vector3(0.0f, -50.0f, 0.0f));
    // Going from straight up to straight down is a half turn between opposite directions, which
    // define no turning plane of their own. The basis is therefore checked at each step and not
    // just at the end.
    for (int i = 0; i < 30; ++i) {
        step();
        game::GetEntityXform(&m, entity);
        ASSERT_TRUE(regular(m)) << i;
    }
    MovementPart::face_forward(move, 0.1f);
    step(30);
    game::GetEntityXform(&m, entity);
    EXPECT_TRUE(regular(m));
    // Forward is -z, and 30 steps are 0.5 s, well past the turn time of 0.1 s.
    EXPECT_NEAR(m.get_axis_z().z, -1.0f, 1e-3f);
}

TEST_F(Movement, the_dump_names_kind_and_facing)
{
    mover();
    struct Case {
        std::function<void()> start;
        std::vector<std::string> lines;
    };
    // The cases run in order on one part, so each starts from the state the last one left. That is
    // why the later ones stop the motion before starting a new kind, and why the facing is still
    // Forward in the second.
    const Case cases[] = {
        {[] {}, {"  motion : None\n", "  face   : Forward\n"}},
        {[&] { MovementPart::move_to(move, Vector3(0.0f, 0.0f, 9.0f), 1.0f, nullptr); },
         {"  motion : \n", "  face   : Forward\n"}},
        {[&] {
             MovementPart::stop(move);
             MovementPart::lurk(move, 1.0f, 1.0f);
             MovementPart::face_player(move, 0.0f, 0.1f);
         },
         {"  motion : Lurk\n", "  face   : Player\n"}},
        {[&] {
             MovementPart::stop(move);
             MovementPart::evade_player(move, 1.0f, 1.0f);
             MovementPart::face_movement(move, 0.1f);
         },
         {"  motion : EvadePlayer\n", "  face   : \n"}},
    };
    for (const Case& c : cases) {
        c.start();
        // The whole log is compared with the expected lines, so anything logged before the dump
        // has to be dropped first.
        forget();
        vesk::MovementPartClass::instance().dump(move, 2);
        std::vector<std::string> got;
        for (const LogLine& l : lines())
            got.push_back(l.text);
        EXPECT_EQ(got, c.lines);
    }
}

// ---------------------------------------------------------------------------------------------
// Descend and ascend, at 1/64 s so that the curve's times fall on steps

TEST_F(Movement, descents_start_above_overshoot_and_settle)
{
    struct Case {
        f32 h, t;
    };
    // 1/64 is exact in binary, so the summed time meets the curve's end on a whole step. With 1/60
    // the rounding could move the end by one step and break the exact step counts below.
    constexpr f32 D = 1.0f / 64.0f;
    // The cases cover a start above the point, a start below it from a negative height, a start on
    // the point itself, and a curve that takes no time.
    for (const Case c : {Case{4.0f, 1.0f}, Case{-2.0f, 0.5f}, Case{0.0f, 1.0f}, Case{4.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " t " << c.t);
        mover();
        const Vector3 point(1.0f, 2.0f, 3.0f);
        Handle token = game::InvalidHandle;
        MovementPart::descend(move, point, c.h, c.t, &token);
        EXPECT_EQ(where(), Vector3(1.0f, 2.0f + c.h, 3.0f));
        // A curve of time t crosses to its overshoot at t and settles until 1.25 * t. For t = 1
        // that is step 64 and step 80, for t = 0.5 step 32 and step 40, and for t = 0 both are 0.
        const int at_t = int(c.t * 64.0f), at_end = int(c.t * 80.0f);
        for (int i = 1; i <= at_end; ++i) {
            step(1, D);
            if (i == at_t) {
                // The overshoot is 0.5 percent of the height, past the point on the far side from
                // the start: for h = 4 the part is at 1.98, for h = -2 at 2.01.
                EXPECT_NEAR(where().y, 2.0f - 0.005f * c.h, 1e-5f);
            }
            // The token must stay open through the overshoot and the settling, up to the last
            // step. Reaching the point's height on the way does not count as the end.
            if (i < at_end) {
                ASSERT_FALSE(handled(token)) << i;
                if (c.h == 0.0f) {
                    ASSERT_NEAR(where().y, 2.0f, 1e-6f) << i;
                }
            }
        }
        if (at_end == 0)
            step(1, D);
        // The end position is compared exactly. The curve must finish on the given point itself
        // and not on a value that is merely close to it.
        EXPECT_EQ(where(), point);
        EXPECT_TRUE(handled(token));
        EXPECT_EQ(refs(token), 1);
        // Unlike an arrived move, a finished curve returns to the kind None, so a new motion can
        // be started without a stop call.
        EXPECT_EQ(rec()._kind, MovementPart::Kind::None);
        EXPECT_FALSE(rec()._curve_running);
        EXPECT_EQ(rec()._speed.current, 0.0f);
        game::ReleaseBehaviourEvent(token);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Movement, a_second_descent_is_ignored_and_one_during_an_ascent_replaces_it)
{
    constexpr f32 D = 1.0f / 64.0f;
    mover();
    Handle first = game::InvalidHandle, second = game::InvalidHandle;
    MovementPart::descend(move, Vector3(0.0f, 0.0f, 5.0f), 4.0f, 1.0f, &first);
    step(8, D);
    const Vector3 at = where();
    MovementPart::descend(move, Vector3(9.0f, 9.0f, 9.0f), 1.0f, 1.0f, &second);
    // The ignored call creates no event, so the caller's handle is left as it was and there is
    // nothing to release for it.
    EXPECT_EQ(second, game::InvalidHandle);
    EXPECT_EQ(rec()._curve_target, Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(where(), at);
    game::ReleaseBehaviourEvent(first);

    // An ascent, then a descent while it climbs: the descent starts from its own start point and
    // the ascent's token is left unhandled, with only the caller's reference.
    mover();
    MovementPart::ascend(move, Vector3(0.0f, 10.0f, 0.0f), 3.0f, 1.0f, &first);
    EXPECT_EQ(where().y, 7.0f);
    step(10, D);
    // The lock is set while the ascent runs. The descent then takes z = -4 for its start and its
    // end in place of the 0 given, and starts at height 1 + 3 = 4.
    MovementPart::lock_z(move, -4.0f);
    MovementPart::descend(move, Vector3(2.0f, 1.0f, 0.0f), 3.0f, 0.5f, &second);
    EXPECT_EQ(where(), Vector3(2.0f, 4.0f, -4.0f));
    EXPECT_EQ(refs(first), 1);
    // Forty steps of 1/64 s are 0.625 s, which is exactly 1.25 * 0.5, so this is the step in which
    // the descent completes.
    step(40, D);
    EXPECT_TRUE(handled(second));
    EXPECT_FALSE(handled(first));
    EXPECT_EQ(where(), Vector3(2.0f, 1.0f, -4.0f));
    game::ReleaseBehaviourEvent(first);
    game::ReleaseBehaviourEvent(second);
}

TEST_F(Movement, stop_freezes_a_descent_until_lurk_evade_descend_or_ascend)
{
    constexpr f32 D = 1.0f / 64.0f;
    using Start = std::function<void(Handle)>;
    // These starts replace a stopped curve and must make the part give up the old curve's event.
    // Each gets a fresh part, so no case depends on the one before it.
    const std::pair<const char*, Start> ends[] = {
        {"lurk", [](Handle m) { MovementPart::lurk(m, 0.0f, 1.0f); }},
        {"evade", [](Handle m) { MovementPart::evade_player(m, 1.0f, 1.0f); }},
        {"descend", [](Handle m) { MovementPart::descend(m, Vector3(0.0f, 1.0f, 0.0f), 1.0f, 0.25f, nullptr); }},
        {"ascend", [](Handle m) { MovementPart::ascend(m, Vector3(0.0f, 1.0f, 0.0f), 1.0f, 0.25f, nullptr); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        mover();
        Handle token = game::InvalidHandle;
        MovementPart::descend(move, Vector3(0.0f, 0.0f, 0.0f), 4.0f, 1.0f, &token);
        step(10, D);
        const Vector3 frozen = where();
        MovementPart::stop(move);
        step(20, D);
        EXPECT_EQ(where(), frozen);
        // Stop halts the position but keeps the curve and its event reference, hence the count of
        // 2. The old event is given up only when one of the listed motions starts.
        EXPECT_TRUE(rec()._curve_running);
        EXPECT_FALSE(handled(token));
        EXPECT_EQ(refs(token), 2);
        end(move);
        EXPECT_EQ(refs(token), 1);
        // Thirty steps are about 0.47 s, longer than the 0.3125 s of the new curves. A replacement
        // descent has thus ended and its kind is None, and the old token must still be unhandled.
        step(30, D);
        EXPECT_FALSE(handled(token));
        EXPECT_NE(rec()._kind, MovementPart::Kind::Descend);
        game::ReleaseBehaviourEvent(token);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Movement, destroy_and_stop_move_to_give_up_the_parts_reference_unhandled)
{
    mover();
    Handle stopped = game::InvalidHandle, moving = game::InvalidHandle, curve = game::InvalidHandle;
    MovementPart::move_to(move, Vector3(0.0f, 0.0f, 50.0f), 1.0f, &stopped);
    MovementPart::stop_move_to(move);
    EXPECT_EQ(refs(stopped), 1);
    EXPECT_FALSE(handled(stopped));
    EXPECT_EQ(rec()._move_event, game::InvalidHandle);
    MovementPart::move_to(move, Vector3(0.0f, 0.0f, 50.0f), 1.0f, &moving);
    MovementPart::descend(move, Vector3(), 1.0f, 1.0f, &curve);
    step();
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    // The three tokens cover a move that was stopped, a move replaced by a descent, and a descent
    // cut off by the entity's death. None of them reached its end, so none may be reported as
    // handled.
    for (Handle t : {stopped, moving, curve}) {
        EXPECT_EQ(refs(t), 1);
        EXPECT_FALSE(handled(t));
        game::ReleaseBehaviourEvent(t);
    }
}

// ---------------------------------------------------------------------------------------------
// Kinds

TEST_F(Movement, zigzag_legs_follow_the_parts_own_seed)
{
    mover();
    MovementPart::zigzag(move, Vector3(0.0f, 0.0f, 2.0f), 8.0f, 4.0f);
    // The generator here mirrors the part's own, with the same seed and the same order of draws:
    // one integer for the first side, then one float for each leg. An added or reordered draw in
    // the part changes the expected targets.
    Random r;
    r.seed(u32(move) ^ u32(entity));
    bool side = (r.next_int(8) & 1) != 0;
    const Vector3 axis(0.0f, 0.0f, 1.0f);
    auto leg = [&](const Vector3& p) {
        // A leg starts from the position projected onto the axis, which drops the sideways offset.
        // It then goes 2 units further along and out to one side by at least 0.35 * 4 = 1.4 units.
        const Vector3 c = axis * Vector3::dot(p, axis);
        const Vector3 s = Vector3(1.0f, 0.0f, 0.0f) * (side ? -1.0f : 1.0f);
        side = !side;
        const f32 w = (r.next_float(0.5f) + 0.35f) * 4.0f;
        return c + axis * 2.0f + s * w;
    };
    Vector3 expected = leg(Vector3());
    EXPECT_EQ(rec()._move_target, expected);
    int legs = 0;
    for (int i = 0; i < 600 && legs < 4; ++i) {
        step();
        // A changed target marks the update in which a leg ended. The expected leg is computed
        // from the position after that step, which is where the part drew its new one.
        if (!(rec()._move_target == expected)) {
            expected = leg(where());
            ASSERT_EQ(rec()._move_target, expected) << "leg " << legs;
            ++legs;
        }
    }
    EXPECT_EQ(legs, 4);
    // Legs alternate sides of the axis.
    EXPECT_GT(Mathf::abs(expected.x), 0.35f * 4.0f - 1e-4f);
}

TEST_F(Movement, lurk_of_radius_zero_arrives_at_its_centre_every_frame)
{
    mover(Vector3(1.0f, 2.0f, 3.0f));
    // A radius of 0 shrinks the lurk box to its centre, so each newly drawn target is the place
    // where the part already stands, and it keeps moving without leaving it.
    MovementPart::lurk(move, 0.0f, 5.0f);
    for (int i = 0; i < 5; ++i) {
        step();
        EXPECT_EQ(rec()._move_target, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_TRUE(rec()._moving);
        EXPECT_EQ(where(), Vector3(1.0f, 2.0f, 3.0f));
    }
    // A lurk box keeps z on the locked plane.
    mover();
    MovementPart::lock_z(move, 7.0f);
    MovementPart::lurk(move, 2.0f, 5.0f);
    EXPECT_EQ(rec()._move_target.z, 7.0f);
    EXPECT_LE(Mathf::abs(rec()._move_target.x), 2.0f);
}

TEST_F(Movement, follow_kinds_hold_near_the_player_and_keep_their_plane)
{
    struct Case {
        bool xy;
        Vector3 player;
        bool retargets;
        Vector3 target;
    };
    // From this start the xy kind holds with the player 0.4 off on both axes and retargets at 0.6
    // off on x. The large z difference plays no part. The y kind takes over just the player's
    // height: (7, 4, 9) gives (1, 4, 2).
    const Vector3 start(1.0f, 0.0f, 2.0f);
    const Case cases[] = {
        {true, Vector3(1.4f, 0.4f, 40.0f), false, Vector3()},
        {true, Vector3(1.6f, 0.0f, 40.0f), true, Vector3(1.6f, 0.0f, 2.0f)},
        {true, Vector3(1.0f, -3.0f, 40.0f), true, Vector3(1.0f, -3.0f, 2.0f)},
        {false, Vector3(1.2f, 0.3f, 40.0f), false, Vector3()},
        {false, Vector3(7.0f, 4.0f, 9.0f), true, Vector3(1.0f, 4.0f, 2.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xy ? "xy " : "y ") << c.player.x << " " << c.player.y);
        mover(start);
        player_at(c.player);
        if (c.xy)
            MovementPart::follow_player_xy(move, 3.0f);
        else
            MovementPart::follow_player_y(move, 3.0f);
        EXPECT_FALSE(rec()._moving); // no target until the first frame
        step();
        EXPECT_EQ(rec()._moving, c.retargets);
        if (c.retargets) {
            EXPECT_EQ(rec()._move_target, c.target);
            EXPECT_EQ(rec()._speed.target, 3.0f);
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(Movement, evade_draws_a_point_every_frame_while_the_player_is_in_range)
{
    mover(Vector3(0.0f, 0.0f, 20.0f));
    player_at(Vector3(1.0f, 1.0f, 0.0f)); // within 3 on both of its axes
    MovementPart::evade_player(move, 3.0f, 4.0f);
    Vector3 last = rec()._move_target;
    for (int i = 0; i < 4; ++i) {
        step();
        const Vector3 t = rec()._move_target;
        EXPECT_FALSE(t == last) << i;
        // Each point is drawn at distance 3 around the starting position, not around where the
        // part has moved to, so repeated draws cannot carry it away. Its z stays that of the
        // start.
        EXPECT_NEAR((t - Vector3(0.0f, 0.0f, 20.0f)).length(), 3.0f, 1e-5f);
        EXPECT_EQ(t.z, 20.0f);
        last = t;
    }
    // In range on one axis only is enough.
    player_at(Vector3(1.0f, 40.0f, 0.0f));
    step();
    EXPECT_FALSE(rec()._move_target == last);
    last = rec()._move_target;
    // Out of range on both: the point stays.
    player_at(Vector3(40.0f, 40.0f, 0.0f));
    step();
    EXPECT_EQ(rec()._move_target, last);
}

TEST_F(Movement, starting_the_running_kind_changes_nothing)
{
    using Start = std::function<void(Handle, f32)>;
    const std::pair<const char*, Start> kinds[] = {
        {"move_to", [](Handle m, f32 v) { MovementPart::move_to(m, Vector3(v, 1.0f, 9.0f), v, nullptr); }},
        {"advance", [](Handle m, f32 v) { MovementPart::advance(m, Vector3(0.0f, v, 1.0f), v); }},
        {"zigzag", [](Handle m, f32 v) { MovementPart::zigzag(m, Vector3(v, 0.0f, 1.0f), v, v); }},
        {"lurk", [](Handle m, f32 v) { MovementPart::lurk(m, v, v); }},
        {"follow_xy", [](Handle m, f32 v) { MovementPart::follow_player_xy(m, v); }},
        {"follow_y", [](Handle m, f32 v) { MovementPart::follow_player_y(m, v); }},
        {"evade", [](Handle m, f32 v) { MovementPart::evade_player(m, v, v); }},
        {"descend", [](Handle m, f32 v) { MovementPart::descend(m, Vector3(0.0f, v, 0.0f), v, v, nullptr); }},
        {"ascend", [](Handle m, f32 v) { MovementPart::ascend(m, Vector3(0.0f, v, 0.0f), v, v, nullptr); }},
    };
    for (const auto& [name, start] : kinds) {
        SCOPED_TRACE(name);
        mover(Vector3(0.5f, 0.5f, 0.5f));
        start(move, 2.0f);
        // The motion must still be running when it is started again. Three frames are 0.05 s,
        // while the curves started with 2 last 2.5 s.
        step(3);
        std::vector<u8> before(sizeof(MovementPart));
        std::memcpy(before.data(), &rec(), sizeof(MovementPart));
        start(move, 7.0f);
        // The whole record is compared byte by byte with no step in between, so even a field that
        // the repeated start merely rewrote with a new value shows up, such as a speed of 7 in
        // place of 2.
        EXPECT_EQ(std::memcmp(before.data(), &rec(), sizeof(MovementPart)), 0);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The world probe

TEST_F(Movement, each_part_keeps_one_probe_in_flight_and_reports_each_completed_hit)
{
    mover();
    const Handle first = entity;
    quarn::CollisionRequests& q = quarn::collision_requests();
    step();
    EXPECT_TRUE(q.is_queued(&rec()._probe));
    EXPECT_EQ(rec()._probe.query.group_mask, world_bit);
    EXPECT_EQ(q.queued_count(), 1u);
    step(3);
    // Further updates must neither queue the pending request a second time nor add another, so the
    // count stays 1 however long the result takes.
    EXPECT_EQ(q.queued_count(), 1u);
    EXPECT_TRUE(asserts.expressions.empty());

    const char* hits[] = {"hit", "none", "hit", "hit"};
    int posted = 0;
    for (const char* h : hits) {
        // The step after a completed probe reads its result, posts an event for a hit, and queues
        // the next probe. The second step then finds that one still pending, so a hit is reported
        // once and not in every frame.
        finish_probe(rec(), std::string(h) == "hit");
        step();
        posted += std::string(h) == "hit";
        ASSERT_EQ(int(EnemyScript::get().posted.size()), posted) << h;
        step(); // nothing completed since: nothing more
        ASSERT_EQ(int(EnemyScript::get().posted.size()), posted);
        EXPECT_TRUE(q.is_queued(&rec()._probe));
    }
    const game::Event& e = EnemyScript::get().posted.back();
    EXPECT_STREQ(e.id.c_str(), "vesk.EnemyHitWorld");
    EXPECT_EQ(e.get_handle(ShortName("enemy").id()), first);

    // A second part has a request of its own; destroying a part takes its request away.
    mover(Vector3(5.0f, 0.0f, 0.0f));
    step();
    EXPECT_EQ(q.queued_count(), 2u);
    game::KillEntity(first);
    game::UpdateEntities(0.0f);
    // The queue refers to the request inside the part's own record. If destruction left it queued,
    // the queue would point into a slot that another part may reuse.
    EXPECT_EQ(q.queued_count(), 1u);
    EXPECT_TRUE(q.is_queued(&rec()._probe));
}

TEST_F(Movement, a_teleport_starts_the_next_probe_where_the_entity_was_put)
{
    mover();
    step();
    game::SetEntityXform(entity, Matrix4::make_translation(0.0f, 0.0f, 300.0f));
    // The remembered position must move with the teleport. Otherwise the next sweep would run the
    // 300 units from the old place to the new one and report whatever lies between.
    EXPECT_EQ(rec()._last_position, Vector3(0.0f, 0.0f, 300.0f));
    // The probe queued before the jump is still in flight, and the part queues no other until it
    // completes, so it is finished here by hand.
    finish_probe(rec(), false);
    step();
    EXPECT_EQ(rec()._probe.query.from.get_translation(), Vector3(0.0f, 0.0f, 300.0f));
    EXPECT_EQ(rec()._probe.query.to.get_translation(), Vector3(0.0f, 0.0f, 300.0f));
    // Real sweeps of the step after the jump find nothing in an empty level.
    quarn::collision_requests().process(10);
    step();
    EXPECT_TRUE(EnemyScript::get().posted.empty());
}

// A box of half extent 1 at the position in the group "world".
struct WallBox {
    // The box owns both pointers. It must not be copied, since two destructors would then free the
    // same pair, and the object is destroyed before the shape it uses.
    phys::CollisionShape* shape = nullptr;
    phys::CollisionObject* object = nullptr;
    WallBox(const Vector3& at, u32 group)
    {
        shape = phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1.0f, 1.0f, 1.0f));
        object = phys::CollisionObject::create(shape, group, 0xFFFFFFFFu);
        object->set_xform(Matrix4::make_translation(at.x, at.y, at.z));
        object->reinsert();
    }
    ~WallBox()
    {
        phys::CollisionObject::destroy(object);
        delete shape;
    }
};

TEST_F(Movement, real_sweeps_hit_a_wall_ahead_and_miss_one_beside)
{
    struct Case {
        f32 wall_x;
        bool hit;
    };
    // The probe's radius is 2: a wall 3.5 to the side stays clear of it.
    for (const Case c : {Case{0.0f, true}, Case{3.5f, false}}) {
        SCOPED_TRACE(c.wall_x);
        WallBox wall(Vector3(c.wall_x, 0.0f, 10.0f), world_bit);
        mover();
        MovementPart::move_to(move, Vector3(0.0f, 0.0f, 20.0f), 12.0f, nullptr);
        int n = 0;
        while (EnemyScript::get().posted.empty() && n < 180) {
            step();
            // The sweep runs after the step that queued it, so the part learns of a hit in a later
            // step. The limit of 180 steps is 3 s, enough for 20 units at 12 a second.
            quarn::collision_requests().process(10);
            ++n;
        }
        if (c.hit) {
            ASSERT_EQ(EnemyScript::get().posted.size(), 1u);
            EXPECT_EQ(EnemyScript::get().posted[0].get_handle(ShortName("enemy").id()), entity);
            // Met one radius before the wall's face, as the sweep reaches it.
            EXPECT_GT(where().z, 10.0f - 1.0f - 2.0f - 1.0f);
            EXPECT_LT(where().z, 10.0f - 1.0f);
        } else {
            EXPECT_TRUE(EnemyScript::get().posted.empty());
            EXPECT_GT(where().z, 19.0f);
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        // The probe object is shared through the class, and it is gone once the last part is
        // destroyed.
        EXPECT_EQ(vesk::MovementPartClass::instance().probe_object(), nullptr);
        EnemyScript::get().posted.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Idle motion

TEST_F(Movement, the_idle_motion_starts_once_checked)
{
    struct Case {
        const char* idle;
        bool with_motion;
        const char* played; // "" when nothing starts
        const char* warning;
        const char* error;
    };
    EnemyScript::get().known_motions = {"hover"};
    // A missing rate counts as 1, and a rate of 0 or below is replaced by 1 with a warning. An
    // unknown motion is an error and starts nothing, while an entity without a motion part starts
    // nothing and logs nothing.
    const Case cases[] = {
        {"idle { motion:s = \"hover\" motion_rate:n = 2 }", true, "hover@2.000000", nullptr, nullptr},
        {"idle { motion:s = \"hover\" }", true, "hover@1.000000", nullptr, nullptr},
        {"idle { motion:s = \"hover\" motion_rate:n = 0 }", true, "hover@1.000000", "motion_rate 0 is not above 0",
         nullptr},
        {"idle { motion:s = \"hover\" motion_rate:n = -3 }", true, "hover@1.000000", "motion_rate -3", nullptr},
        {"idle { motion:s = \"spin\" }", true, "", nullptr, "no motion \"spin\""},
        {"idle { motion:s = \"hover\" }", false, "", nullptr, nullptr},
        {"", true, "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idle);
        forget();
        EnemyScript::get().motions.clear();
        mover(Vector3(), c.idle, c.with_motion);
        const Handle motion = part_of(entity, "KeyframedMotion");
        const auto it = EnemyScript::get().motions.find(motion);
        EXPECT_EQ(it != EnemyScript::get().motions.end() ? it->second : "", c.played);
        if (c.warning) {
            EXPECT_EQ(count('W', c.warning), 1);
        }
        if (c.error) {
            EXPECT_EQ(count('E', c.error), 1);
        }
        if (c.warning || c.error) {
            // The prototype is named, once per description.
            const char* type = game::GetEntityType(entity)->c_str();
            EXPECT_TRUE(logged(c.warning ? 'W' : 'E', std::string("\"") + type + "\""));
            // A second entity of the same prototype must not log the problem again, so the count
            // stays at 1.
            spawn(type);
            EXPECT_EQ(count(c.warning ? 'W' : 'E', c.warning ? c.warning : c.error), 1);
        } else {
            EXPECT_TRUE(texts('W').empty());
            EXPECT_TRUE(texts('E').empty()) << (texts('E').empty() ? "" : texts('E')[0]);
        }
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
    }
}

// The game's test drone: its prototype names the three enemy parts, which work together on it.
TEST_F(Movement, the_test_drone_moves_cycles_its_attack_and_is_a_target)
{
    game_fake("StaticMesh", 122);
    // This reads the game's real content file, so a change to the drone's definition can fail this
    // test without any change in the code.
    const std::string path = TARNEL_SOURCE_DIR "/content/config/entity/drone.tc";
    ASSERT_EQ(define(read_bytes(path)), 1) << path;
    entity = spawn("drone", Matrix4::make_translation(0.0f, 2.0f, 30.0f));
    ASSERT_NE(entity, game::InvalidHandle);
    move = part_of(entity, "vesk.Movement");
    const Handle attack = part_of(entity, "vesk.Attack");
    ASSERT_NE(move, game::InvalidHandle);
    ASSERT_NE(attack, game::InvalidHandle);
    MovementPart::move_to(move, Vector3(0.0f, 2.0f, 20.0f), 5.0f, nullptr);
    vesk::AttackPart::fire_auto(attack, nullptr);
    step(60);
    vesk::AttackPartClass::instance().update(1.25f);
    // The drone starts at z = 30 and has 1 s at up to 5 units a second. Having covered more than 3
    // units shows that it moves, without fixing the exact blend.
    EXPECT_LT(where().z, 27.0f);
    EXPECT_EQ(vesk::AttackPool::get(attack)->_phase, vesk::AttackPart::Phase::Pause);
    EXPECT_TRUE(EnemyScript::get().weapon_calls.empty()); // no weapon given yet
    game::Handle found[4];
    EXPECT_EQ(vesk::ProximityPart::query_primary(where(), 1.0f, game::ParseEntityTags("Enemy"), 4, found), 1);
    EXPECT_EQ(found[0], entity);
    EXPECT_EQ(vesk::ProximityPart::hit_radius(part_of(entity, "vesk.Proximity")), 1.0f);
    EXPECT_TRUE(texts('E').empty());
}

TEST_F(Movement, operations_on_handles_of_no_movement_part_change_nothing)
{
    mover();
    // After this `move` is a stale handle: it once named a part whose record is gone. The pool
    // raises an assertion for such a handle, while InvalidHandle below is ignored without one.
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    asserts.reset();
    MovementPart::move_to(move, Vector3(1.0f, 0.0f, 0.0f), 1.0f, nullptr);
    MovementPart::descend(move, Vector3(), 1.0f, 1.0f, nullptr);
    MovementPart::face_player(move, 1.0f, 1.0f);
    EXPECT_FALSE(asserts.expressions.empty()); // the pool says so
    asserts.reset();
    MovementPart::lurk(game::InvalidHandle, 1.0f, 1.0f);
    MovementPart::lock_z(game::InvalidHandle, 1.0f);
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace
} // namespace tarnel::test
