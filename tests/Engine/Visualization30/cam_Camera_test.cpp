// Cameras: field of view from the window, look-at poles, rotation signs, projections and their
// depths, screen conversions and which setter clears which cache.
#include "v3_SceneTestSupport.h"

#include <cmath>
#include <functional>

namespace tarnel::test {
namespace {

using cam::Camera;

// Adds nothing to V3Test. It gives these tests their own suite name, and the asserts recorder they
// query comes from the base.
class CameraTest : public V3Test {};

TEST_F(CameraTest, a_new_camera_follows_the_window_aspect)
{
    // The window has to exist before the camera, because the constructor already derives its
    // angles from the window's size. At 1280 x 720, 85 degrees across gives 2 * atan(tan(42.5) *
    // 720 / 1280), about 54.5 degrees down.
    SceneWindow window(1280, 720);
    Camera camera;
    expect_vec3_near(camera.get_position(), Vector3(), 0.0f, "position");
    expect_vec3_near(camera.get_direction(), Vector3(0, 0, 1), 0.0f, "forward");
    expect_vec3_near(camera.get_up(), Vector3(0, 1, 0), 0.0f, "up");
    expect_vec3_near(camera.get_right(), Vector3(1, 0, 0), 0.0f, "right");
    EXPECT_EQ(camera.get_near(), 1.0f);
    EXPECT_EQ(camera.get_far(), 10000.0f);
    EXPECT_FLOAT_EQ(camera.horizontal_angle(), Mathf::deg_to_rad(85.0f));
    EXPECT_NEAR(Mathf::rad_to_deg(camera.vertical_angle()), 54.5f, 0.05f);
    EXPECT_NE(camera.handle(), InvalidHandle);

    // A request for 90 degrees is stored as 90.001. The difference is far above the tolerance of
    // EXPECT_FLOAT_EQ, so the checks below must name 90.001 as well.
    camera.set_horz_fov(90.0f);
    EXPECT_FLOAT_EQ(camera.horizontal_angle(), Mathf::deg_to_rad(90.001f));

    // A window without a usable size changes nothing.
    for (auto size : {std::pair<i32, i32>{0, 720}, {1280, 0}, {20000, 720}, {1280, 20000}}) {
        SceneWindow::resize(size.first, size.second);
        // 40 differs from the angle already held, so a call that took effect would show in the
        // next line.
        camera.set_horz_fov(40.0f);
        EXPECT_FLOAT_EQ(camera.horizontal_angle(), Mathf::deg_to_rad(90.001f)) << size.first << "x" << size.second;
    }
    // The loop leaves the window at 1280 x 20000, so this camera is constructed without a usable
    // size and gets 60 degrees both ways instead of the 85 seen above.
    Camera unsized;
    EXPECT_FLOAT_EQ(unsized.horizontal_angle(), Mathf::deg_to_rad(60.0f));
    EXPECT_FLOAT_EQ(unsized.vertical_angle(), Mathf::deg_to_rad(60.0f));

    // A usable size again, so that the zero angle is the only thing wrong with the next call.
    SceneWindow::resize(800, 800);
    camera.set_horz_fov(0.0f);
    // Failed conditions are looked up by their text, so rewording the condition in the camera code
    // means changing the string here too.
    EXPECT_TRUE(asserts.saw("horz_fov_deg > Mathf::Epsilon"));
}

TEST_F(CameraTest, look_at_handles_the_poles_and_refuses_its_own_position)
{
    Camera camera;
    // The target below lies straight above this position, so forward is parallel to the usual up
    // axis and their cross product has no length. The pole cases therefore expect fixed axes,
    // compared with a tolerance of 0.
    camera.set_position(Vector3(1, 2, 3));
    camera.look_at(Vector3(1, 12, 3));
    expect_vec3_near(camera.get_up(), Vector3(0, 0, -1), 0.0f, "up, looking up");
    expect_vec3_near(camera.get_right(), Vector3(1, 0, 0), 0.0f, "right, looking up");
    camera.look_at(Vector3(1, -8, 3));
    expect_vec3_near(camera.get_up(), Vector3(0, 0, 1), 0.0f, "up, looking down");
    expect_vec3_near(camera.get_right(), Vector3(1, 0, 0), 0.0f, "right, looking down");

    // The offset to the target is (3, 0, 4) with length 5, hence forward (0.6, 0, 0.8). Crossing
    // up (0, 1, 0) with it gives right (0.8, 0, -0.6).
    camera.look_at(Vector3(4, 2, 7));
    expect_vec3_near(camera.get_direction(), Vector3(0.6f, 0, 0.8f), 1e-6f, "forward");
    expect_vec3_near(camera.get_up(), Vector3(0, 1, 0), 1e-6f, "up");
    expect_vec3_near(camera.get_right(), Vector3(0.8f, 0, -0.6f), 1e-6f, "right = up x forward");

    // Clears what was recorded so far, so the condition found below must come from the call that
    // targets the camera's own position.
    asserts.reset();
    camera.look_at(Vector3(1, 2, 3));
    EXPECT_TRUE(asserts.saw("pos != _pos"));
    expect_vec3_near(camera.get_direction(), Vector3(0.6f, 0, 0.8f), 1e-6f, "pose kept");

    // The up vector comes first and the target second. Both are Vector3, so swapping them would
    // still compile. The target is 10 units along z from the position, which gives forward (0, 0,
    // 1).
    camera.look_at_with_up(Vector3(0, 1, 0), Vector3(1, 2, 13));
    expect_vec3_near(camera.get_direction(), Vector3(0, 0, 1), 1e-6f, "with up");
    expect_vec3_near(camera.get_right(), Vector3(1, 0, 0), 1e-6f, "with up");
}

TEST_F(CameraTest, yaw_pitch_and_roll_turn_the_way_their_signs_say)
{
    // In radians. Sine and cosine differ clearly at this angle, so a flipped sign or swapped axis
    // fails. Each rotation starts from a fresh camera to keep the turns from compounding.
    const float a = 0.25f;
    Camera camera;
    camera.yaw(a);
    expect_vec3_near(camera.get_direction(), Vector3(Mathf::sin(a), 0, Mathf::cos(a)), 1e-6f, "yaw: toward right");
    expect_vec3_near(camera.get_right(), Vector3(Mathf::cos(a), 0, -Mathf::sin(a)), 1e-6f, "yaw right");

    Camera p;
    p.pitch(a);
    expect_vec3_near(p.get_direction(), Vector3(0, -Mathf::sin(a), Mathf::cos(a)), 1e-6f, "pitch: toward -up");
    expect_vec3_near(p.get_up(), Vector3(0, Mathf::cos(a), Mathf::sin(a)), 1e-6f, "pitch up");

    Camera r;
    r.roll(a);
    expect_vec3_near(r.get_right(), Vector3(Mathf::cos(a), Mathf::sin(a), 0), 1e-6f, "roll: right toward up");
    expect_vec3_near(r.get_up(), Vector3(-Mathf::sin(a), Mathf::cos(a), 0), 1e-6f, "roll up");

    // The orientation's images of x, y and z become right, up and forward.
    Camera t;
    Quaternion q;
    Quaternion::from_matrix4(Matrix4::rotation_y(Mathf::HalfPi), &q);
    t.set_transform(q, Vector3(0, 0, 4));
    expect_vec3_near(t.get_direction(), Vector3(1, 0, 0), 1e-6f, "transform forward");
    expect_vec3_near(t.get_right(), Vector3(0, 0, -1), 1e-6f, "transform right");
    expect_vec3_near(t.get_up(), Vector3(0, 1, 0), 1e-6f, "transform up");
    // The camera stands at (0, 0, 4) facing +x, so this point is 3 units straight ahead and lands
    // on the view's z axis.
    const Vector3 ahead = Vector3::transformed(Vector3(3, 0, 4), t.get_view_matrix());
    expect_vec3_near(ahead, Vector3(0, 0, 3), 1e-5f, "view of a point ahead");

    // The matrix rows are the axes; the rotation packs them as columns.
    Camera m;
    // The same quarter turn gave right (0, 0, -1) through the quaternion above, but gives (0, 0,
    // 1) here. Reading rows instead of columns amounts to the inverse rotation, so the two setters
    // are not interchangeable.
    m.set_from_matrix(Matrix4::rotation_y(Mathf::HalfPi), Vector3());
    expect_vec3_near(m.get_right(), Vector3(0, 0, 1), 1e-6f, "row 0");
    const Quaternion back = t.get_rotation();
    // A quaternion and its negation describe the same rotation, so only the size of the dot
    // product matters.
    EXPECT_NEAR(Mathf::abs(Quaternion::dot4(back, q)), 1.0f, 1e-5f);

    // This camera still has the yaw from the start of the test. The expected position is twice its
    // forward axis plus once its right axis.
    camera.move_forward(2.0f);
    camera.move_right(1.0f);
    expect_vec3_near(camera.get_position(),
                     Vector3(2 * Mathf::sin(a) + Mathf::cos(a), 0, 2 * Mathf::cos(a) - Mathf::sin(a)), 1e-6f, "moved");

    asserts.reset();
    // The order is forward, up, right, position. The zero up vector trips the length check, while
    // the forward axis of length 2 is still normalised. The camera was yawed before, so (0, 0, 1)
    // can't be a leftover.
    camera.set_axes(Vector3(0, 0, 2), Vector3(), Vector3(3, 0, 0), Vector3(1, 1, 1));
    EXPECT_TRUE(asserts.saw("Mathf::abs(len) > 0.0f"));
    expect_vec3_near(camera.get_direction(), Vector3(0, 0, 1), 0.0f, "normalised axis");
}

TEST_F(CameraTest, projections_map_near_and_far_to_their_depths)
{
    Camera camera;
    camera.set_clip_planes(2.0f, 500.0f);
    // Takes a view-space z on the axis and returns the depth after the division by w.
    const auto depth = [](const Matrix4& m, float z) {
        const Vector4 c = scene_apply(m, Vector3(0.0f, 0.0f, z));
        return c.z / c.w;
    };
    EXPECT_NEAR(depth(camera.get_projection_matrix(), 2.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(camera.get_projection_matrix(), 500.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(depth(camera.get_reversed_projection(), 2.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(depth(camera.get_reversed_projection(), 500.0f), 0.0f, 1e-6f);
    // Clip w is view z in both; x and y are not touched by the flip.
    const Vector4 plain = scene_apply(camera.get_projection_matrix(), Vector3(1, 2, 9));
    const Vector4 flipped = scene_apply(camera.get_reversed_projection(), Vector3(1, 2, 9));
    EXPECT_FLOAT_EQ(plain.w, 9.0f);
    EXPECT_FLOAT_EQ(flipped.w, 9.0f);
    EXPECT_FLOAT_EQ(flipped.x, plain.x);
    // Since z becomes w - z, the depth becomes 1 minus the plain depth. For z = 9 with planes 2
    // and 500, plain z is 7 * 500 / 498, about 7.03, so the depths are about 0.78 and 0.22.
    EXPECT_FLOAT_EQ(flipped.z, plain.w - plain.z);

    Matrix4 ortho;
    // The order is near, far, width, height. The volume is centred on the axis, so its 20 x 10
    // extent puts the corner at (10, 5).
    Matrix4::set_orthographic(ortho, 2.0f, 500.0f, 20.0f, 10.0f);
    EXPECT_NEAR(scene_apply(ortho, Vector3(10, 5, 2)).z, 0.0f, 1e-6f);
    const Vector4 corner = scene_apply(ortho, Vector3(10, 5, 500));
    EXPECT_NEAR(corner.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    EXPECT_FLOAT_EQ(corner.w, 1.0f);
    // Equal planes and a zero width in one call: both conditions must be recorded, so the first
    // failure may not end the checks.
    Matrix4::set_orthographic(ortho, 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_TRUE(asserts.saw("Mathf::abs(w)> 1e-6f"));
    EXPECT_TRUE(asserts.saw("Mathf::abs(fp-np) > 1e-6f"));

    // Degenerate perspective arguments take the 1e-6 guards instead of dividing by zero.
    Matrix4 flat;
    Matrix4::set_perspective(flat, 5.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(flat.m[0]) && std::isfinite(flat.m[5]) && std::isfinite(flat.m[10]));
    // Far minus near is 0 here and is replaced by 1e-6, leaving far / 1e-6.
    EXPECT_FLOAT_EQ(flat.m[10], 5.0f / 1e-6f);
}

TEST_F(CameraTest, converts_between_world_points_and_pixels)
{
    SceneWindow window(1280, 720);
    Camera camera;
    camera.set_position(Vector3(1, 2, 3));
    camera.look_at(Vector3(1, 2, 30));
    Vector2 px;
    EXPECT_TRUE(camera.project_to_screen(Vector3(1, 2, 40), px));
    EXPECT_NEAR(px.x, 640.0f, 1e-3f);
    EXPECT_NEAR(px.y, 360.0f, 1e-3f);
    EXPECT_TRUE(camera.project_to_screen(3.0f, 4.0f, 40.0f, 1280, 720, px));
    EXPECT_GT(px.x, 640.0f);
    EXPECT_LT(px.y, 360.0f); // up is toward the top of the window

    // Behind the near plane: false, the pixel still written.
    px = Vector2(-1.0f, -1.0f);
    EXPECT_FALSE(camera.project_to_screen(Vector3(1.5f, 2, 3.5f), px));
    EXPECT_TRUE(std::isfinite(px.x) && px.x != -1.0f);

    Vector3 world;
    EXPECT_EQ(camera.screen_to_world(Vector2(640, 360), 7.0f, &world), &world);
    expect_vec3_near(world, Vector3(1, 2, 10), 1e-5f, "centre pixel");
    // (400, 300) is the centre only for 800 x 600, so the zero sizes are not filled in from the
    // open 1280 x 720 window.
    EXPECT_EQ(camera.screen_to_world(400.0f, 300.0f, 0, 0, 7.0f, &world), &world);
    expect_vec3_near(world, Vector3(1, 2, 10), 1e-5f, "800 x 600 fallback");
    // A projected point comes back where it was.
    camera.project_to_screen(Vector3(4, 0, 23), px);
    // The depth is measured along the forward axis: 23 - 3 = 20. The straight distance to this
    // off-axis point is about 20.3, and passing that would miss it.
    camera.screen_to_world(px, 20.0f, &world);
    expect_vec3_near(world, Vector3(4, 0, 23), 1e-3f, "round trip");

    EXPECT_EQ(camera.screen_to_world(Vector2(), 1.0f, nullptr), nullptr);
    EXPECT_TRUE(asserts.saw("world_point"));
}

TEST_F(CameraTest, setters_clear_only_their_own_caches)
{
    Camera camera;
    camera.set_position(Vector3(0, 0, -5));
    struct Case {
        const char* what;
        std::function<void(Camera&)> op;
        // True when the operation moves or turns the camera, which must drop the view and keep
        // both projections. False expects the reverse. The frustum depends on both, so it is
        // dropped either way.
        bool pose;
    };
    Quaternion q;
    const Case cases[] = {
        {"set_position", [](Camera& c) { c.set_position(Vector3(1, 1, 1)); }, true},
        {"set_axes", [](Camera& c) { c.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3()); },
         true},
        {"set_from_matrix", [](Camera& c) { c.set_from_matrix(Matrix4(), Vector3()); }, true},
        {"set_from_rotation", [q](Camera& c) { c.set_from_rotation(q, Vector3()); }, true},
        {"set_transform", [q](Camera& c) { c.set_transform(q, Vector3(0, 0, -3)); }, true},
        {"look_at", [](Camera& c) { c.look_at(Vector3(5, 5, 5)); }, true},
        {"look_at_with_up", [](Camera& c) { c.look_at_with_up(Vector3(0, 1, 0), Vector3(5, 0, 5)); }, true},
        {"move_forward", [](Camera& c) { c.move_forward(1.0f); }, true},
        {"move_right", [](Camera& c) { c.move_right(1.0f); }, true},
        {"yaw", [](Camera& c) { c.yaw(0.1f); }, true},
        {"pitch", [](Camera& c) { c.pitch(0.1f); }, true},
        {"roll", [](Camera& c) { c.roll(0.1f); }, true},
        {"set_horz_fov", [](Camera& c) { c.set_horz_fov(70.0f); }, false},
        {"set_fov", [](Camera& c) { c.set_fov(70.0f); }, false},
        {"set_clip_planes", [](Camera& c) { c.set_clip_planes(0.5f, 900.0f); }, false},
    };
    for (const Case& c : cases) {
        // All four caches are filled again before each operation. Otherwise a flag cleared by the
        // previous case would satisfy this one even if its setter cleared nothing.
        camera.get_view_matrix();
        camera.get_projection_matrix();
        camera.get_reversed_projection();
        camera.get_frustum();
        c.op(camera);
        EXPECT_EQ(camera.view_valid(), !c.pose) << c.what;
        EXPECT_EQ(camera.projection_valid(), c.pose) << c.what;
        EXPECT_EQ(camera.reversed_projection_valid(), c.pose) << c.what;
        EXPECT_FALSE(camera.frustum_valid()) << c.what;
    }
    // The reversed projection refreshes the plain matrix but leaves its flag as it was.
    camera.set_clip_planes(3.0f, 300.0f);
    camera.get_reversed_projection();
    EXPECT_FALSE(camera.projection_valid());
    // The flag is still false, so this getter computes the matrix anew. The element is -near * far
    // / (far - near), about -3.03 for planes 3 and 300.
    EXPECT_FLOAT_EQ(camera.get_projection_matrix().m[11], -3.0f * 300.0f / 297.0f);

    // The frustum is built from the current pose: its eye is the camera position.
    camera.set_position(Vector3(7, 8, 9));
    expect_vec3_near(camera.get_frustum().eye_position(), Vector3(7, 8, 9), 0.0f, "eye");
    EXPECT_TRUE(camera.get_frustum().built);
}

} // namespace
} // namespace tarnel::test
