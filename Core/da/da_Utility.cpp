// Typed single-attribute reads and writes on configuration trees.
#include "Core/da/da_Utility.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/base/Name.h"
#include "Core/math/Vector3.h"
#include "Core/da/da_Tree.h"

#include <cmath>
#include <cstdio>

namespace tarnel::da {

namespace {

// The attribute of that name when its type is one of the two given, else null.
const Attribute* utility_find(const Node* node, const char* name, u32 type_a, u32 type_b)
{
    // The type is tested after the look-up, so an attribute of the wrong type ends the search; no
    // later one of the same name is tried. Callers that accept a single type pass it twice.
    const Attribute* a = node->find_attribute(name);
    if (!a || (a->type() != type_a && a->type() != type_b))
        return nullptr;
    return a;
}

// A new attribute of that name, or null (also after reporting a bad argument).
Attribute* utility_add(Tree* tree, u32 node_id, const char* name)
{
    TARNEL_ASSERT(tree);
    TARNEL_ASSERT(!IsEmptyString(name));
    if (!tree || IsEmptyString(name))
        return nullptr;
    // Null is a normal answer here, when the tree refuses the attribute, so each setter tests the
    // result before storing a value.
    return tree->add_attribute(node_id, name, nullptr);
}

} // namespace

bool Utility::get_float(const Node* node, const char* attr_name, f32* val)
{
    TARNEL_ASSERT(node);
    TARNEL_ASSERT(val);
    if (!node || !val || !attr_name)
        return false;
    // Both number types keep their value in value.number, so one read serves either.
    const Attribute* a = utility_find(node, attr_name, typeNumber, typeBinaryFloat);
    if (!a)
        return false;
    *val = a->value.number;
    return true;
}

// Works through get_float, which also reports a null node. The value arrives as a 32-bit float, so
// a whole number above 16777216 may come rounded. Examples: -1.9 gives -1, 3e9 gives 2147483647,
// not-a-number gives 0. The negated first comparison also catches not-a-number, which is why that
// branch tests for it again.
bool Utility::get_int(const Node* node, const char* attr_name, i32* val)
{
    TARNEL_ASSERT(val);
    f32 f = 0.0f;
    if (!val || !get_float(node, attr_name, &f))
        return false;
    // Out-of-range and not-a-number values saturate instead of being undefined.
    if (!(f > -2147483648.0f))
        *val = f != f ? 0 : i32(-2147483647 - 1);
    else if (f >= 2147483648.0f)
        *val = 2147483647;
    else
        *val = i32(f);
    return true;
}

// The detour through i64 gives negative numbers a defined result: -2.7 truncates to -2 and becomes
// 0xFFFFFFFE. The 9.2e18 limits stay inside the i64 range, beyond which the conversion is
// undefined; past them only the sign counts, so 1e19 gives 0xFFFFFFFF and -1e19 gives 0.
bool Utility::get_uint(const Node* node, const char* attr_name, u32* val)
{
    TARNEL_ASSERT(val);
    f32 f = 0.0f;
    if (!val || !get_float(node, attr_name, &f))
        return false;
    // Negative values wrap as their truncated 64-bit value does; beyond 32 bits the low word.
    if (f != f)
        *val = 0;
    else if (f >= 9.2e18f || f <= -9.2e18f)
        *val = f > 0 ? 0xFFFFFFFFu : 0;
    else
        *val = u32(u64(i64(f)));
    return true;
}

namespace {

// A number as a player wrote it: whole numbers in full, others in the short form.
const char* utility_number(double v, char (&out)[32])
{
    // %g keeps six significant digits and would show 1234567 as 1.23457e+06, hence the full form
    // for whole numbers. Infinity equals its own floor, so it needs the finite test. Below 1e15
    // the text also fits the 32 bytes with room to spare.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(out, sizeof(out), "%.0f", v);
    else
        std::snprintf(out, sizeof(out), "%g", v);
    return out;
}

// The number of a ranged setting, or false after the warning; kept is the caller's value.
bool utility_ranged(const Node* node, const char* name, f64 lo, f64 hi, f32* out, const char* channel, double kept)
{
    // The limits are f64 so that any u32 limit stays exact; 4294967295 as a 32-bit float would
    // become 4294967296.
    TARNEL_ASSERT(node);
    if (!node || !name)
        return false;
    const Attribute* a = node->find_attribute(name);
    if (!a)
        return false;
    // A null name must not reach the %s of the warnings.
    const char* where = node->name() != nullptr ? node->name() : "";
    if (a->type() != typeNumber && a->type() != typeBinaryFloat) {
        log::warning(channel, "%s: \"%s\" is no number, keeping %g\n", where, name, kept);
        return false;
    }
    const f32 v = a->value.number;
    // Not-a-number compares false with both limits and would pass as in range without the finite
    // test.
    if (!std::isfinite(v) || f64(v) < lo || f64(v) > hi) {
        // utility_number returns the buffer it is given, so the four texts of one message need a
        // buffer each.
        char value[32], low[32], high[32], keep[32];
        log::warning(channel, "%s: \"%s\" = %s is outside %s .. %s, keeping %s\n", where, name,
                     utility_number(double(v), value), utility_number(lo, low), utility_number(hi, high),
                     utility_number(kept, keep));
        return false;
    }
    *out = v;
    return true;
}

} // namespace

// *val must hold the default before the call: it is read for the warning text whatever the
// attribute turns out to be.
bool Utility::get_float_in(const Node* node, const char* attr_name, f32 lo, f32 hi, f32* val, const char* channel)
{
    TARNEL_ASSERT(val);
    f32 v = 0.0f;
    if (!val || !utility_ranged(node, attr_name, lo, hi, &v, channel, double(*val)))
        return false;
    *val = v;
    return true;
}

bool Utility::get_uint_in(const Node* node, const char* attr_name, u32 lo, u32 hi, u32* val, const char* channel)
{
    TARNEL_ASSERT(val);
    f32 v = 0.0f;
    if (!val || !utility_ranged(node, attr_name, lo, hi, &v, channel, double(*val)))
        return false;
    // The range is checked on the number itself; hi may not be exact as a float.
    const f64 whole = f64(v) < f64(hi) ? f64(v) : f64(hi);
    *val = u32(whole);
    return true;
}

bool Utility::get_bool(const Node* node, const char* attr_name, bool* val)
{
    TARNEL_ASSERT(node);
    TARNEL_ASSERT(val);
    if (!node || !val || !attr_name)
        return false;
    // Only a real bool fits; a key holding the number 1 answers false and leaves *val alone.
    const Attribute* a = utility_find(node, attr_name, typeBool, typeBool);
    if (!a)
        return false;
    *val = a->value.flag != 0;
    return true;
}

bool Utility::get_string(const Node* node, const char* attr_name, CharBuffer<32>* val)
{
    TARNEL_ASSERT(node);
    TARNEL_ASSERT(val);
    if (!node || !val || !attr_name)
        return false;
    const Attribute* a = utility_find(node, attr_name, typeString, typeString);
    if (!a)
        return false;
    // An attribute with a null text still counts as found and gives the empty text. A text that
    // gets cut also answers true, so the caller is not told.
    val->assign(a->value.text ? a->value.text : "");
    return true;
}

bool Utility::get_color(const Node* node, const char* attr_name, Color* val)
{
    TARNEL_ASSERT(node);
    TARNEL_ASSERT(val);
    if (!node || !val || !attr_name)
        return false;
    const Attribute* a = utility_find(node, attr_name, typeColor, typeColor);
    if (!a)
        return false;
    *val = Color::from_rgba32(a->value.color);
    return true;
}

bool Utility::set_float(Tree* tree, u32 node_id, const char* attr_name, f32 value)
{
    Attribute* a = utility_add(tree, node_id, attr_name);
    if (!a)
        return false;
    a->set_number(value);
    return true;
}

bool Utility::set_int(Tree* tree, u32 node_id, const char* attr_name, i32 value)
{
    // Whole numbers up to 16777216 on either side of zero are exact as floats; larger ones may
    // round. 2147483647 becomes 2147483648, which get_int saturates back to 2147483647.
    return set_float(tree, node_id, attr_name, f32(value));
}

bool Utility::set_uint(Tree* tree, u32 node_id, const char* attr_name, u32 value)
{
    return set_float(tree, node_id, attr_name, f32(value));
}

bool Utility::set_bool(Tree* tree, u32 node_id, const char* attr_name, bool value)
{
    Attribute* a = utility_add(tree, node_id, attr_name);
    if (!a)
        return false;
    a->set_bool(value);
    return true;
}

bool Utility::set_string(Tree* tree, u32 node_id, const char* attr_name, const char* value)
{
    Attribute* a = utility_add(tree, node_id, attr_name);
    if (!a)
        return false;
    // The text is stored only once the attribute exists, so a refused attribute leaves no unused
    // copy in the tree.
    a->set_string(tree->store_string(value ? value : ""));
    return true;
}

bool Utility::set_color(Tree* tree, u32 node_id, const char* attr_name, u32 packed)
{
    Attribute* a = utility_add(tree, node_id, attr_name);
    if (!a)
        return false;
    // The value is passed on as packed, without conversion. WriterTC prints the lowest byte of a
    // color first, so 0x80FF4020 is written as #2040FF80.
    a->set_color(packed);
    return true;
}

bool Utility::set_vector3(Tree* tree, u32 node_id, const char* node_name, const Vector3& value)
{
    TARNEL_ASSERT(tree);
    TARNEL_ASSERT(!IsEmptyString(node_name));
    if (!tree || IsEmptyString(node_name))
        return false;
    const u32 id = tree->add_node(node_id, node_name);
    if (id == Tree::InvalidId)
        return false;
    // Each component is added only if the one before it succeeded, so testing z covers all three,
    // and no number is set until all exist. On failure nothing is undone: the child node and the
    // components already added stay.
    Attribute* x = tree->add_attribute(id, "x", nullptr);
    Attribute* y = x ? tree->add_attribute(id, "y", nullptr) : nullptr;
    Attribute* z = y ? tree->add_attribute(id, "z", nullptr) : nullptr;
    if (!z)
        return false;
    x->set_number(value.x);
    y->set_number(value.y);
    z->set_number(value.z);
    return true;
}

bool Utility::get_vector3(const Node* node, const char* child_node_name, Vector3* value)
{
    TARNEL_ASSERT(node);
    TARNEL_ASSERT(!IsEmptyString(child_node_name));
    TARNEL_ASSERT(value);
    if (!node || IsEmptyString(child_node_name) || !value)
        return false;
    const Node* child = node->find_child(child_node_name);
    if (!child)
        return false;
    // The components are read with as_number and no type test, unlike get_float. A child holding
    // only y = 2 turns (1, 1, 1) into (1, 2, 1) and answers true.
    const Attribute* x = child->find_attribute("x");
    const Attribute* y = child->find_attribute("y");
    const Attribute* z = child->find_attribute("z");
    if (x)
        value->x = x->as_number();
    if (y)
        value->y = y->as_number();
    if (z)
        value->z = z->as_number();
    return x || y || z;
}

} // namespace tarnel::da
