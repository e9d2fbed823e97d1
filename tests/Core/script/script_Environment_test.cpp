// The script environment: life-cycle guards, the refusal before initialise, error reports,
// the chunk listing and bound functions.
#include "ScriptTestSupport.h"

#include "Core/da/da_Tree.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/script/script_Library.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Runs before any environment exists in this program: the refusals come first.
TEST(ScriptEnvBeforeInit, refuses_script_text_and_uninitialise)
{
    open_recorded_log();
    ScriptEnv& env = ScriptEnv::instance();
    ASSERT_FALSE(env.initialized());
    EXPECT_FALSE(env.exec_expression("x = 1", "test", 0));
    EXPECT_EQ(env.load_module("a.lua", true), 0.0f);
    EXPECT_EQ(count_lines('E', "ScriptEnv", "not initialized, ignoring ScriptEnv::exec_expression\n"), 1);
    EXPECT_EQ(count_lines('E', "ScriptEnv", "not initialized, ignoring ScriptEnv::load_module\n"), 1);
    EXPECT_TRUE(env.uninitialize());
    EXPECT_EQ(count_lines('W', "ScriptEnv", "not initialized, ignoring uninitializing\n"), 1);
    EXPECT_EQ(env.module_count(), 0u);
}

TEST(ScriptEnvConfig, reads_its_node_and_refuses_a_negative_memory_size)
{
    open_recorded_log();
    ScriptEnv& env = ScriptEnv::instance();
    env.set_flags(ScriptEnv::FlagDump);
    da::Tree tree;
    tree.create_root();
    tree.add_attribute(tree.root_id(), "mem_size")->set_number(-1.0f);
    tree.add_attribute(tree.root_id(), "script_autoreload_interval")->set_number(2.5f);
    ASSERT_TRUE(env.initialize(tree.root()));
    EXPECT_EQ(count_lines('E', "ScriptEnv", "invalid mem_size specified (-1024)\n"), 1);
    EXPECT_EQ(count_lines('i', "ScriptEnv", "using std-alloc\n"), 1);
    // A node without dump_all_scripts clears the flag set before.
    EXPECT_EQ(env.flags(), 0u);
    EXPECT_FLOAT_EQ(env.reload_interval_ms(), 2500.0f);

    RecordingOutput::clear();
    EXPECT_TRUE(env.initialize(nullptr));
    EXPECT_EQ(count_lines('W', "ScriptEnv", "already initialized, ignoring\n"), 1);
    EXPECT_EQ(count_lines('i', "ScriptEnv", "using std-alloc\n"), 0);
    EXPECT_TRUE(env.uninitialize());
    EXPECT_EQ(count_lines('i', "ScriptEnv", "uninitialized\n"), 1);
    EXPECT_EQ(env.context(), nullptr);
}

TEST(ScriptEnvConfig, a_memory_size_puts_all_lua_memory_in_one_space)
{
    open_recorded_log();
    ScriptEnv& env = ScriptEnv::instance();
    da::Tree tree;
    tree.create_root();
    tree.add_attribute(tree.root_id(), "mem_size")->set_number(2048.0f);
    ASSERT_TRUE(env.initialize(tree.root()));
    EXPECT_EQ(count_lines('i', "ScriptEnv", "using space-alloc\n"), 1);
    EXPECT_NE(printed_text().find("LuaMem usage = "), std::string::npos);
    EXPECT_TRUE(env.exec_expression("t = {} for i = 1, 1000 do t[i] = i end", "test", 0));
    EXPECT_TRUE(env.uninitialize());
}

// A memory space too small for Lua's libraries, its bootstrap or the shadow tables is refused
// with a line saying so, never a crash; a later initialise starts afresh.
struct MemorySpaceRow {
    float kilobytes;
    bool starts;
    const char* refusal; // the start of the refusal line, when refused
};

class ScriptEnvMemorySpace : public ::testing::TestWithParam<MemorySpaceRow> {};

TEST_P(ScriptEnvMemorySpace, a_space_too_small_is_refused_with_a_line)
{
    const MemorySpaceRow& row = GetParam();
    open_recorded_log();
    AssertRecorder asserts;
    ScriptEnv& env = ScriptEnv::instance();
    const u32 allocators = mem::allocator_count();
    da::Tree tree;
    tree.create_root();
    tree.add_attribute(tree.root_id(), "mem_size")->set_number(row.kilobytes);
    EXPECT_EQ(env.initialize(tree.root()), row.starts);
    EXPECT_EQ(env.initialized(), row.starts);
    EXPECT_FALSE(env.initializing());
    EXPECT_FALSE(asserts.saw("Out of memory in ScriptEnv"));
    EXPECT_EQ(count_lines('E', "ScriptEnv", "out of memory, the program will crash now\n"), 0);
    if (row.starts) {
        EXPECT_TRUE(env.exec_expression("t = {} for i = 1, 100 do t[i] = i end", "test", 0));
        EXPECT_TRUE(env.uninitialize());
    } else {
        std::string refusals;
        for (const LogLine& l : RecordingOutput::of_level('E'))
            if (l.channel == "ScriptEnv")
                refusals += l.text;
        EXPECT_NE(refusals.find(row.refusal), std::string::npos) << refusals;
        EXPECT_NE(refusals.find("), not initialized\n"), std::string::npos) << refusals;
        EXPECT_EQ(env.context(), nullptr);
        EXPECT_EQ(env.allocator(), nullptr);
        EXPECT_EQ(mem::allocator_count(), allocators);
        RecordingOutput::clear();
        EXPECT_FALSE(env.exec_expression("x = 1", "test", 0));
        EXPECT_EQ(count_lines('E', "ScriptEnv", "not initialized, ignoring ScriptEnv::exec_expression\n"), 1);
    }
    // Whatever happened, the environment starts again and runs script.
    ASSERT_TRUE(env.initialize(nullptr));
    EXPECT_TRUE(env.exec_expression("y = 2", "test", 0));
    EXPECT_TRUE(env.uninitialize());
    EXPECT_EQ(mem::allocator_count(), allocators);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScriptEnvMemorySpace,
    ::testing::Values(MemorySpaceRow{8.0f, false, "can't set up Lua in a LuaMem space of 8'192 bytes ("},
                      MemorySpaceRow{16.0f, false, "can't set up Lua in a LuaMem space of 16'384 bytes ("},
                      MemorySpaceRow{48.0f, false, "can't set up Lua in a LuaMem space of 49'152 bytes ("},
                      MemorySpaceRow{64.0f, false, "can't set up Lua in a LuaMem space of 65'536 bytes ("},
                      MemorySpaceRow{128.0f, true, nullptr}));

// Every size from too small to enough, a KiB apart: each is refused with its line or gives the
// whole environment, never one that lacks part of its bootstrap.
TEST(ScriptEnvConfig, every_memory_space_is_refused_or_gives_the_whole_environment)
{
    open_recorded_log();
    AssertRecorder asserts;
    ScriptEnv& env = ScriptEnv::instance();
    u32 refused = 0, started = 0;
    for (float kilobytes = 8.0f; kilobytes <= 160.0f; kilobytes += 1.0f) {
        da::Tree tree;
        tree.create_root();
        tree.add_attribute(tree.root_id(), "mem_size")->set_number(kilobytes);
        RecordingOutput::clear();
        asserts.reset();
        if (!env.initialize(tree.root())) {
            ++refused;
            EXPECT_FALSE(asserts.saw("Out of memory in ScriptEnv")) << kilobytes << " KiB";
            EXPECT_EQ(env.context(), nullptr) << kilobytes << " KiB";
            EXPECT_EQ(count_lines('E', "ScriptEnv", "out of memory, the program will crash now\n"), 0)
                << kilobytes << " KiB";
            bool said = false;
            for (const LogLine& l : RecordingOutput::of_level('E'))
                said = said || (l.channel == "ScriptEnv" && l.text.find("can't set up Lua in a LuaMem space of ") == 0);
            EXPECT_TRUE(said) << kilobytes << " KiB";
            continue;
        }
        ++started;
        // Read through the stack alone: a space just large enough has no room for a chunk.
        lua_State* L = env.context();
        const auto type_of = [L](const char* global, const char* field) {
            lua_getglobal(L, global);
            if (field != nullptr && lua_istable(L, -1))
                lua_getfield(L, -1, field);
            const int type = lua_type(L, -1);
            lua_settop(L, 0);
            return type;
        };
        for (const char* name : {"InvalidIndex", "InvalidHash"})
            EXPECT_EQ(type_of(name, nullptr), LUA_TNUMBER) << name << ", " << kilobytes << " KiB";
        for (const char* name : {"Vector3f", "Color4f", "CurTime", "IsNullPtr", "Log"})
            EXPECT_EQ(type_of(name, nullptr), LUA_TFUNCTION) << name << ", " << kilobytes << " KiB";
        EXPECT_EQ(type_of("TerminateCoroutine", nullptr), LUA_TTABLE) << kilobytes << " KiB";
        EXPECT_EQ(type_of("ScriptThread", "Create"), LUA_TFUNCTION) << kilobytes << " KiB";
        EXPECT_TRUE(env.uninitialize());
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(started, 0u);
}

class ScriptEnvTest : public ScriptTest {};

TEST_F(ScriptEnvTest, reports_errors_by_mode)
{
    // Console mode: the compile error is printed raw, without a channel.
    EXPECT_FALSE(env().exec_expression("x = = 1", "console", ScriptEnv::FlagConsole));
    EXPECT_EQ(RecordingOutput::of_level('E').size(), 0u);
    EXPECT_NE(printed().find("error pre-compiling expression (syntax error during pre-compilation)\n"),
              std::string::npos);

    // A run-time error names its chunk and is followed by the call stack with locals.
    RecordingOutput::clear();
    EXPECT_FALSE(run("function boom() local depth = 7 error('bad') end boom()"));
    EXPECT_EQ(
        count_lines('E', "ScriptEnv", "error executing expression (runtime error)\n  at [string \"test\"]:1: bad"), 1);
    EXPECT_NE(printed().find("    depth = 7.000000\n"), std::string::npos);

    // The state stays usable.
    EXPECT_TRUE(run("after = 1"));
    EXPECT_EQ(number("after"), 1.0);
}

TEST_F(ScriptEnvTest, dump_flag_lists_the_chunk_with_numbered_lines)
{
    env().set_flags(ScriptEnv::FlagDump);
    EXPECT_TRUE(env().exec_expression("a = 1\n\nb = 2", "three", 0));
    const std::string out = printed();
    EXPECT_NE(out.find("lua| \"three\" expression:\n"), std::string::npos);
    EXPECT_NE(out.find("001|a = 1\n002|b = 2\n"), std::string::npos);
    EXPECT_EQ(out.find("003|"), std::string::npos);
}

TEST_F(ScriptEnvTest, binds_functions_once_and_rebinds_replaced_ones)
{
    ASSERT_TRUE(run("function f() return 1 end T = { g = function() end, n = 3 }"));
    const i32 f = env().function_index("f", nullptr);
    ASSERT_GE(f, 0);
    EXPECT_EQ(env().function_index("f", ""), f);
    EXPECT_EQ(env().function_index("f", "GLOBAL"), f);
    const i32 g = env().function_index("g", "T");
    ASSERT_GE(g, 0);
    EXPECT_NE(g, f);

    // Missing table, a field that is no function, an unknown global: -1 and the list unchanged.
    const u32 count = env().function_count();
    EXPECT_EQ(env().function_index("f", "Missing"), -1);
    EXPECT_EQ(count_lines('E', "ScriptEnv", "table \"Missing\" doesn't exist, aborting func \"f\" registration\n"), 1);
    EXPECT_EQ(env().function_index("n", "T"), -1);
    EXPECT_EQ(count_lines('E', "ScriptEnv", "T.n is not function, aborting func registration\n"), 1);
    EXPECT_EQ(env().function_index("nothing", nullptr), -1);
    EXPECT_EQ(count_lines('E', "ScriptEnv", "can't register unknown function \"nothing\" (table \"GLOBAL\")\n"), 1);
    EXPECT_EQ(env().function_count(), count);
    EXPECT_EQ(lua_gettop(L()), 0);

    // A replaced function is called after rebind_functions, the old one before.
    ASSERT_TRUE(run("function f() return 2 end"));
    auto call_f = [&] {
        lua_rawgeti(L(), LUA_REGISTRYINDEX, env().function_info(u32(f))->registry_index);
        lua_call(L(), 0, 1);
        const double v = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return v;
    };
    EXPECT_EQ(call_f(), 1.0);
    env().rebind_functions();
    EXPECT_EQ(call_f(), 2.0);
}

TEST_F(ScriptEnvTest, a_pop_of_the_wrong_type_answers_empty_text_or_zero)
{
    ScriptStack stack(L());
    char text[16];
    lua_pushnil(L());
    EXPECT_STREQ(stack.pop_string(text, sizeof(text)), "");
    lua_newtable(L());
    EXPECT_STREQ(stack.pop_string(text, sizeof(text)), "");
    EXPECT_STREQ(stack.pop_string(text, sizeof(text)), ""); // empty stack
    lua_pushstring(L(), "x");
    EXPECT_EQ(stack.pop_uint(), 0u);
    EXPECT_EQ(stack.pop_float(), 0.0f);
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(count_lines('E', "ScriptStack", "expected string value (nil)\n"), 1);
    EXPECT_EQ(count_lines('E', "ScriptStack", "expected string value (table)\n"), 1);
    EXPECT_EQ(count_lines('E', "ScriptStack", "expected numeric value (string)\n"), 1);

    // ScriptEnv.load_module(nil) opens no path.
    RecordingOutput::clear();
    EXPECT_TRUE(run("ScriptEnv.load_module(nil)"));
    EXPECT_EQ(count_lines('E', "ScriptEnv", "can't open \"\", aborting script execution\n"), 1);
}

TEST_F(ScriptEnvTest, threads_are_anchored_until_released)
{
    lua_State* t = env().new_thread();
    ASSERT_NE(t, nullptr);
    char name[32];
    std::snprintf(name, sizeof(name), "%p", (void*)t);
    EXPECT_FALSE(is_nil(name));
    env().release_thread(t);
    EXPECT_TRUE(is_nil(name));
}

} // namespace

// A console line that never ends on its own is stopped by the instruction budget, also when it
// catches the error, loops in a tail call or runs in a coroutine; the state stays usable and
// the next line runs.
TEST_F(ScriptEnvTest, console_scripts_are_stopped_after_their_instruction_budget)
{
    env().set_console_budget(200000);
    const char* const endless[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "local function f() return f() end f()",
        "coroutine.wrap(function() while true do end end)()",
        "while true do xpcall(function() while true do end end, print) end",
    };
    for (const char* text : endless) {
        RecordingOutput::clear();
        EXPECT_FALSE(env().exec_expression(text, "console", ScriptEnv::FlagConsole)) << text;
        EXPECT_EQ(count_lines('E', "ScriptEnv", "console script stopped after "), 1) << text;
        EXPECT_TRUE(env().exec_expression("after = (after or 0) + 1", "console", ScriptEnv::FlagConsole));
    }
    EXPECT_EQ(number("after"), 5.0);
    // Work within the budget runs, and scripts outside the console have none.
    EXPECT_TRUE(env().exec_expression("n = 0 for i = 1, 10000 do n = n + i end", "console", ScriptEnv::FlagConsole));
    EXPECT_EQ(number("n"), 50005000.0);
    EXPECT_TRUE(run("m = 0 for i = 1, 1000000 do m = m + 1 end"));
    EXPECT_EQ(number("m"), 1000000.0);
    env().set_console_budget(ScriptEnv::DefaultConsoleBudget);
}

// os.exit never ends the process on the spot: without an owner's exit function it is an error,
// with one it hands that function the code.
namespace {
int g_exit_code = -1;
void record_exit(int code)
{
    g_exit_code = code;
}
} // namespace

TEST_F(ScriptEnvTest, os_exit_goes_through_the_owners_exit_function)
{
    ScriptEnv::set_exit_function(nullptr);
    EXPECT_FALSE(run("os.exit(7)"));
    EXPECT_EQ(count_lines('E', "ScriptEnv", "os.exit is not available here"), 1);
    ScriptEnv::set_exit_function(record_exit);
    EXPECT_TRUE(run("os.exit(7) reached = 1"));
    EXPECT_EQ(g_exit_code, 7);
    EXPECT_EQ(number("reached"), 1.0);
    EXPECT_TRUE(run("os.exit(false)"));
    EXPECT_EQ(g_exit_code, 1);
    // A process ends with 0..255: any other code ends it with 255, and says so.
    const struct {
        const char* code;
        int exits;
    } codes[] = {{"2^40", 255}, {"-1", 255}, {"256", 255}, {"1.5", 255}, {"0/0", 255}, {"255", 255}, {"0", 0}};
    for (const auto& c : codes) {
        RecordingOutput::clear();
        g_exit_code = -1;
        EXPECT_TRUE(run((std::string("os.exit(") + c.code + ")").c_str())) << c.code;
        EXPECT_EQ(g_exit_code, c.exits) << c.code;
        const bool outside = std::string(c.code) != "255" && std::string(c.code) != "0";
        EXPECT_EQ(count_lines('W', "ScriptEnv", "an exit code is 0..255, exiting with 255"), outside ? 1 : 0) << c.code;
    }
    ScriptEnv::set_exit_function(nullptr);
}

// What a console line cannot reach: precompiled chunks (the runtime does not check them), the
// budget's hook, what waits on standard input or another program, native libraries. Text chunks
// still load.
TEST_F(ScriptEnvTest, console_lines_load_text_only_and_cannot_reach_the_hook)
{
    const struct {
        const char* line;
        const char* says; // in the error of the line, or in the text of "why"
    } cases[] = {
        {"why = select(2, load(string.dump(function() return 1 end)))", "attempt to load a binary chunk"},
        {"why = select(2, load(string.dump(function() return 1 end), 'x', 'b'))", "attempt to load a binary chunk"},
        {"why = select(2, loadstring(string.dump(function() return 1 end)))", "attempt to load a binary chunk"},
        {"why = select(2, pcall(loadfile))", "loadfile' (string expected, got no value)"},
        {"why = select(2, pcall(dofile))", "dofile' (string expected, got no value)"},
        {"why = tostring(debug.sethook)", "nil"},
        {"why = tostring(debug.debug)", "nil"},
        {"why = tostring(os.execute) .. tostring(io.popen) .. tostring(io.read)", "nilnilnil"},
        {"why = tostring(package.loadlib) .. tostring(package.searchers[2])", "nilnil"},
        {"why = tostring(load('return 40 + 2')())", "42"},
        {"why = tostring(loadstring('return 7')())", "7"},
    };
    for (const auto& c : cases) {
        RecordingOutput::clear();
        EXPECT_TRUE(env().exec_expression(c.line, "console", ScriptEnv::FlagConsole)) << c.line;
        EXPECT_NE(text_of("why").find(c.says), std::string::npos) << c.line << ": " << text_of("why");
    }
    // A debug library call that would take the budget away is an error of the line.
    EXPECT_FALSE(env().exec_expression("debug.sethook()", "console", ScriptEnv::FlagConsole));
    EXPECT_TRUE(env().exec_expression("after = 1", "console", ScriptEnv::FlagConsole));
}

// Work inside native functions is no instruction of the budget: it counts as time, and a line
// that takes longer than the console's time is stopped; so is a search that backtracks for that
// long; a huge block is Lua's memory error, not a crash.
TEST_F(ScriptEnvTest, console_lines_are_stopped_by_the_time_their_natives_take)
{
    env().set_console_time_limit(20.0f);
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"for i = 1, 100000 do local s = string.rep('x', 2^20) end",
         "ms of frame time (a console line may take 20 ms)"},
        {"string.find(string.rep('a', 60), string.rep('a-', 30) .. 'b')",
         "pattern search over the 60-byte text stopped after"},
        {"for w in string.gmatch(string.rep('a', 5000), '(.-)(.-)b') do end",
         "pattern search over the 5000-byte text stopped"},
        {"s = string.rep('x', 2^30)", "not enough memory"},
    };
    for (const auto& c : cases) {
        RecordingOutput::clear();
        EXPECT_FALSE(env().exec_expression(c.line, "console", ScriptEnv::FlagConsole)) << c.line;
        EXPECT_EQ(count_lines('E', "ScriptEnv", c.says), 1) << c.line;
        EXPECT_TRUE(env().exec_expression("after = 1", "console", ScriptEnv::FlagConsole));
    }
    // Searches that cannot take long run as ever, a plain one over any text too.
    EXPECT_TRUE(env().exec_expression("k, v = string.match('key=value', '(%w+)=(%w+)')"
                                      " p = string.find(string.rep('a', 100000) .. 'b', 'a-b', 1, true)"
                                      " q = string.find(string.rep('a', 1000) .. 'b', '^a*b')",
                                      "console", ScriptEnv::FlagConsole));
    EXPECT_EQ(text_of("v"), "value");
    EXPECT_TRUE(is_nil("p"));
    EXPECT_EQ(number("q"), 1.0);
    env().set_console_time_limit(ScriptEnv::DefaultConsoleTimeMs);
}

// Every unit of work a console line causes is charged to its budget: a message handler, a set or
// a frontier as long as the text, a plain search, the collector's work over many live tables, a
// sort; each line ends within the console's time (the budget's own clock, well under 2 s of the
// process's CPU time) and the next line runs. A line's memory is capped: past the cap the line
// gets Lua's memory error, also across lines that keep what they made.
TEST_F(ScriptEnvTest, console_lines_are_charged_for_every_unit_of_their_work)
{
    struct Case {
        const char* line;
        const char* says; // in the line's error; nullptr: the line runs to its end
    };
    const auto run_cases = [](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            RecordingOutput::clear();
            const std::clock_t start = std::clock();
            EXPECT_EQ(env().exec_expression(c.line, "console", ScriptEnv::FlagConsole), c.says == nullptr) << c.line;
            EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 2.0) << c.line;
            if (c.says != nullptr) {
                EXPECT_EQ(count_lines('E', "ScriptEnv", c.says), 1) << c.line;
            }
            EXPECT_TRUE(env().exec_expression("after = 1", "console", ScriptEnv::FlagConsole)) << c.line;
        }
    };
    run_cases({
        {"xpcall(function() while true do end end, function() while true do end end)", "console script stopped after"},
        {"xpcall(error, function() while true do end end)", "console script stopped after"},
        {"while true do xpcall(function() while true do end end, function(m) return m end) end",
         "console script stopped after"},
        {"local t = setmetatable({}, {__eq = function() while true do end end})"
         " local u = setmetatable({}, getmetatable(t)) local x = t == u",
         "console script stopped after"},
        {"local t = {} for i = 1, 90 do t = setmetatable({}, {__index = t}) end while true do local x = t.x end",
         "console script stopped after"},
        {"string.find(string.rep('b', 100), '[' .. string.rep('a', 2^22) .. ']+$')",
         "pattern search over the 100-byte text"},
        {"string.find(string.rep('b', 100), '%f[' .. string.rep('a', 2^22) .. ']')",
         "pattern search over the 100-byte text"},
        {"found = string.find(string.rep('a', 2^21), string.rep('a', 2^20) .. 'b', 1, true)", nullptr},
        {"local t = {} for i = 1, 5e5 do t[i] = {} end for i = 1, 1e8 do local s = {} end",
         "console script stopped after"},
        {"local t = {} for i = 1, 5e5 do t[i] = {} end while true do collectgarbage() end",
         "console script stopped after"},
        {"local t = {} for i = 1, 2e6 do t[i] = -i end table.sort(t) table.sort(t)", "console script stopped after"},
        {"collectgarbage('setstepmul', 1e9)", "is not for a console line"},
        {"collectgarbage('stop')", "is not for a console line"},
    });
    // The memory cases with time to spare: a busy machine must not stop them by the clock first.
    env().set_console_time_limit(20000.0f);
    run_cases({
        {"local t, b = {}, string.rep('x', 4096) for i = 1, 2e6 do t[i] = {b .. i} end", "not enough memory"},
        {"big = string.rep('x', 2^30)", "not enough memory"},
        {"kept = {} for i = 1, 10 do kept[i] = string.rep(string.rep('x', 1000), 6e4) end", "not enough memory"},
        {"kept2 = string.rep(string.rep('y', 1000), 6e4)", "not enough memory"},
    });
    env().set_console_time_limit(ScriptEnv::DefaultConsoleTimeMs);
    EXPECT_TRUE(is_nil("found"));
    EXPECT_TRUE(run("kept = nil kept2 = nil collectgarbage()"));
    // Outside the console the collector's settings are the scripts' own, and a message handler runs.
    EXPECT_TRUE(run("p = collectgarbage('setpause', 50)"
                    " r = select(2, xpcall(error, function(m) return 'handled ' .. m end, 'it'))"));
    EXPECT_EQ(number("p"), 50.0);
    EXPECT_EQ(text_of("r"), "handled it");
}

// A line that keeps all the memory a console line may take leaves the next lines room to start:
// a print, os.exit and freeing what it kept run, also after a second line that keeps what it
// can, which takes no more than a line's start of the room kept for it.
TEST_F(ScriptEnvTest, a_line_that_kept_all_its_memory_leaves_the_next_lines_running)
{
    // Time and instructions to spare: the memory runs out first.
    env().set_console_time_limit(20000.0f);
    env().set_console_budget(ScriptEnv::DefaultConsoleBudget * 10);
    ScriptEnv::set_exit_function(record_exit);
    const auto console = [](const char* line) {
        return env().exec_expression(line, "console", ScriptEnv::FlagConsole);
    };
    for (const char* fill : {"big = {} for i = 1, 1e9 do big[i] = {i} end",
                             "big = {} for i = 1, 1e9 do big[i] = string.rep('x', 1e5) .. i end"}) {
        SCOPED_TRACE(fill);
        RecordingOutput::clear();
        EXPECT_FALSE(console(fill));
        EXPECT_EQ(count_lines('E', "ScriptEnv", "not enough memory"), 1);
        const size_t kept = env().lua_bytes();
        EXPECT_GT(kept, ConsoleMemoryLimit / 2);
        EXPECT_FALSE(console("more = {} for i = 1, 1e9 do more[i] = {i} end"));
        EXPECT_LE(env().lua_bytes(), std::max(kept, ConsoleMemoryLimit - ConsoleLineReserve) + ConsoleLineStart);
        ::testing::internal::CaptureStdout();
        const bool printed = console("print('still here')");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still here\n");
        EXPECT_TRUE(printed);
        g_exit_code = -1;
        EXPECT_TRUE(console("os.exit(3)"));
        EXPECT_EQ(g_exit_code, 3);
        EXPECT_TRUE(console("big, more = nil, nil"));
        EXPECT_LT(env().lua_bytes(), size_t(8) << 20);
    }
    ScriptEnv::set_exit_function(nullptr);
    env().set_console_budget(ScriptEnv::DefaultConsoleBudget);
    env().set_console_time_limit(ScriptEnv::DefaultConsoleTimeMs);
}
