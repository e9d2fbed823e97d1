// The global parameter database: its start-up on a file in a temporary folder, reloads while the
// game runs, overrides on its data object, the guarded reads of its lists, its checks and the
// game's own config/param.tc.
#include "Vesk/tuning/vesk_ParamTestSupport.h"

#include "Core/base/CoreObject.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::Param;
using vesk::ParamDB;

constexpr const char kParamFile[] = TARNEL_SOURCE_DIR "/content/config/param.tc";

class ParamDBTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        da::Serializable<>::uninitialize(); // no bindings, no data objects, the countdown at 0
        vesk::register_param_types();
        vesk::register_fly_camera_config_types();
        forget();
        path = dir / "config/param.tc";
    }
    void TearDown() override
    {
        core::core().set_autoreload(false);
        da::Serializable<>::uninitialize();
        IoTest::TearDown();
    }
    // Writes the file with a last-write time later than the previous one.
    void write(const std::string& text)
    {
        write_bytes(path, text);
        stamp += std::chrono::seconds(10);
        std::filesystem::last_write_time(path, stamp);
    }
    static u32 warnings_on(const char* channel)
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::of_level('W'))
            n += l.channel == channel;
        return n;
    }
    static std::string defaults_text() { return vesk_text_of(*defaulted_param()); }

    TempDir dir;
    std::string path;
    std::filesystem::file_time_type stamp = std::filesystem::file_time_type::clock::now();
};

// A small file naming a few members of most blocks.
const char kGoodFile[] = R"(vesk_Param
{
    camera_transition { blendin_duration = 1.5 blendout_duration = 0.25 }
    gameplay
    {
        difficulty_level { display_name = "Easy" damage_scale = 0.5 }
        difficulty_level { display_name = "Hard" damage_scale = 2 }
        level_up { tnl_k = 1.3 }
    }
    visual { lighting { ui_name = "dusk" param { fog { far_plane { distance = 70 } } } } }
    ui
    {
        button_height = 0.2
        text_color { name = "TITLE" value:c = #FF0000FF }
    }
}
)";

TEST_F(ParamDBTest, start_up_with_no_file_a_file_without_the_node_and_a_good_file)
{
    // No file: nothing bound, the defaults.
    vesk::init_param_db(path.c_str());
    EXPECT_TRUE(logged('W', "file named \"" + path + "\" doesn't exist, ignoring bind"));
    EXPECT_EQ(da::Serializable<>::binding_count(), 0u);
    EXPECT_EQ(vesk_text_of(ParamDB), defaults_text());

    // A file without "/vesk_Param": the warning, the defaults, one binding.
    write("settings { language = \"EN\" }\n");
    ParamDB.ui.button_height = 7.0f;
    forget();
    vesk::init_param_db(path.c_str());
    EXPECT_TRUE(logged('W', "has no node \"/vesk_Param\", nothing loaded"));
    EXPECT_EQ(vesk_text_of(ParamDB), defaults_text());
    EXPECT_EQ(da::Serializable<>::binding_count(), 1u);

    // A good file: its values over the defaults.
    write(kGoodFile);
    vesk::init_param_db(path.c_str());
    EXPECT_EQ(da::Serializable<>::binding_count(), 1u);
    EXPECT_EQ(ParamDB.camera_transition.blendin_duration, 1.5f);
    EXPECT_EQ(ParamDB.camera_transition.blendout_duration, 0.25f);
    ASSERT_EQ(ParamDB.gameplay.difficulty_level.count(), 2u);
    EXPECT_STREQ(ParamDB.gameplay.difficulty_level[1].display_name.c_str(), "Hard");
    EXPECT_EQ(ParamDB.gameplay.difficulty_level[1].damage_scale, 2.0f);
    EXPECT_EQ(ParamDB.gameplay.difficulty_level[0].speed_scale, 1.0f); // the element's default
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.3f);
    EXPECT_EQ(ParamDB.gameplay.level_up.level1_tnl, 1000);
    ASSERT_EQ(ParamDB.visual.lighting.count(), 1u);
    EXPECT_EQ(ParamDB.visual.lighting[0].param.fog.far_plane.distance, 70.0f);
    EXPECT_STREQ(ParamDB.visual.lighting[0].ui_name.c_str(), "dusk");
    EXPECT_EQ(ParamDB.ui.button_height, 0.2f);
    ASSERT_EQ(ParamDB.ui.text_color.count(), 1u);
    EXPECT_EQ(ParamDB.ui.text_color[0].value, 0xFF0000FFu);

    // An empty block: every scalar at its default, every list empty.
    write("vesk_Param\n{\n}\n");
    vesk::init_param_db(path.c_str());
    EXPECT_EQ(vesk_text_of(ParamDB), defaults_text());
    EXPECT_EQ(elements_in_use(da::TypeOf<Param>::get(), &ParamDB), 0u);
}

// The game's own tuning file cut anywhere, or off by a brace: refused whole with its name and the
// line of the block left open; the game runs on the defaults, not on what the cut kept.
TEST_F(ParamDBTest, a_cut_or_unbalanced_tuning_file_is_refused_whole)
{
    const std::string whole = read_bytes(kParamFile);
    const size_t last = whole.rfind('}');
    ASSERT_NE(last, std::string::npos);
    std::vector<std::string> damaged;
    for (size_t cut = whole.find('{') + 1; cut < last; cut += whole.size() / 29)
        damaged.push_back(whole.substr(0, cut));
    const size_t gameplay = whole.find("    gameplay");
    ASSERT_NE(gameplay, std::string::npos);
    damaged.push_back(whole.substr(0, whole.find('{', gameplay) + 1) + "\n");
    damaged.push_back(whole.substr(0, gameplay) + "{\n" + whole.substr(gameplay));
    const size_t closing = whole.find("\n    }\n", gameplay);
    damaged.push_back(whole.substr(0, closing) + whole.substr(closing + 6));
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.size());
        write(text);
        ParamDB.ui.button_height = 7.0f;
        forget();
        vesk::init_param_db(path.c_str());
        EXPECT_EQ(vesk_text_of(ParamDB), defaults_text());
        EXPECT_TRUE(logged('E', path + "(")) << "no message names the file";
    }
    // Cut after "gameplay {": the line of that block is named.
    write(damaged[damaged.size() - 3]);
    forget();
    vesk::init_param_db(path.c_str());
    const u32 line = u32(std::count(whole.begin(), whole.begin() + long(gameplay), '\n')) + 1;
    EXPECT_TRUE(logged('E', path + "(" + std::to_string(line + 1) +
                                "): error: the block opened on this line is never "
                                "closed (the document ends inside 2 block(s))"));
    // The whole file reads.
    write(whole);
    forget();
    vesk::init_param_db(path.c_str());
    EXPECT_TRUE(texts('E').empty());
    EXPECT_GE(ParamDB.gameplay.difficulty_level.count(), 4u);
}

TEST_F(ParamDBTest, reloads_show_edits_keep_what_the_file_leaves_out_and_skip_a_broken_file)
{
    write(kGoodFile);
    vesk::init_param_db(path.c_str());
    core::core().set_autoreload(true);

    // An edited value, a removed member and a removed ui block.
    std::string edited = kGoodFile;
    edited.replace(edited.find("tnl_k = 1.3"), 11, "tnl_k = 1.4");
    edited.replace(edited.find("blendin_duration = 1.5 "), 23, "");
    edited.erase(edited.find("    ui\n"), edited.rfind("}\n}\n") + 2 - edited.find("    ui\n"));
    ASSERT_EQ(edited.find("button_height"), std::string::npos);
    write(edited);
    da::Serializable<>::update(1.1f);
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.4f);
    EXPECT_EQ(ParamDB.camera_transition.blendin_duration, 1.5f); // not back to its default
    EXPECT_EQ(ParamDB.ui.button_height, 0.2f);
    ASSERT_EQ(ParamDB.ui.text_color.count(), 1u);
    EXPECT_EQ(ParamDB.ui.text_color[0].value, 0xFF0000FFu);

    // A broken edit: the parse error, the values stay, no second parse of the same file.
    write("vesk_Param { gameplay { level_up { tnl_k = = } } }\n");
    forget();
    da::Serializable<>::update(1.1f);
    EXPECT_TRUE(logged('E', "failed to parse"));
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.4f);
    forget();
    da::Serializable<>::update(1.1f);
    EXPECT_FALSE(logged('E', "failed to parse"));

    write(kGoodFile);
    da::Serializable<>::update(1.1f);
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.3f);
}

TEST_F(ParamDBTest, an_override_holds_until_a_reload_writes_the_file_value)
{
    write(kGoodFile);
    vesk::init_param_db(path.c_str());
    core::core().set_autoreload(true);
    da::DataObject* o = ParamDB.data_object();
    ASSERT_EQ(o, da::DataObject::find_instance(&ParamDB, &da::TypeOf<Param>::get()));

    EXPECT_TRUE(o->set_override("gameplay.level_up.tnl_k", "$(eval 1.25)"));
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.25f);
    EXPECT_FALSE(o->set_float("gameplay.level_up.tnl_k", 2.0f));
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.25f);

    std::string edited = kGoodFile;
    edited.replace(edited.find("tnl_k = 1.3"), 11, "tnl_k = 1.6");
    write(edited);
    da::Serializable<>::update(1.1f);
    EXPECT_EQ(ParamDB.gameplay.level_up.tnl_k, 1.6f);
    ASSERT_NE(o->get_override("gameplay.level_up.tnl_k"), nullptr);
    EXPECT_STREQ(o->get_override("gameplay.level_up.tnl_k"), "$(eval 1.25)");
    EXPECT_FALSE(o->set_float("gameplay.level_up.tnl_k", 2.0f));

    // Paths from the console keep the machinery's bounds: an element at the count reaches its
    // slot without counting it, one past the capacity is missing, a path past 219 characters is
    // refused.
    const u32 levels = ParamDB.gameplay.difficulty_level.count();
    EXPECT_EQ(o->get_float("gameplay.difficulty_level[1].damage_scale"), 2.0f);
    EXPECT_EQ(o->get_float("gameplay.difficulty_level[2].damage_scale"), 1.0f);
    EXPECT_TRUE(o->set_float("gameplay.difficulty_level[2].damage_scale", 3.0f));
    EXPECT_EQ(ParamDB.gameplay.difficulty_level.data()[2].damage_scale, 3.0f);
    EXPECT_EQ(ParamDB.gameplay.difficulty_level.count(), levels);
    const std::string past =
        "gameplay.difficulty_level[" + std::to_string(ParamDB.gameplay.difficulty_level.max_size()) + "].damage_scale";
    EXPECT_FALSE(o->set_float(past.c_str(), 3.0f));
    const std::string long_path = "gameplay.level_up." + std::string(210, 'x');
    EXPECT_FALSE(o->set_override(long_path.c_str(), "1"));
    EXPECT_FALSE(o->has_override(long_path.c_str()));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ParamDBTest, lookups_of_outside_indices_fall_back_to_element_0_or_the_defaults)
{
    ParamDB.set_defaults();
    drp::Lighting lighting_defaults;
    lighting_defaults.set_defaults();
    Param::DifficultyLevel difficulty_defaults;
    difficulty_defaults.set_defaults();

    struct Row {
        i32 offset; // from the count
        bool from_count;
        i32 index;    // else this index
        i32 expected; // the element read when the list is not empty
        bool warns;
    };
    // Three elements: count - 1 reads it; count, -1 and 16 read element 0 with a warning.
    const Row rows[] = {
        {-1, true, 0, 2, false}, {0, true, 0, 0, true}, {0, false, -1, 0, true}, {0, false, 16, 0, true}};
    for (u32 filled : {3u, 0u}) {
        ParamDB.visual.lighting.set_count(filled);
        ParamDB.gameplay.difficulty_level.set_count(filled);
        for (u32 k = 0; k < filled; ++k) {
            ParamDB.visual.lighting[k].param.fog.far_plane.distance = 100.0f + f32(k);
            ParamDB.gameplay.difficulty_level[k].damage_scale = 0.5f + f32(k);
        }
        for (const Row& r : rows) {
            const i32 i = r.from_count ? i32(filled) + r.offset : r.index;
            SCOPED_TRACE(testing::Message() << filled << " elements, index " << i);
            forget();
            const drp::Lighting& l = vesk::lighting_setup(i);
            const Param::DifficultyLevel& d = vesk::difficulty_level(i);
            if (filled > 0) {
                EXPECT_EQ(&l, &ParamDB.visual.lighting[u32(r.expected)].param);
                EXPECT_EQ(&d, &ParamDB.gameplay.difficulty_level[u32(r.expected)]);
                EXPECT_EQ(warnings_on("vesk"), r.warns ? 2u : 0u);
            } else {
                EXPECT_EQ(vesk_text_of(l), vesk_text_of(lighting_defaults));
                EXPECT_EQ(vesk_text_of(d), vesk_text_of(difficulty_defaults));
                EXPECT_EQ(warnings_on("vesk"), 2u);
            }
            EXPECT_EQ(RecordingOutput::of_level('W').size(), size_t(warnings_on("vesk")));
        }
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ParamDBTest, the_check_counts_what_the_game_cannot_play_with)
{
    auto sound = [] {
        auto p = defaulted_param();
        p->gameplay.difficulty_level.set_count(4);
        p->visual.lighting.set_count(1);
        return p;
    };
    auto drop_row = [](Param& p, f32 base, std::initializer_list<f32> weights) {
        Param::ItemDrop& row = p.gameplay.item_drop.data()[p.gameplay.item_drop.count()];
        p.gameplay.item_drop.set_count(p.gameplay.item_drop.count() + 1);
        row.entity_type = "drone-a";
        row.base_probability = base;
        row.probability.clear();
        for (f32 w : weights) {
            row.probability.set_count(row.probability.count() + 1);
            row.probability.back()->type = 2010;
            row.probability.back()->weight = w;
        }
    };
    const struct {
        const char* name;
        std::function<void(Param&)> edit;
        u32 problems;
    } cases[] = {
        {"sound", [](Param&) {}, 0},
        {"3 difficulty levels", [](Param& p) { p.gameplay.difficulty_level.set_count(3); }, 1},
        {"no lighting", [](Param& p) { p.visual.lighting.clear(); }, 1},
        {"can drop, no candidate", [&](Param& p) { drop_row(p, 0.5f, {}); }, 1},
        {"can drop, weights 0 and 0",
         [&](Param& p) {
             drop_row(p, 0.5f, {0.0f, 0.0f});
         },
         1},
        {"cannot drop, no candidate", [&](Param& p) { drop_row(p, 0.0f, {}); }, 0},
        {"can drop, a weighted candidate",
         [&](Param& p) {
             drop_row(p, 0.5f, {0.0f, 3.0f});
         },
         0},
        {"all at once",
         [&](Param& p) {
             p.gameplay.difficulty_level.clear();
             p.visual.lighting.clear();
             drop_row(p, 1.0f, {});
             drop_row(p, 0.2f, {-1.0f});
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = sound();
        c.edit(*p);
        forget();
        EXPECT_EQ(vesk::check_param_db(*p), c.problems);
        EXPECT_EQ(warnings_on("vesk_Param"), c.problems);
    }
}

// The game's own file: sound, in the writer's exact form, with the entries the game reads.
TEST_F(ParamDBTest, the_game_param_file_reads_back_byte_for_byte_and_holds_the_game_entries)
{
    const std::string file = read_bytes(kParamFile);
    ASSERT_FALSE(file.empty());
    size_t body = 0;
    while (file.compare(body, 2, "//") == 0)
        body = file.find('\n', body) + 1;
    auto p = defaulted_param();
    ASSERT_TRUE(p->load_from_file(kParamFile));
    EXPECT_EQ(vesk::check_param_db(*p), 0u);
    EXPECT_EQ(vesk_text_of(*p), file.substr(body));
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());

    // Cameras: the glide configuration at the record's defaults, the standing one too but set
    // back 7 (so that the mount in its shield stays in the view, as the flight stage has it).
    vesk::FlyCameraConfig camera_defaults;
    camera_defaults.set_defaults();
    EXPECT_EQ(vesk_text_of(p->glide_camera), vesk_text_of(camera_defaults));
    camera_defaults.back_offset = 7.0f;
    EXPECT_EQ(vesk_text_of(p->base_camera), vesk_text_of(camera_defaults));

    // The difficulties in index order, their factors rising from below 1 to 2.
    const char* names[] = {"Rookie", "Pilot", "Veteran", "Master"};
    ASSERT_EQ(p->gameplay.difficulty_level.count(), 4u);
    for (u32 d = 0; d < 4; ++d) {
        const Param::DifficultyLevel& level = p->gameplay.difficulty_level[d];
        EXPECT_STREQ(level.display_name.c_str(), names[d]);
        if (d > 0) {
            EXPECT_GT(level.damage_scale, p->gameplay.difficulty_level[d - 1].damage_scale) << d;
            EXPECT_GT(level.score_scale, p->gameplay.difficulty_level[d - 1].score_scale) << d;
        }
    }
    EXPECT_LT(p->gameplay.difficulty_level[0].damage_scale, 1.0f);
    EXPECT_LT(p->gameplay.difficulty_level[0].score_scale, 1.0f);
    EXPECT_EQ(p->gameplay.difficulty_level[3].damage_scale, 2.0f);
    EXPECT_EQ(p->gameplay.difficulty_level[3].score_scale, 2.0f);

    // The abilities of the four weapon modes, paid in materials 2010-2032.
    const char* abilities[] = {"prim-single", "prim-burst", "prim-auto", "prim-blast"};
    ASSERT_EQ(p->gameplay.player_ability.count(), 4u);
    for (u32 a = 0; a < 4; ++a) {
        const Param::PlayerAbility& ability = p->gameplay.player_ability[a];
        EXPECT_STREQ(ability.uid.c_str(), abilities[a]);
        EXPECT_EQ(ability.min_level, a == 0 ? 1 : 0) << a;
        EXPECT_GT(ability.upgrade.count(), 0u) << a;
        for (const Param::Upgrade& u : ability.upgrade) {
            EXPECT_GT(u.material_cost.count(), 0u) << a;
            for (const Param::MaterialCost& m : u.material_cost) {
                EXPECT_GE(m.type, 2010) << a;
                EXPECT_LE(m.type, 2032) << a;
                EXPECT_GT(m.quantity, 0) << a;
            }
        }
    }
    EXPECT_EQ(p->gameplay.player_ability[0].unlock.energy_cost, 0);
    EXPECT_GT(p->gameplay.player_ability[3].unlock.energy_cost, 0);

    // The day lighting of the test scene.
    ASSERT_EQ(p->visual.lighting.count(), 1u);
    const Param::Lighting& day = p->visual.lighting[0];
    EXPECT_STREQ(day.ui_name.c_str(), "day");
    EXPECT_STREQ(day.param.color_lut.c_str(), "drp'lut32-neuntral");
    EXPECT_EQ(day.param.fog.far_plane.distance, 90.0f);
    EXPECT_EQ(day.param.fog.far_plane.color, 0xFFFFD2B4u);
    EXPECT_EQ(day.param.primary_light.intensity, 4.0f);
    EXPECT_EQ(day.param.shadow.caster_offset, -25.0f);

    ASSERT_EQ(p->ui.text_color.count(), 2u);
    EXPECT_STREQ(p->ui.text_color[0].name.c_str(), "TITLE");
    EXPECT_STREQ(p->ui.text_color[1].name.c_str(), "BUILD");
    ASSERT_EQ(p->ui.notification.pickup_style.count(), 2u);
    EXPECT_STREQ(p->ui.notification.pickup_style[0].uid.c_str(), "material");
    EXPECT_STREQ(p->ui.notification.pickup_style[1].uid.c_str(), "chip");
    EXPECT_STREQ(p->ui.score_notification.font.c_str(), "hud.eu");
}

} // namespace
} // namespace tarnel::test
