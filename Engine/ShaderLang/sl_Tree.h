// Syntax tree of the engine's shader language.
//
// Contract: one sl::Tree holds one parsed translation unit. Every node lives in the tree's arena
// (pages of 4,096 bytes from "TmpMem") and every name, semantic, file name and annotation text is
// interned in the tree's string table, so equal texts are the same pointer and may be compared by
// pointer. Nodes own nothing and are never freed one by one; they all go with the tree. Nodes are
// plain structures (trivially destructible) laid out back to back, each aligned for pointers.
// A tree is built and read on one thread.
//
// Users: the parser builds it, the shader source edits it (hides declarations, adds buffers,
// assigns registers) and the generators walk it. Walk statements by their `next_statement` link
// and switch on `node_type`; the static `Kind` of each node struct names its code, so
// `tree.add_node<Declaration>(file, line)` makes an empty node of that kind.
#pragma once
#include "Core/base/Types.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/ShaderLang/sl_StringTable.h"
#include <new>

namespace tarnel::sl {

enum BaseType : i32 {
    BaseType_Unknown = 0,
    BaseType_Void,
    BaseType_Float,
    BaseType_Float2,
    BaseType_Float3,
    BaseType_Float4,
    BaseType_Float2x2,
    BaseType_Float3x3,
    BaseType_Float4x4,
    BaseType_Half,
    BaseType_Half2,
    BaseType_Half3,
    BaseType_Half4,
    BaseType_Half2x2,
    BaseType_Half3x3,
    BaseType_Half4x4,
    BaseType_Bool,
    BaseType_Bool2,
    BaseType_Bool3,
    BaseType_Bool4,
    BaseType_Int,
    BaseType_Int2,
    BaseType_Int3,
    BaseType_Int4,
    BaseType_Uint,
    BaseType_Uint2,
    BaseType_Uint3,
    BaseType_Uint4,
    BaseType_Texture,
    BaseType_Sampler,
    BaseType_Sampler2D,
    BaseType_Sampler3D,
    BaseType_SamplerCube,
    BaseType_Sampler2DShadow,
    BaseType_Sampler2DMS,
    BaseType_UserDefined,
    BaseType_Count
};

inline bool IsSamplerType(BaseType type)
{
    return type >= BaseType_Sampler && type <= BaseType_Sampler2DMS;
}

enum NumericType : i32 {
    NumericType_Float = 0,
    NumericType_Half = 1,
    NumericType_Bool = 2,
    NumericType_Int = 3,
    NumericType_Uint = 4,
    NumericType_NaN = 6, // not numeric
};

// One row per base type: the name used in messages, numeric class, component count, dimensions
// (0 scalar, 1 vector, 2 matrix) and row count (matrices only).
struct BaseTypeDesc {
    const char* type_name;
    NumericType numeric_type;
    i32 num_components;
    i32 num_dimensions;
    i32 height;
};
extern const BaseTypeDesc base_type_desc[BaseType_Count];

enum TypeFlag : i32 {
    TypeFlag_Const = 0x1,
    TypeFlag_Static = 0x2,
    TypeFlag_Property = 0x4,
    TypeFlag_Linear = 0x10000,
    TypeFlag_Centroid = 0x20000,
    TypeFlag_NoInterpolation = 0x40000,
    TypeFlag_NoPerspective = 0x80000,
    TypeFlag_Sample = 0x100000,
};

struct Expression;

// Type of a declaration, field, argument, function result or expression.
struct Type {
    BaseType base_type = BaseType_Unknown;
    const char* type_name = nullptr; // interned structure name for BaseType_UserDefined
    bool array = false;
    Expression* array_size = nullptr; // null for an unsized array
    i32 flags = 0;
};

enum NodeType : i32 {
    node_Root = 0,
    node_Declaration = 1,
    node_Struct = 2,
    node_StructField = 3,
    node_Buffer = 4,
    node_Function = 6,
    node_Argument = 7,
    node_ExpressionStatement = 8,
    node_ReturnStatement = 10,
    node_DiscardStatement = 11,
    node_BreakStatement = 12,
    node_ContinueStatement = 13,
    node_IfStatement = 14,
    node_ForStatement = 15,
    node_BlockStatement = 16,
    node_UnaryExpression = 17,
    node_BinaryExpression = 18,
    node_ConditionalExpression = 19,
    node_CastingExpression = 20,
    node_LiteralExpression = 21,
    node_IdentifierExpression = 22,
    node_ConstructorExpression = 23,
    node_MemberAccess = 24,
    node_ArrayAccess = 25,
    node_FunctionCall = 26,
    node_StateAssignment = 27,
    node_SamplerState = 28,
    node_Pass = 29,
    node_Technique = 30,
    node_Attribute = 31,
    node_Pipeline = 32,
    node_Stage = 33,
    node_BlendingPreset = 34,
    node_WriteMask = 35,
};

enum UnaryOp : i32 {
    UnaryOp_Negative,
    UnaryOp_Positive,
    UnaryOp_Not,
    UnaryOp_PreIncrement,
    UnaryOp_PreDecrement,
    UnaryOp_PostIncrement,
    UnaryOp_PostDecrement,
    UnaryOp_BitNot,
};

enum BinaryOp : i32 {
    BinaryOp_And,
    BinaryOp_Or,
    BinaryOp_Add,
    BinaryOp_Sub,
    BinaryOp_Mul,
    BinaryOp_Div,
    BinaryOp_Less,
    BinaryOp_Greater,
    BinaryOp_LessEqual,
    BinaryOp_GreaterEqual,
    BinaryOp_Equal,
    BinaryOp_NotEqual,
    BinaryOp_BitAnd,
    BinaryOp_BitOr,
    BinaryOp_BitXor,
    BinaryOp_Assign,
    BinaryOp_AddAssign,
    BinaryOp_SubAssign,
    BinaryOp_MulAssign,
    BinaryOp_DivAssign,
};

enum StructKind : i32 {
    StructKind_Plain = 0,
    StructKind_VertexIn = 1,
    StructKind_VertexOut = 2,
    StructKind_FragmentIn = 3,
    StructKind_FragmentOut = 4,
};

enum ArgumentModifier : i32 {
    ArgumentModifier_None,
    ArgumentModifier_In,
    ArgumentModifier_Out,
    ArgumentModifier_Inout,
    ArgumentModifier_Uniform,
};

enum AttributeKind : i32 {
    AttributeKind_Unroll,
    AttributeKind_Branch,
    AttributeKind_Flatten,
    AttributeKind_Unknown,
};

enum BlendingPresetKind : i32 {
    BlendingPreset_Opaque,
    BlendingPreset_Alpha,
    BlendingPreset_Additive,
    BlendingPreset_Subtractive,
};

enum { WriteMaskSlotCount = 16 };

// ---- node records ------------------------------------------------------------------------

struct Node {
    NodeType node_type;
    const char* file_name; // interned, may be null
    i32 line;
};

struct Attribute;

struct Statement : Node {
    Statement* next_statement;
    Attribute* attributes;
    bool hidden; // generators skip a hidden statement
};

struct Expression : Node {
    Type expression_type;
    Expression* next_expression; // link of argument and initializer lists
};

struct Attribute : Node {
    static constexpr NodeType Kind = node_Attribute;
    AttributeKind attribute_type;
    const char* name;
    Attribute* next_attribute;
};

struct BlendingPreset : Node {
    static constexpr NodeType Kind = node_BlendingPreset;
    BlendingPresetKind preset;
};

struct WriteMask : Node {
    static constexpr NodeType Kind = node_WriteMask;
    i32 mask = 15; // red 1, green 2, blue 4, alpha 8
};

struct Root : Node {
    static constexpr NodeType Kind = node_Root;
    Statement* statement;
    BlendingPreset* blending_preset;
    WriteMask* write_mask[WriteMaskSlotCount];
};

struct Declaration : Statement {
    static constexpr NodeType Kind = node_Declaration;
    const char* name;
    Type type;
    const char* register_name;     // set by the shader source
    const char* semantic;          // set by the generators
    const char* annotation;        // quoted text after ':' of a top-level declaration
    Declaration* next_declaration; // further declarators of the same statement
    Expression* assignment;        // initializer, first initializer-list element or a SamplerState
};

struct StructField : Node {
    static constexpr NodeType Kind = node_StructField;
    const char* name;
    Type type;
    const char* semantic;
    Attribute* attributes;
    const char* sv_semantic; // set by a generator
    StructField* next_field;
    bool hidden; // set by a generator
};

struct Struct : Statement {
    static constexpr NodeType Kind = node_Struct;
    const char* name;
    StructKind struct_kind;
    StructField* field;
};

struct Buffer : Statement {
    static constexpr NodeType Kind = node_Buffer;
    const char* name;
    const char* register_name;
    Declaration* field; // linked by next_statement
};

struct Argument : Node {
    static constexpr NodeType Kind = node_Argument;
    const char* name;
    ArgumentModifier modifier;
    Type type;
    const char* semantic;
    const char* sv_semantic;
    Expression* default_value;
    Argument* next_argument;
};

struct Function : Statement {
    static constexpr NodeType Kind = node_Function;
    const char* name;
    Type return_type;
    const char* semantic;
    const char* sv_semantic;
    i32 num_arguments;
    Argument* argument;
    Statement* statement;
};

struct ExpressionStatement : Statement {
    static constexpr NodeType Kind = node_ExpressionStatement;
    Expression* expression;
};

struct ReturnStatement : Statement {
    static constexpr NodeType Kind = node_ReturnStatement;
    Expression* expression; // null for a return without value
};

struct DiscardStatement : Statement {
    static constexpr NodeType Kind = node_DiscardStatement;
};

struct BreakStatement : Statement {
    static constexpr NodeType Kind = node_BreakStatement;
};

struct ContinueStatement : Statement {
    static constexpr NodeType Kind = node_ContinueStatement;
};

struct IfStatement : Statement {
    static constexpr NodeType Kind = node_IfStatement;
    Expression* condition;
    Statement* statement;
    Statement* else_statement;
};

struct ForStatement : Statement {
    static constexpr NodeType Kind = node_ForStatement;
    Declaration* initialization;
    Expression* condition;
    Expression* increment;
    Statement* statement;
};

struct BlockStatement : Statement {
    static constexpr NodeType Kind = node_BlockStatement;
    Statement* statement;
};

struct UnaryExpression : Expression {
    static constexpr NodeType Kind = node_UnaryExpression;
    UnaryOp unary_op;
    Expression* expression;
};

struct BinaryExpression : Expression {
    static constexpr NodeType Kind = node_BinaryExpression;
    BinaryOp binary_op;
    Expression* expression1;
    Expression* expression2;
};

struct ConditionalExpression : Expression {
    static constexpr NodeType Kind = node_ConditionalExpression;
    Expression* condition;
    Expression* true_expression;
    Expression* false_expression;
};

struct CastingExpression : Expression {
    static constexpr NodeType Kind = node_CastingExpression;
    Type type;
    Expression* expression;
};

struct LiteralExpression : Expression {
    static constexpr NodeType Kind = node_LiteralExpression;
    BaseType type; // float, half, int or bool
    union {
        float f_value;
        i32 i_value;
        bool b_value;
    };
};

struct IdentifierExpression : Expression {
    static constexpr NodeType Kind = node_IdentifierExpression;
    const char* name;
    bool is_global;
};

struct ConstructorExpression : Expression {
    static constexpr NodeType Kind = node_ConstructorExpression;
    Type type;
    Expression* argument;
};

struct MemberAccess : Expression {
    static constexpr NodeType Kind = node_MemberAccess;
    Expression* object;
    const char* field; // field or swizzle name
};

struct ArrayAccess : Expression {
    static constexpr NodeType Kind = node_ArrayAccess;
    Expression* array;
    Expression* index;
};

struct FunctionCall : Expression {
    static constexpr NodeType Kind = node_FunctionCall;
    const Function* function; // a user function or an intrinsic record
    i32 num_arguments;
    Expression* argument;
};

struct StateAssignment : Node {
    static constexpr NodeType Kind = node_StateAssignment;
    const char* state_name; // text of the state table row
    i32 state;              // the row's code
    union {
        i32 i_value; // integer, bool or enumerated value
        float f_value;
    };
    StateAssignment* next_state_assignment;
};

struct SamplerState : Expression {
    static constexpr NodeType Kind = node_SamplerState;
    i32 num_state_assignments;
    StateAssignment* state_assignments;
};

struct Pass : Node {
    static constexpr NodeType Kind = node_Pass;
    const char* name; // may be null
    i32 num_state_assignments;
    StateAssignment* state_assignments;
    Pass* next_pass;
};

struct Technique : Statement {
    static constexpr NodeType Kind = node_Technique;
    const char* name;
    i32 num_passes;
    Pass* passes;
};

struct Pipeline : Statement {
    static constexpr NodeType Kind = node_Pipeline;
    const char* name; // may be null
    i32 num_state_assignments;
    StateAssignment* state_assignments;
};

struct Stage : Statement {
    static constexpr NodeType Kind = node_Stage;
    const char* name;
    Statement* statement;
};

// Appends node to a singly linked list kept as its first node and its last one: the first node
// goes to first, each later one hangs off the previous last node's link member next.
template <class First, class Last, class Link, class N>
inline void append_node(First& first, Last*& last, N* node, Link Last::*next)
{
    if (last)
        last->*next = node;
    else
        first = node;
    last = node;
}

// ---- the tree ----------------------------------------------------------------------------

class Tree {
public:
    static constexpr u32 PageSize = 4096;
    // Node storage is aligned for pointers; every request is rounded up to this.
    static constexpr u32 NodeAlignment = alignof(void*);

    // The allocator is kept for callers that ask; pages always come from "TmpMem".
    explicit Tree(mem::Allocator* allocator = nullptr);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Raw node storage, rounded up to NodeAlignment; a request that does not fit into the rest
    // of the current page opens a new page. Null only when the allocator fails.
    void* allocate(size_t size);

    // A node of kind T with every field empty (null, zero, false; a write mask starts as 15).
    // Null (after a log line) when memory runs out.
    template <class T>
    T* add_node(const char* file_name, i32 line)
    {
        void* memory = allocate(sizeof(T));
        if (!memory)
            return nullptr;
        T* node = new (memory) T();
        node->node_type = T::Kind;
        node->file_name = file_name;
        node->line = line;
        return node;
    }

    // The interned copy of text (null for null); equal hashes give the same copy.
    const char* add_string(const char* text) { return _string_table.add(text); }
    bool contains_string(const char* text) const { return _string_table.contains(text); }

    Root* get_root() const { return _root; }
    mem::Allocator* allocator() const { return _allocator; }

    // Top-level lookups; null when nothing matches. find_global searches the first declarator of
    // each top-level declaration and the fields of buffers.
    Function* find_function(const char* name) const;
    Declaration* find_global(const char* name) const;
    Struct* find_struct(const char* name) const;
    Struct* find_struct_by_kind(StructKind kind) const;

    // Value of a const int expression built from literals, const globals and unary and binary
    // operators; false for anything else (also for a division by zero and an uninitialised const).
    bool get_constant_int(const Expression* expression, i32& value) const;

    // Bytes used in the current page (for tests and statistics).
    u32 page_used() const { return _current_page_used; }
    u32 page_count() const { return _page_count; }

private:
    struct Page {
        Page* next;
        u32 capacity;
        // node storage follows, aligned for pointers
    };
    static constexpr size_t PageHeader = (sizeof(Page) + NodeAlignment - 1) & ~size_t(NodeAlignment - 1);

    Page* add_page(u32 capacity);
    void release_page(Page* page);
    bool get_constant_int_depth(const Expression* expression, i32& value, u32 depth) const;

    mem::Allocator* _allocator;
    StringTable _string_table;
    Root* _root = nullptr;
    Page* _first_page = nullptr;
    Page* _current_page = nullptr;
    u32 _current_page_used = 0;
    u32 _page_count = 0;
};

} // namespace tarnel::sl
