/*
 * Checks the tree that holds a parsed shader: shared strings, memory pages, lookup of globals,
 * functions and structs, and evaluation of constant ints. Some tests work on a bare Tree and build
 * nodes by hand, others fill it through parse_into and then query it. Strings and nodes are
 * requested from the tree and not freed by the tests, so their pointers are used only while that
 * tree is in scope.
 */
#include "Engine/ShaderLang/sl_Parser.h"
#include "Engine/ShaderLang/sl_Tree.h"
#include "Core/base/Name.h"
#include "sl_TestMessages.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace tarnel;
using namespace tarnel::sl;

namespace {

// The parser ends with this call; the tests go on to use the tree without it.
bool parse_into(Tree& tree, const char* text)
{
    Parser parser("t.fx", text, std::strlen(text));
    return parser.parse(&tree);
}

} // namespace

TEST(Tree, interns_equal_texts_to_one_pointer)
{
    Tree tree;
    std::string a = "position";
    std::string b = "position";
    const char* pa = tree.add_string(a.c_str());
    // The tree keeps its own copy, so the pointer differs from the caller's, and a second string
    // with equal text gets that same copy.
    EXPECT_NE(pa, a.c_str());
    EXPECT_EQ(pa, tree.add_string(b.c_str()));
    EXPECT_STREQ(pa, "position");
    EXPECT_TRUE(tree.contains_string("position"));
    EXPECT_FALSE(tree.contains_string("normal"));
    EXPECT_EQ(tree.add_string(nullptr), nullptr);
}

TEST(Tree, texts_with_equal_hashes_share_the_first_copy)
{
    // Find two short texts whose hashes collide (a birthday search over a few hundred thousand).
    std::unordered_map<u32, std::string> seen;
    std::string first, second;
    char text[32];
    // Different numbers give different texts, so an equal hash is a real collision. Two million
    // texts form about 2 * 10^12 pairs; spread evenly over 2^32 hash values, that is some 465
    // collisions, so the loop ends long before its limit.
    for (u32 i = 0; i < 2000000 && first.empty(); ++i) {
        std::snprintf(text, sizeof(text), "n%u", i);
        // emplace leaves an existing entry alone, so on a repeated hash the iterator points to the
        // earlier text.
        auto [it, added] = seen.emplace(core::hash_string(text), text);
        if (!added) {
            first = it->second;
            second = text;
        }
    }
    ASSERT_FALSE(first.empty());
    Tree tree;
    const char* stored = tree.add_string(first.c_str());
    // Strings are identified by hash alone: the second text gets the pointer of the first and
    // reads as the first.
    EXPECT_EQ(tree.add_string(second.c_str()), stored);
    EXPECT_STREQ(stored, first.c_str());
}

TEST(Tree, arena_fills_a_page_to_its_last_byte_before_opening_another)
{
    Tree tree;
    u32 pages = tree.page_count();
    u32 rest = Tree::PageSize - tree.page_used();
    // The remainder must be a multiple of the alignment, or rounding the request up would push it
    // past the end of the page.
    ASSERT_EQ(rest % Tree::NodeAlignment, 0u);
    void* fits = tree.allocate(rest);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(tree.page_count(), pages);
    EXPECT_EQ(tree.page_used(), Tree::PageSize);

    Tree other;
    u32 other_rest = Tree::PageSize - other.page_used();
    other.allocate(other_rest + 1);
    // A new tree starts out like the first one did, so pages is its count as well. One byte more
    // than the rest no longer fits and opens a page.
    EXPECT_EQ(other.page_count(), pages + 1);
}

TEST(Tree, nodes_are_aligned_for_pointers_and_start_empty)
{
    Tree tree;
    tree.allocate(3); // an odd request must not misalign what follows
    Declaration* declaration = tree.add_node<Declaration>("a.fx", 12);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(declaration) % alignof(void*), 0u);
    EXPECT_EQ(declaration->node_type, node_Declaration);
    EXPECT_STREQ(declaration->file_name, "a.fx");
    EXPECT_EQ(declaration->line, 12);
    EXPECT_EQ(declaration->name, nullptr);
    EXPECT_EQ(declaration->next_statement, nullptr);
    EXPECT_EQ(declaration->type.base_type, BaseType_Unknown);
    EXPECT_FALSE(declaration->hidden);
    // Starting empty does not mean all zero: a new WriteMask has 15, and add_node must keep such
    // defaults. A null file name is accepted.
    EXPECT_EQ(tree.add_node<WriteMask>(nullptr, 1)->mask, 15);
    // A request larger than a page gets a page of its own.
    EXPECT_NE(tree.allocate(Tree::PageSize * 2), nullptr);
}

TEST(Tree, empty_unit_has_an_empty_root)
{
    Tree tree;
    ASSERT_TRUE(parse_into(tree, ""));
    Root* root = tree.get_root();
    EXPECT_EQ(root->node_type, node_Root);
    // Even without statements there is a root to query, so callers need no null check for an empty
    // source.
    EXPECT_EQ(root->line, 1);
    EXPECT_EQ(root->statement, nullptr);
    EXPECT_EQ(root->blending_preset, nullptr);
    for (WriteMask* mask : root->write_mask)
        EXPECT_EQ(mask, nullptr);
}

TEST(Tree, finds_globals_functions_and_structs)
{
    Tree tree;
    ASSERT_TRUE(parse_into(tree, "struct S { float a; };\n"
                                 "vertex_out { float4 p : POSITION; };\n"
                                 "cbuffer B { float a2, b2; float c2; };\n"
                                 "float g;\n"
                                 "void f() { float l1, l2; }\n"));
    EXPECT_NE(tree.find_struct(tree.add_string("S")), nullptr);
    EXPECT_EQ(tree.find_struct("T"), nullptr);
    Struct* out = tree.find_struct_by_kind(StructKind_VertexOut);
    ASSERT_NE(out, nullptr);
    // A block that begins with vertex_out has no struct keyword; that word gives both its kind and
    // its name.
    EXPECT_STREQ(out->name, "vertex_out");
    EXPECT_EQ(tree.find_struct_by_kind(StructKind_FragmentIn), nullptr);
    EXPECT_NE(tree.find_function("f"), nullptr);
    // Functions and globals are looked up separately: g exists, but not as a function.
    EXPECT_EQ(tree.find_function("g"), nullptr);
    EXPECT_NE(tree.find_global("g"), nullptr);
    // Only the first declarator of each buffer field statement is searched.
    EXPECT_NE(tree.find_global("a2"), nullptr);
    EXPECT_EQ(tree.find_global("b2"), nullptr);
    EXPECT_NE(tree.find_global("c2"), nullptr);
    EXPECT_EQ(tree.find_global("l1"), nullptr);
}

TEST(Tree, evaluates_constant_int_expressions)
{
    // -7 / 2 is -3, cut toward zero. In the fourth case & binds before ^ and ^ before |: 5 & 3 is
    // 1, ~0 ^ 1 is -2, and -2 | 8 stays -2. A name counts only if it is const and has a value, and
    // N = N + 1 must be refused and not followed round and round.
    struct Case {
        const char* source;
        bool ok;
        i32 value;
    } cases[] = {
        {"const int N = 2 + 3 * 4;", true, 14},
        {"const int N = (2 + 3) * 4;", true, 20},
        {"const int N = -7 / 2;", true, -3},
        {"const int N = ~0 ^ 5 & 3 | 8;", true, (~0 ^ (5 & 3)) | 8},
        {"const int N = 3 < 4 && 1 != 1;", false, 0}, // comparisons are bool, not int
        {"const int N = !0;", false, 0},
        {"const int M = 4; const int N = M * 2;", true, 8},
        {"int M = 4; const int N = M;", false, 0},
        {"const int N = 1.0;", false, 0},
        {"const int N = 1 / 0;", false, 0},
        {"const int N = N + 1;", false, 0},
        {"const int M; const int N = M;", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        test::CapturedMessages messages;
        Tree tree;
        // The refused sources must parse too, so that a false result can only come from the
        // evaluation.
        ASSERT_TRUE(parse_into(tree, c.source)) << messages.text();
        Declaration* n = tree.find_global("N");
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->assignment, nullptr);
        i32 value = 0;
        EXPECT_EQ(tree.get_constant_int(n->assignment, value), c.ok);
        // On failure only the result is checked, so callers should not rely on what value holds
        // then.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Tree, constant_evaluation_needs_a_const_int_type)
{
    Tree tree;
    LiteralExpression* literal = tree.add_node<LiteralExpression>(nullptr, 1);
    literal->type = BaseType_Int;
    literal->i_value = 5;
    literal->expression_type.base_type = BaseType_Int;
    i32 value = 0;
    EXPECT_FALSE(tree.get_constant_int(literal, value)); // not const
    // The flag and the base type of expression_type are both needed. Below, the literal's own type
    // is still int, yet a half expression type is enough to refuse it.
    literal->expression_type.flags = TypeFlag_Const;
    EXPECT_TRUE(tree.get_constant_int(literal, value));
    EXPECT_EQ(value, 5);
    literal->expression_type.base_type = BaseType_Half;
    EXPECT_FALSE(tree.get_constant_int(literal, value));
}
