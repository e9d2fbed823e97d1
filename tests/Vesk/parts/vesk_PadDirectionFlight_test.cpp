// The direction pad of a game controller steers the mount: the controller's events through the
// SDL layer's reports, the raw-pad decoder and the input system's frames to the flight control,
// which reads the arrows' held shares. Flown against the same presses of the arrow keys given to
// the flight's stand-in seam, which answers the exact share of each step a press covers.
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_System.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "tests/Driver/Input/InputTestSupport.h"
#include "tests/Platform/sdl/SdlVirtualPad.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::FlyCtrlPart;

// A press of one arrow (index into kSdlPadDirections), from and to milliseconds after the
// flight starts.
struct ArrowPress {
    u32 arrow;
    u32 from, to;
};
// The arrow keys of the directions up, right, down, left: the stand-in's presses.
constexpr u32 kArrowKeys[4] = {0x26, 0x27, 0x28, 0x25};

class PadDirectionFlightTest : public FlyCtrlTest {
protected:
    static constexpr u32 Start = 5000; // the input clock's time when the flight starts (ms)

    void SetUp() override
    {
        FlyCtrlTest::SetUp();
        input::sdl::set_message_time(0); // a report's time is the host's clock
        host.tick = Start;
        input::system().uninitialize();
        input::GamepadRaw::reset();
        input::system().set_raw_pads(&input::GamepadRaw::pad_list());
        if (!sdl_pad.attach())
            GTEST_SKIP() << SDL_GetError();
        SdlVirtualPad::pump();
        ASSERT_TRUE(input::system().initialize(nullptr));
        ASSERT_EQ(input::GamepadRaw::count(), 1u);
    }
    void TearDown() override
    {
        input::system().uninitialize();
        input::GamepadRaw::close_hook();
        input::GamepadRaw::reset();
        input::system().set_raw_pads(nullptr);
        FlyCtrlTest::TearDown();
    }

    // The mount's place after each frame, the frames' ends at ms milliseconds after the start,
    // each frame flown as one update of its length; through the pad and the input system, or
    // through the stand-in seam with the arrow keys.
    std::vector<Vector3> fly(const std::vector<ArrowPress>& presses, const std::vector<u32>& ends, bool pad)
    {
        mount();
        fly_now();
        FlyScript& s = FlyScript::get();
        if (pad) {
            vesk::FlyCtrlPartClass::instance().fly_ctrl_ops().gamepad = FlyCtrlOps::engine().gamepad;
            host.tick = Start;
            input::system().update(0.0f); // the first frame starts now
        } else {
            for (const ArrowPress& p : presses)
                s.presses.push_back({kArrowKeys[p.arrow], p.from / 1000.0, p.to / 1000.0});
        }
        std::vector<Vector3> places;
        u32 t = 0;
        for (const u32 end : ends) {
            if (pad) {
                // The frame's arrow changes in their order, each at its time.
                struct Change {
                    u32 at;
                    u32 arrow;
                    bool down;
                };
                std::vector<Change> changes;
                for (const ArrowPress& p : presses) {
                    if (p.from > t && p.from <= end)
                        changes.push_back({p.from, p.arrow, true});
                    if (p.to > t && p.to <= end)
                        changes.push_back({p.to, p.arrow, false});
                }
                std::stable_sort(changes.begin(), changes.end(),
                                 [](const Change& a, const Change& b) { return a.at < b.at; });
                for (const Change& c : changes) {
                    host.tick = Start + c.at;
                    sdl_pad.set(kSdlPadDirections[c.arrow].button, c.down);
                }
                host.tick = Start + end;
                input::system().update(f32(end - t));
            } else {
                s.frame_start = t / 1000.0;
                s.frame_length = (end - t) / 1000.0;
            }
            step(1, f32(end - t) / 1000.0f);
            places.push_back(where());
            t = end;
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
        return places;
    }

    InputTestOs host;
    ScopedInputOs scoped{&host};
    SdlVirtualPad sdl_pad; // after the host: gone before it
    ScopedLogRecorder log_lines;
};

// Frame ends of frames of frame_ms milliseconds up to total_ms; 1/64 s frames end on the
// millisecond at or below their exact end, and fly as steps of their own length.
std::vector<u32> frame_ends(f64 frame_ms, u32 total_ms)
{
    std::vector<u32> ends;
    for (u32 k = 1; u32(k * frame_ms) <= total_ms; ++k)
        ends.push_back(u32(k * frame_ms));
    return ends;
}

// Each arrow held across frame edges, one tapped inside a frame and two held together: at steps of
// 1/64 s and at frames of 160 ms, each frame's place is the one the arrow keys fly with the same
// presses.
TEST_F(PadDirectionFlightTest, the_arrows_steer_as_the_arrow_keys_for_the_share_they_are_held)
{
    const std::vector<ArrowPress> presses = {
        {0, 300, 610},   // up
        {3, 900, 1230},  // left
        {1, 1500, 1515}, // right, a tap
        {2, 1800, 2150}, // down, with left from 1900
        {3, 1900, 2300},
    };
    for (const f64 frame : {1000.0 / 64.0, 160.0}) {
        SCOPED_TRACE(testing::Message() << frame << " ms frames");
        const std::vector<u32> ends = frame_ends(frame, 2600);
        const std::vector<Vector3> want = fly(presses, ends, false);
        const std::vector<Vector3> seen = fly(presses, ends, true);
        ASSERT_EQ(seen.size(), want.size());
        size_t off = 0;
        while (off < want.size() && std::abs(seen[off].x - want[off].x) < 1e-4f &&
               std::abs(seen[off].y - want[off].y) < 1e-4f)
            ++off;
        EXPECT_EQ(off, want.size()) << "first off at frame " << off << ": seen x "
                                    << seen[std::min(off, want.size() - 1)].x << " y "
                                    << seen[std::min(off, want.size() - 1)].y << ", wanted x "
                                    << want[std::min(off, want.size() - 1)].x << " y "
                                    << want[std::min(off, want.size() - 1)].y;
        // The presses steered at all: the mount went up and to the left.
        f32 left = 0.0f, up = 0.0f;
        for (const Vector3& p : want) {
            left = std::min(left, p.x);
            up = std::max(up, p.y);
        }
        EXPECT_LT(left, -0.5f);
        EXPECT_GT(up, 0.5f);
    }
}

} // namespace
} // namespace tarnel::test
