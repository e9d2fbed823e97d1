// The developer configuration as one table: file -> flags, first stage, keys locked, upload,
// auto-reload and text-save.
#include "Core/io_TestSupport.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/da/da_Config.h"
#include "Vesk/app/vesk_AppDevConfig.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace tarnel;

namespace {

// Checks how a developer configuration file turns into flags, by writing a file into a temporary
// directory, loading it with load_dev_config and comparing the result. The table covers text and
// JSON input, with one row for a file that does not exist; separate tests cover parse failure, an
// overlong level name, the binary form and a missing tree or node. Log expectations go through the
// IoTest base.
constexpr const char* kAbsent = "<absent>";

struct DevCase {
    const char* name;
    const char* file; // kAbsent: no file
    bool developer;
    // In the rows below this is 3 when bypass_menu is read as true and 2 otherwise, whether or not
    // a level is given.
    u32 first_stage;
    const char* level;
    i32 mode;
    // Read from the key spelled default_diffivulty; a row below pins that default_difficulty has
    // no effect.
    i32 difficulty;
    bool no_music;
    bool ignore_display;
    const char* warning; // a warning the read logs, or null
};

// Must stay above kLongFile, which is built from it: namespace-scope objects in one file are
// initialised in order of definition.
const std::string kLong(300, 'x');
const std::string kLongFile = "vesk { default_level = \"" + kLong + "\" }\n";

// Out-of-range numbers are clamped with a warning, so mode 7 becomes 2 and difficulty -1 becomes
// 0. A fraction is truncated, 2.9 giving 2. A value of the wrong kind affects only its own key:
// with bypass_menu = 12 the first stage stays 2, while no_music = true in the same file still
// applies.
const DevCase kCases[] = {
    {"absent", kAbsent, false, 2, "level/level--tt-1.tc", 0, 1, false, false, nullptr},
    {"empty", "", true, 2, "level/level--tt-1.tc", 0, 1, false, false, nullptr},
    {"no node", "other { bypass_menu = true }\n", true, 2, "level/level--tt-1.tc", 0, 1, false, false, nullptr},
    {"unparseable", "vesk { bypass_menu = \n", true, 2, "level/level--tt-1.tc", 0, 1, false, false, nullptr},
    {"bypass without level", "vesk { bypass_menu = true }\n", true, 3, "level/level--tt-1.tc", 0, 1, false, false,
     nullptr},
    {"bypass in mode 2", "vesk { bypass_menu = true default_mode = 2 default_level = \"level/a.tc\" }\n", true, 3,
     "level/a.tc", 2, 1, false, false, nullptr},
    {"difficulty truncated", "vesk { default_diffivulty = 2.9 }\n", true, 2, "level/level--tt-1.tc", 0, 2, false, false,
     nullptr},
    {"the near name is not read", "vesk { default_difficulty = 3 }\n", true, 2, "level/level--tt-1.tc", 0, 1, false,
     false, nullptr},
    {"mode clamped", "vesk { default_mode = 7 }\n", true, 2, "level/level--tt-1.tc", 2, 1, false, false,
     "\"default_mode\" = 7 is outside 0..2, using 2"},
    {"difficulty clamped", "vesk { default_diffivulty = -1 }\n", true, 2, "level/level--tt-1.tc", 0, 0, false, false,
     "\"default_diffivulty\" = -1 is outside 0..3, using 0"},
    {"wrong kind keeps the default", "vesk { bypass_menu = 12 no_music = true default_mode = true }\n", true, 2,
     "level/level--tt-1.tc", 0, 1, true, false, "\"bypass_menu\" is not of the expected kind"},
    {"switches", "vesk { no_music = true ignore_display_settings = true }\n", true, 2, "level/level--tt-1.tc", 0, 1,
     true, true, nullptr},
    {"json", "{ \"vesk\": { \"bypass_menu\": true, \"default_mode\": 1 } }\n", true, 3, "level/level--tt-1.tc", 1, 1,
     false, false, nullptr},
};

// WithParamInterface adds only the parameter, since IoTest already brings in the gtest base;
// TestWithParam would bring in a second one.
class DevConfigTable : public test::IoTest, public ::testing::WithParamInterface<DevCase> {
protected:
    test::TempDir dir;
};

TEST_P(DevConfigTable, file_to_flags)
{
    const DevCase& c = GetParam();
    const std::string path = dir / "Vesk-dev.tc";
    // Comparing as std::string tests the contents, not the pointers. An empty string still writes
    // a file, which keeps "empty" (a developer build) apart from "absent" (not one).
    if (std::string(c.file) != kAbsent)
        test::write_bytes(path, c.file);
    const vesk::DevConfig dev = vesk::load_dev_config(io::FileSystem::get(0), path.c_str());
    EXPECT_EQ(dev.present, c.developer);
    // These four switches follow the presence of the file alone, so even an empty or unparseable
    // one unlocks the keys and stops the log upload.
    EXPECT_EQ(dev.keys_locked(), !c.developer);
    EXPECT_EQ(dev.upload_logs(), !c.developer);
    EXPECT_EQ(dev.auto_reload(), c.developer);
    EXPECT_EQ(dev.text_save(), c.developer);
    EXPECT_EQ(dev.first_stage(), c.first_stage);
    EXPECT_STREQ(dev.default_level, c.level);
    EXPECT_EQ(dev.mode, c.mode);
    EXPECT_EQ(dev.difficulty, c.difficulty);
    EXPECT_EQ(dev.no_music, c.no_music);
    EXPECT_EQ(dev.ignore_display_settings, c.ignore_display);
    // A null warning skips the check; it does not assert that the log stayed quiet.
    if (c.warning != nullptr) {
        EXPECT_TRUE(logged('W', c.warning)) << c.warning;
    }
}

INSTANTIATE_TEST_SUITE_P(Vesk, DevConfigTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DevCase>& info) {
                             // gtest accepts only letters, digits and underscores in a parameter
                             // name, so "no node" becomes "no_node". Row names must stay distinct
                             // after this replacement, because duplicates are rejected.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class DevConfigTest : public test::IoTest {
protected:
    test::TempDir dir;
};

// A parse failure is the parser's report; the build is a developer build at the defaults.
TEST_F(DevConfigTest, an_unparseable_file_is_reported_and_still_a_developer_build)
{
    const std::string path = dir / "Vesk-dev.tc";
    // The closing brace is missing. The complete bypass_menu entry before it must not take effect
    // either, hence the false expected below.
    test::write_bytes(path, "vesk { bypass_menu = true \n");
    const vesk::DevConfig dev = vesk::load_dev_config(io::FileSystem::get(0), path.c_str());
    EXPECT_TRUE(dev.present);
    EXPECT_FALSE(dev.parsed);
    EXPECT_FALSE(dev.bypass_menu);
    // Fails only when both lists are empty, so the report may be either an error or a warning.
    EXPECT_FALSE(texts('E').empty() && texts('W').empty());
}

// A 300-character level keeps 251 and says so.
TEST_F(DevConfigTest, a_long_default_level_is_cut_to_251_characters)
{
    const std::string path = dir / "Vesk-dev.tc";
    test::write_bytes(path, kLongFile);
    const vesk::DevConfig dev = vesk::load_dev_config(io::FileSystem::get(0), path.c_str());
    EXPECT_EQ(std::string(dev.default_level), kLong.substr(0, 251));
    EXPECT_TRUE(logged('W', "keeping 251"));
}

// The binary form parses from the very file that was found.
TEST_F(DevConfigTest, the_binary_form_is_read_too)
{
    // The binary input is made on the spot by parsing text into a tree and writing that tree back
    // out, so no binary fixture has to be kept in step with the writer.
    da::Tree tree;
    const std::string text = "vesk { bypass_menu = true default_diffivulty = 3 }\n";
    io::MemInputStream in(text.data(), u32(text.size()));
    da::DataParser parser;
    ASSERT_TRUE(parser.parse_stream(&in, "test", tree, da::DataParser::FormatText));
    io::MemOutputStream out;
    ASSERT_TRUE(da::WriterTCB::write(tree, &out, 0));
    const std::string path = dir / "Vesk-dev.tc";
    // The length is passed explicitly because binary output may contain zero bytes, which would
    // end a C string early. The path keeps the same .tc name as the text cases, so the name does
    // not tell the two forms apart.
    test::write_bytes(path, std::string(reinterpret_cast<const char*>(out.data()), out.size()));
    const vesk::DevConfig dev = vesk::load_dev_config(io::FileSystem::get(0), path.c_str());
    EXPECT_TRUE(dev.parsed);
    EXPECT_TRUE(dev.bypass_menu);
    EXPECT_EQ(dev.difficulty, 3);
}

// Without a tree or a node the defaults hold.
TEST_F(DevConfigTest, no_tree_leaves_the_defaults)
{
    // The same object goes through both calls, so the checks at the end show that neither a null
    // tree nor an empty one changed these defaults.
    vesk::DevConfig dev;
    EXPECT_FALSE(vesk::read_dev_config(nullptr, dev));
    da::Tree empty;
    EXPECT_FALSE(vesk::read_dev_config(&empty, dev));
    EXPECT_STREQ(dev.default_level, "level/level--tt-1.tc");
    EXPECT_EQ(dev.mode, 0);
    EXPECT_EQ(dev.difficulty, 1);
}

} // namespace
