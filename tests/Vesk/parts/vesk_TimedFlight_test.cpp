// The timed input path as the game runs it: key messages and a pad's reports, each at its own
// time, recorded by the keyboard and the raw pad, handed from frame to frame by the input
// system's update, and read by the flight control through the engine's adapters. Flown against
// the same presses given to the flight's stand-in seam, which answers the exact share of each
// step a press covers.
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include "Core/base/WindowMessages.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_System.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "tests/Driver/Input/FakeHidHost.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::FlyCtrlPart;
constexpr u32 KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27;

// A press of a key, or of the pad's button of a direction, from and to milliseconds after the
// flight starts.
struct TimedPress {
    bool pad;
    u32 key; // the key, or for the pad the key of the same direction (its stand-in)
    u32 from, to;
};

// The x360 profile's button of the pad's left direction, which a device reporting HID button 21
// presses; its sticks centred and its hat at rest.
constexpr u32 PadLeftButton = 21;
std::vector<u8> pad_report(bool left)
{
    return report(left ? 1u << PadLeftButton : 0u, {32768, 32768, 32768, 32768, 32768, 8});
}

class TimedFlightTest : public FlyCtrlTest {
protected:
    static constexpr u32 Start = 5000; // the input clock's time when the flight starts (ms)

    void SetUp() override
    {
        FlyCtrlTest::SetUp();
        input::sdl::set_message_time(0); // a message's time is the host's clock
        host.tick = Start;
        host.devices[10] = x360_pad();
        // The system as a start finds it, whatever an earlier case left: the raw pads its list.
        input::system().uninitialize();
        input::GamepadRaw::reset();
        input::system().set_raw_pads(&input::GamepadRaw::pad_list());
        ASSERT_TRUE(input::system().initialize(nullptr));
        pad = input::GamepadRaw::count() > 0 ? input::GamepadRaw::at(0) : nullptr;
        ASSERT_NE(pad, nullptr);
        pad->decode(pad_report(false).data(), u32(pad_report(false).size()));
    }
    void TearDown() override
    {
        input::system().uninitialize();
        input::GamepadRaw::close_hook();
        input::GamepadRaw::reset();
        input::sdl::set_message_time(0);
        FlyCtrlTest::TearDown();
    }

    // The flight's input read as the game reads it.
    static void read_the_input_system()
    {
        FlyCtrlOps& ops = vesk::FlyCtrlPartClass::instance().fly_ctrl_ops();
        const FlyCtrlOps engine = FlyCtrlOps::engine();
        ops.key_down = engine.key_down;
        ops.key_held = engine.key_held;
        ops.keyboard = engine.keyboard;
        ops.gamepad = engine.gamepad;
    }

    // A change at its time: the message or the report handed to its device, the host's key
    // state following it.
    void change(const TimedPress& p, bool down, u32 at)
    {
        host.tick = at;
        if (p.pad) {
            const std::vector<u8> r = pad_report(down);
            pad->decode(r.data(), u32(r.size()));
            return;
        }
        if (down) {
            host.keys_down.insert(p.key);
            core::dispatch_window_message(WM_KEYDOWN, p.key, 1);
        } else {
            host.keys_down.erase(p.key);
            core::dispatch_window_message(WM_KEYUP, p.key,
                                          i32(KEY_LPARAM_PREVIOUS_DOWN | KEY_LPARAM_TRANSITION_UP | 1));
        }
    }

    // The mount's place after each frame of frame_ms, flown for total_ms; through the input
    // system, or through the stand-in seam with the same presses.
    std::vector<Vector3> fly(const std::vector<TimedPress>& presses, u32 frame_ms, u32 total_ms, bool real)
    {
        mount();
        fly_now();
        FlyScript& s = FlyScript::get();
        if (real) {
            read_the_input_system();
            host.tick = Start;
            input::system().update(0.0f); // the first frame starts now
        } else {
            for (const TimedPress& p : presses)
                s.presses.push_back({p.key, p.from / 1000.0, p.to / 1000.0});
        }
        std::vector<Vector3> places;
        for (u32 t = 0; t < total_ms; t += frame_ms) {
            if (real) {
                // The frame's changes in their order, each at its time.
                struct Change {
                    u32 at;
                    const TimedPress* press;
                    bool down;
                };
                std::vector<Change> changes;
                for (const TimedPress& p : presses) {
                    if (p.from > t && p.from <= t + frame_ms)
                        changes.push_back({p.from, &p, true});
                    if (p.to > t && p.to <= t + frame_ms)
                        changes.push_back({p.to, &p, false});
                }
                std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
                for (const Change& c : changes)
                    change(*c.press, c.down, Start + c.at);
                host.tick = Start + t + frame_ms;
                input::system().update(f32(frame_ms));
            } else {
                s.frame_start = t / 1000.0;
                s.frame_length = frame_ms / 1000.0;
            }
            step(1, f32(frame_ms) / 1000.0f);
            places.push_back(where());
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
        return places;
    }

    input::GamepadRaw* pad = nullptr;
    FakeHidHost host;
    ScopedInputOs scoped{&host};
    ScopedLogRecorder log_lines;
};

// A climb held across three frame edges, a turn inside one frame, the pad's left held across an
// edge and tapped inside a frame: at frames of 100, 40 and 160 ms, each frame's place is the one
// the stand-in flies with the same presses.
TEST_F(TimedFlightTest, keys_and_pad_buttons_fly_through_the_frame_closes_as_their_held_times)
{
    const std::vector<TimedPress> presses = {
        {false, KeyUp, 537, 837},
        {false, KeyRight, 1210, 1260},
        {true, KeyLeft, 1650, 1950},
        {true, KeyLeft, 2305, 2320},
    };
    for (const u32 frame : {100u, 40u, 160u}) {
        SCOPED_TRACE(testing::Message() << frame << " ms frames");
        const std::vector<Vector3> want = fly(presses, frame, 3200, false);
        const std::vector<Vector3> seen = fly(presses, frame, 3200, true);
        ASSERT_EQ(seen.size(), want.size());
        size_t off = 0;
        while (off < want.size() && std::abs(seen[off].x - want[off].x) < 1e-4f &&
               std::abs(seen[off].y - want[off].y) < 1e-4f)
            ++off;
        EXPECT_EQ(off, want.size()) << "first off at frame " << off << " (" << off * frame << " ms): seen x "
                                    << seen[std::min(off, want.size() - 1)].x << " y "
                                    << seen[std::min(off, want.size() - 1)].y << ", wanted x "
                                    << want[std::min(off, want.size() - 1)].x << " y "
                                    << want[std::min(off, want.size() - 1)].y;
        // The presses steered at all: the climb and both turns moved the mount.
        EXPECT_GT(want.back().y, 0.5f);
        EXPECT_LT(want.back().x, -0.5f);
    }
}

} // namespace
} // namespace tarnel::test
