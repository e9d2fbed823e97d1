// The placement part: what each desc member does to the entity's transform, the shared
// generator's draws, and the ground snap by the shape height of the Collider (else RigidBody).
#include "quarn_GameplayPartTestSupport.h"

#include "Core/math/Math.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_Game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tarnel::test {
namespace placement_part_test {

using game::Handle;

// Each test runs with a started physics world and a generator that has just been reset. The
// generator is shared between placements, so without the reset the draws of one test would shift
// the results of the next.
class Placement : public GameplayPartTest {
protected:
    void SetUp() override
    {
        phys::world_scale = 1.0f;
        // The world starts before the base set-up runs. A failed start returns from here at once,
        // and gtest then skips the test body but still calls TearDown.
        ASSERT_TRUE(phys::world()->start(nullptr));
        GameplayPartTest::SetUp();
        quarn::PlacementPart::random().reset();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the base tears down while the physics world is still running.
        GameplayPartTest::TearDown();
        phys::world()->stop();
    }
    void register_before() override
    {
        game::PartDesc::register_types();
        game::ColliderPart::Desc::register_types();
        game::RigidBodyPart::Desc::register_types();
        game::RegisterPartClassDefault(game::ColliderPartClass::instance());
        game::RegisterPartClassDefault(game::RigidBodyPartClass::instance());
    }
    // Spawns one entity of a placement with the members given at (3, 4, 5) turned by 30 degrees.
    Matrix4 place(const std::string& members, const std::string& others = "")
    {
        const std::string type = type_of(others + " part { type:s = \"quarn.Placement\" " + members + " }");
        const Handle e = spawn(type.c_str(), start());
        Matrix4 m;
        game::GetEntityXform(&m, e);
        return m;
    }
    static Matrix4 start()
    {
        // A start that is turned and off the origin shows a placement acting in the wrong frame,
        // which an identity start would hide.
        Matrix4 m = Matrix4::rotation_y(Mathf::deg_to_rad(30.0f));
        m.set_translation(Vector3(3, 4, 5));
        return m;
    }
    // The heading (degrees) of the placement's own turn, the start's 30 taken off.
    static f32 heading_of(const Matrix4& m)
    {
        // A turn by a about y takes the x axis to (cos a, 0, -sin a), hence the negated z. Scaling
        // x and z alike leaves the angle unchanged. A placement turn of 180 gives 210 in all,
        // which atan2 returns as -150, so the result is -180.
        const Vector3 x = m.get_axis_x();
        return Mathf::rad_to_deg(std::atan2(-x.z, x.x)) - 30.0f;
    }
    static f32 scale_of(const Vector3& axis) { return axis.length(); }
    static bool same(const Matrix4& a, const Matrix4& b)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m[i] - b.m[i]) > 1e-5f)
                return false;
        return true;
    }
    static f32 wrap(f32 degrees)
    {
        // The 540 is a full turn plus 180, which keeps the fmod argument positive for the headings
        // above: -210 becomes 330, then 150.
        f32 d = std::fmod(degrees + 540.0f, 360.0f) - 180.0f;
        return std::fabs(d + 180.0f) < 1e-3f ? -180.0f : d;
    }
};

TEST_F(Placement, defaults_and_disabled_or_bad_deviations_draw_nothing_and_leave_the_transform)
{
    // In order: no members, a disabled part, deviations that are zero or negative, and a snap with
    // no deviation to act on.
    const char* members[] = {
        "",
        "enabled:b = false snap_to_ground:b = true orientation { heading_deviation:n = 90 }",
        "orientation { heading_deviation:n = -10 bank_deviation:n = 0 } scale { horz_deviation:n = -1 }",
        "orientation { heading_snap:n = 90 }",
    };
    for (const char* m : members) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(same(place(m), start()));
        // The generator is not reset between cases, so a draw in one case also fails those after
        // it.
        EXPECT_FALSE(quarn::PlacementPart::random().is_seeded());
    }
}

TEST_F(Placement, snapped_headings_fall_on_multiples_of_the_snap)
{
    // Snapping rounds down, not to the nearest multiple: with a deviation of 10, a draw of -4
    // gives -90 and a draw of 4 gives 0. Forty rounds are there to reach every multiple, and the
    // reset generator repeats the same draws on each run.
    std::set<int> seen10, seen180;
    for (int i = 0; i < 40; ++i) {
        seen10.insert(
            int(std::lround(wrap(heading_of(place("orientation { heading_deviation:n = 10 heading_snap:n = 90 }"))))));
        seen180.insert(
            int(std::lround(wrap(heading_of(place("orientation { heading_deviation:n = 180 heading_snap:n = 90 }"))))));
    }
    EXPECT_EQ(seen10, (std::set<int>{-90, 0}));
    EXPECT_EQ(seen180, (std::set<int>{-180, -90, 0, 90}));
}

TEST_F(Placement, scales_are_uniform_or_horizontal_only_and_the_position_is_kept)
{
    for (int i = 0; i < 10; ++i) {
        // No uniform member is given, so this also checks that uniform is the default. The bank
        // does not disturb the check, as a rotation keeps axis lengths.
        const Matrix4 u = place("orientation { bank_deviation:n = 10 } scale { horz_deviation:n = 0.2 }");
        const f32 s = scale_of(u.get_axis_x());
        EXPECT_GE(s, 0.8f - 1e-5f);
        EXPECT_LE(s, 1.2f + 1e-5f);
        EXPECT_NEAR(scale_of(u.get_axis_y()), s, 1e-5f);
        EXPECT_NEAR(scale_of(u.get_axis_z()), s, 1e-5f);
        // The turn and bank act in the entity's own frame: the position stays.
        EXPECT_NEAR((u.get_translation() - Vector3(3, 4, 5)).length(), 0.0f, 1e-5f);
        const Matrix4 h = place("scale { uniform:b = false horz_deviation:n = 0.2 }");
        EXPECT_NEAR(scale_of(h.get_axis_y()), 1.0f, 1e-6f);
        EXPECT_NEAR(scale_of(h.get_axis_x()), scale_of(h.get_axis_z()), 1e-5f);
    }
}

TEST_F(Placement, a_uniform_scale_with_a_vertical_deviation_draws_one_value_more_and_runs_repeat)
{
    const std::string plain = "scale { horz_deviation:n = 0.3 }";
    const std::string extra = "scale { horz_deviation:n = 0.3 vert_deviation:n = 0.1 }";
    auto run = [&](const std::string& first) {
        quarn::PlacementPart::random().reset();
        std::vector<f32> out;
        // The y axis is read for the first placement to show that its vertical deviation uses up a
        // draw without changing the uniform scale.
        out.push_back(scale_of(place(first).get_axis_y()));
        for (int i = 0; i < 3; ++i)
            out.push_back(scale_of(place(plain).get_axis_x()));
        return out;
    };
    // With draws d1, d2, d3 and so on, a holds d1, d2, d3, d4, while b holds d1, d3, d4, d5
    // because its first placement also consumes d2. So a[2] and b[1] are both d3.
    const std::vector<f32> a = run(plain), b = run(extra), again = run(plain);
    EXPECT_EQ(a, again);
    // The first placement's own value is the same draw; the later ones shift by one draw.
    EXPECT_FLOAT_EQ(a[0], b[0]);
    EXPECT_NE(a[1], b[1]);
    EXPECT_FLOAT_EQ(a[2], b[1]);
}

TEST_F(Placement, a_snap_rests_the_entity_half_the_colliders_height_above_the_probed_point)
{
    // The two shapes differ in height and the RigidBody comes first, so taking the first part's
    // shape would give a wrong height.
    const std::string shapes = "part { type:s = \"RigidBody\" collision { shape { type:s = \"Box\" "
                               "extent { x = 1 y = 3 z = 1 } } } body { type:s = \"bodyStatic\" } } "
                               "part { type:s = \"Collider\" collision_response_enabled:b = false "
                               "collision { shape { type:s = \"Sphere\" extent { x = 0.5 } } } }";
    const std::string type = type_of(shapes + " part { type:s = \"quarn.Placement\" snap_to_ground:b = true }");
    const Handle e = spawn(type.c_str(), start());
    f32 box[6] = {};
    game::ColliderPart::get_bounds(part_of(e, "Collider"), box);
    // Elements 1 and 4 are the lower and upper y bounds.
    const f32 h = box[4] - box[1];
    f32 body[6] = {};
    ASSERT_TRUE(game::RigidBodyPart::get_bounds(part_of(e, "RigidBody"), body));
    ASSERT_GT(h, 0.5f);
    // A body over 1 taller than the collider would lift the entity more than 0.5 too high if it
    // were used, far beyond the 1e-4 tolerance below.
    ASSERT_GT(body[4] - body[1], h + 1.0f);
    Vector3 hit, normal;
    // The probe starts from the spawn position, not from where the entity now rests.
    quarn::game().probe_ground(Vector3(3, 4, 5), h, &hit, &normal);
    const Vector3 p = position(e);
    EXPECT_NEAR(p.x, hit.x, 1e-4f);
    EXPECT_NEAR(p.y, hit.y + 0.5f * h, 1e-4f);
    EXPECT_NEAR(p.z, hit.z, 1e-4f);
    // Without a shape the origin goes onto the point itself.
    const Handle bare =
        spawn(type_of("part { type:s = \"quarn.Placement\" snap_to_ground:b = true }").c_str(), start());
    quarn::game().probe_ground(Vector3(3, 4, 5), 0.0f, &hit, &normal);
    EXPECT_NEAR(position(bare).y, hit.y, 1e-4f);
}

TEST_F(Placement, the_dump_prints_the_desc)
{
    const Handle e =
        spawn(type_of("part { type:s = \"quarn.Placement\" orientation { heading_snap:n = 45 } }").c_str());
    // Placed between the spawn and the dump so that the search covers the dump's output, not lines
    // logged while spawning.
    forget();
    quarn::PlacementPartClass::instance().dump(part_of(e, "quarn.Placement"), 6);
    std::string all;
    // The lines are joined so that the checks do not depend on how the dump splits its text.
    for (const LogLine& l : lines())
        all += l.text;
    EXPECT_NE(all.find("heading_snap"), std::string::npos) << all;
    EXPECT_NE(all.find("45"), std::string::npos) << all;
}

} // namespace placement_part_test
} // namespace tarnel::test
