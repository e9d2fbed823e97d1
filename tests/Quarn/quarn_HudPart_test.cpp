// The HUD part: labels drawn by draw_all on the null device through the 2D renderer's text path
// (a recording font renderer keeps each glyph's colour and place), fading with the distance from
// the view point, skipped behind the camera, following desc reloads.
#include "Engine/Render2D/FontTestSupport.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace hud_part_test {

using game::Handle;
using quarn::HudPart;

// One label as drawn: its first glyph's alpha and place, and its text.
struct Label {
    u32 alpha;
    f32 x;
    f32 y;
    std::string text;
};

class Hud : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        _saved = game::SaveEntitySystem();
        quarn::register_part_desc_types();
        game::StartEntitySystem(nullptr);
        quarn::RegisterPartClasses();
        FontSpec f;
        f.name = "ui.menu";
        f.glyphs = {glyph('T', 8), glyph('E', 8), glyph('S', 8)};
        load_list("ui", {f});
        r2d().use_font_renderer(std::make_unique<RecordingFontRenderer>(&glyphs));
        camera.set_clip_planes(0.5f, 200.0f);
        camera.set_fov(70.0f);
        camera.set_position(Vector3(0, 0, -1));
        camera.look_at(Vector3(0, 0, 10));
        forget();
    }
    void TearDown() override
    {
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        game::RestoreEntitySystem(_saved);
        HudPart::set_view_point(0, 0, 0);
        r2d().use_font_renderer(std::make_unique<r2d::FontRenderer>());
        FontTest::TearDown();
    }
    // An entity type of HUD parts with the members given; answers its name.
    std::string define(const std::string& parts)
    {
        static int n = 0;
        const std::string type = "hud-" + std::to_string(++n);
        const std::string text = "entity { type:s = \"" + type + "\" " + parts + " }";
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, *trees.back()));
        EXPECT_TRUE(game::RegisterPrototype(trees.back()->root()->child(0)));
        return type;
    }
    static std::string hud(const std::string& members = "")
    {
        return "part { type:s = \"quarn.HUD\" " + members + " }";
    }
    static Handle spawn(const std::string& type, f32 x, f32 y, f32 z)
    {
        Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName(type.c_str()), Matrix4::make_translation(x, y, z));
        EXPECT_NE(h, game::InvalidHandle);
        return h;
    }
    // One 2D frame of the labels.
    std::vector<Label> draw()
    {
        glyphs.clear();
        r2d().begin();
        HudPart::draw_all(camera, r2d());
        r2d().end(rhi::InvalidHandle, {});
        std::vector<Label> out;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            if (i % 4 == 0)
                out.push_back(Label{glyphs[i].color >> 24, glyphs[i].x(), glyphs[i].y(), ""});
            out.back().text += char(glyphs[i].code);
        }
        return out;
    }
    // The alpha of the one label of an entity of type at distance z ahead; -1 for no label.
    int alpha_at(const std::string& type, f32 z)
    {
        const Handle e = spawn(type, 0, 0, z);
        const std::vector<Label> labels = draw();
        game::KillEntity(e);
        game::UpdateEntities(0.0f);
        if (labels.empty())
            return -1;
        EXPECT_EQ(labels.size(), 1u);
        return int(labels[0].alpha);
    }

    cam::Camera camera;
    std::vector<DrawnGlyph> glyphs;
    std::vector<std::unique_ptr<da::Tree>> trees;

private:
    game::EntitySystemSnapshot* _saved = nullptr;
};

TEST_F(Hud, labels_fade_between_the_default_distances_from_the_origin)
{
    const std::string type = define(hud());
    EXPECT_EQ(alpha_at(type, 5), 255);
    EXPECT_EQ(alpha_at(type, 10), 255);
    EXPECT_EQ(alpha_at(type, 55), 127);
    // At 99 the label is still drawn, its alpha small but above 0 (below one step of the byte).
    EXPECT_EQ(alpha_at(type, 99), 0);
    quarn::HudDesc defaults;
    defaults.set_defaults();
    EXPECT_GT(HudPart::alpha_at(defaults, 99), 0.0f);
    EXPECT_LT(HudPart::alpha_at(defaults, 99), 0.001f);
    EXPECT_EQ(alpha_at(type, 100), -1);
    EXPECT_EQ(alpha_at(type, 150), -1);
    // Behind the camera, well within the fade: nothing.
    EXPECT_EQ(alpha_at(type, -20), -1);
}

TEST_F(Hud, the_label_says_test_where_the_entity_projects)
{
    const std::string type = define(hud());
    spawn(type, 0, 0, 20);
    const std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "TEST");
    Vector2 s;
    ASSERT_TRUE(camera.project_to_screen(Vector3(0, 0, 20), s));
    // Centred in its 200 x 50 box, whose corner is the projected point.
    EXPECT_GT(labels[0].x, s.x);
    EXPECT_LT(labels[0].x, s.x + HudPart::LabelWidth);
    EXPECT_GT(labels[0].y, s.y);
    EXPECT_LT(labels[0].y, s.y + HudPart::LabelHeight);
}

TEST_F(Hud, distances_are_measured_from_the_view_point)
{
    const std::string type = define(hud());
    HudPart::set_view_point(0, 0, 50);
    EXPECT_EQ(alpha_at(type, 55), 255);
    HudPart::set_view_point(0, 0, -50);
    EXPECT_EQ(alpha_at(type, 5), 127);
    HudPart::set_view_point(0, 0, -200);
    EXPECT_EQ(alpha_at(type, 5), -1);
}

TEST_F(Hud, a_reloaded_desc_fades_differently_at_the_next_draw)
{
    const std::string type = define(hud());
    const u32 uid = quarn::HudPartClass::instance().desc_count() - 1;
    spawn(type, 0, 0, 10);
    ASSERT_EQ(draw().at(0).alpha, 255u);
    da::Tree t;
    const std::string text = "quarn_EntityPart_HUD { fade { min_distance:n = 0 max_distance:n = 20 } }";
    io::MemInputStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(da::parse_stream(&in, t));
    ASSERT_TRUE(quarn::HudPartClass::instance().reload_desc(uid, t.root()->child(0)));
    ASSERT_EQ(draw().at(0).alpha, 127u);
}

TEST_F(Hud, two_parts_on_one_entity_draw_two_labels_at_one_place)
{
    spawn(define(hud() + " " + hud()), 1, 0, 20);
    const std::vector<Label> labels = draw();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].x, labels[1].x);
    EXPECT_EQ(labels[0].y, labels[1].y);
    EXPECT_EQ(labels[0].alpha, labels[1].alpha);
}

TEST_F(Hud, a_range_that_is_empty_or_reversed_is_opaque_below_its_maximum)
{
    const std::string empty = define(hud("fade { min_distance:n = 50 max_distance:n = 50 }"));
    EXPECT_EQ(alpha_at(empty, 30), 255);
    EXPECT_EQ(alpha_at(empty, 50), -1);
    const std::string reversed = define(hud("fade { min_distance:n = 80 max_distance:n = 20 }"));
    EXPECT_EQ(alpha_at(reversed, 10), 255);
    EXPECT_EQ(alpha_at(reversed, 30), -1);
}

TEST_F(Hud, no_parts_draw_nothing)
{
    EXPECT_TRUE(draw().empty());
}

} // namespace hud_part_test
} // namespace tarnel::test
