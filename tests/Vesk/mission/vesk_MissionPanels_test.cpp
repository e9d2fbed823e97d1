// The mission's developer panels: each dashboard toggle draws the application's overlay at its
// place (the profiler text from the top-left, every counter 350 pixels above the bottom, the
// render counters at the top right), and nothing shows with the toggles off.
#include "Vesk/mission/MissionFixture.h"

#include "Core/app/g_Application.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnel::test {
namespace {

class BackingRecorder : public app::OverlayDrawer {
public:
    struct Corner {
        f32 x, y;
    };
    void use_small_font() override {}
    void text_2d(f32, f32, u32, const char*) override {}
    void fill_rect_2d(f32 x0, f32 y0, f32, f32, u32) override { backings.push_back({x0, y0}); }
    std::vector<Corner> backings;
};

class MissionPanelsTest : public MissionTest {
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        stage->set_up();
        _previous = app::overlay_drawer();
        app::set_overlay_drawer(&dd);
    }
    void TearDown() override
    {
        app::set_overlay_drawer(_previous);
        MissionTest::TearDown();
    }

    BackingRecorder dd;

private:
    app::OverlayDrawer* _previous = nullptr;
};

TEST_F(MissionPanelsTest, each_toggle_draws_its_overlay_at_its_place)
{
    // At least one counter for the engine's list.
    bool listed = false;
    for (u32 id = 0; id < stats::counter_count(); ++id)
        listed = listed || stats::counter(id)->group == -1;
    if (!listed)
        stats::register_counter("test'mission-panel", "panel", -1);
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    struct Case {
        const char* toggle;
        f32 x, y; // the first backing's top-left corner
    };
    const Case cases[] = {{"profiler-stats", 8.0f, 8.0f},
                          {"engine-stats", 2.0f, f32(h - 350)},
                          {"render-stats", f32(w - 6 * 22 - 54 - 8), 10.0f}};
    stage->probe().draw_developer_panels();
    EXPECT_TRUE(dd.backings.empty()) << "all toggles off";
    for (const Case& c : cases) {
        dd.backings.clear();
        stage->probe().set_toggle(core::hash_string(c.toggle), true);
        stage->probe().draw_developer_panels();
        stage->probe().set_toggle(core::hash_string(c.toggle), false);
        ASSERT_FALSE(dd.backings.empty()) << c.toggle;
        EXPECT_EQ(dd.backings[0].x, c.x) << c.toggle;
        EXPECT_EQ(dd.backings[0].y, c.y) << c.toggle;
    }
}

} // namespace
} // namespace tarnel::test
