// The mission stage on a test application: recording seams (sounds, music groups, saves), the
// profile's world map set from a list of cells, and 33 ms updates.
#pragma once
#include "vesk_CommonTestSupport.h"

#include "Engine/Render2D/GameUITestSupport.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/vesk_App.h"
#include "Vesk/vesk_App_Mission.h"
#include "Vesk/vesk_Common.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
using namespace tarnel::vesk;

// Runs a MissionStage on a test App whose sound, music and save seams append to one process-wide
// record instead of reaching the real services. SetUp starts a new profile, resets the UI and the
// record, then builds the app, the stage on top of it and the seams before registering the stage.
// A test replaces the world map with set_cells, advances time with run and reads the outcome
// through record().
struct MissionRecord {
    std::vector<std::string> sounds;
    std::vector<std::string> music;
    u32 saves = 0;
    static MissionRecord& get()
    {
        static MissionRecord r;
        return r;
    }
};

// The lambdas capture nothing and find the record through its static accessor. Only the cue or
// group name is kept, and save reports success.
inline MissionSeams recording_seams()
{
    MissionSeams s;
    s.start_sound = [](const char* cue, f32) { MissionRecord::get().sounds.emplace_back(cue); };
    s.set_music_group = [](App&, const char* group, bool) { MissionRecord::get().music.emplace_back(group); };
    s.save = []() {
        ++MissionRecord::get().saves;
        return true;
    };
    return s;
}

struct MissionCell {
    i32 col, row;
    bool unlocked, is_new;
};

class MissionTest : public CommonTest {
protected:
    static constexpr float UpdateMs = 33.0f;

    void SetUp() override
    {
        CommonTest::SetUp();
        forget();
        Common::new_profile();
        ui::GameUI::instance().initialize(nullptr);
        ui::GameUI::reset(true);
        ui::GameUI::clear();
        // The record outlives each fixture, so entries from the previous test would otherwise be
        // counted here.
        MissionRecord::get() = MissionRecord{};
        app = std::make_unique<App>();
        app->apply_dev_config(DevConfig{});
        stage = std::make_unique<MissionStage>(*app);
        stage->set_seams(recording_seams());
        app->add_stage(stage.get(), StageMission);
    }
    void TearDown() override
    {
        // The stage was constructed from *app, so it is destroyed while the app still exists.
        stage.reset();
        app.reset();
        ui::GameUI::reset(true);
        ui::GameUI::clear();
        CommonTest::TearDown();
    }
    // Time advances in fixed steps: run(30) makes 30 updates, or 990 ms.
    void run(u32 updates)
    {
        for (u32 i = 0; i < updates; ++i)
            stage->update(UpdateMs);
    }
    // The current profile's world map replaced by these cells, the first current.
    static void set_cells(std::initializer_list<MissionCell> cells)
    {
        SaveData::Profile& p = Common::current_profile();
        p.level.set_count(u32(cells.size()));
        u32 i = 0;
        for (const MissionCell& c : cells) {
            SaveData::Level& level = p.level[i];
            // Starts from a default level so that fields not set below keep nothing from an
            // earlier map.
            level = SaveData::Level{};
            level.index = i32(i);
            level.coord.col = c.col;
            level.coord.row = c.row;
            level.is_unlocked = c.unlocked;
            level.is_new = c.is_new;
            // Column 2, row -1 gives "level/level--cell-2--1.tc".
            level.config.format("level/level--cell-%i-%i.tc", c.col, c.row);
            ++i;
        }
        p.cur_level_i = 0;
    }
    MissionRecord& record() { return MissionRecord::get(); }

    std::unique_ptr<App> app;
    std::unique_ptr<MissionStage> stage;
};

} // namespace tarnel::test
