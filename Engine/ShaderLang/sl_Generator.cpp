// The expressions of every target and the statement forms the HLSL, Cg and GLSL generators
// write alike.
#include "Engine/ShaderLang/sl_Generator.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Engine/ShaderLang/sl_Message.h"
#include "Engine/ShaderLang/sl_Tree.h"
#include <cstdarg>
#include <cstring>

namespace tarnel::sl {

// Turns expression trees and the common statement kinds into shader text, sent through the shared
// writer in output order. Statements call write_expression, which recurses into operands and hands
// identifiers, member accesses and calls to hooks of the derived generator. Nested statement lists
// go back to the derived generator with the indent raised by one. A context can pass down the type
// it wants, and the expression is then wrapped in a conversion if the language needs it. Errors
// don't stop the walk: they set _failed, which stays set until the next begin_generation.
void Generator::fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text is passed as an argument, not as a format, so a percent sign in a shader
    // name isn't read as a conversion.
    print_message("%s", text);
    _failed = true;
}

const char* Generator::type_name(const Type& type)
{
    const char* name = _language.type_name(type);
    if (name == nullptr) {
        // A base type outside the table falls back to entry 0, which keeps the lookup for the
        // message in range.
        const BaseType base = type.base_type < BaseType_Count ? type.base_type : BaseType(0);
        fail("type '%s' has no %s form\n", base_type_desc[base].type_name, _language.name);
        // The placeholder is a printable string, so callers can format the result without a null
        // test and further errors are still reported in the same run.
        return "?";
    }
    return name;
}

void Generator::write_shared_statement(const Statement* statement, i32 indent, const Type* return_type)
{
    Type boolean;
    boolean.base_type = BaseType_Bool;
    const char* file = statement->file_name;
    const i32 line = statement->line;
    switch (statement->node_type) {
    case node_ExpressionStatement:
        _writer.begin_line(indent, file, line);
        write_expression(static_cast<const ExpressionStatement*>(statement)->expression);
        _writer.end_line(";");
        return;
    case node_BreakStatement: _writer.write_line_at(indent, file, line, "break;"); return;
    case node_ContinueStatement: _writer.write_line_at(indent, file, line, "continue;"); return;
    case node_ReturnStatement: {
        const ReturnStatement* ret = static_cast<const ReturnStatement*>(statement);
        if (!ret->expression) {
            _writer.write_line_at(indent, file, line, "return;");
            return;
        }
        _writer.begin_line(indent, file, line);
        _writer.write("return ");
        write_expression(ret->expression, return_type);
        _writer.end_line(";");
        return;
    }
    case node_IfStatement: {
        const IfStatement* node = static_cast<const IfStatement*>(statement);
        _writer.begin_line(indent, file, line);
        _writer.write("if (");
        // The condition is wanted as a bool, so with typed operands an int condition is written
        // inside a conversion to bool.
        write_expression(node->condition, &boolean);
        _writer.write(") {");
        _writer.end_line();
        // Braces are written even around a single statement, so an else can't attach to the wrong
        // if. An "else if" in the source comes out as an if nested inside "else { }".
        write_statement_list(node->statement, indent + 1, return_type);
        // The node holds no position for its closing brace, so the brace goes out without a
        // directive. It still advances the writer's current line.
        _writer.write_line(indent, "}");
        if (node->else_statement) {
            _writer.write_line(indent, "else {");
            write_statement_list(node->else_statement, indent + 1, return_type);
            _writer.write_line(indent, "}");
        }
        return;
    }
    case node_ForStatement: {
        const ForStatement* node = static_cast<const ForStatement*>(statement);
        _writer.begin_line(indent, file, line);
        _writer.write("for (");
        if (node->initialization)
            write_declaration(node->initialization);
        // write_declaration leaves out its semicolon, so the separator is written here whether or
        // not there is an initialization. With all three parts null the header reads "for (; ; )
        // {".
        _writer.write("; ");
        write_expression(node->condition, &boolean);
        _writer.write("; ");
        write_expression(node->increment);
        _writer.write(") {");
        _writer.end_line();
        write_statement_list(node->statement, indent + 1, return_type);
        _writer.write_line(indent, "}");
        return;
    }
    case node_BlockStatement:
        _writer.write_line_at(indent, file, line, "{");
        write_statement_list(static_cast<const BlockStatement*>(statement)->statement, indent + 1, return_type);
        _writer.write_line(indent, "}");
        return;
    case node_Technique:
    case node_Pipeline:
        // Render-state blocks configure the device; no target writes them.
        return;
    case node_Stage: {
        // A stage body is a function body without a function; no target has anywhere to put it.
        const char* name = static_cast<const Stage*>(statement)->name;
        fail("stage block '%s' has no %s form\n", name ? name : "", _language.name);
        return;
    }
    default: fail("statement kind %d has no %s form\n", i32(statement->node_type), _language.name); return;
    }
}

void Generator::write_expression(const Expression* expression, const Type* expected)
{
    if (!expression)
        return;
    // Dropping the expected type here turns off conversions for the whole language, so callers can
    // pass one without asking which target is being written.
    if (!_language.typed_operands)
        expected = nullptr;
    // An operand of another type than its operation expects is converted to that type.
    const char* conversion = nullptr;
    // A cast already states its type and gets no second conversion around it. Arrays are left
    // alone on either side, because the conversion is written from the type's plain name.
    if (expected && expression->node_type != node_CastingExpression && !expected->array &&
        !expression->expression_type.array) {
        const BaseType want = expected->base_type;
        const BaseType have = expression->expression_type.base_type;
        // Both base types must lie strictly between BaseType_Void and BaseType_Texture. This
        // relies on the order of the enum, so a type added there has to go on the right side of
        // these bounds.
        if (want != have && want > BaseType_Void && have > BaseType_Void && want < BaseType_Texture &&
            have < BaseType_Texture) {
            const char* want_name = _language.type_name(*expected);
            const char* have_name = _language.type_name(expression->expression_type);
            // Names are compared as well as base types: if a language spells half and float alike,
            // converting one to the other would only add noise. The lookup is made directly, not
            // through type_name, so a missing name means no conversion instead of a failed
            // generation.
            if (want_name && have_name && std::strcmp(want_name, have_name) != 0)
                conversion = want_name;
        }
    }
    if (conversion)
        _writer.write_format("%s (", conversion);

    switch (expression->node_type) {
    case node_IdentifierExpression: write_identifier(static_cast<const IdentifierExpression*>(expression)); break;
    case node_ConstructorExpression: {
        const ConstructorExpression* node = static_cast<const ConstructorExpression*>(expression);
        _writer.write_format("%s(", type_name(node->type));
        write_expression_list(node->argument);
        _writer.write(")");
        break;
    }
    case node_CastingExpression: {
        const CastingExpression* node = static_cast<const CastingExpression*>(expression);
        _writer.write(_language.cast_open);
        write_cast_type(node->type);
        _writer.write(_language.cast_close);
        write_expression(node->expression);
        _writer.write(")");
        break;
    }
    case node_LiteralExpression: write_literal(static_cast<const LiteralExpression*>(expression)); break;
    case node_UnaryExpression: {
        const UnaryExpression* node = static_cast<const UnaryExpression*>(expression);
        const char* op = get_unary_op_text(node->unary_op);
        if (!op) {
            TARNEL_ASSERT_MSG(false, "unknown unary operator");
            op = "?";
        }
        // Unary and binary expressions carry their own parentheses, so the nesting of the tree
        // survives without any precedence table. For example, a product inside a sum comes out as
        // "(a + (b * c))", whatever the target's rules.
        _writer.write("(");
        if (node->unary_op == UnaryOp_PostIncrement || node->unary_op == UnaryOp_PostDecrement) {
            write_expression(node->expression);
            _writer.write(op);
        } else {
            _writer.write(op);
            // Only the logical not asks for its result type. The other operators keep their
            // operand as it is, and an increment or decrement needs a variable, not a converted
            // value.
            write_expression(node->expression, node->unary_op == UnaryOp_Not ? &node->expression_type : nullptr);
        }
        _writer.write(")");
        break;
    }
    case node_BinaryExpression: {
        const BinaryExpression* node = static_cast<const BinaryExpression*>(expression);
        const BinaryOp op = node->binary_op;
        const char* text = get_binary_op_text(op);
        if (!text) {
            TARNEL_ASSERT_MSG(false, "unknown binary operator");
            text = " ? ";
        }
        // Logical operands and sums take the result's type; an assignment converts its value.
        const bool both = op == BinaryOp_And || op == BinaryOp_Or || op == BinaryOp_Add || op == BinaryOp_Sub;
        // This range test depends on the assignment operators being contiguous in the enum, from
        // BinaryOp_Assign to BinaryOp_DivAssign.
        const bool assignment = op >= BinaryOp_Assign && op <= BinaryOp_DivAssign;
        _writer.write("(");
        write_expression(node->expression1, both ? &node->expression_type : nullptr);
        _writer.write(text);
        // Only the right side of an assignment is converted, since a conversion on the left
        // couldn't be assigned to. Assigning an int to a float variable gives "(f = float (i))"
        // where operands are typed. Products are left out because their operands may rightly
        // differ, as in a scalar times a vector.
        write_expression(node->expression2, both || assignment ? &node->expression_type : nullptr);
        _writer.write(")");
        break;
    }
    case node_ConditionalExpression: {
        const ConditionalExpression* node = static_cast<const ConditionalExpression*>(expression);
        Type boolean;
        boolean.base_type = BaseType_Bool;
        // The condition and both branches get parentheses of their own, giving "((c)?(a):(b))", so
        // the result can stand inside a larger expression. Only the condition is given an expected
        // type.
        _writer.write("((");
        write_expression(node->condition, &boolean);
        _writer.write(")?(");
        write_expression(node->true_expression);
        _writer.write("):(");
        write_expression(node->false_expression);
        _writer.write("))");
        break;
    }
    case node_ArrayAccess: {
        const ArrayAccess* node = static_cast<const ArrayAccess*>(expression);
        write_expression(node->array);
        _writer.write("[");
        write_expression(node->index);
        _writer.write("]");
        break;
    }
    case node_MemberAccess: write_member_access(static_cast<const MemberAccess*>(expression)); break;
    case node_FunctionCall: {
        const FunctionCall* call = static_cast<const FunctionCall*>(expression);
        if (call->function)
            write_call(call);
        break;
    }
    default: _writer.write("<unknown expression>"); break;
    }
    if (conversion)
        _writer.write(")");
}

void Generator::write_literal(const LiteralExpression* literal)
{
    char text[64];
    switch (literal->type) {
    case BaseType_Float:
    case BaseType_Half:
        format_float(text, sizeof(text), literal->f_value);
        _writer.write(text);
        break;
    case BaseType_Int:
    case BaseType_Uint: _writer.write_format("%d", literal->i_value); break;
    case BaseType_Bool: _writer.write(literal->b_value ? "true" : "false"); break;
    default: fail("literal without a %s form\n", _language.name); break;
    }
}

void Generator::write_call_of(const char* name, const FunctionCall* call, bool expect_types)
{
    _writer.write_format("%s(", name);
    const Argument* parameter = call->function ? call->function->argument : nullptr;
    for (const Expression* e = call->argument; e; e = e->next_expression) {
        if (e != call->argument)
            _writer.write(", ");
        // An out or inout parameter writes back into its argument, which therefore has to stay a
        // plain variable without a conversion around it.
        const bool writes =
            parameter && (parameter->modifier == ArgumentModifier_Out || parameter->modifier == ArgumentModifier_Inout);
        // Parameters advance in step with the arguments. When they run out, or the function isn't
        // known, the remaining arguments are written as they stand.
        write_expression(e, expect_types && parameter && !writes ? &parameter->type : nullptr);
        if (parameter)
            parameter = parameter->next_argument;
    }
    _writer.write(")");
}

void Generator::write_expression_list(const Expression* expression)
{
    for (const Expression* e = expression; e; e = e->next_expression) {
        if (e != expression)
            _writer.write(", ");
        write_expression(e);
    }
}

} // namespace tarnel::sl
