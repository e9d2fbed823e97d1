// vesk::WorldMapStage: the world map between the main menu and a campaign mission (stage 4). It
// shows the current profile's generated world as hex cells (held by the application), moves the
// selection from level to level and starts the selected level's mission, or the tutorial first
// (with the selected level as its follow-up) while the profile needs it; back returns to the main
// menu.
//
// Contract: enter rebuilds the cells (cell 0 selected) and restarts the game UI's frames. A move
// plays "select" when the selection moved and "fail" when it did not (a locked cell, off the
// grid). A profile without levels shows no map and starts nothing. The developer keys ('W' a new
// world from the accumulated update time, 'A' every level unlocked, 'Q' quit) work only while the
// application's input is not captured. Main thread.
#pragma once
#include "Core/app/g_Application.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::vesk {

class App;

class WorldMapStage : public app::Stage {
public:
    static constexpr f32 H = 1.5f * 0.041f;

    explicit WorldMapStage(App& app) : _app(app) {}
    ~WorldMapStage() override;

    void set_up() override;
    void enter() override;
    void update(float milliseconds) override;
    void draw() override;
    void key_down(i32 key) override { on_input(key); }

    void on_input(i32 key);
    // Moves the selection by one cell, with its sound; true when it moved.
    bool move_selection(i32 dx, i32 dy);
    // The selected level's mission (or the tutorial first), then the mission stage.
    void start_selected_level();

    App& app() const { return _app; }
    // The title of the selected level of the last update: its display name.
    const char* info_text() const { return _info; }
    // The line under it once the campaign's last level is won, and whether the last update showed it.
    static constexpr const char* CampaignDoneLine = "Campaign complete! The other cells are replays and hardcore runs.";
    bool campaign_done() const { return _campaign_done; }

private:
    App& _app;
    rhi::TextureImage _background;
    cam::Camera _camera;
    char _info[64] = {};
    bool _campaign_done = false;
};

} // namespace tarnel::vesk
