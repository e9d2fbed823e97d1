// Member accessors: how a descriptor crosses into a nested structure (kind 13) or into the
// elements of a fixed array (kind 14, a CArray<T,N>) held inside an instance.
//
// Contract: an accessor holds only layout data (offsets, element size, capacity) and the getter
// of the nested descriptor, which it asks at call time, so the nested descriptor is built on
// first use and a nested name is never null. The owning descriptor deletes its accessors. All
// operations take the address of the enclosing instance. Element addresses are only handed out
// below the array's count (element()) or below its capacity (slot()); nothing is read or written
// at or past the capacity. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/Types.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::da {

class Type;
class Node;
class Tree;
class Property;
template <class T>
class TypeOf;

using TypeGetter = const Type& (*)();

class MemberAccessor {
public:
    MemberAccessor(u32 offset, const char* name, TypeGetter type) : _offset(offset), _name(name), _type(type) {}
    virtual ~MemberAccessor() = default;
    MemberAccessor(const MemberAccessor&) = delete;
    MemberAccessor& operator=(const MemberAccessor&) = delete;

    const Type& type() const { return _type(); }
    u32 offset() const { return _offset; }
    // The name passed at description, else the nested type's type name.
    const char* name() const;
    void* address(void* instance) const { return static_cast<char*>(instance) + _offset; }
    const void* address(const void* instance) const { return static_cast<const char*>(instance) + _offset; }

    // The first child of that name (null: name()) read into the nested instance; true.
    bool read(const Node* node, void* instance, const char* name = nullptr) const;
    bool write(const void* instance, u32 node_id, Tree* tree) const;
    // The nested block of the text writer at level.
    bool dump(const void* instance, u32 level, io::OutputStream* out) const;
    void print(const void* instance, u32 level) const;
    void reset_all(void* instance) const;
    // A new property over the nested instance; the caller owns it.
    Property* bind(void* instance) const;

    // Spellings used elsewhere.
    bool read_from_node(const Node* node, void* instance, const char* name = nullptr) const
    {
        return read(node, instance, name);
    }
    bool save_to_node(const void* instance, u32 node_id, Tree* tree) const { return write(instance, node_id, tree); }

private:
    u32 _offset;
    const char* _name;
    TypeGetter _type;
};

class ArrayAccessor {
public:
    ArrayAccessor(u32 offset, u32 capacity, u32 element_size, u32 items_offset, TypeGetter type)
        : _offset(offset), _capacity(capacity), _element_size(element_size), _items_offset(items_offset), _type(type)
    {}
    virtual ~ArrayAccessor() = default;
    ArrayAccessor(const ArrayAccessor&) = delete;
    ArrayAccessor& operator=(const ArrayAccessor&) = delete;

    const Type& type() const { return _type(); }
    // The element type's type name.
    const char* name() const;
    u32 offset() const { return _offset; }
    u32 capacity() const { return _capacity; }
    u32 element_size() const { return _element_size; }

    u32 count(const void* instance) const;
    // Element i when i is below the count, else null.
    void* element(void* instance, u32 i) const;
    const void* element(const void* instance, u32 i) const;
    // Slot i when i is below the capacity, else null.
    void* slot(void* instance, u32 i) const;

    void clear(void* instance) const;
    // False when index is not below the count.
    bool remove_at(void* instance, u32 index) const;
    // False when index is above the count or the array is full; the opened slot keeps its bytes.
    bool insert_at(void* instance, u32 index) const;
    // Children named by the element type: at most capacity of them, each element first reset to
    // its declared defaults; no child empties the array.
    bool read(const Node* node, void* instance) const;
    bool write(const void* instance, u32 node_id, Tree* tree) const;
    bool dump(const void* instance, u32 level, io::OutputStream* out) const;
    void print(const void* instance, u32 level) const;
    // Every slot up to the capacity gets its element's full defaults; then the count is 0.
    void set_defaults(void* instance) const;
    // A new property over slot index, which reaches that slot whatever the count (null for an
    // index at or past the capacity).
    Property* bind_element(void* instance, u32 index) const;

    bool read_from_node(const Node* node, void* instance) const { return read(node, instance); }
    bool save_to_node(const void* instance, u32 node_id, Tree* tree) const { return write(instance, node_id, tree); }
    Property* bind(void* instance, u32 index) const { return bind_element(instance, index); }

private:
    void set_count(void* instance, u32 n) const;
    char* items(void* instance) const { return static_cast<char*>(instance) + _offset + _items_offset; }

    u32 _offset;
    u32 _capacity;
    u32 _element_size;
    u32 _items_offset;
    TypeGetter _type;
};

// The accessor of a nested member of reflected type T.
template <class T>
class MemberAccessorOf final : public MemberAccessor {
public:
    MemberAccessorOf(u32 offset, const char* name) : MemberAccessor(offset, name, &getter) {}

private:
    static const Type& getter();
};

// The accessor of a CArray<T,N> member whose elements are of reflected type T.
template <class T, u32 N>
class ArrayAccessorOf final : public ArrayAccessor {
public:
    // A CArray is its u32 count followed by the N elements at their alignment.
    static constexpr u32 ItemsOffset = alignof(T) > 4 ? u32(alignof(T)) : 4u;
    static_assert(sizeof(CArray<T, N>) >= ItemsOffset + N * sizeof(T));
    static_assert(sizeof(CArray<T, N>) < ItemsOffset + N * sizeof(T) + alignof(CArray<T, N>) + 1);

    explicit ArrayAccessorOf(u32 offset) : ArrayAccessor(offset, N, u32(sizeof(T)), ItemsOffset, &getter) {}

private:
    static const Type& getter();
};

// Spellings of the interfaces that name the owning type.
template <class Owner>
using MemberAccessorBase = MemberAccessor;
template <class Owner>
using ArrayAccessorBase = ArrayAccessor;

} // namespace tarnel::da
