/*
 * Checks the exact characters the shader code writer and its neighbouring text helpers produce. A
 * writer keeps its current source file and line between calls, so what write_line_at emits depends
 * on the writes before it and the order of calls matters. Separate writers keep one case's
 * position out of the next.
 */
#include "Engine/ShaderLang/sl_CodeWriter.h"
#include "Engine/ShaderLang/sl_Message.h"
#include "sl_TestMessages.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using namespace tarnel::sl;

TEST(CodeWriter, writes_a_directive_only_where_the_source_line_jumps)
{
    CodeWriter writer;
    const char* a = "a.fx";
    writer.write_line_at(0, a, 10, "x = %d;", 1);
    writer.write_line_at(1, a, 11, "y;");
    writer.write_line_at(0, a, 20, "z;");
    EXPECT_STREQ(writer.get_result(), "#line 10 \"a.fx\"\nx = 1;\n    y;\n#line 20\nz;\n");
    EXPECT_EQ(writer.get_current_line(), 21);
}

TEST(CodeWriter, several_lines_from_one_source_line_each_get_a_directive)
{
    CodeWriter writer;
    writer.write_line_at(0, "a.fx", 5, "struct");
    writer.write_line_at(0, "a.fx", 5, "S");
    EXPECT_STREQ(writer.get_result(), "#line 5 \"a.fx\"\nstruct\n#line 5\nS\n");
}

TEST(CodeWriter, file_change_without_file_names_still_writes_the_line)
{
    CodeWriter writer;
    writer.set_write_file_names(false);
    writer.write_line_at(0, "a.fx", 1, "p;");
    writer.write_line_at(0, "b.fx", 2, "q;");
    EXPECT_STREQ(writer.get_result(), "#line 1\np;\n#line 2\nq;\n");

    CodeWriter named;
    named.write_line_at(0, "a.fx", 1, "p;");
    named.write_line_at(0, "b.fx", 2, "q;");
    EXPECT_STREQ(named.get_result(), "#line 1 \"a.fx\"\np;\n#line 2 \"b.fx\"\nq;\n");
}

TEST(CodeWriter, without_line_directives_writes_plain_lines)
{
    CodeWriter writer;
    writer.set_write_lines(false);
    writer.write_line_at(2, "a.fx", 40, "a;");
    writer.write_line(1, "b;");
    writer.write("c");
    writer.write(nullptr);
    writer.write_format("%d", 7);
    EXPECT_STREQ(writer.get_result(), "        a;\n    b;\nc7");
    // 11 characters for the first line, 7 for the second and 2 for "c7"; the null text adds
    // nothing.
    EXPECT_EQ(writer.get_length(), 20u);
}

TEST(CodeWriter, writes_into_the_callers_buffer_and_cuts_long_lines)
{
    Array<char> output;
    CodeWriter writer(&output);
    std::string long_text(5000, 'x');
    writer.write_line(0, "%s", long_text.c_str());
    // The result is the caller's own storage, so the pointer is compared after the write that grew
    // the array.
    EXPECT_EQ(writer.get_result(), output.data());
    EXPECT_EQ(std::string(output.data()), std::string(2047, 'x') + "\n");
    EXPECT_EQ(output.count(), 2049u); // text, newline and the terminating NUL
    writer.reset(&output);
    EXPECT_EQ(output.count(), 1u);
    EXPECT_STREQ(writer.get_result(), "");
}

TEST(Messages, go_to_the_installed_list_as_errors)
{
    test::CapturedMessages messages;
    print_message("%s(%d) : %s\n", "a.fx", 3, "bad");
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.text(), "a.fx(3) : bad\n");
}

TEST(Messages, compare_texts_by_pointer_or_contents)
{
    char a[] = "Wrap";
    EXPECT_TRUE(string_equal(nullptr, nullptr));
    EXPECT_FALSE(string_equal(a, nullptr));
    EXPECT_TRUE(string_equal(a, "Wrap"));
    EXPECT_FALSE(string_equal(a, "wrap"));
    EXPECT_TRUE(string_equal_no_case(a, "wRAP"));
    EXPECT_FALSE(string_equal_no_case(nullptr, "x"));
    EXPECT_EQ(string_to_int("42"), 42);
    EXPECT_DOUBLE_EQ(string_to_float("0.25"), 0.25);
    char buffer[32];
    format_float(buffer, sizeof(buffer), 1.5f);
    EXPECT_STREQ(buffer, "1.500000");
}
