// Localization: string tables, locale selection with fallback, look-ups and $NAME expansion.
#include "Core/log/Log.h"
#include "Core/LogRecorder.h"
#include "Core/base/Utf.h"
#include "Core/app/g_Localization.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tarnel;
using test::RecordingOutput;
using test::TempDir;

namespace {

// Turns null into a visible text, so a look-up that finds nothing fails a comparison with a
// readable message instead of being read through a null pointer.
std::string utf8_of(const utf16_t* text)
{
    if (text == nullptr)
        return "<null>";
    char buf[1024];
    core::utf16_to_utf8(text, sizeof(buf), buf);
    return buf;
}

// The capacity passed here counts UTF-16 units and not bytes; sizeof(buf) would claim twice the
// room there is. The result ends at the terminator that the conversion writes.
std::u16string utf16_of(const char* text)
{
    utf16_t buf[1024];
    core::utf8_to_utf16(text, 1024, buf);
    return std::u16string(buf);
}

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::clear();
    }
    void TearDown() override { log::session_close(); }

    // Writes in binary mode so that "\n" and "\r\n" reach the reader exactly as given. The path is
    // returned even if the file could not be opened; the load in the test then fails.
    std::string write(const char* name, const char* content)
    {
        const std::string path = dir / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fputs(content, f);
            std::fclose(f);
        }
        return path;
    }

    // Matches level and full text on any channel, so a message has to be right down to its quotes
    // and line end.
    bool logged(char level, const std::string& text) const
    {
        for (const auto& l : RecordingOutput::lines())
            if (l.level == level && l.text == text)
                return true;
        return false;
    }

    // The fixture is built anew for each test, so files and loaded locales do not carry over from
    // one to the next.
    TempDir dir{"tarnel-loc"};
    Localization loc;
};

} // namespace

TEST_F(LocalizationTest, nothing_is_found_before_a_locale_is_selected)
{
    // The locale name is a placeholder and not empty or null while nothing is selected.
    EXPECT_STREQ(loc.current_locale().c_str(), "??");
    EXPECT_EQ(loc.get_string("MENU_START"), nullptr);
}

TEST_F(LocalizationTest, region_locale_falls_back_to_its_language)
{
    // The blank line and the indentation are there on purpose: neither counts as an entry, so a
    // count of 3 still covers all three strings.
    const std::string en = write("gui-en.inf", "[Strings]\nIDI_STRINGCOUNT = 3\nMENU_START \"Start\"\n\n"
                                               "  KEY_JUMP \"Space\"\nGREETING \"Hello, \"pilot\"\"   \n");
    // Upper-case extension, lower-case header and carriage returns are accepted too. A count of 0
    // sets no limit: the file is read to its end and one string is reported.
    const std::string kb = write("keys-en.INF", "[strings]\r\nIDI_STRINGCOUNT = 0\r\nKEY_JUMP \"A button\"\r\n");
    ASSERT_TRUE(loc.load_strings_fwd("EN", en.c_str()));
    EXPECT_TRUE(logged('i', "loaded 3 string(s) for locale \"EN\"\n"));
    // The second name makes a separate table, logged as "EN.kb", which leaves the table of "EN"
    // untouched.
    ASSERT_TRUE(loc.load_strings("EN", "kb", kb.c_str()));
    EXPECT_TRUE(logged('i', "loaded 1 string(s) for locale \"EN.kb\"\n"));

    // Look-ups try "EN.kb" first and then "EN": KEY_JUMP is in both and gives "A button" rather
    // than "Space", while MENU_START is only in the language table. The reported locale is still
    // plain "EN".
    ASSERT_TRUE(loc.select_locale("EN", "kb"));
    EXPECT_TRUE(logged('i', "\"EN.kb\" locale selected\n"));
    EXPECT_STREQ(loc.current_locale().c_str(), "EN");
    EXPECT_EQ(utf8_of(loc.get_string("KEY_JUMP")), "A button");
    EXPECT_EQ(utf8_of(loc.get_string("MENU_START")), "Start");
    // Inner quotes stay; trailing blanks and the closing quote go.
    EXPECT_EQ(utf8_of(loc.get_string("GREETING")), "Hello, \"pilot\"");
    EXPECT_EQ(loc.get_string("MISSING"), nullptr);
    EXPECT_EQ(utf8_of(loc.get_string_w(utf16_of("MENU_START").c_str())), "Start");

    // A refused selection keeps the former one, so the look-up below still answers from "EN.kb".
    EXPECT_FALSE(loc.select_locale("DE", nullptr));
    EXPECT_TRUE(logged('E', "ignoring unknown locale \"DE\"\n"));
    EXPECT_EQ(utf8_of(loc.get_string("KEY_JUMP")), "A button");
}

TEST_F(LocalizationTest, loading_again_adds_and_replaces)
{
    const std::string a = write("a.inf", "[Strings]\nIDI_STRINGCOUNT = 2\nONE \"1\"\nTWO \"2\"\n");
    const std::string b = write("b.inf", "[Strings]\nIDI_STRINGCOUNT = 1\nTWO \"zwei\"\nTHREE \"3\"\n");
    ASSERT_TRUE(loc.load_strings_fwd("EN", a.c_str()));
    // Merges into the existing table instead of making a second one: ONE survives, TWO is replaced
    // and the locale count stays 1.
    ASSERT_TRUE(loc.load_strings_fwd("EN", b.c_str()));
    EXPECT_EQ(loc.locale_count(), 1u);
    ASSERT_TRUE(loc.select_locale("EN", nullptr));
    EXPECT_EQ(utf8_of(loc.get_string("ONE")), "1");
    EXPECT_EQ(utf8_of(loc.get_string("TWO")), "zwei");
    // The count of the second file stops the read after one entry.
    EXPECT_EQ(loc.get_string("THREE"), nullptr);
}

TEST_F(LocalizationTest, bad_files_are_refused_and_leave_no_locale)
{
    // Each of the three files has a single fault: a header without brackets, a second line that is
    // not the count, and an extension that is not supported.
    const std::string no_header = write("h.inf", "Strings\nIDI_STRINGCOUNT = 1\nA \"a\"\n");
    const std::string no_count = write("c.inf", "[Strings]\nCOUNT 1\nA \"a\"\n");
    const std::string wrong_ext = write("t.txt", "[Strings]\nIDI_STRINGCOUNT = 1\nA \"a\"\n");
    EXPECT_FALSE(loc.load_strings_fwd("EN", no_header.c_str()));
    // The message carries the line where the reader gave up: 1 for the header, 2 for the count.
    EXPECT_TRUE(logged('E', no_header + "(1): missing \"[Strings]\" line\n"));
    EXPECT_FALSE(loc.load_strings_fwd("EN", no_count.c_str()));
    EXPECT_TRUE(logged('E', no_count + "(2): missing IDI_STRINGCOUNT line\n"));
    EXPECT_FALSE(loc.load_strings_fwd("EN", wrong_ext.c_str()));
    EXPECT_TRUE(logged('E', "unsupported string-table format (txt)\n"));
    EXPECT_FALSE(loc.load_strings_fwd("EN", (dir / "absent.inf").c_str()));
    // A refused load must not leave an empty locale behind, or the selection below would succeed.
    EXPECT_EQ(loc.locale_count(), 0u);
    EXPECT_FALSE(loc.select_locale("EN", nullptr));

    // Lines without a space or a quoted text are skipped.
    const std::string odd = write("o.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nLONELY\nNOQUOTE text\nOK \"fine\"\n");
    ASSERT_TRUE(loc.load_strings_fwd("EN", odd.c_str()));
    ASSERT_TRUE(loc.select_locale("EN", nullptr));
    EXPECT_EQ(utf8_of(loc.get_string("OK")), "fine");
    EXPECT_EQ(loc.get_string("NOQUOTE"), nullptr);
    // Named with the file and the line, also after lines that end in a carriage return.
    EXPECT_TRUE(logged('W', odd + "(3): entry without a quoted text, ignoring the line\n"));
    EXPECT_TRUE(logged('W', odd + "(4): entry without a quoted text, ignoring the line\n"));
    const std::string crlf = write("r.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nA \"a\"\r\n\r\nB b\r\n");
    ASSERT_TRUE(loc.load_strings_fwd("EN", crlf.c_str()));
    EXPECT_TRUE(logged('W', crlf + "(5): entry without a quoted text, ignoring the line\n"));
}

TEST_F(LocalizationTest, unescape_expands_references_within_the_destination)
{
    const std::string en = write("u.inf", "[Strings]\nIDI_STRINGCOUNT = 0\nKEY_JUMP \"Space\"\n");
    ASSERT_TRUE(loc.load_strings_fwd("EN", en.c_str()));
    ASSERT_TRUE(loc.select_locale("EN", nullptr));

    utf16_t out[64];
    // The '!' ends the name KEY_JUMP and is kept after the replacement.
    const std::u16string src = utf16_of("Press $KEY_JUMP!");
    utf16_t* end = loc.unescape(src.c_str(), out, 64);
    EXPECT_EQ(utf8_of(out), "Press Space!");
    // The return value points at the terminator: "Press " is 6 units, "Space" 5 and "!" 1,
    // together 12.
    EXPECT_EQ(end, out + 12);

    // A name that is not found loses its '$' and otherwise stays in the text as it is.
    const std::u16string unknown = utf16_of("Press $KEY_FIRE<b>.");
    loc.unescape(unknown.c_str(), out, 64);
    EXPECT_EQ(utf8_of(out), "Press KEY_FIRE<b>.");

    // A small destination is filled and terminated, never overrun.
    utf16_t small[9];
    // Nine units are marked but only eight are offered below, so the mark in the last one shows
    // whether anything was written past the limit.
    for (utf16_t& u : small)
        u = u'#';
    // The terminator takes one of the eight units, which leaves seven for text: the expansion is
    // cut inside "Space", giving "Press S".
    end = loc.unescape(src.c_str(), small, 8);
    EXPECT_EQ(utf8_of(small), "Press S");
    EXPECT_EQ(end, small + 7);
    EXPECT_EQ(small[8], u'#');
    // With a capacity of 0 there is no room even for the terminator, and null is returned instead
    // of an end pointer.
    EXPECT_EQ(loc.unescape(src.c_str(), small, 0), nullptr);
}
