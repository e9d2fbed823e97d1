// Statement and expression forms the HLSL, Cg and GLSL generators write alike.
#include "Engine/ShaderLang/sl_Generator.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Engine/ShaderLang/sl_Tree.h"

namespace tarnel::sl {

bool Generator::write_shared_statement(const Statement* statement, i32 indent, const Type* return_type)
{
    Type boolean;
    boolean.base_type = BaseType_Bool;
    const Type* condition_type = _typed_operands ? &boolean : nullptr;
    const char* file = statement->file_name;
    const i32 line = statement->line;
    switch (statement->node_type) {
    case node_ExpressionStatement:
        _writer.begin_line(indent, file, line);
        write_typed_expression(static_cast<const ExpressionStatement*>(statement)->expression, nullptr);
        _writer.end_line(";");
        return true;
    case node_BreakStatement:
        _writer.write_line_at(indent, file, line, "break;");
        return true;
    case node_ContinueStatement:
        _writer.write_line_at(indent, file, line, "continue;");
        return true;
    case node_IfStatement: {
        const IfStatement* node = static_cast<const IfStatement*>(statement);
        _writer.begin_line(indent, file, line);
        _writer.write("if (");
        write_typed_expression(node->condition, condition_type);
        _writer.write(") {");
        _writer.end_line();
        write_statement_list(node->statement, indent + 1, return_type);
        _writer.write_line(indent, "}");
        if (node->else_statement) {
            _writer.write_line(indent, "else {");
            write_statement_list(node->else_statement, indent + 1, return_type);
            _writer.write_line(indent, "}");
        }
        return true;
    }
    case node_ForStatement: {
        const ForStatement* node = static_cast<const ForStatement*>(statement);
        _writer.begin_line(indent, file, line);
        _writer.write("for (");
        if (node->initialization)
            write_declaration(node->initialization);
        _writer.write("; ");
        write_typed_expression(node->condition, condition_type);
        _writer.write("; ");
        write_typed_expression(node->increment, nullptr);
        _writer.write(") {");
        _writer.end_line();
        write_statement_list(node->statement, indent + 1, return_type);
        _writer.write_line(indent, "}");
        return true;
    }
    case node_BlockStatement:
        _writer.write_line_at(indent, file, line, "{");
        write_statement_list(static_cast<const BlockStatement*>(statement)->statement, indent + 1, return_type);
        _writer.write_line(indent, "}");
        return true;
    case node_Technique:
    case node_Pipeline:
        // Render-state blocks configure the device; no target writes them.
        return true;
    default:
        return false;
    }
}

bool Generator::write_shared_expression(const Expression* expression)
{
    switch (expression->node_type) {
    case node_UnaryExpression: {
        const UnaryExpression* node = static_cast<const UnaryExpression*>(expression);
        const char* op = get_unary_op_text(node->unary_op);
        if (!op) {
            TARNEL_ASSERT_MSG(false, "unknown unary operator");
            op = "?";
        }
        _writer.write("(");
        if (node->unary_op == UnaryOp_PostIncrement || node->unary_op == UnaryOp_PostDecrement) {
            write_typed_expression(node->expression, nullptr);
            _writer.write(op);
        } else {
            _writer.write(op);
            const bool typed_not = _typed_operands && node->unary_op == UnaryOp_Not;
            write_typed_expression(node->expression, typed_not ? &node->expression_type : nullptr);
        }
        _writer.write(")");
        return true;
    }
    case node_ConditionalExpression: {
        const ConditionalExpression* node = static_cast<const ConditionalExpression*>(expression);
        Type boolean;
        boolean.base_type = BaseType_Bool;
        _writer.write("((");
        write_typed_expression(node->condition, _typed_operands ? &boolean : nullptr);
        _writer.write(")?(");
        write_typed_expression(node->true_expression, nullptr);
        _writer.write("):(");
        write_typed_expression(node->false_expression, nullptr);
        _writer.write("))");
        return true;
    }
    case node_ArrayAccess: {
        const ArrayAccess* node = static_cast<const ArrayAccess*>(expression);
        write_typed_expression(node->array, nullptr);
        _writer.write("[");
        write_typed_expression(node->index, nullptr);
        _writer.write("]");
        return true;
    }
    default:
        return false;
    }
}

void Generator::write_expression_list(const Expression* expression)
{
    for (const Expression* e = expression; e; e = e->next_expression) {
        if (e != expression)
            _writer.write(", ");
        write_typed_expression(e, nullptr);
    }
}

} // namespace tarnel::sl
