// The player's settings: the default text, member kinds, partial blocks, data objects and bound
// properties over them, and the check of values from the save file.
#include "Vesk/save/vesk_DataTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tarnel::test {
namespace {

using vesk::Settings;

class SettingsTest : public GameDataTest {
protected:
    static Settings defaulted()
    {
        Settings s;
        s.defaults();
        return s;
    }
};

TEST_F(SettingsTest, the_defaults_write_the_default_text_and_read_it_back)
{
    const Settings s = defaulted();
    const std::string golden = read_bytes(data_file("settings.tc"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(block_of(s), golden);

    TempDir dir;
    const std::string path = dir / "settings.tc";
    ASSERT_TRUE(s.save_as_text(path.c_str()));
    EXPECT_EQ(read_bytes(path), golden);

    Settings back;
    ASSERT_TRUE(back.load_from_file(data_file("settings.tc").c_str()));
    EXPECT_EQ(block_of(back), block_of(s));
    EXPECT_STREQ(back.language.c_str(), "EN");
    EXPECT_EQ(back.language, ShortName("EN"));
    EXPECT_TRUE(texts('W').empty());
}

TEST_F(SettingsTest, every_number_has_its_kind_and_writes_as_a_number)
{
    struct Case {
        const char* path;
        bool is_int;
    };
    const Case cases[] = {
        {"video.window_width", true},  {"video.window_height", true},   {"video.hud_opacity", false},
        {"video.brightness", false},   {"video.shadows_quality", true}, {"video.ssao_quality", true},
        {"video.sblur_quality", true}, {"video.flowfx_quality", true},  {"input.mouse_sensitivity", false},
        {"audio.sfx_volume", false},   {"audio.music_volume", false},   {"audio.voice_volume", false},
    };
    Settings s = defaulted();
    da::DataObject* o = s.data_object();
    ASSERT_NE(o, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(o->is_int(c.path), c.is_int) << c.path;
        EXPECT_EQ(o->is_float(c.path), !c.is_int) << c.path;
        const char* leaf = std::strrchr(c.path, '.') + 1;
        EXPECT_NE(block_of(s).find(std::string(leaf) + ":n = "), std::string::npos) << c.path;
    }
    // A bare nested name is no member of the top level.
    EXPECT_FALSE(o->is_float("brightness"));
    EXPECT_TRUE(o->is_name32("language"));
    EXPECT_TRUE(o->is_bool("video.fullscreen"));
}

TEST_F(SettingsTest, a_block_naming_some_members_changes_only_those)
{
    Settings s = defaulted();
    const Settings before = s;
    ASSERT_TRUE(load_block(s, "vesk_Settings\n{\n    audio\n    {\n        music_volume:n = 0.5\n    }\n}\n"));
    EXPECT_EQ(s.audio.music_volume, 0.5f);
    s.audio.music_volume = before.audio.music_volume;
    EXPECT_EQ(block_of(s), block_of(before));

    // Without "video" every video member keeps what it held, defaults or not.
    s.video.window_width = 1920;
    s.video.fullscreen = false;
    ASSERT_TRUE(load_block(
        s, "vesk_Settings\n{\n    language:s = \"DE\"\n    input\n    {\n        swap_sticks:b = true\n    }\n}\n"));
    EXPECT_EQ(s.video.window_width, 1920);
    EXPECT_FALSE(s.video.fullscreen);
    EXPECT_EQ(s.video.window_height, 720);
    EXPECT_TRUE(s.input.swap_sticks);
    // A language the game has no text for is not kept: "EN", said once with what was read.
    EXPECT_STREQ(s.language.c_str(), "EN");
    EXPECT_TRUE(logged('W', "settings language = \"DE\" is no language the game has, using \"EN\""));

    // A language longer than a name holds is cut to its first 27 characters before the check.
    forget();
    ASSERT_TRUE(load_block(s, "vesk_Settings\n{\n    language:s = \"abcdefghijklmnopqrstuvwxyz0123456789\"\n}\n"));
    EXPECT_STREQ(s.language.c_str(), "EN");
    EXPECT_TRUE(logged('W', "settings language = \"abcdefghijklmnopqrstuvwxyz0\" is no language"));

    // No settings block: false with the warning, nothing changed.
    const Settings kept = s;
    forget();
    EXPECT_FALSE(load_block(s, "other\n{\n}\n"));
    EXPECT_TRUE(logged('W', "there's no root-node named \"vesk_Settings\""));
    EXPECT_EQ(block_of(s), block_of(kept));
}

TEST_F(SettingsTest, sanitize_puts_bad_numbers_back_to_their_defaults)
{
    struct Case {
        const char* what;
        void (*spoil)(Settings&);
        bool (*mended)(const Settings&);
    };
    const Case cases[] = {
        {"nan music_volume", [](Settings& s) { s.audio.music_volume = std::numeric_limits<f32>::quiet_NaN(); },
         [](const Settings& s) { return s.audio.music_volume == 0.2f; }},
        {"infinite brightness", [](Settings& s) { s.video.brightness = std::numeric_limits<f32>::infinity(); },
         [](const Settings& s) { return s.video.brightness == 0.5f; }},
        {"negative window_width", [](Settings& s) { s.video.window_width = -5; },
         [](const Settings& s) { return s.video.window_width == 1280; }},
        {"negative shadows_quality", [](Settings& s) { s.video.shadows_quality = -1; },
         [](const Settings& s) { return s.video.shadows_quality == 3; }},
        {"negative mouse_sensitivity", [](Settings& s) { s.input.mouse_sensitivity = -0.25f; },
         [](const Settings& s) { return s.input.mouse_sensitivity == 0.5f; }},
    };
    // Cut to the top of 0..1 (leaving the member off its default), and the unknown language.
    const struct {
        const char* what;
        void (*spoil)(Settings&);
        bool (*mended)(const Settings&);
        const char* says;
    } cut[] = {
        {"music_volume 1e30", [](Settings& s) { s.audio.music_volume = 1e30f; },
         [](const Settings& s) { return s.audio.music_volume == 1.0f; },
         "settings audio.music_volume = 1e+30 is outside 0..1, using 1\n"},
        {"hud_opacity 1.5", [](Settings& s) { s.video.hud_opacity = 1.5f; },
         [](const Settings& s) { return s.video.hud_opacity == 1.0f; },
         "settings video.hud_opacity = 1.5 is outside 0..1, using 1\n"},
        {"language ZZ", [](Settings& s) { s.language = ShortName("ZZ"); },
         [](const Settings& s) { return std::string(s.language.c_str()) == "EN"; },
         "settings language = \"ZZ\" is no language the game has, using \"EN\"\n"},
    };
    for (const auto& c : cut) {
        Settings s = defaulted();
        c.spoil(s);
        forget();
        EXPECT_EQ(s.sanitize(), 1u) << c.what;
        EXPECT_TRUE(c.mended(s)) << c.what;
        ASSERT_EQ(texts('W').size(), 1u) << c.what;
        EXPECT_EQ(texts('W')[0], c.says) << c.what;
    }
    for (const Case& c : cases) {
        Settings s = defaulted();
        c.spoil(s);
        forget();
        EXPECT_EQ(s.sanitize(), 1u) << c.what;
        EXPECT_TRUE(c.mended(s)) << c.what;
        EXPECT_EQ(texts('W').size(), 1u) << c.what;
        const Settings clean = defaulted();
        EXPECT_EQ(block_of(s), block_of(clean)) << c.what;
    }

    // The defaults, and values that are large but sound, pass without a word.
    Settings s = defaulted();
    s.video.window_width = 7680;
    s.audio.sfx_volume = 0.0f;
    forget();
    EXPECT_EQ(s.sanitize(), 0u);
    EXPECT_TRUE(texts('W').empty());
    EXPECT_EQ(s.video.window_width, 7680);

    // Reading a block runs the same check.
    ASSERT_TRUE(load_block(s, "vesk_Settings\n{\n    video\n    {\n        window_height:n = -720\n    }\n}\n"));
    EXPECT_EQ(s.video.window_height, 720);
    EXPECT_TRUE(logged('W', "window_height"));
}

TEST_F(SettingsTest, data_objects_and_bound_properties_reach_the_nested_blocks)
{
    Settings s = defaulted();
    da::DataObject* o = s.data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(s.data_object(), o);

    Array<da::MemberInfo> list;
    ASSERT_EQ(o->list_members(list), 5u);
    const char* names[] = {"language", "need_language_select", "video", "input", "audio"};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_STREQ(list[i].name, names[i]);

    EXPECT_EQ(o->array_count("video"), 1u);
    EXPECT_EQ(o->array_count("language"), 0u);
    EXPECT_EQ(o->array_capacity("audio.sfx_volume"), 0u);
    EXPECT_FALSE(o->clear_array("video"));
    EXPECT_EQ(o->get_name32("language"), &s.language);
    EXPECT_EQ(o->get_name32("video.fullscreen"), da::TypeOf<Settings::Video>::get().dummy_name());
    EXPECT_EQ(o->get_name32("need_language_select"), da::TypeOf<Settings>::get().dummy_name());

    // An override of a number applies at once and pins the value.
    EXPECT_TRUE(o->set_override("audio.music_volume", "$(eval 0.25*2)"));
    EXPECT_EQ(s.audio.music_volume, 0.5f);
    EXPECT_FALSE(o->set_float("audio.music_volume", 0.1f));
    EXPECT_TRUE(o->remove_override("audio.music_volume"));
    EXPECT_TRUE(o->set_float("audio.music_volume", 0.1f));
    EXPECT_EQ(s.audio.music_volume, 0.1f);

    // A bound property over input, the index ignored; it writes this instance only.
    da::Property* input = o->bind_member("input", 3);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(o->bind_member("language", 0), nullptr);
    EXPECT_TRUE(input->set_float("mouse_sensitivity", 0.75f));
    EXPECT_EQ(s.input.mouse_sensitivity, 0.75f);
    EXPECT_EQ(input->get_name32("swap_sticks"), da::TypeOf<Settings::Input>::get().dummy_name());
    delete input;

    // reset_all of the whole object brings the declared defaults back.
    s.video.brightness = 0.9f;
    s.language = "FR";
    o->reset_all();
    const Settings clean = defaulted();
    EXPECT_EQ(block_of(s), block_of(clean));
}

TEST_F(SettingsTest, the_factory_makes_an_empty_instance)
{
    da::CreateFunction make = da::Serializable<>::find_factory("vesk_Settings");
    ASSERT_NE(make, nullptr);
    da::DataObject* o = make();
    ASSERT_NE(o, nullptr);
    auto* s = static_cast<Settings*>(o->instance());
    EXPECT_TRUE(s->language.is_empty());
    EXPECT_EQ(s->video.window_width, 0);
    o->reset_all();
    EXPECT_STREQ(s->language.c_str(), "EN");
    EXPECT_EQ(s->audio.music_volume, 0.2f);
    // The factory's instances live on; the data object goes, then the instance.
    da::DataObject::release_instance(s, &da::TypeOf<Settings>::get());
    s->~Settings();
    ::operator delete(s, std::align_val_t(alignof(Settings)));
}


// Qualities above what the pipeline and the post effect have are cut to the highest; a window below
// 320 x 200 or above 16384 takes 1280 x 720. Each with one warning.
TEST_F(SettingsTest, sanitize_cuts_qualities_and_window_sizes_it_cannot_use)
{
    struct Case {
        const char* what;
        void (*spoil)(Settings&);
        bool (*mended)(const Settings&);
    };
    const Case cases[] = {
        // Qualities above what the pipeline and the post effect have are cut to the highest.
        {"sblur_quality 7", [](Settings& s) { s.video.sblur_quality = 7; },
         [](const Settings& s) { return s.video.sblur_quality == 3; }},
        {"shadows_quality 9", [](Settings& s) { s.video.shadows_quality = 9; },
         [](const Settings& s) { return s.video.shadows_quality == 4; }},
        {"ssao_quality 5", [](Settings& s) { s.video.ssao_quality = 5; },
         [](const Settings& s) { return s.video.ssao_quality == 3; }},
        // A window below 320 x 200 or above 16384 takes 1280 x 720.
        {"window 300 x 720", [](Settings& s) { s.video.window_width = 300; },
         [](const Settings& s) { return s.video.window_width == 1280 && s.video.window_height == 720; }},
        {"window 1280 x 20000", [](Settings& s) { s.video.window_height = 20000; },
         [](const Settings& s) { return s.video.window_width == 1280 && s.video.window_height == 720; }},
    };
    for (const Case& c : cases) {
        Settings s = defaulted();
        c.spoil(s);
        forget();
        EXPECT_EQ(s.sanitize(), 1u) << c.what;
        EXPECT_TRUE(c.mended(s)) << c.what;
        EXPECT_EQ(texts('W').size(), 1u) << c.what;
    }
}

} // namespace
} // namespace tarnel::test
