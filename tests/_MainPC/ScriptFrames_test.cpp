// The game's frame runs the script environment: a script thread started from the console
// resumes once a frame, one that waits sleeps through the frames' time, and one that never
// yields is stopped by the console's budget.
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

using tarnel::test::ConsoleGame;

TEST(ScriptFrames, a_thread_started_from_the_console_resumes_every_frame)
{
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=33"});
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    // The counter notes its tenth resume; the sleeper wakes after 0.33 s of frame time (ten
    // fixed frames) and notes how many frames the counter had seen by then.
    ASSERT_TRUE(game.send("!frames = 0 "
                          "function count_frames( id ) while true do frames = frames + 1 "
                          "if frames == 10 then Note('console', 'counted %i frames', frames) end "
                          "coroutine.yield() end end "
                          "function sleeper( id ) ScriptThread.WaitFor(id, 0.32) coroutine.yield() "
                          "Note('console', 'slept through %i frames', frames) end "
                          "ScriptThread.Create('count_frames') ScriptThread.Create('sleeper')\n"));
    ASSERT_NE(game.wait_for("counted 10 frames"), std::string::npos) << game.log();
    // Both start in the same frame: the sleeper's first resume is the counter's first; ten more
    // frames of 33 ms pass 0.32 s, and the counter runs before it in each.
    ASSERT_NE(game.wait_for("slept through 11 frames"), std::string::npos) << game.log();

    // A thread the console starts keeps the console's budget: an endless one is stopped in its
    // first frame and the game answers the next line.
    ASSERT_TRUE(game.send("!function endless( id ) while true do end end ScriptThread.Create('endless')\n"));
    const size_t stopped = game.wait_for("console script stopped after");
    ASSERT_NE(stopped, std::string::npos) << game.log();
    ASSERT_TRUE(game.send("!Note('console', 'still answering')\n"));
    EXPECT_NE(game.wait_for("still answering", stopped), std::string::npos) << game.log();
}

} // namespace
