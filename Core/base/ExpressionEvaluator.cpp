// Expression evaluator: operator coding, a shunting-yard tree builder and a recursive evaluation.
#include "Core/base/ExpressionEvaluator.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnel::core {
namespace {

// One-byte operator codes in the coded text.
enum : u8 {
    // Operators of one character keep that character as their code. Zero must stay free: op 0
    // marks a leaf in a token and an empty stack in top_op.
    ExprEq = 1,
    ExprNe = 2,
    ExprAnd = 3,
    ExprOr = 4,
    ExprDefined = 6,
    ExprNotDefined = 7,
    // Stands only for the '!' of a negated group; the '(' itself follows in the coded text and is
    // pushed separately.
    ExprNotParen = 8,
};

constexpr u32 ExprMaxCoded = 2047; // the caret line of print_error has 2048 bytes
constexpr u32 ExprNameBuffer = 1024;
// Includes the terminator, so a number may have at most 63 characters.
constexpr u32 ExprNumberBuffer = 64;
constexpr f32 ExprEpsilon = 1e-6f;

// A higher level binds tighter. Comparisons, && and || share level 2 and so group from left to
// right when mixed without parentheses.
int expr_precedence(u8 op)
{
    switch (op) {
    case ExprDefined:
    case ExprNotDefined: return 11;
    case '!': return 13;
    case '^': return 5;
    case '*':
    case '/': return 4;
    case '+':
    case '-': return 3;
    case ExprEq:
    case ExprNe:
    case ExprAnd:
    case ExprOr: return 2;
    default: return 0; // '(' and '!(' wait on the stack for their ')'
    }
}

bool expr_is_operator(u8 c)
{
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '!' || c == ExprEq || c == ExprNe ||
           c == ExprAnd || c == ExprOr || c == ExprDefined || c == ExprNotDefined;
}

bool expr_is_unary(u8 op)
{
    return op == ExprDefined || op == ExprNotDefined || op == ExprNotParen;
}

bool expr_true(f32 v)
{
    return std::fabs(v) > ExprEpsilon;
}

// Only the text is lowered, so word must be given in lower case. Callers check first that enough
// characters are left.
bool expr_matches_nocase(const char* p, const char* word)
{
    for (; *word; ++p, ++word)
        if (std::tolower(static_cast<unsigned char>(*p)) != *word)
            return false;
    return true;
}

} // namespace

ExpressionEvaluator::ExpressionEvaluator() : _ops(mem::tmp_mem()), _output(mem::tmp_mem()), _tokens(mem::tmp_mem()) {}

ExpressionEvaluator::~ExpressionEvaluator()
{
    reset();
    _ops.free_buffer();
    _output.free_buffer();
    _tokens.free_buffer();
}

const char* ExpressionEvaluator::error_text(u32 code)
{
    switch (code) {
    case MissingOperand: return "one of operands is missed";
    case UnmatchedParenthesis: return "unmatched parenthesis";
    case UnknownSymbol: return "unknown symbol";
    default: return "";
    }
}

// Variables are kept under the hash of their name; a name that hashes to 0 is refused.
// build_and_evaluate looks them up with hash_bytes over the characters in the expression, so both
// hashes have to agree.
bool ExpressionEvaluator::set_variable(const char* name, f32 value)
{
    if (!name)
        return false;
    const u32 key = hash_string(name);
    return key != 0 && _variables.insert(key, value) >= 0;
}

// Clears the work of the last expression but keeps the variables, so they can be set once and used
// by many evaluate calls.
void ExpressionEvaluator::reset()
{
    _ops.clear();
    _output.clear();
    _tokens.clear();
    if (_coded)
        mem::tmp_mem()->free(_coded);
    _coded = nullptr;
    _coded_len = 0;
    _error = NoError;
    _error_pos = 0;
}

// Always answers false, so callers can return it directly. The position counts in the coded text,
// where "==" is one character, not in the caller's text.
bool ExpressionEvaluator::fail(u32 code, i32 position)
{
    _error = code;
    _error_pos = position;
    return false;
}

// Codes the text, builds the operator tree and evaluates it. The coded text and the error stay
// until the next reset, for print_error. A refusal for lack of memory or excess length leaves
// _error at NoError, so false does not always come with an error text. If building fails, result
// is left untouched.
bool ExpressionEvaluator::evaluate(const char* text, f32& result)
{
    reset();
    const size_t len = text ? std::strlen(text) : 0;
    TARNEL_ASSERT(len > 0);
    if (len == 0)
        return fail(MissingOperand, 0);
    if (!code_text(text))
        return false;
    return build_and_evaluate(result);
}

// Copies the text up to its end or first line end, with two-character operators and the
// "defined" words replaced by their one-byte codes.
bool ExpressionEvaluator::code_text(const char* text)
{
    u32 n = 0;
    while (text[n] && text[n] != '\n' && text[n] != '\r')
        ++n;
    // No replacement is longer than what it replaces, so n characters and the terminator are
    // enough.
    _coded = static_cast<char*>(mem::tmp_mem()->alloc(size_t(n) + 1));
    if (!_coded) {
        log::error("ExpressionEvaluator", "out of memory for an expression of %u characters\n", n);
        return false;
    }
    u32 out = 0;
    for (u32 i = 0; i < n;) {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : 0;
        if (c == '=' && next == '=') {
            _coded[out++] = char(ExprEq);
            i += 2;
        } else if (c == '!' && n - i >= 8 && expr_matches_nocase(text + i, "!defined")) {
            // Has to be tried before the branch for a lone '!', which would otherwise take the
            // first character and leave the word to become a plain ExprDefined.
            _coded[out++] = char(ExprNotDefined);
            i += i + 9 <= n ? 9 : 8; // the word and the one separator behind it
        } else if (n - i >= 7 && expr_matches_nocase(text + i, "defined")) {
            _coded[out++] = char(ExprDefined);
            i += i + 8 <= n ? 8 : 7;
        } else if (c == '!' && next == '=') {
            _coded[out++] = char(ExprNe);
            i += 2;
        } else if (c == '&' && next == '&') {
            _coded[out++] = char(ExprAnd);
            i += 2;
        } else if (c == '|' && next == '|') {
            _coded[out++] = char(ExprOr);
            i += 2;
        } else if (c == '!') {
            // Looks past blanks without consuming them, so "! (" is coded like "!(".
            u32 j = i + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            _coded[out++] = (j < n && text[j] == '(') ? char(ExprNotParen) : '!';
            ++i;
        } else {
            _coded[out++] = c;
            ++i;
        }
    }
    _coded[out] = 0;
    _coded_len = out;
    // The limit applies to the coded length, after operators have shrunk, because that is the
    // length the caret line has to match.
    if (out > ExprMaxCoded) {
        log::error("ExpressionEvaluator", "expression of %u characters is too long (at most %u), refusing it\n", out,
                   ExprMaxCoded);
        return false;
    }
    return true;
}

// Nodes live in _tokens, and _output holds their indexes rather than pointers, which stay valid
// when _tokens moves to a larger block.
bool ExpressionEvaluator::push_leaf(f32 value, i32 position)
{
    const Token leaf{value, -1, -1, position, 0};
    const i32 index = _tokens.push_back(leaf);
    if (index < 0 || _output.push_back(index) < 0) {
        log::error("ExpressionEvaluator", "out of memory while building an expression\n");
        return false;
    }
    return true;
}

// Pops the top operator with its operands from the output and pushes the new node.
bool ExpressionEvaluator::apply_top()
{
    Token op = *_ops.back();
    _ops.erase(_ops.count() - 1);
    op.right = -1;
    op.left = -1;
    // The right operand was pushed last and comes off first: for 7 - 2 the output holds 7, 2. An
    // operand that is not there stays -1 and is rejected by eval_token.
    if (_output.count() > 0) {
        op.right = *_output.back();
        _output.erase(_output.count() - 1);
    }
    // A unary operator must leave the next output entry alone; it belongs to an operator further
    // down the stack.
    if (!expr_is_unary(op.op) && _output.count() > 0) {
        op.left = *_output.back();
        _output.erase(_output.count() - 1);
    }
    const i32 index = _tokens.push_back(op);
    if (index < 0 || _output.push_back(index) < 0) {
        log::error("ExpressionEvaluator", "out of memory while building an expression\n");
        return false;
    }
    return true;
}

// Operands go to _output, and operators wait in _ops until one of lower or equal level, a ')' or
// the end arrives. In 1 + 2 * 3 the '+' (level 3) stays when '*' (level 4) comes, so at the end
// '*' is applied first and the result is 7.
bool ExpressionEvaluator::build_and_evaluate(f32& result)
{
    const char* s = _coded;
    const u32 n = _coded_len;
    // last_operand tells a subtraction from a sign. A sign or '!' makes no token; it waits in
    // negate or invert and is folded into the next value, so -2 ^ 2 is (-2) ^ 2 = 4.
    bool last_operand = false, negate = false, invert = false;
    auto top_op = [this]() -> u8 { return _ops.count() ? _ops.back()->op : 0; };
    auto top_is_defined = [&]() { return top_op() == ExprDefined || top_op() == ExprNotDefined; };

    for (u32 i = 0; i < n;) {
        const u8 c = u8(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c >= '0' && c <= '9') {
            const u32 start = i;
            while (i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
                ++i;
            if (i - start >= ExprNumberBuffer) {
                log::error("ExpressionEvaluator", "number of %u characters is too long, refusing it\n", i - start);
                return fail(UnknownSymbol, i32(start));
            }
            char number[ExprNumberBuffer];
            std::memcpy(number, s + start, i - start);
            number[i - start] = 0;
            f32 v = f32(StringUtil::to_float(number));
            if (negate)
                v = -v;
            if (invert)
                v = std::fabs(v) <= ExprEpsilon ? 1.0f : 0.0f;
            if (!push_leaf(v, i32(start)))
                return false;
            last_operand = true;
            negate = invert = false;
        } else if (std::isalpha(c)) {
            const u32 start = i;
            while (i < n && (std::isalnum(u8(s[i])) || s[i] == '_'))
                ++i;
            if (i - start >= ExprNameBuffer) {
                log::error("ExpressionEvaluator", "name of %u characters is too long, refusing it\n", i - start);
                return fail(UnknownSymbol, i32(start));
            }
            const f32* var = _variables.find_override_value(hash_bytes(s + start, i - start));
            f32 v = 0.0f;
            i32 position = i32(start);
            if (var) {
                v = *var;
                if (negate)
                    v = -v;
                if (invert)
                    v = std::fabs(v) <= ExprEpsilon ? 1.0f : 0.0f;
                // Under either "defined" operator the leaf already holds the final answer, not the
                // variable's value; eval_token only passes it on.
                if (top_op() == ExprDefined)
                    v = 1.0f;
                else if (top_op() == ExprNotDefined)
                    v = 0.0f;
            } else if (top_op() == ExprDefined) {
                // An unknown name is a valid operand here, while anywhere else it ends the
                // evaluation with UnknownSymbol.
                v = 0.0f;
                position = -1;
            } else if (top_op() == ExprNotDefined) {
                v = 1.0f;
                position = -1;
            } else {
                return fail(UnknownSymbol, i32(start));
            }
            if (!push_leaf(v, position))
                return false;
            last_operand = true;
            negate = invert = false;
        } else if (c == ExprNotParen || c == '(') {
            // Both kinds have precedence 0, below every operator, so the popping loop for
            // operators stops at them and a group stays closed off from what precedes it.
            const Token t{0.0f, -1, -1, i32(i), c};
            if (_ops.push_back(t) < 0)
                return false;
            last_operand = false;
            ++i;
        } else if (expr_is_operator(c)) {
            if (c == '-' && !last_operand) {
                negate = true;
            } else if (c == '!' && !last_operand) {
                invert = true;
            } else {
                // Using >= makes equal levels group from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3.
                while (_ops.count() && expr_precedence(top_op()) >= expr_precedence(c)) {
                    // Two operands are needed unless "defined" is on top. In "* 3 + 1" the '+'
                    // finds '*' with one operand, and the error points at the '*'.
                    if (_output.count() < 2 && !top_is_defined())
                        return fail(MissingOperand, _ops.back()->position);
                    if (!apply_top())
                        return false;
                }
                const Token t{0.0f, -1, -1, i32(i), c};
                if (_ops.push_back(t) < 0)
                    return false;
                last_operand = false;
            }
            ++i;
        } else if (c == ')') {
            // Applies what is waiting inside the group. Running out of operators before a '('
            // turns up means this ')' has no partner.
            for (;;) {
                if (_ops.count() == 0)
                    return fail(UnmatchedParenthesis, i32(i));
                if (top_op() == '(')
                    break;
                if (_output.count() < 2 && !top_is_defined())
                    return fail(MissingOperand, _ops.back()->position);
                if (!apply_top())
                    return false;
            }
            _ops.erase(_ops.count() - 1);
            // With the '(' gone, a "!(" directly below takes the finished group as its operand,
            // and the new node replaces the group in the output. For !(1 == 2) the group gives 0
            // and the node 1.
            if (top_op() == ExprNotParen && _output.count() > 0) {
                Token op = *_ops.back();
                _ops.erase(_ops.count() - 1);
                op.right = *_output.back();
                const i32 index = _tokens.push_back(op);
                if (index < 0)
                    return false;
                *_output.back() = index;
            }
            last_operand = true;
            ++i;
        } else {
            ++i; // characters without a meaning here are skipped
        }
    }

    while (_ops.count()) {
        const u8 op = top_op();
        // At the end of the text a '(' still on the stack was never closed; the error points at
        // the innermost one.
        if (op == '(')
            return fail(UnmatchedParenthesis, _ops.back()->position);
        // Unary operators pass even without an operand; a lone "defined" gets right = -1 and fails
        // in eval_token with its own position.
        if (_output.count() < 2 && !expr_is_unary(op))
            return fail(MissingOperand, _ops.back()->position);
        if (!apply_top())
            return false;
    }
    if (_output.count() == 0)
        return fail(MissingOperand, 0);
    return eval_token(*_output.back(), result);
}

// Operands are stored before the operator that uses them, so child indexes are smaller than their
// parent's and the recursion ends. Its depth is bounded by the ExprMaxCoded limit on the text.
bool ExpressionEvaluator::eval_token(i32 index, f32& out)
{
    out = 0.0f;
    if (index < 0 || u32(index) >= _tokens.count())
        return fail(MissingOperand, 0);
    const Token t = _tokens[u32(index)];
    if (t.op == 0) {
        out = t.value;
        return true;
    }
    if (expr_is_unary(t.op) ? t.right < 0 : (t.left < 0 || t.right < 0))
        return fail(MissingOperand, t.position);
    f32 left = 0.0f, right = 0.0f;
    // Both sides are evaluated before the operator is looked at, so && and || do not skip their
    // right side, and a failure there fails the whole expression.
    if (t.left >= 0 && !eval_token(t.left, left))
        return false;
    if (!eval_token(t.right, right))
        return false;
    switch (t.op) {
    case ExprDefined:
    // The leaf below already carries the 1 or 0 chosen for the operator, which is why both share
    // one case and ExprNotDefined does not invert again.
    case ExprNotDefined: out = right >= ExprEpsilon ? 1.0f : 0.0f; break;
    case ExprNotParen: out = expr_true(right) ? 0.0f : 1.0f; break;
    case '^': out = f32(std::pow(f64(left), f64(right))); break;
    case '*': out = left * right; break;
    case '/': out = left / right; break;
    case '+': out = left + right; break;
    case '-': out = left - right; break;
    // Values less than 1e-6 apart count as equal, so 0.1 + 0.2 == 0.3 holds. From 16 upwards
    // neighbouring f32 values lie further apart than that, and only identical ones match.
    case ExprEq: out = std::fabs(left - right) < ExprEpsilon ? 1.0f : 0.0f; break;
    case ExprNe: out = std::fabs(left - right) < ExprEpsilon ? 0.0f : 1.0f; break;
    case ExprAnd: out = expr_true(left) && expr_true(right) ? 1.0f : 0.0f; break;
    case ExprOr: out = expr_true(left) || expr_true(right) ? 1.0f : 0.0f; break;
    default: out = 0.0f; break; // an operator without an operation
    }
    return true;
}

bool ExpressionEvaluator::print_error(char* buffer, u32 size) const
{
    if (_error == NoError || !buffer || size == 0)
        return false;
    // Room for the longest line, a caret one place behind it and the terminator.
    char caret[ExprMaxCoded + 2];
    const u32 n = _coded_len <= ExprMaxCoded ? _coded_len : ExprMaxCoded;
    std::memset(caret, ' ', n);
    caret[n] = 0;
    // A position equal to n lies just behind the text and adds a character: an empty expression
    // fails at 0 with n = 0 and still gets its caret.
    if (_error_pos >= 0 && u32(_error_pos) < n)
        caret[_error_pos] = '^';
    else if (_error_pos >= 0 && u32(_error_pos) == n)
        caret[n] = '^', caret[n + 1] = 0;
    std::snprintf(buffer, size, "%s\n%s\n%s\n", error_text(_error), coded_text(), caret);
    return true;
}

} // namespace tarnel::core
