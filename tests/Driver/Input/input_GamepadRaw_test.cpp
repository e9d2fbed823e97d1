#include "Driver/Input/input_GamepadRaw.h"

#include "Core/base/WindowMessages.h"
#include "tests/Driver/Input/FakeHidHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>

namespace tarnel {
namespace {

using input::GamepadRaw;
using input::HidValueCaps;
using test::axis;
using test::FakeHid;
using test::FakeHidHost;
using test::report;
using test::x360_pad;

struct PadRecorder : input::GamepadListener {
    std::vector<std::string> calls;
    Vector2 last_change;
    void on_button_down(i32 b, i32) override { calls.push_back("down " + std::to_string(b)); }
    void on_button_up(i32 b, i32) override { calls.push_back("up " + std::to_string(b)); }
    void on_stick(i32 s, const Vector2& c, u32 elapsed, i32) override
    {
        calls.push_back("stick " + std::to_string(s) + " " + std::to_string(elapsed));
        last_change = c;
    }
    void on_direction_down(i32 d, i32) override { calls.push_back("dir down " + std::to_string(d)); }
    void on_direction_up(i32 d, i32) override { calls.push_back("dir up " + std::to_string(d)); }
};

class GamepadRawTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        GamepadRaw::close_hook();
        GamepadRaw::reset();
    }
    GamepadRaw* connect(FakeHid d, u64 handle = 10)
    {
        host.devices[handle] = std::move(d);
        GamepadRaw::scan();
        GamepadRaw* pad = nullptr;
        for (u32 i = 0; i < GamepadRaw::count(); ++i)
            if (GamepadRaw::at(i)->device_handle() == handle)
                pad = GamepadRaw::at(i);
        if (pad)
            pad->listeners().add(&rec);
        return pad;
    }
    void send(GamepadRaw* pad, const std::vector<u8>& r) { pad->decode(r.data(), u32(r.size())); }

    FakeHidHost host;
    test::ScopedInputOs scoped{&host};
    test::ScopedLogRecorder log_lines;
    PadRecorder rec;
};


TEST_F(GamepadRawTest, scan_connects_disconnects_and_gives_the_same_object_back_with_reset_states)
{
    GamepadRaw* pad = connect(x360_pad());
    ASSERT_NE(pad, nullptr);
    const u32 id = pad->id();
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "connected gamepad {"));
    send(pad, report(1u << 1, {0, 0, 0, 0, 0, 8}));
    EXPECT_TRUE(pad->button(1));

    const FakeHid saved = host.devices[10];
    host.devices.clear();
    GamepadRaw::scan();
    EXPECT_FALSE(pad->is_connected());
    EXPECT_TRUE(pad->button(1)); // states stay while away
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "disconnected gamepad {"));
    const u32* ids = nullptr;
    u32 n = 9;
    GamepadRaw::connected_ids(&ids, &n);
    EXPECT_EQ(n, 0u);

    host.devices[11] = saved; // the same device on a new handle
    GamepadRaw::scan();
    EXPECT_EQ(GamepadRaw::count(), 1u);
    EXPECT_EQ(GamepadRaw::find(id), pad);
    EXPECT_TRUE(pad->is_connected());
    EXPECT_EQ(pad->device_handle(), 11u);
    EXPECT_FALSE(pad->button(1));
    EXPECT_TRUE(test::ScopedLogRecorder::has('i', "re-connected gamepad {"));
    EXPECT_EQ(GamepadRaw::pad_list().find(-2), pad);
}

TEST_F(GamepadRawTest, an_unnamed_device_keeps_one_object_across_scans)
{
    FakeHid d = x360_pad();
    d.name.clear();
    GamepadRaw* pad = connect(d, 42);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->id(), 42u);
    GamepadRaw::scan();
    GamepadRaw::scan();
    EXPECT_EQ(GamepadRaw::count(), 1u);
    EXPECT_TRUE(pad->is_connected());
}

TEST_F(GamepadRawTest, profiles_follow_vendor_and_product_and_unknown_ids_warn)
{
    struct Case {
        u16 vendor, product;
        i32 kind;
        i32 start; // physical button of vb_Start
    };
    const Case cases[] = {{0x045E, 0x028E, 2, 8},
                          {0x054C, 0x0BA0, 1, 14},
                          {0x054C, 0x0268, 1, 14},
                          {0x046D, 0xC216, 1, 10},
                          {0x1234, 0x00AB, 2, 8}};
    u64 handle = 100;
    for (const Case& c : cases) {
        FakeHid d = x360_pad();
        d.name = "pad" + std::to_string(handle);
        d.vendor = c.vendor;
        d.product = c.product;
        GamepadRaw* pad = connect(d, handle++);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->kind(), c.kind) << std::hex << c.vendor << ":" << c.product;
        EXPECT_EQ(pad->physical_button(input::vb_Start), c.start);
    }
    EXPECT_TRUE(test::ScopedLogRecorder::has('W', "unknown vendor/product : 1234 00AB, using X360-profile"));
    EXPECT_EQ(test::RecordingOutput::of_level('W').size(), 1u);
}

TEST_F(GamepadRawTest, devices_that_are_not_pads_or_joysticks_are_not_listed)
{
    FakeHid d = x360_pad();
    d.usage = 6; // keyboard
    EXPECT_EQ(connect(d), nullptr);
    EXPECT_EQ(GamepadRaw::count(), 0u);
}

TEST_F(GamepadRawTest, buttons_notify_changes_in_number_order)
{
    GamepadRaw* pad = connect(x360_pad());
    send(pad, report((1u << 3) | (1u << 1), {0, 0, 32768, 0, 0, 8}));
    send(pad, report((1u << 2) | (1u << 1), {0, 0, 32768, 0, 0, 8}));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"down 1", "down 3", "down 2", "up 3"}));
}

TEST_F(GamepadRawTest, x360_trigger_axis_splits_into_l2_and_r2_beyond_eight_tenths)
{
    GamepadRaw* pad = connect(x360_pad());
    struct Case {
        u32 value;
        bool l2, r2;
    };
    // t = 2 v / 65535 - 1: 0.8 lies at 58981.5
    const Case cases[] = {{65535, true, false},  {58982, true, false}, {58981, false, false},
                          {32768, false, false}, {6553, false, true},  {0, false, true}};
    for (const Case& c : cases) {
        send(pad, report(0, {0, 0, c.value, 0, 0, 8}));
        EXPECT_EQ(pad->button(11), c.l2) << c.value;
        EXPECT_EQ(pad->button(12), c.r2) << c.value;
        EXPECT_EQ(pad->is_button_down(input::vb_L2), c.l2);
    }
}

TEST_F(GamepadRawTest, hat_positions_press_their_directions_and_null_releases_all)
{
    GamepadRaw* pad = connect(x360_pad());
    struct Case {
        u32 value;
        u8 up, right, down, left;
    };
    // The hat's raw value starts at 0, so a first report of 0 would be skipped: begin centred.
    const Case cases[] = {{8, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 0, 1, 0, 0},
                          {3, 0, 1, 1, 0}, {4, 0, 0, 1, 0}, {5, 0, 0, 1, 1}, {6, 0, 0, 0, 1},
                          {7, 1, 0, 0, 1}, {8, 0, 0, 0, 0}, {1, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        send(pad, report(0, {0, 0, 32768, 0, 0, c.value}));
        EXPECT_EQ(pad->direction(0), c.up != 0) << c.value;
        EXPECT_EQ(pad->direction(1), c.right != 0) << c.value;
        EXPECT_EQ(pad->direction(2), c.down != 0) << c.value;
        EXPECT_EQ(pad->direction(3), c.left != 0) << c.value;
    }
    // The direction pad is read through direction, not through the button numbers 21-24.
    EXPECT_FALSE(pad->is_button_down(input::vb_Up));
    EXPECT_TRUE(pad->direction(0));
}

TEST_F(GamepadRawTest, small_stick_moves_are_measured_from_the_stored_values)
{
    GamepadRaw* pad = connect(x360_pad());
    // First report: every raw value equals its starting last value 0 except the trigger.
    send(pad, report(0, {0, 0, 32768, 0, 0, 8}));
    EXPECT_EQ(pad->stick_axis(0, 0), 0.0f); // a first raw 0 leaves the input untouched
    rec.calls.clear();
    const u32 step = 200; // 2 * 200 / 65535 = 0.0061 per report
    send(pad, report(0, {32768, 32768, 32768, 32768, 32768, 8}));
    rec.calls.clear();
    const float x0 = pad->stick_axis(0, 0);
    send(pad, report(0, {32768 + step, 32768, 32768, 32768, 32768, 8}));
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(pad->stick_axis(0, 0), x0);
    send(pad, report(0, {32768 + 2 * step, 32768, 32768, 32768, 32768, 8}));
    ASSERT_EQ(rec.calls, (std::vector<std::string>{"stick 0 0"}));
    EXPECT_NEAR(rec.last_change.x, 2.0f * 2 * step / 65535.0f, 1e-4f);
    EXPECT_NEAR(pad->stick_axis(0, 0), x0 + 2.0f * 2 * step / 65535.0f, 1e-4f);
}

// A signed axis (-32768..32767) used to get a minimum above its maximum once reduced to 16 bits
// and read about -1 wherever it stood.
TEST_F(GamepadRawTest, a_signed_stick_reads_over_its_whole_range)
{
    FakeHid d = x360_pad();
    d.values = {axis(0x30, -32768, 32767), axis(0x31, -32768, 32767)};
    GamepadRaw* pad = connect(d);
    struct Case {
        i32 value;
        float t;
    };
    const Case cases[] = {{1, 0.0f}, {0, 0.0f}, {32767, 1.0f}, {-32768, -1.0f}, {-16384, -0.5f}};
    for (const Case& c : cases) {
        // Values arrive as their low 16 bits.
        send(pad, report(0, {u32(c.value) & 0xFFFF, u32(c.value) & 0xFFFF}));
        EXPECT_NEAR(pad->stick_axis(0, 0), c.t, 1e-4f) << c.value;
    }
}

TEST_F(GamepadRawTest, caps_past_capacity_and_inputs_of_no_width_are_dropped)
{
    FakeHid d = x360_pad();
    d.values.clear();
    d.values.push_back(axis(0x36, 5, 5));     // no width
    d.values.push_back(axis(0x37, 0, 10, 0)); // no bits
    for (u16 i = 0; i < 20; ++i)
        d.values.push_back(axis(u16(0x40 + i)));
    d.button_caps = 12;
    GamepadRaw* pad = connect(d);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->value_input_count(), 14u);
    EXPECT_EQ(pad->value_input(0).usage, 0x40u);
}

TEST_F(GamepadRawTest, vibration_writes_the_profile_report_with_clamped_strengths)
{
    FakeHid ds4 = x360_pad();
    ds4.name = "ds4";
    ds4.vendor = 0x054C;
    ds4.product = 0x05C4;
    GamepadRaw* pad = connect(ds4);
    pad->set_vibration(0.5f, 2.0f);
    ASSERT_EQ(host.writes.size(), 1u);
    std::vector<u8> want(32, 0);
    want[0] = 0x05;
    want[1] = 0x01;
    want[4] = 127;
    want[5] = 255;
    EXPECT_EQ(host.writes[0], want);
    EXPECT_EQ(host.opened, "ds4");
    EXPECT_TRUE(host.opened_shared);

    GamepadRaw* x = connect(x360_pad(), 20);
    x->set_vibration(-1.0f, 1.0f);
    ASSERT_EQ(host.writes.size(), 2u);
    EXPECT_EQ(host.writes[1], (std::vector<u8>{0, 8, 0, 0, 255, 0, 0, 0}));
    EXPECT_FALSE(host.opened_shared);
}

TEST_F(GamepadRawTest, the_hook_reads_hid_records_and_ignores_oversized_or_short_ones)
{
    GamepadRaw::init_profiles();
    GamepadRaw* pad = connect(x360_pad());
    const std::vector<u8> r = report(1u << 4, {0, 0, 32768, 0, 0, 8});
    const u32 head = u32(offsetof(input::RawInput, hid) + offsetof(input::RawHid, raw_data));
    std::vector<u8> rec_bytes(head + r.size());
    input::RawInputHeader h{input::RIM_TYPEHID, u32(rec_bytes.size()), 10, 0};
    std::memcpy(rec_bytes.data(), &h, sizeof(h));
    const u32 size_hid = u32(r.size()), count = 1;
    std::memcpy(rec_bytes.data() + offsetof(input::RawInput, hid), &size_hid, 4);
    std::memcpy(rec_bytes.data() + offsetof(input::RawInput, hid) + 4, &count, 4);
    std::memcpy(rec_bytes.data() + head, r.data(), r.size());

    // A report claiming more bytes than the record holds is not read.
    std::vector<u8> lying = rec_bytes;
    const u32 big = 4096;
    std::memcpy(lying.data() + offsetof(input::RawInput, hid), &big, 4);
    host.record = lying;
    core::dispatch_window_message(WM_INPUT, 0, 77);
    EXPECT_FALSE(pad->button(4));

    host.record = rec_bytes;
    host.claimed_size = 1024;
    core::dispatch_window_message(WM_INPUT, 0, 77);
    EXPECT_FALSE(pad->button(4));

    host.claimed_size = 0;
    core::dispatch_window_message(WM_INPUT, 0, 77);
    EXPECT_TRUE(pad->button(4));
}

} // namespace
} // namespace tarnel
