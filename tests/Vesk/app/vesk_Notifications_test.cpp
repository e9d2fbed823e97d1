// The notifications layer with a fixed camera at the origin looking along +z, a 640 x 360 main
// window and a canvas that records the text calls: the score column's hold, slide and waiting
// lines, pushes by style, world entries leaving the view or running out, fades and opacity, and
// the texts of item and score lines. Every step is 1/64 s.
#include "Core/base/CoreObject.h"
#include "Core/io_TestSupport.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/app/vesk_Notifications.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::Notifications;

constexpr f32 NoticeStep = 1.0f / 64.0f;

struct DrawnText {
    std::string text;
    f32 x, y, w, h;
    u32 color;
    u32 halign;
    bool scaled;
};

class RecordingCanvas final : public Notifications::Canvas {
public:
    void text_fitted(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32, u32 color, u32 halign, u32,
                     const char* text) override
    {
        calls.push_back({text, x, y, w, h, color, halign, false});
    }
    void text_scaled(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32, f32, u32 color, u32 halign, u32,
                     const char* text) override
    {
        calls.push_back({text, x, y, w, h, color, halign, true});
    }
    f32 line_height(r2d::Font_ref) override { return 10.0f; }
    // 7 font pixels a character.
    f32 text_width(r2d::Font_ref, const char* text) override { return 7.0f * f32(std::strlen(text)); }
    bool drew(const std::string& text) const
    {
        for (const DrawnText& c : calls)
            if (c.text == text)
                return true;
        return false;
    }
    std::vector<DrawnText> calls;
};

class NotificationsTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = 640;
            *h = 360;
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 1);
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0));
        camera.set_horz_fov(60.0f);
        styles.set_defaults();
        look.set_defaults();
        style("material", 5.0f, 0.5f, 1.0f);
        style("fast", 5.0f, 0.0f, 0.0f);
        style("long-style-name", 5.0f, 0.3f, 1.0f);
    }
    void TearDown() override
    {
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        IoTest::TearDown();
    }
    void style(const char* uid, f32 duration, f32 fadein, f32 fadeout)
    {
        vesk::Param::PickupStyle s;
        s.set_defaults();
        s.uid = uid;
        s.duration = duration;
        s.fadein_duration = fadein;
        s.fadeout_duration = fadeout;
        styles.pickup_style.push_back(s);
    }
    void run(f32 seconds, const Vector3& reference = Vector3())
    {
        for (i32 n = i32(seconds * 64.0f + 0.5f); n > 0; --n)
            layer.update(NoticeStep, camera, reference);
    }
    static Notifications::Request request(const char* style_name)
    {
        Notifications::Request r;
        r.set_style(style_name);
        return r;
    }

    cam::Camera camera;
    vesk::Param::Notification styles;
    vesk::Param::ScoreNotification look;
    Notifications layer{&styles, &look};
};

TEST_F(NotificationsTest, burst_fills_ten_lines_then_slides_and_shows_the_waiting_lines_next)
{
    for (i32 i = 1; i <= 12; ++i)
        layer.add_score_line(("bonus " + std::to_string(i)).c_str(), i * 100);
    EXPECT_EQ(layer.shown().count(), 10u);
    EXPECT_STREQ(layer.current().text.c_str(), "bonus 12");
    EXPECT_STREQ(layer.shown()[9].text.c_str(), "bonus 10");

    run(2.0f);
    EXPECT_FALSE(layer.sliding());
    run(NoticeStep);
    ASSERT_TRUE(layer.sliding());
    layer.add_score_line("late one", 50);
    layer.add_item_line("Crystal", 2);
    EXPECT_EQ(layer.shown().count(), 10u);
    EXPECT_EQ(layer.waiting().count(), 2u);
    EXPECT_STREQ(layer.current().text.c_str(), "Crystal");

    run(2.0f);
    ASSERT_FALSE(layer.sliding());
    ASSERT_EQ(layer.shown().count(), 2u);
    EXPECT_STREQ(layer.shown()[0].text.c_str(), "late one");
    EXPECT_EQ(layer.shown()[1].flags, Notifications::LineItem);
    EXPECT_EQ(layer.waiting().count(), 0u);
    EXPECT_EQ(layer.countdown(), 2.0f); // their hold starts now
    run(2.0f);
    EXPECT_FALSE(layer.sliding());
    run(NoticeStep);
    EXPECT_TRUE(layer.sliding());

    layer.reset();
    EXPECT_FALSE(layer.sliding());
}

TEST_F(NotificationsTest, push_needs_a_known_short_style_and_keeps_27_characters)
{
    EXPECT_EQ(layer.push(request("nothing"), "%s x 1", "Iron"), nullptr);
    EXPECT_TRUE(asserts.saw("style"));
    asserts.reset();
    // Longer than a request can hold: never matched, even by a style of that name.
    EXPECT_EQ(layer.push(request("long-style-name"), "x"), nullptr);
    EXPECT_TRUE(asserts.saw("style"));
    EXPECT_EQ(layer.entries().count(), 0u);

    const Notifications::Entry* e = layer.push(request("material"), "%s", std::string(40, 'a').c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text.c_str()), std::string(27, 'a'));
    EXPECT_EQ(e->duration, 5.0f);
    EXPECT_EQ(e->color[0], 1.0f); // the style's white

    layer.add_score_line("0123456789012345678901234567890123456789", 1);
    EXPECT_EQ(layer.current().text.length(), 27u);
}

TEST_F(NotificationsTest, anchored_entry_leaves_with_the_view_and_a_free_one_lives_its_duration)
{
    Notifications::Request r = request("material");
    r.set_position(0, 0, 50);
    r.set_rise_duration(1.0f);
    layer.push(r, "Iron x 1");
    layer.push(request("material"), "free");
    run(NoticeStep);
    ASSERT_EQ(layer.entries().count(), 2u);
    EXPECT_NEAR(layer.entries()[0].screen.x, 320.0f, 0.01f);
    EXPECT_NEAR(layer.entries()[0].screen.y, 180.0f, 0.01f);

    camera.set_axes(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 0));
    run(NoticeStep);
    ASSERT_EQ(layer.entries().count(), 1u);
    EXPECT_STREQ(layer.entries()[0].text.c_str(), "free");

    run(5.0f - 2.0f * NoticeStep); // the timer reaches 5.0 exactly
    EXPECT_EQ(layer.entries().count(), 1u);
    run(NoticeStep);
    EXPECT_EQ(layer.entries().count(), 0u);
}

TEST_F(NotificationsTest, rising_entry_eases_to_its_point_and_a_zero_rise_is_there_at_once)
{
    Notifications::Request r = request("fast");
    r.set_position(10, 0, 50);
    r.set_rise_duration(0.0f);
    layer.push(r, "now");
    run(NoticeStep, Vector3(0, 0, 0));
    run(NoticeStep, Vector3(-5, 0, 0)); // the reference moved; the point does not follow
    Vector2 expected;
    camera.project_to_screen(Vector3(10, 0, 50), expected);
    ASSERT_EQ(layer.entries().count(), 1u);
    EXPECT_FLOAT_EQ(layer.entries()[0].screen.x, expected.x);
    // No fade of no length: the colour's own alpha.
    EXPECT_EQ(Notifications::entry_alpha(layer.entries()[0]), 1.0f);
}

TEST_F(NotificationsTest, fades_follow_the_style_and_opacity_zero_draws_nothing_while_time_runs)
{
    layer.push(request("material"), "fading");
    run(0.25f); // the middle of the 0.5 s fade-in
    ASSERT_EQ(layer.entries().count(), 1u);
    EXPECT_FLOAT_EQ(Notifications::entry_alpha(layer.entries()[0]), 0.25f);
    RecordingCanvas canvas;
    layer.draw(canvas, 0.0f, 1.0f);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_NEAR(f32(canvas.calls[0].color >> 24), 0.25f * 255.0f, 1.0f);
    EXPECT_EQ(canvas.calls[0].w, 200.0f);
    EXPECT_FLOAT_EQ(canvas.calls[0].h, 0.02f * 360.0f);

    run(4.25f); // 4.5 s: the middle of the last second
    EXPECT_FLOAT_EQ(Notifications::entry_alpha(layer.entries()[0]), 0.5f);
    canvas.calls.clear();
    layer.draw(canvas, 0.0f, 0.5f);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_NEAR(f32(canvas.calls[0].color >> 24), 0.25f * 255.0f, 1.0f);

    layer.add_score_line("hidden", 10);
    canvas.calls.clear();
    layer.draw(canvas, 0.0f, 0.0f);
    EXPECT_TRUE(canvas.calls.empty());
    const f32 before = layer.entries()[0].timer;
    run(0.25f);
    EXPECT_EQ(layer.entries()[0].timer, before + 0.25f);
    EXPECT_EQ(layer.countdown(), 2.0f - 0.25f);
}

TEST_F(NotificationsTest, item_and_score_lines_draw_their_value_and_text_columns)
{
    look.color_normal = 0xFF00FF00u;
    look.color_hilite = 0xFF0000FFu;
    layer.add_item_line("Crystal", 3);
    layer.add_score_line("Sniper", 12500);
    RecordingCanvas canvas;
    layer.draw(canvas, 100.0f, 1.0f);
    EXPECT_TRUE(canvas.drew("x3"));
    EXPECT_TRUE(canvas.drew("Obtained Crystal"));
    EXPECT_TRUE(canvas.drew("12'500"));
    EXPECT_TRUE(canvas.drew("Sniper"));
    // Two queued lines and the current one, each a value and a text, right-aligned.
    ASSERT_EQ(canvas.calls.size(), 6u);
    const f32 line = 0.04f * 360.0f;
    EXPECT_FLOAT_EQ(canvas.calls[0].y, 100.0f + 1.5f * 1.3f * line + 0.15f * line);
    EXPECT_FLOAT_EQ(canvas.calls[0].x + canvas.calls[0].w, 640.0f - 0.03f * 360.0f);
    EXPECT_EQ(canvas.calls[0].color, 0xFF00FF00u);
    EXPECT_EQ(canvas.calls[0].halign, 1u);
    EXPECT_EQ(canvas.calls[4].text, "12'500"); // the current line at the top
    EXPECT_FLOAT_EQ(canvas.calls[4].y, 100.0f + 0.15f * line);
    EXPECT_EQ(canvas.calls[4].color, 0xFF0000FFu);

    // Sliding: the queued lines fade and drop, the current one does not.
    run(2.0f + NoticeStep);
    run(1.0f);
    canvas.calls.clear();
    layer.draw(canvas, 100.0f, 1.0f);
    ASSERT_EQ(canvas.calls.size(), 6u);
    const f32 p = (1.0f + NoticeStep) / 2.0f;
    EXPECT_NEAR(canvas.calls[0].y, 100.0f + 1.5f * 1.3f * line + 0.15f * line + p * p * 2.5f * line, 1e-3f);
    EXPECT_LT(canvas.calls[0].color >> 24, 0x80u);
    EXPECT_EQ(canvas.calls[4].color, 0xFF0000FFu);
}

// The value is measured before the line is placed: a value wider than its column (a long number
// at the current line's larger scale) pushes its column and the text left, and no text's box
// reaches into its value, at the two sizes of the queued and the current line.
TEST_F(NotificationsTest, a_value_wider_than_its_column_pushes_the_text_left_of_it)
{
    layer.add_score_line("Near Miss", 100);
    layer.add_score_line("Marksman Streak", 1234567890);
    RecordingCanvas canvas;
    layer.draw(canvas, 100.0f, 1.0f);
    ASSERT_EQ(canvas.calls.size(), 6u);
    const f32 right = 640.0f - 0.03f * 360.0f, column = 0.155f * 360.0f;
    const f32 line = 0.04f * 360.0f, inset = 0.15f * line, scale = (line - 2.0f * inset) / 16.0f;
    for (size_t i = 0; i + 1 < canvas.calls.size(); i += 2) {
        const DrawnText& value = canvas.calls[i];
        const DrawnText& text = canvas.calls[i + 1];
        SCOPED_TRACE(text.text);
        const f32 s = i == 4 ? 1.3f * scale : scale;
        const f32 measured = 7.0f * f32(value.text.size()) * s;
        EXPECT_FLOAT_EQ(value.x + value.w, right);
        EXPECT_NEAR(value.w, std::max(column, measured), 1e-3f);
        EXPECT_LT(text.x + text.w, right - measured) << "the text reaches into its value";
        EXPECT_LE(text.x + text.w, value.x);
    }
    EXPECT_EQ(canvas.calls[4].text, "1'234'567'890");
    EXPECT_GT(canvas.calls[4].w, column) << "the wide value's column grew";
    EXPECT_FLOAT_EQ(canvas.calls[0].w, column) << "a short value keeps its column";
}

// A notice (the invert key's "Steering inverted") stands centred across the screen with no score
// line queued, holds its full colour, fades over its last half second and is gone after two
// seconds; a second notice replaces the first and starts the two seconds again.
TEST_F(NotificationsTest, a_notice_holds_two_seconds_centred_then_fades_and_a_new_one_replaces_it)
{
    look.color_hilite = 0xFF0000FFu;
    RecordingCanvas canvas;
    auto drawn = [&]() {
        canvas.calls.clear();
        layer.draw(canvas, 100.0f, 1.0f);
        return canvas.calls;
    };
    layer.show_notice("Steering inverted");
    std::vector<DrawnText> calls = drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Steering inverted");
    EXPECT_EQ(calls[0].halign, 2u) << "centred";
    EXPECT_FLOAT_EQ(calls[0].x, 0.0f);
    EXPECT_FLOAT_EQ(calls[0].w, 640.0f);
    EXPECT_EQ(calls[0].color, 0xFF0000FFu);
    run(1.0f);
    layer.show_notice("Steering normal");
    run(1.5f);
    calls = drawn();
    ASSERT_EQ(calls.size(), 1u) << "the new notice runs its own two seconds";
    EXPECT_EQ(calls[0].text, "Steering normal");
    EXPECT_EQ(calls[0].color, 0xFF0000FFu) << "still before its fade";
    run(0.25f);
    calls = drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GT(calls[0].color >> 24, 0x00u);
    EXPECT_LT(calls[0].color >> 24, 0xFFu) << "fading";
    canvas.calls.clear();
    layer.draw(canvas, 100.0f, 0.0f);
    EXPECT_TRUE(canvas.calls.empty()) << "opacity 0 draws nothing";
    run(0.25f);
    EXPECT_TRUE(drawn().empty());
    EXPECT_STREQ(layer.notice(), "");
}

} // namespace
} // namespace tarnel::test
