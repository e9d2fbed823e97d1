// The menus of the game application without the shell: the world map's hex cells (build,
// moves, drawing through a recording canvas), the main menu's page stack and pages driven by
// keys through the game UI, its developer shortcuts and the pad freeze, and the world-map stage's
// start of a level and developer keys.
#include "Vesk/save/vesk_CommonTestSupport.h"
#include "Vesk/app/vesk_UISkinTestSupport.h"

#include "Driver/RHI-Common/TextureTestSupport.h"

#include "Engine/Render2D/GameUITestSupport.h"
#include "Core/base/OsServices.h"
#include "Core/app/g_Localization.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/Input/input_System.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/menus/vesk_App_MainMenu.h"
#include "Vesk/menus/vesk_WorldMapStage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnel::test {
namespace {

using ui::GameUI;
using vesk::WorldMapCell;

// One level as the map cases need it: its place on the grid and the two flags. Its position in the
// list becomes its index, so the third entry is cell 2 in the expectations when no earlier entry
// is left out of the map.
struct LevelSpec {
    i32 col, row;
    bool unlocked, is_new;
};

// The current profile's levels replaced by these.
void set_levels(std::initializer_list<LevelSpec> levels)
{
    // This writes to the profile in use, so one has to exist first; the fixture's SetUp makes it
    // with new_profile.
    vesk::SaveData::Profile& p = vesk::Common::current_profile();
    p.level.set_count(u32(levels.size()));
    u32 i = 0;
    for (const LevelSpec& l : levels) {
        vesk::SaveData::Level& level = p.level[i];
        // A fresh Level goes in before the fields are set, so a completed flag or a renamed config
        // from an earlier list in the same case does not carry over into the new one.
        level = vesk::SaveData::Level{};
        level.index = i32(i);
        level.coord.col = l.col;
        level.coord.row = l.row;
        level.is_unlocked = l.unlocked;
        level.is_new = l.is_new;
        // The file name is built from the coordinates, not from the index: {1, 0} gives
        // "level/level--cell-1-0.tc". The cases that start a level compare against exactly this
        // text.
        level.config.format("level/level--cell-%i-%i.tc", l.col, l.row);
        ++i;
    }
    // The current level goes back to the first, since an index kept from a longer list could point
    // past the end of this one.
    p.cur_level_i = 0;
}

// An atlas "ui" of one page on the null device holding the menu's two backgrounds side by side,
// and the stage's images made from it: which one a page shows is told by its rectangle.
class MenuBackgrounds {
public:
    // Builds a package in memory and loads it through the resource cache. The null device and the
    // two resource classes come first because the records are loaded through them, and set_up
    // comes last because it makes the stage's images from the loaded atlas. A case therefore
    // creates this before it enters the menu.
    explicit MenuBackgrounds(vesk::MainMenuStage& stage)
    {
        rhi::dx11::set_device(&_device);
        rhi::register_texture3_class();
        rhi::register_atlas_class();
        // The two images split the page at its middle: "menu-bg" runs from 0 to 0.5 and
        // "splash-bg" from 0.5 to 1. On the page of 8 by 4 that is 4 by 4 texels each, and the
        // differing left edges are what left() reports.
        const rhi::AtlasRecordImage images[] = {{"menu-bg", 0, 0.0f, 0.0f, 0.5f, 1.0f, false},
                                                {"splash-bg", 0, 0.5f, 0.0f, 1.0f, 1.0f, false}};
        // The atlas refers to its page by name, so this must stay the same as the name of the
        // Texture3 record added below.
        const char* pages[] = {"ui_page0"};
        io::MemOutputStream atlas;
        EXPECT_TRUE(rhi::write_texture_atlas3_payload(pages, 1, images, 2, &atlas));
        const std::string page = plain_texture_payload(8, 4);
        const std::string record = stream_text(atlas);
        rc::PackageWriter w;
        w.add_record("Texture3", "ui_page0", 4, page.data(), u32(page.size()));
        w.add_record("TextureAtlas3", "ui", 6, record.data(), u32(record.size()));
        io::MemOutputStream out;
        w.write(&out);
        _package = stream_text(out);
        io::MemInputStream in(_package.data(), u32(_package.size()));
        EXPECT_TRUE(rc::cache().load_package_from_stream(&in, "MenuBackgrounds"));
        stage.set_up();
    }
    // After the stage that holds the images is gone.
    ~MenuBackgrounds()
    {
        // Taken down in the reverse order of the constructor: the package's resources go while
        // their classes are still registered, and the device is cleared when nothing made on it is
        // left.
        rc::cache().unload_package("MenuBackgrounds");
        rhi::unregister_atlas_class();
        rhi::unregister_texture3_class();
        rhi::dx11::set_device(nullptr);
    }
    // A copy would unload the package and unregister the classes a second time when it is
    // destroyed.
    MenuBackgrounds(const MenuBackgrounds&) = delete;
    MenuBackgrounds& operator=(const MenuBackgrounds&) = delete;

    // The left edge of the image a page shows: 0 for the menu's, 0.5 for the splash.
    static f32 left(const rhi::TextureImage& image) { return image.frame_count() ? image.frame(0).left : -1.0f; }

private:
    d3d::NullDevice _device;
    std::string _package;
};

// Takes the mission's place in the application, so starting a level shows as a count and no
// mission has to run. The count adds up over a case: a second start is expected as 2.
struct RecordingStage : app::Stage {
    int entered = 0;
    void enter() override { ++entered; }
};

// The application with its two menu stages and the recording mission, driven by a keyboard of the
// fixture's own. No stage is entered in SetUp; a case picks one with switch_to or start_menu, and
// the cell cases call the application directly without entering a stage at all.
class MenusTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        forget();
        vesk::Common::new_profile();
        devices.kb = &keyboard;
        GameUI::instance().initialize(nullptr);
        // The game UI is a single instance that outlives a case, so its state is dropped here and
        // again in TearDown; otherwise one case's selection or last frame could show up in the
        // next.
        GameUI::reset(true);
        GameUI::clear();
        app = std::make_unique<vesk::App>();
        menu = std::make_unique<vesk::MainMenuStage>(*app);
        world = std::make_unique<vesk::WorldMapStage>(*app);
        app->add_stage(&mission, vesk::StageMission);
        app->add_stage(menu.get(), vesk::StageMainMenu);
        app->add_stage(world.get(), vesk::StageWorldMap);
        // The developer keys are ignored while input is captured, so the cases start with it free
        // and set the capture themselves where they test it.
        app->set_input_captured(false);
    }
    void TearDown() override
    {
        // Empty operations replace those a case may have put in, so nothing done during the
        // teardown reaches a case's window functions.
        app->set_display_ops(vesk::DisplayOps{});
        // The order matters: the stages were built on a reference to the application and go before
        // it, and the backgrounds go after the menu stage, which holds images made from their
        // atlas.
        world.reset();
        menu.reset();
        app.reset();
        backgrounds.reset();
        GameUI::reset(true);
        GameUI::clear();
        // The pad case hands over a list that is a local of its own body, so the input system must
        // not keep that pointer for the cases after it.
        input::system().set_raw_pads(nullptr);
        CommonTest::TearDown();
    }

    // The current stage is looked up again for each frame because an update may switch stages: if
    // the first frame leaves the menu for the world map, the second one updates the world map.
    // With no stage entered the frames do nothing.
    void run(u32 frames)
    {
        for (u32 i = 0; i < frames; ++i) {
            if (app->current_stage() != nullptr)
                app->current_stage()->update(16.0f);
        }
    }
    // Two updates with the key down and two with it up. The updates after the release let the UI
    // see the key go up, so two taps of the same key in a row move the selection by two and not by
    // one. Four frames pass in all.
    void tap(i32 vk)
    {
        keyboard.press(vk);
        run(2);
        keyboard.release(vk);
        run(2);
    }
    // The frames after the switch are needed before a case asks for the selection: selected()
    // reads the last frame drawn and gives 0 when there is none.
    void start_menu()
    {
        app->switch_to(vesk::StageMainMenu);
        run(3);
    }
    // The button holding the selection.
    static u32 selected() { return GameUI::last_frame() ? GameUI::last_frame()->layer()->hover_id : 0u; }
    // Buttons are told apart by the hash of their label, which is the text key for translated ones
    // ("$MENU__PLAY_SURVIVAL") and the plain text for the others ("Cheat Room"). Changing a label
    // in the menu therefore changes the id expected here.
    static u32 id(const char* label) { return core::hash_string(label); }

    UiKeyboard keyboard;
    UiDevices devices;
    // Declared after the devices it points to, so it is also destroyed before them.
    ScopedUiDevices scope{&devices};
    RecordingStage mission;
    // Declared after the mission, whose address it is given, and before the stages that refer to
    // it; the members' own destruction thus keeps the same order as TearDown.
    std::unique_ptr<vesk::App> app;
    std::unique_ptr<MenuBackgrounds> backgrounds; // made by the cases that tell the backgrounds apart
    std::unique_ptr<vesk::MainMenuStage> menu;
    std::unique_ptr<vesk::WorldMapStage> world;
};

// ---- World-map cells

TEST_F(MenusTest, cells_are_built_from_the_profile_with_the_first_selected)
{
    set_levels({{0, 0, true, true}, {1, 0, true, false}, {1, 1, false, false}, {3, 2, false, false}});
    // A selection other than the first is set beforehand, so the 0 expected below shows that
    // building the cells resets it.
    app->set_selected_cell(2);
    app->build_world_map_cells();
    const Array<WorldMapCell>& cells = app->cells();
    ASSERT_EQ(cells.count(), 4u);
    EXPECT_EQ(app->selected_cell(), 0);
    EXPECT_EQ(cells[0].flags, WorldMapCell::Unlocked | WorldMapCell::New);
    EXPECT_EQ(cells[1].flags, WorldMapCell::Unlocked);
    EXPECT_EQ(cells[2].flags, 0u);
    EXPECT_EQ(cells[3].zone, 0);
    // A level won shows as complete.
    vesk::Common::set_level_complete_at(1, 0);
    app->build_world_map_cells();
    EXPECT_EQ(app->cells()[1].flags, WorldMapCell::Unlocked | WorldMapCell::Complete);
    EXPECT_EQ(app->map_origin().x, 0);
    EXPECT_EQ(app->map_origin().y, 0);
    // The size spans the outermost coordinates, gaps included: columns 0 to 3 give 4 and rows 0 to
    // 2 give 3, though just four of those twelve places hold a level.
    EXPECT_EQ(app->map_size().x, 4);
    EXPECT_EQ(app->map_size().y, 3);

    // A shifted world keeps its own origin (not the 1000 / -1000 start values).
    set_levels({{2000, 1500, true, false}, {2001, 1500, true, false}});
    app->build_world_map_cells();
    EXPECT_EQ(app->map_origin().x, 2000);
    EXPECT_EQ(app->map_origin().y, 1500);
    EXPECT_EQ(app->map_size().x, 2);
    EXPECT_EQ(app->map_size().y, 1);
}

TEST_F(MenusTest, bad_profile_data_gives_no_map_or_is_left_out)
{
    // With no levels there are no cells, drawing records no call at all and a move is refused, so
    // the map's code has to cope with an empty list before it works out any size or selection.
    set_levels({});
    app->build_world_map_cells();
    EXPECT_EQ(app->cells().count(), 0u);
    SkinCanvas canvas;
    app->draw_world_map(Vector2(0, 0), Vector2(400, 300), Color(1, 1, 1, 1), Color(1, 1, 1, 1), canvas);
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_FALSE(app->world_map_neighbours(1, 0));

    // The second and third entries are too far out and are dropped with a warning each. The two
    // that stay, (0, 0) and (1, 0), give a map of 2 by 1; had the column 20000 been kept, the map
    // would be 20001 columns wide. The coordinates 2000 and 1500 of the case above are still
    // accepted.
    set_levels({{0, 0, true, false}, {20000, 0, true, false}, {1, -10001, true, false}, {1, 0, true, false}});
    app->build_world_map_cells();
    ASSERT_EQ(app->cells().count(), 2u);
    EXPECT_EQ(app->map_size().x, 2);
    EXPECT_EQ(app->map_size().y, 1);
    EXPECT_EQ(skin_log_count('W', "vesk", "at (20000, 0) lies beyond"), 1);
    EXPECT_EQ(skin_log_count('W', "vesk", "at (1, -10001) lies beyond"), 1);

    // A selection past a rebuilt, shorter list starts again from the first cell.
    app->set_selected_cell(7);
    // The 7 does not fit a list of two cells, so the move starts from cell 0 and its one step to
    // the right ends on cell 1.
    EXPECT_TRUE(app->world_map_neighbours(1, 0));
    EXPECT_EQ(app->selected_cell(), 1);
}

TEST_F(MenusTest, a_move_onto_a_locked_cell_or_off_the_grid_changes_nothing)
{
    set_levels({{0, 0, true, false}, {1, 0, true, false}, {1, 1, false, false}});
    app->build_world_map_cells();
    struct Move {
        i32 dx, dy;
        bool moved;
        i32 cell;
    };
    // The moves form a chain, each starting where the one before ended. From (0, 0), left and up
    // leave the grid; right reaches cell 1; from there down is the locked (1, 1) and five by five
    // is outside, so the selection stays on 1; left then returns to 0. Reordering the rows changes
    // what they test.
    const Move moves[] = {{-1, 0, false, 0}, {0, -1, false, 0}, {1, 0, true, 1},
                          {0, 1, false, 1},  {5, 5, false, 1},  {-1, 0, true, 0}};
    for (const Move& m : moves) {
        // The profile's current level follows the selection: after a successful move it equals the
        // new cell's index, and after a refused one it must be what it was before the move.
        const i32 level_before = vesk::Common::current_profile().cur_level_i;
        EXPECT_EQ(app->world_map_neighbours(m.dx, m.dy), m.moved) << m.dx << "," << m.dy;
        EXPECT_EQ(app->selected_cell(), m.cell);
        if (!m.moved)
            EXPECT_EQ(vesk::Common::current_profile().cur_level_i, level_before);
        else
            EXPECT_EQ(vesk::Common::current_profile().cur_level_i, m.cell);
    }
}

TEST_F(MenusTest, cells_sit_on_a_hex_grid_with_odd_rows_shifted)
{
    const f32 sqrt3 = std::sqrt(3.0f);
    // 3 columns, 2 rows, drawn into an area that limits by its width.
    set_levels({{0, 0, true, false}, {1, 0, true, false}, {2, 0, true, false}, {0, 1, true, false}});
    app->build_world_map_cells();
    SkinCanvas canvas;
    app->draw_world_map(Vector2(50, 0), Vector2(300, 1000), Color(1, 1, 1, 1), Color(1, 1, 1, 1), canvas);
    std::vector<SkinCall> grid, cells, rest;
    // The draw layers tell the images apart: 11 is the grid drawn for each place of the map, here
    // 3 times 2, and 8 is a level's cell, here four.
    for (const SkinCall& c : canvas.of("image"))
        (c.layer == 11 ? grid : c.layer == 8 ? cells : rest).push_back(c);
    ASSERT_EQ(grid.size(), 6u);
    ASSERT_EQ(cells.size(), 4u);
    // For a cell of size s the width is W = s times the root of 3. Three columns plus the half
    // cell of the odd rows' shift take 3.5 W, so 300 wide gives s of about 49.5 and W of about
    // 85.7. Two rows need 3.5 s, about 173, well under the 1000 available, so the width decides.
    // The images are drawn m, about 3.5, inside their cell's edge, which is why m is taken off
    // before comparing with the area.
    const f32 s = 300.0f / (3.5f * sqrt3), W = s * sqrt3, m = 0.07f * s;
    f32 left = 1e9f, right = -1e9f;
    for (const SkinCall& c : grid) {
        left = std::min(left, c.x0);
        right = std::max(right, c.x1);
    }
    EXPECT_NEAR(left - m, 50.0f, 1e-2f) << "the grid fits the area's width";
    EXPECT_NEAR(right + m, 350.0f, 1e-2f);
    auto centre_x = [](const SkinCall& c) { return 0.5f * (c.x0 + c.x1); };
    auto centre_y = [](const SkinCall& c) { return 0.5f * (c.y0 + c.y1); };
    EXPECT_NEAR(centre_x(cells[1]) - centre_x(cells[0]), W, 1e-3f);
    // Cell 3 is the level at (0, 1), straight below cell 0 on the grid, yet about 42.9 to its
    // right and 74.2 below it on the canvas.
    EXPECT_NEAR(centre_x(cells[3]) - centre_x(cells[0]), 0.5f * W, 1e-3f) << "odd rows sit half a cell right";
    EXPECT_NEAR(centre_y(cells[3]) - centre_y(cells[0]), 1.5f * s, 1e-3f);
    EXPECT_EQ(canvas.of("text").size(), 2u) << "a '?' in every grid cell but the four open levels'";

    // A one-row world: no offset, the first centre half a cell from the grid's left.
    set_levels({{0, 0, true, false}, {1, 0, true, false}});
    app->build_world_map_cells();
    // The canvas keeps adding to its list, so the first map's calls are dropped before the second
    // is drawn.
    canvas.calls.clear();
    app->draw_world_map(Vector2(0, 0), Vector2(1000, 100), Color(1, 1, 1, 1), Color(1, 1, 1, 1), canvas);
    std::vector<SkinCall> row;
    for (const SkinCall& c : canvas.of("image"))
        if (c.layer == 8)
            row.push_back(c);
    ASSERT_EQ(row.size(), 2u);
    // Here the height decides: one row is 2 s high, so 100 gives s = 50 and W of about 86.6. The
    // centring still reserves the half cell of a shifted row, 2.5 W or about 216.5, so the grid
    // starts at about 391.7 and the two centres lie at about 435.0 and 521.7.
    const f32 s1 = 100.0f / 2.0f, W1 = s1 * sqrt3;
    const f32 origin_x = 0.5f * (1000.0f - s1 * 2.5f * sqrt3);
    EXPECT_NEAR(centre_x(row[0]), origin_x + 0.5f * W1, 1e-2f);
    EXPECT_NEAR(centre_x(row[1]), origin_x + 1.5f * W1, 1e-2f);
}

TEST_F(MenusTest, the_selection_fill_stays_within_03_and_05_while_the_highlight_pulses)
{
    set_levels({{0, 0, true, true}, {1, 0, true, true}});
    app->build_world_map_cells();
    for (u32 i = 0; i <= 20; ++i) {
        // The highlight's alpha runs from 0 to 1 in steps of 0.05, both ends included, so the
        // fill's limits are checked over the whole pulse. The canvas is made anew in each round,
        // which keeps the counts below to one drawing.
        const f32 a = 0.05f * f32(i);
        SkinCanvas canvas;
        app->draw_world_map(Vector2(0, 0), Vector2(400, 200), Color(0.2f, 0.4f, 0.6f, 1.0f), Color(1, 1, 1, a), canvas);
        std::vector<SkinCall> fills;
        for (const SkinCall& c : canvas.of("image"))
            if (c.layer == 7)
                fills.push_back(c);
        ASSERT_EQ(fills.size(), 1u) << "only the selected cell is filled";
        EXPECT_GE(fills[0].color.a(), 0.3f - 1e-6f);
        EXPECT_LE(fills[0].color.a(), 0.5f + 1e-6f);
        // "New" on both cells, nearer than the fill: the selected one's and the other's label
        // colour of the map's colours (the skin's contrast test measures those).
        const vesk::WorldMapColors colors = vesk::WorldMapColors::of(Color(0.2f, 0.4f, 0.6f, 1.0f), Color(1, 1, 1, a));
        const auto texts = canvas.of("text");
        std::vector<SkinCall> news;
        for (const SkinCall& t : texts)
            if (t.text == "New")
                news.push_back(t);
        ASSERT_EQ(news.size(), 2u);
        // The cells are drawn in list order, so the first "New" belongs to cell 0, the selected
        // one, and takes the selected label's colour. The colours are compared packed to 32 bits,
        // so differences smaller than a colour step do not matter.
        for (const auto& [label, want] : {std::pair{news[0], colors.selected_label}, {news[1], colors.label}}) {
            EXPECT_EQ(label.color.to_rgba32(), want.to_rgba32());
            // A lower layer lies nearer to the viewer, so the text has to have a smaller number
            // than the fill to stay readable on it.
            EXPECT_LT(label.layer, fills[0].layer);
        }
        EXPECT_EQ(fills[0].color.to_rgba32(), colors.selected_fill.to_rgba32());
    }
}

// ---- Main menu

TEST_F(MenusTest, back_on_the_main_page_does_nothing_and_elsewhere_returns_with_the_selection)
{
    backgrounds = std::make_unique<MenuBackgrounds>(*menu);
    start_menu();
    ASSERT_EQ(menu->page_count(), 1u);
    EXPECT_EQ(selected(), id("$MENU__PLAY_CAMPAIGN"));
    // The address is kept as well as the rectangle checked: the later comparisons show that the
    // very same image is in use again.
    const rhi::TextureImage* main_bg = &menu->background();
    EXPECT_EQ(MenuBackgrounds::left(*main_bg), 0.0f) << "the menu's own background on the main page";
    tap(27);
    EXPECT_EQ(menu->page_count(), 1u);
    EXPECT_EQ(&menu->background(), main_bg) << "back on the main page keeps its background";
    EXPECT_EQ(app->current_stage(), menu.get());

    // Key 40 moves the selection down, 38 up, 13 presses the selected button and 27 goes back.
    tap(40);
    EXPECT_EQ(selected(), id("$MENU__PLAY_SURVIVAL"));
    tap(13);
    run(2);
    ASSERT_EQ(menu->page_count(), 2u);
    EXPECT_EQ(menu->top_page(), &vesk::MainMenuStage::draw_difficulty_page);
    EXPECT_EQ(app->mode(), vesk::GameMode::Survival);
    EXPECT_EQ(selected(), id("$MENU__DIFFICULTY_NORMAL")) << "Normal, not the first button";
    EXPECT_EQ(MenuBackgrounds::left(menu->background()), 0.5f) << "the splash background off the main page";

    tap(27);
    run(3);
    EXPECT_EQ(menu->page_count(), 1u);
    EXPECT_EQ(selected(), id("$MENU__PLAY_SURVIVAL")) << "the remembered selection";
    // Going back removes the page but does not undo the choice made on the way to it: the mode
    // remains Survival until something else sets it.
    EXPECT_EQ(app->mode(), vesk::GameMode::Survival) << "back leaves survival mode";
    EXPECT_EQ(&menu->background(), main_bg);
}

TEST_F(MenusTest, entering_again_starts_on_the_main_page)
{
    start_menu();
    tap(40);
    tap(13);
    run(2);
    ASSERT_EQ(menu->page_count(), 2u);
    app->switch_to(vesk::StageWorldMap);
    // No frame is run between the switch and this check, so the stack must be emptied during the
    // switch itself. The same holds further down, where the main page is there as soon as the menu
    // is entered.
    EXPECT_EQ(menu->page_count(), 0u) << "leave empties the stack";
    run(2);
    app->switch_to(vesk::StageMainMenu);
    ASSERT_EQ(menu->page_count(), 1u);
    EXPECT_EQ(menu->top_page(), &vesk::MainMenuStage::draw_main_page);
}

TEST_F(MenusTest, survival_difficulty_and_tutorial_start_the_mission)
{
    start_menu();
    tap(40);
    tap(13);
    run(2);
    // The difficulty page opens with Normal selected, so one step up lands on Easy, which is
    // difficulty 0.
    tap(38); // Easy
    tap(13);
    EXPECT_EQ(mission.entered, 1);
    EXPECT_EQ(app->difficulty(), 0);
    EXPECT_STREQ(app->level_file(), "level/level--t2-survival.tc");

    start_menu();
    tap(40);
    tap(40);
    tap(13);
    EXPECT_EQ(mission.entered, 2);
    EXPECT_EQ(app->mode(), vesk::GameMode::Tutorial);
    EXPECT_STREQ(app->level_file(), "level/level--q1-tutor.tc");
}

// A forced tutorial aborted leaves the world map's follow-up level behind; a tutorial started from
// the main page drops it, so finishing that one returns to the menu, not to the old level.
TEST_F(MenusTest, the_main_pages_tutorial_drops_the_follow_up_level_a_forced_tutorial_left)
{
    set_levels({{0, 0, true, true}, {1, 0, true, true}});
    vesk::Common::current_profile().needs_tutorial = true;
    app->switch_to(vesk::StageWorldMap);
    run(2);
    tap(39);
    tap(13);
    ASSERT_EQ(mission.entered, 1);
    ASSERT_STREQ(app->next_level_file(), "level/level--cell-1-0.tc");

    start_menu();
    tap(40);
    tap(40);
    tap(13);
    EXPECT_EQ(mission.entered, 2);
    EXPECT_EQ(app->mode(), vesk::GameMode::Tutorial);
    EXPECT_STREQ(app->level_file(), "level/level--q1-tutor.tc");
    EXPECT_STREQ(app->next_level_file(), "") << "the tutorial ends in the menu";
}

TEST_F(MenusTest, survival_then_back_leaves_mode_1_for_the_test_level)
{
    start_menu();
    // The shortcut comes before the steps through the page because the main page has its "Cheat
    // Room" button only when the cheat room is enabled; the count of steps below relies on it.
    menu->on_developer_key(112, true); // Control+F1
    ASSERT_TRUE(vesk::Common::cheat_room_enabled());
    tap(40);
    tap(13);
    run(2);
    tap(27);
    run(3);
    // Survival, Tutorial, Settings, Customize, Cheat Room.
    for (int i = 0; i < 4; ++i)
        tap(40);
    EXPECT_EQ(selected(), id("Cheat Room"));
    tap(13);
    run(2);
    EXPECT_EQ(menu->top_page(), &vesk::MainMenuStage::draw_test_level_page);
    EXPECT_EQ(selected(), id("Play Test1"));
    tap(13);
    EXPECT_EQ(mission.entered, 1);
    EXPECT_STREQ(app->level_file(), "level/level--t2-test1.tc");
    EXPECT_EQ(app->mode(), vesk::GameMode::Survival);
}

TEST_F(MenusTest, quit_neither_switches_nor_restarts_the_frame_list)
{
    start_menu();
    // Without the cheat room, five steps down from the campaign button pass Survival, Tutorial,
    // Settings and Customize and end on the quit button.
    for (int i = 0; i < 5; ++i)
        tap(40);
    EXPECT_EQ(selected(), id("$MENU__QUIT_TO_OS"));
    keyboard.press(13);
    run(2);
    keyboard.release(13);
    run(1);
    EXPECT_TRUE(app->quit_requested());
    EXPECT_EQ(app->current_stage(), menu.get());
    EXPECT_NE(GameUI::last_frame(), nullptr) << "no fresh frame list";
    EXPECT_EQ(mission.entered, 0);

    // The campaign goes to the world map without writing a level file.
    std::strcpy(app->level_file(), "kept.tc");
    // Five steps up undo the five down, back to the campaign button. The name put in the level
    // file beforehand shows whether the way to the world map writes to it.
    for (int i = 0; i < 5; ++i)
        tap(38);
    tap(13);
    EXPECT_EQ(app->current_stage(), world.get());
    EXPECT_STREQ(app->level_file(), "kept.tc");
}

// Kept outside the test so that a lambda without captures can add to it. It outlives the case,
// which is why the case clears it before use.
std::vector<vesk::WindowPlacement> g_placed;

TEST_F(MenusTest, developer_keys_are_ignored_while_input_is_captured_except_control_f1)
{
    vesk::DisplayOps ops;
    // Any handle that is not null will do, since the place function below ignores the window it is
    // given.
    ops.main_window = [] { return reinterpret_cast<void*>(uintptr_t(1)); };
    ops.screen_size = [](u32* w, u32* h) {
        *w = 1600;
        *h = 1000;
        return true;
    };
    ops.place = [](void*, const vesk::WindowPlacement& p) { g_placed.push_back(p); };
    app->set_display_ops(ops);
    g_placed.clear();
    start_menu();
    r2d::clear_markup_tags();
    // A single tag is left in the table so that key 116, which registers the whole table again,
    // shows by the count: 1 means it was ignored, the size of the parameter table means it ran.
    r2d::add_markup_tag("X", 1, 1, 1, 1);

    app->set_input_captured(true);
    menu->on_developer_key('7', true);
    menu->on_developer_key(116, false);
    menu->on_developer_key('W', false);
    EXPECT_TRUE(g_placed.empty());
    EXPECT_EQ(r2d::markup_tag_count(), 1u);
    EXPECT_EQ(app->current_stage(), menu.get());
    EXPECT_FALSE(vesk::Common::cheat_room_enabled());
    menu->on_developer_key(112, true);
    EXPECT_TRUE(vesk::Common::cheat_room_enabled());

    app->set_input_captured(false);
    menu->on_developer_key('8', true);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].width, 1600u) << "cut to the screen";
    EXPECT_EQ(g_placed[0].height, 1000u);
    EXPECT_EQ(g_placed[0].x, 0);
    EXPECT_EQ(g_placed[0].y, 0);
    menu->on_developer_key('7', true);
    ASSERT_EQ(g_placed.size(), 2u);
    EXPECT_EQ(g_placed[1].x, 160);
    EXPECT_EQ(g_placed[1].y, 140);
    EXPECT_TRUE(g_placed[1].bordered);
    EXPECT_FALSE(g_placed[1].topmost);
    menu->on_developer_key('7', false);
    EXPECT_EQ(g_placed.size(), 2u) << "'7' alone is no shortcut";
    menu->on_developer_key(116, false);
    EXPECT_EQ(r2d::markup_tag_count(), u32(vesk::ParamDB.ui.text_color.count())) << "the table registered again";
    menu->on_developer_key('W', false);
    EXPECT_EQ(app->current_stage(), world.get());
}

// A pad list without hardware, handing out one pad whose buttons the case sets itself.
struct FakePads : input::RawPadList {
    UiPad pad;
    void open() override {}
    void close() override {}
    void scan() override {}
    u32 count() const override { return 1; }
    // The same pad answers as device 0 and as device 3.
    input::Gamepad* find(i32 id) override { return id == 0 || id == 3 || id == -2 ? &pad : nullptr; }
    u32 ids(u32* out, u32 capacity) const override
    {
        // The list writes nothing when there is no room, yet still returns how many pads there
        // are.
        if (capacity > 0)
            out[0] = 0;
        return 1;
    }
};

TEST_F(MenusTest, select_and_start_on_pad_0_freeze_the_menu)
{
    FakePads pads;
    input::system().set_raw_pads(&pads);
    start_menu();
    // Both buttons have to be down for the freeze: with 10 and 11 held the step down is lost, and
    // with 11 released the same step works although 10 is still held.
    pads.pad.set_button(10, true);
    pads.pad.set_button(11, true);
    tap(40);
    EXPECT_EQ(selected(), id("$MENU__PLAY_CAMPAIGN"));
    pads.pad.set_button(11, false);
    tap(40);
    EXPECT_EQ(selected(), id("$MENU__PLAY_SURVIVAL"));

    // The pad choice of the gameplay settings: only while its row is selected.
    pads.pad.physical[0] = 5;
    // The pad's first logical button is mapped to physical button 5. Without the flag that button
    // on device 3 changes nothing; with it, button 4 is still refused and button 5 makes device 3
    // the default pad. Device 3 has to be known to the pad list for this.
    menu->on_button_down(3, 5);
    EXPECT_EQ(app->default_gamepad(), 0u);
    menu->set_flags(1);
    menu->on_button_down(3, 4);
    EXPECT_EQ(app->default_gamepad(), 0u) << "not FaceDown or Start";
    menu->on_button_down(3, 5);
    EXPECT_EQ(app->default_gamepad(), 3u);
}

// ---- World-map stage

TEST_F(MenusTest, the_world_map_sends_a_profile_needing_the_tutorial_into_it_first)
{
    set_levels({{0, 0, true, true}, {1, 0, true, true}, {2, 0, false, false}});
    vesk::Common::current_profile().needs_tutorial = true;
    app->switch_to(vesk::StageWorldMap);
    run(2);
    EXPECT_STREQ(world->info_text(), "demo 1-1");
    tap(39);
    EXPECT_EQ(app->selected_cell(), 1);
    EXPECT_STREQ(world->info_text(), "demo 1-2");
    tap(39);
    EXPECT_EQ(app->selected_cell(), 1) << "the locked cell is not entered";
    tap(13);
    EXPECT_EQ(mission.entered, 1);
    EXPECT_EQ(app->mode(), vesk::GameMode::Tutorial);
    EXPECT_STREQ(app->level_file(), "level/level--q1-tutor.tc");
    // The level chosen is not lost when the tutorial goes first: it waits here as the follow-up,
    // while the level file names the tutorial.
    EXPECT_STREQ(app->next_level_file(), "level/level--cell-1-0.tc");

    vesk::Common::current_profile().needs_tutorial = false;
    app->switch_to(vesk::StageWorldMap);
    run(2);
    // Entering the map again puts the selection back on the first cell, so the start below gives
    // the file of (0, 0) and not that of the level picked before.
    EXPECT_EQ(app->selected_cell(), 0);
    tap(13);
    EXPECT_EQ(mission.entered, 2);
    EXPECT_EQ(app->mode(), vesk::GameMode::Campaign);
    EXPECT_STREQ(app->level_file(), "level/level--cell-0-0.tc") << "the cell shown selected starts";
}

// The map names the selected level by its display name (the generated title for a file the text
// table does not name); once the campaign's last level is won, and only then, it says what the
// other cells are.
TEST_F(MenusTest, the_world_map_names_levels_and_says_when_the_campaign_is_done)
{
    const char text[] = "[Strings]\nIDI_STRINGCOUNT = 1\nLEVEL__T2_DEMO_3 \"Cubex Arena\"\n";
    // The size is one less than the array's, to leave out the terminating zero of the string.
    io::MemInputStream table(text, sizeof(text) - 1);
    ASSERT_TRUE(localization().load_strings_from("EN", nullptr, &table, "levels.inf"));
    ASSERT_TRUE(localization().select_locale("EN", nullptr));
    set_levels({{0, 0, true, false}, {1, 0, true, true}, {2, 0, false, false}});
    // The file "t2-demo-3" is looked up under the key LEVEL__T2_DEMO_3, which the table above has.
    // Cell 0 keeps a name the table lacks and so shows the generated title, "demo 1-1".
    vesk::Common::current_profile().level[1].config = "level/level--t2-demo-3.tc";
    app->switch_to(vesk::StageWorldMap);
    run(2);
    EXPECT_STREQ(world->info_text(), "demo 1-1");
    EXPECT_FALSE(world->campaign_done());
    tap(39);
    EXPECT_STREQ(world->info_text(), "Cubex Arena");
    vesk::Common::current_profile().level[0].is_complete = true;
    app->switch_to(vesk::StageWorldMap);
    run(2);
    EXPECT_FALSE(world->campaign_done()) << "a level before the last one is won";
    // The third level is still locked and not won, and it does not hold the campaign open: winning
    // the last of the open ones is enough. The stage is entered again before each check so that it
    // takes in the changed profile.
    vesk::Common::current_profile().level[1].is_complete = true;
    app->switch_to(vesk::StageWorldMap);
    run(2);
    EXPECT_TRUE(world->campaign_done());
}

TEST_F(MenusTest, world_map_developer_keys_new_world_and_unlock_all)
{
    vesk::Common::generate_world(3436);
    app->switch_to(vesk::StageWorldMap);
    run(2);
    ASSERT_EQ(app->cells().count(), 6u);
    // Building the cells resets the selection to 0, so a selection of 3 works as a marker: it
    // survives as long as the keys are ignored and drops to 0 once one of them rebuilds the map.
    app->set_selected_cell(3);
    app->set_input_captured(true);
    world->on_input('A');
    world->on_input('W');
    EXPECT_EQ(app->selected_cell(), 3) << "ignored while input is captured";
    app->set_input_captured(false);
    world->on_input('A');
    EXPECT_EQ(app->selected_cell(), 0);
    for (const WorldMapCell& c : app->cells())
        EXPECT_NE(c.flags & WorldMapCell::Unlocked, 0u);
    app->set_selected_cell(2);
    world->on_input('W');
    EXPECT_EQ(app->selected_cell(), 0);
    EXPECT_EQ(app->cells().count(), 6u);
    EXPECT_EQ(skin_log_count('p', nullptr, "world-seed = "), 2) << "3436 and the new one";
    tap(27);
    EXPECT_EQ(app->current_stage(), menu.get());
}

// What the main page says for each reason the game will not save, and for a damaged save set
// aside: the reason itself, the set-aside copy by its new name; nothing while saving works.
class MainPageNotices : public CommonTest {};

// Stands in for the system's open call and fails as that does: errno set and -1 returned.
int refuse_open(int, const char*)
{
    errno = EACCES;
    return -1;
}

TEST_F(MainPageNotices, each_reason_for_not_saving_is_said_with_its_cause)
{
    // Another process holding the data folder, as a second game finds it; ended after its case.
    static pid_t holder = -1;
    // One situation and what it should lead to. The work is split around the load because some
    // causes must exist before it and others must appear after a load that went well. The texts
    // are given in parts since the paths and the process number between them differ from run to
    // run.
    struct Case {
        const char* what;
        std::function<void(const std::string& data)> make; // before the load
        std::function<void()> after;                       // after the load
        std::vector<std::string> said;                     // the notices, each by a part of its text
        bool saves;
    };
    const Case cases[] = {
        {"a data folder that works", nullptr, nullptr, {}, true},
        {"a file in the data folder's place",
         [](const std::string& d) { write_bytes(d + "/hollow-skyline", "x"); },
         nullptr,
         {"Playing without saving: the data folder \"", "\" cannot be made"},
         false},
        {"a damaged save",
         [](const std::string& d) {
             // The two braces are never closed, so the text breaks off in the middle of a profile
             // and cannot be read as a save.
             write_bytes(d + "/hollow-skyline/savedata.tc", "vesk_SaveData\n{\n    profile\n");
         },
         nullptr,
         {"The save could not be read: it was set aside as \"savedata.tc.bad-"},
         true},
        {"a save the disk refuses",
         nullptr,
         [] { io::replace_file_calls().open = &refuse_open; },
         {"Playing without saving: the save \"", "\" cannot be written (the log says why)"},
         false},
        {"the cheat room",
         nullptr,
         [] { vesk::Common::enable_cheat_room(); },
         {"Cheat room on: saving is off until you quit"},
         false},
        {"another game holding the data folder",
         [](const std::string& d) {
             const std::string folder = d + "/hollow-skyline";
             std::filesystem::create_directories(folder);
             // The child reports through this pipe once it has tried to claim the folder. The
             // parent waits in its read until then, so the load cannot run ahead of the claim; 'h'
             // says the claim is held, 'x' that it is not.
             int ready[2];
             if (pipe(ready) != 0)
                 return;
             holder = fork();
             if (holder == 0) {
                 const char held = os::claim_folder(folder.c_str(), nullptr) == os::FolderClaim::held ? 'h' : 'x';
                 if (::write(ready[1], &held, 1) == 1)
                     pause();
                 // The child is a copy of the whole test process; _exit ends it without running
                 // the exit handlers it shares with the parent. Normally it waits in pause until
                 // it is killed.
                 _exit(0);
             }
             char held = 0;
             EXPECT_TRUE(holder > 0 && ::read(ready[0], &held, 1) == 1 && held == 'h');
             close(ready[0]);
             close(ready[1]);
         },
         nullptr,
         {"Playing without saving: another game (process ", ") has the data folder \"", "/hollow-skyline\" open"},
         false},
        {"the lock lost while the game ran",
         nullptr,
         [this] { std::filesystem::remove(dir.path + "/hollow-skyline/game.lock"); },
         {"Playing without saving: the lock file \"",
          "/hollow-skyline/game.lock\" was removed or replaced while the game ran, so another game may have saved in "
          "the data folder since: start the game again to save"},
         false},
        {"a data folder's path past the system's limit",
         [](const std::string& d) {
             // Each round adds 251 characters. A single name stays at 250, within the usual limit
             // of 255 for a file name, so it is the length of the whole path that is refused.
             std::string path = d;
             while (path.size() <= PATH_MAX)
                 path += "/" + std::string(250, 'x');
             setenv("XDG_DATA_HOME", path.c_str(), 1);
         },
         nullptr,
         {"Playing without saving: the data folder XDG_DATA_HOME names cannot be used ("},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case because the last one points the variable at its own overlong
        // path. With the state reset and the folder emptied, no case sees the files or the refusal
        // of the one before.
        setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
        vesk::Common::reset_state();
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directories(dir.path);
        if (c.make)
            c.make(dir.path);
        vesk::Common::load_save_data();
        // A load that finds no usable save leaves no profile, and the save below needs one to
        // write.
        if (vesk::Common::profile_count() == 0)
            vesk::Common::new_profile();
        if (c.after)
            c.after();
        const bool saved = vesk::Common::save_save_data();
        // The real calls return right after the save, before anything is checked, so the refusing
        // open cannot affect the next case or the second save further down.
        io::replace_file_calls() = io::default_replace_file_calls();
        EXPECT_EQ(saved, c.saves);
        const char* notices[vesk::MaxMainPageNotices];
        const u32 n = vesk::main_page_notices(false, notices);
        std::string all;
        for (u32 i = 0; i < n; ++i)
            all += std::string(notices[i]) + "\n";
        // A case expects either no notice or exactly one; a second reason shown beside the right
        // one fails too, and the joined texts are printed to tell which it was.
        EXPECT_EQ(n, c.said.empty() ? 0u : 1u) << all;
        for (const std::string& part : c.said)
            EXPECT_NE(all.find(part), std::string::npos) << part << " not in:\n" << all;
        if (holder > 0) {
            // The paused child does not end by itself. It is killed and waited for, so it is gone
            // before the next case uses the folder, and the -1 keeps the later cases from doing
            // this again.
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            holder = -1;
        }
        // A save written again lifts the refusal.
        if (std::string(c.what) == "a save the disk refuses") {
            // The profile is changed so that the second save has something new to write; once it
            // succeeds the notice is gone.
            vesk::Common::current_profile().energy += 1;
            EXPECT_TRUE(vesk::Common::save_save_data());
            EXPECT_EQ(vesk::main_page_notices(false, notices), 0u);
        }
    }
}

// A game file the resource cache refused is said on the main page, with why, until a file of
// that name loads.
TEST_F(MainPageNotices, a_refused_game_file_is_said_until_one_of_its_name_loads)
{
    // Loads the given bytes as a package file, each time under the same name, so a refusal and the
    // later load that clears it concern one file. The cache knows the loaded package without its
    // ending, as "Zone-X".
    const auto load = [](const std::string& bytes) {
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return rc::cache().load_package_from_stream(&in, "Zone-X.tp2");
    };
    // The signature, the compile stamp and an empty reference table: cut before its name table.
    const std::string front = std::string("TP25") + std::string(12, '\0');
    // These are 16 bytes, the 4 of the signature and 12 zeros; the form that loads further down
    // has 16 more zeros, 32 in all.
    ASSERT_FALSE(load(front));
    const char* notices[vesk::MaxMainPageNotices];
    ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
    EXPECT_STREQ(notices[0], "A game file was refused: \"Zone-X.tp2\" is cut short or damaged; the levels that need it "
                             "cannot be played");
    // The same front with empty name and resource tables and an empty data block.
    ASSERT_TRUE(load(front + std::string(16, '\0')));
    EXPECT_EQ(vesk::main_page_notices(false, notices), 0u);
    EXPECT_TRUE(rc::cache().unload_package("Zone-X"));

    // A folder in a package's place is named as a cut file is, not taken for a missing one.
    const TempDir made("main-page-folder");
    const std::string root = made.path;
    std::filesystem::create_directory(root + "/Zone-F.tp2");
    rc::cache().add_search_root(root.c_str());
    EXPECT_FALSE(rc::cache().load_package("Zone-F"));
    // The search root and the folder are removed before the checks, so a failed one leaves neither
    // behind for later cases.
    rc::cache().remove_search_root(root.c_str());
    std::filesystem::remove_all(root);
    ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
    EXPECT_STREQ(notices[0], "A game file was refused: \"Zone-F.tp2\" is a folder, not a package file; the levels "
                             "that need it cannot be played");
    // A loaded package found damaged where it is used (a material of it that cannot be built) is
    // said as one refused at load is, and a load of its name takes that away too.
    ASSERT_TRUE(load(front + std::string(16, '\0')));
    rc::cache().note_damaged("Zone-X", "is damaged: material \"zone.glass\" cannot be built");
    ASSERT_EQ(vesk::main_page_notices(false, notices), 1u);
    // The refusal of "Zone-F.tp2" still stands at this point, so two files are on record. The page
    // gives one notice, for the latest, and its last words point to the log for the other.
    EXPECT_STREQ(notices[0], "A game file was refused: \"Zone-X.tp2\" is damaged: material \"zone.glass\" cannot be "
                             "built; the levels that need it cannot be played (the log names the others)");
    EXPECT_TRUE(rc::cache().unload_package("Zone-X"));
    // Unloading the package does not count as repairing it; it is the load of the same name that
    // takes its notice away. What remains is the refusal of "Zone-F.tp2", cleared the same way
    // below.
    ASSERT_TRUE(load(front + std::string(16, '\0')));
    EXPECT_TRUE(rc::cache().unload_package("Zone-X"));

    // A file of that name that loads takes the refusal away for the cases after this one.
    const std::string whole = front + std::string(16, '\0');
    io::MemInputStream in(whole.data(), u32(whole.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "Zone-F.tp2"));
    EXPECT_EQ(vesk::main_page_notices(false, notices), 0u);
    EXPECT_TRUE(rc::cache().unload_package("Zone-F"));
}

} // namespace
} // namespace tarnel::test
