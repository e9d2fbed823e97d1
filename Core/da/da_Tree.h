// da::Tree: the in-memory form of a configuration document, with its nodes and typed attributes.
//
// Contract: a tree is named nodes (ids dense in creation order, the root "/" is id 0), each with
// ordered children and ordered typed attributes. Records and texts live in four region
// allocators of the tree that are released together by clear() or the destructor; every pointer
// an operation hands out stays valid until then. Nothing is freed one by one, ids are never
// reused. Records and texts are carved from the regions without per-block headers, and each
// distinct attribute name is stored once and shared by every attribute of that name. Attribute look-ups compare 32-bit name hashes only; duplicates stay in order and the
// look-ups answer the first. Bad ids and paths log on "DataTree" and answer null / InvalidId
// without changing the tree. No locking: a tree belongs to the thread that builds and reads it.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/HString.h"
#include "Core/base/Types.h"
#include "Core/base/Utf.h"

namespace tarnel::mem {
class RegionAlloc;
}

namespace tarnel::da {

class Tree;

// Value type codes of an attribute.
enum AttributeType : u32 {
    typeNone = 0,
    typeNumber = 1,
    typeBool = 2,
    typeString = 3,
    typeColor = 4, // packed colour, red in bits 0-7, alpha in 24-31
    typeUTF16String = 5,
    typeDate = 6,
    typeTimespan = 7,
    typeBinaryFloat = 8, // a float kept bit-exact
};

// A check a number or string value must pass before an attribute takes it. A refusal writes its
// reason into the shared message buffer (range_message()).
class AttributeRange {
public:
    virtual ~AttributeRange() = default;
    virtual bool accept_number(f32 value) const = 0;
    virtual bool accept_string(const char* text) const = 0;
};

// The 256-byte buffer into which ranges write why they refused a value.
char* range_message();

// Empty base of trees and nodes: the destructor is their only virtual operation.
class TreeObject {
public:
    virtual ~TreeObject() = default;
};

class Attribute {
public:
    u32 type() const { return _type; }
    u32 name_id() const { return name.id(); }
    const char* name_text() const { return name.c_str(); }

    // Setters answer false (attribute unchanged) when a range refuses the value. All but
    // set_utf16 clear the raw text. Texts are kept by pointer: pass texts stored in the same tree.
    bool set_number(f32 value);
    bool set_binary_float(f32 value);
    bool set_string(const char* text);
    bool set_bool(bool value);
    bool set_color(u32 packed);
    bool set_date(u64 usecs);
    bool set_timespan(u64 usecs);
    bool set_utf16(const utf16_t* text);
    // A number written as a decimal integer: its float value as set_number gives it, and the
    // integer itself in `whole` (number_form NumberWhole), so that a 32-bit member reads it
    // exactly.
    bool set_whole_number(i64 value);
    // A value given as a number that is none ("nan", a hex text, other words): a number of value 0
    // marked NotANumber, which a reflected member refuses with a warning.
    bool set_not_a_number();

    // Getters assert the type and then answer the value field read as the asked type anyway.
    f32 as_number() const;
    bool as_bool() const;
    const char* as_string() const;
    u32 as_color() const;
    const utf16_t* as_utf16() const;
    u64 as_date_or_timespan() const;

    // Copies the type, the raw-text pointer and the value.
    void copy_value(const Attribute& other);

    HString name;
    u32 _type = typeNone;
    union Value {
        f32 number;
        u8 flag;
        const char* text;
        u32 color;
        const utf16_t* wide;
        u64 time;
    } value{};
    const AttributeRange* range = nullptr;
    const char* raw_text = nullptr; // the value's text before macro expansion, or null
    // How a typeNumber value was written.
    enum NumberForm : u8 { NumberPlain = 0, NumberWhole = 1, NotANumber = 2 };
    u8 number_form = NumberPlain;
    i64 whole = 0; // the integer as written when number_form is NumberWhole
};

// The ordered pointer list of a node (children or attributes). Its storage is carved from the
// tree's node region and grows by doubling; a grown list leaves its old block in the region.
template <typename T>
struct NodeList {
    T** items = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    T* const* begin() const { return items; }
    T* const* end() const { return items + count; }
};

class Node : public TreeObject {
public:
    Node(Tree* owner, const char* name, u32 id);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const char* name() const { return _name; }
    u32 id() const { return _id; }
    Tree* tree() const { return _tree; }

    u32 child_count() const { return _children.count; }
    // Null when index is not below the count.
    Node* child(u32 index) const { return index < _children.count ? _children.items[index] : nullptr; }
    u32 attribute_count() const { return _attributes.count; }
    Attribute* attribute(u32 index) const { return index < _attributes.count ? _attributes.items[index] : nullptr; }

    // First child whose name equals name byte for byte, or null.
    Node* find_child(const char* name) const;
    // First attribute whose name hash equals core::hash_string(name), or null.
    Attribute* find_attribute(const char* name) const;
    // The same by name id.
    Attribute* find_attribute_id(u32 name_id) const;
    // Empties out, then appends every child (attribute) matching pattern ('*' wildcard, case
    // sensitive) in list order; answers the number appended.
    u32 find_children(const char* pattern, Array<Node*>& out) const;
    u32 find_attributes(const char* pattern, Array<Attribute*>& out) const;

private:
    friend class Tree;

    NodeList<Node> _children;
    NodeList<Attribute> _attributes;
    const char* _name;
    u32 _id;
    Tree* _tree;
};

class Tree : public TreeObject {
public:
    static constexpr u32 InvalidId = 0xFFFFFFFFu;
    static constexpr u32 MacroSlots = 64;

    struct Macro {
        const char* name;
        const char* value;
    };

    Tree();
    ~Tree() override;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Creates the root "/" (id 0) unless there is one.
    void create_root();
    // Drops every node, attribute, text and macro; the tree is empty (no root) afterwards.
    void clear();

    u32 root_id() const { return _root; }
    Node* root() const { return node(_root); }
    bool is_empty() const { return _root == InvalidId; }
    u32 node_count() const { return _node.count; }
    u32 attribute_count() const { return _attributes.count; }
    // The tree's attributes in creation order.
    Attribute* attribute_at(u32 index) const { return index < _attributes.count ? _attributes.items[index] : nullptr; }

    // New child of parent; its id, or InvalidId (logged) for a bad parent id.
    u32 add_node(u32 parent, const char* name);
    // The same with the name's length known (the name need not be NUL-terminated).
    u32 add_node(u32 parent, const char* name, u32 length);
    // New attribute of a node (type none); raw_text, when given, is copied. Null for a bad id.
    Attribute* add_attribute(u32 node_id, const char* name, const char* raw_text = nullptr);
    Attribute* add_attribute(u32 node_id, const char* name, u32 length, const char* raw_text);

    // Copies into the tree's text storage; null gives null (also when no storage could be had).
    const char* store_string(const char* text);
    const char* store_string(const char* text, u32 length);
    const utf16_t* store_utf16(const utf16_t* text);
    // Converts UTF-8 to UTF-16 (at most 4095 units; each ill-formed sequence as U+FFFD, counted
    // in *faults) and stores the result.
    const utf16_t* store_utf8_as_utf16(const char* text, core::Utf8Faults* faults = nullptr);

    // Null when id is not below the node count.
    Node* node(u32 id) const { return id < _node.count ? _node.items[id] : nullptr; }
    // The node's id when it belongs to this tree, else InvalidId.
    u32 node_id(const Node* n) const;
    // Absolute path ("/config/video"); null (logged) when it does not start with '/', the tree is
    // empty, a piece is missing or the path exceeds 255 characters.
    Node* find_node(const char* path) const;
    // Node path plus attribute name ("/a/b/c", "a/b.c", "/a.b.c"); null when missing.
    Attribute* find_attribute_by_path(const char* path) const;

    // Copies src (and, when recursive, its subtree) under parent; src may be in this tree.
    bool copy_node(const Node* src, u32 parent, bool recursive);

    // Records a macro (name and value copied); the slot, or -1 when the table is full.
    i32 add_macro(const char* name, const char* value);
    // Frees every slot; the texts stay until clear().
    void clear_macros();
    // The macro of a name, or null.
    const Macro* find_macro(const char* name) const;

    // Storage sizes (defaults 1024 / 16 / 1024 / 16).
    u32 node_chunk_size = 1024;
    u32 node_array_growth = 16;
    u32 attribute_chunk_size = 1024;
    u32 attribute_array_growth = 16;

private:
    // One stored copy of every distinct attribute name: the attributes refer to it.
    // Names are told apart by their length and two words of their bytes (the first and the last
    // eight, overlapping for shorter names), which is the whole name up to 16 bytes.
    struct NameSlot {
        const char* text;
        u64 head;
        u64 tail;
        u32 length;
        u32 id; // core::hash_string of the text, handed to the attributes' names
    };

    mem::RegionAlloc* string_region();
    mem::RegionAlloc* wide_region();
    mem::RegionAlloc* node_region();
    mem::RegionAlloc* attribute_region();
    bool copy_into(const Node* src, u32 parent, bool recursive);
    const NameSlot* intern_name(const char* name, u32 length);
    const NameSlot* add_name(NameSlot& slot, const char* name, u32 length, u64 head, u64 tail);
    bool grow_names();
    template <typename T>
    bool list_append(NodeList<T>& list, T* item);
    template <typename T>
    bool heap_append(NodeList<T>& list, T* item, u32 first_capacity);
    template <typename T>
    void heap_release(NodeList<T>& list);

    u32 _root = InvalidId;
    NodeList<Node> _node;            // every node by id, on "TmpMem"
    NodeList<Attribute> _attributes; // every attribute in creation order, on "TmpMem"
    mem::RegionAlloc* _strings = nullptr;
    mem::RegionAlloc* _wide = nullptr;
    mem::RegionAlloc* _nodes = nullptr;
    mem::RegionAlloc* _attrs = nullptr;
    FixedHashTab<Macro, MacroSlots> _macros;
    NameSlot* _names = nullptr; // open addressing, capacity _name_mask + 1 (a power of two)
    u32 _name_mask = 0;
    u32 _name_count = 0;
};

} // namespace tarnel::da
