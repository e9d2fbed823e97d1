// Parser, expression half: priorities, prefix and postfix operators, literals, names, casts,
// constructors, calls, and the typing of every expression node (conversions, binary results,
// members and swizzles, overload ranking).
#include "Engine/ShaderLang/sl_Parser.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_Intrinsic.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <algorithm>
#include <cstring>
#include <functional>

namespace tarnel::sl {

namespace {

// Indexed by BinaryOp up to BinaryOp_BitXor: higher binds tighter.
const i32 sl_binary_op_priority[] = {2, 1, 8, 8, 9, 9, 7, 7, 7, 7, 6, 6, 5, 3, 4};

// The order must follow BinaryOp from its first value up to BinaryOp_DivAssign, because
// get_binary_operator_name uses the operator itself as the index. The last five entries are
// assignments; they have a text here but no entry in the priority table.
const char* const sl_binary_op_names[] = {
    "&&", "||", "+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "&", "|", "^", "=", "+=", "-=", "*=", "/=",
};

// Rows: from, columns: to; numeric classes float, half, bool, int, uint.
const i32 sl_conversion_rank[5][5] = {
    {0, 4, 4, 4, 4}, {1, 0, 4, 4, 4}, {5, 5, 0, 5, 5}, {5, 5, 4, 0, 3}, {5, 5, 4, 2, 0},
};

// One row of a token-to-operator table.
template <class Op>
struct SlTokenOp {
    i32 token;
    Op op;
};

// Single-character operators use the character itself as the token code. Assignments are kept out
// of this table on purpose of control flow: at "=" the loop in parse_binary_expression finds no
// operator and returns, and parse_expression then handles the assignment. An operator added here
// also needs a priority and a text at its BinaryOp index.
const SlTokenOp<BinaryOp> sl_binary_op_tokens[] = {
    {Token_AndAnd, BinaryOp_And},
    {Token_BarBar, BinaryOp_Or},
    {'+', BinaryOp_Add},
    {'-', BinaryOp_Sub},
    {'*', BinaryOp_Mul},
    {'/', BinaryOp_Div},
    {'<', BinaryOp_Less},
    {'>', BinaryOp_Greater},
    {Token_LessEqual, BinaryOp_LessEqual},
    {Token_GreaterEqual, BinaryOp_GreaterEqual},
    {Token_EqualEqual, BinaryOp_Equal},
    {Token_NotEqual, BinaryOp_NotEqual},
    {'&', BinaryOp_BitAnd},
    {'|', BinaryOp_BitOr},
    {'^', BinaryOp_BitXor},
};

// Looked up by parse_expression after a complete binary expression, so an assignment binds looser
// than the operators of the table above and than '?'.
const SlTokenOp<BinaryOp> sl_assign_op_tokens[] = {
    {'=', BinaryOp_Assign},
    {Token_PlusEqual, BinaryOp_AddAssign},
    {Token_MinusEqual, BinaryOp_SubAssign},
    {Token_TimesEqual, BinaryOp_MulAssign},
    {Token_DivideEqual, BinaryOp_DivAssign},
};

// '-' and '+' stand in the binary table too; the position decides which table is asked. Where an
// operand is due, parse_unary_expression looks here, and after an operand parse_binary_expression
// looks there. "++" and "--" behind an operand are handled by the postfix chain, not by this
// table.
const SlTokenOp<UnaryOp> sl_unary_op_tokens[] = {
    {'-', UnaryOp_Negative},
    {'+', UnaryOp_Positive},
    {'!', UnaryOp_Not},
    {'~', UnaryOp_BitNot},
    {Token_PlusPlus, UnaryOp_PreIncrement},
    {Token_MinusMinus, UnaryOp_PreDecrement},
};

// The operator a token stands for in table; false (op untouched) when it is not there.
template <class Op, size_t N>
bool sl_op_of_token(const SlTokenOp<Op> (&table)[N], i32 token, Op& op)
{
    // The array length N is deduced from the table, so rows can be added without keeping a count
    // elsewhere.
    for (const SlTokenOp<Op>& row : table) {
        if (row.token == token) {
            op = row.op;
            return true;
        }
    }
    return false;
}

bool sl_binary_op_of_token(i32 token, BinaryOp& op)
{
    return sl_op_of_token(sl_binary_op_tokens, token, op);
}
bool sl_assign_op_of_token(i32 token, BinaryOp& op)
{
    return sl_op_of_token(sl_assign_op_tokens, token, op);
}
bool sl_unary_op_of_token(i32 token, UnaryOp& op)
{
    return sl_op_of_token(sl_unary_op_tokens, token, op);
}

// Order of preference of numeric classes in arithmetic results: float, half, uint, int, bool.
i32 sl_numeric_preference(NumericType type)
{
    // The smaller number wins, so int with uint gives uint and half with int gives half. These
    // values only choose a result type; the cost of converting an argument comes from
    // sl_conversion_rank.
    switch (type) {
    case NumericType_Float: return 0;
    case NumericType_Half: return 1;
    case NumericType_Uint: return 2;
    case NumericType_Int: return 3;
    default: return 4;
    }
}

// The base type of a numeric class and shape; Unknown when the language has no such type.
BaseType sl_make_base_type(NumericType numeric, i32 dimensions, i32 components)
{
    BaseType scalar;
    switch (numeric) {
    case NumericType_Float: scalar = BaseType_Float; break;
    case NumericType_Half: scalar = BaseType_Half; break;
    case NumericType_Bool: scalar = BaseType_Bool; break;
    case NumericType_Int: scalar = BaseType_Int; break;
    case NumericType_Uint: scalar = BaseType_Uint; break;
    default: return BaseType_Unknown;
    }
    // This range keeps the enum arithmetic below inside the block of its numeric class; a count of
    // 5 would otherwise run into the next shape.
    if (components < 1 || components > 4)
        return BaseType_Unknown;
    if (dimensions == 0)
        return scalar;
    // Relies on the enum listing scalar, 2, 3 and 4 components in a row: Float with 3 components
    // is BaseType_Float + 2, which is Float3. One component gives the scalar itself.
    if (dimensions == 1)
        return BaseType(scalar + components - 1);
    // Matrices exist for float and half only, from 2x2 up.
    if (components < 2 || (numeric != NumericType_Float && numeric != NumericType_Half))
        return BaseType_Unknown;
    // The square matrices follow the four scalar and vector entries, so 2x2 is scalar + 4, 3x3 is
    // scalar + 5 and 4x4 is scalar + 6. Inserting an enum value between them breaks this and the
    // vector case above.
    return BaseType(scalar + 3 + components - 1);
}

bool sl_is_numeric_base(BaseType type)
{
    // Depends on the numeric types being contiguous in the enum from Float to Uint4. User types
    // and other non-numeric types must stay outside that range, as binary operators are refused on
    // the strength of this test.
    return type >= BaseType_Float && type <= BaseType_Uint4;
}

} // namespace

const char* get_type_name(const Type& type)
{
    if (type.base_type == BaseType_UserDefined)
        return type.type_name ? type.type_name : "";
    // Guards the table lookup below, so a value outside the enum gives a printable text instead of
    // a read past base_type_desc.
    if (type.base_type < 0 || type.base_type >= BaseType_Count)
        return "unknown type";
    return base_type_desc[type.base_type].type_name;
}

const char* get_binary_operator_name(BinaryOp op)
{
    if (op >= 0 && op <= BinaryOp_DivAssign)
        return sl_binary_op_names[op];
    TARNEL_ASSERT_MSG(false, "unknown binary operator");
    return "???";
}

i32 get_type_cast_rank(const Tree* tree, const Type& from, const Type& to)
{
    // An array never converts to a single value or the other way round, whatever the element types
    // are.
    if (from.array != to.array)
        return -1;
    if (from.array) {
        TARNEL_ASSERT(to.array == true);
        // A size that is absent or does not evaluate to a constant counts as -1. A sized array
        // therefore does not match an unsized one, while two arrays without a known size do match
        // here. float[3] to float[4] ends with -1.
        i32 from_size = -1;
        i32 to_size = -1;
        if (from.array_size && !tree->get_constant_int(from.array_size, from_size))
            from_size = -1;
        if (to.array_size && !tree->get_constant_int(to.array_size, to_size))
            to_size = -1;
        if (from_size != to_size)
            return -1;
    }
    // Structures convert by name alone; their fields are not compared. The text is compared here,
    // not the pointer.
    if (from.base_type == BaseType_UserDefined && to.base_type == BaseType_UserDefined)
        return string_equal(from.type_name, to.type_name) ? 0 : -1;
    if (from.base_type == to.base_type)
        return 0;
    if (from.base_type < 0 || from.base_type >= BaseType_Count || to.base_type < 0 || to.base_type >= BaseType_Count)
        return -1;
    const BaseTypeDesc& s = base_type_desc[from.base_type];
    const BaseTypeDesc& d = base_type_desc[to.base_type];
    // Must come before the rank lookup: the numeric class is used as an index into a 5 by 5 table
    // that has no row or column for NaN.
    if (s.numeric_type == NumericType_NaN || d.numeric_type == NumericType_NaN)
        return -1;
    // Doubling leaves the lowest bit free for the scalar-to-vector step below. int to float is 2 *
    // 5 = 10, half to float is 2 * 1 = 2, and int to uint is 2 * 3 = 6.
    i32 rank = 2 * sl_conversion_rank[s.numeric_type][d.numeric_type];
    // Spreading a scalar over a vector or matrix costs one more than the same conversion between
    // equal shapes: int to float3 is 11 against 10 for int to float. An overload of the same shape
    // therefore wins within one numeric conversion.
    if (s.num_dimensions == 0 && d.num_dimensions > 0)
        return rank + 1;
    // Dropping components costs 16, more than the largest rank without a loss (10 + 1), so a
    // truncating overload loses to a candidate that keeps the value whole. float4 to float3 is 16,
    // half4 to float3 is 18, and float3 to float is 16 as well.
    if ((s.num_dimensions == d.num_dimensions && s.num_components > d.num_components) ||
        (s.num_dimensions > 0 && d.num_dimensions == 0))
        return rank + 16;
    if (s.num_dimensions == d.num_dimensions && s.num_components == d.num_components)
        return rank;
    // What remains would have to invent components or change the shape: float2 to float3, or a
    // vector to a matrix and back.
    return -1;
}

bool get_binary_op_result_type(BinaryOp op, const Type& left, const Type& right, Type& result)
{
    // Operators work on whole numeric values only; arrays and structures must be indexed or have a
    // member taken first.
    if (!sl_is_numeric_base(left.base_type) || !sl_is_numeric_base(right.base_type) || left.array || right.array)
        return false;
    const BaseTypeDesc& a = base_type_desc[left.base_type];
    const BaseTypeDesc& b = base_type_desc[right.base_type];
    // half2x2 is a half matrix here although its table row says float.
    NumericType a_numeric = left.base_type == BaseType_Half2x2 ? NumericType_Half : a.numeric_type;
    NumericType b_numeric = right.base_type == BaseType_Half2x2 ? NumericType_Half : b.numeric_type;

    if (op == BinaryOp_BitAnd || op == BinaryOp_BitOr || op == BinaryOp_BitXor) {
        if (a_numeric != NumericType_Bool && a_numeric != NumericType_Int && a_numeric != NumericType_Uint)
            return false;
    }

    BaseType base;
    switch (op) {
    case BinaryOp_Add:
    case BinaryOp_Sub:
    case BinaryOp_Mul:
    case BinaryOp_Div:
    case BinaryOp_BitAnd:
    case BinaryOp_BitOr:
    case BinaryOp_BitXor: {
        NumericType numeric;
        // Arithmetic on two bools is done in int, so true + true has type int. The bit operators
        // share this branch, so bool & bool gives int as well.
        if (a_numeric == NumericType_Bool && b_numeric == NumericType_Bool)
            numeric = NumericType_Int;
        else
            numeric = sl_numeric_preference(a_numeric) <= sl_numeric_preference(b_numeric) ? a_numeric : b_numeric;
        i32 dimensions, components;
        // A scalar operand takes the shape of the other one: float * float4x4 is float4x4. With
        // two scalars both counts come from the right one, which gives a scalar again.
        if (a.num_dimensions == 0) {
            dimensions = b.num_dimensions;
            components = b.num_components;
        } else if (b.num_dimensions == 0) {
            dimensions = a.num_dimensions;
            components = a.num_components;
        } else if (a.num_dimensions == b.num_dimensions) {
            dimensions = a.num_dimensions;
            // Operands of the same kind but different size are cut to the smaller one: float4 +
            // float3 gives float3.
            components = std::min(a.num_components, b.num_components);
        } else {
            return false; // a vector with a matrix
        }
        base = sl_make_base_type(numeric, dimensions, components);
        break;
    }
    case BinaryOp_And:
    case BinaryOp_Or:
    case BinaryOp_Less:
    case BinaryOp_Greater:
    case BinaryOp_LessEqual:
    case BinaryOp_GreaterEqual:
    case BinaryOp_Equal:
    case BinaryOp_NotEqual: {
        // Comparisons and logical operators give one bool for each component of the wider operand:
        // float3 < float takes max(3, 1) = 3 and BaseType_Bool + 2, which is bool3. The bool types
        // must follow one another in the enum for this.
        i32 components = std::max(a.num_components, b.num_components);
        base = BaseType(BaseType_Bool + components - 1);
        break;
    }
    default: return false;
    }
    if (base == BaseType_Unknown)
        return false;
    // The result is written only once the operator is known to apply; on the false returns above
    // it keeps its old value. Starting from a fresh Type drops the operand flags, and Const comes
    // back only when both operands carry it, so 1 + x is not constant when x is not.
    result = Type();
    result.base_type = base;
    if ((left.flags & TypeFlag_Const) && (right.flags & TypeFlag_Const))
        result.flags = TypeFlag_Const;
    return true;
}

// ---- parsing -------------------------------------------------------------------------------

bool Parser::check_type_cast(const Type& from, const Type& to)
{
    // Any rank other than -1 is accepted, including the truncating ones, so assigning a float4 to
    // a float3 passes without a message.
    if (get_type_cast_rank(_tree, from, to) != -1)
        return true;
    _tokenizer.report_error("cannot implicitly convert from '%s' to '%s'", get_type_name(from), get_type_name(to));
    return false;
}

bool Parser::parse_expression(Expression*& expression)
{
    // This level is given back when the function returns, so expressions standing side by side,
    // such as the arguments of a call, do not add up; only those inside one another do.
    ParserNesting nesting(*this);
    if (!nesting.enter())
        return false;
    // Taken before the left operand is parsed, so an assignment node reports where the whole
    // expression starts and not where its "=" stands.
    const char* file_name = get_file_name();
    i32 line = get_line_number();
    if (!parse_binary_expression(0, expression))
        return false;
    BinaryOp op;
    if (!sl_assign_op_of_token(_tokenizer.get_token(), op))
        return true;
    _tokenizer.next();
    BinaryExpression* node = _tree->add_node<BinaryExpression>(file_name, line);
    if (!node)
        return false;
    node->binary_op = op;
    node->expression1 = expression;
    // Calling this function again for the right side, rather than looping, is what groups to the
    // right: a = b = c becomes a = (b = c).
    if (!parse_expression(node->expression2))
        return false;
    // An assignment has the type of its left side, so in a = b = c the check for a sees the type
    // of b. The check runs from right to left operand type, and compound assignments such as "+="
    // take the same check.
    node->expression_type = expression->expression_type;
    expression = node;
    return check_type_cast(node->expression2->expression_type, node->expression1->expression_type);
}

bool Parser::parse_binary_expression(i32 priority, Expression*& expression)
{
    const char* file_name = get_file_name();
    i32 line = get_line_number();
    bool needs_end_paren = false;
    if (!parse_unary_expression(expression, needs_end_paren))
        return false;
    if (needs_end_paren)
        priority = 0;

    // Each operator of a chain makes the tree one level deeper.
    ParserNesting nesting(*this);
    // Precedence climbing: an operator is taken only if it binds strictly tighter than priority,
    // and its right operand is parsed with the operator's own priority. In a + b * c the call for
    // b runs at 8 and takes '*' (9). In a - b - c that call refuses the second '-' (8 > 8 fails),
    // so this loop takes it and builds (a - b) - c. Using >= here would group to the right.
    for (;;) {
        BinaryOp op;
        if (sl_binary_op_of_token(_tokenizer.get_token(), op) && sl_binary_op_priority[op] > priority) {
            // The level stays taken until this function returns, so a long flat chain such as a +
            // a + a counts against MaxNesting just as nested parentheses do.
            if (!nesting.enter())
                return false;
            TARNEL_ASSERT(u32(op) < sizeof(sl_binary_op_priority) / sizeof(int));
            _tokenizer.next();
            BinaryExpression* node = _tree->add_node<BinaryExpression>(file_name, line);
            if (!node)
                return false;
            node->binary_op = op;
            node->expression1 = expression;
            if (!parse_binary_expression(sl_binary_op_priority[op], node->expression2))
                return false;
            expression = node;
            const Type& left = node->expression1->expression_type;
            const Type& right = node->expression2->expression_type;
            // Both operands must be complete and typed by now, since the result type is derived
            // from theirs. This bottom-up order gives a parent node a typed child to work with.
            if (!get_binary_op_result_type(op, left, right, node->expression_type)) {
                _tokenizer.report_error("binary '%s' : no global operator found which takes types '%s' and '%s' "
                                        "(or there is no acceptable conversion)",
                                        get_binary_operator_name(op), get_type_name(left), get_type_name(right));
                return false;
            }
        } else if (priority > 0) {
            // '?' is left to the call with priority 0, so it takes the whole expression before it
            // as its condition: in a + b ? c : d the call that parsed b runs at 8 and stops here,
            // and the condition is a + b.
            break;
        } else if (accept('?')) {
            if (!nesting.enter())
                return false;
            ConditionalExpression* node = _tree->add_node<ConditionalExpression>(file_name, line);
            if (!node)
                return false;
            node->condition = expression;
            if (!parse_binary_expression(1, node->true_expression) || !expect(':') ||
                !parse_binary_expression(1, node->false_expression))
                return false;
            const Type& true_type = node->true_expression->expression_type;
            const Type& false_type = node->false_expression->expression_type;
            if (get_type_cast_rank(_tree, true_type, false_type) == -1) {
                _tokenizer.report_error("':' no possible conversion from from '%s' to '%s'", get_type_name(false_type),
                                        get_type_name(true_type));
                return false;
            }
            // The conditional takes the type of its first branch.
            node->expression_type = true_type;
            expression = node;
        } else {
            break;
        }
        if (needs_end_paren) {
            if (!expect(')'))
                return false;
            needs_end_paren = false;
        }
    }
    // Reached with the flag still set when no operator followed the constructor, as in (float3(1,
    // 2, 3)): the first ')' closed the argument list and this one closes the outer parenthesis.
    if (needs_end_paren && !expect(')'))
        return false;
    return true;
}

bool Parser::parse_unary_expression(Expression*& expression, bool& needs_end_paren)
{
    const char* file_name = get_file_name();
    i32 line = get_line_number();

    ParserNesting nesting(*this);
    if (!nesting.enter())
        return false;
    UnaryOp unary_op;
    if (sl_unary_op_of_token(_tokenizer.get_token(), unary_op)) {
        _tokenizer.next();
        UnaryExpression* node = _tree->add_node<UnaryExpression>(file_name, line);
        if (!node)
            return false;
        node->unary_op = unary_op;
        expression = node;
        // The operand is parsed by this same function, so it brings its postfix chain with it and
        // -a.x means -(a.x). Binary operators are not taken here, so -a * b becomes (-a) * b. The
        // flag is handed through for a parenthesized constructor behind the prefix operator.
        if (!parse_unary_expression(node->expression, needs_end_paren))
            return false;
        const Type& operand = node->expression->expression_type;
        // '!' gives a single bool whatever the operand's type is.
        if (unary_op == UnaryOp_Not) {
            node->expression_type = Type();
            node->expression_type.base_type = BaseType_Bool;
        } else if (unary_op == UnaryOp_BitNot) {
            BaseType base = operand.base_type;
            // The range test relies on the bool, int and uint types being contiguous in the enum.
            // Floating-point operands are refused, bool is let through.
            if (base < BaseType_Bool || base > BaseType_Uint4) {
                _tokenizer.report_error("unary '~' : no global operator found which takes type '%s' "
                                        "(or there is no acceptable conversion)",
                                        get_type_name(operand));
                return false;
            }
            node->expression_type = operand;
        } else {
            // The operand's type is copied with its flags, so -1 stays constant like the literal
            // 1.
            node->expression_type = operand;
        }
        return true;
    }

    if (accept('(')) {
        Type type;
        if (accept_type(false, type, true)) {
            // After '(' and a type, the next token tells two forms apart: "(float3(1, 2, 3) ..."
            // is a parenthesized constructor, "(float3) x" a cast. A '(' without a type behind it
            // is a plain parenthesized expression and leaves no node of its own in the tree.
            if (_tokenizer.get_token() == '(') {
                _tokenizer.next();
                ConstructorExpression* node = _tree->add_node<ConstructorExpression>(file_name, line);
                if (!node)
                    return false;
                node->type = type;
                node->expression_type = type;
                node->expression_type.flags = TypeFlag_Const;
                i32 count = 0;
                if (!parse_argument_list(')', false, node->argument, count))
                    return false;
                expression = node;
                needs_end_paren = true;
            } else {
                if (!expect(')'))
                    return false;
                CastingExpression* node = _tree->add_node<CastingExpression>(file_name, line);
                if (!node)
                    return false;
                node->type = type;
                node->expression_type = type;
                expression = node;
                // A cast takes the whole rest of the expression.
                return parse_expression(node->expression);
            }
        } else {
            if (!parse_expression(expression) || !expect(')'))
                return false;
        }
    } else {
        float f;
        i32 i;
        Type type;
        i32 token = _tokenizer.get_token();
        // The token is tested before a node is made, and the list must match the branches below:
        // once the float, half and int literals are taken, the last branch treats whatever is left
        // as true or false.
        if (token == Token_FloatLiteral || token == Token_HalfLiteral || token == Token_IntLiteral ||
            token == Token_True || token == Token_False) {
            LiteralExpression* node = _tree->add_node<LiteralExpression>(file_name, line);
            if (!node)
                return false;
            if (accept_float(f)) {
                node->type = BaseType_Float;
                node->f_value = f;
            } else if (accept_half(f)) {
                node->type = BaseType_Half;
                node->f_value = f;
            } else if (accept_int(i)) {
                node->type = BaseType_Int;
                node->i_value = i;
            } else {
                node->type = BaseType_Bool;
                node->i_value = 0;
                node->b_value = accept(Token_True);
                if (!node->b_value)
                    accept(Token_False);
            }
            node->expression_type.base_type = node->type;
            node->expression_type.flags = TypeFlag_Const;
            expression = node;
        } else if (accept_type(false, type, false)) {
            ConstructorExpression* node = _tree->add_node<ConstructorExpression>(file_name, line);
            if (!node)
                return false;
            node->type = type;
            node->expression_type = type;
            node->expression_type.flags = TypeFlag_Const;
            expression = node;
            expect('(');
            i32 count = 0;
            if (!parse_argument_list(')', false, node->argument, count))
                return false;
        } else {
            IdentifierExpression* node = _tree->add_node<IdentifierExpression>(file_name, line);
            if (!node)
                return false;
            expression = node;
            if (!expect_identifier(node->name))
                return false;
            bool global = false;
            // Variables are looked up before functions, so a variable hides a function of the same
            // name when it is read. A function name is accepted here without a type, because the
            // '(' that should follow is handled in the postfix chain, where the call node receives
            // the return type.
            if (find_variable(node->name, node->expression_type, global)) {
                node->is_global = global;
            } else if (find_function(node->name)) {
                node->is_global = true;
            } else {
                _tokenizer.report_error("undeclared identifier '%s'", node->name);
                return false;
            }
        }
    }

    // Postfix chain; each element makes the tree one level deeper.
    for (;;) {
        // Position is taken again for each element, so a member access or index on a later line
        // reports that line. Calls differ: they carry the position of the function's name.
        file_name = get_file_name();
        line = get_line_number();
        i32 token = _tokenizer.get_token();
        bool postfix =
            token == Token_PlusPlus || token == Token_MinusMinus || token == '.' || token == '[' || token == '(';
        // Levels are taken only when another element really follows; the token that ends the chain
        // costs nothing.
        if (postfix && !nesting.enter())
            return false;
        if (_tokenizer.get_token() == Token_PlusPlus || _tokenizer.get_token() == Token_MinusMinus) {
            UnaryExpression* node = _tree->add_node<UnaryExpression>(file_name, line);
            if (!node)
                return false;
            node->unary_op = _tokenizer.get_token() == Token_PlusPlus ? UnaryOp_PostIncrement : UnaryOp_PostDecrement;
            _tokenizer.next();
            node->expression = expression;
            node->expression_type = expression->expression_type;
            expression = node;
        } else if (accept('.')) {
            MemberAccess* node = _tree->add_node<MemberAccess>(file_name, line);
            if (!node)
                return false;
            node->object = expression;
            expression = node;
            if (!expect_identifier(node->field))
                return false;
            if (!get_member_type(node->object->expression_type, node->field, node->expression_type)) {
                _tokenizer.report_error("Couldn't access '%s'", node->field);
                return false;
            }
        } else if (accept('[')) {
            ArrayAccess* node = _tree->add_node<ArrayAccess>(file_name, line);
            if (!node)
                return false;
            node->array = expression;
            expression = node;
            if (!parse_expression(node->index) || !expect(']'))
                return false;
            const Type& indexed = node->array->expression_type;
            // Indexing an array strips only the array part and keeps the element type with its
            // name and flags. For float4 a[8], a[0] is float4, and a second index goes through the
            // switch below and gives float.
            if (indexed.array) {
                node->expression_type = indexed;
                node->expression_type.array = false;
                node->expression_type.array_size = nullptr;
            } else {
                BaseType element;
                // Vectors give their scalar and matrices a vector of the same width, so m[1][2] on
                // a float3x3 goes float3, then float. Scalars, bool vectors and structures end in
                // the message.
                switch (indexed.base_type) {
                case BaseType_Float2:
                case BaseType_Float3:
                case BaseType_Float4: element = BaseType_Float; break;
                case BaseType_Float2x2: element = BaseType_Float2; break;
                case BaseType_Float3x3: element = BaseType_Float3; break;
                case BaseType_Float4x4: element = BaseType_Float4; break;
                case BaseType_Half2:
                case BaseType_Half3:
                case BaseType_Half4: element = BaseType_Half; break;
                case BaseType_Half2x2: element = BaseType_Half2; break;
                case BaseType_Half3x3: element = BaseType_Half3; break;
                case BaseType_Half4x4: element = BaseType_Half4; break;
                case BaseType_Int2:
                case BaseType_Int3:
                case BaseType_Int4: element = BaseType_Int; break;
                case BaseType_Uint2:
                case BaseType_Uint3:
                case BaseType_Uint4: element = BaseType_Uint; break;
                default:
                    _tokenizer.report_error(
                        "array, matrix, vector, or indexable object type expected in index expression");
                    return false;
                }
                node->expression_type.base_type = element;
            }
        } else if (accept('(')) {
            // Only a plain name can be called, so f(1)(2) and s.f(1) stop here. The test also
            // makes the static_cast below valid.
            if (expression->node_type != node_IdentifierExpression) {
                _tokenizer.report_error("Expected function identifier");
                return false;
            }
            const IdentifierExpression* identifier = static_cast<const IdentifierExpression*>(expression);
            FunctionCall* node = _tree->add_node<FunctionCall>(expression->file_name, expression->line);
            if (!node)
                return false;
            if (!parse_argument_list(')', false, node->argument, node->num_arguments))
                return false;
            // Runs after the arguments are parsed because ranking needs their types and count. The
            // call node replaces the identifier node in the tree; from the latter only the name
            // and position are used.
            node->function = resolve_overload(node, identifier->name);
            if (!node->function)
                return false;
            node->expression_type = node->function->return_type;
            expression = node;
        } else {
            break;
        }
    }
    return true;
}

bool Parser::parse_argument_list(i32 end_token, bool allow_trailing_comma, Expression*& first, i32& count)
{
    // Tail of the list, so that the expressions stay in source order. For an empty list first is
    // not touched, so the caller must hand in a null pointer if it wants to read the list
    // afterwards.
    Expression* last = nullptr;
    count = 0;
    while (!accept(end_token)) {
        if (check_for_unexpected_end(end_token))
            return false;
        if (count > 0) {
            if (!expect(','))
                return false;
            // With the flag set, "a, b," followed by the end token is complete. Without it the
            // parser goes on to read an expression after the comma and fails on the end token.
            if (allow_trailing_comma && accept(end_token))
                break;
        }
        Expression* expression = nullptr;
        if (!parse_expression(expression))
            return false;
        append_node(first, last, expression, &Expression::next_expression);
        ++count;
    }
    return true;
}

bool Parser::get_member_type(const Type& object_type, const char* name, Type& type)
{
    type = Type();
    if (object_type.base_type == BaseType_UserDefined) {
        Struct* structure = find_user_type(object_type.type_name);
        TARNEL_ASSERT(structure);
        if (!structure)
            return false;
        for (const StructField* field = structure->field; field; field = field->next_field) {
            // Compares pointers, not text, so both names must be interned strings; a name built in
            // a local buffer would not be found.
            if (field->name == name) {
                type = field->type;
                return true;
            }
        }
        return false;
    }
    if (object_type.base_type < 0 || object_type.base_type >= BaseType_Count)
        return false;
    const BaseTypeDesc& desc = base_type_desc[object_type.base_type];
    if (desc.numeric_type == NumericType_NaN)
        return false;

    i32 elements = 0;
    size_t length = std::strlen(name);
    if (desc.num_dimensions == 2) {
        const char* c = name;
        while (*c) {
            if (c[0] != '_')
                return false;
            // A matrix element is '_' with two digits counted from 1, or "_m" with two digits
            // counted from 0: _23 and _m12 both mean row index 1, column index 2. Several can
            // follow one another, and _m00_m11 gives two elements.
            i32 base = 1;
            ++c;
            if (c[0] == 'm') {
                base = 0;
                ++c;
            }
            // The order matters at the end of the text: if c[0] is the terminator, the first test
            // already fails and c[1] is not read.
            if (!(c[0] >= '0' && c[0] <= '9') || !(c[1] >= '0' && c[1] <= '9'))
                return false;
            if (c[0] - '0' - base >= desc.num_components || c[1] - '0' - base >= desc.num_components)
                return false;
            c += 2;
            ++elements;
        }
    } else {
        TARNEL_ASSERT(length > 0);
        // Scalars come this way too, so f.xxx on a float gives a float3. Letters may repeat, since
        // only the number of letters decides the type.
        for (const char* c = name; *c; ++c) {
            if (!std::strchr("xyzwrgba", *c)) {
                _tokenizer.report_error("invalid swizzle '%s'", name);
                return false;
            }
        }
        elements = i32(length);
    }
    if (elements < 1 || elements > 4) {
        _tokenizer.report_error("invalid swizzle '%s'", name);
        return false;
    }
    // Bool vectors swizzle to bool vectors.
    type.base_type = sl_make_base_type(desc.numeric_type, elements > 1 ? 1 : 0, elements);
    // The shape follows from the number of elements: one gives the scalar, two to four a vector of
    // the object's numeric class, also when they were picked from a matrix.
    return type.base_type != BaseType_Unknown;
}

namespace {

// Conversion ranks of a call's arguments to a candidate's parameters, sorted worst first; false
// when the candidate cannot take the call (too few parameters, an argument that does not
// convert, a missing parameter without default value).
bool sl_get_function_rank(const Tree* tree, const Function* function, const FunctionCall* call, i32* ranks)
{
    // ranks must have room for every argument of the call; resolve_overload ensures this before it
    // ranks anything. When false is returned, ranks may be partly filled and must not be read.
    if (function->num_arguments < call->num_arguments)
        return false;
    const Argument* parameter = function->argument;
    const Expression* argument = call->argument;
    for (i32 i = 0; i < call->num_arguments; ++i) {
        if (!parameter || !argument)
            return false;
        ranks[i] = get_type_cast_rank(tree, argument->expression_type, parameter->type);
        if (ranks[i] == -1)
            return false;
        parameter = parameter->next_argument;
        argument = argument->next_expression;
    }
    // Walks on from the first parameter without an argument, so f(a, b = 1) accepts f(x), while a
    // remaining parameter without a default value rules the candidate out.
    for (; parameter; parameter = parameter->next_argument) {
        if (!parameter->default_value)
            return false;
    }
    // Sorting drops the argument positions, so candidates are judged by their worst conversion
    // first. For f(int, float) the candidate (float, float) gives {10, 0} and (int, half) gives
    // {8, 0}, so the second one wins.
    std::sort(ranks, ranks + call->num_arguments, std::greater<i32>());
    return true;
}

// -1 when the first candidate is better, 1 when the second is, 0 when neither is. Rank lists
// are sorted worst first; the first smaller rank wins.
i32 sl_compare_functions(bool match1, const i32* ranks1, bool match2, const i32* ranks2, i32 count)
{
    if (match1 != match2)
        return match1 ? -1 : 1;
    // Two candidates that do not match are equal, and their rank lists are not looked at, as they
    // may be incomplete.
    if (!match1)
        return 0;
    for (i32 i = 0; i < count; ++i) {
        if (ranks1[i] != ranks2[i])
            return ranks1[i] < ranks2[i] ? -1 : 1;
    }
    return 0;
}

// Running result of an overload search: the best candidate so far, its sorted ranks, and in
// best_count how many candidates are as good as it. The comparison is lexicographic, so one pass
// in any order finds the best one and counts its ties.
struct OverloadPick {
    const Function* best = nullptr;
    bool best_match = false;
    i32 best_count = 0;
    i32 best_ranks[Parser::MaxCallArguments] = {};

    void visit(const Tree* tree, const Function* candidate, const FunctionCall* call)
    {
        i32 ranks[Parser::MaxCallArguments];
        bool match = sl_get_function_rank(tree, candidate, call, ranks);
        // The first candidate is taken even if it does not match, with best_match left false; a
        // later match then replaces it. So a non-null best alone does not mean that the call can
        // be made.
        i32 order = best ? sl_compare_functions(match, ranks, best_match, best_ranks, call->num_arguments) : -1;
        if (order < 0) {
            best = candidate;
            best_match = match;
            best_count = 1;
            // Ranks are stored only for a match. That is enough, because sl_compare_functions
            // decides by the match flags before it reads either list.
            if (match)
                std::memcpy(best_ranks, ranks, sizeof(i32) * u32(call->num_arguments));
        } else if (order == 0) {
            ++best_count;
        }
    }
};

} // namespace

const Function* Parser::resolve_overload(const FunctionCall* call, const char* name)
{
    // The rank lists hold MaxCallArguments entries; longer calls cannot be ranked.
    if (call->num_arguments < 0 || u32(call->num_arguments) >= MaxCallArguments) {
        _tokenizer.report_error("'%s' called with %d arguments; at most %u are supported", name, call->num_arguments,
                                MaxCallArguments - 1);
        return nullptr;
    }
    OverloadPick pick;
    bool found_name = false;
    for (u32 i = 0; i < _functions.count(); ++i) {
        const Function* candidate = _functions[i];
        // Pointer comparison again: the function names and the called name must be interned by the
        // same table.
        if (candidate->name != name)
            continue;
        found_name = true;
        pick.visit(_tree, candidate, call);
    }
    // Intrinsics join the same pick as user functions, and neither group is preferred. A user
    // function whose parameters rank the same as an intrinsic's for this call makes the call
    // ambiguous, while one with better ranks wins.
    const Intrinsic* intrinsics = nullptr;
    u32 intrinsic_count = 0;
    if (find_intrinsics(name, intrinsics, intrinsic_count)) {
        found_name = true;
        for (u32 i = 0; i < intrinsic_count; ++i)
            pick.visit(_tree, &intrinsics[i].function, call);
    }

    // A variable used like a function ends here: the name was accepted as a variable when it was
    // read, but no function or intrinsic carries it.
    if (!found_name) {
        _tokenizer.report_error("undeclared identifier '%s'", name);
        return nullptr;
    }
    if (pick.best && pick.best_match) {
        // Only ties among matching candidates are an ambiguity; the count of non-matching ones is
        // ignored by the test above. Two candidates whose extra parameters all have defaults tie
        // on a call without arguments, since both rank lists are empty.
        if (pick.best_count > 1) {
            _tokenizer.report_error("'%s' %d overloads have similar conversions", name, pick.best_count);
            return nullptr;
        }
        return pick.best;
    }
    // The message is cut at 251 characters (format_to keeps two bytes of its size free).
    char message[256];
    const u32 capacity = 253;
    const i32 max_length = 251;
    i32 length = core::format_to(message, capacity, "'%s' no overloaded function matched all of the arguments", name);
    length = std::min(length, max_length);
    auto append = [&](const char* format, const char* text) {
        // Once the text is full, further arguments are skipped. Below the limit the remaining size
        // is at least 253 - 250 = 3, so the unsigned subtraction cannot wrap.
        if (length < 0 || length >= max_length)
            return;
        i32 n = core::format_to(message + length, capacity - u32(length), format, text);
        // The clamp keeps length inside the buffer even if n were larger than the room that was
        // left.
        if (n > 0)
            length = std::min(length + n, max_length);
    };
    append("%s", "; arguments : ");
    for (const Expression* argument = call->argument; argument; argument = argument->next_expression)
        append(" %s", get_type_name(argument->expression_type));
    // The finished text is passed as an argument and not as the format, so a '%' in it would not
    // be interpreted.
    _tokenizer.report_error("%s", message);
    return nullptr;
}

} // namespace tarnel::sl
