// Simple key=value configuration texts and the scratch pad.
#include "Core/base/SimpleConfig.h"
#include "Core/base/CoreObject.h"
#include "Core/io/io_FileSystem.h"
#include "Core/ContainerTestSupport.h"
#include "Core/io_TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;
using core::SimpleConfig;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs entries_of(const SimpleConfig& c)
{
    Pairs out;
    for (u32 i = 0; i < c.count(); ++i)
        out.emplace_back(c.entry_at(i)->key.c_str(), c.entry_at(i)->value.c_str());
    return out;
}

} // namespace

TEST(SimpleConfig, parses_the_table_of_texts)
{
    struct Case {
        const char* text;
        Pairs entries;
    } cases[] = {
        {"key=1;KEY=2", {{"key", "2"}}},
        {"a = x\nb = y", {{"a", "x"}, {"b", "y"}}},
        {"a = \"x\"\nb = y", {{"a", "x"}}}, // the closing quote skips to ';' or '}'
        {"a = \"x\";b = y", {{"a", "x"}, {"b", "y"}}},
        {"s { k = 1 } k = 2", {{"s.k", "1"}, {"k", "2"}}},
        {"s{k=1}k=2", {{"s.k", "1"}, {"k", "2"}}},
        {"s{k=1}", {{"s.k", "1"}}},
        {"k=\"v\"", {{"k", "v"}}},
        {"k=v ", {{"k", "v"}}},
        {"k=\"a b;c\"", {{"k", "a b;c"}}},
        {"k=two words;n=1", {{"k", "two"}, {"n", "1"}}},
        {"a=1,b=2\r\nc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a=;b=\nc=3", {{"a", ""}, {"b", ""}, {"c", "3"}}},
        {"a=1 // note // again\nb=2", {{"a", "1"}}},
        {"// only a comment\nx=1", {{"x", "1"}}},
        {"a=1//c\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"key =", {}}, // waiting for a value at the end: dropped
        {"k=v\\\"w", {{"k", "v\"w"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SimpleConfig cfg;
        ASSERT_TRUE(cfg.parse(c.text)) << c.text;
        EXPECT_EQ(entries_of(cfg), c.entries) << c.text;
    }
    SimpleConfig cfg;
    EXPECT_FALSE(cfg.parse(nullptr));
}

TEST(SimpleConfig, answers_typed_queries)
{
    SimpleConfig cfg;
    ASSERT_TRUE(cfg.parse("a=YES;b=True;c=1;f=-2.5;s{x=hello}"));
    EXPECT_TRUE(cfg.get_bool("a"));
    EXPECT_TRUE(cfg.get_bool("B"));
    EXPECT_FALSE(cfg.get_bool("c"));
    EXPECT_FALSE(cfg.get_bool("missing"));
    EXPECT_FLOAT_EQ(cfg.get_float("f"), -2.5f);
    EXPECT_FLOAT_EQ(cfg.get_float("missing"), 0.0f);
    EXPECT_STREQ(cfg.get_string("S.X"), "hello");
    EXPECT_STREQ(cfg.get_string("missing"), "");
    EXPECT_TRUE(cfg.has("s.x"));
    EXPECT_EQ(cfg.find("x"), nullptr);
    EXPECT_EQ(cfg.section_count(), 1u);
    EXPECT_STREQ(cfg.section_at(0), "s");
    // Every parse starts from an empty configuration.
    ASSERT_TRUE(cfg.parse("z=1"));
    EXPECT_EQ(cfg.count(), 1u);
    EXPECT_EQ(cfg.section_count(), 0u);
}

TEST(SimpleConfig, cuts_long_texts_keys_and_values)
{
    test::AssertRecorder asserts;
    std::string text = "k=" + std::string(300, 'v') + ";" + std::string(80, 'K') + "=1;";
    while (text.size() < 1500)
        text += "pad=x;";
    text += "late=1";
    SimpleConfig cfg;
    ASSERT_TRUE(cfg.parse(text.c_str()));
    EXPECT_TRUE(asserts.saw("strlen(text) < (sizeof(buf)/sizeof(buf[0]))"));
    EXPECT_EQ(std::strlen(cfg.get_string("k")), 251u);
    EXPECT_TRUE(cfg.has(std::string(59, 'K').c_str()));
    EXPECT_FALSE(cfg.has("late")); // beyond the first 1022 characters
}

// The scratch pad beside a stand-in executable path; file times are set explicitly.
TEST(ScratchPad, reads_once_and_reloads_only_on_a_newer_file)
{
    test::TempDir dir;
    core::core().set_executable_path((dir.path + "/game.bin").c_str());
    const std::string file = dir / "scratchpad.txt";
    namespace fs = std::filesystem;

    // Missing at the first update: empty, and the time recorded is "now".
    SimpleConfig* pad = core::ScratchPad::update(0.016f);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->count(), 0u);
    EXPECT_EQ(core::ScratchPad::load(), pad);

    // Created later with a newer time: read at the first check after a second of frame time.
    test::write_bytes(file, "speed=2;mode=fast");
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
    core::ScratchPad::update(0.5f);
    EXPECT_EQ(pad->count(), 0u); // the countdown has not run out
    core::ScratchPad::update(0.6f);
    EXPECT_FLOAT_EQ(pad->get_float("speed"), 2.0f);
    EXPECT_STREQ(pad->get_string("mode"), "fast");

    // The same time again: not read, even though the content changed.
    const auto first_time = fs::last_write_time(file);
    test::write_bytes(file, "speed=3");
    fs::last_write_time(file, first_time);
    core::ScratchPad::update(1.1f);
    EXPECT_FLOAT_EQ(pad->get_float("speed"), 2.0f);

    // Touched later: re-read.
    fs::last_write_time(file, first_time + std::chrono::minutes(5));
    core::ScratchPad::update(1.1f);
    EXPECT_FLOAT_EQ(pad->get_float("speed"), 3.0f);
    EXPECT_FALSE(pad->has("mode"));

    // Replaced by an older file: ignored.
    test::write_bytes(file, "speed=4");
    fs::last_write_time(file, first_time - std::chrono::minutes(5));
    core::ScratchPad::update(1.1f);
    EXPECT_FLOAT_EQ(pad->get_float("speed"), 3.0f);
}
