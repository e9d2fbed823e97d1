// The real game against hostile console lines and a hostile data folder, through its standard
// input: precompiled chunks, the debug hook, a backtracking pattern, a line that spawns without
// end and exit codes out of range each end in a message, and the game answers the next line;
// a FIFO in place of the store's file does not hold up the start.
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace {

namespace fs = std::filesystem;
using tarnel::test::ConsoleGame;
using tarnel::test::read_text;

// A console line and what the log says after it.
struct ConsoleCase {
    const char* line;
    const char* answer;
};

TEST(ConsoleSafety, hostile_lines_end_in_messages_and_the_game_answers_the_next)
{
    // The store's file and the debug windows' layout are FIFOs: opening one for reading would wait
    // for a writer for good.
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=33"}, "", [](const fs::path& dir) {
        fs::create_directories(dir / "data" / "hollow-skyline");
        ASSERT_EQ(mkfifo((dir / "data" / "hollow-skyline" / "store.tc").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo((dir / "data" / "hollow-skyline" / "imgui.ini").c_str(), 0600), 0);
    });
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    const fs::path data = game.dir / "data" / "hollow-skyline";
    EXPECT_TRUE(fs::is_regular_file(data / "store.tc"));
    bool fifo_kept = false;
    for (const auto& e : fs::directory_iterator(data))
        fifo_kept = fifo_kept || (e.path().filename().string().rfind("store.tc.bad-", 0) == 0 && fs::is_fifo(e.path()));
    EXPECT_TRUE(fifo_kept);

    const ConsoleCase cases[] = {
        // Precompiled chunks: the runtime does not check them, one crafted chunk crashes it.
        {"!Note(\"console\", \"load: %s\", tostring(select(2, load(string.dump(function() return 1 end)))))\n",
         "load: attempt to load a binary chunk (mode is 't')"},
        {"!Note(\"console\", \"loadstring: %s\", tostring(select(2, loadstring(string.dump(function() end)))))\n",
         "loadstring: attempt to load a binary chunk (mode is 't')"},
        {"!local f = io.open(\"chunk.bin\", \"wb\") f:write(string.dump(function() return 3 end)) f:close()"
         " Note(\"console\", \"loadfile: %s\", tostring(select(2, loadfile(\"chunk.bin\"))))\n",
         "loadfile: attempt to load a binary chunk (mode is 't')"},
        {"!Note(\"console\", \"dofile: %s\", tostring(select(2, pcall(dofile, \"chunk.bin\"))))\n",
         "dofile: attempt to load a binary chunk (mode is 't')"},
        // The budget's hook cannot be taken away; the endless loop after it is stopped.
        {"!debug.sethook()\n", "attempt to call field 'sethook' (a nil value)"},
        {"!while true do end\n", "console script stopped after"},
        // Work inside native functions: a backtracking search, and a line that spawns without end.
        {"!string.find(string.rep(\"a\", 60), string.rep(\"a-\", 30) .. \"b\")\n",
         "could search the 60-byte text too long for a console line"},
        {"!for i = 1, 2000 do SceneSpawnCommand(\"emitter\", (i % 40) * 20 - 400, 30, 200 + math.floor(i / 40) * 20, 0) end\n",
         "ms of frame time"},
    };
    size_t from = 0;
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(game.send(c.line));
        const size_t at = game.wait_for(c.answer, from);
        ASSERT_NE(at, std::string::npos) << game.log().substr(from);
        from = at + 1;
    }
    ASSERT_TRUE(game.send("!Note(\"console\", \"still answering\")\n"));
    ASSERT_NE(game.wait_for("still answering", from), std::string::npos) << game.log().substr(from);
    // Past the entity limit a spawn is refused with one line a frame, never a report per try.
    const std::string log = game.log();
    EXPECT_EQ(log.find("*** Assert failure ***"), std::string::npos) << log.substr(from);
    ASSERT_TRUE(game.send("!os.exit(0)\n"));
    EXPECT_EQ(game.wait_exit(120), 0) << game.output();
}

TEST(ConsoleSafety, an_exit_code_outside_0_to_255_exits_with_255_and_says_so)
{
    ConsoleGame game({"--test_scene", "--fixed_frame_ms=33"});
    ASSERT_NE(game.wait_for("entering main loop"), std::string::npos) << game.output();
    ASSERT_TRUE(game.send("!os.exit(2^40)\n"));
    EXPECT_EQ(game.wait_exit(120), 255) << game.output();
    EXPECT_NE(game.log().find("os.exit(1099511627776): an exit code is 0..255, exiting with 255"), std::string::npos)
        << game.log();
}

} // namespace
