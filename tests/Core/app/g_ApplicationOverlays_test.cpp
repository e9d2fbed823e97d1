// The application's debug overlays as the drawer receives them: the profiler text's rows, colours
// and figures, the watch block of the render counters at the top right with its rectangle, and
// the list of every counter placed from the edges for negative positions.
#include "Core/app/g_Application.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Stats.h"
#include "Core/math/Color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

// Checks the positions, texts and colours that the debug overlays pass to a drawer, without a real
// window or renderer. RecordingDrawer keeps each call as a Drawn in order of arrival; the fixture
// installs it with a client size read from two globals, and puts the previous drawer and window
// back afterwards. Counters live as long as the process, so cases that set values return them to
// 0. Expected positions assume a fixed width per character: 7 in the profiler text, 6 in the
// counter lists.
struct Drawn {
    char kind; // 'R' filled rectangle, 'T' text
    f32 x0, y0, x1, y1;
    u32 colour;
    std::string text;
};

class RecordingDrawer : public app::OverlayDrawer {
public:
    void use_small_font() override { small_font = true; }
    void text_2d(f32 x, f32 y, u32 colour, const char* text) override
    {
        // The text is copied into a std::string, so the caller may reuse its buffer for the next
        // row.
        items.push_back({'T', x, y, 0.0f, 0.0f, colour, text});
    }
    void fill_rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) override
    {
        items.push_back({'R', x0, y0, x1, y1, colour, ""});
    }
    // Keeps the drawing order within the kind. The counter cases rely on it: row i has rectangle
    // i, its name at text 2 * i and its value at 2 * i + 1.
    std::vector<Drawn> of_kind(char kind) const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : items)
            if (d.kind == kind)
                out.push_back(d);
        return out;
    }
    std::vector<Drawn> items;
    // Stays true once set; clearing items between rounds does not reset it.
    bool small_font = false;
};

// Globals, so that the client_size callback can read them without a capture and a case can resize
// the window by assigning to them.
i32 g_client_w = 800, g_client_h = 600;

u32 rgba(f32 r, f32 g, f32 b, f32 a)
{
    // Packs through Color itself, so expected colours are rounded the same way as a Color the
    // overlay converts.
    return Color(r, g, b, a).to_rgba32();
}

// The counter of that name in the listed group, registered when the process has none yet.
u32 counter_named(const char* name)
{
    // Looks first, because a counter registered by an earlier case or run is still there and its
    // id can be used again.
    for (u32 id = 0; id < stats::counter_count(); ++id)
        if (stats::counter(id)->group == -1 && std::strcmp(stats::name(id), name) == 0)
            return id;
    return stats::register_counter(name, name, -1);
}

class ApplicationOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previous_drawer = app::overlay_drawer();
        _previous_window = core::core().window(1);
        app::set_overlay_drawer(&dd);
        // Any non-null address will do as the window here, since the callback below ignores the
        // pointer it is given.
        core::core().set_window(this, 1);
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = g_client_w;
            *h = g_client_h;
            return true;
        };
        core::core().set_window_ops(ops);
        // Set for each case, since the watch case leaves the width at 1280.
        g_client_w = 800;
        g_client_h = 600;
    }
    void TearDown() override
    {
        core::core().set_window_ops(core::WindowOps{});
        core::core().set_window(_previous_window, 1);
        app::set_overlay_drawer(_previous_drawer);
    }

    RecordingDrawer dd;
    app::Application application;

private:
    app::OverlayDrawer* _previous_drawer = nullptr;
    void* _previous_window = nullptr;
};

// ---- the profiler text

TEST_F(ApplicationOverlays, profiler_rows_stand_14_apart_over_one_backing_with_the_figures_past_the_longest_name)
{
    // A million ticks a second: 1000 ticks are 1 ms.
    const profiler::ReportRow rows[3] = {
        {"frame", 1000, 1, -1, 0}, {"app.update", 500, 1234, 0, 1}, {"app.draw", 3, 1234567, 0, 1}};
    app::Application::draw_profiler_rows(rows, 3, 1000000, 20, 30);
    EXPECT_TRUE(dd.small_font);
    ASSERT_EQ(dd.items.size(), 4u);
    // The widest is "app.update" one level down: 10 + 2 = 12 characters.
    const Drawn& back = dd.items[0];
    EXPECT_EQ(back.kind, 'R');
    // The backing begins 2 left of and 2 above the text position of 20, 30.
    EXPECT_EQ(back.x0, 18.0f);
    EXPECT_EQ(back.y0, 28.0f);
    // 20 + 84 + 44 = 148, and for the lower edge 30 + 42 + 2 = 74.
    EXPECT_EQ(back.x1, f32(20 + 7 * 12 + 44));
    EXPECT_EQ(back.y1, f32(30 + 14 * 3 + 2));
    EXPECT_EQ(back.colour, rgba(0.0f, 0.0f, 0.0f, 0.3f));
    // The figures from column 13; the call counts grouped, right-aligned in five.
    const char* const texts[3] = {"frame"
                                  "        "
                                  "    1  1.000 ms",
                                  "  app.update "
                                  "1'234  0.500 ms",
                                  "  app.draw   "
                                  "1'234'567  0.003 ms"};
    // "frame" and its 8 blanks fill 13 columns, then the count takes at least five: "    1", and
    // "1'234" exactly. "1'234'567" is longer, so it is written whole and pushes its time to the
    // right instead of being cut.
    for (u32 i = 0; i < 3; ++i) {
        const Drawn& t = dd.items[1 + i];
        EXPECT_EQ(t.kind, 'T') << i;
        EXPECT_EQ(t.x0, 20.0f) << i;
        EXPECT_EQ(t.y0, f32(30 + 14 * i)) << i;
        EXPECT_EQ(t.text, texts[i]) << i;
    }
}

TEST_F(ApplicationOverlays, profiler_row_colour_ramps_grey_orange_red_by_share_of_the_largest_time)
{
    struct Case {
        u32 time; // of 1000, the largest
        Color expected;
    };
    // Two straight ramps that meet at a share of 0.1. 50 of 1000 is halfway from grey to orange,
    // so red is 0.85 and blue 0.35; 550 is halfway from 0.1 to 1, so green has dropped from 0.7 to
    // 0.35.
    const Case cases[] = {
        {0, Color(0.7f, 0.7f, 0.7f, 0.7f)},    {50, Color(0.85f, 0.7f, 0.35f, 0.85f)},
        {100, Color(1.0f, 0.7f, 0.0f, 1.0f)},  {550, Color(1.0f, 0.35f, 0.0f, 1.0f)},
        {1000, Color(1.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        dd.items.clear();
        // The first row holds the largest time in each round, so the second row's share is its
        // time over 1000.
        const profiler::ReportRow rows[2] = {{"frame", 1000, 1, -1, 0}, {"part", c.time, 1, 0, 1}};
        app::Application::draw_profiler_rows(rows, 2, 1000000, 10, 10);
        const std::vector<Drawn> texts = dd.of_kind('T');
        ASSERT_EQ(texts.size(), 2u) << c.time;
        EXPECT_EQ(texts[0].colour, rgba(1.0f, 0.0f, 0.0f, 1.0f)) << "the largest row is red";
        EXPECT_EQ(texts[1].colour, c.expected.to_rgba32()) << "share " << c.time / 1000.0;
    }
    // All times 0: grey, no division by zero.
    dd.items.clear();
    const profiler::ReportRow idle[1] = {{"frame", 0, 1, -1, 0}};
    app::Application::draw_profiler_rows(idle, 1, 1000000, 10, 10);
    ASSERT_EQ(dd.of_kind('T').size(), 1u);
    EXPECT_EQ(dd.of_kind('T')[0].colour, rgba(0.7f, 0.7f, 0.7f, 0.7f));
}

// ---- the watch block of the render counters

TEST_F(ApplicationOverlays, watch_vars_list_the_six_render_counters_at_the_top_right_and_answer_their_rectangle)
{
    u32 ids[app::Application::WatchCounterCount];
    for (u32 i = 0; i < app::Application::WatchCounterCount; ++i)
        ids[i] = counter_named(app::Application::WatchCounters[i]);
    // The first and the last of the six get values, one short and one long enough to need
    // grouping.
    stats::set(ids[0], 12, 0);
    stats::set(ids[5], 1234567, 0);
    // Two widths show that the block hangs on the right edge: x is 614 at 800 and 1094 at 1280.
    for (const i32 width : {800, 1280}) {
        dd.items.clear();
        g_client_w = width;
        app::OverlayRect rect;
        application.print_watch_vars(&rect);
        // The longest name, "rhi'set-pipeline-state", has 22 characters.
        const i32 x = width - 6 * 22 - 54;
        EXPECT_EQ(rect.x0, x);
        EXPECT_EQ(rect.y0, 10);
        EXPECT_EQ(rect.x1, width - 1);
        // Six rows of 13 below the top at 10: 10 + 78 = 88.
        EXPECT_EQ(rect.y1, 88);
        EXPECT_TRUE(dd.small_font);
        const std::vector<Drawn> backs = dd.of_kind('R'), texts = dd.of_kind('T');
        ASSERT_EQ(backs.size(), 6u);
        ASSERT_EQ(texts.size(), 12u);
        for (u32 i = 0; i < 6; ++i) {
            const f32 y = f32(10 + 13 * i);
            // The bars reach further than the answered rectangle: at width 800 they run from 606
            // to 914, while the rectangle spans 614 to 799.
            EXPECT_EQ(backs[i].x0, f32(x - 8)) << i;
            EXPECT_EQ(backs[i].x1, f32(x + 300)) << i;
            EXPECT_EQ(backs[i].y0, y) << i;
            EXPECT_EQ(backs[i].y1, y + 13.0f) << i;
            EXPECT_EQ(backs[i].colour, rgba(0.0f, 0.0f, 0.0f, i % 2 == 0 ? 0.35f : 0.25f)) << i;
            const Drawn& name = texts[2 * i];
            const Drawn& value = texts[2 * i + 1];
            EXPECT_EQ(name.text, app::Application::WatchCounters[i]);
            EXPECT_EQ(name.x0, f32(x)) << i;
            EXPECT_EQ(name.y0, y) << i;
            EXPECT_EQ(name.colour, rgba(0.4f, 0.4f, i % 2 == 0 ? 1.0f : 0.8f, 1.0f)) << i;
            // This is 6 past the end of the longest name: 614 + 132 + 6 = 752 at width 800.
            EXPECT_EQ(value.x0, f32(width - 48)) << i;
            EXPECT_EQ(value.y0, y) << i;
        }
        EXPECT_EQ(texts[1].text, "= 12");
        EXPECT_EQ(texts[11].text, "= 1'234'567") << "grouped by an apostrophe";
    }
    for (const u32 id : ids)
        stats::set(id, 0, 0);
}

TEST_F(ApplicationOverlays, without_a_drawer_nothing_is_drawn_and_the_rectangle_is_still_answered)
{
    // The drawer is looked up at each call, so the one installed in SetUp receives nothing from
    // here on. TearDown puts the previous drawer back.
    app::set_overlay_drawer(nullptr);
    app::OverlayRect rect;
    application.print_watch_vars(&rect);
    application.print_counters(10, -350);
    application.draw_profiler_text(10, 10);
    EXPECT_TRUE(dd.items.empty());
    EXPECT_EQ(rect.x0, 800 - 6 * 22 - 54);
    EXPECT_EQ(rect.y1, 88);
}

// ---- every counter

TEST_F(ApplicationOverlays, counters_list_every_counter_from_the_position_negative_ones_from_the_far_edges)
{
    // The longest name of the process, so that it sets the value column.
    const char* const longest = "test'overlay-counter-with-a-name-longer-than-any-other-one";
    const u32 planted = counter_named(longest);
    stats::set(planted, 1234567, 0);
    Array<u32> listed;
    // Asks for the same group with a pattern that takes every name, so this order is the one the
    // rows are expected in.
    stats::find("*", -1, &listed);
    u32 row = 0;
    // Finds the row of the planted counter; the assertion after it stops the case if the counter
    // was not listed, before row is used as an index.
    while (row < listed.count() && listed[row] != planted)
        ++row;
    ASSERT_LT(row, listed.count());
    struct Case {
        i32 x, y;
        i32 left, top; // where the first row lands in 800 x 600
    };
    // A negative position is added to the client size: -200 becomes 800 - 200 = 600 across, and
    // -350 becomes 600 - 350 = 250 down.
    const Case cases[] = {{10, 10, 10, 10}, {10, -350, 10, 250}, {-200, 40, 600, 40}, {-200, -100, 600, 500}};
    for (const Case& c : cases) {
        dd.items.clear();
        application.print_counters(c.x, c.y);
        const std::vector<Drawn> backs = dd.of_kind('R'), texts = dd.of_kind('T');
        ASSERT_EQ(backs.size(), listed.count()) << c.x << "," << c.y;
        ASSERT_EQ(texts.size(), 2 * listed.count());
        EXPECT_TRUE(dd.small_font);
        for (u32 i = 0; i < listed.count(); ++i) {
            EXPECT_EQ(backs[i].x0, f32(c.left - 8)) << i;
            EXPECT_EQ(backs[i].x1, f32(c.left + 180)) << i;
            EXPECT_EQ(backs[i].y0, f32(c.top + 13 * i)) << i;
            EXPECT_EQ(backs[i].colour, rgba(0.0f, 0.0f, 0.0f, i % 2 == 0 ? 0.35f : 0.25f)) << i;
            EXPECT_EQ(texts[2 * i].text, stats::name(listed[i]));
            EXPECT_EQ(texts[2 * i].x0, f32(c.left)) << i;
            EXPECT_EQ(texts[2 * i].colour, i % 2 == 0 ? rgba(0.9f, 0.5f, 0.0f, 1.0f) : rgba(0.8f, 0.4f, 0.0f, 1.0f));
            EXPECT_EQ(texts[2 * i + 1].colour, texts[2 * i].colour) << i;
        }
        const Drawn& value = texts[2 * row + 1];
        // Written without the apostrophes that the watch block puts in.
        EXPECT_EQ(value.text, "= 1234567");
        // The longest name sets one value column for all rows: 58 characters give 6 * 58 + 6 =
        // 354, so 364 when the list starts at 10.
        EXPECT_EQ(value.x0, f32(c.left + 6 * i32(std::strlen(longest)) + 6));
        EXPECT_EQ(value.y0, f32(c.top + 13 * i32(row)));
    }
    stats::set(planted, 0, 0);
}

TEST_F(ApplicationOverlays, counters_are_listed_afresh_on_every_call)
{
    application.print_counters(10, 10);
    const size_t before = dd.of_kind('R').size();
    const char* const late = "test'overlay-registered-late";
    bool had_it = false;
    for (u32 id = 0; id < stats::counter_count(); ++id)
        had_it = had_it || std::strcmp(stats::name(id), late) == 0;
    // A counter cannot be registered late twice in one process: on a repeated run it would already
    // be in the first list, and the count would not grow by one.
    if (had_it)
        GTEST_SKIP() << "registered by an earlier run of the case in this process";
    stats::register_counter(late, "late", -1);
    dd.items.clear();
    application.print_counters(10, 10);
    const std::vector<Drawn> texts = dd.of_kind('T');
    ASSERT_EQ(dd.of_kind('R').size(), before + 1);
    // Each row draws its name and then its value, so the last name is the second text from the
    // end. The new counter comes last in the list.
    EXPECT_EQ(texts[texts.size() - 2].text, late);
}

} // namespace
