// Expression evaluator: values, precedence, defined/!defined and error reports.
#include "Core/base/ExpressionEvaluator.h"
#include "Core/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tarnel;
using core::ExpressionEvaluator;

TEST(ExpressionEvaluator, evaluates_the_table_of_expressions)
{
    // W is 4 in every row and V is never set. Operators of one level group from the left: 2^3^2 is
    // (2^3)^2 = 64 and 1-2-3 is -4. Power binds before product and product before sum, so 1 + 2 *
    // 3 ^ 2 is 1 + 2 * 9 = 19. Arithmetic comes before comparison: 1+1 == 2 gives 1. Logic answers
    // 0 or 1, so 0||2 is 1, not 2.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"2^3^2", 64},
        {"10/4", 2.5f},
        {"(1)-2", -1},
        {"2*-3", -6},
        {"-(1+2)", 1},
        {"1==1.0000001", 1},
        {"1!=2", 1},
        {"0&&1", 0},
        {"0||2", 1},
        {"!(0)", 1},
        {"!0", 1},
        {"!5", 0},
        {"3 > 2", 2},
        {".5", 5},
        {"3 ! 2", 0},
        {"W*2", 8},
        {"defined W", 1},
        {"!defined W", 0},
        {"defined V", 0},
        {"!defined V", 1},
        {"(defined W)", 1},
        {"!(defined W)", 0},
        {"DEFINED W", 1},
        {"1 + 2 * 3 ^ 2", 19},
        {"8/2/2", 2},
        {"1-2-3", -4},
        {"2*3==6", 1},
        {"1+1 == 2", 1},
        {"-W", -4},
        {"1==1&&2==2", 0}, // comparisons and logic share one level: ((1==1)&&2)==2
        {"!(1 && 0)", 1},
        {"1+2\n+5", 3},
        {"((2))", 2},
        {"1/0", INFINITY},
        {"defined W && !defined V", 1},
    };
    for (const Case& c : cases) {
        ExpressionEvaluator e;
        ASSERT_TRUE(e.set_variable("W", 4.0f));
        // No row expects -99, so an evaluation that reports success without writing a result fails
        // the comparison.
        float result = -99;
        ASSERT_TRUE(e.evaluate(c.text, result)) << c.text << ": " << ExpressionEvaluator::error_text(e.error_code());
        // Allows a few units of float rounding, and takes equal infinities as equal, which the 1/0
        // row needs.
        EXPECT_FLOAT_EQ(result, c.value) << c.text;
        EXPECT_EQ(e.error_code(), 0u);
    }
}

TEST(ExpressionEvaluator, reports_errors_with_their_position)
{
    // Positions count from 0 in the coded text, not in the input: defined(X) reports 2 although
    // its parentheses stand at 7 and 9. An unmatched parenthesis is reported at itself, so (1+2
    // gives 0 and 1+2) gives 3. There is no exponent notation: in 1e5 the symbol starts at the e,
    // position 1.
    struct Case {
        const char* text;
        u32 code;
        i32 position;
    } cases[] = {
        {"V", ExpressionEvaluator::UnknownSymbol, 0},
        {"V*2", ExpressionEvaluator::UnknownSymbol, 0},
        {"1e5", ExpressionEvaluator::UnknownSymbol, 1},
        {"1 +", ExpressionEvaluator::MissingOperand, 2},
        {"(1+2", ExpressionEvaluator::UnmatchedParenthesis, 0},
        {"1+2)", ExpressionEvaluator::UnmatchedParenthesis, 3},
        {"   ", ExpressionEvaluator::MissingOperand, 0},
        {"<>%", ExpressionEvaluator::MissingOperand, 0},
        {"defined(X)", ExpressionEvaluator::UnmatchedParenthesis, 2},
    };
    for (const Case& c : cases) {
        ExpressionEvaluator e;
        float result = 0;
        EXPECT_FALSE(e.evaluate(c.text, result)) << c.text;
        EXPECT_EQ(e.error_code(), c.code) << c.text;
        EXPECT_EQ(e.error_position(), c.position) << c.text;
    }
}

TEST(ExpressionEvaluator, prints_the_error_with_a_caret)
{
    ExpressionEvaluator e;
    float result = 0;
    char buf[256];
    EXPECT_FALSE(e.print_error(buf, sizeof(buf))); // nothing to print yet
    EXPECT_FALSE(e.evaluate("V*2", result));
    ASSERT_TRUE(e.print_error(buf, sizeof(buf)));
    // The second line is the coded text, and the caret line is padded with blanks to the same
    // width, here three characters.
    EXPECT_STREQ(buf, "unknown symbol\nV*2\n^  \n");

    EXPECT_FALSE(e.evaluate("1==1)", result));
    ASSERT_TRUE(e.print_error(buf, sizeof(buf)));
    // The == has become one byte, so the parenthesis is the fourth character and the caret stands
    // at 3, not 4. The literal is split because a hex escape takes in every hex digit after it:
    // \x01 followed directly by 1 would be read as \x011.
    EXPECT_EQ(std::string(buf), std::string("unmatched parenthesis\n1\x01"
                                            "1)\n   ^\n"));
    e.reset();
    EXPECT_EQ(e.error_code(), 0u);
    EXPECT_STREQ(e.coded_text(), "");
}

TEST(ExpressionEvaluator, codes_operators_into_single_bytes)
{
    ExpressionEvaluator e;
    e.set_variable("A", 1);
    float result = 0;
    ASSERT_TRUE(e.evaluate("A==1 && !defined B || A != 2 && !(0)", result));
    // Blanks around operators stay, but the one after !defined goes into its code. The literals
    // are split before 1 and B, both hex digits that would otherwise extend the escape.
    EXPECT_EQ(std::string(e.coded_text()), std::string("A\x01"
                                                       "1 \x03 \x07"
                                                       "B \x04 A \x02 2 \x03 \x08(0)"));
    EXPECT_FLOAT_EQ(result, 1);
}

TEST(ExpressionEvaluator, refuses_oversized_input)
{
    test::AssertRecorder asserts;
    float result = 0;
    {
        ExpressionEvaluator e;
        // Empty text fails an assertion as well as returning false.
        EXPECT_FALSE(e.evaluate("", result));
        EXPECT_TRUE(asserts.saw("len > 0"));
    }
    {
        // Grows to 2101 characters. The expression is well formed, so only its length can get it
        // refused; the nested case below passes with 1801.
        std::string long_text = "1";
        while (long_text.size() < 2100)
            long_text += "+1";
        ExpressionEvaluator e;
        EXPECT_FALSE(e.evaluate(long_text.c_str(), result));
        char buf[64];
        e.print_error(buf, sizeof(buf)); // bounded by the caller's size
    }
    {
        // 1500 characters are within the accepted length, so the refusal must come from the symbol
        // lookup, as the error code confirms.
        const std::string name(1500, 'n');
        ExpressionEvaluator e;
        EXPECT_FALSE(e.evaluate(name.c_str(), result));
        EXPECT_EQ(e.error_code(), ExpressionEvaluator::UnknownSymbol);
    }
    {
        // A number of a hundred digits is far beyond the largest float, about 3.4e38.
        const std::string digits(100, '7');
        ExpressionEvaluator e;
        EXPECT_FALSE(e.evaluate(digits.c_str(), result));
    }
    {
        // Deep but within the length limit: evaluates.
        std::string nested(900, '(');
        nested += "1";
        nested += std::string(900, ')');
        ExpressionEvaluator e;
        ASSERT_TRUE(e.evaluate(nested.c_str(), result));
        EXPECT_FLOAT_EQ(result, 1);
    }
}

TEST(ExpressionEvaluator, keeps_variables_across_evaluations)
{
    ExpressionEvaluator e;
    e.set_variable("speed", 2.5f);
    // Had the first value stayed, speed*2 would give 5 instead of 6.
    e.set_variable("speed", 3.0f); // replaced
    float result = 0;
    ASSERT_TRUE(e.evaluate("speed*2", result));
    EXPECT_FLOAT_EQ(result, 6);
    // The second evaluation needs no new set_variable: evaluating clears neither the variables nor
    // their values.
    ASSERT_TRUE(e.evaluate("speed+1", result));
    EXPECT_FLOAT_EQ(result, 4);
}
