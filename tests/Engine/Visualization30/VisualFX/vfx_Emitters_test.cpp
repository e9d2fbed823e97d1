// Emitter types: birth positions and velocities in world and host space, and repeatable seeds.
#include "Engine/Visualization30/VisualFX/vfx_TestSupport.h"

#include <cmath>

namespace tarnel::test {
namespace {

class EmitterTest : public VfxTest {
protected:
    // One single-shot burst of n particles from one emitter of the given type and keys.
    void shoot(vfx::Effect& e, const std::string& type, const std::string& keys, bool host_space, u32 n = 50)
    {
        const std::string text = std::string("effect { part { host_space = ") + (host_space ? "yes" : "no") +
                                 " emitter { type = " + type + " single_shot = yes burst_count = " + std::to_string(n) +
                                 " min_life_duration = 10 max_life_duration = 10 " + keys + " } } }";
        // An assertion that fails in here ends shoot but not the calling test, which goes on with
        // the effect as it stands.
        ASSERT_TRUE(load(e, text));
        e.activate(0.0f, 11);
        // A step of zero seconds is enough to fire the burst, so the tests read the particles as
        // they were born.
        e.update(0.0f);
        ASSERT_EQ(alive(e), n);
    }
};

TEST_F(EmitterTest, ray_shoots_along_its_rotated_forward_axis)
{
    vfx::Effect world;
    shoot(world, "Ray", "", false);
    for (u32 i = 0; i < alive(world); ++i) {
        const Vector3 v = vec_of(world, i, vfx::SemVelocity);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_GE(v.z, 0.001f);
        EXPECT_LT(v.z, 0.01f);
        EXPECT_EQ(vec_of(world, i, vfx::SemPosition), Vector3());
    }

    vfx::Effect host;
    // If this translation reached the records, the position check below would find x = 6 instead
    // of 1.
    Matrix4 away = Matrix4::make_translation(5, 0, 0);
    host.set_local_xform(away);
    // A heading of 90 turns the forward axis from +z to +x, and equal speed limits take the chance
    // out of the speed.
    shoot(host, "Ray", "local_xform_hpb { x = 90 y = 0 z = 0 } min_velocity = 2 max_velocity = 2 offset = 1", true);
    const Vector3 v = vec_of(host, 0, vfx::SemVelocity);
    EXPECT_NEAR(v.x, 2.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // Host space: born at the effect's own origin, moved by the offset along the direction.
    EXPECT_NEAR(vec_of(host, 0, vfx::SemPosition).x, 1.0f, 1e-5f);
}

TEST_F(EmitterTest, line_omni_cylinder_and_cone_shapes)
{
    vfx::Effect line;
    // The offset of 1 moves the start along z and the length of 2 spreads the births from there,
    // which gives 1 up to but not including 3.
    shoot(line, "Line", "length = 2 local_xform_offset = 1", false);
    for (u32 i = 0; i < alive(line); ++i) {
        const Vector3 p = vec_of(line, i, vfx::SemPosition);
        EXPECT_GE(p.z, 1.0f);
        EXPECT_LT(p.z, 3.0f);
        EXPECT_EQ(p.x, 0.0f);
    }

    vfx::Effect omni;
    shoot(omni, "Omni", "offset = 0.5 min_velocity = 2 max_velocity = 2", false);
    for (u32 i = 0; i < alive(omni); ++i) {
        const Vector3 p = vec_of(omni, i, vfx::SemPosition), v = vec_of(omni, i, vfx::SemVelocity);
        // With one unit direction d, p is 0.5 d and v is 2 d, so their dot product is 0.5 x 2 = 1.
        EXPECT_NEAR(p.length(), 0.5f, 1e-5f);
        EXPECT_NEAR(v.length(), 2.0f, 1e-5f);
        EXPECT_NEAR(Vector3::dot(p, v), 1.0f, 1e-4f); // the same direction
    }

    vfx::Effect cyl;
    // No thickness and no length leave a circle of radius 1 around z, so a position's length and z
    // are known although its angle is random.
    shoot(cyl, "Cylinder", "radius = 1 thickness = 0 length = 0 axis = 2", true);
    for (u32 i = 0; i < alive(cyl); ++i) {
        const Vector3 p = vec_of(cyl, i, vfx::SemPosition), v = vec_of(cyl, i, vfx::SemVelocity);
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(p.z, 0.0f, 1e-6f);
        EXPECT_NEAR(Vector3::dot(Vector3::normalized_copy(v), p), 1.0f, 1e-5f); // outwards
    }
    // Another axis value leaves the birth position and no velocity.
    vfx::Effect none;
    shoot(none, "Cylinder", "axis = 5", true);
    EXPECT_EQ(vec_of(none, 0, vfx::SemPosition), Vector3());
    EXPECT_EQ(vec_of(none, 0, vfx::SemVelocity), Vector3());

    vfx::Effect cone;
    shoot(cone, "Cone", "angle = 30 offset = 0", false);
    // The widest angle from +z gives a unit vector its smallest z: cos 30 is about 0.866, less a
    // little for rounding.
    const float limit = std::cos(30.0 * 3.14159265358979 / 180.0) - 1e-5;
    for (u32 i = 0; i < alive(cone); ++i) {
        // An offset of 0 still puts the births at z = 0.001.
        EXPECT_NEAR(vec_of(cone, i, vfx::SemPosition).z, 0.001f, 1e-7f);
        const Vector3 v = Vector3::normalized_copy(vec_of(cone, i, vfx::SemVelocity));
        EXPECT_GE(v.z, limit);
    }
}

TEST_F(EmitterTest, a_seed_repeats_the_particles_and_every_emitter_finishes_every_batch)
{
    auto directions = [](vfx::Effect& e, u32 seed) {
        // shoot has already run this effect, so it is stopped and activated anew; leftovers of an
        // earlier run would spoil the comparison.
        e.deactivate(true);
        e.activate(0.0f, seed);
        e.update(0.0f);
        std::vector<float> out;
        for (u32 i = 0; i < alive(e); ++i) {
            const Vector3 v = vec_of(e, i, vfx::SemVelocity);
            out.insert(out.end(), {v.x, v.y, v.z});
        }
        return out;
    };
    vfx::Effect e;
    shoot(e, "Omni", "", false, 20);
    const std::vector<float> a = directions(e, 42);
    // The floats must be equal, not just near: a seed repeats the same numbers whatever the effect
    // did before.
    EXPECT_EQ(directions(e, 42), a);
    EXPECT_NE(directions(e, 43), a);

    // Two shaped emitters: each batch gets both position offsets and the later one's velocity.
    vfx::Effect two;
    // Each emitter gives birth to one particle, and both work on both: Ray adds z = 1, Omni adds
    // 0, and Omni's speed of 3 replaces Ray's of less than 0.01.
    ASSERT_TRUE(load(two,
                     "effect { part { emitter { type = Ray single_shot = yes offset = 1 } "
                     "emitter { type = Omni single_shot = yes offset = 0 min_velocity = 3 max_velocity = 3 } } }"));
    two.activate(0.0f, 1);
    two.update(0.0f);
    ASSERT_EQ(alive(two), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NEAR(vec_of(two, i, vfx::SemVelocity).length(), 3.0f, 1e-5f);
        EXPECT_NEAR(vec_of(two, i, vfx::SemPosition).z, 1.0f, 1e-6f);
    }
}

} // namespace
} // namespace tarnel::test
