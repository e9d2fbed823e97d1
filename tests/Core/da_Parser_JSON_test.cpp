// JSON reader: scanner result codes, decoding, conversion into the tree.
#include "Core/da/da_Parser_JSON.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <limits>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using da::ParserJSON;

// A scan of a copy of text; the copy and the list nodes live as long as the object.
struct Scan {
    // The scanner takes a non-const pointer and decodes strings inside the text, so it works on a
    // private copy and leaves the caller's string as it was. Members are initialised before this
    // body runs, so buffer and region are ready when parse_text gets them.
    explicit Scan(const std::string& text) : buffer(text)
    {
        char* end = nullptr;
        code = ParserJSON::parse_text(buffer.data(), &end, &top, &region);
    }
    std::string buffer;
    // Members are destroyed in reverse order of declaration, so top, whose value can point at
    // nodes from region and at text in buffer, goes before both. Keep it declared after them.
    mem::RegionAlloc region{4096, 4096};
    da::JsonValue top;
    u32 code = ~0u;
};

// The temporary Scan ends with the return statement and only the code is copied out. A test that
// reads top or its nodes needs a named Scan instead.
u32 scan(const std::string& text)
{
    return Scan(text).code;
}

// nested(3) is "[[[]]]": balanced brackets with nothing inside, so depth alone decides the result.
std::string nested(u32 depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParserJSON, scanner_result_codes)
{
    // The text is a std::string, not a character pointer, for the sake of the last row: "[1\0 2]"
    // with an explicit length of 6 keeps the 0 byte and the three characters behind it. The
    // scanner then sees "[1" and an array still open.
    struct Case {
        std::string text;
        u32 code;
    };
    // The table pins where the scanner is lenient and where it is strict. Missing separators pass
    // ("[1 2]"), as does one trailing comma, but a leading or doubled comma does not. Depth 32
    // passes and 33 overflows. A hexadecimal number needs its binary exponent: 0x1p4 passes, 0x10
    // does not. A number may start with "-." yet not with "." or "+". What follows the closed top
    // value is ignored, while a text that runs out earlier, outside a string, gives
    // resultUnknownError.
    const Case cases[] = {
        {"{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"x\"}}", ParserJSON::resultOk},
        {nested(32), ParserJSON::resultOk},
        {nested(33), ParserJSON::resultStackOverflow},
        {"{\"a\": 1]", ParserJSON::resultMismatchBracket},
        {"[1}", ParserJSON::resultMismatchBracket},
        {"]", ParserJSON::resultStackUnderflow},
        {"{1: 2}", ParserJSON::resultUnquotedKey},
        {"{true: 2}", ParserJSON::resultUnquotedKey},
        {"{null: 2}", ParserJSON::resultUnquotedKey},
        {"{[1]: 2}", ParserJSON::resultUnquotedKey},
        {"{tru: 2}", ParserJSON::resultBadIdentifier},
        {"{abc: 2}", ParserJSON::resultUnexpectedCharacter},
        {"[truex]", ParserJSON::resultBadIdentifier},
        {"[nul]", ParserJSON::resultBadIdentifier},
        {"[\"a\tb\"]", ParserJSON::resultBadString},
        {"[\"a\x7f\"]", ParserJSON::resultBadString},
        {"[\"a\\x\"]", ParserJSON::resultBadString},
        {"[\"\\u12\"]", ParserJSON::resultBadString},
        {"[\"\\u12G4\"]", ParserJSON::resultBadString},
        {"[\"ab\"c]", ParserJSON::resultBadString},
        {"[\"open", ParserJSON::resultBadString},
        {"[\"ends in escape\\", ParserJSON::resultBadString},
        {"[\"ends in \\u00", ParserJSON::resultBadString},
        {"[1 2]", ParserJSON::resultOk},
        {"{\"a\" 1}", ParserJSON::resultOk},
        {"[1,2,]", ParserJSON::resultOk},
        {"{\"a\":1,}", ParserJSON::resultOk},
        {"[,1]", ParserJSON::resultUnexpectedCharacter},
        {"{,}", ParserJSON::resultUnexpectedCharacter},
        {"[1,,2]", ParserJSON::resultUnexpectedCharacter},
        {"{\"a\":}", ParserJSON::resultUnexpectedCharacter},
        {"{\"a\",1}", ParserJSON::resultUnexpectedCharacter},
        {"[1:2]", ParserJSON::resultUnexpectedCharacter},
        {"{\"a\"::1}", ParserJSON::resultUnexpectedCharacter},
        {"[0x10]", ParserJSON::resultBadNumber},
        {"[0x1p4]", ParserJSON::resultOk},
        {"[-.5]", ParserJSON::resultOk},
        {"[-]", ParserJSON::resultBadNumber},
        {"[-x]", ParserJSON::resultBadNumber},
        {"[1e]", ParserJSON::resultBadNumber},
        {"[1.5.3]", ParserJSON::resultBadNumber},
        {"[12abc]", ParserJSON::resultBadNumber},
        {"[+1]", ParserJSON::resultUnexpectedCharacter},
        {"[.5]", ParserJSON::resultUnexpectedCharacter},
        {"[\xc3\xa9]", ParserJSON::resultUnexpectedCharacter},
        {"", ParserJSON::resultUnknownError},
        {"   \n\t", ParserJSON::resultUnknownError},
        {"[1,", ParserJSON::resultUnknownError},
        {"{\"a\": [1, {\"b\": 2}", ParserJSON::resultUnknownError},
        {"[1] trailing ] garbage {", ParserJSON::resultOk},
        {std::string("[1\0 2]", 6), ParserJSON::resultUnknownError}, // the text ends at the first 0 byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.text), c.code) << c.text;
}

TEST(ParserJSON, strings_decode_in_place)
{
    struct Case {
        const char* text;
        std::string decoded;
    };
    const Case cases[] = {
        {R"(["plain"])", "plain"},
        {R"(["q\"s\/b\\"])", "q\"s/b\\"},
        {R"(["\b\f\n\r\t"])", "\b\f\n\r\t"},
        {R"(["\u00e9"])", "\xc3\xa9"},
        {R"(["\u20AC"])", "\xe2\x82\xac"},
        {R"(["\u0041\u007a"])", "Az"},
        {R"(["cut\u0000here"])", "cut"},
        {R"(["\uD83D\uDE00"])", "\xed\xa0\xbd\xed\xb8\x80"}, // each half on its own
        {"[\"caf\xc3\xa9\"]", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // A named object is needed here: first and the string it leads to lie in the Scan's region
        // and buffer, and must outlive the checks below.
        const Scan s(c.text);
        ASSERT_EQ(s.code, ParserJSON::resultOk) << c.text;
        ASSERT_EQ(s.top.tag(), da::JsonValue::tagArray);
        const da::JsonNode* first = s.top.to_node();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->value.tag(), da::JsonValue::tagString);
        EXPECT_EQ(std::string(first->value.to_string()), c.decoded) << c.text;
    }
}

TEST(ParserJSON, values_box_into_64_bits)
{
    EXPECT_EQ(da::JsonValue(-2.5).tag(), da::JsonValue::tagNumber);
    EXPECT_EQ(da::JsonValue(-2.5).to_number(), -2.5);
    // A NaN and an infinity must come back as plain numbers and not be taken for a tagged value,
    // although both share the 64 bits with the tags.
    EXPECT_EQ(da::JsonValue(std::numeric_limits<double>::quiet_NaN()).tag(), da::JsonValue::tagNumber);
    EXPECT_EQ(da::JsonValue(-std::numeric_limits<double>::infinity()).tag(), da::JsonValue::tagNumber);
    int x = 0;
    // The address of an int stands in for a string. Nothing reads through it; the checks look at
    // the tag and at the pointer bits kept in the payload.
    const da::JsonValue s(da::JsonValue::tagString, &x);
    EXPECT_FALSE(s.is_double());
    EXPECT_EQ(s.tag(), da::JsonValue::tagString);
    EXPECT_EQ(s.payload(), u64(uintptr_t(&x)));
    EXPECT_EQ(da::JsonValue(da::JsonValue::tagNull, nullptr).tag(), da::JsonValue::tagNull);

    const Scan numbers_scan("[0x1p4, -0.5, 1e3, 3]");
    ASSERT_EQ(numbers_scan.code, ParserJSON::resultOk);
    std::vector<f64> numbers;
    // The nodes form a singly linked list that ends in null. Comparing with an ordered vector also
    // proves that the list keeps the order of the text.
    for (const da::JsonNode* n = numbers_scan.top.to_node(); n; n = n->next)
        numbers.push_back(n->value.to_number());
    // Exact comparison is right here, as 16, -0.5, 1000 and 3 have exact binary forms. 0x1p4 is 1
    // times 2 to the power 4, so 16.
    EXPECT_EQ(numbers, (std::vector<f64>{16.0, -0.5, 1000.0, 3.0}));
}

class JsonTreeTest : public IoTest {
protected:
    // The stream gets the size of the string, not its C length, so a NUL byte inside the text
    // reaches the reader. The reader is new for each call, while its message goes to the fixture's
    // error, where it stays after the reader is gone.
    bool parse(const std::string& text, da::Tree& tree)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        ParserJSON reader(&error);
        return reader.parse(&in, "test.json", tree);
    }
    da::ErrorText error;
};

TEST_F(JsonTreeTest, converts_objects_arrays_and_scalars)
{
    da::Tree t;
    // Of the five keys, the number becomes an attribute of the root and the two filled containers
    // become child nodes named by their keys.
    ASSERT_TRUE(parse(R"({"n": 1.5, "list": [true, null], "obj": {"s": "text"}, "none": {}, "nil": []})", t));
    const da::Node* root = t.root();
    ASSERT_EQ(root->attribute_count(), 1u);
    EXPECT_EQ(root->find_attribute("n")->as_number(), 1.5f);
    ASSERT_EQ(root->child_count(), 2u); // the empty object and array add nothing

    const da::Node* list = t.find_node("/list");
    ASSERT_NE(list, nullptr);
    // Elements of an array are named by their position in decimal. A null has no type of its own
    // in the tree: it arrives as the string "null".
    ASSERT_EQ(list->attribute_count(), 2u);
    EXPECT_STREQ(list->attribute(0)->name_text(), "0");
    EXPECT_EQ(list->attribute(0)->type(), u32(da::typeBool));
    EXPECT_TRUE(list->attribute(0)->as_bool());
    EXPECT_STREQ(list->attribute(1)->name_text(), "1");
    EXPECT_EQ(list->attribute(1)->type(), u32(da::typeString));
    EXPECT_STREQ(list->attribute(1)->as_string(), "null");

    const da::Node* obj = t.find_node("/obj");
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->attribute_count(), 1u);
    EXPECT_STREQ(obj->find_attribute("s")->as_string(), "text");
}

TEST_F(JsonTreeTest, a_top_level_array_fills_the_root_in_order)
{
    da::Tree t;
    ASSERT_TRUE(parse("[10, [1], {\"k\": false}, \"s\", 11, 12, 13, 14, 15, 16, 17]", t));
    const da::Node* root = t.root();
    ASSERT_EQ(root->child_count(), 2u);
    EXPECT_STREQ(root->child(0)->name(), "1");
    EXPECT_STREQ(root->child(1)->name(), "2");
    // Names follow the position in the array, not a count per kind. Elements 1 and 2 are
    // containers and become children, so the nine scalars are named 0, 3, 4 and so on to 10, and
    // the last of them, attribute 8, holds 17.
    ASSERT_EQ(root->attribute_count(), 9u);
    EXPECT_STREQ(root->attribute(0)->name_text(), "0");
    EXPECT_STREQ(root->attribute(1)->name_text(), "3");
    EXPECT_STREQ(root->attribute(8)->name_text(), "10");
    EXPECT_EQ(root->attribute(8)->as_number(), 17.0f);

    // A top-level scalar (reachable only by naming the format) is one unnamed attribute.
    ASSERT_TRUE(parse("42", t));
    ASSERT_EQ(t.root()->attribute_count(), 1u);
    EXPECT_STREQ(t.root()->attribute(0)->name_text(), "");
    EXPECT_EQ(t.root()->attribute(0)->as_number(), 42.0f);
}

TEST_F(JsonTreeTest, errors_leave_the_tree_and_reach_the_error_text_and_log)
{
    da::Tree t;
    // This good parse seeds the tree. The attribute must still be there after each failed parse
    // below.
    ASSERT_TRUE(parse(R"({"keep": 1})", t));
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string after_nul = std::string("{\"a\": 1,\n \"b\": 2}") + '\0' + "\n{\"c\": 3}";
    const Case cases[] = {
        {"{\"a\": \"x\ty\"}", "Json error: bad string"},
        // A NUL byte once ended the text early, the rest dropped unread.
        {after_nul.c_str(), "Json error: NUL byte on line 2"},
        {"{\"a\": [1, 2}", "Json error: mismatch bracket"},
        {"", "Json error: unknown error"},
        {"{\"a\": 1", "Json error: unknown error"},
    };
    for (const Case& c : cases) {
        // Two rows expect the same message, so the log is emptied first; otherwise the last row
        // could pass on the line of the row before.
        forget();
        // The comparison is between addresses, not texts. A row holds a bare pointer, which has
        // lost the length, so the row with the NUL is recognised by its address and replaced by
        // the full string.
        const std::string text = c.text == after_nul.c_str() ? after_nul : std::string(c.text);
        EXPECT_FALSE(parse(text, t)) << c.text;
        EXPECT_STREQ(error.c_str(), c.message);
        EXPECT_TRUE(logged('E', c.message)) << c.text;
        ASSERT_NE(t.root(), nullptr);
        ASSERT_NE(t.root()->find_attribute("keep"), nullptr) << c.text;
        EXPECT_EQ(t.node_count(), 1u);
    }
    EXPECT_STREQ(ParserJSON::error_text(9), "allocation failuer");
    // A number without a text of its own gets the same words as the result of an empty document.
    EXPECT_STREQ(ParserJSON::error_text(77), "unknown error");
}

TEST_F(JsonTreeTest, the_front_hands_brackets_to_this_reader)
{
    const std::string text = R"([{"name": "a"}, {"name": "b"}])";
    io::MemInputStream in(text.data(), u32(text.size()));
    da::Tree t;
    da::DataParser front;
    // No format is passed, so the front must choose from the leading "[". The second element has
    // position 1 and becomes the node "/1".
    ASSERT_TRUE(front.parse_stream(&in, t));
    ASSERT_NE(t.find_node("/1"), nullptr);
    EXPECT_STREQ(t.find_node("/1")->find_attribute("name")->as_string(), "b");
}

} // namespace
} // namespace tarnel::test
