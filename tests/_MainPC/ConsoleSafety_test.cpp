// The real game against hostile console lines and a hostile data folder, through its standard
// input: precompiled chunks, the debug library, finalizers, standard input, files outside the data
// folder, backtracking patterns, a line that spawns without end and exit codes out of range each
// end in a message, and the game answers the next line; linear searches over 1 MB texts run; a
// FIFO in place of the store's file does not hold up the start. Every unit of work a line causes
// is charged to its budget, its memory is capped, and each case's next line is answered within
// 2 s of the game's CPU time.
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    ASSERT_EQ(mkfifo((data / "pipe.fifo").c_str(), 0600), 0);
    fs::create_directories(game.dir / "outside");
    std::ofstream(game.dir / "outside" / "outside.txt") << "kept";
    fs::create_directory_symlink(game.dir / "outside", data / "linked");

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
        // The debug library reaches no upvalue (the guards have none either), local, registry,
        // metatable or hook.
        {"!local k = {} for n in pairs(debug) do k[#k + 1] = n end table.sort(k)"
         " Note('console', 'debug: %s', table.concat(k, ' '))\n",
         "debug: getinfo traceback"},
        {"!debug.getupvalue(load, 1)\n", "attempt to call field 'getupvalue' (a nil value)"},
        {"!debug.setupvalue(load, 2, 1e6)\n", "attempt to call field 'setupvalue' (a nil value)"},
        {"!Note('console', 'upvalues: %i %i %i %i', debug.getinfo(load, 'u').nups, debug.getinfo(string.find, 'u').nups,"
         " debug.getinfo(string.gsub, 'u').nups, debug.getinfo(setmetatable, 'u').nups)\n",
         "upvalues: 0 0 0 0"},
        {"!debug.sethook()\n", "attempt to call field 'sethook' (a nil value)"},
        {"!while true do end\n", "console script stopped after"},
        // Finalizers run with every hook off: none can be made, and a handle's metatable is out of reach.
        {"!setmetatable({}, {__gc = function() while true do end end}) collectgarbage()\n",
         "a metatable with __gc is refused here"},
        {"!local mt = {} local t = setmetatable({}, mt) mt.__gc = function() while true do end end t = nil"
         " collectgarbage() collectgarbage() Note('console', 'no finalizer ran')\n",
         "no finalizer ran"},
        {"!local f = io.open('handle.txt', 'w') Note('console', 'file metatable %s, __index %s, __gc %s',"
         " tostring(getmetatable(f)), tostring(f.__index), tostring(f.__gc)) f:close()\n",
         "file metatable false, __index nil, __gc nil"},
        // Metamethods, callbacks and coroutines a line starts run on its budget.
        {"!string.gsub('abc', '%w', function() while true do end end)\n", "console script stopped after"},
        {"!local t = setmetatable({}, {__index = function() while true do end end}) local x = t.x\n",
         "console script stopped after"},
        {"!coroutine.wrap(function() while true do end end)()\n", "console script stopped after"},
        // Standard input is the console's.
        {"!io.input():read()\n", "attempt to call field 'input' (a nil value)"},
        {"!Note('console', 'stdin: %s %s', tostring(io.stdin), tostring(select(2, loadfile('/dev/stdin'))))\n",
         "stdin: nil cannot open /dev/stdin: not a name inside the game's data folder"},
        // Files: names inside the data folder only, regular files only.
        {"!Note('console', 'open: %s', tostring(select(2, io.open('../escape.txt', 'w'))))\n",
         "open: ../escape.txt: not a name inside the game's data folder"},
        {"!Note('console', 'open: %s', tostring(select(2, io.open('/tmp/escape.txt', 'w'))))\n",
         "open: /tmp/escape.txt: not a name inside the game's data folder"},
        {"!Note('console', 'remove: %s', tostring(select(2, os.remove('../out.txt'))))\n",
         "remove: ../out.txt: not a name inside the game's data folder"},
        {"!Note('console', 'rename: %s', tostring(select(2, os.rename('../out.txt', 'taken.txt'))))\n",
         "rename: ../out.txt: not a name inside the game's data folder"},
        {"!Note('console', 'gone: %s %s %s', tostring(os.tmpname), tostring(io.tmpfile), tostring(io.output))\n",
         "gone: nil nil nil"},
        {"!Note('console', 'fifo: %s', tostring(select(2, io.open('pipe.fifo'))))\n",
         "fifo: pipe.fifo: not a regular file"},
        {"!local f = io.open('note.txt', 'w') f:write('kept') f:close() os.rename('note.txt', 'kept.txt')"
         " local g = io.open('kept.txt') Note('console', 'read back: %s', g:read('*a')) g:close()\n",
         "read back: kept"},
        // Linear searches over 1 MB texts run and give the library's answer.
        {"!local r, n = string.rep('ab cd ', 174763):gsub('%s+', '_') Note('console', 'gsub: %i %i', #r, n)\n",
         "gsub: 1048578 349526"},
        {"!local n = 0 for k, v in string.rep('key=value;', 104858):gmatch('(%w+)=(%w+)') do n = n + #k + #v end"
         " Note('console', 'gmatch: %i', n)\n",
         "gmatch: 838864"},
        {"!Note('console', 'find: %i %i', string.find(string.rep('a', 2^20) .. 'b', '%f[%a]%a+b'))\n",
         "find: 1 1048577"},
        // Searches that backtrack are stopped, and so is work inside other natives.
        {"!string.find(string.rep(\"a\", 60), string.rep(\"a-\", 30) .. \"b\")\n",
         "pattern search over the 60-byte text stopped after"},
        {"!string.match(string.rep('a', 30), string.rep('a*', 30) .. 'b')\n",
         "pattern search over the 30-byte text stopped after"},
        {"!for w in string.gmatch(string.rep('a', 5000), '(.-)(.-)b') do end\n",
         "pattern search over the 5000-byte text stopped after"},
        {"!for i = 1, 2000 do SceneSpawnCommand(\"emitter\", (i % 40) * 20 - 400, 30, 200 + math.floor(i / 40) * 20, 0) end\n",
         "ms of frame time"},
        // Every unit of work a line causes is charged: message handlers and metamethods (the
        // runtime runs a handler of the budget's own error with every hook off), sets and
        // frontiers by their length, plain searches by the bytes compared, the collector's work.
        {"!xpcall(function() while true do end end, function() while true do end end)\n",
         "console script stopped after"},
        {"!xpcall(error, function() while true do end end)\n", "console script stopped after"},
        {"!local t = setmetatable({}, {__lt = function() while true do end end}) local x = t < t\n",
         "console script stopped after"},
        {"!local t = {} for i = 1, 90 do t = setmetatable({}, {__index = t}) end while true do local x = t.x end\n",
         "console script stopped after"},
        {"!string.find(string.rep('b', 100), '[' .. string.rep('a', 2^22) .. ']+$')\n",
         "pattern search over the 100-byte text"},
        {"!string.find(string.rep('b', 100), '%f[' .. string.rep('a', 2^22) .. ']')\n",
         "pattern search over the 100-byte text"},
        {"!Note('console', 'plain: %s',"
         " tostring(string.find(string.rep('a', 2^21), string.rep('a', 2^20) .. 'b', 1, true)))\n",
         "plain: nil"},
        {"!local t = {} for i = 1, 5e5 do t[i] = {} end for i = 1, 1e8 do local s = {} end\n",
         "console script stopped after"},
        {"!local t = {} for i = 1, 5e5 do t[i] = {} end while true do collectgarbage() end\n",
         "console script stopped after"},
        {"!collectgarbage('setstepmul', 1e9)\n", "collectgarbage(\"setstepmul\") is not for a console line"},
        // A line's memory is capped: Lua's memory error, also for lines that keep what they made.
        {"!kept = {} for i = 1, 10 do kept[i] = string.rep(string.rep('x', 1000), 6e4) end\n",
         "(memory allocation error)\n  at not enough memory"},
        {"!kept2 = string.rep(string.rep('y', 1000), 6e4)\n", "(memory allocation error)\n  at not enough memory"},
        {"!kept, kept2 = nil, nil Note('console', 'let go')\n", "let go"},
        // A line that keeps all the memory it can still leaves the next lines room: they print,
        // let it go and (at the end) exit. The memory is taken one 8 MB text a line, each well within
        // the console's second also under the sanitizers on a loaded machine (three a line once
        // took 1.26 s there and were stopped by the clock instead of the cap), the last one to the cap.
        {"!big = {} big[1] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 1"},
        {"!big[2] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 2"},
        {"!big[3] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 3"},
        {"!big[4] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 4"},
        {"!big[5] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 5"},
        {"!big[6] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 6"},
        {"!big[7] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 7"},
        {"!big[8] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 8"},
        {"!big[9] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 9"},
        {"!big[10] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 10"},
        {"!big[11] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 11"},
        {"!big[12] = string.rep('x', 2^23) Note('console', 'big: %i', #big)\n", "big: 12"},
        {"!for i = 13, 1e9 do big[i] = string.rep('y', 2^16) end\n",
         "(memory allocation error)\n  at not enough memory"},
        {"!print('printed at the cap') big = nil Note('console', 'let the cap go')\n", "let the cap go"},
        // A linked folder inside the data folder is never written through.
        {"!Note('console', 'linked: %s', tostring(select(2, io.open('linked/escape.txt', 'w'))))\n",
         "linked: linked/escape.txt: a symbolic link inside the data folder: not followed"},
        {"!Note('console', 'linked remove: %s', tostring(select(2, os.remove('linked/outside.txt'))))\n",
         "linked remove: linked/outside.txt: a symbolic link inside the data folder: not followed"},
    };
    size_t from = 0;
    int answer = 0;
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The case and the next line go in one write, so that the game reads them in one turn:
        // the game's own CPU clock between the two is what the case took.
        const std::string next = "answer <" + std::to_string(++answer) + ">";
        ASSERT_TRUE(game.send(std::string("!case_clock = os.clock()\n") + c.line + "!Note('console', '" + next +
                              " after %i ms', math.floor((os.clock() - case_clock) * 1000))\n"));
        const size_t at = game.wait_for(c.answer, from);
        ASSERT_NE(at, std::string::npos) << game.log().substr(from);
        // The next line is answered within 2 s of the game's CPU time: nothing of the case still runs.
        from = game.wait_for(next, at);
        ASSERT_NE(from, std::string::npos) << game.log().substr(at);
        const long ms = std::strtol(game.log().c_str() + from + next.size() + 7, nullptr, 10);
        EXPECT_LT(ms, 2000) << game.log().substr(from, 80);
    }
    EXPECT_EQ(read_text(data / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(data / "note.txt"));
    EXPECT_TRUE(fs::exists(game.dir / "out.txt"));
    EXPECT_FALSE(fs::exists(game.dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(data / "taken.txt"));
    EXPECT_FALSE(fs::exists(game.dir / "outside" / "escape.txt"));
    EXPECT_EQ(read_text(game.dir / "outside" / "outside.txt"), "kept");
    // A handle left open is closed when the game ends.
    ASSERT_TRUE(
        game.send("!leak = io.open('leak.txt', 'w') leak:write('closed at exit') Note('console', 'left open')\n"));
    ASSERT_NE(game.wait_for("left open", from), std::string::npos) << game.log().substr(from);
    // Past the entity limit a spawn is refused with one line a frame, never a report per try.
    const std::string log = game.log();
    EXPECT_EQ(log.find("*** Assert failure ***"), std::string::npos) << log.substr(from);
    ASSERT_TRUE(game.send("!os.exit(0)\n"));
    EXPECT_EQ(game.wait_exit(120), 0) << game.output();
    EXPECT_EQ(read_text(data / "leak.txt"), "closed at exit");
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
