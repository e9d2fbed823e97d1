// Camera controllers: the base's sub-steps, shakes and return from a modified pose; the free
// look on fake devices: speeds, tuning rules, turning, pitch limit, Ctrl+arrows, gamepad dead
// zones, the fly mode's capture and cursor, the pitch taken over from a camera, the fly mode's
// single turn and the tuning's file round trip with its bad-input rule.
#include "v3_SceneTestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Driver/Input/input_Os.h"
#include "Driver/Input/input_System.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/cam_FreeLook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tarnel::test {
namespace {

using cam::Camera;
using cam::FreeLook;

constexpr float kFlPi = 3.141592f;

struct FlKeyboard : input::Keyboard {
    std::set<u32> down;
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32 key) override { return down.count(key) != 0; }
};

struct FlMouse : input::Mouse {
    bool init(u32) override { return true; }
    void shutdown() override {}
    void set_mode(i32 mode) override { _mode = mode; }
    void set_sensitivity(float) override {}
    void update() override {}
    float sensitivity() const override { return 1.0f; }
    void hold_right(bool on) { _buttons[1] = on ? 1 : 0; }
};

struct FlGamepad : input::Gamepad {
    bool has_force_feedback() override { return false; }
    bool force_feedback_ready() override { return false; }
    input::ForceFeedbackEffect* create_effect(u32) override { return nullptr; }
    bool init(u32) override { return true; }
    void shutdown() override {}
    void update(float) override {}
};

struct FlOs : input::Os {
    int captures = 0, releases = 0;
    std::vector<bool> cursor;
    void* set_capture(void*) override
    {
        ++captures;
        return nullptr;
    }
    void release_capture() override { ++releases; }
    void show_cursor(bool show) override { cursor.push_back(show); }
};

// A controller that writes down the length of every sub-step.
struct FlStepRecorder : cam::CameraBase {
    std::vector<float> steps;
    bool sync() override { return true; }
    bool load_config(const da::Node*) override { return true; }
    bool save_config(const char*) override { return true; }
    void on_activate(bool) override {}
    void step(float ms) override { steps.push_back(ms); }
    void set_target(void*) override {}
    void clear_targets() override {}
};

// Pushes the position up by one unit while armed.
struct FlLift : cam::CameraModifier {
    bool armed = true;
    bool modify(Vector3* p, Quaternion*) override
    {
        if (!armed)
            return false;
        p->y += 1.0f;
        return true;
    }
};

class FreeLookTest : public V3Test {
protected:
    void SetUp() override
    {
        V3Test::SetUp();
        input::set_os(&os);
        FreeLook::set_system_devices(&keyboard, &mouse);
        mouse.set_mode(1);
    }
    void TearDown() override
    {
        look.release_devices();
        FreeLook::set_system_devices(nullptr, nullptr);
        input::set_cursor_visible(true);
        input::set_os(nullptr);
        V3Test::TearDown();
    }
    void start_keyboard_mouse()
    {
        look.set_camera(&camera);
        look.set_keyboard_mouse(&keyboard, &mouse);
        look.set_active(true);
    }
    void press(u32 key)
    {
        keyboard.down.insert(key);
        look.on_key_down((i32)key);
    }
    void release(u32 key)
    {
        keyboard.down.erase(key);
        look.on_key_up((i32)key);
    }
    float heading() const
    {
        const Vector3 f = const_cast<Camera&>(camera).get_direction();
        return std::atan2(f.x, f.z);
    }

    FlOs os;
    FlKeyboard keyboard;
    FlMouse mouse;
    Camera camera;
    FreeLook look;
};

TEST_F(FreeLookTest, the_base_cuts_frames_into_sub_steps_of_a_fifteenth_of_a_second)
{
    struct Case {
        float frame_ms;
        std::vector<float> steps;
    };
    const float full = cam::CameraBase::MaxSubStep * 1000.0f;
    const Case cases[] = {
        {0.0f, {}},
        {100.0f, {full, 100.0f - full}},
        {250.0f, {full, full, full, 250.0f - 3 * full}},
    };
    for (const Case& c : cases) {
        FlStepRecorder rec;
        rec.update(c.frame_ms);
        ASSERT_EQ(rec.steps.size(), c.steps.size()) << c.frame_ms;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(rec.steps[i], c.steps[i], 1e-3f) << c.frame_ms << " #" << i;
    }
    // 1000 ms: fifteen full sub-steps and a sixteenth of float rounding left over.
    FlStepRecorder rec;
    rec.update(1000.0f);
    ASSERT_EQ(rec.steps.size(), 16u);
    EXPECT_NEAR(rec.steps[14], full, 1e-3f);
    EXPECT_GT(rec.steps[15], 0.0f);
    EXPECT_LT(rec.steps[15], 1e-3f);

    // Steps no loop could finish: none for a non-finite one, a minute's worth for a huge one.
    FlStepRecorder odd;
    odd.update(INFINITY);
    odd.update(NAN);
    EXPECT_TRUE(odd.steps.empty());
    odd.update(1e12f);
    EXPECT_LE(odd.steps.size(), 901u);
    EXPECT_GE(odd.steps.size(), 899u);
}

TEST_F(FreeLookTest, a_shake_oscillates_under_its_falling_envelope_and_leaves_the_list)
{
    const struct {
        float elapsed, z;
    } cases[] = {{0.125f, 1.424f}, {0.375f, -0.722f}, {0.5f, 0.0f}};
    for (const auto& c : cases) {
        cam::CameraShake s;
        s.start(0.5f, 2.0f, 1.0f, Vector3(0, 0, 1));
        s.advance(c.elapsed);
        EXPECT_NEAR(s.offset.z, c.z, 2e-3f) << c.elapsed;
    }
    FlStepRecorder rec;
    ASSERT_TRUE(rec.add_shake(0.5f, 0.1f, 1.0f, Vector3(0, 1, 0)));
    rec.update(50.0f);
    EXPECT_EQ(rec.shake_count(), 1u);
    EXPECT_NE(rec.shake_offset().y, 0.0f);
    rec.update(60.0f); // past its duration
    EXPECT_EQ(rec.shake_count(), 0u);
    expect_vec3_near(rec.shake_offset(), Vector3(), 0.0f, "no shake");
}

TEST_F(FreeLookTest, after_a_modifier_lets_go_the_camera_returns_and_the_modified_state_ends)
{
    FlStepRecorder rec;
    FlLift lift;
    rec.set_camera(&camera);
    rec.add_modifier(&lift);
    rec.update(10.0f);
    EXPECT_TRUE(rec.is_modified());
    EXPECT_NEAR(camera.get_position().y, 1.0f, 1e-5f);
    // The controller puts the camera back at the origin each step; the return eases toward it.
    lift.armed = false;
    float last = 1.0f;
    int passes = 0;
    while (rec.is_modified() && passes < 100) {
        camera.set_position(Vector3());
        rec.update(66.0f);
        ++passes;
        if (rec.is_modified()) {
            EXPECT_LT(camera.get_position().y, last);
            last = camera.get_position().y;
        }
    }
    EXPECT_FALSE(rec.is_modified());
    EXPECT_LT(passes, 20);
    // A new push starts a new return.
    lift.armed = true;
    rec.update(10.0f);
    EXPECT_TRUE(rec.is_modified());
}

TEST_F(FreeLookTest, arrow_keys_ease_to_ten_units_a_second_and_shift_to_forty)
{
    start_keyboard_mouse();
    press(38); // Up
    look.update(500.0f);
    EXPECT_NEAR(look.move_forward_amount(), 0.5f, 1e-3f);
    look.update(500.0f);
    EXPECT_FLOAT_EQ(look.move_forward_amount(), 1.0f);
    float z = camera.get_position().z;
    look.update(1000.0f);
    EXPECT_NEAR(camera.get_position().z - z, 10.0f, 1e-3f);
    press(16); // Shift
    z = camera.get_position().z;
    look.update(1000.0f);
    EXPECT_NEAR(camera.get_position().z - z, 40.0f, 1e-2f);
    release(16);
    release(38);
    look.update(1000.0f);
    EXPECT_EQ(look.move_forward_amount(), 0.0f);

    // Inactive, key presses are ignored.
    look.set_active(false);
    look.on_key_down(38);
    look.set_active(true);
    look.update(100.0f);
    EXPECT_EQ(look.move_forward_amount(), 0.0f);
}

TEST_F(FreeLookTest, the_setters_apply_their_rules)
{
    look.set_accelerate_changestep(0.0f);
    EXPECT_EQ(look.desc().accelerate_changestep, 1.0f);
    look.set_velocity(-3.0f);
    EXPECT_EQ(look.desc().velocity, 0.0f);
    look.set_turbo(1e-7f);
    EXPECT_EQ(look.desc().turbo, 1.0f);
    look.set_horz_sensitivity(-1.0f);
    EXPECT_EQ(look.desc().horz_sensitivity, 0.0f);
    look.set_threshold(7.0f);
    EXPECT_NEAR(look.desc().threshold, 7.0f - 2.0f * kFlPi, 1e-5f);
    look.set_threshold(1e30f); // far outside: reduced at once, no endless stepping
    EXPECT_GE(look.desc().threshold, 0.0f);
    EXPECT_LE(look.desc().threshold, 2.0f * kFlPi);

    // With the change step of 1 a key takes effect within one millisecond.
    look.set_accelerate_changestep(0.0f);
    start_keyboard_mouse();
    press(38);
    look.update(1.0f);
    EXPECT_EQ(look.move_forward_amount(), 1.0f);
}

TEST_F(FreeLookTest, mouse_motion_turns_above_the_threshold_and_the_pitch_stops_short_of_89_degrees)
{
    start_keyboard_mouse();
    // A motion of the window's width (640 here) turns by pi.
    look.on_mouse_move(320.0f, 0.0f);
    EXPECT_NEAR(look.yaw_delta(), kFlPi / 2.0f, 1e-5f);
    look.update(1.0f);
    EXPECT_NEAR(heading(), kFlPi / 2.0f, 1e-4f);

    // Below the threshold nothing is pending and the view stays.
    look.set_threshold(0.02f);
    const Vector3 before = camera.get_direction();
    look.on_mouse_move(0.01f * 640.0f / kFlPi, 0.01f * 480.0f / kFlPi);
    EXPECT_FALSE(look.rotation_pending());
    look.update(1.0f);
    expect_vec3_near(camera.get_direction(), before, 1e-6f, "unchanged");
    look.set_threshold(0.0f);

    // Up by 80 degrees, then a further 20 is refused whole.
    const float per_degree = 480.0f / 180.0f; // pixels
    look.on_mouse_move(0.0f, -80.0f * per_degree);
    EXPECT_NEAR(look.pitch(), Mathf::deg_to_rad(80.0f), 1e-4f);
    look.on_mouse_move(0.0f, -20.0f * per_degree);
    EXPECT_NEAR(look.pitch(), Mathf::deg_to_rad(80.0f), 1e-4f);
    look.update(1.0f);
    EXPECT_NEAR(camera.get_direction().y, std::sin(Mathf::deg_to_rad(80.0f)), 1e-4f);
    look.on_mouse_move(0.0f, 169.0f * per_degree); // to -89: still inside
    EXPECT_NEAR(look.pitch(), Mathf::deg_to_rad(-89.0f), 1e-4f);
}

TEST_F(FreeLookTest, ctrl_arrows_act_as_mouse_motion_of_keyboard_delta)
{
    start_keyboard_mouse();
    press(17); // Ctrl
    press(37); // Left
    EXPECT_NEAR(look.yaw_delta(), -10.0f / 640.0f * kFlPi, 1e-6f);
    EXPECT_TRUE(look.rotation_pending());
    look.update(1.0f);
    EXPECT_NEAR(heading(), -10.0f / 640.0f * kFlPi, 1e-5f);
    EXPECT_EQ(look.move_forward_amount(), 0.0f); // no movement target was set
}

TEST_F(FreeLookTest, gamepad_sticks_move_and_turn_outside_their_dead_zones)
{
    FlGamepad pad;
    look.set_camera(&camera);
    look.set_gamepad(&pad);
    look.set_active(true);
    pad.set_stick_axis(0, 1, -0.19f); // inside the movement dead zone
    look.update(100.0f);
    expect_vec3_near(camera.get_position(), Vector3(), 1e-6f, "no move");
    pad.set_stick_axis(0, 1, -0.5f);
    look.update(100.0f);
    EXPECT_NEAR(camera.get_position().z, 0.5f * 0.01f * 100.0f, 1e-4f);
    pad.set_stick_axis(0, 1, 0.0f);

    pad.set_stick_axis(1, 0, 0.16f); // beyond the view dead zone of 0.15
    look.update(10.0f);
    EXPECT_NEAR(heading(), 0.16f * 0.05f / kFlPi, 1e-5f);
    pad.set_stick_axis(1, 0, 0.14f);
    const float h = heading();
    look.update(10.0f);
    EXPECT_NEAR(heading(), h, 1e-6f);
    // Button 1 is the turbo.
    look.on_button_down(1, 0);
    pad.set_stick_axis(1, 0, 0.0f);
    pad.set_stick_axis(0, 0, 1.0f);
    const float x = camera.get_position().x;
    look.update(10.0f);
    EXPECT_NEAR(camera.get_position().x - x, 4.0f * 0.01f * 10.0f, 1e-4f);
    look.release_devices(); // the pad goes before the fixture
    EXPECT_EQ(pad.listeners().count(), 0u);

    // A free look destroyed while bound leaves its devices' listener lists.
    {
        FreeLook bound;
        bound.set_keyboard_mouse(&keyboard, &mouse);
        EXPECT_EQ(keyboard.listeners().count(), 1u);
    }
    EXPECT_EQ(keyboard.listeners().count(), 0u);
    EXPECT_EQ(mouse.listeners().count(), 0u);
}

TEST_F(FreeLookTest, the_right_button_flies_with_a_captured_hidden_cursor)
{
    start_keyboard_mouse();
    EXPECT_EQ(os.captures, 1); // the activation's
    EXPECT_EQ(mouse.mode(), 0);
    mouse.hold_right(true);
    look.update(10.0f);
    EXPECT_TRUE(look.fly_mode());
    EXPECT_EQ(os.captures, 2);
    ASSERT_FALSE(os.cursor.empty());
    EXPECT_FALSE(os.cursor.back());

    // W flies along the level forward at the wheel's speed; Shift stops it.
    look.on_mouse_wheel(2.0f);
    EXPECT_FLOAT_EQ(look.fly_speed(), 30.0f);
    keyboard.down.insert('W');
    look.update(1000.0f);
    EXPECT_NEAR(camera.get_position().z, 30.0f, 1e-2f);
    keyboard.down.insert(16);
    look.update(1000.0f);
    EXPECT_NEAR(camera.get_position().z, 30.0f, 1e-2f);
    keyboard.down.clear();
    look.on_mouse_wheel(-50.0f);
    EXPECT_FLOAT_EQ(look.fly_speed(), 1.0f);

    // Deactivating while flying gives the capture and the mouse mode back; fly mode and the
    // hidden cursor stay until the next active step with the button released.
    look.set_active(false);
    EXPECT_EQ(os.releases, 1);
    EXPECT_EQ(mouse.mode(), 1);
    EXPECT_TRUE(look.fly_mode());
    EXPECT_FALSE(os.cursor.back());
    look.set_active(true);
    mouse.hold_right(false);
    look.update(10.0f);
    EXPECT_FALSE(look.fly_mode());
    EXPECT_TRUE(os.cursor.back());
    EXPECT_EQ(os.releases, 2);
    EXPECT_FALSE(look.captured());
}

TEST_F(FreeLookTest, the_pitch_is_taken_from_the_cameras_forward_axis)
{
    // Looking 30 degrees up: the first small turn keeps that pitch (it used to snap level).
    const float p = Mathf::deg_to_rad(30.0f);
    camera.look_at(Vector3(0.0f, std::sin(p), std::cos(p)));
    start_keyboard_mouse();
    EXPECT_NEAR(look.pitch(), p, 1e-5f);
    look.on_mouse_move(10.0f, 0.0f);
    look.update(1.0f);
    EXPECT_NEAR(camera.get_direction().y, std::sin(p), 1e-4f);
    // Down is negative.
    camera.look_at(camera.get_position() + Vector3(0.0f, -1.0f, 1.0f));
    ASSERT_TRUE(look.sync());
    EXPECT_NEAR(look.pitch(), -kFlPi / 4.0f, 1e-5f);
}

TEST_F(FreeLookTest, in_fly_mode_a_mouse_move_turns_once)
{
    start_keyboard_mouse();
    mouse.hold_right(true);
    look.update(1.0f);
    ASSERT_TRUE(look.fly_mode());
    look.on_mouse_move(64.0f, 0.0f);
    const float turned = 64.0f / 640.0f * 2.0f * kFlPi;
    EXPECT_NEAR(heading(), turned, 1e-4f);
    EXPECT_FALSE(look.rotation_pending());
    look.update(10.0f);
    EXPECT_NEAR(heading(), turned, 1e-4f); // not a second time
    // Leaving the fly mode keeps the pitch the fly mode gave the camera.
    look.on_mouse_move(0.0f, -48.0f);
    const float pitch = look.pitch();
    EXPECT_NEAR(pitch, 48.0f / 480.0f * 2.0f * kFlPi, 1e-3f);
    mouse.hold_right(false);
    look.update(1.0f);
    look.on_mouse_move(5.0f, 0.0f);
    look.update(1.0f);
    EXPECT_NEAR(std::asin(camera.get_direction().y), pitch, 1e-3f);
}

TEST_F(FreeLookTest, the_tuning_saves_and_loads_back_through_the_setter_rules)
{
    TempDir dir;
    const std::string path = dir / "freelook.tc";
    look.set_velocity(0.02f);
    look.set_turbo(3.0f);
    look.set_threshold(0.25f);
    ASSERT_TRUE(look.save_config(path.c_str()));
    EXPECT_FALSE(look.save_config(nullptr));

    da::Tree tree;
    ASSERT_TRUE(da::parse_file(path.c_str(), tree));
    const da::Node* node = tree.root()->find_child("freelook-camera");
    ASSERT_NE(node, nullptr);
    FreeLook other;
    ASSERT_TRUE(other.load_config(node));
    EXPECT_FLOAT_EQ(other.desc().velocity, 0.02f);
    EXPECT_FLOAT_EQ(other.desc().turbo, 3.0f);
    EXPECT_FLOAT_EQ(other.desc().threshold, 0.25f);
    EXPECT_FLOAT_EQ(other.desc().keyboard_delta, 10.0f);
    EXPECT_FALSE(other.load_config(nullptr));

    // Loaded values pass the setters' rules; values that are not finite take their defaults.
    da::Tree bad;
    bad.create_root();
    const u32 block = bad.add_node(bad.root_id(), "freelook-camera");
    bad.add_attribute(block, "velocity")->set_number(NAN);
    bad.add_attribute(block, "accelerate_changestep")->set_number(0.0f);
    bad.add_attribute(block, "turbo")->set_number(INFINITY);
    bad.add_attribute(block, "threshold")->set_number(7.0f);
    bad.add_attribute(block, "horz_sensitivity")->set_number(-2.0f);
    bad.add_attribute(block, "gamepad_deadzone")->set_number(-INFINITY);
    ASSERT_TRUE(other.load_config(bad.node(block)));
    const FreeLook::Desc defaults;
    EXPECT_EQ(other.desc().velocity, defaults.velocity);
    EXPECT_EQ(other.desc().accelerate_changestep, 1.0f);
    EXPECT_EQ(other.desc().turbo, defaults.turbo);
    EXPECT_NEAR(other.desc().threshold, 7.0f - 2.0f * kFlPi, 1e-5f);
    EXPECT_EQ(other.desc().horz_sensitivity, 0.0f);
    EXPECT_EQ(other.desc().gamepad_deadzone, defaults.gamepad_deadzone);
    EXPECT_TRUE(logged('W', "is not a finite number"));
}

} // namespace
} // namespace tarnel::test
