// Text configuration writer: what it writes reads back as the same tree, through the format
// detection as the save file is read; what the text cannot carry is refused.
#include "Core/da/da_Writer_TC.h"

#include "Core/io_TestSupport.h"
#include "da_TreeTestSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace tarnel::test {
namespace {

// The tree with numbers as their bits, so that every difference shows.
std::string exact(const da::Node* node)
{
    std::string out;
    for (u32 i = 0; i < node->attribute_count(); ++i) {
        const da::Attribute* a = node->attribute(i);
        std::string value = describe(*a);
        if (a->type() == da::typeNumber) {
            char bits[16];
            u32 b;
            // The bits are compared because describe() prints with %g, whose six digits would make
            // neighbouring floats look equal. For example -1.25f becomes nBFA00000.
            std::memcpy(&b, &a->value.number, 4);
            std::snprintf(bits, sizeof(bits), "n%08X", b);
            value = bits;
            // An integer the float does not hold exactly is told by the integer itself.
            if (a->number_form == da::Attribute::NumberWhole && f64(a->whole) != f64(a->value.number))
                value += "w" + std::to_string(a->whole);
        }
        out += std::string(a->name_text()) + "=" + value + ";";
    }
    // Blocks follow the attributes, so the order within each kind is compared, but not how
    // attributes and blocks were interleaved when added.
    for (u32 i = 0; i < node->child_count(); ++i)
        out += std::string(node->child(i)->name()) + "{" + exact(node->child(i)) + "}";
    return out;
}

// The outcome of one write. The text is kept on failure too, which lets the refusal test check
// that nothing reached the stream.
struct Written {
    bool ok = false;
    std::string text;
    std::string problem;
};

Written write(const da::Tree& tree)
{
    io::MemOutputStream out;
    da::ErrorText problem;
    Written w;
    w.ok = da::WriterTC::write(tree, &out, &problem);
    // The length is passed explicitly because the stream's content is plain bytes, not a
    // terminated string.
    w.text.assign(reinterpret_cast<const char*>(out.data()), out.size());
    w.problem = problem.c_str();
    return w;
}

// The helper is static so that the case tables' lambdas can call it without capturing the fixture.
class WriterTC : public IoTest {
protected:
    // A tree of one block "b" holding what fill adds (attributes on b, or blocks below it).
    static void one_block(da::Tree& t, const std::function<void(da::Tree&, u32)>& fill)
    {
        t.create_root();
        fill(t, t.add_node(t.root_id(), "b"));
    }
};

TEST_F(WriterTC, what_it_writes_reads_back_as_the_same_tree)
{
    const std::string name62(62, 'x'), name63(63, 'y');
    struct Case {
        const char* what;
        std::function<void(da::Tree&)> build;
    };
    // Each case builds a tree that must survive writing and reading; its label is printed on
    // failure, since all the cases share one loop.
    const Case cases[] = {
        {"every type",
         [](da::Tree& t) {
             one_block(t, [](da::Tree& t, u32 b) {
                 t.add_attribute(b, "n")->set_number(-1.25f);
                 t.add_attribute(b, "big")->set_number(3e20f);
                 t.add_attribute(b, "tiny")->set_number(1.17549435e-38f);
                 // One third has no exact decimal form, so the text needs enough digits to give
                 // back the same bits.
                 t.add_attribute(b, "third")->set_number(1.0f / 3.0f);
                 t.add_attribute(b, "on")->set_bool(true);
                 t.add_attribute(b, "s")->set_string(t.store_string("plain text"));
                 // The texts "12" and "true" must come back as strings, not as a number and a
                 // bool. exact() shows the type letter, so a changed type fails the comparison.
                 t.add_attribute(b, "digits")->set_string(t.store_string("12"));
                 t.add_attribute(b, "word")->set_string(t.store_string("true"));
                 t.add_attribute(b, "c")->set_color(0x80FF0102u);
                 t.add_attribute(b, "w")->set_utf16(t.store_utf8_as_utf16("wide \xC3\xA9"));
                 // NaN is carried as a binary float, though as a plain number it is refused
                 // further down. It is compared by its bits, as NaN is not equal to itself.
                 t.add_attribute(b, "f")->set_binary_float(NAN);
                 // This name itself ends like a type suffix, and the ":n" must come back as part
                 // of the name.
                 t.add_attribute(b, "typed:n")->set_number(4.0f);
             });
         }},
        // The save file keeps times to the microsecond.
        {"dates and spans to the microsecond",
         [](da::Tree& t) {
             one_block(t, [](da::Tree& t, u32 b) {
                 t.add_attribute(b, "d")->set_date(1700000000123456ull);
                 t.add_attribute(b, "whole")->set_date(1700000000000000ull);
                 // In microseconds this is 1 day, 2 hours, 3 minutes, 4 seconds and 5006
                 // microseconds. Every field differs, and the fraction has leading zeros to keep.
                 t.add_attribute(b, "span")->set_timespan(93784005006ull);
             });
         }},
        {"line feeds and carriage returns in texts",
         [](da::Tree& t) {
             one_block(t, [](da::Tree& t, u32 b) {
                 t.add_attribute(b, "lf")->set_string(t.store_string("one\ntwo\n"));
                 t.add_attribute(b, "crlf")->set_string(t.store_string("one\r\ntwo"));
                 // Covers quotes inside the text, a backslash before a quote and a backslash right
                 // before the line end. A quote as the first character is a different matter and
                 // is refused below.
                 t.add_attribute(b, "quotes")->set_string(t.store_string("say \"hi\" \\\" back\\\r\n"));
                 t.add_attribute(b, "wide_lf")->set_utf16(t.store_utf8_as_utf16("a\nb"));
             });
         }},
        {"first name starting with '['",
         [](da::Tree& t) {
             // JSON may also begin with '[', so the detection must not take this first name for an
             // array.
             t.create_root();
             t.add_attribute(t.add_node(t.root_id(), "[list"), "v")->set_number(1.0f);
         }},
        {"first name starting like XML or binary configuration",
         [](da::Tree& t) {
             t.create_root();
             t.add_node(t.root_id(), "<?x");
             t.add_node(t.root_id(), "TCB3");
         }},
        // Written " {": past the blank the detection would see JSON.
        {"first block without a name",
         [](da::Tree& t) {
             t.create_root();
             t.add_attribute(t.add_node(t.root_id(), ""), "v")->set_number(1.0f);
         }},
        {"first attribute at the root starting with '['",
         [](da::Tree& t) {
             t.create_root();
             // No block comes first here, so the attribute's own name opens the text.
             t.add_attribute(t.root_id(), "[a")->set_string(t.store_string("x"));
         }},
        {"names of 62 and 63 characters with their type suffix",
         [&](da::Tree& t) {
             one_block(t, [&](da::Tree& t, u32 b) {
                 // The limit of 63 characters applies to the name without its suffix: 63
                 // characters and a two-character suffix make 65.
                 t.add_attribute(b, name62.c_str())->set_string(t.store_string("62"));
                 t.add_attribute(b, name63.c_str())->set_date(1700000000000000ull);
                 // This name is name62 with one more character, so dropping the last one would
                 // make two attributes share a name.
                 t.add_attribute(b, (name62 + "z").c_str())->set_number(7.0f);
                 t.add_node(b, name63.c_str());
             });
         }},
        // Numbers in the shortest text that reads back (an exponent or a word typed, unquoted),
        // an integer as written, a character past U+FFFF as its surrogate pair.
        {"infinities, large numbers, integers and a surrogate pair",
         [](da::Tree& t) {
             one_block(t, [](da::Tree& t, u32 b) {
                 t.add_attribute(b, "inf")->set_number(INFINITY);
                 t.add_attribute(b, "minus_inf")->set_number(-INFINITY);
                 t.add_attribute(b, "e20")->set_number(1e20f);
                 t.add_attribute(b, "whole")->set_whole_number(123456789);
                 t.add_attribute(b, "pair")->set_utf16(u"\xD83D\xDE00!");
             });
         }},
        {"empty block names and empty texts",
         [](da::Tree& t) {
             one_block(t, [](da::Tree& t, u32 b) {
                 // An empty text has to stay a text: exact() prints s"" for it and s"(null)" for a
                 // null pointer.
                 t.add_attribute(b, "empty")->set_string(t.store_string(""));
                 t.add_attribute(t.add_node(b, ""), "in")->set_number(2.0f);
             });
         }},
    };
    for (const Case& c : cases) {
        da::Tree tree;
        c.build(tree);
        const Written w = write(tree);
        ASSERT_TRUE(w.ok) << c.what << ": " << w.problem;
        da::Tree back;
        io::MemInputStream in(w.text.data(), u32(w.text.size()));
        da::DataParser parser;
        // A failed write or parse ends the test at once, because exact() below uses the root it is
        // given without a null check. A mere difference between the trees lets the remaining cases
        // run.
        ASSERT_TRUE(parser.parse_stream(&in, "saved", back, da::DataParser::FormatDetect))
            << c.what << ": " << parser.error_text().c_str() << "\n"
            << w.text;
        EXPECT_EQ(exact(back.root()), exact(tree.root())) << c.what << "\n" << w.text;
    }
}

// A character past U+FFFF is written in its 4-byte UTF-8 form, which every other reader of UTF-8
// takes, never as its two surrogates encoded one by one.
TEST_F(WriterTC, a_character_past_the_basic_plane_is_written_in_its_four_byte_form)
{
    // The pair D83D DE00 stands for 10000 + (3D << 10) + 200 = 1F600, in hex. The other two rows
    // are the first and the last character that need a pair.
    const struct {
        const char* what;
        const char16_t* wide;
        const char* bytes;
    } cases[] = {
        {"U+1F600", u"a\xD83D\xDE00!", "a\xF0\x9F\x98\x80!"},
        {"U+10000", u"\xD800\xDC00", "\xF0\x90\x80\x80"},
        {"U+10FFFF", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        da::Tree tree;
        one_block(tree, [&](da::Tree& t, u32 b) { t.add_attribute(b, "w")->set_utf16(c.wide); });
        const Written w = write(tree);
        ASSERT_TRUE(w.ok) << c.what << ": " << w.problem;
        // The whole output is compared, so this also fixes the layout: four blanks of indent, the
        // ":w" suffix and the closing brace on its own line.
        EXPECT_EQ(w.text, std::string("b {\n    w:w = \"") + c.bytes + "\"\n}\n") << c.what;
    }
}

TEST_F(WriterTC, refuses_what_the_text_cannot_carry_and_writes_nothing)
{
    struct Case {
        const char* what;
        std::function<void(da::Tree&, u32)> fill;
        const char* problem;
    };
    // The problem column holds a fragment searched for in the message, so each case must be
    // refused for its own reason and not just fail.
    const Case cases[] = {
        {"attribute without a name",
         [](da::Tree& t, u32 b) { t.add_attribute(b, "")->set_string(t.store_string("v")); },
         "attribute without a name"},
        {"lone carriage return",
         [](da::Tree& t, u32 b) { t.add_attribute(b, "s")->set_string(t.store_string("a\rb")); },
         "carriage return without a line feed"},
        {"text starting with a quote",
         [](da::Tree& t, u32 b) { t.add_attribute(b, "s")->set_string(t.store_string("\"quoted\"")); },
         "text starting with a quote"},
        {"backslash before n",
         [](da::Tree& t, u32 b) { t.add_attribute(b, "s")->set_string(t.store_string("C:\\new")); },
         "backslash before 'n'"},
        {"name of 64 characters", [](da::Tree& t, u32 b) { t.add_node(b, std::string(64, 'n').c_str()); },
         "name longer than 63 characters"},
        {"NaN as a number", [](da::Tree& t, u32 b) { t.add_attribute(b, "n")->set_number(NAN); },
         "number whose text reads back as another"},
        {"text longer than a value",
         [](da::Tree& t, u32 b) {
             // The leading 'a' keeps this text clear of the rule against a starting quote, so that
             // the length is what gets refused.
             t.add_attribute(b, "s")->set_string(t.store_string(("a" + std::string(2100, '"')).c_str()));
         },
         "text longer than the reader takes"},
        {"negative span", [](da::Tree& t, u32 b) { t.add_attribute(b, "t")->set_timespan(u64(-5)); },
         "time span that the text form cannot carry"},
        {"date past the calendar", [](da::Tree& t, u32 b) { t.add_attribute(b, "d")->set_date(~0ull); },
         "date beyond the calendar"},
        {"wide carriage return", [](da::Tree& t, u32 b) { t.add_attribute(b, "w")->set_utf16(u"a\rb"); },
         "wide text holding"},
        {"lone surrogate",
         [](da::Tree& t, u32 b) {
             // The literal is split because a hex escape takes every hex digit that follows, and
             // 'b' is one. Joined, the escape would swallow it instead of leaving a high surrogate
             // followed by a letter.
             t.add_attribute(b, "w")->set_utf16(u"a\xD83D"
                                                u"b");
         },
         "wide text that UTF-8 does not carry"},
        {"number that is none", [](da::Tree& t, u32 b) { t.add_attribute(b, "n")->set_not_a_number(); },
         "value that is no number"},
        {"blocks deeper than the reader takes",
         [](da::Tree& t, u32 b) {
             // Each turn goes one level down from the block just added. Block b is already the
             // first level, so the tree ends at MaxBlockDepth + 1 levels, one too many.
             for (u32 i = 0; i < da::ParserTC::MaxBlockDepth; ++i)
                 b = t.add_node(b, "d");
         },
         "nested deeper"},
    };
    for (const Case& c : cases) {
        da::Tree tree;
        one_block(tree, c.fill);
        const Written w = write(tree);
        EXPECT_FALSE(w.ok) << c.what;
        // Block b comes before the offending item, so an empty output means that not even its
        // opening line was written.
        EXPECT_TRUE(w.text.empty()) << c.what;
        EXPECT_NE(w.problem.find(c.problem), std::string::npos) << c.what << ": " << w.problem;
    }
}

TEST(ParserTCNames, a_typed_name_of_63_characters_reads_and_a_longer_one_does_not)
{
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string name63(63, 'y');
    // The name is measured without a suffix of a colon and one letter: 63 characters plus ":s"
    // pass. A colon with no letter or with two is no suffix and counts as part of the name, giving
    // 64 and 66 characters.
    const Case cases[] = {
        {name63 + ":s = \"x\"\n", true}, {name63.substr(1) + ":n = 1\n", true},
        {name63 + ": = 1\n", false},   // 64 characters without a type
        {name63 + ":sx = 1\n", false}, // the suffix is one letter
        {name63 + "y:s = 1\n", false}, // 64 characters before the suffix
        {name63 + ":s { }\n", false},  // block names have no suffix
    };
    for (const Case& c : cases) {
        da::Tree t;
        const TcResult r = parse_tc(c.text, t);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        if (!c.ok) {
            // Checking the message keeps a refusal for some other reason, such as the missing type
            // letter, from passing as the length check.
            EXPECT_NE(r.error.find("name too long"), std::string::npos) << c.text << r.error;
        }
    }
}

} // namespace
} // namespace tarnel::test
