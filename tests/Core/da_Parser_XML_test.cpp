// XML subset reader: header, elements, attributes and their types, comments, errors.
#include "Core/da/da_Parser_XML.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

const std::string Header = "<?xml version=\"1.0\" ?>\n";

// Tests that need the error text or the log use this fixture; the declaration test calls a static
// function and does without it.
class XmlTest : public IoTest {
protected:
    // Runs one document through a fresh reader and returns its verdict. The tree belongs to the
    // caller, so a test can pass one that already has content and see what the parse did to it.
    bool parse(const std::string& text, da::Tree& tree)
    {
        // The length is passed explicitly, so a NUL byte inside the text reaches the reader
        // instead of ending the document early.
        io::MemInputStream in(text.data(), u32(text.size()));
        da::ParserXML reader(&error);
        return reader.parse(&in, "test.xml", tree);
    }
    // Outlives the reader that writes to it, so a test can look at the message after parse() has
    // returned. Loops within one test share it.
    da::ErrorText error;
};

TEST(ParserXML, the_declaration_forms_of_xml_1_0)
{
    struct Case {
        const char* line;
        bool ok;
    };
    // The accepted forms vary in quotes, spacing and line breaks. The refused ones break one rule
    // at a time: another encoding or version, a standalone value other than yes or no, no space
    // between two attributes, encoding ahead of version, a split "?>", or no declaration at all.
    const Case cases[] = {
        {"<?xml version=\"1.0\" ?>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
        {"<?xml version=\"1.0\"?>", true},
        {"<?xml version='1.0'?>", true},
        {"<?xml version = \"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", true},
        {"<?xml version=\"1.0\" standalone=\"no\" ?>", true},
        {"<?xml version=\"1.0\"\n  encoding=\"UTF-8\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?>", false},
        {"<?xml version=\"1.0\"encoding=\"UTF-8\"?>", false},
        {"<?xml encoding=\"UTF-8\" version=\"1.0\"?>", false},
        {"<?xml version=\"1.0\" ? >", false},
        {"<?xml version=\"1.1\" ?>", false},
        {"<?xml  ?> version=\"1.0\" ", false},
        {"<?xmlversion=\"1.0\" ?>", false},
        {"<?XML version=\"1.0\" ?>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(da::ParserXML::check_header(c.line), c.ok) << c.line;
}

TEST_F(XmlTest, elements_become_nodes_and_attributes_take_their_type)
{
    da::Tree t;
    // The spacing is uneven on purpose: blanks around one equals sign and a tab between two
    // attributes must not change what is read.
    ASSERT_TRUE(parse(Header + "<config a=\"12\" b = \"-1.5\"\tc=\"yes\">\n  <child/>\n</config>\n", t))
        << error.c_str();
    const da::Node* config = t.find_node("/config");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->attribute_count(), 3u);
    EXPECT_EQ(config->find_attribute("a")->type(), u32(da::typeNumber));
    EXPECT_EQ(config->find_attribute("a")->as_number(), 12.0f);
    EXPECT_EQ(config->find_attribute("b")->as_number(), -1.5f);
    EXPECT_EQ(config->find_attribute("c")->type(), u32(da::typeBool));
    EXPECT_TRUE(config->find_attribute("c")->as_bool());
    ASSERT_EQ(config->child_count(), 1u);
    EXPECT_STREQ(config->child(0)->name(), "child");
}

TEST_F(XmlTest, attribute_values_by_their_text)
{
    struct Case {
        const char* value;
        u32 type;
        // Serves two types: the expected value of a number, and for a bool 0 means false and
        // anything else true. String rows ignore it.
        f32 number;
        // Compared only for string rows, which is why the number and bool rows can leave it null.
        const char* text;
    };
    // A number here is an optional sign, digits and at most one dot, so "+7", ".5" and "3."
    // qualify, while an exponent, a hex prefix or a second dot makes the value a string. Edge
    // cases: a lone "-" is the number 0 but "-." is a string, the bool words match in mixed case,
    // and a tab inside a value is read as a space.
    const Case cases[] = {
        {"", da::typeString, 0, ""},           {"TRUE", da::typeBool, 1, nullptr},  {"No", da::typeBool, 0, nullptr},
        {"007", da::typeNumber, 7, nullptr},   {"+7", da::typeNumber, 7, nullptr},  {"-", da::typeNumber, 0, nullptr},
        {".5", da::typeNumber, 0.5f, nullptr}, {"3.", da::typeNumber, 3, nullptr},  {"1e5", da::typeString, 0, "1e5"},
        {"1.2.3", da::typeString, 0, "1.2.3"}, {"0x10", da::typeString, 0, "0x10"}, {"-.", da::typeString, 0, "-."},
        {"a b c", da::typeString, 0, "a b c"}, {"<>", da::typeString, 0, "<>"},     {"a\tb", da::typeString, 0, "a b"},
    };
    for (const Case& c : cases) {
        da::Tree t;
        ASSERT_TRUE(parse(Header + "<e v=\"" + c.value + "\"/>", t)) << c.value << ": " << error.c_str();
        const da::Attribute* a = t.find_attribute_by_path("/e.v");
        ASSERT_NE(a, nullptr) << c.value;
        // Asserted rather than expected, because the accessor chosen below depends on the type
        // being right.
        ASSERT_EQ(a->type(), c.type) << c.value;
        if (c.type == da::typeNumber)
            EXPECT_EQ(a->as_number(), c.number) << c.value;
        else if (c.type == da::typeBool)
            EXPECT_EQ(a->as_bool(), c.number != 0) << c.value;
        else
            EXPECT_STREQ(a->as_string(), c.text) << c.value;
    }
}

TEST_F(XmlTest, structure_and_comments)
{
    da::Tree t;
    // The first "-->" ends a comment, so the inner "<!--" needs no close of its own. A comment is
    // also cut out of a quoted value: "ab", the comment and "cd" join to "abcd". The document then
    // ends inside both a comment and an element, and still parses.
    const std::string doc = Header + "<!-- a comment\n"
                                     "   over lines <!-- not nested -->\n"
                                     "<a x=\"ab<!-- gone -->cd\"/><b />\n"
                                     "<c><d k=\"1\"></d></c>\n"
                                     "<open><inner/>\n"
                                     "<!-- left open";
    ASSERT_TRUE(parse(doc, t)) << error.c_str();
    const da::Node* root = t.root();
    // The four are a, b, c and open; d and inner sit one level down.
    ASSERT_EQ(root->child_count(), 4u);
    EXPECT_STREQ(root->child(0)->name(), "a");
    EXPECT_STREQ(root->child(0)->find_attribute("x")->as_string(), "abcd");
    EXPECT_EQ(root->child(1)->child_count(), 0u);
    EXPECT_STREQ(root->child(1)->name(), "b");
    EXPECT_NE(t.find_node("/c/d"), nullptr);
    EXPECT_NE(t.find_node("/open/inner"), nullptr); // unclosed at the end: kept
}

// Most refusals produce two messages: one from the parser state with the line only, then the abort
// line that repeats it with line and column.
TEST_F(XmlTest, refused_input_reports_where_and_why)
{
    struct Case {
        // A std::string rather than a char pointer, since one case carries a NUL byte that would
        // cut a C string short.
        std::string body;  // after the header line
        std::string first; // the state's own message ("" when it has none)
        std::string aborted;
    };
    // Columns count from 1 and mostly name the character that caused the refusal. In the long name
    // case "<" is column 1 and the letters fill 2 to 65, so the 64th letter, one over the limit,
    // is at 65. For a document that ends too soon the column is one past its last character: <a
    // v="1" has 8 characters and reports 9.
    const std::vector<Case> cases = {
        {"<a>text</a>", "test.xml:2  text content is not read (found 't')\n",
         "test.xml:2,4  parsing aborted: text content is not read (found 't')\n"},
        {"<!DOCTYPE a>\n<a/>", "test.xml:2  DOCTYPE declarations are not read\n",
         "test.xml:2,1  parsing aborted: DOCTYPE declarations are not read\n"},
        {"<a>\n <![CDATA[x]]></a>", "test.xml:3  CDATA sections are not read\n",
         "test.xml:3,2  parsing aborted: CDATA sections are not read\n"},
        {"<a v=\"&amp;\"/>", "test.xml:2  entity and character references are not read ('&' in a value)\n",
         "test.xml:2,7  parsing aborted: entity and character references are not read ('&' in a value)\n"},
        {"<a>&#65;</a>", "test.xml:2  text content is not read (found '&')\n",
         "test.xml:2,4  parsing aborted: text content is not read (found '&')\n"},
        {"<?pi x?><a/>", "test.xml:2  processing instructions after the declaration are not read\n",
         "test.xml:2,1  parsing aborted: processing instructions after the declaration are not read\n"},
        {"<!ELEMENT a ANY>", "test.xml:2  markup declarations are not read\n",
         "test.xml:2,1  parsing aborted: markup declarations are not read\n"},
        {std::string("<a/>\n<b") + '\0' + "/>", "", "test.xml:3,3  NUL byte in the document, parsing aborted\n"},
        {"<a>\n</b>", "opening/closing node mismatch: \"a\"/\"b\"\n",
         "test.xml:3,4  parsing aborted: opening/closing node mismatch: \"a\"/\"b\"\n"},
        {"</a>", "internal error\n", "test.xml:2,4  parsing aborted: internal error\n"},
        {"<a/>\n  -->", "", "test.xml:3,3 closing comment without opening one, parsing aborted\n"},
        {"<a v=\"x-->\"/>", "", "test.xml:2,8 closing comment without opening one, parsing aborted\n"},
        {"<1a/>", "test.xml:2  node name cannot start with '1'\n",
         "test.xml:2,2  parsing aborted: node name cannot start with '1'\n"},
        {"<a v='1'/>", "test.xml:2  unexpected character '''\n",
         "test.xml:2,6  parsing aborted: unexpected character '''\n"},
        {"<a v/>", "test.xml:2  unexpected character '/'\n",
         "test.xml:2,5  parsing aborted: unexpected character '/'\n"},
        {"<a></a >", "test.xml:2  unexpected character '>'\n",
         "test.xml:2,8  parsing aborted: unexpected character '>'\n"},
        {"<" + std::string(64, 'n') + "/>", "test.xml:2  node name longer than 63 characters\n",
         "test.xml:2,65  parsing aborted: node name longer than 63 characters\n"},
        {"<a v=\"" + std::string(64, 'v') + "\"/>", "test.xml:2  attribute value longer than 63 characters\n",
         "test.xml:2,70  parsing aborted: attribute value longer than 63 characters\n"},
        // A value or a tag the document ends inside would be lost without a word.
        {"<a v=\"1\" w=\"2", "test.xml:2  the value of attribute \"w\" is never closed\n",
         "test.xml:2,14  parsing aborted: the value of attribute \"w\" is never closed\n"},
        {"<a v=\"1\"", "test.xml:2  the document ends inside a tag\n",
         "test.xml:2,9  parsing aborted: the document ends inside a tag\n"},
    };
    for (const Case& c : cases) {
        da::Tree t;
        // The log comparison below covers the whole list of errors, so messages of the previous
        // case must be gone first.
        forget();
        EXPECT_FALSE(parse(Header + c.body, t)) << c.body;
        // The error text holds the abort message alone; the state's own message is found only in
        // the log.
        EXPECT_EQ(std::string(error.c_str()), c.aborted) << c.body;
        std::vector<std::string> expected;
        if (!c.first.empty())
            expected.push_back(c.first);
        expected.push_back(c.aborted);
        // Comparing complete lists also catches an extra message, a missing one or a wrong order.
        EXPECT_EQ(texts('E'), expected) << c.body;
    }
}

TEST_F(XmlTest, documents_read_whole_whatever_their_line_lengths)
{
    // A line reader with a fixed cut once lost comments, tags and values that crossed it: the
    // filler puts the construct right across the 2,048th character of its line.
    const auto across_cut = [](const std::string& before, const std::string& construct) {
        std::string line = before;
        // Centres the construct on the cut. For "-->" this gives 2047 - 1 = 2046, so its
        // characters take indices 2046 to 2048, either side of the boundary; after the 9
        // characters of "<!-- note" that needs 2037 blanks.
        const size_t cut = 2047 - construct.size() / 2;
        // The sizes are unsigned, so the subtraction would wrap to a huge count if the text before
        // were already longer than the cut.
        line += std::string(cut > line.size() ? cut - line.size() : 0, ' ');
        return line + construct;
    };
    struct Case {
        const char* what;
        std::string doc;
        const char* path; // an attribute that must be read
        const char* value;
        u32 nodes; // children of the root
    };
    const std::vector<Case> cases = {
        {"comment close across the cut", Header + across_cut("<!-- note", "-->") + "<a v=\"1\"/><b/>", "/a.v", "1", 2},
        {"comment open across the cut", Header + across_cut("<a v=\"1\"/>", "<!--") + " x -->", "/a.v", "1", 1},
        {"tag across the cut", Header + across_cut("", "<element v=\"1\"/>") + "<b/>", "/element.v", "1", 2},
        {"attribute across the cut", Header + across_cut("<a", " value=\"long text\"") + "/>", "/a.value", "long text",
         1},
        {"one-line document", "<?xml version=\"1.0\"?><a v=\"1\"><b/></a>", "/a.v", "1", 1},
        {"declaration with encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v=\"x\"/>", "/a.v", "x", 1},
        {"declaration with standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a v=\"x\"/>",
         "/a.v", "x", 1},
        {"blank lines and CR LF", Header + "\r\n\r\n<a\r\n v=\"x\"\n/>\n", "/a.v", "x", 1},
        {"the engine's own form", Header + "<config>\n  <video w=\"1\"/>\n</config>\n", "/config/video.w", "1", 1},
    };
    for (const Case& c : cases) {
        da::Tree t;
        ASSERT_TRUE(parse(c.doc, t)) << c.what << ": " << error.c_str();
        const da::Attribute* a = t.find_attribute_by_path(c.path);
        ASSERT_NE(a, nullptr) << c.what;
        // A value of "1" is read as a number and compared with the fixed 1.0f, not with the case's
        // value. A new case with another number would need this branch changed.
        if (a->type() == da::typeNumber)
            EXPECT_EQ(a->as_number(), 1.0f) << c.what;
        else
            EXPECT_STREQ(a->as_string(), c.value) << c.what;
        EXPECT_EQ(t.root()->child_count(), c.nodes) << c.what;
    }

    // Errors past a long line or a line break in the declaration name the right line.
    da::Tree t;
    forget();
    EXPECT_FALSE(parse("<?xml version=\"1.0\"\n?>\n" + std::string(3000, ' ') + "\n<a>x</a>", t));
    EXPECT_TRUE(logged('E', "test.xml:4  text content is not read (found 'x')\n"));
}

TEST_F(XmlTest, elements_nest_at_most_as_deep_as_the_limit)
{
    // Every walk over the tree recurses: a deeper file (24,000 levels once overflowed the stack)
    // is refused where it passes the limit.
    const auto nested = [](u32 depth, bool self_closing) {
        std::string text = Header;
        for (u32 i = 0; i < depth; ++i)
            text += "<e>";
        text += self_closing ? "<leaf/>" : "";
        for (u32 i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    da::Tree deepest;
    EXPECT_TRUE(parse(nested(da::ParserXML::MaxDepth, false), deepest));
    // The leaf makes 257 levels, so a self-closing element counts towards the limit too. The text
    // expected below spells out 256 and has to change together with MaxDepth.
    for (const std::string& text : {nested(da::ParserXML::MaxDepth, true), nested(24000, false)}) {
        da::Tree t;
        forget();
        EXPECT_FALSE(parse(text, t));
        EXPECT_TRUE(logged('E', "test.xml:2  elements nested too deep (at most 256)\n"));
    }
}

TEST_F(XmlTest, a_bad_header_leaves_the_tree_alone)
{
    // The tree gets a node beforehand, which shows whether a parse has touched it.
    da::Tree t;
    t.create_root();
    t.add_node(t.root_id(), "keep");
    EXPECT_FALSE(parse("<?xml version=\"1.1\"?>\n<a/>", t));
    // Only the general message ends up in the error text; the precise reason has to be looked for
    // in the log.
    EXPECT_STREQ(error.c_str(), "\"test.xml\" is not a valid XML file, aborting parsing\n");
    EXPECT_TRUE(logged('E', "test.xml:1  XML declaration: only version \"1.0\" is read\n"));
    EXPECT_TRUE(logged('E', "is not a valid XML file"));
    EXPECT_NE(t.find_node("/keep"), nullptr);

    // A later failure keeps what was built before it.
    EXPECT_FALSE(parse(Header + "<a/>\n<b>oops</b>", t));
    // Once the header is accepted the old content is dropped, even though the parse fails later
    // on.
    EXPECT_EQ(t.find_node("/keep"), nullptr);
    EXPECT_NE(t.find_node("/a"), nullptr);
}

TEST_F(XmlTest, the_front_recognises_the_header)
{
    const std::string text = Header + "<video width=\"640\"/>";
    io::MemInputStream in(text.data(), u32(text.size()));
    da::Tree t;
    da::DataParser front;
    // The front gets neither a file name nor a format, so the content of the stream has to decide
    // how it is read.
    ASSERT_TRUE(front.parse_stream(&in, t));
    EXPECT_EQ(t.find_attribute_by_path("/video.width")->as_number(), 640.0f);
}

} // namespace
} // namespace tarnel::test
