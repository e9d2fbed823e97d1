// The game's skin drawn through a recording canvas: the palette from the base colour, the styles
// of items, texts, buttons and bars, the pulse, the language adjustment, the layer of a nesting
// level and the warning of a missing image; the UI clock under a fixed frame step.
#include "Vesk/app/vesk_UISkinTestSupport.h"

#include "Vesk/app/vesk_Canvas2D.h"

#include "Core/app/g_Localization.h"
#include "Core/io_TestSupport.h"
#include "Core/log/Crash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::UISkin;

void expect_color(const Color& got, const Color& want, const char* what)
{
    EXPECT_NEAR(got.r(), want.r(), 1e-5f) << what;
    EXPECT_NEAR(got.g(), want.g(), 1e-5f) << what;
    EXPECT_NEAR(got.b(), want.b(), 1e-5f) << what;
    EXPECT_NEAR(got.a(), want.a(), 1e-5f) << what;
}

Color adj(const Color& c, f32 h, f32 s, f32 v, f32 a)
{
    const Color r = Color::adjust(c.r(), c.g(), c.b(), c.a(), h, s, v);
    return Color(r.r(), r.g(), r.b(), a);
}

class UISkinTest : public ::testing::Test {
protected:
    void SetUp() override { skin_log_open(); }
    SkinCanvas canvas;
    UISkin skin = UISkin(&canvas);
};

TEST_F(UISkinTest, the_palette_derives_from_the_base_colour)
{
    const Color b(94.0f / 255.0f, 172.0f / 255.0f, 1.0f, 1.0f);
    skin.set_base_color(b);
    const Color p1 = adj(b, 5, 0.2f, 0.65f, 1.0f);
    const Color want[8] = {b,
                           p1,
                           b,
                           adj(p1, 0, 0.3f, 0.6f, 1.0f),
                           adj(p1, 0, 0.0f, 0.5f, 0.5f),
                           adj(b, 0, 0.5f, 0.3f, 0.5f),
                           Color(p1.r() + 0.45f * (1.0f - p1.r()), p1.g() + 0.45f * (1.0f - p1.g()),
                                 p1.b() + 0.45f * (1.0f - p1.b()), 1.0f),
                           Color(p1.r() + 0.42f * (1.0f - p1.r()), p1.g() + 0.42f * (1.0f - p1.g()),
                                 p1.b() + 0.42f * (1.0f - p1.b()), 1.0f)};
    for (u32 i = 0; i < 8; ++i)
        expect_color(skin.palette(i), want[i], ("P" + std::to_string(i)).c_str());
    // The derived entries are darker than the base, and P4 is grey (no saturation).
    EXPECT_LT(skin.palette(1).b(), b.b());
    EXPECT_NEAR(skin.palette(4).r(), skin.palette(4).b(), 1e-5f);
    // The headings, notes and hints (P6) read at 4.5:1 or more (the contrast ratio of relative
    // luminances) on each backing of the menu pages, the darkest to the lightest of the menu's
    // gradient behind them.
    auto luminance = [](const Color& c) {
        auto linear = [](f32 v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear(c.r()) + 0.7152f * linear(c.g()) + 0.0722f * linear(c.b());
    };
    for (const Color& backing : {UISkin::byte_color(10, 16, 36), UISkin::byte_color(19, 32, 62),
                                 UISkin::byte_color(26, 43, 78), UISkin::byte_color(33, 55, 95)}) {
        const f32 ratio = (luminance(skin.palette(6)) + 0.05f) / (luminance(backing) + 0.05f);
        EXPECT_GE(ratio, 4.5f) << backing.r() * 255.0f << ", " << backing.g() * 255.0f << ", " << backing.b() * 255.0f;
    }
}

// The colours of the game's ".ptex" image source (content/ui) on its lines of one command, the
// colour being the word at index at of the line (RRGGBBAA).
std::vector<Color> ptex_colours(const char* image, const char* command, size_t at)
{
    std::istringstream in(read_bytes(std::string(TARNEL_SOURCE_DIR "/content/ui/") + image + ".ptex"));
    std::vector<Color> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.size() > at && w[0] == command) {
            const u32 v = u32(std::stoul(w[at], nullptr, 16));
            out.push_back(UISkin::byte_color(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, f32(v & 0xFF) / 255.0f));
        }
    }
    return out;
}

// The notifications' text colours in the game's tuning file (its pickup styles' and the score
// column's), each named by its entry (RRGGBBAA).
std::vector<std::pair<std::string, Color>> notification_colours()
{
    std::istringstream in(read_bytes(TARNEL_SOURCE_DIR "/content/config/param.tc"));
    std::vector<std::pair<std::string, Color>> out;
    std::string block, uid; // the latest block's name, its uid
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.size() == 1 && w[0] != "{" && w[0] != "}") {
            block = w[0];
        } else if (w.size() == 3 && w[0] == "uid:s") {
            uid = w[2];
        } else if (w.size() == 3 && w[2].size() == 9 && w[2][0] == '#' &&
                   ((block == "pickup_style" && w[0] == "color:c") || block == "score_notification")) {
            const u32 v = u32(std::stoul(w[2].substr(1), nullptr, 16));
            out.emplace_back(block == "pickup_style" ? "the pickup text " + uid
                                                     : "the score column's " + w[0].substr(0, w[0].size() - 2),
                             UISkin::byte_color(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, f32(v & 0xFF) / 255.0f));
        }
    }
    return out;
}

// The world map's background where cells lie: the ends of its gradient, bare and under a grid line.
std::vector<Color> world_map_backings()
{
    std::vector<Color> out = ptex_colours("world-bg", "gradient", 3);
    const std::vector<Color> ends = ptex_colours("world-bg", "gradient", 6),
                             lines = ptex_colours("world-bg", "line", 6);
    out.insert(out.end(), ends.begin(), ends.end());
    const size_t bare = out.size();
    for (size_t i = 0; i < bare && !lines.empty(); ++i)
        out.push_back(over(lines[0], out[i]));
    return out;
}

// The highest alpha of an image's face under a label: its shapes' alphas laid over each other
// (the centre of "ui.hex-cell-fill" has its circle over its polygon).
f32 ptex_face_alpha(const char* image)
{
    f32 a = 0.0f;
    for (const auto& [command, at] : {std::pair<const char*, size_t>{"polygon", 1}, {"circle", 4}})
        for (const Color& c : ptex_colours(image, command, at))
            a = c.a() + a * (1.0f - c.a());
    return a;
}

// Every text the menus draw in the skin reads at 4.5:1 or more (the contrast ratio of relative
// luminances) on what it is drawn on: the skin's own fills behind it (a button's, a selected
// row's, the tutorial's black page, the results' panel) blended over each backing, and the text
// blended over that. The menu pages' backings are the darkest to the lightest of their gradient;
// the tutorial's page and the results lie over the flight, any sky from black to white and the
// arena's fog, as do the flight's overlay lines and the HUD's texts (the score panel, "OVERLOAD",
// the notifications) on their backings. The world map's labels lie on its cells' images
// (their faces' alphas from the images' sources) over the map's own background.
TEST_F(UISkinTest, every_text_reads_at_4_5_to_1_on_the_backing_it_is_drawn_on)
{
    const std::vector<Color> menu = {UISkin::byte_color(10, 16, 36), UISkin::byte_color(19, 32, 62),
                                     UISkin::byte_color(26, 43, 78), UISkin::byte_color(33, 55, 95)};
    // Any sky from black to white, and the arena's fog, the brightest sky of the levels.
    const Color fog = UISkin::byte_color(91, 102, 114);
    const std::vector<Color> sky = {Color(0, 0, 0, 1), Color(0.5f, 0.6f, 0.8f, 1), fog, Color(1, 1, 1, 1)};
    auto text = [this](const char* style, bool selected) {
        auto item = draw_item(style, 0, 0, 200, 30);
        item.parent_selected = selected;
        skin.draw_text(item, "Text");
    };
    struct Case {
        const char* what;
        const std::vector<Color>* backings;
        std::function<void()> draw;
    };
    std::vector<Case> cases = {
        {"an unselected row", &menu, [&] { text(nullptr, false); }},
        {"a selected row", &menu,
         [&] {
             skin.draw_sizer(draw_item("opt-line", 0, 0, 200, 30), true);
             text(nullptr, true);
         }},
        {"a button", &menu, [&] { skin.draw_button(draw_item(nullptr, 0, 0, 200, 30), "Quit", false); }},
        {"a hot button", &menu, [&] { skin.draw_button(draw_item(nullptr, 0, 0, 200, 30), "Quit", true); }},
        {"info", &menu, [&] { text("info", false); }},
        {"credit", &menu, [&] { text("credit", false); }},
        {"copyright", &menu, [&] { text("copyright", false); }},
        {"error", &menu, [&] { text("error", false); }},
        {"error in a selected row", &menu,
         [&] {
             skin.draw_sizer(draw_item("opt-line", 0, 0, 200, 30), true);
             text("error", true);
         }},
        {"the world map's button", &menu, [&] { text("button", false); }},
        {"tutor-text", &sky,
         [&] {
             skin.draw_sizer(draw_item("black-bg", 0, 0, 200, 30), false);
             text("tutor-text", false);
         }},
    };
    // The results' panel ("list-bg" over "bg-dark") lies over the flight: its titles and lines,
    // the survival board's ranks.
    for (const char* style : {"mission-success", "mission-fail", "mission-survival", "", "score-self", "score-other"})
        cases.push_back({style, &sky, [&, style] {
                             skin.draw_sizer(draw_item("bg-dark", 0, 0, 200, 30), false);
                             skin.draw_sizer(draw_item("list-bg", 0, 0, 200, 30), false);
                             text(*style != 0 ? style : nullptr, false);
                         }});
    for (const Case& c : cases) {
        canvas.calls.clear();
        c.draw();
        const std::vector<SkinCall> texts = canvas.of("text"), fills = canvas.of("rect");
        ASSERT_EQ(texts.size(), 1u) << c.what;
        for (const Color& backing : *c.backings) {
            Color under = backing;
            for (const SkinCall& fill : fills)
                under = over(fill.color, under);
            EXPECT_GE(contrast(texts[0].color, under), 4.5f) << c.what << " on " << rgb(backing);
        }
    }

    // The flight's overlay lines and the HUD's texts on their backings, over any scene. The
    // notifications' colours are the game's tuning file's.
    const std::vector<Color> scenes = {Color(0, 0, 0, 1), Color(0.5f, 0.5f, 0.5f, 1), Color(0.5f, 0.6f, 0.8f, 1), fog,
                                       Color(1, 1, 1, 1)};
    using vesk::HudTextColors;
    using vesk::OverlayLineColors;
    std::vector<std::tuple<std::string, Color, Color>> over_flight = {
        {"the mode line", OverlayLineColors::mode_line(), OverlayLineColors::backing()},
        {"the build line", OverlayLineColors::build_line(), OverlayLineColors::backing()},
        {"the score", HudTextColors::score(), HudTextColors::backing()},
        {"the multiplier", HudTextColors::multiplier(), HudTextColors::backing()},
        {"OVERLOAD", HudTextColors::overload(), HudTextColors::backing()},
    };
    const std::vector<std::pair<std::string, Color>> notifications = notification_colours();
    ASSERT_EQ(notifications.size(), 4u) << "two pickup styles, the score column's two colours";
    for (const auto& [what, color] : notifications)
        over_flight.emplace_back(what, color, HudTextColors::backing());
    for (const auto& [what, color, backing] : over_flight)
        for (const Color& scene : scenes)
            EXPECT_GE(contrast(color, over(backing, scene)), 4.5f) << what << " over " << rgb(scene);

    // The world map's labels on their cells as the map draws them: a locked level's "?" on the
    // grid's cell, an open level's "New" or "Done" on its own cell over the grid's (a won one's
    // faint fill between), the selected one's on the selection's fill, through the pulse.
    const std::vector<Color> water = world_map_backings();
    ASSERT_EQ(water.size(), 4u) << "the background's gradient ends, bare and under its grid line";
    const f32 face = ptex_face_alpha("hex-cell"), fill = ptex_face_alpha("hex-cell-fill");
    ASSERT_GT(face, 0.0f);
    ASSERT_GT(fill, face);
    auto faced = [](const Color& c, f32 a) { return Color(c.r(), c.g(), c.b(), c.a() * a); };
    for (const f32 t : {0.0f, 0.2f, 0.6f}) { // the pulse at 0.7, 1.0 and 0.4
        skin.set_clock(t);
        const vesk::WorldMapColors map = vesk::WorldMapColors::of(skin.palette(1), skin.pulse());
        for (const Color& backing : water) {
            const Color grid = over(faced(map.grid_cell, face), backing);
            const Color open = over(faced(map.open_cell, face), grid);
            const struct {
                const char* what;
                Color label, under;
            } labels[] = {
                {"a locked level's \"?\"", map.grid_mark, grid},
                {"an open level's \"New\"", map.label, open},
                {"a won level's \"Done\"", map.label, over(faced(map.complete_fill, fill), open)},
                {"the selected level's label", map.selected_label, over(faced(map.selected_fill, fill), open)},
            };
            for (const auto& l : labels)
                EXPECT_GE(contrast(l.label, l.under), 4.5f)
                    << l.what << " on " << rgb(backing) << ", the pulse at " << skin.pulse().a();
        }
    }
}

TEST_F(UISkinTest, highlight_only_items_draw_nothing_unless_highlighted)
{
    for (const char* style : {"opt-line", "item"}) {
        canvas.calls.clear();
        skin.draw_sizer(draw_item(style, 10, 20, 110, 60), false);
        EXPECT_TRUE(canvas.calls.empty()) << style;
        skin.draw_sizer(draw_item(style, 10, 20, 110, 60), true);
        ASSERT_EQ(canvas.calls.size(), 1u) << style;
        expect_color(canvas.calls[0].color, skin.palette(5), style);
        EXPECT_EQ(canvas.calls[0].layer, 120u);
    }
    canvas.calls.clear();
    skin.draw_sizer(draw_item("empty", 10, 20, 110, 60), true);
    EXPECT_TRUE(canvas.calls.empty());
    // Any other style is a dark panel grown on every side, at the element's layer.
    skin.draw_sizer(draw_item("panel", 10, 20, 110, 60, 3), false);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_LT(canvas.calls[0].x0, 10.0f);
    EXPECT_EQ(canvas.calls[0].layer, 114u);
    EXPECT_NEAR(canvas.calls[0].color.a(), 0.3f, 1e-6f);
}

TEST_F(UISkinTest, the_settings_page_box_is_as_dark_as_the_pause_menu_over_its_backdrop)
{
    auto alpha_of = [&](const char* style) {
        canvas.calls.clear();
        skin.draw_sizer(draw_item(style, 10, 20, 110, 60), false);
        EXPECT_EQ(canvas.calls.size(), 1u) << style;
        return canvas.calls.empty() ? 0.0f : canvas.calls[0].color.a();
    };
    const f32 backdrop = alpha_of("bg-dark"), menu = alpha_of("pause-menu");
    const f32 settings = alpha_of("pause-menu-settings");
    EXPECT_NEAR(settings, 1.0f - (1.0f - backdrop) * (1.0f - menu), 1e-6f);
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_LT(canvas.calls[0].x0, 10.0f);
    EXPECT_EQ(canvas.calls[0].color.r(), 0.0f);
    // It fades with the page.
    skin.set_alpha(0.5f);
    EXPECT_NEAR(alpha_of("pause-menu-settings"), 0.5f * settings, 1e-6f);
}

TEST_F(UISkinTest, hilite_text_pulses_between_04_and_1_every_08_seconds)
{
    f32 low = 2.0f, high = -1.0f;
    for (u32 i = 0; i < 80; ++i) {
        const f32 t = 0.01f * f32(i);
        canvas.calls.clear();
        skin.set_clock(t);
        skin.draw_text(draw_item("hilite", 0, 0, 100, 20), "Lit");
        ASSERT_EQ(canvas.calls.size(), 1u);
        const f32 a = canvas.calls[0].color.a();
        low = std::min(low, a);
        high = std::max(high, a);
        skin.set_clock(t + UISkin::PulsePeriod);
        EXPECT_NEAR(skin.pulse().a(), a, 1e-4f) << "one period later at " << t;
    }
    EXPECT_NEAR(low, 0.4f, 1e-3f);
    EXPECT_NEAR(high, 1.0f, 1e-3f);
    // "button" takes the pulse's colour at full alpha; plain text is P7, P0 under a selected row.
    canvas.calls.clear();
    skin.draw_text(draw_item("button", 0, 0, 100, 20), "B");
    auto plain = draw_item(nullptr, 0, 0, 100, 20);
    skin.draw_text(plain, "P7");
    plain.parent_selected = true;
    skin.draw_text(plain, "P0");
    EXPECT_NEAR(canvas.calls[0].color.a(), 1.0f, 1e-6f);
    expect_color(canvas.calls[1].color, skin.palette(7), "plain");
    expect_color(canvas.calls[2].color, skin.palette(0), "under a selected row");
}

// The tutorial's prompt and the pause menu's notice pulse in step with the pulse, from
// PromptLowAlpha to full, in the pulse's colour lifted toward white; at its faintest each reads at
// 4.5:1 or more on the dark page it is drawn on, whatever the scene behind the page (the pulse's
// own alpha read 2.3:1 there).
TEST_F(UISkinTest, the_prompt_and_the_notice_read_at_four_and_a_half_to_one_at_their_faintest)
{
    const struct {
        const char *style, *page, *text;
    } cases[] = {{"prompt", "black-bg", "Press Anything to Continue"}, {"notice", "bg-dark", "Steering inverted"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        Color faintest(0, 0, 0, 2.0f);
        f32 high = -1.0f;
        for (u32 i = 0; i < 80; ++i) {
            canvas.calls.clear();
            skin.set_clock(0.01f * f32(i));
            skin.draw_text(draw_item(c.style, 0, 0, 100, 20), c.text);
            ASSERT_EQ(canvas.calls.size(), 1u);
            const Color drawn = canvas.calls[0].color;
            if (drawn.a() < faintest.a())
                faintest = drawn;
            high = std::max(high, drawn.a());
        }
        EXPECT_NEAR(faintest.a(), UISkin::PromptLowAlpha, 1e-3f);
        EXPECT_NEAR(high, 1.0f, 1e-3f);
        expect_color(vesk::with_alpha(faintest, 1.0f), vesk::lifted(skin.palette(2), UISkin::PromptLift),
                     "the pulse's colour lifted");
        // The constants alone, and the faintest colour drawn, over the page over each scene.
        const Color from_constants =
            vesk::with_alpha(vesk::lifted(skin.palette(2), UISkin::PromptLift), UISkin::PromptLowAlpha);
        const Color page(0, 0, 0, UISkin::PageAlpha);
        for (const Color& scene :
             {Color(0, 0, 0, 1), Color(0.5f, 0.5f, 0.5f, 1), Color(0.5f, 0.6f, 0.8f, 1), Color(1, 1, 1, 1)}) {
            EXPECT_GE(contrast(from_constants, over(page, scene)), 4.5f) << rgb(scene);
            EXPECT_GE(contrast(faintest, over(page, scene)), 4.5f) << rgb(scene);
        }
        // The dark page is drawn at that alpha.
        canvas.calls.clear();
        skin.draw_sizer(draw_item(c.page, 0, 0, 100, 20), false);
        ASSERT_EQ(canvas.calls.size(), 1u);
        EXPECT_FLOAT_EQ(canvas.calls[0].color.a(), UISkin::PageAlpha);
    }
}

TEST_F(UISkinTest, texts_are_printed_as_they_stand_with_the_alignment_mapped)
{
    for (const auto& [align, want] : {std::pair<i32, u32>{0, 0}, {1, 2}, {2, 1}}) {
        canvas.calls.clear();
        auto item = draw_item("info", 0, 0, 100, 20);
        item.align = align;
        skin.draw_text(item, "demo %s 100% <TITLE>x</>");
        ASSERT_EQ(canvas.calls.size(), 1u);
        EXPECT_EQ(canvas.calls[0].text, "demo %s 100% <TITLE>x</>");
        EXPECT_EQ(canvas.calls[0].halign, want) << "alignment " << align;
    }
}

TEST_F(UISkinTest, the_language_moves_and_shortens_a_buttons_label_box)
{
    TempDir dir;
    write_bytes(dir / "ja.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nOK \"OK\"\n");
    write_bytes(dir / "en.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nOK \"OK\"\n");
    ASSERT_TRUE(localization().load_strings("JA", nullptr, (dir / "ja.inf").c_str()));
    ASSERT_TRUE(localization().load_strings("EN", nullptr, (dir / "en.inf").c_str()));
    struct Case {
        const char* language;
        f32 down, shorter;
    };
    for (const Case& c : {Case{"JA", 0.15f, 0.26f}, Case{"EN", 0.06f, 0.14f}}) {
        ASSERT_TRUE(localization().select_locale(c.language, nullptr));
        canvas.calls.clear();
        skin.draw_button(draw_item(nullptr, 0, 100, 400, 200), "Play", false);
        const auto texts = canvas.of("text");
        const auto rects = canvas.of("rect");
        ASSERT_EQ(texts.size(), 1u);
        ASSERT_EQ(rects.size(), 1u);
        const SkinCall& box = rects[0];
        EXPECT_NEAR(texts[0].y0, box.y0 + c.down * box.h(), 1e-3f) << c.language;
        EXPECT_NEAR(texts[0].h(), (1.0f - c.shorter) * box.h(), 1e-3f) << c.language;
        EXPECT_EQ(texts[0].layer + 1, box.layer) << "the label lies over the button's fill";
        EXPECT_EQ(texts[0].text, "Play");
    }
    const vesk::UiBox zhs = UISkin::adjust_text_box(vesk::UiBox{0, 0, 10, 100}, "ZHS");
    EXPECT_NEAR(zhs.y, 10.0f, 1e-4f);
    EXPECT_NEAR(zhs.h, 89.0f, 1e-4f);
}

TEST_F(UISkinTest, a_hot_button_is_lit_and_grown)
{
    skin.draw_button(draw_item(nullptr, 0, 0, 400, 100), "A", false);
    skin.draw_button(draw_item(nullptr, 0, 0, 400, 100), "A", true);
    skin.draw_button(draw_item("force_hot", 0, 0, 400, 100), "A", false);
    const auto rects = canvas.of("rect");
    const auto texts = canvas.of("text");
    ASSERT_EQ(rects.size(), 3u);
    expect_color(rects[0].color, skin.palette(4), "cold fill");
    expect_color(rects[1].color, skin.palette(5), "hot fill");
    expect_color(rects[2].color, skin.palette(5), "force_hot fill");
    expect_color(texts[0].color, skin.palette(7), "cold label");
    expect_color(texts[1].color, skin.palette(0), "hot label");
    EXPECT_GE(rects[1].w(), rects[0].w());
}

TEST_F(UISkinTest, a_bar_shows_its_track_and_a_fill_of_its_value)
{
    const auto item = draw_item(nullptr, 100, 0, 300, 100, 1);
    skin.draw_bar(item, 0.0f);
    ASSERT_EQ(canvas.calls.size(), 1u) << "only the track at 0";
    const SkinCall track = canvas.calls[0];
    EXPECT_NEAR(track.y0, 23.0f, 1e-3f);
    EXPECT_NEAR(track.y1, 77.0f, 1e-3f);
    EXPECT_EQ(track.layer, 118u);
    EXPECT_NEAR(track.color.a(), 0.3f, 1e-5f);
    canvas.calls.clear();
    skin.draw_bar(item, 1.0f);
    ASSERT_EQ(canvas.calls.size(), 2u);
    const SkinCall fill = canvas.calls[1];
    EXPECT_EQ(fill.x0, track.x0);
    EXPECT_EQ(fill.x1, track.x1);
    EXPECT_EQ(fill.y0, track.y0);
    EXPECT_EQ(fill.y1, track.y1);
    EXPECT_EQ(fill.layer, 117u) << "over the track";
    canvas.calls.clear();
    skin.draw_bar(item, 0.25f);
    EXPECT_NEAR(canvas.calls[1].w(), 50.0f, 1e-3f);
    // Split bar: the first part up to value - part, then the part in the pulse.
    canvas.calls.clear();
    skin.draw_split_bar(item, 0.75f, 0.25f);
    const auto rects = canvas.of("rect");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_NEAR(rects[0].w(), 100.0f, 1e-3f);
    EXPECT_NEAR(rects[2].x0, 200.0f, 1e-3f);
    EXPECT_NEAR(rects[2].w(), 50.0f, 1e-3f);
    EXPECT_EQ(rects[1].layer, 119u) << "the track under both parts";
}

TEST_F(UISkinTest, layers_follow_the_nesting_level_and_level_100_is_reported)
{
    std::vector<std::string> asserts;
    crash::set_assert_handler(
        [](const char* expr, const char*, const char*, int, bool, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(expr);
            return false;
        },
        &asserts);
    EXPECT_EQ(UISkin::layer_of(0), 120u);
    EXPECT_EQ(UISkin::layer_of(10), 100u);
    EXPECT_TRUE(asserts.empty());
    EXPECT_EQ(UISkin::layer_of(100), 0u);
    crash::set_assert_handler(nullptr, nullptr);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0], "level<100");
}

TEST_F(UISkinTest, a_missing_image_warns_once_per_draw_and_draws_the_dummy)
{
    EXPECT_TRUE(skin.images_pending());
    skin.draw_spacer(draw_item("icon-energy", 0, 0, 100, 100));
    EXPECT_FALSE(skin.images_pending());
    EXPECT_EQ(skin_log_count('W', "rhi::TextureImage", "invalid frame requested (0/0),returning dummy"), 1);
    skin.draw_spacer(draw_item("up", 0, 0, 100, 100));
    skin.draw_sizer(draw_item("scroll-up", 0, 0, 100, 100), false);
    EXPECT_EQ(skin_log_count('W', "rhi::TextureImage", "invalid frame requested (0/0),returning dummy"), 3);
    const auto images = canvas.of("image");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NEAR(images[0].x0, 15.0f, 1e-4f) << "icons are inset by 15 % of the height";
    EXPECT_NEAR(images[0].color.a(), 1.0f, 1e-6f);
    EXPECT_NEAR(images[2].x0, 0.0f, 1e-4f) << "arrows cover the element";
}

TEST(UiClock, a_fixed_frame_step_repeats_the_pulse_frame_for_frame)
{
    vesk::UiClock a(16), b(16);
    for (u32 i = 0; i < 50; ++i)
        EXPECT_EQ(a.advance(), b.advance());
    EXPECT_NEAR(a.t(), 0.8f, 1e-5f);
    vesk::UiClock real;
    EXPECT_EQ(real.advance(), 0.0f) << "real time starts at the first frame";
}

} // namespace
} // namespace tarnel::test
