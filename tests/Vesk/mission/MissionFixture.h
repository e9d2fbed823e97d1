// The mission stage on a test application: recording seams (sounds, music groups, saves), the
// profile's world map set from a list of cells, and 33 ms updates (MissionTest). MissionFlightTest
// adds a world on the null device: the tiles of tests/data/Vesk/level/fixture.tc (a straight tile
// of 20 with its markers, path, walls and floor), the physics world with the game's groups, the
// entity system and a player prototype "VeskOnDragon" of the real parts (a SkeletalMesh rig with
// the sockets "flow" and "shot", "motion.add", the weapon "weapon", the flight control "ctrl", the
// body "volume" in the group "player"), the flight control's seams scripted (FlyScript), and fixed
// 1/64 s steps of stage and world (and of the physics, for trigger volumes).
#pragma once
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Core/app/g_Localization.h"
#include "Core/da/da_Config.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_GameTestSupport.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"
#include "Vesk/parts/vesk_PartClasses.h"
#include "Vesk/save/vesk_SaveData.h"

#include "Engine/Render2D/GameUITestSupport.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/mission/vesk_MissionProbe.h"
#include "Vesk/save/vesk_Common.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
using namespace tarnel::vesk;

struct MissionRecord {
    std::vector<std::string> sounds;
    std::vector<std::string> music;
    u32 saves = 0;
    u32 loading_frames = 0;
    std::vector<f32> light_scales;
    static MissionRecord& get()
    {
        static MissionRecord r;
        return r;
    }
};

inline MissionOps recording_mission_ops()
{
    MissionOps s;
    s.start_sound = [](const char* cue, f32) { MissionRecord::get().sounds.emplace_back(cue); };
    s.set_music_group = [](App&, const char* group, bool) { MissionRecord::get().music.emplace_back(group); };
    s.save = []() {
        ++MissionRecord::get().saves;
        return true;
    };
    s.draw_loading = [](App&) { ++MissionRecord::get().loading_frames; };
    s.set_light_scale = [](App&, f32 scale) { MissionRecord::get().light_scales.push_back(scale); };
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
        MissionRecord::get() = MissionRecord{};
        app = std::make_unique<App>();
        app->apply_dev_config(DevConfig{});
        stage = std::make_unique<MissionStage>(*app);
        stage->probe().set_mission_ops(recording_mission_ops());
        app->add_stage(stage.get(), StageMission);
    }
    void TearDown() override
    {
        stage.reset();
        app.reset();
        // A run started here leaves the shared track object as a run of its own would not.
        quarn::game().shutdown();
        ui::GameUI::reset(true);
        ui::GameUI::clear();
        CommonTest::TearDown();
    }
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
            level = SaveData::Level{};
            level.index = i32(i);
            level.coord.col = c.col;
            level.coord.row = c.row;
            level.is_unlocked = c.unlocked;
            level.is_new = c.is_new;
            level.config.format("level/level--cell-%i-%i.tc", c.col, c.row);
            ++i;
        }
        p.cur_level_i = 0;
    }
    MissionRecord& record() { return MissionRecord::get(); }

    std::unique_ptr<App> app;
    std::unique_ptr<MissionStage> stage;
};

// A run on the fixture level with a spawned player. The game's world is stepped with the stage:
// tick(n) is n fixed steps of 1/64 s (stage update, then the world: entities and events).
class MissionFlightTest : public GameTest {
protected:
    static constexpr f32 Dt = 1.0f / 64.0f;
    static constexpr const char* LevelFile = "level/fixture.tc";

    void SetUp() override
    {
        GameTest::SetUp();
        // The save data and the parameter database, in a private data folder.
        vesk::register_param_types();
        vesk::register_data_types();
        vesk::register_save_data_types();
        const char* old = std::getenv("XDG_DATA_HOME");
        _had_xdg = old != nullptr;
        _old_xdg = old ? old : "";
        setenv("XDG_DATA_HOME", data_dir.path.c_str(), 1);
        Common::reset_state();
        // The parameter database at its declared defaults, with one lighting set-up and the four
        // difficulty levels.
        _saved_param = std::make_unique<Param>(ParamDB);
        ParamDB.set_defaults();
        ParamDB.visual.lighting.set_count(1);
        ParamDB.visual.lighting[0].set_defaults();
        ParamDB.gameplay.difficulty_level.set_count(4);
        const char* const names[4] = {"Rookie", "Pilot", "Veteran", "Master"};
        for (u32 i = 0; i < 4; ++i) {
            Param::DifficultyLevel& d = ParamDB.gameplay.difficulty_level[i];
            d.set_defaults();
            d.display_name = names[i];
        }
        // A new profile of this database (its abilities those the database lists).
        Common::new_profile();
        // The entity system with the mesh parts (the registries as they were come back after), the shared layer's and the game's parts.
        _saved_entities = game::SaveEntitySystem();
        viz3::MeshSkeleton::register_class();
        viz3::SkeletalMesh::register_class();
        game::ProvideMeshPartClasses();
        game::ProvideColliderAndProjectilePartClasses();
        game_fake("KeyframedMotion", 121);
        vesk::FlyCtrlDesc::register_types();
        quarn::register_part_desc_types();
        quarn::RegisterPartClasses();
        vesk::ProvideGamePartClasses();
        game::StartEntitySystem(nullptr);
        FlyScript::get().reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
        // The tiles and the mount.
        add_straight_records();
        load_mount_records();
        load_records();
        define_player();
        // The English strings, for the keyboard's and the pads' glyphs as well (once a process).
        static const bool strings = [] {
            const char* path = TARNEL_SOURCE_DIR "/tests/data/Vesk/strings-en.inf";
            return localization().load_strings("EN", nullptr, path) && localization().load_strings("EN", "kb", path) &&
                   localization().load_strings("EN", "gp", path);
        }();
        EXPECT_TRUE(strings);
        // The application and its mission stage.
        ui::GameUI::instance().initialize(nullptr);
        ui::GameUI::reset(true);
        ui::GameUI::clear();
        MissionRecord::get() = MissionRecord{};
        app = std::make_unique<App>();
        app->apply_dev_config(DevConfig{});
        app->set_app_dir(TARNEL_SOURCE_DIR "/tests/data/Vesk");
        // The fixture level's zone, from its file beside the level; its package holds the records
        // made above, so the zone calls have nothing to load.
        Common::package_calls() = {[](const char*) { return true; }, [](const char*) { return true; }};
        Common::load_zones(TARNEL_SOURCE_DIR "/tests/data/Vesk");
        stage = std::make_unique<MissionStage>(*app);
        stage->probe().set_mission_ops(recording_mission_ops());
        app->add_stage(stage.get(), StageMission);
        app->set_difficulty(1);
        stage->set_up();
        forget();
    }
    void TearDown() override
    {
        stage.reset();
        app.reset();
        vesk::FlyCtrlPart::clear_update_hook();
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        vesk::FlyCtrlPartClass::instance().reset_fly_ctrl_ops();
        FlyScript::get().reset();
        ui::GameUI::reset(true);
        ui::GameUI::clear();
        Common::package_calls() = Common::default_package_calls();
        Common::reset_state();
        ParamDB = *_saved_param;
        if (_had_xdg)
            setenv("XDG_DATA_HOME", _old_xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        game::RestoreEntitySystem(_saved_entities);
        viz3::SkeletalMesh::unregister_class();
        viz3::MeshSkeleton::unregister_class();
        GameTest::TearDown();
    }

    // Starts a run on the fixture level (loaded from tests/data/Vesk) as the application does:
    // the stage entered (listener, flight-control hook) on the application's level file.
    void enter()
    {
        std::snprintf(app->level_file(), App::LevelFileSize, "%s", LevelFile);
        stage->enter();
    }
    // Starts a run again (the stage entered or not).
    void start(bool load = true) { stage->start_mission(LevelFile, load); }
    // The stage's update alone, n times 1/64 s (the world stands).
    void update_only(u32 n = 1)
    {
        for (u32 i = 0; i < n; ++i)
            stage->update(Dt * 1000.0f);
    }
    // The player's fuel set to this much of that maximum.
    void set_fuel(f32 fuel, f32 max)
    {
        const game::Handle c = stage->probe().player_ctrl();
        vesk::FlyCtrlPart::set_max_fuel(c, max);
        vesk::FlyCtrlPart::spend_fuel(c, vesk::FlyCtrlPart::fuel(c));
        vesk::FlyCtrlPart::add_fuel(c, fuel);
    }
    // A level file in the data folder: the fixture level with its text changed (each pair: the
    // text, its replacement).
    std::string level_variant(const char* name, const std::vector<std::pair<std::string, std::string>>& edits)
    {
        std::string text = read_text(TARNEL_SOURCE_DIR "/tests/data/Vesk/" + std::string(LevelFile));
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        const std::string path = data_dir.path + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A level file whose last section is the landing tile of the campaign's end: three markers
    // spawned once each ("pre-end" at its entrance, "finish" on the landing place, "level-end"
    // beyond it). prefabs: further prefab blocks before the first section; sections: further
    // sections before the last.
    std::string landing_level(const char* name, const std::string& prefabs = "", const std::string& sections = "")
    {
        add_visual("landing", AABB(-5, 0, 0, 5, 3, 16));
        add_markers("landing.markers", {{"b", "locator_begin", Vector3(0, 0, 0)},
                                        {"e", "locator_end", Vector3(0, 0, 16)},
                                        {"landing", "Entity", Vector3(0, 1, 10), 0.0f, "finish"},
                                        {"entrance", "Entity", Vector3(0, 1, 1), 0.0f, "pre-end"},
                                        {"stop", "Entity", Vector3(0, 1, 14), 0.0f, "level-end"}});
        load_records();
        const char* const marker =
            "        entity\n        {\n            period:n = 10\n            spawn_once:b = true\n"
            "            type\n            {\n                id:s = \"%s\"\n            }\n        }\n";
        std::string spawners;
        for (const char* type : {"pre-end", "level-end", "finish"}) {
            char block[256];
            std::snprintf(block, sizeof(block), marker, type);
            spawners += block;
        }
        const std::string last = "    section\n    {\n        length:n = 40\n        is_last:b = true";
        return level_variant(
            name,
            {{"    section\n    {\n        length:n = 20",
              prefabs +
                  "    env_prefab\n    {\n        uid:s = \"landing\"\n        visual:s = \"landing\"\n"
                  "        marker_set:s = \"landing.markers\"\n        path:s = \"straight.path\"\n"
                  "        collision_ground:s = \"straight.floor\"\n    }\n\n    section\n    {\n        length:n = 20"},
             {last, sections + last},
             {"        length:n = 40\n        is_last:b = true\n        environment\n        {\n            prefab:s = \"straight\"",
              "        length:n = 16\n        is_last:b = true\n" + spawners +
                  "        environment\n        {\n            prefab:s = \"landing\""}});
    }
    // n fixed steps: the stage's update, then the world's (entities, then the queued events).
    void tick(u32 n = 1)
    {
        for (u32 i = 0; i < n; ++i) {
            stage->update(Dt * 1000.0f);
            game::World::instance().update(Dt * 1000.0f);
        }
    }
    MissionRecord& record() { return MissionRecord::get(); }
    // The player's position.
    Vector3 player_at() const
    {
        Vector3 p;
        game::GetEntityPosition(&p, stage->probe().player());
        return p;
    }

    // The rig of the tube test meshes as "mount.skmesh" on "mount.skel": sockets "flow" on the
    // base bone (0.5 above it) and "shot" on the tip.
    void load_mount_records()
    {
        viz3::MeshSkeletonWriter sw;
        viz3::make_bent_tube_skeleton(sw);
        ASSERT_TRUE(sw.add_socket("flow", 0, Vector3(0, 0.5f, 0), Vector3()));
        ASSERT_TRUE(sw.add_socket("shot", 2, Vector3(0, 0, 0.5f), Vector3()));
        Array<u8> skel;
        ASSERT_TRUE(sw.write(skel));
        ASSERT_TRUE(viz3::make_bent_tube_mesh(sw, _tube));
        ASSERT_NE(
            make_material("mount_skin", {{"p0", source("mount.vs", kMeshPartVs), source("mount.fs", kMeshPartFs)}}, {}),
            nullptr);
        const std::vector<u8> preset = record_of(desc("mount_preset", "mount_skin"));
        viz3::SkeletalMeshWriter mw;
        const i32 p = mw.add_part("body", _tube.source());
        ASSERT_GE(p, 0);
        ASSERT_TRUE(mw.add_skin(u32(p), "default"));
        ASSERT_TRUE(mw.add_raw_preset(u32(p), preset.data(), u32(preset.size())));
        mw.set_skeleton("mount.skel");
        mw.set_bounds(_tube.sphere(), _tube.box);
        Array<u8> mesh;
        ASSERT_TRUE(mw.write(mesh));
        add_record("MeshSkeleton", "mount.skel", 5, skel.data(), skel.count());
        add_record("SkeletalMesh3", "mount.skmesh", 9, mesh.data(), mesh.count());
    }
    // The entity prototypes of a file (kept for the fixture's life).
    void load_prototypes(const std::string& path)
    {
        _prototypes.push_back(std::make_unique<da::Tree>());
        ASSERT_TRUE(da::parse_file(path.c_str(), *_prototypes.back())) << path;
        game::RegisterPrototypes(*_prototypes.back());
    }
    // n fixed steps of the stage, the world and the physics (the trigger volumes' pass).
    void tick_physics(u32 n = 1)
    {
        for (u32 i = 0; i < n; ++i) {
            tick();
            phys::world()->update(Dt * 1000.0f);
        }
    }
    // "VeskOnDragon": the rig, the rider's additive motion, the weapon, the flight control and
    // the body the trigger volumes and pickups find.
    void define_player()
    {
        const std::string text = "entity { type:s = \"VeskOnDragon\" tags:s = \"Human,HumanControlled\" "
                                 "part { type:s = \"SkeletalMesh\" id:s = \"body\" rc_name:s = \"mount.skmesh\" } "
                                 "part { type:s = \"KeyframedMotion\" id:s = \"motion.primary\" } "
                                 "part { type:s = \"KeyframedMotion\" id:s = \"motion.add\" } "
                                 "part { type:s = \"quarn.Weapon\" id:s = \"weapon\" projectile_type:s = \"shot\" } "
                                 "part { type:s = \"vesk.FlyCtrl\" id:s = \"ctrl\" collision { group:s = \"player\" "
                                 "shape { type:s = \"Sphere\" extent { x = 0.6 } } } } "
                                 "part { type:s = \"Collider\" id:s = \"volume\" collision { group:s = \"player\" "
                                 "mask:s = \"trigger,pickup\" shape { type:s = \"Sphere\" extent { x = 0.6 } } } } }";
        _prototypes.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(da::parse_stream(&in, *_prototypes.back()));
        ASSERT_TRUE(game::RegisterPrototype(_prototypes.back()->root()->child(0)));
        const std::string shot = "entity { type:s = \"shot\" }";
        _prototypes.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in2(shot.data(), u32(shot.size()));
        ASSERT_TRUE(da::parse_stream(&in2, *_prototypes.back()));
        ASSERT_TRUE(game::RegisterPrototype(_prototypes.back()->root()->child(0)));
    }

    TempDir data_dir;
    std::unique_ptr<App> app;
    std::unique_ptr<MissionStage> stage;

private:
    viz3::SkinnedTube _tube;
    std::vector<std::unique_ptr<da::Tree>> _prototypes;
    bool _had_xdg = false;
    std::string _old_xdg;
    std::unique_ptr<Param> _saved_param;
    game::EntitySystemSnapshot* _saved_entities = nullptr;
};

} // namespace tarnel::test
