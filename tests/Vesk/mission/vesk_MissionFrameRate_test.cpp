// The same run at any frame time: a level laid out as the first campaign level's stretches (the
// game's own pickups, key letters and end markers on straight tiles: pickups on the centre line
// and off it, within the mount's reach and beyond it) flown without input, one update of the
// world, the physics and the stage per frame as the main loop runs them, at 16, 33, 100 and
// 160 ms: the same pickups, keys and end at every frame time; and the tutorial's token step, whose
// tokens count at 33 and at 160 ms.
#include "Vesk/mission/MissionFixture.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Logic3D/l3d_Marker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// What a run picked up and how it ended: the pickup volumes' events and the stage's end.
struct RunTally {
    u32 materials = 0;
    u32 fuel = 0;
    u32 keys = 0;
    u32 tokens = 0;
    bool succeeded = false;

    bool operator==(const RunTally&) const = default;
};

void PrintTo(const RunTally& t, std::ostream* os)
{
    *os << t.materials << " materials, " << t.fuel << " fuel, " << t.keys << " keys, " << t.tokens << " tokens, "
        << (t.succeeded ? "success" : "no success");
}

struct PickupCounter final : game::EventListener {
    void on_event(const game::Event& e) override
    {
        if (e.id == ShortName("vesk.PickupMaterial"))
            ++tally.materials;
        else if (e.id == ShortName("quarn.PickupFuel"))
            ++tally.fuel;
        else if (e.id == ShortName("vesk.PickupKey"))
            ++tally.keys;
        else if (e.id == ShortName("vesk.PickupToken"))
            ++tally.tokens;
    }
    RunTally tally;
};

class MissionFrameRateTest : public MissionFlightTest, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override
    {
        MissionFlightTest::SetUp();
        // The pickups' glow and the letters play no part in a flight.
        game_fake("Billboard", 130);
        load_prototypes(TARNEL_SOURCE_DIR "/content/config/entity/level-markers.tc");
        load_prototypes(TARNEL_SOURCE_DIR "/content/config/entity/pickups.tc");
        load_prototypes(TARNEL_SOURCE_DIR "/content/config/entity/token.tc");
        // The game's key letter, with its letter as the key spawner sets it.
        const std::string key = read_text(TARNEL_SOURCE_DIR "/content/config/entity/key.tc");
        for (const char* letter : {"F", "X"}) {
            std::string text = key;
            const std::string type = "type:s = \"Key\"";
            text.replace(text.find(type), type.size(),
                         std::string("type:s = \"Key-") + letter + "\" var { key:s = \"" + letter + "\" }");
            const std::string path = data_dir.path + "/key-" + letter + ".tc";
            std::ofstream(path, std::ios::binary) << text;
            load_prototypes(path);
        }
        game::World::instance().listeners().add(&counter);
    }
    void TearDown() override
    {
        game::World::instance().listeners().remove(&counter);
        MissionFlightTest::TearDown();
    }

    // One frame as the main loop runs it: the game world (its parts, then its events), the
    // physics (the trigger and pickup volumes' pass), the stage's step object (the tutorial), then
    // the stage's update.
    void frame(u32 ms)
    {
        game::World::instance().update(f32(ms));
        phys::world()->update(f32(ms));
        stage->step(f32(ms) / 1000.0f);
        stage->update(f32(ms));
    }
    // A tile of 20 named uid whose spots (the markers' names are the entity types) spawn their
    // entity whenever the tile is placed, and its prefab text.
    std::string tile(const char* uid, const std::vector<std::pair<const char*, Vector3>>& spots)
    {
        std::vector<l3d::MarkerSource> m(2 + spots.size());
        m[0].name = "b";
        m[0].group = "locator_begin";
        m[1].name = "e";
        m[1].group = "locator_end";
        m[1].position[2] = 20.0f;
        std::vector<std::array<l3d::MarkerSource::Var, 2>> vars(spots.size());
        for (size_t i = 0; i < spots.size(); ++i) {
            vars[i][0].name = "type";
            vars[i][0].type = l3d::VarString;
            vars[i][0].text = spots[i].first;
            vars[i][1].name = "always_spawn";
            vars[i][1].type = l3d::VarBool;
            vars[i][1].value = 1;
            l3d::MarkerSource& spot = m[2 + i];
            spot.name = spots[i].first;
            spot.group = "Entity";
            spot.position[0] = spots[i].second.x;
            spot.position[1] = spots[i].second.y;
            spot.position[2] = spots[i].second.z;
            spot.vars = vars[i].data();
            spot.var_count = 2;
        }
        for (u32 i = 0; i < m.size(); ++i)
            m[i].id = i + 1;
        io::MemOutputStream out;
        EXPECT_TRUE(l3d::MarkerSet::write_payload(&out, m.data(), u32(m.size())));
        const std::string markers = std::string(uid) + ".markers";
        add_record("MarkerSet2", markers.c_str(), l3d::MarkerSet::DataVersion, out.data(), out.size());
        add_visual(uid, AABB(-5, 0, 0, 5, 3, 20));
        return std::string("    env_prefab\n    {\n        uid:s = \"") + uid + "\"\n        visual:s = \"" + uid +
               "\"\n        marker_set:s = \"" + markers +
               "\"\n        path:s = \"straight.path\"\n        collision_ground:s = \"straight.floor\"\n    }\n\n";
    }
    static std::string section(u32 length, const std::string& prefab)
    {
        return "    section\n    {\n        length:n = " + std::to_string(length) +
               "\n        environment\n        {\n            prefab:s = \"" + prefab +
               "\"\n            weight:n = 1\n        }\n    }\n";
    }
    // The fixture level with the tiles' prefabs and these sections between its start section and
    // its last one, and the game's end sequence on the last one (the landing tile of the first
    // campaign level: "pre-end" at its entrance, "finish" on the landing place, "level-end"
    // beyond it).
    std::string level_with(const std::string& prefabs, const std::string& sections)
    {
        return landing_level("frame-rate.tc", prefabs, sections);
    }
    // Flies the level without input at ms a frame until the run ends or a minute has passed.
    RunTally fly(const std::string& level, u32 ms)
    {
        enter();
        stage->start_mission(level.c_str(), true);
        EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
        for (u32 t = 0; stage->probe().run_phase() != MissionStage::RunPhase::Ended && t < 60000; t += ms)
            frame(ms);
        RunTally t = counter.tally;
        t.succeeded = stage->probe().run_phase() == MissionStage::RunPhase::Ended &&
                      stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded);
        return t;
    }

    PickupCounter counter;
};

// Pickups along a tile at the mount's height h: on the centre line, just inside the reach of the
// mount's body (0.6) and a pickup's sphere (1.25 or 1.5, a letter's 2) to either side and above,
// and one beyond it.
std::vector<std::pair<const char*, Vector3>> loot(f32 h, const char* key)
{
    return {{"PickupMaterial", Vector3(0, h, 3)},      {"FuelTiny", Vector3(1.7f, h, 7)},
            {"PickupMaterial", Vector3(-1.9f, h, 11)}, {"FuelSmall", Vector3(0.4f, h + 1.9f, 14)},
            {"PickupMaterial", Vector3(2.8f, h, 16)},  {key, Vector3(-1.5f, h - 1.6f, 18)}};
}

} // namespace

// Every loot tile's two materials, two fuels and letter within reach, never the material beyond
// it; then the finish. Before the mount's way was swept: 14, 14 and 7 at 16 and 33 ms, 9, 9 and
// 7 at 100 ms, 4, 4 and 3 at 160 ms.
TEST_P(MissionFrameRateTest, a_run_flown_without_input_picks_up_the_same_at_every_frame_time)
{
    const f32 h = 0.0f; // the flight's height over the fixture's tiles
    const std::string level = level_with(tile("loot-f", loot(h, "Key-F")) + tile("loot-x", loot(h, "Key-X")),
                                         section(60, "loot-f") + section(40, "loot-x"));
    EXPECT_EQ(fly(level, GetParam()), (RunTally{14, 14, 7, 0, true}));
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, MissionFrameRateTest, ::testing::Values(16u, 33u, 100u, 160u),
                         [](const ::testing::TestParamInfo<u32>& info) { return std::to_string(info.param) + "_ms"; });

using TutorialTokenTest = MissionFrameRateTest;

// The tutorial's token step, its texts taken as they come, on a level whose last tiles hold two
// tokens each just inside the reach of the mount's body (0.6) and a token's sphere (1.75) to
// either side: every token is flown through and the first three count towards the step's three,
// at 33 and at 160 ms a frame (before the mount's way was swept, 160 ms flew past some).
TEST_P(TutorialTokenTest, the_token_step_counts_the_tokens_flown_through)
{
    app->set_mode(vesk::GameMode::Tutorial);
    Common::current_profile().needs_tutorial = true;
    const std::string level =
        level_with(tile("tokens", {{"TokenPickup", Vector3(2.2f, 0, 5)}, {"TokenPickup", Vector3(-2.2f, 0, 15)}}),
                   section(200, "straight") + section(40, "tokens"));
    enter();
    stage->start_mission(level.c_str(), true);
    ASSERT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    const u32 ms = GetParam();
    u32 counted_in_step = 0;
    u32 before_step = 0;
    for (u32 t = 0; player_at().z < 300.0f && t < 60000; t += ms) {
        if (stage->probe().tutorial().tutorial_text_waiting(stage->probe().tutorial_input()))
            stage->key_down(' ');
        const i32 step = stage->probe().tutorial().step();
        frame(ms);
        if (step < 13)
            before_step = counter.tally.tokens;
        if (step == 13)
            counted_in_step = counter.tally.tokens - before_step;
    }
    EXPECT_EQ(before_step, 0u);          // none lies before the step
    EXPECT_EQ(counter.tally.tokens, 4u); // two tiles of two
    EXPECT_EQ(counted_in_step, 3u);
    EXPECT_GT(stage->probe().tutorial().step(), 13);
    EXPECT_EQ(stage->probe().tutorial().counter(), 3u);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, TutorialTokenTest, ::testing::Values(33u, 160u),
                         [](const ::testing::TestParamInfo<u32>& info) { return std::to_string(info.param) + "_ms"; });

} // namespace tarnel::test
