// The game application without the shell: the player's settings applied to the engine (one
// table), the fonts by language, the language cycle, resizing, the developer flags and the
// factory table of the game's reflected types.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Core/app/g_Localization.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/tuning/vesk_Param.h"
#include "support/FactoryTableTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

std::vector<vesk::WindowPlacement> g_placed;
int g_resized = 0;

vesk::DisplayOps recording_display()
{
    vesk::DisplayOps ops;
    ops.main_window = [] { return reinterpret_cast<void*>(uintptr_t(1)); };
    ops.screen_size = [](u32* w, u32* h) {
        *w = 1600;
        *h = 1000;
        return true;
    };
    ops.place = [](void*, const vesk::WindowPlacement& p) { g_placed.push_back(p); };
    return ops;
}

class AppTest : public test::CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        // The settings cases set the audio system's volumes, which outlive the app.
        volumes[0] = audio::master_volume();
        volumes[1] = audio::sfx_volume();
        volumes[2] = audio::music_volume();
        vesk::Common::settings().defaults();
        app = std::make_unique<vesk::App>();
        app->make_pipeline();
        app->set_display_ops(recording_display());
        g_placed.clear();
        g_resized = 0;
        // The text tables beside a stand-in executable folder.
        test::write_bytes(dir / "text/GUI-EN.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nOK \"OK\"\n");
        test::write_bytes(dir / "text/GUI-common.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nTITLE \"T\"\n");
        test::write_bytes(dir / "text/GUI-buttons-keyboard.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nB \"Esc\"\n");
        test::write_bytes(dir / "text/GUI-buttons-X360.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nB \"B\"\n");
        app->set_app_dir(dir.path.c_str());
        app->load_text_tables();
    }
    void TearDown() override
    {
        app.reset();
        audio::set_master_volume(volumes[0]);
        audio::set_sfx_volume(volumes[1]);
        audio::set_music_volume(volumes[2]);
        CommonTest::TearDown();
    }

    std::unique_ptr<vesk::App> app;
    float volumes[3] = {};
};

struct SettingsCase {
    const char* what;
    std::function<void(vesk::Settings&, vesk::App&)> given;
    bool force;
    std::function<void(const vesk::App&)> expect;
};

// The settings reach the audio system, the window, the locale, the pipeline and the post effect.
TEST_F(AppTest, apply_settings_table)
{
    const SettingsCase cases[] = {
        {"music 0.2 reaches the audio system as 0.08",
         [](vesk::Settings& s, vesk::App&) { s.audio.music_volume = 0.2f; }, false,
         [](const vesk::App&) {
             EXPECT_FLOAT_EQ(audio::music_volume(), 0.4f * 0.2f);
             EXPECT_FLOAT_EQ(audio::sfx_volume(), 1.0f);
         }},
        {"\"en\" matches \"EN\"", [](vesk::Settings& s, vesk::App&) { s.language = ShortName("en"); }, false,
         [](const vesk::App& a) {
             EXPECT_EQ(a.language_index(), 0u);
             EXPECT_STREQ(localization().current_locale().c_str(), "EN");
         }},
        {"\"DE\" keeps \"EN\"", [](vesk::Settings& s, vesk::App&) { s.language = ShortName("DE"); }, false,
         [](const vesk::App& a) {
             EXPECT_EQ(a.language_index(), 0u);
             EXPECT_STREQ(localization().current_locale().c_str(), "EN");
         }},
        {"a longer language matches nothing", [](vesk::Settings& s, vesk::App&) { s.language = ShortName("ENGLISH"); },
         false, [](const vesk::App& a) { EXPECT_EQ(a.language_index(), 0u); }},
        {"a window of 1024 x 600 at the origin with a caption",
         [](vesk::Settings& s, vesk::App&) {
             s.video.fullscreen = false;
             s.video.window_width = 1024;
             s.video.window_height = 600;
         },
         false,
         [](const vesk::App&) {
             ASSERT_EQ(g_placed.size(), 1u);
             EXPECT_TRUE(g_placed[0].bordered);
             EXPECT_EQ(g_placed[0].width, 1024u);
             EXPECT_EQ(g_placed[0].height, 600u);
             EXPECT_EQ(g_placed[0].x, 0);
             EXPECT_EQ(g_placed[0].y, 0);
             EXPECT_FALSE(g_placed[0].topmost);
         }},
        {"fullscreen takes the primary screen's size",
         [](vesk::Settings& s, vesk::App&) {
             s.video.fullscreen = true;
             s.video.window_topmost = true;
         },
         false,
         [](const vesk::App&) {
             ASSERT_EQ(g_placed.size(), 1u);
             EXPECT_FALSE(g_placed[0].bordered);
             EXPECT_TRUE(g_placed[0].topmost);
             EXPECT_EQ(g_placed[0].width, 1600u);
             EXPECT_EQ(g_placed[0].height, 1000u);
         }},
        {"ignore_display_settings moves nothing",
         [](vesk::Settings& s, vesk::App& a) {
             vesk::DevConfig dev;
             dev.present = true;
             dev.ignore_display_settings = true;
             a.apply_dev_config(dev);
             s.video.fullscreen = false;
             s.video.window_width = 800;
         },
         false, [](const vesk::App&) { EXPECT_TRUE(g_placed.empty()); }},
        {"ignore_display_settings gives way to a forced display",
         [](vesk::Settings& s, vesk::App& a) {
             vesk::DevConfig dev;
             dev.present = true;
             dev.ignore_display_settings = true;
             a.apply_dev_config(dev);
             s.video.fullscreen = false;
             s.video.window_width = 800;
         },
         true,
         [](const vesk::App&) {
             ASSERT_EQ(g_placed.size(), 1u);
             EXPECT_EQ(g_placed[0].width, 800u);
         }},
        {"brightness 0.75 lifts the black point", [](vesk::Settings& s, vesk::App&) { s.video.brightness = 0.75f; },
         false,
         [](const vesk::App& a) {
             EXPECT_FLOAT_EQ(a.pipeline()->black_point(), 0.125f);
             EXPECT_FLOAT_EQ(a.pipeline()->white_point(), 1.0f);
         }},
        {"qualities reach the pipeline and the post effect, cut to what they have",
         [](vesk::Settings& s, vesk::App&) {
             s.video.sblur_quality = 7;
             s.video.shadows_quality = 9;
             s.video.ssao_quality = 1;
         },
         false,
         [](const vesk::App& a) {
             EXPECT_EQ(const_cast<vesk::App&>(a).post_effect().requested_quality, 3u);
             EXPECT_EQ(a.pipeline()->shadows_quality_requested(), 4u);
             EXPECT_EQ(a.pipeline()->ssao_quality_requested(), 1u);
         }},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::Common::settings().defaults();
        app->apply_dev_config(vesk::DevConfig{});
        g_placed.clear();
        c.given(vesk::Common::settings(), *app);
        app->apply_settings(c.force);
        c.expect(*app);
    }
}

// Lowering the brightness to 0.5 again puts the points back: the slider undoes itself.
TEST_F(AppTest, brightness_back_at_one_half_restores_the_tonemap_points)
{
    vesk::Settings& s = vesk::Common::settings();
    s.video.brightness = 0.75f;
    app->apply_settings(false);
    EXPECT_FLOAT_EQ(app->pipeline()->black_point(), 0.125f);
    s.video.brightness = 0.5f;
    app->apply_settings(false);
    EXPECT_FLOAT_EQ(app->pipeline()->black_point(), 0.0f);
    EXPECT_FLOAT_EQ(app->pipeline()->white_point(), 1.0f);
}

// A page's change applies what it changed and nothing else: a step of a volume bar leaves the
// window, the qualities and the tone-map points where they are (marked here by values the
// settings do not hold), a quality step sets that quality alone, a window field places the window,
// and a page that asks for the window gets it placed even when its fields stayed.
TEST_F(AppTest, a_change_applies_what_it_changed_only)
{
    struct Case {
        const char* what;
        std::function<void(vesk::Settings&)> edit;
        vesk::SettingsChange change;
        float music; // the audio system's music volume after the change
        u32 shadows;
        u32 ssao;
        float black;
        size_t placed;
    };
    const float marked_music = 0.9f;
    const Case cases[] = {
        {"a music step", [](vesk::Settings& s) { s.audio.music_volume = 0.5f; }, vesk::SettingsChange::Applied,
         0.4f * 0.5f, 3, 2, 0.2f, 0},
        {"an effects step", [](vesk::Settings& s) { s.audio.sfx_volume = 0.3f; }, vesk::SettingsChange::Applied,
         0.4f * 1.0f, 3, 2, 0.2f, 0},
        {"a shadows step", [](vesk::Settings& s) { s.video.shadows_quality = 1; }, vesk::SettingsChange::Applied,
         marked_music, 1, 2, 0.2f, 0},
        {"the pause overlay's shadows edit", [](vesk::Settings& s) { s.video.shadows_quality = 1; },
         vesk::SettingsChange::Applied, marked_music, 1, 2, 0.2f, 0},
        {"the brightness", [](vesk::Settings& s) { s.video.brightness = 0.75f; }, vesk::SettingsChange::Applied,
         marked_music, 3, 2, 0.125f, 0},
        {"a window size", [](vesk::Settings& s) { s.video.window_width = 1024; }, vesk::SettingsChange::Applied,
         marked_music, 3, 2, 0.2f, 1},
        {"the fullscreen row, nothing else changed", [](vesk::Settings&) {}, vesk::SettingsChange::AppliedWithWindow,
         marked_music, 3, 2, 0.2f, 1},
        {"a stored voice step", [](vesk::Settings& s) { s.audio.voice_volume = 0.1f; }, vesk::SettingsChange::Stored,
         marked_music, 3, 2, 0.2f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::Common::settings().defaults();
        vesk::Common::settings().audio.music_volume = 1.0f;
        vesk::Common::settings().video.shadows_quality = 0;
        vesk::Common::settings().video.ssao_quality = 0;
        audio::set_music_volume(marked_music);
        app->pipeline()->set_shadows_quality(3);
        app->pipeline()->set_ssao_quality(2);
        app->pipeline()->set_black_white_point(0.2f, 1.0f);
        g_placed.clear();
        vesk::Settings edited = app->settings();
        c.edit(edited);
        app->change_settings(edited, c.change);
        EXPECT_FLOAT_EQ(audio::music_volume(), c.music);
        EXPECT_EQ(app->pipeline()->shadows_quality_requested(), c.shadows);
        EXPECT_EQ(app->pipeline()->ssao_quality_requested(), c.ssao);
        EXPECT_FLOAT_EQ(app->pipeline()->black_point(), c.black);
        EXPECT_EQ(g_placed.size(), c.placed);
        EXPECT_EQ(app->settings().audio.voice_volume, edited.audio.voice_volume);
    }
}

// "JA" and "ZHS" have fonts of their own; every other language the eu pair. A missing font is an
// empty reference.
TEST_F(AppTest, fonts_by_language)
{
    EXPECT_EQ(vesk::font_index("JA"), 2u);
    EXPECT_EQ(vesk::font_index("ZHS"), 1u);
    EXPECT_EQ(vesk::font_index("EN"), 0u);
    EXPECT_EQ(vesk::font_index("ja"), 0u);
    EXPECT_EQ(vesk::font_index(nullptr), 0u);
    EXPECT_FALSE(app->load_fonts().is_valid());
    EXPECT_FALSE(app->load_hud_fonts().is_valid());
}

// With the one language both directions keep "EN" and write it into the settings.
TEST_F(AppTest, cycling_one_language_keeps_en_and_writes_it)
{
    vesk::Common::settings().language = ShortName("xx");
    app->next_language();
    EXPECT_EQ(app->language_index(), 0u);
    EXPECT_STREQ(vesk::Common::settings().language.c_str(), "EN");
    vesk::Common::settings().language = ShortName("xx");
    app->prev_language();
    EXPECT_STREQ(vesk::Common::settings().language.c_str(), "EN");
    EXPECT_STREQ(localization().current_locale().c_str(), "EN");
}

// A minimised window (a side of 0) changes nothing.
TEST_F(AppTest, a_resize_with_a_zero_side_does_nothing)
{
    vesk::ExecutableHooks hooks;
    hooks.resized = [](i32, i32) { ++g_resized; };
    vesk::App::set_executable_hooks(hooks);
    app->resize(0, 600);
    app->resize(800, 0);
    EXPECT_EQ(g_resized, 0);
    vesk::App::set_executable_hooks(vesk::ExecutableHooks{});
}

// A resize rebuilds the pipeline's targets with its own pins and samplers on the post pass: the
// game's quality and textures go on again at the next frame.
TEST_F(AppTest, a_resize_puts_the_post_effect_back_on_at_the_next_frame)
{
    vesk::PostEffectState& pe = app->post_effect();
    pe.applied_quality = 2;
    pe.textures_dirty = false;
    app->resize(0, 600);
    EXPECT_EQ(pe.applied_quality, 2u);
    EXPECT_FALSE(pe.textures_dirty);
    app->resize(800, 600);
    EXPECT_EQ(pe.applied_quality, vesk::PostEffectState::NotApplied);
    EXPECT_TRUE(pe.textures_dirty);
}

// The developer configuration's flags land on the application; without a file the upload is on.
TEST_F(AppTest, developer_flags)
{
    vesk::DevConfig dev;
    EXPECT_TRUE(dev.upload_logs());
    app->apply_dev_config(dev);
    EXPECT_TRUE(app->upload_logs_at_exit());
    dev.present = true;
    dev.bypass_menu = true;
    dev.mode = 2;
    app->apply_dev_config(dev);
    EXPECT_FALSE(app->upload_logs_at_exit());
    EXPECT_TRUE(app->bypass_menu());
    EXPECT_EQ(app->mode(), vesk::GameMode::Tutorial);
    EXPECT_EQ(app->difficulty(), 1);
    EXPECT_STREQ(app->default_level(), "level/level--tt-1.tc");
}

// Placement from the video settings alone.
// Reflected types share registry names and the factory table keeps the first: the game's order
// decides which type each shared name makes.
TEST(VeskApp, the_game_types_keep_the_first_type_of_each_shared_name)
{
    const test::StartingFactoryTable starting_table;
    vesk::register_game_types();
    const u32 count = da::Serializable<>::factory_count();
    using Preset = viz3::MaterialPresetDesc;
    const struct {
        const char* name;
        da::CreateFunction create; // null: no factory
    } rows[] = {
        {"param", &da::TypeOf<vesk::Param::AbilityParam>::create},
        {"gameplay", &da::TypeOf<vesk::Param::Gameplay>::create},
        {"pin", &da::TypeOf<Preset::Pin>::create},
        {"options", &da::TypeOf<Preset::Options>::create},
        {"v3_MaterialPreset", &da::TypeOf<Preset>::create},
        {"v3_Material", &da::TypeOf<viz3::MaterialDef>::create},
        {"drp_Lighting", &da::TypeOf<drp::Lighting>::create},
        {"vesk_Param", &da::TypeOf<vesk::Param>::create},
        {"rc_Resource", nullptr},
    };
    for (const auto& row : rows)
        EXPECT_EQ(da::Serializable<>::find_factory(row.name), row.create) << row.name;
    EXPECT_NE(da::Serializable<>::find_factory("param"), &da::TypeOf<Preset::Param>::create);
    EXPECT_NE(da::Serializable<>::find_factory("gameplay"), &da::TypeOf<vesk::Level::Gameplay>::create);
    // Offered again, every name is taken: nothing changes, "drp_Lighting" included.
    vesk::register_game_types();
    drp::Lighting::ensure_registered();
    EXPECT_EQ(da::Serializable<>::factory_count(), count);
}

TEST(WindowPlacement, windowed_and_fullscreen)
{
    vesk::Settings::Video v{};
    v.window_width = 1024;
    v.window_height = 600;
    vesk::WindowPlacement p = vesk::window_placement(v, 1920, 1080);
    EXPECT_TRUE(p.bordered);
    EXPECT_EQ(p.width, 1024u);
    EXPECT_EQ(p.height, 600u);
    v.fullscreen = true;
    p = vesk::window_placement(v, 1920, 1080);
    EXPECT_FALSE(p.bordered);
    EXPECT_EQ(p.width, 1920u);
    EXPECT_EQ(p.height, 1080u);
    // A saved size larger than the display is held to it, keeping its shape.
    v.fullscreen = false;
    v.window_width = 1920;
    v.window_height = 1080;
    p = vesk::window_placement(v, 1600, 1000);
    EXPECT_EQ(p.width, 1600u);
    EXPECT_EQ(p.height, 900u);
}

// The windowed size held to the screen: each side within it, the wanted shape kept.
TEST(WindowPlacement, a_window_size_is_held_to_the_screen)
{
    const u32 cases[][6] = {
        // wanted, screen, fitted
        {1280, 720, 1920, 1080, 1280, 720},
        {1920, 1080, 1600, 1000, 1600, 900},
        {2560, 1440, 1280, 800, 1280, 720},
        {1920, 1080, 1024, 600, 1024, 576},
        {1000, 1000, 1280, 720, 720, 720},
        {800, 600, 0, 0, 800, 600},
        {0, 0, 640, 480, 1, 1},
    };
    for (const auto& c : cases) {
        u32 w = 0, h = 0;
        vesk::fit_window_size(c[0], c[1], c[2], c[3], &w, &h);
        EXPECT_EQ(w, c[4]) << c[0] << " x " << c[1] << " on " << c[2] << " x " << c[3];
        EXPECT_EQ(h, c[5]) << c[0] << " x " << c[1] << " on " << c[2] << " x " << c[3];
    }
}

// A first run's video settings by the renderer's text: a software rasterizer gets a window that
// fits the screen and every effect off; a GPU keeps the design's defaults untouched.
TEST(VeskApp, a_first_run_on_a_software_rasterizer_takes_the_fastest_settings)
{
    struct Case {
        const char* renderer;
        u32 screen_w, screen_h;
        bool software;
        i32 width, height;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1920, 1080, true, 1280, 720},
        {"softpipe", 1600, 1000, true, 1280, 720},
        {"Mesa X11 swrast", 2560, 1440, true, 1280, 720},
        {"llvmpipe (LLVM 15.0.6, 128 bits)", 1280, 720, true, 1280, 720},
        {"llvmpipe (LLVM 15.0.6, 128 bits)", 1024, 768, true, 1024, 576},
        {"llvmpipe (LLVM 15.0.6, 128 bits)", 1000, 500, true, 889, 500},
        {"llvmpipe (LLVM 15.0.6, 128 bits)", 0, 0, true, 1280, 720},
        {"NVIDIA GeForce RTX 3080/PCIe/SSE2", 1920, 1080, false, 0, 0},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", 1280, 720, false, 0, 0},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1920, 1080, false, 0, 0},
        {nullptr, 1920, 1080, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer != nullptr ? c.renderer : "(none)");
        vesk::Settings s;
        s.defaults();
        EXPECT_EQ(vesk::software_video_defaults(s.video, c.renderer, c.screen_w, c.screen_h), c.software);
        vesk::Settings fresh;
        fresh.defaults();
        if (!c.software) {
            EXPECT_TRUE(s.video.fullscreen);
            EXPECT_EQ(s.video.window_width, fresh.video.window_width);
            EXPECT_EQ(s.video.shadows_quality, 3);
            EXPECT_EQ(s.video.ssao_quality, 2);
            EXPECT_EQ(s.video.sblur_quality, 2);
            continue;
        }
        EXPECT_FALSE(s.video.fullscreen);
        EXPECT_EQ(s.video.window_width, c.width);
        EXPECT_EQ(s.video.window_height, c.height);
        EXPECT_EQ(s.video.shadows_quality, 0);
        EXPECT_EQ(s.video.ssao_quality, 0);
        EXPECT_EQ(s.video.sblur_quality, 0);
        EXPECT_EQ(s.video.hud_opacity, fresh.video.hud_opacity);
    }
}

} // namespace
