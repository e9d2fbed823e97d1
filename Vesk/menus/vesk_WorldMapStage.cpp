// The world-map stage: its layout around the skin's "world-map" item, the navigation between the
// cells, the start of the selected level and the developer keys.
#include "Vesk/menus/vesk_WorldMapStage.h"

#include "Core/app/g_Localization.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/menus/vesk_App_MainMenu.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/save/vesk_Common.h"

#include <cstring>

namespace tarnel::vesk {

using ui::GameUI;

namespace {

// The campaign's last level, the boss's: the cells after it replay it and the harder run.
constexpr const char* kFinaleLevel = "level/level--t2-demo-3.tc";

// A null file becomes an empty string, and a name of LevelFileSize characters or more is cut to
// LevelFileSize - 1. strncpy writes no terminator when the source fills the count, so the last
// byte is set by hand. out must hold LevelFileSize bytes.
void copy_file(char* out, const char* file)
{
    std::strncpy(out, file != nullptr ? file : "", App::LevelFileSize - 1);
    out[App::LevelFileSize - 1] = 0;
}

} // namespace

WorldMapStage::~WorldMapStage()
{
    _background.release_frames();
}

// The background built here is the one draw hands to draw_menu_frame, and the destructor releases
// its frames.
void WorldMapStage::set_up()
{
    _background.construct("ui.world-bg");
}

// The cells are rebuilt on every entry, so update and start_selected_level work on a list that
// reflects the present state of the levels.
void WorldMapStage::enter()
{
    _app.build_world_map_cells();
    GameUI::clear();
}

// The application does the stepping and reports whether it found a cell in that direction. The
// result picks the sound and goes back to the caller.
bool WorldMapStage::move_selection(i32 dx, i32 dy)
{
    const bool moved = _app.world_map_neighbours(dx, dy);
    _app.play_activate_sound(core::hash_string(moved ? "select" : "fail"));
    return moved;
}

void WorldMapStage::start_selected_level()
{
    const Array<WorldMapCell>& cells = _app.cells();
    // Without cells there is nothing to index, so confirming on an empty map does nothing.
    if (cells.count() == 0)
        return;
    // An index outside the list falls back to the first cell: with 5 cells, both -1 and 5 become
    // 0.
    i32 sel = _app.selected_cell();
    if (sel < 0 || sel >= i32(cells.count()))
        sel = 0;
    // The level the map shows selected is the one that starts, whatever the profile held before.
    Common::select_level_at(cells[u32(sel)].col, cells[u32(sel)].row);
    // While the tutorial is still due it takes the level slot, and the level picked on the map
    // waits in the next-level slot. Both names are read after select_level_at, so
    // current_level_file follows the new selection.
    if (Common::needs_tutorial()) {
        _app.set_mode(GameMode::Tutorial);
        copy_file(_app.level_file(), Common::tutorial_level_file());
        copy_file(_app.next_level_file(), Common::current_level_file());
    } else {
        _app.set_mode(GameMode::Campaign);
        copy_file(_app.level_file(), Common::current_level_file());
    }
    GameUI::reset(false);
    _app.switch_to(StageMission);
}

void WorldMapStage::update(float milliseconds)
{
    const float step = milliseconds * 0.001f;
    const Array<WorldMapCell>& cells = _app.cells();
    // Cleared first, so that a frame with no valid selection or no title shows an empty line
    // instead of the previous cell's name.
    _info[0] = 0;
    i32 sel = _app.selected_cell();
    if (sel >= 0 && sel < i32(cells.count())) {
        // The level's display name; the generated title for a level file the text table does not name.
        const WorldMapCell& c = cells[u32(sel)];
        CharBuffer<64> title;
        if (level_display_name(localization(), Common::level_file_at(c.col, c.row), title) ||
            Common::level_title_at(c.col, c.row, title))
            std::strncpy(_info, title.c_str(), sizeof(_info) - 1);
    }
    // Worked out afresh each frame. Several cells can carry the finale's file, and one completed
    // cell among them is enough: the |= keeps a later, uncompleted one from clearing the flag.
    _campaign_done = false;
    for (const WorldMapCell& c : cells) {
        const char* file = Common::level_file_at(c.col, c.row);
        _campaign_done |=
            (c.flags & WorldMapCell::Complete) != 0 && file != nullptr && std::strcmp(file, kFinaleLevel) == 0;
    }
    // Set before the layout, because the help line below contains $CTRL__ tokens.
    set_button_glyphs(_app, localization());
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, H);
    MainMenuStage::set_style("button");
    GameUI::text("Select Level", 1, Vector2(0.0f, H));
    GameUI::spacer_xy(0.0f, H);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.5f), GameUI::Plain);
    GameUI::spacer_xy(H, 0.0f);
    // The framed column has no children: it only holds the map's place in the layout under the
    // "world-map" style. With no cells a spacer stands in for it, so the row keeps the same number
    // of entries between its margins.
    if (cells.count() != 0) {
        MainMenuStage::set_style("world-map");
        GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Framed);
        GameUI::end_sizer();
    } else {
        GameUI::spacer_xy(0.0f, 0.0f);
    }
    GameUI::spacer_xy(H, 0.0f);
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.5f * H);
    // Ids by name do not depend on a line's position, so the help line keeps its id whether or not
    // the campaign line above it is present.
    GameUI::set_next_id_by_name("wmap.info");
    GameUI::text(_info, 1, Vector2(0.0f, H));
    if (_campaign_done) {
        GameUI::set_next_id_by_name("wmap.done");
        MainMenuStage::set_style("help");
        GameUI::text(CampaignDoneLine, 1, Vector2(0.0f, 0.041f));
    }
    GameUI::spacer_xy(0.0f, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 1.1f * 0.041f), GameUI::Plain);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::set_next_id_by_name("help");
    MainMenuStage::set_style("help");
    GameUI::text("$CTRL__SELECT Select   $CTRL__OK Play   $CTRL__CANCEL Back", 2, Vector2(0.0f, 0.0f));
    GameUI::spacer_xy(H, 0.0f);
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.0041f);
    GameUI::end_sizer();

    // This frame's input, the first that holds.
    if (GameUI::left_pressed())
        move_selection(-1, 0);
    else if (GameUI::right_pressed())
        move_selection(1, 0);
    else if (GameUI::up_pressed())
        move_selection(0, -1);
    else if (GameUI::down_pressed())
        move_selection(0, 1);
    else if (GameUI::confirm_pressed())
        start_selected_level();
    else if (GameUI::back_pressed()) {
        GameUI::reset(false);
        _app.switch_to(StageMainMenu);
    }
    // No path above returns early, so this also runs in the frame that switches the stage. step is
    // in seconds: 16 ms arrive as 0.016.
    GameUI::update(step, &_app);
}

void WorldMapStage::draw()
{
    draw_menu_frame(_app, _background, _camera);
}

// Keys are ignored while the application has the input captured.
void WorldMapStage::on_input(i32 key)
{
    if (_app.is_input_captured())
        return;
    if (key == 'W') {
        // The remainder keeps the argument within 0 to 9999: a game time of 123456 gives 3456. The
        // selection then returns to the first cell, since an old index need not match the rebuilt
        // list.
        Common::generate_world(i32(core::core().game_time() % 10000u));
        _app.build_world_map_cells();
        _app.set_selected_cell(0);
    } else if (key == 'A') {
        // The coordinates are needed only during this call, so they live in temporary memory. The
        // cells are rebuilt after the whole loop, once every listed level has been unlocked.
        Array<SaveData::Coord> coords(mem::tmp_mem());
        const u32 n = Common::level_coords(coords);
        for (u32 i = 0; i < n; ++i)
            Common::unlock_level_at(coords[i].col, coords[i].row);
        _app.build_world_map_cells();
        _app.set_selected_cell(0);
    } else if (key == 'Q') {
        _app.request_quit();
    }
}

} // namespace tarnel::vesk
