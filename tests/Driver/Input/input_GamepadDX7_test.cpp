#include "Driver/Input/input_GamepadDX7.h"

#include "tests/Driver/Input/FakeDirectInput7.h"
#include "tests/Driver/Input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

using input::DeviceObjectData;
using test::FakeDiDevice;

// Axes X, Y, Z, Rx, Ry: the five-axis layout.
void five_axes(FakeDiDevice& d)
{
    d.add_axis(input::GUID_XAxis, input::DIJOFS_X);
    d.add_axis(input::GUID_YAxis, input::DIJOFS_Y);
    d.add_axis(input::GUID_ZAxis, input::DIJOFS_Z);
    d.add_axis(input::GUID_RxAxis, input::DIJOFS_RX);
    d.add_axis(input::GUID_RyAxis, input::DIJOFS_RY);
}

struct Recorder : input::GamepadListener, input::SimpleGamepadListener {
    std::vector<std::string> calls;
    Vector2 change;
    u32 elapsed = 0;
    void on_button_down(i32 b, i32 id) override
    {
        calls.push_back("down " + std::to_string(b) + " " + std::to_string(id));
    }
    void on_button_up(i32 b, i32 id) override { calls.push_back("up " + std::to_string(b) + " " + std::to_string(id)); }
    void on_direction_down(i32 d, i32) override { calls.push_back("dir down " + std::to_string(d)); }
    void on_direction_up(i32 d, i32) override { calls.push_back("dir up " + std::to_string(d)); }
    void on_stick(i32 s, const Vector2& c, u32 e, i32) override
    {
        calls.push_back("stick " + std::to_string(s));
        change = c;
        elapsed = e;
    }
    void on_stick(const Vector2& c, u32 e, i32) override
    {
        calls.push_back("simple stick");
        change = c;
        elapsed = e;
    }
};

TEST(DirectInputCensus, flags_the_axis_kinds_the_device_has)
{
    FakeDiDevice d;
    five_axes(d);
    d.objects.push_back(input::DeviceObjectInstance{input::GUID_Slider, 24, 0x4 /* a button type */, 0});
    u32 census[8] = {};
    d.enum_objects(&input::DirectInput::count_axes, census, input::DIDFT_AXIS);
    EXPECT_EQ(std::vector<u32>(census, census + 8), (std::vector<u32>{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(input::DirectInput::count_axes(&d.objects[0], nullptr));
}

TEST(DirectInputLists, create_fills_both_lists_from_the_object)
{
    FakeDiDevice pad, simple;
    {
        test::ScopedFakeDirectInput di({&pad}, {&simple});
        EXPECT_EQ(input::DirectInput::device_count(input::DI_LIST_GAMEPADS), 1u);
        EXPECT_EQ(input::DirectInput::device_at(input::DI_LIST_SIMPLE, 0), &simple);
    }
    EXPECT_EQ(input::DirectInput::device_count(input::DI_LIST_GAMEPADS), 0u);
    EXPECT_EQ(pad.refs, 0);
}

class DeviceDI7Test : public ::testing::Test {
protected:
    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    FakeDiDevice fake;
    input::DeviceDI7 device;
    void TearDown() override { device.release(); }
};

TEST_F(DeviceDI7Test, properties_are_limited_and_scaled)
{
    ASSERT_TRUE(device.init(&fake));
    EXPECT_EQ(fake.refs, 2);
    ASSERT_TRUE(device.set_buffer_size(1000));
    EXPECT_EQ(fake.props[input::DIPROP_BUFFERSIZE], 256u);
    device.poll();
    EXPECT_EQ(fake.last_asked, 256u);
    struct Case {
        float fraction;
        u32 value;
    };
    for (const Case& c : {Case{0.05f, 500}, Case{-1.0f, 0}, Case{1.0f, 10000}}) {
        ASSERT_TRUE(device.set_dead_zone(c.fraction));
        EXPECT_EQ(fake.props[input::DIPROP_DEADZONE], c.value) << c.fraction;
    }
    device.set_calibrated(false);
    EXPECT_EQ(fake.props[input::DIPROP_CALIBRATIONMODE], input::DIPROPCALIBRATIONMODE_RAW);
}

TEST_F(DeviceDI7Test, missing_axes_and_empty_ranges_report_the_asked_range_quietly)
{
    fake.add_axis(input::GUID_XAxis, input::DIJOFS_X);
    fake.add_axis(input::GUID_YAxis, input::DIJOFS_Y);
    ASSERT_TRUE(device.init(&fake));
    i32 lo[6], hi[6];
    device.set_axis_range(10000, lo, hi);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(lo[i], -10000);
        EXPECT_EQ(hi[i], 10000);
    }
    EXPECT_TRUE(test::RecordingOutput::of_level('W').empty());
    EXPECT_TRUE(test::RecordingOutput::of_level('E').empty());

    fake.empty_ranges = true;
    device.set_axis_range(500, lo, hi);
    EXPECT_EQ(lo[0], -500);
    EXPECT_EQ(hi[0], 500);
}

TEST_F(DeviceDI7Test, a_lost_device_is_acquired_again_without_a_warning)
{
    ASSERT_TRUE(device.init(&fake));
    fake.lose_next = true;
    EXPECT_TRUE(device.poll());
    EXPECT_TRUE(fake.acquired);
    EXPECT_TRUE(test::RecordingOutput::of_level('W').empty());
    fake.focus = false;
    fake.acquired = false;
    EXPECT_FALSE(device.poll());
}

TEST_F(DeviceDI7Test, the_dualshock_4_is_known_by_its_product_identifier)
{
    struct Case {
        u16 vendor, product;
        bool ds4;
    };
    for (const Case& c : {Case{0x054C, 0x0BA0, true}, Case{0x054C, 0x05C4, true}, Case{0x054C, 0x0268, false}}) {
        fake.info.guid_product = input::product_guid(c.vendor, c.product);
        input::DeviceDI7 d;
        ASSERT_TRUE(d.init(&fake));
        EXPECT_EQ(d.is_dualshock4(), c.ds4) << std::hex << c.product;
        d.release();
    }
}

TEST(HatDirections, quadrants_and_centre)
{
    struct Case {
        u32 value;
        u8 up, right, down, left;
    };
    const Case cases[] = {{0, 1, 0, 0, 0},     {4500, 1, 1, 0, 0},   {9000, 0, 1, 0, 0},      {18000, 0, 0, 1, 0},
                          {31500, 1, 0, 0, 1}, {0xFFFF, 0, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        u8 out[4];
        input::hat_directions(c.value, out);
        EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{c.up, c.right, c.down, c.left})) << c.value;
    }
}

class GamepadDX7Test : public ::testing::Test {
protected:
    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    FakeDiDevice fake;
    Recorder rec;
};

TEST_F(GamepadDX7Test, a_five_axis_controller_uses_its_own_map_and_right_stick)
{
    five_axes(fake);
    test::ScopedFakeDirectInput di({&fake});
    input::GamepadDX7 pad;
    ASSERT_TRUE(pad.init(0));
    EXPECT_EQ(pad.kind(), 2);
    EXPECT_EQ(pad.physical_button(input::vb_FaceDown), 0);
    fake.state.buttons[6] = 0x80;
    fake.state.axis[3] = 10000;  // Rx
    fake.state.axis[2] = -10000; // Z is no stick here
    fake.state.pov[0] = 0xFFFF;
    pad.update(16.0f);
    EXPECT_FALSE(pad.is_button_down(input::vb_L2));
    EXPECT_TRUE(pad.is_button_down(input::vb_Select));
    EXPECT_FLOAT_EQ(pad.stick_axis(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(pad.stick_axis(0, 0), 0.0f);
    EXPECT_EQ(fake.props[input::DIPROP_DEADZONE], 500u);
    EXPECT_EQ(fake.props[input::DIPROP_AUTOCENTER], 0u);
    pad.shutdown();
}

TEST_F(GamepadDX7Test, other_layouts_take_the_dualshock_4_or_the_configured_map)
{
    fake.add_axis(input::GUID_XAxis, input::DIJOFS_X);
    test::ScopedFakeDirectInput di({&fake});
    input::clear_button_map();
    {
        input::GamepadDX7 pad;
        ASSERT_TRUE(pad.init(0));
        EXPECT_EQ(pad.kind(), 0);
        EXPECT_EQ(pad.physical_button(input::vb_Start), 0);
        pad.shutdown();
    }
    fake.info.guid_product = input::product_guid(0x054C, 0x05C4);
    input::GamepadDX7 ds4;
    ASSERT_TRUE(ds4.init(0));
    EXPECT_EQ(ds4.kind(), 1);
    EXPECT_EQ(ds4.physical_button(input::vb_Start), 13);
    ds4.shutdown();
}

TEST_F(GamepadDX7Test, a_buffered_hat_turn_notifies_buttons_and_directions_in_order)
{
    five_axes(fake);
    test::ScopedFakeDirectInput di({&fake});
    input::GamepadDX7 pad;
    ASSERT_TRUE(pad.init(0));
    pad.listeners().add(&rec);
    // The immediate state of each frame already shows where the hat ended up.
    fake.state.pov[0] = 0;
    fake.buffered = {DeviceObjectData{input::DIJOFS_POV0, 0, 10, 1}};
    pad.update(16.0f);
    rec.calls.clear();
    fake.state.pov[0] = 9000;
    fake.buffered = {DeviceObjectData{input::DIJOFS_POV0, 9000, 20, 2},
                     DeviceObjectData{input::DIJOFS_BUTTON0 + 3, 0x80, 20, 3}};
    pad.update(16.0f);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"up 100 0", "dir up 0", "down 101 0", "dir down 1", "down 3 0"}));
    pad.shutdown();
}

TEST_F(GamepadDX7Test, stick_records_report_the_change_since_the_last_frame)
{
    five_axes(fake);
    test::ScopedFakeDirectInput di({&fake});
    input::GamepadDX7 pad;
    ASSERT_TRUE(pad.init(0));
    pad.listeners().add(&rec);
    fake.state.pov[0] = 0xFFFF;
    pad.update(16.0f); // sticks at 0
    fake.buffered = {DeviceObjectData{input::DIJOFS_Y, 5000, 300, 1}};
    pad.update(16.0f);
    ASSERT_EQ(rec.calls, (std::vector<std::string>{"stick 0"}));
    EXPECT_FLOAT_EQ(rec.change.x, 0.0f);
    EXPECT_FLOAT_EQ(rec.change.y, 0.5f);
    EXPECT_EQ(rec.elapsed, 300u);
    pad.shutdown();
}

TEST_F(GamepadDX7Test, an_index_past_the_list_is_refused)
{
    test::ScopedFakeDirectInput di({&fake});
    input::GamepadDX7 pad;
    EXPECT_FALSE(pad.init(1));
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "1 gamepads exists, but no.1 is queried"));
    input::SimpleGamepadDX7 simple;
    EXPECT_FALSE(simple.init(0));
    EXPECT_TRUE(test::ScopedLogRecorder::has('E', "0 simple gamepads exists, but no.0 is queried"));
}

TEST_F(GamepadDX7Test, a_simple_pad_reports_a_y_change_alone)
{
    fake.add_axis(input::GUID_XAxis, input::DIJOFS_X);
    fake.add_axis(input::GUID_YAxis, input::DIJOFS_Y);
    test::ScopedFakeDirectInput di({}, {&fake});
    input::SimpleGamepadDX7 pad;
    ASSERT_TRUE(pad.init(0));
    pad.listeners().add(&rec);
    fake.state.axis[1] = -10000;
    pad.update(16.0f);
    EXPECT_FLOAT_EQ(pad.stick_axis(1), -1.0f);
    fake.buffered = {DeviceObjectData{input::DIJOFS_Y, u32(i32(-5000)), 40, 1}};
    pad.update(16.0f);
    ASSERT_EQ(rec.calls, (std::vector<std::string>{"simple stick"}));
    EXPECT_FLOAT_EQ(rec.change.x, 0.0f);
    EXPECT_FLOAT_EQ(rec.change.y, 2.0f * 5000.0f / 20000.0f);
    pad.shutdown();
}

TEST(InputSystemClasses, start_registers_both_directinput_pad_classes)
{
    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    input::system().initialize(nullptr);
    input::Gamepad* pad = input::System::create_gamepad("GamepadDX7");
    input::SimpleGamepad* simple = input::System::create_simple_gamepad("SimpleGamepadDX7");
    EXPECT_NE(pad, nullptr);
    EXPECT_NE(simple, nullptr);
    EXPECT_EQ(input::System::create_gamepad("SimpleGamepadDX7"), nullptr);
    delete pad;
    delete simple;
    input::system().uninitialize();
}

} // namespace
} // namespace tarnel
