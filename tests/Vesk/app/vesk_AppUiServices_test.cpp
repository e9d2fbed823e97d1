// The menus' sounds, the button-name regions and the keyboard hints, screenshots, and the splash and loading geometry.
#include "Core/io_TestSupport.h"
#include "Core/app/g_Localization.h"
#include "Core/base/Name.h"
#include "Core/base/Utf.h"
#include "Core/io/io_MemStream.h"
#include "Driver/Input/input_Os.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Utility/Image/Image32.h"
#include "Platform/sdl/window_Sdl.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_AppSplash.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/save/vesk_Common.h"
#include "support/KeepDriversMapped.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

struct Started {
    std::string name;
    float gain;
    u8 flags;
};
std::vector<Started> g_started;

u32 record_start(const audio::SoundDesc& desc)
{
    g_started.push_back({desc.name != nullptr ? desc.name : "", desc.gain, desc.flags});
    return 1;
}

TEST(UiSounds, each_activation_kind_and_a_focus_change_start_their_cue)
{
    struct Case {
        u32 kind;
        const char* cue;
    };
    const Case cases[] = {
        {NameId("back"), "ui--activate-back"},
        {NameId("select"), "ui--activate-select"},
        {NameId("success"), "ui--success"},
        {NameId("fail"), "ui--fail"},
        {0, "ui--activate"},
        {NameId("confirm"), "ui--activate"},
    };
    vesk::UiSounds sounds(&record_start);
    ui::GameUI::Listener& listener = sounds;
    for (const Case& c : cases) {
        g_started.clear();
        listener.on_activated(c.kind);
        ASSERT_EQ(g_started.size(), 1u);
        EXPECT_EQ(g_started[0].name, c.cue);
        EXPECT_EQ(g_started[0].gain, 1.0f);
        EXPECT_EQ(g_started[0].flags, 0);
        g_started.clear();
        sounds.play_activate_sound(c.kind);
        ASSERT_EQ(g_started.size(), 1u);
        EXPECT_EQ(g_started[0].name, c.cue);
    }
    g_started.clear();
    listener.on_focus_changed(NameId("back"));
    sounds.play_ui_sound();
    ASSERT_EQ(g_started.size(), 2u);
    EXPECT_EQ(g_started[0].name, "ui--sel-change");
    EXPECT_EQ(g_started[1].name, "ui--sel-change");
}

TEST(ButtonGlyphs, the_region_follows_the_device_used_last)
{
    // Devices in the base's order: 0 keyboard (also before any input), 1 gamepad, 2 mouse.
    const char* region = "kb";
    struct Step {
        u32 device;
        const char* expect;
    };
    const Step steps[] = {{0, "kb"}, {1, "gp"}, {2, "gp"}, {0, "kb"}, {2, "kb"}};
    for (const Step& s : steps) {
        if (const char* r = vesk::button_glyph_region(s.device))
            region = r;
        EXPECT_STREQ(region, s.expect) << s.device;
    }
}

// A French layout's host: the keys at the US positions W, A and Z are Z, Q and W there; with
// no_d the layout has no name for the key at D.
class AzertyHost final : public input::Os {
public:
    explicit AzertyHost(bool no_d) : _no_d(no_d) {}
    bool key_name(u32 vk, char* out, u32 size) override
    {
        const char* name = vk == 'W' ? "Z" : vk == 'A' ? "Q" : vk == 'Z' ? "W" : vk == 'S' ? "S" : "D";
        if (vk == 'D' && _no_d)
            return false;
        std::snprintf(out, size, "%s", name);
        return true;
    }

private:
    bool _no_d;
};

// The keyboard hints name the keys the player's layout has at the flight's positions; a key
// without a name leaves its hint as the table wrote it.
TEST(ButtonGlyphs, the_keyboard_hints_name_the_keys_of_the_players_layout)
{
    const TempDir made("key-hints");
    const std::string dir = made.path;
    const std::string kb = dir + "/kb.inf";
    {
        FILE* f = std::fopen(kb.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("[Strings]\nIDI_STRINGCOUNT = 2\nCTRL__MOVE \"W A S D\"\nCTRL__SHOOT1 \"Z\"\n", f);
        std::fclose(f);
    }
    const struct {
        bool no_d;
        const char* move;
        const char* shoot;
    } cases[] = {{false, "Z Q S D", "W"}, {true, "W A S D", "W"}};
    for (const auto& c : cases) {
        Localization loc;
        ASSERT_TRUE(loc.load_strings("EN", "kb", kb.c_str()));
        AzertyHost host(c.no_d);
        input::set_os(&host);
        vesk::name_keys_by_layout(loc);
        input::set_os(nullptr);
        ASSERT_TRUE(loc.select_locale("EN", "kb"));
        char text[64];
        core::utf16_to_utf8(loc.get_string("CTRL__MOVE"), sizeof(text), text);
        EXPECT_STREQ(text, c.move);
        core::utf16_to_utf8(loc.get_string("CTRL__SHOOT1"), sizeof(text), text);
        EXPECT_STREQ(text, c.shoot);
    }
    EXPECT_FALSE(Localization().set_string("EN", "kb", "CTRL__MOVE", "x")) << "no such locale";
    std::filesystem::remove_all(dir);
}

// The HUD and the map name a level by its file's display name in the text table the game loads:
// every level the game plays has one; a file the table does not name, or whose key would not fit,
// gives none and leaves the text as it was.
TEST(LevelNames, every_level_the_game_plays_has_a_display_name_and_an_unnamed_file_none)
{
    Localization loc;
    ASSERT_TRUE(loc.load_strings("EN", nullptr, TARNEL_SOURCE_DIR "/content/text/GUI-EN.inf"));
    ASSERT_TRUE(loc.select_locale("EN", nullptr));
    const struct {
        const char* file;
        const char* name; // null: none
    } rows[] = {
        {"level/level--t2-demo-1.tc", "Drone Valley"},
        {"level--t2-demo-3.tc", "Cubex Arena"},
        {"level/level--t2-demo-impossible", "Hardcore Run"},
        {"level/level--q1-tutor.tc", "Training"},
        {"level/test-track.tc", nullptr},
        {"level/level--.tc", nullptr},
        {"level/level--a-name-much-longer-than-any-key-of-the-table.tc", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file != nullptr ? row.file : "(null)");
        CharBuffer<64> out;
        out.format("kept");
        EXPECT_EQ(vesk::level_display_name(loc, row.file, out), row.name != nullptr);
        EXPECT_STREQ(out.c_str(), row.name != nullptr ? row.name : "kept");
    }
    std::vector<const char*> played = {vesk::Common::tutorial_level_file(), vesk::Common::survival_level_file()};
    for (i32 col = 0; col < 8; ++col)
        played.push_back(vesk::Common::level_file_of_column(col));
    for (const char* file : played) {
        CharBuffer<64> out;
        EXPECT_TRUE(vesk::level_display_name(loc, file, out)) << file << " has no display name";
    }
}

TEST(Screenshot, the_name_carries_build_date_and_time)
{
    os::LocalTime t;
    t.year = 2026, t.month = 12, t.day = 17, t.hour = 13, t.minute = 5, t.second = 9, t.millisecond = 42;
    char name[96];
    vesk::screenshot_name(486, t, name, sizeof(name));
    EXPECT_STREQ(name, "vesk-486--2026-12-17-1305'09'042.png");
}

TEST(Screenshot, the_file_decodes_to_the_captured_pixels_with_alpha_255)
{
    TempDir dir;
    const std::string folder = dir / "data/hollow-skyline";
    // Blue, green, red, alpha a pixel, as the device hands them over.
    const u8 pixels[] = {255, 0, 0, 0, 0, 255, 0, 17, 0, 0, 255, 128, 10, 20, 30, 255, 1, 2, 3, 4, 200, 100, 50, 0};
    os::LocalTime t;
    t.year = 2026, t.month = 12, t.day = 17, t.hour = 13, t.minute = 5, t.second = 9, t.millisecond = 42;
    ASSERT_TRUE(vesk::write_screenshot(folder.c_str(), 3, 2, pixels, t));
    const std::string bytes = read_bytes(folder + "/vesk-486--2026-12-17-1305'09'042.png");
    ASSERT_FALSE(bytes.empty());
    img::Image32 image;
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(image.load(&in));
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(image.pixels[i * 4 + 0], pixels[i * 4 + 0]) << i;
        EXPECT_EQ(image.pixels[i * 4 + 1], pixels[i * 4 + 1]) << i;
        EXPECT_EQ(image.pixels[i * 4 + 2], pixels[i * 4 + 2]) << i;
        EXPECT_EQ(image.pixels[i * 4 + 3], 255) << i;
    }
    // The same millisecond again: the same name, overwritten.
    const u8 white[24] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(vesk::write_screenshot(folder.c_str(), 3, 2, white, t));
    EXPECT_NE(read_bytes(folder + "/vesk-486--2026-12-17-1305'09'042.png"), bytes);
    EXPECT_FALSE(vesk::write_screenshot(folder.c_str(), 0, 2, white, t));
}

TEST(SplashLayout, the_image_spans_the_height_and_is_centred)
{
    struct Case {
        u32 iw, ih;
        i32 cw, ch;
        bool resample;
        i32 x, width, height;
    };
    const Case cases[] = {
        {1280, 720, 1600, 720, false, 160, 1280, 720},  // as high as the window: unscaled, centred
        {1920, 1080, 1024, 768, true, -170, 1365, 768}, // 4:3 window, wider image: cut both sides
        {1024, 768, 1024, 600, false, 112, 800, 600},   // same width: drawn to the height
        {800, 600, 1024, 768, true, 0, 1024, 768},      // same aspect, smaller: scaled up
    };
    for (const Case& c : cases) {
        const vesk::SplashLayout l = vesk::splash_layout(c.iw, c.ih, c.cw, c.ch);
        EXPECT_EQ(l.resample, c.resample) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(l.x, c.x) << c.iw << "x" << c.ih << " in " << c.cw << "x" << c.ch;
        EXPECT_EQ(l.y, 0);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        if (c.resample) {
            EXPECT_EQ(l.image_width, u32(c.width));
            EXPECT_EQ(l.image_height, u32(c.height));
        }
    }
    // Cut equally: what is left out on the left equals what is left out on the right.
    const vesk::SplashLayout wide = vesk::splash_layout(1920, 1080, 1024, 768);
    EXPECT_NEAR(-wide.x, (wide.x + wide.width) - 1024, 1);
}

TEST(LoadingLayout, the_text_sits_in_the_bottom_band)
{
    // The text's box starts 0.11 of the height above the bottom edge.
    const vesk::LoadingLayout l = vesk::loading_layout(1920.0f, 1080.0f);
    EXPECT_NEAR(l.text_height, 86.4f, 1e-3f);
    EXPECT_NEAR(1080.0f - l.text_y, 118.8f, 1e-3f);
    EXPECT_EQ(l.text_x, 0.0f);
    EXPECT_EQ(l.text_width, 1920.0f);
}

TEST(Splash, paints_a_decodable_png_and_nothing_for_bad_bytes)
{
    ASSERT_TRUE(window::init_video());
    window::WindowDesc desc;
    desc.width = 320;
    desc.height = 200;
    void* w = window::create_window(desc);
    ASSERT_NE(w, nullptr);
    // The splash canvas of the window layer, as the executable hands it in.
    vesk::DisplayOps ops;
    ops.client_size = window::client_size;
    ops.fill_rect = window::fill_rect;
    ops.make_bitmap = window::make_bitmap;
    ops.free_bitmap = window::free_bitmap;
    ops.draw_bitmap = window::draw_bitmap;
    ops.present = window::present;
    // A small PNG made by the engine's writer.
    TempDir dir;
    img::Image32 src;
    std::vector<u8> px(64 * 32 * 4, 0x80);
    ASSERT_TRUE(src.allocate(64, 32, px.data()));
    ASSERT_TRUE(src.write_png((dir / "s.png").c_str()));
    const std::string png = read_bytes(dir / "s.png");
    EXPECT_TRUE(vesk::draw_splash(ops, w, png.data(), u32(png.size())));
    keep_gl_drivers_mapped();
    const std::string bad = "not a png at all";
    EXPECT_FALSE(vesk::draw_splash(ops, w, bad.data(), u32(bad.size())));
    EXPECT_FALSE(vesk::draw_splash(ops, w, nullptr, 0));
    // Display operations without a canvas paint nothing.
    EXPECT_FALSE(vesk::draw_splash(vesk::DisplayOps{}, w, png.data(), u32(png.size())));
    window::release_canvas(w);
    window::destroy_window(w);
}

// Display operations over memory: each bitmap made is a copy of its pixels; what is drawn is noted.
struct SplashCanvas {
    i32 cw = 0, ch = 0;
    u32 made = 0, freed = 0;
    std::vector<std::vector<u8>> bitmaps; // by bitmap number - 1
    struct Draw {
        uintptr_t bitmap;
        i32 x, y, w, h;
    };
    std::vector<Draw> draws;
};
SplashCanvas* g_canvas = nullptr;

vesk::DisplayOps canvas_ops()
{
    vesk::DisplayOps ops;
    ops.client_size = [](void*, i32* w, i32* h) {
        *w = g_canvas->cw;
        *h = g_canvas->ch;
        return true;
    };
    ops.fill_rect = [](void*, i32, i32, i32, i32, u32) { return true; };
    ops.make_bitmap = [](const u8* pixels, i32 w, i32 h) -> void* {
        g_canvas->bitmaps.emplace_back(pixels, pixels + size_t(w) * size_t(h) * 4);
        return reinterpret_cast<void*>(uintptr_t(++g_canvas->made));
    };
    ops.free_bitmap = [](void*) { ++g_canvas->freed; };
    ops.draw_bitmap = [](void*, void* b, i32 x, i32 y, i32 w, i32 h) {
        g_canvas->draws.push_back({reinterpret_cast<uintptr_t>(b), x, y, w, h});
        return true;
    };
    return ops;
}

TEST(Splash, a_cache_draws_its_bitmap_again_until_the_client_size_changes)
{
    TempDir dir;
    img::Image32 src;
    std::vector<u8> px(64 * 32 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = u8(i * 7);
    ASSERT_TRUE(src.allocate(64, 32, px.data()));
    ASSERT_TRUE(src.write_png((dir / "s.png").c_str()));
    const std::string png = read_bytes(dir / "s.png");
    SplashCanvas canvas;
    g_canvas = &canvas;
    const vesk::DisplayOps ops = canvas_ops();
    void* window = &canvas;

    // Without a cache each paint decodes and frees: the reference pictures.
    canvas.cw = 100;
    canvas.ch = 60;
    ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size())));
    canvas.cw = 50;
    canvas.ch = 40;
    ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size())));
    ASSERT_EQ(canvas.made, 2u);
    EXPECT_EQ(canvas.freed, 2u);
    const std::vector<u8> at_100x60 = canvas.bitmaps[0], at_50x40 = canvas.bitmaps[1];
    const SplashCanvas::Draw first = canvas.draws[0], second = canvas.draws[1];

    struct Step {
        i32 cw, ch;
        u32 made;                     // bitmaps made so far
        const std::vector<u8>* shown; // the picture drawn
        const SplashCanvas::Draw* at;
    };
    const Step steps[] = {
        {100, 60, 3, &at_100x60, &first}, // made once
        {100, 60, 3, &at_100x60, &first}, // the same bitmap again
        {50, 40, 4, &at_50x40, &second},  // a new size makes a new one
        {50, 40, 4, &at_50x40, &second},
    };
    {
        vesk::SplashCache cache;
        for (const Step& st : steps) {
            canvas.cw = st.cw;
            canvas.ch = st.ch;
            ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size()), &cache));
            EXPECT_EQ(canvas.made, st.made) << st.cw << " x " << st.ch;
            const SplashCanvas::Draw& d = canvas.draws.back();
            EXPECT_EQ(d.bitmap, uintptr_t(st.made));
            EXPECT_EQ(canvas.bitmaps[st.made - 1], *st.shown);
            EXPECT_EQ(d.x, st.at->x);
            EXPECT_EQ(d.y, st.at->y);
            EXPECT_EQ(d.w, st.at->w);
            EXPECT_EQ(d.h, st.at->h);
        }
        EXPECT_EQ(canvas.freed, 3u) << "the bitmap of the old size went";
        // A damaged image leaves the kept bitmap out and paints nothing.
        const std::string bad = "not a png at all";
        EXPECT_FALSE(vesk::draw_splash(ops, window, bad.data(), u32(bad.size()), &cache));
        EXPECT_EQ(canvas.freed, 4u);
        EXPECT_EQ(cache.bitmap, nullptr);
        ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size()), &cache));
        EXPECT_EQ(canvas.made, 5u);
    }
    EXPECT_EQ(canvas.freed, 5u) << "the cache frees its bitmap when it goes";

    // The window shows the cache's picture as long as the last paint presented it at the client's
    // size: a second showing of the start-up is then left out.
    {
        vesk::SplashCache cache;
        vesk::DisplayOps presenting = ops;
        presenting.present = [](void*) {};
        const std::string other = png + "";
        canvas.cw = 100;
        canvas.ch = 60;
        EXPECT_FALSE(vesk::splash_shown(presenting, window, png.data(), u32(png.size()), cache)) << "never painted";
        ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size()), &cache));
        EXPECT_FALSE(vesk::splash_shown(ops, window, png.data(), u32(png.size()), cache)) << "drawn, never presented";
        ASSERT_TRUE(vesk::draw_splash(presenting, window, png.data(), u32(png.size()), &cache));
        EXPECT_TRUE(vesk::splash_shown(presenting, window, png.data(), u32(png.size()), cache));
        EXPECT_FALSE(vesk::splash_shown(presenting, window, other.data(), u32(other.size()), cache)) << "another image";
        canvas.cw = 50;
        EXPECT_FALSE(vesk::splash_shown(presenting, window, png.data(), u32(png.size()), cache)) << "resized";
        canvas.cw = 100;
        vesk::DisplayOps failing = presenting;
        failing.draw_bitmap = [](void*, void*, i32, i32, i32, i32) { return false; };
        EXPECT_FALSE(vesk::draw_splash(failing, window, png.data(), u32(png.size()), &cache));
        EXPECT_FALSE(vesk::splash_shown(presenting, window, png.data(), u32(png.size()), cache)) << "a failed paint";
    }

    // An image decoded ahead (as on the application's worker) paints the same picture; a damaged
    // one leaves the cache empty.
    vesk::SplashCache ahead;
    ASSERT_TRUE(vesk::decode_splash(&ahead, png.data(), u32(png.size())));
    canvas.cw = 100;
    canvas.ch = 60;
    ASSERT_TRUE(vesk::draw_splash(ops, window, png.data(), u32(png.size()), &ahead));
    EXPECT_EQ(canvas.made, 7u);
    EXPECT_EQ(canvas.bitmaps.back(), at_100x60);
    const std::string bad = "not a png at all";
    EXPECT_FALSE(vesk::decode_splash(&ahead, bad.data(), u32(bad.size())));
    EXPECT_EQ(ahead.bitmap, nullptr);
    EXPECT_EQ(ahead.image.pixels, nullptr);
    EXPECT_EQ(canvas.freed, 7u);
    g_canvas = nullptr;
}

} // namespace
} // namespace tarnel::test
