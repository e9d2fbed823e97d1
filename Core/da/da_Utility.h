// da::Utility: typed reads and writes of single attributes of a configuration tree by hand.
//
// Contract: getters answer true and write the out value only when the node has an attribute of
// that name (by name hash, first match) of a fitting type; otherwise false and the out value is
// untouched. Setters add a new attribute (never replace one) and answer false when the tree
// refuses it. A null node, tree or out value, or an empty name, is reported through the
// assertion reporter and answered with false. Same thread rules as da::Tree.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel {
class Color;
struct Vector3;
} // namespace tarnel

namespace tarnel::da {

class Node;
class Tree;

struct Utility {
    // Numbers (typeNumber or typeBinaryFloat); integers are truncated toward zero, and a negative
    // number read as unsigned gives the two's complement of its truncated value.
    static bool get_float(const Node* node, const char* attr_name, f32* val);
    static bool get_int(const Node* node, const char* attr_name, i32* val);
    static bool get_uint(const Node* node, const char* attr_name, u32* val);
    static bool get_bool(const Node* node, const char* attr_name, bool* val);
    // A setting that sizes, counts or times something: a finite number from lo to hi (both
    // included), checked before any conversion. True and *val set when the attribute holds one;
    // an attribute of another type, a value that is not finite or one outside the range leaves
    // *val as it is (the caller's default) and logs a warning on channel naming the node, the key,
    // the value, the range and the value kept. False without a word when there is no attribute.
    static bool get_float_in(const Node* node, const char* attr_name, f32 lo, f32 hi, f32* val, const char* channel);
    // The same for a whole count (the number truncated toward zero after the range check).
    static bool get_uint_in(const Node* node, const char* attr_name, u32 lo, u32 hi, u32* val, const char* channel);
    // The text cut to 27 characters.
    static bool get_string(const Node* node, const char* attr_name, CharBuffer<32>* val);
    static bool get_color(const Node* node, const char* attr_name, Color* val);

    static bool set_float(Tree* tree, u32 node_id, const char* attr_name, f32 value);
    static bool set_int(Tree* tree, u32 node_id, const char* attr_name, i32 value);
    static bool set_uint(Tree* tree, u32 node_id, const char* attr_name, u32 value);
    static bool set_bool(Tree* tree, u32 node_id, const char* attr_name, bool value);
    // The text is copied into the tree.
    static bool set_string(Tree* tree, u32 node_id, const char* attr_name, const char* value);
    static bool set_color(Tree* tree, u32 node_id, const char* attr_name, u32 packed);

    // A child node named node_name with the numbers "x", "y", "z".
    static bool set_vector3(Tree* tree, u32 node_id, const char* node_name, const Vector3& value);
    // Reads "x", "y", "z" of the first child of that name into the components that exist; true
    // when at least one exists.
    static bool get_vector3(const Node* node, const char* child_node_name, Vector3* value);
};

} // namespace tarnel::da
