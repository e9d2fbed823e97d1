// Member and array accessors: the generic bodies behind every nested-structure and array member.
#include "Core/da/da_Accessor.h"
#include "Core/log/Log.h"
#include "Core/da/da_DataObject.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Type.h"

#include <cstring>
#include <new>

namespace tarnel::da {

namespace {

// 2 x level spaces for the log listing, at most 124.
const char* da_accessor_indent(u32 level)
{
    // Carries nested structures and fixed arrays between an instance's raw memory and its tree,
    // text and log forms. Each accessor turns the enclosing instance's address into a member or
    // element address by offset, then hands the work to the nested type's descriptor. Array
    // operations share the count stored in the instance itself, which is clamped to the capacity
    // both when read and when written. Code that fills or resets slots beyond the current count
    // goes through slot(), while code that visits existing elements goes through element().
    static const char spaces[] = "                                                                  "
                                 "                                                          ";
    const u32 n = level * 2 < 124 ? level * 2 : 124;
    // Returns the tail of the static string, so nothing is allocated: level 3 points six
    // characters before the terminator.
    return spaces + (sizeof(spaces) - 1 - n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Member accessor

const char* MemberAccessor::name() const
{
    // The name pointer is kept, not copied, so the string given at construction must outlive the
    // accessor.
    return _name ? _name : type().type_name();
}

bool MemberAccessor::read(const Node* node, void* instance, const char* name) const
{
    if (!node || !instance)
        return true;
    // A missing child is not an error: the nested instance keeps its present values.
    if (const Node* child = node->find_child(name ? name : this->name()))
        type().read_from_node(child, address(instance));
    return true;
}

// The members go directly into node_id, so the caller must already have created the nested node;
// read(), by contrast, takes the parent and looks the child up itself.
bool MemberAccessor::write(const void* instance, u32 node_id, Tree* tree) const
{
    return type().save_to_node(address(instance), node_id, tree);
}

bool MemberAccessor::dump(const void* instance, u32 level, io::OutputStream* out) const
{
    Type::dump_open(level, name(), out);
    const bool ok = type().print_instance(address(instance), level, out);
    // The block is closed even when printing failed, which keeps the opening and closing calls
    // balanced.
    Type::dump_close(level, out);
    return ok;
}

void MemberAccessor::print(const void* instance, u32 level) const
{
    type().print(address(instance), level);
}

void MemberAccessor::reset_all(void* instance) const
{
    type().apply_defaults(address(instance));
}

// The property receives the enclosing instance plus the offset, not the nested address. The result
// is null when the allocation fails.
Property* MemberAccessor::bind(void* instance) const
{
    return new (std::nothrow) BoundProperty(&type(), instance, _offset);
}

// ---------------------------------------------------------------------------------------------
// Array accessor

const char* ArrayAccessor::name() const
{
    return type().type_name();
}

u32 ArrayAccessor::count(const void* instance) const
{
    u32 n;
    std::memcpy(&n, static_cast<const char*>(instance) + _offset, 4);
    // A stored count above the capacity, as in uninitialised memory, is cut here so that loops
    // over the elements stay inside the storage.
    return n <= _capacity ? n : _capacity;
}

void ArrayAccessor::set_count(void* instance, u32 n) const
{
    if (n > _capacity)
        n = _capacity;
    std::memcpy(static_cast<char*>(instance) + _offset, &n, 4);
}

void* ArrayAccessor::element(void* instance, u32 i) const
{
    return instance && i < count(instance) ? items(instance) + size_t(i) * _element_size : nullptr;
}

const void* ArrayAccessor::element(const void* instance, u32 i) const
{
    return element(const_cast<void*>(instance), i);
}

void* ArrayAccessor::slot(void* instance, u32 i) const
{
    return instance && i < _capacity ? items(instance) + size_t(i) * _element_size : nullptr;
}

void ArrayAccessor::clear(void* instance) const
{
    set_count(instance, 0);
}

// Closes the gap by moving raw bytes: removing index 1 of 5 shifts three elements down. No
// constructor or destructor runs, so the element type must tolerate being moved that way, and the
// vacated last slot keeps its old bytes.
bool ArrayAccessor::remove_at(void* instance, u32 index) const
{
    const u32 n = count(instance);
    if (index >= n)
        return false;
    char* base = items(instance);
    std::memmove(base + size_t(index) * _element_size, base + size_t(index + 1) * _element_size,
                 size_t(n - index - 1) * _element_size);
    set_count(instance, n - 1);
    return true;
}

bool ArrayAccessor::insert_at(void* instance, u32 index) const
{
    const u32 n = count(instance);
    // An index equal to the count is allowed and appends, moving nothing. The capacity test must
    // precede the move, which writes one element past the current count.
    if (index > n || n >= _capacity)
        return false;
    char* base = items(instance);
    std::memmove(base + size_t(index + 1) * _element_size, base + size_t(index) * _element_size,
                 size_t(n - index) * _element_size);
    set_count(instance, n + 1);
    return true;
}

bool ArrayAccessor::read(const Node* node, void* instance) const
{
    if (!node || !instance)
        return true;
    const Type& et = type();
    const char* element_name = name();
    u32 found = 0;
    u32 extra = 0;
    for (u32 i = 0; i < node->child_count(); ++i) {
        const Node* child = node->child(i);
        if (!child || std::strcmp(child->name(), element_name) != 0)
            continue;
        if (found >= _capacity) {
            ++extra;
            continue;
        }
        // slot() is needed because the count is only updated after the loop; element() would
        // return null for places beyond the old count.
        void* e = slot(instance, found++);
        // Defaults come first so that members absent from the child do not keep data of the
        // element that held this slot before.
        et.apply_defaults(e);
        et.read_from_node(child, e);
    }
    // With a capacity of 4 and six matching children the count becomes 4 and the warning reports
    // 2.
    set_count(instance, found);
    if (extra)
        log::warning(et.type_name(), "%u \"%s\" blocks beyond the capacity of %u, ignoring them\n", extra, element_name,
                     _capacity);
    return true;
}

bool ArrayAccessor::write(const void* instance, u32 node_id, Tree* tree) const
{
    const Type& et = type();
    const u32 n = count(instance);
    for (u32 i = 0; i < n; ++i) {
        const u32 id = tree->add_node(node_id, name());
        // A failure stops at once, and nodes added for earlier elements remain in the tree.
        if (id == Tree::InvalidId || !et.save_to_node(element(instance, i), id, tree))
            return false;
    }
    return true;
}

bool ArrayAccessor::dump(const void* instance, u32 level, io::OutputStream* out) const
{
    const Type& et = type();
    const u32 n = count(instance);
    bool ok = true;
    for (u32 i = 0; i < n; ++i) {
        Type::dump_open(level, name(), out);
        ok = et.print_instance(element(instance, i), level, out);
        Type::dump_close(level, out);
    }
    return ok;
}

void ArrayAccessor::print(const void* instance, u32 level) const
{
    const Type& et = type();
    const u32 n = count(instance);
    for (u32 i = 0; i < n; ++i) {
        log::print_local("%s%s[%u] :\n", da_accessor_indent(level), name(), i);
        et.print(element(instance, i), level + 1);
    }
}

// Walks the whole capacity rather than the count, so a slot opened later by insert_at() starts
// from defaults unless it has been used since.
void ArrayAccessor::set_defaults(void* instance) const
{
    const Type& et = type();
    for (u32 i = 0; i < _capacity; ++i)
        et.set_defaults(slot(instance, i));
    set_count(instance, 0);
}

// The index is checked against the capacity, not the count, so a slot can be bound before it is in
// use. Null can also mean that the allocation failed.
Property* ArrayAccessor::bind_element(void* instance, u32 index) const
{
    // A binding past the storage would address nothing: none is made.
    if (index >= _capacity)
        return nullptr;
    return new (std::nothrow) ElementProperty(this, instance, index);
}

} // namespace tarnel::da
