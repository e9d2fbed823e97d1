// The render interface's pools in the real game, offscreen in a small window: the test scene with
// a thousand crates more runs 64 fixed steps (and then two hundred enemies their 100)
// without a pool warning or an assertion, and content that asks for more per-draw buffers than
// the pool holds is warned about in the first frame that meets it and counted in the frames after
// (its draws skipped) while the game goes on answering its console.
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

namespace fs = std::filesystem;
using tarnel::test::ConsoleGame;
using tarnel::test::GameFolderCopy;
using tarnel::test::log_problems;
using tarnel::test::read_text;

// A windowed game at the smallest size the settings take, as the save in the game's data folder.
const char kSmallWindowSave[] = "vesk_SaveData\n{\n    version:n = 486\n    settings\n    {\n"
                                "        language:s = \"EN\"\n        need_language_select:b = false\n"
                                "        video\n        {\n            fullscreen:b = false\n"
                                "            window_width:n = 320\n            window_height:n = 200\n"
                                "        }\n    }\n}\n";

void small_window(const fs::path& dir)
{
    fs::create_directories(dir / "data" / "hollow-skyline");
    std::ofstream(dir / "data" / "hollow-skyline" / "savedata.tc") << kSmallWindowSave;
}

// Entities of one prototype in rows of `row` in front of the scene's camera, `apart` metres
// apart, at height y.
void spawn_grid(const ConsoleGame& game, const char* type, int count, int row, int apart, int y)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        char line[96];
        std::snprintf(line, sizeof(line), "g-spawn \"%s\" %d %d %d\n", type, (i % row) * apart - 48, y,
                      10 + (i / row) * apart);
        lines += line;
    }
    ASSERT_TRUE(game.send(lines));
}

// Crates spread over the ground, a few metres apart.
void spawn_crates(const ConsoleGame& game, int count)
{
    spawn_grid(game, "crate", count, 32, 3, 2);
}

// Asks the pool figures until the game answers at least frames after its first answer; the log
// position of that answer, npos when an answer did not come.
size_t run_frames(const ConsoleGame& game, size_t from, long frames)
{
    long first = -1;
    while (true) {
        if (!game.send("g-pool-stats\n"))
            return std::string::npos;
        const size_t at = game.wait_for("pools: ", from);
        if (at == std::string::npos)
            return at;
        const long frame = tarnel::test::log_line_frame(game.log(), at);
        if (frame < 0)
            return std::string::npos;
        if (first < 0)
            first = frame;
        else if (frame - first >= frames)
            return at;
        from = at + 1;
    }
}

// The game's folder again with the application configuration's per-draw pool set to the given
// size.
struct SmallPoolGame : GameFolderCopy {
    explicit SmallPoolGame(unsigned draw_pool)
        : GameFolderCopy([draw_pool](std::string& config) {
              const std::string key = "max_sampler_state_count";
              const size_t at = config.find(key);
              if (at != std::string::npos)
                  config.insert(at, "max_draw_const_buffer_count = " + std::to_string(draw_pool) + "\n        ");
              return at != std::string::npos;
          })
    {}
};

} // namespace

// A thousand crates more than the scene's own drawn for 64 fixed steps of 16 ms (a step and a
// draw each), then two hundred enemies for 100: no pool runs dry (no "can't alloc" line), no
// assertion and no other problem in the log, and the game still answers its console with every
// entity there. A pool that the crates' draws overfill runs dry in their first frame, one whose
// entries come back a few frames late within the first few; 64 steps (a second of game time)
// also see the crates fall their two metres and land.
TEST(Pools, a_thousand_crates_and_two_hundred_enemies_draw_without_a_pool_warning)
{
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=16"}, "", small_window);
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    const size_t from = game.log().size();
    spawn_crates(game, 1000);
    const size_t spawned = game.wait_for("spawned \"crate\" at -27 2 103", from);
    ASSERT_NE(spawned, std::string::npos) << game.log().substr(from);
    const size_t answered = run_frames(game, spawned, 64);
    ASSERT_NE(answered, std::string::npos) << game.output();
    EXPECT_EQ(game.log().compare(answered, 22, "pools: entities 1009, "), 0) << game.log().substr(answered, 40);
    // Then two hundred enemies on screen, as a mission's crowd (the entity pool holds 1,024).
    ASSERT_TRUE(game.send("g-kill-all\n"));
    const size_t killed = game.wait_for("killed every entity", answered);
    ASSERT_NE(killed, std::string::npos);
    spawn_grid(game, "Demon19G", 200, 20, 5, 12);
    const size_t crowd = game.wait_for("spawned \"Demon19G\" at 47 12 55", killed);
    ASSERT_NE(crowd, std::string::npos) << game.log().substr(killed);
    const size_t drawn = run_frames(game, crowd, 100);
    ASSERT_NE(drawn, std::string::npos) << game.output();
    EXPECT_GE(std::strtol(game.log().c_str() + drawn + 16, nullptr, 10), 200) << game.log().substr(drawn, 40);
    ASSERT_TRUE(game.send("!os.exit(0)\n"));
    EXPECT_EQ(game.wait_exit(120), 0) << game.output();

    const std::string log = game.log().substr(from);
    size_t crates = 0;
    for (size_t at = log.find("spawned \"crate\""); at != std::string::npos; at = log.find("spawned \"crate\"", at + 1))
        ++crates;
    EXPECT_EQ(crates, 1000u);
    EXPECT_NE(log.find("spawned \"Demon19G\" at -48 12 10"), std::string::npos);
    EXPECT_EQ(log.find("can't alloc"), std::string::npos);
    EXPECT_EQ(log.find("Assert"), std::string::npos);
    EXPECT_EQ(log_problems(log, true), "");
}

// Content that asks for more per-draw buffers than the pool holds (crates over a pool made
// small): no frame says the full pool twice, the first frame that meets it says it and the frames
// after it are counted (the log's count of a repeated line, told by the end of the run), the
// console is answered and no assertion stops anything.
TEST(Pools, content_beyond_the_pool_is_warned_about_once_then_counted_and_the_game_goes_on)
{
    const SmallPoolGame folder(512);
    ASSERT_TRUE(folder.configured);
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=33"}, "", small_window, folder.exe());
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    const size_t from = game.log().size();
    spawn_crates(game, 96);
    const size_t spawned = game.wait_for("spawned \"crate\" at 45 2 16", from);
    ASSERT_NE(spawned, std::string::npos) << game.log().substr(from);
    const size_t answered = run_frames(game, spawned, 8);
    ASSERT_NE(answered, std::string::npos) << game.output();
    ASSERT_TRUE(game.send("!os.exit(0)\n"));
    EXPECT_EQ(game.wait_exit(120), 0) << game.output();

    const std::string log = game.log();
    const std::string full = "can't alloc more than 512 DrawConstBuffers";
    std::map<long, int> per_frame;
    for (size_t at = log.find(full, from); at != std::string::npos; at = log.find(full, at + 1))
        ++per_frame[tarnel::test::log_line_frame(log, at)];
    const long first = tarnel::test::log_line_frame(log, spawned), last = tarnel::test::log_line_frame(log, answered);
    ASSERT_GE(last - first, 8);
    // The console's commands run between two frames' draws: the draws of the frame after the
    // spawns may fall under the spawns' own warning, from the next one on every frame meets it.
    for (const auto& [frame, count] : per_frame)
        EXPECT_EQ(count, 1) << "frame " << frame;
    ASSERT_FALSE(per_frame.empty());
    EXPECT_LE(per_frame.begin()->first, first + 2);
    long told = 0;
    const std::string repeated = full + " (repeated ";
    for (size_t at = log.find(full, from); at != std::string::npos; at = log.find(full, at + 1))
        told += log.compare(at, repeated.size(), repeated) == 0
                    ? std::strtol(log.c_str() + at + repeated.size(), nullptr, 10)
                    : 1;
    EXPECT_GE(told, last - first - 1) << log.substr(from);
    EXPECT_EQ(log.find("Assert", from), std::string::npos);
    // Nothing else went wrong: the full pool's line is the only warning.
    std::istringstream problems(log_problems(log.substr(from), true));
    std::string line;
    while (std::getline(problems, line))
        EXPECT_NE(line.find(full), std::string::npos) << line;
}
