// Configuration tree: nodes, attributes, texts in region storage, path look-ups, copies, macros.
#include "Core/da/da_Tree.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <cstring>
#include <new>

namespace tarnel::da {

namespace {

constexpr const char* kTreeChannel = "DataTree";

// First chunks are small so that a short document stays small; later chunks are larger so that
// a big document costs few chunk allocations.
constexpr u32 kStringChunk = 128;
constexpr u32 kWideChunk = 256;
constexpr u32 kTextGrowth = 16384;
constexpr u32 kRecordGrowth = 32768;

// Growth step for a list of count entries: at least min_step, and the count itself beyond it,
// so that long lists double instead of moving once per few entries.
inline u32 tree_grow_step(u32 count, u32 min_step)
{
    return count > min_step ? count : min_step;
}

// The two words a name is known by in the name table: its first and last eight bytes (four for
// names of 4 to 7 bytes; the first, middle and last byte below that). Together with the length
// they hold every byte of a name of at most 16 bytes; only longer names need a full comparison.
inline void tree_name_words(const char* name, u32 length, u64& head, u64& tail)
{
    // The words overlap below 16 bytes: for 10 bytes head holds bytes 0 to 7 and tail 2 to 9. At
    // 16 they just meet, which is the limit intern_name() relies on when it skips the full
    // comparison.
    if (length >= 8) {
        std::memcpy(&head, name, 8);
        std::memcpy(&tail, name + length - 8, 8);
    } else if (length >= 4) {
        u32 first, last;
        std::memcpy(&first, name, 4);
        std::memcpy(&last, name + length - 4, 4);
        head = first;
        tail = last;
    } else {
        // "ab" gives 0x61 | 0x62 << 8 | 0x62 << 16 = 0x626261. "a" and "aaa" both give 0x616161,
        // so the words identify a name only together with its length.
        head = length ? u64(u8(name[0])) | u64(u8(name[length / 2])) << 8 | u64(u8(name[length - 1])) << 16 : 0;
        tail = 0;
    }
}

// The table hash of a name from its words; the bytes between them count too in longer names,
// so that names alike at both ends still spread.
inline u32 tree_name_hash(const char* name, u32 length, u64 head, u64 tail)
{
    u64 middle = 0;
    // Runs over the bytes both words leave out: none up to 16 bytes, bytes 8 to 11 of a name of
    // 20.
    for (u32 i = 8; i + 8 < length; ++i)
        middle = (middle ^ u8(name[i])) * 0x100000001B3ull;
    u64 h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ middle ^ length) * 0xFF51AFD7ED558CCDull;
    return u32(h >> 32) ^ u32(h);
}

} // namespace

char* range_message()
{
    // One buffer for the whole process: a message must be used before the next one is written.
    static char buffer[256];
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Attribute

bool Attribute::set_number(f32 v)
{
    // The range is asked before any field changes, so a refused value leaves the attribute as it
    // was.
    if (range && !range->accept_number(v))
        return false;
    _type = typeNumber;
    number_form = NumberPlain;
    value.time = 0;
    value.number = v;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_binary_float(f32 v)
{
    if (range && !range->accept_number(v))
        return false;
    _type = typeBinaryFloat;
    number_form = NumberPlain;
    value.time = 0;
    value.number = v;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_string(const char* text)
{
    if (range && !range->accept_string(text))
        return false;
    _type = typeString;
    number_form = NumberPlain;
    // Keeps the pointer only; the text must live as long as the attribute uses it, which a copy
    // made by store_string() does.
    value.text = text;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_bool(bool v)
{
    _type = typeBool;
    number_form = NumberPlain;
    value.time = 0;
    value.flag = v ? 1 : 0;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_color(u32 packed)
{
    _type = typeColor;
    number_form = NumberPlain;
    value.time = 0;
    value.color = packed;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_date(u64 usecs)
{
    _type = typeDate;
    number_form = NumberPlain;
    value.time = usecs;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_timespan(u64 usecs)
{
    _type = typeTimespan;
    number_form = NumberPlain;
    value.time = usecs;
    raw_text = nullptr;
    return true;
}

bool Attribute::set_utf16(const utf16_t* text)
{
    _type = typeUTF16String;
    number_form = NumberPlain;
    value.wide = text;
    return true;
}

f32 Attribute::as_number() const
{
    // Both number types share this field. The type is only asserted, so the caller must know it
    // before reading.
    TARNEL_ASSERT(_type == typeNumber || _type == typeBinaryFloat);
    return value.number;
}

bool Attribute::as_bool() const
{
    TARNEL_ASSERT(_type == typeBool);
    return value.flag != 0;
}

const char* Attribute::as_string() const
{
    TARNEL_ASSERT(_type == typeString);
    return value.text;
}

u32 Attribute::as_color() const
{
    TARNEL_ASSERT(_type == typeColor);
    return value.color;
}

const utf16_t* Attribute::as_utf16() const
{
    TARNEL_ASSERT(_type == typeUTF16String);
    return value.wide;
}

u64 Attribute::as_date_or_timespan() const
{
    TARNEL_ASSERT(_type == typeDate || _type == typeTimespan);
    return value.time;
}

bool Attribute::set_whole_number(i64 v)
{
    // set_number() must come first: it asks the range and sets number_form to plain, which the
    // lines below then override. 16777217 leaves 16777216 in value.number and the full digits in
    // whole.
    if (!set_number(f32(v)))
        return false;
    number_form = NumberWhole;
    whole = v;
    return true;
}

bool Attribute::set_not_a_number()
{
    // The type stays typeNumber, so number_form alone tells this state apart. The range is not
    // asked.
    _type = typeNumber;
    value.time = 0;
    raw_text = nullptr;
    number_form = NotANumber;
    whole = 0;
    return true;
}

void Attribute::copy_value(const Attribute& other)
{
    // Copies pointers, not texts, so the texts must outlive this attribute too; name and range are
    // left as they are.
    _type = other._type;
    number_form = other.number_form;
    whole = other.whole;
    raw_text = other.raw_text;
    value = other.value;
}

// ---------------------------------------------------------------------------------------------
// Node

Node::Node(Tree* owner, const char* name, u32 id) : _name(name), _id(id), _tree(owner) {}

// The lists' storage lies in the tree's node region and goes with it.
Node::~Node() = default;

Node* Node::find_child(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (Node* c : _children)
        if (std::strcmp(c->_name, name) == 0)
            return c;
    return nullptr;
}

Attribute* Node::find_attribute(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return find_attribute_id(core::hash_string(name));
}

Attribute* Node::find_attribute_id(u32 name_id) const
{
    // Compares name ids only, not the texts; of several attributes with one name the first added
    // is found.
    for (Attribute* a : _attributes)
        if (a->name.id() == name_id)
            return a;
    return nullptr;
}

u32 Node::find_children(const char* pattern, Array<Node*>& out) const
{
    out.clear();
    if (pattern == nullptr)
        return 0;
    for (Node* c : _children)
        if (core::StringUtil::match_pattern_groups(pattern, c->_name))
            out.push_back(c, tree_grow_step(out.count(), 8));
    return out.count();
}

u32 Node::find_attributes(const char* pattern, Array<Attribute*>& out) const
{
    out.clear();
    if (pattern == nullptr)
        return 0;
    for (Attribute* a : _attributes)
        if (core::StringUtil::match_pattern_groups(pattern, a->name.c_str()))
            out.push_back(a, tree_grow_step(out.count(), 8));
    return out.count();
}

// ---------------------------------------------------------------------------------------------
// Tree: lifetime and storage

Tree::Tree() = default;

Tree::~Tree()
{
    clear();
}

mem::RegionAlloc* Tree::string_region()
{
    // Made on first use and not earlier, so a tree without texts owns no string chunk. A failed
    // allocation gives null, which callers must test; the other three regions work the same way.
    if (!_strings)
        _strings = new (std::nothrow) mem::RegionAlloc(kStringChunk, kTextGrowth);
    return _strings;
}

mem::RegionAlloc* Tree::wide_region()
{
    if (!_wide)
        _wide = new (std::nothrow) mem::RegionAlloc(kWideChunk, kTextGrowth);
    return _wide;
}

mem::RegionAlloc* Tree::node_region()
{
    if (!_nodes)
        _nodes = new (std::nothrow) mem::RegionAlloc(node_chunk_size, kRecordGrowth);
    return _nodes;
}

mem::RegionAlloc* Tree::attribute_region()
{
    if (!_attrs)
        _attrs = new (std::nothrow) mem::RegionAlloc(attribute_chunk_size, kRecordGrowth);
    return _attrs;
}

void Tree::create_root()
{
    // A second call does nothing, so the root keeps its id.
    if (_root != InvalidId)
        return;
    TARNEL_ASSERT(_node.count == 0);
    const char* name = store_string("/", 1);
    mem::RegionAlloc* nodes = node_region();
    void* block = nodes ? nodes->carve(sizeof(Node), alignof(Node)) : nullptr;
    if (!name || !block) {
        log::error(kTreeChannel, "out of memory for the root node\n");
        return;
    }
    // The id is the index the node gets when appended next; with no node listed yet the root gets
    // 0, and copy_node() relies on that.
    Node* root = new (block) Node(this, name, _node.count);
    if (!heap_append(_node, root, 8)) {
        // The block belongs to the region and is not freed alone; only the destructor is run.
        root->~Node();
        log::error(kTreeChannel, "out of memory for the root node\n");
        return;
    }
    _root = root->_id;
}

void Tree::clear()
{
    // Order matters: macros, nodes and attributes lie in the regions or point into them, so they
    // are let go before the regions are deleted at the end.
    _macros.clear();
    // Nodes were made by placement new, so nothing else runs their destructors.
    for (Node* n : _node)
        n->~Node();
    heap_release(_node);
    // Names added here only refer to the tree's copies; a name given its own text since then
    // gives it back.
    for (Attribute* a : _attributes)
        if (a->name.owns_text())
            a->name.release();
    heap_release(_attributes);
    if (_names)
        mem::tmp_mem()->free(_names);
    _names = nullptr;
    _name_mask = _name_count = 0;
    delete _nodes;
    delete _attrs;
    delete _strings;
    delete _wide;
    _nodes = _attrs = _strings = _wide = nullptr;
    _root = InvalidId;
}

const char* Tree::store_string(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return store_string(text, static_cast<u32>(std::strlen(text)));
}

const char* Tree::store_string(const char* text, u32 length)
{
    if (text == nullptr)
        return nullptr;
    mem::RegionAlloc* region = _strings ? _strings : string_region();
    // The length is widened before the 1 for the NUL is added, so the sum cannot wrap to 0. The
    // source itself needs no NUL after its last character.
    char* copy = region ? static_cast<char*>(region->carve(size_t(length) + 1, 1)) : nullptr;
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

const utf16_t* Tree::store_utf16(const utf16_t* text)
{
    if (text == nullptr)
        return nullptr;
    const u32 units = core::utf16_length(text) + 1;
    mem::RegionAlloc* region = wide_region();
    utf16_t* copy =
        region ? static_cast<utf16_t*>(region->carve(size_t(units) * sizeof(utf16_t), alignof(utf16_t))) : nullptr;
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, size_t(units) * sizeof(utf16_t));
    return copy;
}

const utf16_t* Tree::store_utf8_as_utf16(const char* text, core::Utf8Faults* faults)
{
    if (text == nullptr)
        return nullptr;
    // The stack buffer bounds the result: at most 4095 units and the NUL are stored, so a longer
    // text is cut.
    utf16_t buffer[4096];
    core::utf8_to_utf16_checked(text, 4096, buffer, faults);
    buffer[4095] = 0;
    return store_utf16(buffer);
}

// ---------------------------------------------------------------------------------------------
// Tree: building

u32 Tree::add_node(u32 parent, const char* name)
{
    TARNEL_ASSERT(name);
    if (name == nullptr)
        return InvalidId;
    return add_node(parent, name, static_cast<u32>(std::strlen(name)));
}

u32 Tree::add_node(u32 parent, const char* name, u32 length)
{
    if (name == nullptr)
        return InvalidId;
    // This also refuses any parent while the tree is empty, so create_root() must come first.
    if (parent >= _node.count) {
        log::error(kTreeChannel, "invalid parent ID (%u), aborting add_node()\n", parent);
        return InvalidId;
    }
    const char* stored = store_string(name, length);
    mem::RegionAlloc* nodes = node_region();
    void* block = nodes ? nodes->carve(sizeof(Node), alignof(Node)) : nullptr;
    if (!stored || !block)
        return InvalidId;
    // Only the list of pointers can move when it grows; the records stay in their region, so owner
    // holds across the append.
    Node* owner = _node.items[parent];
    // The id is the index in _node; node_id() and the look-ups by id rest on this.
    const u32 id = _node.count;
    Node* n = new (block) Node(this, stored, id);
    if (!heap_append(_node, n, node_array_growth)) {
        n->~Node();
        return InvalidId;
    }
    if (!list_append(owner->_children, n)) {
        // The node stays listed (ids are never reused) but hangs nowhere.
        return InvalidId;
    }
    return id;
}

// The slot of a name in the name table, a new one (with its own copy of the name) for a name not
// seen before; null when the table or the copy could not be had.
[[gnu::always_inline]] inline const Tree::NameSlot* Tree::intern_name(const char* name, u32 length)
{
    u64 head, tail;
    tree_name_words(name, length, head, tail);
    // Keeps the table at most half full, so that the search below meets an empty slot and ends.
    // With 64 slots the 32nd name still fits (32 * 2 = 64); once 32 are held, the next call
    // doubles the table, even for a known name. Without a table the limit is 0, which forces the
    // first one.
    if ((_name_count + 1) * 2 > (_names ? _name_mask + 1 : 0) && !grow_names())
        return nullptr;
    for (u32 i = tree_name_hash(name, length, head, tail) & _name_mask;; i = (i + 1) & _name_mask) {
        NameSlot& slot = _names[i];
        if (slot.text == nullptr)
            return add_name(slot, name, length, head, tail);
        // Up to 16 bytes, equal words and length prove equal names; memcmp() is left for longer
        // ones, which may differ in the middle.
        if (slot.head == head && slot.tail == tail && slot.length == length &&
            (length <= 16 || std::memcmp(slot.text, name, length) == 0))
            return &slot;
    }
}

const Tree::NameSlot* Tree::add_name(NameSlot& slot, const char* name, u32 length, u64 head, u64 tail)
{
    const char* stored = store_string(name, length);
    if (stored == nullptr)
        return nullptr;
    // Filled only after the copy succeeded, so a failure leaves the slot free. The id is the same
    // hash find_attribute() computes from a name.
    slot = NameSlot{stored, head, tail, length, core::hash_string(stored)};
    ++_name_count;
    return &slot;
}

Attribute* Tree::add_attribute(u32 node_id, const char* name, const char* raw_text)
{
    if (name == nullptr)
        name = "";
    return add_attribute(node_id, name, static_cast<u32>(std::strlen(name)), raw_text);
}

Attribute* Tree::add_attribute(u32 node_id, const char* name, u32 length, const char* raw_text)
{
    if (node_id >= _node.count) {
        log::error(kTreeChannel, "invalid node ID (%u), aborting add_attribute()\n", node_id);
        return nullptr;
    }
    // The name text lives once in the string region, shared by every attribute of that name; the
    // HString only refers to it, so that building a document makes no heap call per attribute.
    const NameSlot* stored_name = intern_name(name ? name : "", name ? length : 0);
    const char* stored_raw = raw_text ? store_string(raw_text) : nullptr;
    mem::RegionAlloc* attrs = _attrs ? _attrs : attribute_region();
    void* block = attrs ? attrs->carve(sizeof(Attribute), alignof(Attribute)) : nullptr;
    // A null raw text is allowed; one that was given but could not be copied is a failure.
    // Whatever was carved before stays in the regions until clear().
    if (!stored_name || !block || (raw_text && !stored_raw))
        return nullptr;
    Attribute* a = new (block) Attribute();
    // Takes the shared text and its ready hash, so neither is made again for a repeated name.
    a->name.refer(stored_name->text, stored_name->id);
    a->raw_text = stored_raw;
    Node* owner = _node.items[node_id];
    // Listed in the tree as well as in the node, since clear() finds the names to release through
    // this list. Equal names on one node are not refused.
    if (!heap_append(_attributes, a, attribute_array_growth))
        return nullptr;
    if (!list_append(owner->_attributes, a))
        return nullptr;
    return a;
}

template <typename T>
bool Tree::list_append(NodeList<T>& list, T* item)
{
    if (list.count == list.capacity) {
        // 8 entries first, then doubling; the old block stays in the region.
        const u32 capacity = list.capacity ? list.capacity * 2 : 8;
        mem::RegionAlloc* nodes = node_region();
        // The first test catches a doubling that wrapped round to 0.
        if (capacity <= list.capacity || nodes == nullptr)
            return false;
        // Blocks left behind add up to less than the current one: 8 + 16 = 24 entries by the time
        // the capacity is 32.
        T** grown = static_cast<T**>(nodes->carve(size_t(capacity) * sizeof(T*), alignof(T*)));
        if (grown == nullptr)
            return false;
        if (list.count)
            std::memcpy(grown, list.items, size_t(list.count) * sizeof(T*));
        list.items = grown;
        list.capacity = capacity;
    }
    list.items[list.count++] = item;
    return true;
}

template <typename T>
bool Tree::heap_append(NodeList<T>& list, T* item, u32 first_capacity)
{
    if (list.count == list.capacity) {
        // The first block holds first_capacity entries, then the list doubles.
        const u32 capacity = list.capacity ? list.capacity * 2 : (first_capacity ? first_capacity : 16);
        // The limit keeps the block below 4 GiB with 8-byte pointers: 0x1FFFFFFF * 8 = 0xFFFFFFF8.
        if (capacity <= list.capacity || capacity > 0x1FFFFFFFu)
            return false;
        T** grown = static_cast<T**>(mem::tmp_mem()->realloc(list.items, size_t(capacity) * sizeof(T*)));
        if (grown == nullptr)
            return false;
        list.items = grown;
        list.capacity = capacity;
    }
    list.items[list.count++] = item;
    return true;
}

template <typename T>
void Tree::heap_release(NodeList<T>& list)
{
    if (list.items)
        mem::tmp_mem()->free(list.items);
    list = NodeList<T>{};
}

bool Tree::grow_names()
{
    // The size starts at 64 and doubles, so it stays a power of two and size - 1 works as the
    // index mask.
    const u32 capacity = _names ? (_name_mask + 1) * 2 : 64;
    if (capacity == 0 || capacity > 0x10000000u)
        return false;
    auto* slots = static_cast<NameSlot*>(mem::tmp_mem()->alloc(size_t(capacity) * sizeof(NameSlot)));
    if (slots == nullptr)
        return false;
    // A null text marks a free slot, so the block must be zeroed before names go in.
    std::memset(static_cast<void*>(slots), 0, size_t(capacity) * sizeof(NameSlot));
    const u32 mask = capacity - 1;
    if (_names) {
        for (u32 i = 0; i <= _name_mask; ++i) {
            const NameSlot& old = _names[i];
            if (old.text == nullptr)
                continue;
            // A name's place depends on the mask, so each is hashed again from its stored words.
            // The names are distinct, so the first free slot will do without comparing.
            u32 at = tree_name_hash(old.text, old.length, old.head, old.tail) & mask;
            while (slots[at].text != nullptr)
                at = (at + 1) & mask;
            slots[at] = old;
        }
        // The slots were copied by value and their texts lie in the string region, so the old
        // block can go. Slot pointers got from intern_name() before this end here.
        mem::tmp_mem()->free(_names);
    }
    _names = slots;
    _name_mask = mask;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tree: look-ups

u32 Tree::node_id(const Node* n) const
{
    // Refuses nodes of other trees and nodes not listed at their own id; n must still point to a
    // living node, as its fields are read.
    if (n == nullptr || n->_tree != this || n->_id >= _node.count || _node.items[n->_id] != n)
        return InvalidId;
    return n->_id;
}

Node* Tree::find_node(const char* path) const
{
    if (path == nullptr || path[0] != '/') {
        log::error(kTreeChannel, "invalid path (%s), should start with '/'\n", path ? path : "(null)");
        return nullptr;
    }
    if (_root == InvalidId) {
        log::error(kTreeChannel, "attempt to get node in empty tree, aborting\n");
        return nullptr;
    }
    char buffer[256];
    const size_t n = std::strlen(path);
    if (n > 255) {
        log::error(kTreeChannel, "path of %zu characters is too long (at most 255), aborting: \"%.64s...\"\n", n, path);
        return nullptr;
    }
    // The path is cut at each '/' in place, so the work is done on a copy; 255 characters and the
    // NUL fill it exactly.
    std::memcpy(buffer, path, n + 1);
    Node* current = _node.items[_root];
    char* piece = buffer + 1;
    for (;;) {
        // For "/a/b" the first round looks for a under the root; the second finds no further slash
        // and answers b. Names must match exactly; there are no patterns here.
        char* slash = std::strchr(piece, '/');
        if (slash)
            *slash = 0;
        Node* next = current->find_child(piece);
        if (!next) {
            log::error(kTreeChannel, "\"%s\" has no childs named \"%s\"\n", current->_name, piece);
            return nullptr;
        }
        current = next;
        if (!slash)
            return current;
        piece = slash + 1;
    }
}

Attribute* Tree::find_attribute_by_path(const char* path) const
{
    if (_root == InvalidId) {
        log::error(kTreeChannel, "attempt to get node in empty tree, aborting\n");
        return nullptr;
    }
    if (path == nullptr)
        return nullptr;
    if (path[0] == '/')
        ++path;
    if (std::strlen(path) >= 220) {
        log::error(kTreeChannel, "attribute path too long (at most 219 characters), aborting: \"%.64s...\"\n", path);
        return nullptr;
    }
    // Both '/' and '.' separate, so "/video/mode.width" gives video, mode and width. A name that
    // holds a dot cannot be reached this way.
    core::PathTokens tokens(path, "/.");
    // At least one node and the attribute are needed, so the root's own attributes are not found
    // by path.
    if (tokens.count < 2)
        return nullptr;
    Node* current = _node.items[_root];
    // Stops before the last token, the attribute's name. A missing step gives null without a log
    // line, unlike in find_node().
    for (u32 i = 0; i + 1 < tokens.count; ++i) {
        current = current->find_child(tokens.tokens[i]);
        if (!current)
            return nullptr;
    }
    return current->find_attribute(tokens.tokens[tokens.count - 1]);
}

// ---------------------------------------------------------------------------------------------
// Tree: copies and macros

bool Tree::copy_node(const Node* src, u32 parent, bool recursive)
{
    if (src == nullptr)
        return false;
    if (src->_tree == this) {
        // Copying out of this tree into itself would read children while they are being added:
        // the copy goes through a tree of its own first.
        Tree staging;
        // The root of staging takes id 0, so the copied node is node 1. If the first copy stopped
        // early, what it holds is still copied, and the result is false.
        staging.create_root();
        const bool first = staging.copy_into(src, staging.root_id(), recursive);
        const Node* copied = staging.node(1);
        const bool second = copied != nullptr && copy_into(copied, parent, recursive);
        return first && second;
    }
    return copy_into(src, parent, recursive);
}

bool Tree::copy_into(const Node* src, u32 parent, bool recursive)
{
    // Node first, then attributes, then children, depth first. On a failure the part already made
    // stays in the tree.
    const u32 id = add_node(parent, src->_name);
    if (id == InvalidId)
        return false;
    for (const Attribute* from : src->_attributes) {
        Attribute* to = add_attribute(id, from->name.c_str(), nullptr);
        if (!to)
            return false;
        // Text values are copied into this tree's own regions, as the source's texts go when the
        // source tree is cleared.
        if (from->_type == typeString)
            to->set_string(store_string(from->value.text));
        else if (from->_type == typeUTF16String)
            to->set_utf16(store_utf16(from->value.wide));
        else
            to->copy_value(*from);
    }
    if (!recursive)
        return true;
    for (const Node* child : src->_children)
        if (!copy_into(child, id, true))
            return false;
    return true;
}

i32 Tree::add_macro(const char* name, const char* value)
{
    if (name == nullptr)
        return -1;
    const u32 key = core::hash_string(name);
    TARNEL_ASSERT(key != 0);
    if (key == 0)
        return -1;
    // Both texts are copied, so the caller's may go; a null value is kept as "". The copies stay
    // until clear(), as clear_macros() empties only the table.
    const Macro entry{store_string(name), store_string(value ? value : "")};
    return _macros.insert(key, entry);
}

void Tree::clear_macros()
{
    _macros.clear();
}

const Tree::Macro* Tree::find_macro(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return _macros.find_override_value(core::hash_string(name));
}

} // namespace tarnel::da
