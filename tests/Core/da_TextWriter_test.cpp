// Text writer: the exact .tc text of the fixture, number forms, and the writer -> reader round
// trip of values the plain forms would not carry back.
#include "Core/da/da_Config.h"
#include "Core/da_ReflectFixture.h"
#include "Core/io/io_MemStream.h"
#include "RecordedLog.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace tarnel::test {
namespace {

using da::TypeOf;

// Checks the text writer by comparing its output with literal text and by reading that output back
// into a second object. An instance is dumped through its reflected type into a memory stream; the
// way back parses the text into a tree, looks up the block named after the type and fills the
// other instance from it. The round-trip tests then compare source and copy member by member, so a
// loss on either side shows. The last tests go through real files, failing writes and the log
// listing.
std::string text_of(const da::Type& type, const void* instance)
{
    io::MemOutputStream out;
    type.write_text(instance, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Parses text and reads its block into instance; false when either step fails.
bool read_back(const da::Type& type, const std::string& text, void* instance)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    da::Tree tree;
    if (!da::parse_stream(&in, tree))
        return false;
    // A tree without a root and a root without the block both leave block null, and the && below
    // then returns false before the reader is called.
    const da::Node* block = tree.root() ? tree.root()->find_child(type.type_name()) : nullptr;
    return block && type.read_from_node(block, instance);
}

class TextWriter : public ReflectTest {};

TEST_F(TextWriter, writes_the_fixture_as_one_block_base_members_first)
{
    auto all = std::make_unique<FxAll>();
    all->set_defaults();
    all->tags.set_from_string("green");
    all->drops.set_count(1);
    all->drops[0].amount = 2;
    // Plain members come first, then the nested objects, each block after an empty line. The array
    // member drops is written as a block named "drop" for its element, not under its own name. The
    // member exact is stored by its bits, 0x3DCCCCCD for 0.1f, and the decimal beside it is only a
    // comment to the parser.
    const char* expected = "fx_all\n"
                           "{\n"
                           "    spawn_event:s = \"spawn\"\n"
                           "    scale:n = 1\n"
                           "    count:n = 7\n"
                           "    speed:n = 1.5\n"
                           "    exact:f = 0x3DCCCCCD /* 0.1000  */\n"
                           "    on:b = true\n"
                           "    color:c = #FF8000FF\n"
                           "    label:s = \"hello\"\n"
                           "    when:d = \"01.01.1970 00:00:01.0000\"\n"
                           "    span:t = \"0 days 00:01:30.0000\"\n"
                           "    note:s = \"a note\"\n"
                           "    title:w = [[Title]]\n"
                           "    story:w = [[Once]]\n"
                           "    id:s = \"fx_id\"\n"
                           "    mode:s = fast\n"
                           "    tags:s = \"green\"\n"
                           "\n"
                           "    sky\n"
                           "    {\n"
                           "        r:n = 0.25\n"
                           "        level:n = 3\n"
                           "        tint:c = #808080FF\n"
                           "    }\n"
                           "\n"
                           "    ground\n"
                           "    {\n"
                           "        r:n = 0.25\n"
                           "        level:n = 3\n"
                           "        tint:c = #808080FF\n"
                           "    }\n"
                           "\n"
                           "    drop\n"
                           "    {\n"
                           "        amount:n = 2\n"
                           "        item:s = \"none\"\n"
                           "\n"
                           "        inner\n"
                           "        {\n"
                           "            r:n = 0.25\n"
                           "            level:n = 3\n"
                           "            tint:c = #808080FF\n"
                           "        }\n"
                           "    }\n"
                           "}\n";
    EXPECT_EQ(text_of(TypeOf<FxAll>::get(), all.get()), expected);

    // An empty array leaves only its empty line; an empty tag set a pair of quotes.
    all->drops.clear();
    all->tags.set_from_string("");
    const std::string text = text_of(TypeOf<FxAll>::get(), all.get());
    EXPECT_NE(text.find("    tags:s = \"\"\n"), std::string::npos);
    // The first brace closes ground, the empty line is all that the array leaves, and the last
    // brace closes fx_all.
    EXPECT_NE(text.find("    }\n\n}\n"), std::string::npos);
}

TEST_F(TextWriter, floats_use_the_shortest_text_that_reads_back_exactly)
{
    struct Case {
        f32 value;
        const char* text;
    };
    // Small and large values are written without an exponent, as 1e-7 shows. One third needs eight
    // digits, because 0.3333333 would read back as a neighbouring float. Negative zero keeps its
    // sign.
    const Case cases[] = {
        {0.5f, "0.5"},           {1.15f, "1.15"},
        {0.3f, "0.3"},           {0.0f, "0"},
        {-0.25f, "-0.25"},       {100.0f, "100"},
        {1000000.0f, "1000000"}, {1234567.0f, "1234567"},
        {1e-7f, "0.0000001"},    {1.0f / 3.0f, "0.33333334"},
        {-0.0f, "-0"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        da::text::format_float(c.value, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(TextWriter, finite_numbers_of_any_magnitude_come_back_unchanged)
{
    // These cover both ends of the float range, the smallest denormal included. The literal
    // 16777217.0f is already rounded to 16777216 by the compiler, since an f32 has 24 significant
    // bits.
    const f32 floats[] = {1e30f,
                          -1e13f,
                          -1.2345678e12f,
                          1e-30f,
                          std::numeric_limits<f32>::denorm_min(),
                          std::numeric_limits<f32>::max(),
                          std::numeric_limits<f32>::infinity(),
                          -std::numeric_limits<f32>::infinity(),
                          16777217.0f,
                          0.1f,
                          -0.0f};
    // 16777217 is 2^24 + 1, the first positive integer an f32 cannot hold: a trip through a float
    // would bring it back as 16777216. The smallest i32 is spelled as a subtraction because
    // 2147483648 does not fit an int.
    const i32 ints[] = {16777217, -16777217, 2147483647, i32(-2147483647 - 1), 16777216, -3};
    const da::Type& type = TypeOf<FxAll>::get();
    for (f32 f : floats) {
        auto all = std::make_unique<FxAll>();
        all->set_defaults();
        all->speed = f;
        all->exact = f;
        const std::string text = text_of(type, all.get());
        auto back = std::make_unique<FxAll>();
        ASSERT_TRUE(read_back(type, text, back.get())) << text;
        if (std::isfinite(f)) {
            // The bytes are compared, not the values, because -0.0f == 0.0f is true and a lost
            // sign would go unnoticed.
            EXPECT_EQ(std::memcmp(&back->speed, &f, 4), 0) << f;
            EXPECT_EQ(std::memcmp(&back->exact, &f, 4), 0) << f;
        } else {
            // The text keeps the bits, the reader gives a number that is not finite the default.
            EXPECT_NE(text.find(f > 0 ? "0x7F800000" : "0xFF800000"), std::string::npos) << text;
            // 1.5 and 0.1 are the defaults of these two members, as the expected text of the first
            // test shows.
            EXPECT_EQ(back->speed, 1.5f) << f;
            EXPECT_EQ(back->exact, 0.1f) << f;
        }
    }
    {
        auto all = std::make_unique<FxAll>();
        all->set_defaults();
        // NaN has its own block because it compares unequal to everything, itself included. Like
        // the infinities, it reads back as the member's default.
        all->speed = std::numeric_limits<f32>::quiet_NaN();
        auto back = std::make_unique<FxAll>();
        ASSERT_TRUE(read_back(type, text_of(type, all.get()), back.get()));
        EXPECT_EQ(back->speed, 1.5f);
    }
    for (i32 v : ints) {
        auto all = std::make_unique<FxAll>();
        all->set_defaults();
        all->count = v;
        auto back = std::make_unique<FxAll>();
        ASSERT_TRUE(read_back(type, text_of(type, all.get()), back.get()));
        EXPECT_EQ(back->count, v);
    }
}

TEST_F(TextWriter, hostile_texts_come_back_unchanged)
{
    // Each text holds something the format itself gives a meaning: comment marks, the ]] that ends
    // a wide text, quotes, escapes, line ends or macros. The backslash cases must come back as the
    // same characters, not as the escapes they resemble.
    const char* texts[] = {
        "a // b /* c */ d",
        "ends ]] and ]",
        "\"leading quote",
        "inner \"quote\" here",
        "trailing backslash\\",
        "back\\slash \\n literal \\x41 \\\"",
        "line\none\r\ntwo\r",
        "$(macro) and $(eval 1+2) $",
        "Gr\xC3\xBC\303\237e \xE2\x9C\x93 tab\tend", // octal, so that the e stays a letter
        "",
        "*/",
    };
    const da::Type& type = TypeOf<FxAll>::get();
    for (const char* s : texts) {
        auto all = std::make_unique<FxAll>();
        all->set_defaults();
        // The same text goes into several kinds of member, because quoted and [[ ]] texts have
        // different delimiters and so different characters that could break them.
        all->label = s;
        all->note = s;
        all->id = s;
        all->drops.set_count(1);
        all->drops[0].item = s;
        utf16_t wide[256];
        core::utf8_to_utf16(s, 256, wide);
        all->title.assign(wide);
        all->story.assign(wide);
        const std::string text = text_of(type, all.get());
        auto back = std::make_unique<FxAll>();
        ASSERT_TRUE(read_back(type, text, back.get())) << text;
        EXPECT_STREQ(back->label.c_str(), all->label.c_str()) << text;
        EXPECT_STREQ(back->note.c_str(), s) << text;
        // Compared with what the source object holds, not with s, because a name longer than its
        // capacity is cut when it is assigned.
        EXPECT_STREQ(back->id.c_str(), all->id.c_str()) << text;
        if (std::strlen(s) <= ShortName::Capacity) { // a cut name's id is the hash of the whole text
            EXPECT_EQ(back->id, all->id) << text;
        }
        // Stops the test here if the array came back empty, before the next line indexes it.
        ASSERT_EQ(back->drops.count(), 1u);
        EXPECT_STREQ(back->drops[0].item.c_str(), all->drops[0].item.c_str());
        EXPECT_EQ(core::wcs_compare(back->title.c_str(), all->title.c_str()), 0) << text;
        EXPECT_EQ(core::wcs_compare(back->story.c_str(), all->story.c_str()), 0) << text;
    }
}

TEST_F(TextWriter, wide_texts_beyond_the_basic_plane_and_odd_enum_values_come_back)
{
    const da::Type& type = TypeOf<FxAll>::get();
    auto all = std::make_unique<FxAll>();
    all->set_defaults();
    // U+1F600 takes two UTF-16 units, D83D and DE00, which the writer has to join into one code
    // point.
    all->story.assign(u"smile \U0001F600 ]] // end");
    all->mode.set_value(7); // no item has it
    all->ground.level = -16777217;
    all->when.set(2024, 2, 29, 13, 45, 7, 123);
    // The last term, 789000 microseconds, is 0.789 seconds. That fits the four decimals a time
    // span is written with, so the comparison below can be exact.
    all->span.set_value(3 * da::Timespan::UsecsPerDay + 4 * da::Timespan::UsecsPerHour +
                        5 * da::Timespan::UsecsPerMinute + 6 * da::Timespan::UsecsPerSecond + 789000);
    const std::string text = text_of(type, all.get());
    EXPECT_NE(text.find("    mode:s = 7\n"), std::string::npos);
    // In its 4-byte UTF-8 form, not as two encoded surrogates.
    EXPECT_NE(text.find("smile \xF0\x9F\x98\x80 ]]"), std::string::npos) << text;
    // A surrogate encoded on its own would start with the byte 0xED (D83D gives ED A0 BD), and no
    // other character of this text does.
    EXPECT_EQ(text.find("\xED"), std::string::npos) << text;

    auto back = std::make_unique<FxAll>();
    back->set_defaults();
    ASSERT_TRUE(read_back(type, text, back.get())) << text;
    EXPECT_EQ(core::wcs_compare(back->story.c_str(), all->story.c_str()), 0);
    EXPECT_EQ(back->mode.value(), 7u);
    EXPECT_EQ(back->ground.level, -16777217);
    EXPECT_EQ(back->when.value(), all->when.value());
    EXPECT_EQ(back->span.value(), all->span.value());

    // The item's name has quotes and angle brackets in it, so it could not be written bare as
    // "fast" is.
    all->mode.set_value(3); // the item "odd <item>", not a plain value
    auto odd = std::make_unique<FxAll>();
    odd->set_defaults();
    ASSERT_TRUE(read_back(type, text_of(type, all.get()), odd.get()));
    EXPECT_EQ(odd->mode.value(), 3u);
}

// A lone surrogate has no UTF-8 form: it is written as U+FFFD and named, so that the file stays
// UTF-8 and the next read changes nothing more.
TEST_F(TextWriter, a_lone_surrogate_is_written_as_a_replacement_and_named)
{
    // Has to run before the text is written, since count_lines() below looks for the warning of
    // that write.
    open_recorded_log();
    const da::Type& type = TypeOf<FxAll>::get();
    auto all = std::make_unique<FxAll>();
    all->set_defaults();
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one. The high surrogate D83D is followed by a plain letter instead of its low half, which
    // makes it a lone one.
    all->title.assign(u"a\xD83D"
                      u"b");
    const std::string text = text_of(type, all.get());
    EXPECT_NE(text.find("    title:w = [[a\xEF\xBF\xBD"
                        "b]]\n"),
              std::string::npos)
        << text;
    // Units count from 0: "a" is unit 0 and the surrogate unit 1.
    EXPECT_EQ(
        count_lines('W', nullptr, "\"title\" holds 1 lone surrogate(s), the first at unit 1, each written as U+FFFD"),
        1);
    auto back = std::make_unique<FxAll>();
    ASSERT_TRUE(read_back(type, text, back.get())) << text;
    EXPECT_EQ(std::u16string(back->title.c_str()), u"a\xFFFD"
                                                   u"b");
}

TEST_F(TextWriter, deep_nesting_keeps_the_indentation_inside_its_buffer)
{
    io::MemOutputStream out;
    // At four blanks a level, depth 40 would need 160. The indentation stops at 124, which is 31
    // levels, and opening and closing use the same limit, so the braces still line up.
    da::Type::dump_open(40, "deep", &out);
    da::Type::dump_close(40, &out);
    const std::string text(reinterpret_cast<const char*>(out.data()), out.size());
    EXPECT_EQ(text, std::string(124, ' ') + "deep\n" + std::string(124, ' ') + "{\n" + std::string(124, ' ') + "}\n");
}

TEST_F(TextWriter, save_as_text_writes_a_file_that_loads_back_and_reports_failed_writes)
{
    TempDir dir;
    auto all = std::make_unique<FxAll>();
    all->set_defaults();
    all->label = "saved \"text\" // here";
    const std::string path = dir / "fx.tc";
    ASSERT_TRUE(all->save_as_text(path.c_str()));
    // Nine characters are the whole head of the block: the name, the opening brace and their two
    // line ends.
    EXPECT_EQ(read_bytes(path).substr(0, 9), "fx_all\n{\n");

    auto back = std::make_unique<FxAll>();
    ASSERT_TRUE(back->load_from_file(path.c_str()));
    EXPECT_STREQ(back->label.c_str(), all->label.c_str());

    // Another type's loader finds no block of its name.
    auto sky = std::make_unique<FxSky>();
    // The file is sound, but its only block is named "fx_all" and this loader looks for "sky".
    EXPECT_FALSE(sky->load_from_file(path.c_str()));
    EXPECT_TRUE(logged('W', "there's no root-node named \"sky\" in"));
    // From a stream the warning names the stream's address once as hex: "0x" and its digits.
    forget();
    const std::string text = read_bytes(path);
    io::MemInputStream in(text.data(), u32(text.size()));
    EXPECT_FALSE(sky->load_from_stream(&in));
    const std::vector<std::string> warnings = texts('W');
    ASSERT_EQ(warnings.size(), 1u);
    // A prefix written twice, as in "0x0x7f", would not match, because only hex digits may stand
    // between "0x" and the line end.
    EXPECT_TRUE(std::regex_search(warnings[0], std::regex("in stream 0x[0-9a-f]+\n$"))) << warnings[0];

    forget();
    EXPECT_FALSE(all->save_as_text(dir.path.c_str())); // a folder: cannot be opened
    EXPECT_TRUE(logged('E', "can't open"));
    forget();
    EXPECT_FALSE(all->save_as_text("/dev/full")); // no regular file: not opened
    EXPECT_TRUE(logged('E', "can't open"));
    // A disk that takes no more than a few bytes (a file size limit stands in for a full disk):
    // the failed writes are said.
    forget();
    const std::string full = dir.path + "/full.tc";
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the code under test can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Eight bytes are less than the nine of "fx_all\n{\n", so even the head of the block does not
    // fit. Only the soft limit is lowered, because an ordinary process cannot raise a hard limit
    // again.
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool saved = all->save_as_text(full.c_str());
    // The limit holds for the whole process, so it is put back before the checks, whose own output
    // may also go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(logged('E', "failed to write \"" + full + "\""));
}

TEST_F(TextWriter, log_listing_prints_one_line_per_member)
{
    auto sky = std::make_unique<FxSky>();
    sky->set_defaults();
    forget();
    sky->print();
    std::string all;
    for (const LogLine& l : lines())
        all += l.text;
    // The listing differs from the .tc form: floats have six fixed decimals, and the color starts
    // with the FF that ends it in the file, FF808080 against #808080FF.
    EXPECT_EQ(all, "r = 0.250000\nlevel = 3\ntint = FF808080\n");
}

} // namespace
} // namespace tarnel::test
