// Shared by the aim, HUD, boss and heat tests: the mission stage on a test application with the
// entity system, the game's part classes and tags and a spawned "VeskOnDragon" mount (flight
// control "ctrl", a fake skeletal mesh, a fake additive motion part "motion.add", a weapon); beside
// it the parts under test built alone (MissionParts: aiming, the boss fight, the tutorial, the
// score and the HUD that shows them, answered by the stage's own owner classes), a fixed camera
// of theirs at the origin looking along +z on a 640 x 480 client area, scripted ray hits, recorded
// motions and a canvas that records the HUD's 2D calls. The parts read the run from the stage's
// records; what a test arranges of the run it writes into those records (the reticle where aiming
// looks, the world's limits), never into the stage.
#pragma once
#include "Vesk/mission/MissionFixture.h"
#include "Vesk/parts/vesk_FakePartTestSupport.h"

#include "Core/base/CoreObject.h"
#include "Core/da/da_TagSet.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityTestSupport.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Physics20/phys_World.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/mission/vesk_MissionOps.h"
#include "Vesk/mission/vesk_MissionOwners.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/parts/vesk_FlyCtrlDesc.h"
#include "Vesk/parts/vesk_PartClasses.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {

// One 2D call of the HUD: what (an image name, "rect", "outline" or the text), where (a sprite's
// centre, a rectangle's or text box's top-left corner), its size (rectangles and boxes), layer and
// colour.
struct HudCall {
    std::string what;
    Vector2 at;
    Vector2 size;
    u32 layer = 0;
    Color color;
};

class RecordingHudCanvas final : public vesk::HudCanvas {
public:
    std::function<std::string(const rhi::TextureImage*)> name_of;
    std::vector<HudCall> calls;

    void sprite(const rhi::TextureImage& image, const Matrix3& m, u32 layer, const Color& color) override
    {
        calls.push_back({name_of(&image), Vector2(m.m[2], m.m[5]), Vector2(), layer, color});
    }
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color, bool filled) override
    {
        calls.push_back({filled ? "rect" : "outline", Vector2(x0, y0), Vector2(x1 - x0, y1 - y0), layer, color});
    }
    void text(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32, const char* text) override
    {
        calls.push_back({text, Vector2(x, y), Vector2(w, h), layer, color});
    }
    void text_fitted(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32, u32,
                     const char* text) override
    {
        calls.push_back({std::string("notice:") + text, Vector2(x, y), Vector2(w, h), layer, Color(color)});
    }
    void text_scaled(r2d::Font_ref, f32 x, f32 y, f32 w, f32 h, u32 layer, f32, u32 color, u32, u32,
                     const char* text) override
    {
        calls.push_back({std::string("notice:") + text, Vector2(x, y), Vector2(w, h), layer, Color(color)});
    }
    f32 line_height(r2d::Font_ref) override { return 16.0f; }

    std::vector<HudCall> of(const std::string& what) const
    {
        std::vector<HudCall> out;
        for (const HudCall& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
};

// Ray hits and motions as the stage asked for them.
struct AimScript {
    // A ray hits when it crosses the plane z = wall_z (and wall_z > 0) and shares a group bit.
    f32 wall_z = 0.0f;
    u32 wall_groups = 0xFFFFFFFFu;
    u32 rays = 0;
    std::vector<std::string> motions;
    static AimScript& get()
    {
        static AimScript s;
        return s;
    }
    static vesk::MissionAimOps aim_ops()
    {
        vesk::MissionAimOps s;
        s.ray_test = [](const phys::RayQuery& q, phys::RayQueryResult& r) {
            AimScript& a = get();
            ++a.rays;
            if (!(a.wall_z > 0.0f) || (q.group_mask & a.wall_groups) == 0)
                return false;
            if (!((q.from.z < a.wall_z) && (q.to.z > a.wall_z)))
                return false;
            const f32 t = (a.wall_z - q.from.z) / (q.to.z - q.from.z);
            r.distance = (q.to - q.from).length() * t;
            return true;
        };
        s.play_motion = [](game::Handle, const ShortName& m, f32 blend) {
            get().motions.push_back(std::string(m.c_str()) + "@" + std::to_string(blend));
        };
        return s;
    }
};

// What the tutorial asks of the run, kept: its pauses and resumes and the weapon modes it picks.
struct RecordingTutorialOwner final : vesk::MissionTutorial::Owner {
    u32 pauses = 0, resumes = 0;
    std::vector<i32> weapon_modes;
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void set_weapon_mode(i32 mode) override { weapon_modes.push_back(mode); }
    bool leave_tutorial() override { return true; }
};

// Aiming, the boss fight, the tutorial and the score with the HUD that shows them, built as the
// stage builds them: aiming and the score answered by the stage's owner classes (their sounds to
// the recording seams), the shake aiming starts and the HUD shows, and the camera they see the run
// through (the stage's clip planes).
struct MissionParts {
    MissionParts() { camera.set_clip_planes(0.5f, 3000.0f); }
    // A run's start, as the stage begins one: no targets, no bosses, the first tutorial step, the
    // score at zero, the HUD at rest (the profile owns no weapon mode: the default reticle stays).
    void start(game::Handle player, i32 w, i32 h)
    {
        aim.reset(w, h);
        bosses.reset();
        tutorial.restart();
        score.reset(player);
        hud.reset();
    }

    vesk::MissionOps ops = recording_mission_ops();
    f32 mission_time = 0.0f;
    cam::Camera camera;
    vesk::Shaker hit_shaker;
    vesk::MissionScoreOwner score_owner{mission_time};
    vesk::MissionAimOwner aim_owner{ops};
    RecordingTutorialOwner tutorial_owner;
    vesk::ScoreCalc score{&score_owner, &vesk::ParamDB.gameplay.score_calc};
    vesk::MissionAim aim{aim_owner, hit_shaker};
    vesk::MissionBossFight bosses;
    vesk::MissionTutorial tutorial{tutorial_owner};
    vesk::MissionHud hud{score, aim, bosses, tutorial};
};

class MissionAimTest : public MissionTest {
public:
    using Handle = game::Handle;
    static constexpr i32 Width = 640, Height = 480;

protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        // The database at its declared defaults for the test.
        saved_params() = vesk::ParamDB;
        vesk::ParamDB.apply_defaults();
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = Width;
            *h = Height;
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 0);
        core::core().set_window(this, 1);
        phys::world_scale = 1.0f;
        const std::string config = "PhysWorld { collision-group-list { group { name = \"player\" } "
                                   "group { name = \"enemy\" } group { name = \"world\" } group { name = \"trash\" } "
                                   "group { name = \"obstacle\" } group { name = \"destructible\" } } }";
        io::MemInputStream in(config.data(), u32(config.size()));
        ASSERT_TRUE(da::parse_stream(&in, _physics_config));
        ASSERT_TRUE(phys::world()->start(_physics_config.root()->find_child("PhysWorld")));
        _saved = game::SaveEntitySystem();
        vesk::FlyCtrlDesc::register_types();
        vesk::ProximityPart::Desc::register_types();
        quarn::register_part_desc_types();
        game_fake("SkeletalMesh", 120);
        game_fake("KeyframedMotion", 121);
        vesk::ProvideGamePartClasses();
        quarn::RegisterPartClasses();
        vesk::register_game_entity_tags();
        game::StartEntitySystem(nullptr);
        vesk::FlyCtrlOps fly = vesk::FlyCtrlOps::engine();
        fly.mesh_local_xform = [](game::Handle) { return Matrix4(); };
        fly.set_mesh_local_xform = [](game::Handle, const Matrix4&) {};
        fly.play_motion = [](game::Handle, const ShortName&, f32) {};
        fly.play_motion_blend = [](game::Handle, const ShortName&, f32) { return true; };
        fly.set_rate = [](game::Handle, f32) {};
        fly.motion_length = [](game::Handle) { return 1.0f; };
        fly.normalized_time = [](game::Handle) { return 0.0f; };
        fly.find_node = [](game::Handle, const ShortName&) { return -1; };
        fly.set_node_param = [](game::Handle, u32, f32) {};
        fly.advance = [](game::Handle, f32) {};
        fly.clear_motion = [](game::Handle) {};
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = fly;
        AimScript::get() = AimScript{};
        define("entity { type:s = \"VeskOnDragon\" "
               "part { type:s = \"SkeletalMesh\" id:s = \"body\" } "
               "part { type:s = \"KeyframedMotion\" id:s = \"motion.primary\" } "
               "part { type:s = \"KeyframedMotion\" id:s = \"motion.add\" } "
               "part { type:s = \"quarn.Weapon\" id:s = \"gun\" projectile_type:s = \"bullet\" } "
               "part { type:s = \"vesk.FlyCtrl\" id:s = \"ctrl\" collision { group:s = \"player\" "
               "shape { type:s = \"Sphere\" extent { x = 0.5 } } } } }");
        app->set_difficulty(1);
        stage->set_up();
        stage->start_mission("level/fixture.tc", false);
        ASSERT_NE(stage->probe().player_ctrl(), game::InvalidHandle);
        game::SetEntityXform(stage->probe().player(), Matrix4());
        parts = std::make_unique<MissionParts>();
        parts->aim.set_aim_ops(AimScript::aim_ops());
        parts->aim.set_up();
        parts->start(stage->probe().player(), Width, Height);
        look_along_z();
        reticle = Vector2(Width / 2.0f, Height / 2.0f);
    }
    void TearDown() override
    {
        stage->leave();
        parts.reset();
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        vesk::FlyCtrlPartClass::instance().reset_fly_ctrl_ops();
        game::RestoreEntitySystem(_saved);
        _saved = nullptr;
        phys::world()->stop();
        core::core().set_window(nullptr, 0);
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
        vesk::ParamDB = saved_params();
        MissionTest::TearDown();
    }

public:
    // The stage's aiming record of the run now, seen through the parts' camera, with the reticle
    // where the test puts it.
    vesk::MissionAim::Input aim_input() const
    {
        vesk::MissionAim::Input in = stage->probe().aim_input();
        in.camera = &parts->camera;
        in.reticle_screen_pos = reticle;
        return in;
    }
    // The stage's HUD record of the run now, with the parts' camera and shake.
    vesk::MissionHud::Input hud_input() const
    {
        vesk::MissionHud::Input in = stage->probe().hud_input();
        in.camera = &parts->camera;
        in.hit_shaker = &parts->hit_shaker;
        return in;
    }
    // One update of aiming as the stage runs it: the selection, the targets' ageing, the aim.
    void update_aim(f32 dt)
    {
        parts->aim.update_targets(aim_input());
        parts->aim.age_targets(dt);
        parts->aim.update_aim(aim_input(), dt);
    }
    // The tutorial led through its sequence as a player would (texts dismissed, goals counted
    // full) until it reaches the step.
    static void tutorial_to_step(vesk::MissionTutorial& tutorial, const vesk::MissionTutorial::Input& in, i32 step)
    {
        for (int i = 0; i < 200 && tutorial.step() != step; ++i) {
            if (tutorial.texts().size() != 0)
                tutorial.dismiss_tutorial_text(in);
            else
                tutorial.update_tutorial(in, 1.0f);
            if (tutorial.step() == 13 || tutorial.step() == 23)
                tutorial.set_counter(tutorial.counter_target());
        }
        ASSERT_EQ(tutorial.step(), step);
    }
    void look_along_z()
    {
        parts->camera.set_axes(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                               Vector3(0.0f, 0.0f, 0.0f));
    }
    // Registers every "entity" node of the text.
    int define(const std::string& text)
    {
        _trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(text.data(), u32(text.size()));
        EXPECT_TRUE(da::parse_stream(&in, *_trees.back())) << text;
        int added = 0;
        const da::Node* root = _trees.back()->root();
        for (u32 i = 0; root != nullptr && i < root->child_count(); ++i)
            added += game::RegisterPrototype(root->child(i));
        return added;
    }
    // An entity at the position made of the part blocks given, with the tags (a list) added.
    Handle spawn_at(const std::string& parts, const Vector3& at, const char* tags = "")
    {
        static int n = 0;
        const std::string type = "aim-thing-" + std::to_string(n++);
        EXPECT_EQ(define("entity { type:s = \"" + type + "\" " + parts + " }"), 1);
        Handle e = game::InvalidHandle;
        game::SpawnEntityAt(&e, ShortName(type.c_str()), Matrix4::make_translation(at.x, at.y, at.z));
        EXPECT_NE(e, game::InvalidHandle);
        if (tags[0] != 0)
            game::AddEntityTags(e, game::ParseEntityTags(tags));
        _spawned.push_back(e);
        return e;
    }
    void kill_spawned()
    {
        for (Handle e : _spawned)
            if (game::IsEntityAlive(e))
                game::KillEntity(e);
        _spawned.clear();
        game::UpdateEntities(0.0f);
    }
    static std::string proximity(bool primary, f32 lockon_radius = 4.0f, f32 hit_radius = 1.0f)
    {
        return "part { type:s = \"vesk.Proximity\" id:s = \"prox\" is_primary_target = " +
               std::string(primary ? "true" : "false") + " lockon_radius = " + std::to_string(lockon_radius) +
               " hit_radius = " + std::to_string(hit_radius) + " }";
    }
    // A recording canvas that names the HUD's images.
    RecordingHudCanvas canvas()
    {
        RecordingHudCanvas c;
        const MissionParts* s = parts.get();
        c.name_of = [s](const rhi::TextureImage* image) -> std::string {
            static const char* const names[7] = {"ui.guage-bar", "ui.circle",       "ui.icon-fuel", "ui.icon-heat",
                                                 "ui.hud-t1",    "ui.hud-tri-stop", "ui.hud-stop"};
            static_assert(vesk::MissionHud::ImageCount == 7, "a name an image");
            for (u32 i = 0; i < 7; ++i)
                if (image == s->hud.images() + i)
                    return names[i];
            for (u32 i = 0; i < vesk::MissionAim::ReticleCount; ++i)
                if (image == s->hud.reticle_images() + i)
                    return std::string("reticle:") + s->aim.reticles()[i].name.c_str();
            return "?";
        };
        return c;
    }
    f32 fuel() const { return vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()); }
    f32 heat() const { return vesk::FlyCtrlPart::charge(stage->probe().player_ctrl()); }

    // The parts under test, alone (built once the tags are registered and the player spawned).
    std::unique_ptr<MissionParts> parts;
    // Where the HUD's reticle stands for aiming (pixels).
    Vector2 reticle;

private:
    static vesk::Param& saved_params()
    {
        static vesk::Param* p = new vesk::Param;
        return *p;
    }
    da::Tree _physics_config;
    game::EntitySystemSnapshot* _saved = nullptr;
    std::vector<std::unique_ptr<da::Tree>> _trees;
    std::vector<Handle> _spawned;
};

} // namespace tarnel::test
