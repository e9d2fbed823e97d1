// Syntax tree: base-type table, node arena, top-level lookups and constant evaluation.
#include "Engine/ShaderLang/sl_Tree.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/ShaderLang/sl_Message.h"

namespace tarnel::sl {

// Indexed directly by BaseType, so the rows must keep the order of that enum. A missing row would
// not fail to compile; the last entries would just be zero with a null name. Scalars have height 1
// and vectors 0, so num_components * height counts the elements of scalars and matrices (float3x3:
// 3 * 3 = 9) but not of vectors.
const BaseTypeDesc base_type_desc[BaseType_Count] = {
    {"unknown type", NumericType_NaN, 0, 0, 0},
    {"void", NumericType_NaN, 0, 0, 0},
    {"float", NumericType_Float, 1, 0, 1},
    {"float2", NumericType_Float, 2, 1, 0},
    {"float3", NumericType_Float, 3, 1, 0},
    {"float4", NumericType_Float, 4, 1, 0},
    {"float2x2", NumericType_Float, 2, 2, 2},
    {"float3x3", NumericType_Float, 3, 2, 3},
    {"float4x4", NumericType_Float, 4, 2, 4},
    {"half", NumericType_Half, 1, 0, 1},
    {"half2", NumericType_Half, 2, 1, 0},
    {"half3", NumericType_Half, 3, 1, 0},
    {"half4", NumericType_Half, 4, 1, 0},
    // half2x2 is classed as float, unlike the other half matrices.
    {"half2x2", NumericType_Float, 2, 2, 2},
    {"half3x3", NumericType_Half, 3, 2, 3},
    {"half4x4", NumericType_Half, 4, 2, 4},
    {"bool", NumericType_Bool, 1, 0, 1},
    {"bool2", NumericType_Bool, 2, 1, 0},
    {"bool3", NumericType_Bool, 3, 1, 0},
    {"bool4", NumericType_Bool, 4, 1, 0},
    {"int", NumericType_Int, 1, 0, 1},
    {"int2", NumericType_Int, 2, 1, 0},
    {"int3", NumericType_Int, 3, 1, 0},
    {"int4", NumericType_Int, 4, 1, 0},
    {"uint", NumericType_Uint, 1, 0, 1},
    {"uint2", NumericType_Uint, 2, 1, 0},
    {"uint3", NumericType_Uint, 3, 1, 0},
    {"uint4", NumericType_Uint, 4, 1, 0},
    {"texture", NumericType_NaN, 1, 0, 0},
    {"sampler", NumericType_NaN, 1, 0, 0},
    {"sampler2D", NumericType_NaN, 1, 0, 0},
    {"sampler3D", NumericType_NaN, 1, 0, 0},
    {"samplerCUBE", NumericType_NaN, 1, 0, 0},
    {"sampler2DShadow", NumericType_NaN, 1, 0, 0},
    {"sampler2DMS", NumericType_NaN, 1, 0, 0},
    {"user defined", NumericType_NaN, 1, 0, 0},
};

Tree::Tree(mem::Allocator* allocator) : _allocator(allocator)
{
    _first_page = add_page(PageSize);
    _current_page = _first_page;
    _current_page_used = 0;
    // The root is the first node of the first page, so page_used is already above zero for an
    // empty tree.
    _root = add_node<Root>(nullptr, 1);
}

Tree::~Tree()
{
    Page* page = _first_page;
    while (page) {
        // The link is stored inside the block being released, so it has to be read first.
        Page* next = page->next;
        release_page(page);
        page = next;
    }
}

// The capacity excludes the header, so the block requested is larger than PageSize. The page is
// not linked into the list here, which is left to the caller, and its storage is uninitialised;
// add_node clears each node as it constructs it.
Tree::Page* Tree::add_page(u32 capacity)
{
    Page* page = static_cast<Page*>(mem::tmp_mem()->alloc(PageHeader + capacity));
    if (!page) {
        log::error("ShaderLang", "out of memory for syntax tree page of %u bytes\n", capacity);
        return nullptr;
    }
    page->next = nullptr;
    page->capacity = capacity;
    ++_page_count;
    return page;
}

// Must use the same allocator as add_page. The one passed to the constructor plays no part in
// either.
void Tree::release_page(Page* page)
{
    mem::tmp_mem()->free(page);
}

void* Tree::allocate(size_t size)
{
    // Rounding every size keeps _current_page_used a multiple of NodeAlignment, and with it each
    // returned address aligned. With 8-byte pointers a request for 13 bytes takes 16.
    size = (size + NodeAlignment - 1) & ~size_t(NodeAlignment - 1);
    // Requests never span pages; the rest of the old page stays unused. With 4,000 bytes used, a
    // request for 168 would reach 4,168 and opens a new page. An oversized request fills its page
    // completely, so the next node opens another one.
    if (!_current_page || size + _current_page_used > _current_page->capacity) {
        // An oversized request gets a page of its own size rather than overrunning a page.
        u32 capacity = size > PageSize ? u32(size) : PageSize;
        Page* page = add_page(capacity);
        // Nothing has been changed at this point, so after a failure a smaller request may still
        // be served from the current page.
        if (!page)
            return nullptr;
        // There is no current page only if the constructor failed to get one; the new page then
        // becomes the head of the list that the destructor walks.
        if (_current_page)
            _current_page->next = page;
        else
            _first_page = page;
        _current_page = page;
        _current_page_used = 0;
    }
    char* memory = reinterpret_cast<char*>(_current_page) + PageHeader + _current_page_used;
    _current_page_used += u32(size);
    return memory;
}

// Linear search in source order, first match wins. The hidden flag is not looked at, so hidden
// statements are found too; the same holds for the other lookups.
Function* Tree::find_function(const char* name) const
{
    for (Statement* statement = _root->statement; statement; statement = statement->next_statement) {
        if (statement->node_type == node_Function) {
            Function* function = static_cast<Function*>(statement);
            if (string_equal(function->name, name))
                return function;
        }
    }
    return nullptr;
}

Declaration* Tree::find_global(const char* name) const
{
    for (Statement* statement = _root->statement; statement; statement = statement->next_statement) {
        if (statement->node_type == node_Declaration) {
            Declaration* declaration = static_cast<Declaration*>(statement);
            if (string_equal(declaration->name, name))
                return declaration;
        } else if (statement->node_type == node_Buffer) {
            // Buffer fields share the global name space, so they are searched in place: whichever
            // comes first in the statement list, declaration or buffer field, is returned.
            Buffer* buffer = static_cast<Buffer*>(statement);
            for (Statement* field = buffer->field; field; field = field->next_statement) {
                TARNEL_ASSERT(field->node_type == node_Declaration);
                // Repeats the asserted condition so that a field of another kind is skipped rather
                // than cast to Declaration.
                if (field->node_type != node_Declaration)
                    continue;
                Declaration* declaration = static_cast<Declaration*>(field);
                if (string_equal(declaration->name, name))
                    return declaration;
            }
        }
    }
    return nullptr;
}

Struct* Tree::find_struct(const char* name) const
{
    for (Statement* statement = _root->statement; statement; statement = statement->next_statement) {
        if (statement->node_type == node_Struct) {
            Struct* structure = static_cast<Struct*>(statement);
            if (string_equal(structure->name, name))
                return structure;
        }
    }
    return nullptr;
}

// Several structures may have the same kind, StructKind_Plain above all; the first one in the list
// is returned.
Struct* Tree::find_struct_by_kind(StructKind kind) const
{
    for (Statement* statement = _root->statement; statement; statement = statement->next_statement) {
        if (statement->node_type == node_Struct) {
            Struct* structure = static_cast<Struct*>(statement);
            if (structure->struct_kind == kind)
                return structure;
        }
    }
    return nullptr;
}

// On false, value is left as it was. For "N * 2 + 1" with "const int N = 4", the addition asks the
// multiplication, which follows N to its initializer 4 and gives 8; the result is 9.
bool Tree::get_constant_int(const Expression* expression, i32& value) const
{
    TARNEL_ASSERT(expression);
    return get_constant_int_depth(expression, value, 0);
}

bool Tree::get_constant_int_depth(const Expression* expression, i32& value, u32 depth) const
{
    // A const global whose initializer names itself would recurse for ever.
    constexpr u32 max_depth = 64;
    // The depth grows with each operator as well as with each constant followed, so an expression
    // nested more than 64 levels deep is refused even without a cycle.
    if (!expression || depth > max_depth)
        return false;
    const Type& type = expression->expression_type;
    // Checked again for every operand on the way down, so a single float, uint, array or non-const
    // part makes the whole expression fail.
    if (!(type.flags & TypeFlag_Const) || type.base_type != BaseType_Int || type.array)
        return false;

    switch (expression->node_type) {
    case node_LiteralExpression: value = static_cast<const LiteralExpression*>(expression)->i_value; return true;
    case node_IdentifierExpression: {
        const Declaration* declaration = find_global(static_cast<const IdentifierExpression*>(expression)->name);
        if (!declaration || !(declaration->type.flags & TypeFlag_Const) || !declaration->assignment)
            return false;
        return get_constant_int_depth(declaration->assignment, value, depth + 1);
    }
    case node_UnaryExpression: {
        const UnaryExpression* unary = static_cast<const UnaryExpression*>(expression);
        i32 v;
        if (!get_constant_int_depth(unary->expression, v, depth + 1))
            return false;
        switch (unary->unary_op) {
        // Negating through u32 avoids signed overflow: the negative of INT32_MIN wraps to
        // INT32_MIN itself.
        case UnaryOp_Negative: value = i32(0u - u32(v)); return true;
        case UnaryOp_Positive: value = v; return true;
        case UnaryOp_Not: value = !v; return true;
        case UnaryOp_BitNot: value = ~v; return true;
        // The increment and decrement operators end up here: they modify their operand and so have
        // no constant value.
        default: return false;
        }
    }
    case node_BinaryExpression: {
        const BinaryExpression* binary = static_cast<const BinaryExpression*>(expression);
        i32 a, b;
        // Both sides are evaluated before the operator is looked at, so there is no short circuit:
        // "0 && x" fails if x is not constant.
        if (!get_constant_int_depth(binary->expression1, a, depth + 1) ||
            !get_constant_int_depth(binary->expression2, b, depth + 1))
            return false;
        // Wrapping arithmetic, as the 32-bit target computes it.
        switch (binary->binary_op) {
        case BinaryOp_And: value = a && b; return true;
        case BinaryOp_Or: value = a || b; return true;
        case BinaryOp_Add: value = i32(u32(a) + u32(b)); return true;
        case BinaryOp_Sub: value = i32(u32(a) - u32(b)); return true;
        case BinaryOp_Mul: value = i32(u32(a) * u32(b)); return true;
        case BinaryOp_Div:
            // No defined result: division by zero and the one overflowing quotient.
            if (b == 0 || (a == INT32_MIN && b == -1))
                return false;
            // Rounds toward zero, as C++ does: -7 / 2 gives -3.
            value = a / b;
            return true;
        case BinaryOp_Less: value = a < b; return true;
        case BinaryOp_Greater: value = a > b; return true;
        case BinaryOp_LessEqual: value = a <= b; return true;
        case BinaryOp_GreaterEqual: value = a >= b; return true;
        case BinaryOp_Equal: value = a == b; return true;
        case BinaryOp_NotEqual: value = a != b; return true;
        case BinaryOp_BitAnd: value = a & b; return true;
        case BinaryOp_BitOr: value = a | b; return true;
        case BinaryOp_BitXor: value = a ^ b; return true;
        // The assignment operators have no constant value either.
        default: return false;
        }
    }
    default: return false;
    }
}

} // namespace tarnel::sl
