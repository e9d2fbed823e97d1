// Module files and the LuaScript resource.
#include "ScriptTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/script/script_LuaScript.h"

#include <chrono>
#include <filesystem>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// These tests write Lua files into a temporary directory, load them through the environment, and
// tell from globals whether and how often a file ran. load_module runs a file at each call, while
// ensure_module_loaded keeps a record, which the reload and line tests then depend on.
class ScriptModule : public ScriptTest {
protected:
    // A module that counts its runs in the global named by tag.
    std::string counting_module(const std::string& name, const char* tag)
    {
        const std::string path = dir / name;
        // With the tag "once" the file holds "once = (once or 0) + 1": the first run turns nil
        // into 1, and later runs add 1.
        write_bytes(path, std::string(tag) + " = (" + tag + " or 0) + 1\n");
        return path;
    }

    TempDir dir;
};

TEST_F(ScriptModule, a_module_of_64_kb_loads_and_one_byte_more_is_refused)
{
    // A Lua comment line padded to the exact size.
    auto padded = [&](const char* name, size_t size) {
        std::string text = "sized = " + std::to_string(size) + "\n--";
        // The text ends in an open "--" comment, so the x characters that fill it up to size are
        // no code. The size must exceed the short first line, or resize would cut the assignment.
        text.resize(size, 'x');
        const std::string path = dir / name;
        write_bytes(path, text);
        return path;
    };
    const std::string ok = padded("ok.lua", 65536);
    const std::string big = padded("big.lua", 65537);
    // This check would also pass for the 0 that a refused load returns, so the value of sized is
    // what proves that the text ran.
    EXPECT_GE(env().load_module(ok.c_str(), false), 0.0f);
    EXPECT_EQ(number("sized"), 65536.0);
    EXPECT_EQ(env().load_module(big.c_str(), false), 0.0f);
    // Still the value from ok.lua: the larger file was refused before its first line could run.
    EXPECT_EQ(number("sized"), 65536.0);
    EXPECT_EQ(count_lines('E', "ScriptEnv", ("module \"" + big + "\" is too large (>64Kb)\n").c_str()), 1);

    EXPECT_EQ(env().load_module((dir / "missing.lua").c_str(), false), 0.0f);
    // A count of one over the whole log also shows that the file refused for its size did not
    // print this message.
    EXPECT_EQ(count_lines('E', "ScriptEnv", "aborting script execution\n"), 1);
}

TEST_F(ScriptModule, ensure_runs_a_module_once_whatever_the_letter_case_or_separator)
{
    const std::string path = counting_module("Once.lua", "once");
    std::string upper = path;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string backslashed = path;
    // Only the separator before the file name changes. The path must contain a '/', or rfind has
    // no position to give.
    backslashed[backslashed.rfind('/')] = '\\';

    std::string calls;
    // The plain path has to come first: on a file system that tells letter case apart, the other
    // spellings name no existing file and work only because the module is already remembered. The
    // long brackets keep the backslash literal, where a quoted string would read "\O" as an
    // escape.
    for (const std::string& p : {path, upper, backslashed, path + "/"})
        calls += "ScriptEnv.ensure_module_loaded([[" + p + "]])\n";
    ASSERT_TRUE(run(calls.c_str()));
    EXPECT_EQ(number("once"), 1.0);
    ASSERT_EQ(env().module_count(), 1u);
    // The record keeps the bare file name with the letter case of the first call.
    EXPECT_STREQ(env().module_record(0)->name.c_str(), "Once.lua");
    // Modules loaded through load_module are not remembered.
    ASSERT_TRUE(run(("ScriptEnv.load_module('" + path + "')").c_str()));
    EXPECT_EQ(number("once"), 2.0);
    EXPECT_EQ(env().module_count(), 1u);
}

TEST_F(ScriptModule, a_newer_file_reloads_only_remembered_modules)
{
    const std::string kept = counting_module("Kept.lua", "kept");
    const std::string loose = counting_module("Loose.lua", "loose");
    ASSERT_TRUE(run(("ScriptEnv.ensure_module_loaded('" + kept + "') ScriptEnv.load_module('" + loose + "')").c_str()));
    ASSERT_TRUE(run("function probe() return 1 end"));
    ASSERT_GE(env().function_index("probe", nullptr), 0);

    env().reload_modules(); // unchanged files
    EXPECT_EQ(number("kept"), 1.0);

    // Thirty seconds ahead is clearly newer than the time noted at load, even where file times are
    // coarse, and the test need not wait.
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(30);
    std::filesystem::last_write_time(kept, later);
    std::filesystem::last_write_time(loose, later);
    RecordingOutput::clear();
    env().reload_modules();
    EXPECT_EQ(number("kept"), 2.0);
    EXPECT_EQ(number("loose"), 1.0);
    std::string lower = kept;
    // The reload message gives the path in lower case, so the expected text is folded in the same
    // way.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(count_lines('i', "ScriptEnv", ("re-loaded \"" + lower + "\"\n").c_str()), 1);
    // The new time is kept: the next interval loads nothing.
    env().reload_modules();
    EXPECT_EQ(number("kept"), 2.0);
}

TEST_F(ScriptModule, debugging_keeps_the_lines_of_remembered_modules)
{
    env().set_debug_enabled(true);
    const std::string path = dir / "Lines.lua";
    // The text has CR LF line ends, an empty third line and no line end after the fourth, so four
    // starts are expected, and the CR must not show up in the lines.
    write_bytes(path, "a = 1\r\nb = 2\r\n\r\nc = \"q\"");
    ASSERT_TRUE(run(("ScriptEnv.ensure_module_loaded('" + path + "')").c_str()));
    ASSERT_EQ(env().module_count(), 1u);
    const ScriptModuleRecord* m = env().module_record(0);
    ASSERT_EQ(m->line_starts.count(), 4u);
    EXPECT_STREQ(m->line_starts[1], "b = 2");
    EXPECT_STREQ(m->line_starts[2], "");
    // The reply numbers lines from 1 although file_id counts from 0, and the quotes inside the
    // text are escaped for JSON.
    EXPECT_EQ(request("script-env/script-code", "file_id=0"),
              "{ \"script\" : { \"line\" : [ { \"bp\":0, \"step\":0, \"num\" : 1, \"text\" : \"a = 1\" }, "
              "{ \"bp\":0, \"step\":0, \"num\" : 2, \"text\" : \"b = 2\" }, "
              "{ \"bp\":0, \"step\":0, \"num\" : 3, \"text\" : \"\" }, "
              "{ \"bp\":0, \"step\":0, \"num\" : 4, \"text\" : \"c = \\\"q\\\"\" }  ] } }");
    env().set_debug_enabled(false);
}

// A record as a package hands it to the pool: header, then the payload.
std::string lua_record(u8 version, const std::string& payload)
{
    rc::RecordHeader h;
    // size covers the counted part of the header as well as the payload, while unpacked_size is
    // the payload alone.
    h.size = rc::RecordHeader::CountedSize + u32(payload.size());
    h.data_version = version;
    h.unpacked_size = u32(payload.size());
    u8 bytes[rc::RecordHeader::Size];
    h.store(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)) + payload;
}

TEST(LuaScriptRecord, loads_what_the_writer_wrote_and_refuses_bad_records)
{
    open_recorded_log();
    std::vector<u8> payload;
    const char text[] = "x = 1";
    write_lua_script_payload(text, 5, &payload);
    const std::string good(payload.begin(), payload.end());

    struct Case {
        const char* what;
        std::string record;
        bool loads;
        const char* message;
    };
    std::string huge = good;
    // The payload opens with the four-byte text size. Setting all four bytes to 0xFF gives the
    // largest value in either byte order, far beyond the five characters that follow.
    huge[0] = huge[1] = huge[2] = huge[3] = char(0xFF);
    const Case cases[] = {
        {"written", lua_record(9, good), true, nullptr},
        {"version 8", lua_record(8, good), false,
         "version mismatch in \"s\": need 9, got 8; package must be rebuilt\n"},
        {"text past the end", lua_record(9, huge), false, "does not fit its record"},
        {"no size", lua_record(9, ""), false, "ends before its text size"},
    };
    for (const Case& c : cases) {
        RecordingOutput::clear();
        io::MemInputStream in(c.record.data(), u32(c.record.size()));
        // A new object for each case, so a null text after a refusal cannot be hidden by the text
        // of an earlier load.
        LuaScript script("s");
        EXPECT_EQ(script.load(&in), c.loads) << c.what;
        if (c.loads) {
            ASSERT_EQ(script.text_size(), 5u);
            // The length is passed explicitly: text_size counts the five characters without a
            // terminator, and the check does not assume that one follows.
            EXPECT_EQ(std::string(script.text(), 5), "x = 1");
        } else {
            EXPECT_EQ(script.text(), nullptr) << c.what;
            EXPECT_EQ(count_lines('E', "LuaScript", c.message), 1) << c.what;
        }
    }
}

} // namespace
