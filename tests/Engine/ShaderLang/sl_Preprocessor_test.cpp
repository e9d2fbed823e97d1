/*
 * Drives the shader preprocessor through sl::run_mcpp and checks the text it writes and the
 * messages it records. A test stages include files in a temporary folder with write, passes source
 * text to run, then searches output and list. The source name and the file system are not
 * arguments of run_mcpp but are set beforehand through separate setters, so they outlast a run and
 * TearDown has to reset them. The archive test calls run_mcpp itself, because run passes the
 * temporary folder as the include directory.
 */
#include "Engine/ShaderLang/sl_Preprocessor.h"
#include "Core/mem/MessageList.h"
#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_MemStream.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

// A folder of include files for one test, removed afterwards.
class PreprocessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tarnel-pp-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends with
        // a zero byte.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        dir = buf.data();
    }
    void TearDown() override
    {
        // These settings live outside the fixture. The archive that one test registers is a local
        // of that test and is already destroyed here, so its pointer must be dropped before the
        // next run.
        sl::mcpp_set_source_name(nullptr);
        sl::mcpp_set_file_system(nullptr);
        // With an error code remove_all does not throw on file system errors, so a failed clean-up
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& text)
    {
        // A name may contain folders, as in "x/sub.fxh", and ofstream does not create them.
        fs::create_directories((fs::path(dir) / name).parent_path());
        // Binary mode keeps "\r\n" and "\n" exactly as given. The temporary stream closes at the
        // end of the statement, so the file is complete before a run reads it.
        std::ofstream(fs::path(dir) / name, std::ios::binary) << text;
    }
    // Runs the front end over text; keeps output and messages.
    bool run(const std::string& text, std::vector<const char*> args = {}, bool with_messages = true)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        io::MemOutputStream out;
        // Cleared on each run, so a test that runs twice sees only the messages of its last run.
        list.clear();
        bool ok = sl::run_mcpp(&in, dir.c_str(), args.data(), u32(args.size()), &out, with_messages ? &list : nullptr);
        // The stream may have no data pointer when nothing was written; the empty literal then
        // stands in, with size 0.
        output.assign(out.data() ? reinterpret_cast<const char*>(out.data()) : "", out.size());
        return ok;
    }
    std::string all_messages() const
    {
        std::string s;
        for (u32 i = 0; i < list.count(); ++i)
            s += list.entry(i).text ? list.entry(i).text : "";
        return s;
    }

    std::string dir;
    std::string output;
    core::MessageList list;
};

} // namespace

TEST_F(PreprocessorTest, expands_defines_given_as_arguments)
{
    // Option and value share one argument string. LEVEL=2 makes 2 > 1 true, so "high TINT" is kept
    // and becomes "high red", while the "low" branch is dropped.
    ASSERT_TRUE(run("#if LEVEL > 1\nhigh TINT\n#else\nlow\n#endif\n", {"-D LEVEL=2", "-D TINT=red"})) << all_messages();
    EXPECT_NE(output.find("high"), std::string::npos) << output;
    EXPECT_NE(output.find("red"), std::string::npos) << output;
    EXPECT_EQ(output.find("low"), std::string::npos);
    EXPECT_EQ(list.count(), 0u) << all_messages();
}

TEST_F(PreprocessorTest, finds_includes_in_the_include_dir_then_by_last_component)
{
    write("common.fxh", "common_text\n");
    write("x/sub.fxh", "sub_text\n#include \"nest.fxh\"\n");
    write("nest.fxh", "nest_text\n");
    write("flat.fxh", "flat_text\n");
    sl::mcpp_set_source_name("shaders/main.fx");
    // nest.fxh is included from x/sub.fxh but lies in the top folder, so the include directory is
    // searched for nested includes too. The folder no/such/dir does not exist; that include is
    // found as plain flat.fxh.
    ASSERT_TRUE(run("#include \"common.fxh\"\n#include \"x/sub.fxh\"\n#include \"no/such/dir/flat.fxh\"\nend\n"))
        << all_messages();
    for (const char* piece : {"common_text", "sub_text", "nest_text", "flat_text", "end"})
        EXPECT_NE(output.find(piece), std::string::npos) << piece << "\n" << output;
    // Line directives name the engine's files, never the staging folder.
    EXPECT_NE(output.find("\"shaders/main.fx\""), std::string::npos) << output;
    EXPECT_NE(output.find(dir + "/common.fxh\""), std::string::npos) << output;
    // The fixture's own folder starts with "tarnel-pp-", so this search cannot match it by
    // accident.
    EXPECT_EQ(output.find("tarnel-mcpp-"), std::string::npos) << output;
}

TEST_F(PreprocessorTest, resolves_an_include_of_the_source_name_to_the_main_input)
{
    sl::mcpp_set_source_name("self.fx");
    // No file self.fx is written, so the nested text can only come from the main input. The first
    // pass defines ONCE and writes "first"; the included pass finds ONCE defined, takes the #else
    // branch and writes "second".
    ASSERT_TRUE(run("#ifndef ONCE\n#define ONCE\nfirst\n#include \"self.fx\"\n#else\nsecond\n#endif\n"))
        << all_messages();
    EXPECT_NE(output.find("first"), std::string::npos) << output;
    EXPECT_NE(output.find("second"), std::string::npos) << output;
}

TEST_F(PreprocessorTest, keeps_blank_lines_so_lines_stay_counted)
{
    write("inc.fxh", "a\n\n\nerror_here\r\n\r\nb\n");
    ASSERT_TRUE(run("#include \"inc.fxh\"\n__LINE__\n"));
    EXPECT_NE(output.find("error_here"), std::string::npos);
    // __LINE__ of the main input is still 2 after the include.
    EXPECT_NE(output.find("\n2\n"), std::string::npos) << output;
}

TEST_F(PreprocessorTest, reads_lines_with_a_blank_for_an_empty_one_and_empty_at_the_end)
{
    write("lines.fxh", "one\n\ntwo\r\nthree");
    sl::mcpp_set_source_name("main.fx");
    ASSERT_TRUE(run("x\n")); // sets the include directory
    // The include directory stays set after a run.
    const u32 handle = sl::mcpp_open("lines.fxh");
    ASSERT_NE(handle, 0u);
    char buf[64];
    std::vector<std::string> lines;
    // The file has four lines and is read six times: the empty line comes back as " ", so an empty
    // text can only mean the end, and reading past the end keeps giving it.
    for (int i = 0; i < 6; ++i)
        lines.push_back(sl::mcpp_read_line(buf, sizeof(buf), handle));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", " ", "two", "three", "", ""}));
    EXPECT_EQ(sl::mcpp_close(handle), 0);
    // A handle can be closed once; the second close reports -1. Handle 0 means that the open
    // failed.
    EXPECT_EQ(sl::mcpp_close(handle), -1);
    EXPECT_EQ(sl::mcpp_open("missing.fxh"), 0u);
}

TEST_F(PreprocessorTest, reports_a_missing_include_in_the_message_list)
{
    sl::mcpp_set_source_name("main.fx");
    EXPECT_FALSE(run("#include \"missing.fxh\"\n"));
    const std::string text = all_messages();
    EXPECT_NE(text.find("Can't open include file \"missing.fxh\""), std::string::npos) << text;
    // The prefix is the name given to mcpp_set_source_name and the line of the #include.
    EXPECT_NE(text.find("main.fx:1:"), std::string::npos) << text;
    EXPECT_EQ(text.find("tarnel-mcpp-"), std::string::npos) << text;
    EXPECT_TRUE(list.has_errors());
}

TEST_F(PreprocessorTest, fails_without_messages_when_no_list_is_given)
{
    // Without a list the return value is the only sign of failure. run has cleared list, so it
    // must still be empty.
    EXPECT_FALSE(run("#error stop\n", {}, false));
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(PreprocessorTest, refuses_includes_that_leave_the_include_dir)
{
    write("inner/x.fxh", "x\n");
    // The file lies in the include directory itself, so a lookup by last component would find it.
    // The run must still fail, which shows that ".." is refused and not reduced to the file name.
    write("secret.txt", "secret_text\n");
    sl::mcpp_set_source_name("main.fx");
    EXPECT_FALSE(run("#include \"../secret.txt\"\n"));
    EXPECT_EQ(output.find("secret_text"), std::string::npos);
}

TEST_F(PreprocessorTest, accepts_the_largest_argument_count_and_refuses_more)
{
    std::vector<std::string> texts;
    // Room for the extra argument is reserved up front. args holds c_str pointers into these
    // strings, and a reallocation by the later push_back could leave them dangling.
    texts.reserve(sl::MaxMcppArguments + 1);
    for (u32 i = 0; i < sl::MaxMcppArguments; ++i)
        texts.push_back("-D D" + std::to_string(i) + "=" + std::to_string(i));
    std::vector<const char*> args;
    for (const std::string& t : texts)
        args.push_back(t.c_str());
    // D124 is defined by the 125th argument, so this also shows that arguments late in the list
    // take effect.
    ASSERT_TRUE(run("D124\n", args)) << all_messages();
    EXPECT_NE(output.find("124"), std::string::npos);

    texts.push_back("-D EXTRA=1");
    args.push_back(texts.back().c_str());
    EXPECT_FALSE(run("x\n", args));
}

TEST_F(PreprocessorTest, reads_includes_from_an_archive)
{
    const std::string archive = dir + "/shaders.tarc";
    {
        io::ArchiveWriter writer;
        // 12 is the length of "packed_text\n" without the closing zero byte.
        writer.add("lib/packed.fxh", "packed_text\n", 12, 0);
        ASSERT_TRUE(writer.write_file(archive.c_str()));
    }
    io::FileSystemArchive arc;
    ASSERT_TRUE(arc.bind(archive.c_str(), nullptr, io::FileSystemArchive::DefaultBufferSize));
    sl::mcpp_set_file_system(&arc);
    io::MemInputStream in("#include \"packed.fxh\"\n", 22);
    io::MemOutputStream out;
    // The include directory "lib" and the name packed.fxh together give the archive entry
    // lib/packed.fxh.
    ASSERT_TRUE(sl::run_mcpp(&in, "lib", nullptr, 0, &out, &list)) << all_messages();
    std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_NE(text.find("packed_text"), std::string::npos) << text;
}
