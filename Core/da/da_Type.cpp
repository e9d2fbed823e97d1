// Reflected type descriptors: description, member look-up, defaults, tree reading and writing.
//
// Sections: member records and ranges; description; look-up; defaults; reading; writing.
#include "Core/da/da_Type.h"
#include "Core/log/Log.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/StringUtil.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Accessor.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TextWriter.h"
#include "Core/da/da_Tree.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace tarnel::da {

// ---------------------------------------------------------------------------------------------
// Member records and ranges

const char* kind_name(u32 kind)
{
    static const char* const names[kindCount] = {"int",    "float",    "bool",      "color",      "string64",
                                                 "date",   "timespan", "string256", "wstring128", "wstring1024",
                                                 "name32", "enum",     "tagset",    "struct",     "array"};
    return kind < kindCount ? names[kind] : "?";
}

const char* Member::name() const
{
    // Nested names are stored when the description ends; before that the accessor answers.
    if (_kind == kindStruct && !_name)
        return _accessor ? _accessor->name() : nullptr;
    if (_kind == kindArray && (!_name || !*_name))
        return _array ? _array->name() : _name;
    return _name;
}

bool Member::is_binary_float() const
{
    return _kind == kindFloat && _semantics && std::strstr(_semantics, "Binary") != nullptr;
}

namespace {

// The message of a value outside a list of choices: the heading, then one line per choice as
// item(at, room, i) writes it, as many as fit in the buffer of size bytes (none: no message).
template <class Item>
void da_list_choices(char* buffer, u32 size, u32 count, Item item)
{
    if (!buffer || !size)
        return;
    u32 at = u32(core::format_to(buffer, size, "out of range, must be one of:\n"));
    for (u32 i = 0; i < count && at + 1 < size; ++i) {
        const int w = item(buffer + at, size - at, i);
        if (w <= 0)
            break;
        at += u32(w);
    }
}

} // namespace

bool Range::check_number(f32 value, u32 size, char* buffer) const
{
    switch (_mode) {
    case 0: return true;
    case 1: {
        TARNEL_ASSERT(_count == 2);
        const f32 lo = _values[0].number;
        const f32 hi = _values[1].number;
        if (_count == 2 && value >= lo && value <= hi)
            return true;
        if (buffer && size)
            core::format_to(buffer, size, "out of range %f - %f (%f)", double(lo), double(hi), double(value));
        return false;
    }
    case 2: {
        const u32 n = _count < MaxValues ? _count : MaxValues;
        for (u32 i = 0; i < n; ++i)
            if (std::fabs(value - _values[i].number) < 1e-6f)
                return true;
        da_list_choices(buffer, size, n, [this](char* at, u32 room, u32 i) {
            return core::format_to(at, room, "%f\n", double(_values[i].number));
        });
        return false;
    }
    default: return false;
    }
}

bool Range::check_text(const char* text, u32 size, char* buffer) const
{
    if (_mode == 0)
        return true;
    if (_mode == 2) {
        const u32 n = _count < MaxValues ? _count : MaxValues;
        for (u32 i = 0; i < n; ++i)
            if (text && _values[i].text && std::strcmp(text, _values[i].text) == 0)
                return true;
        da_list_choices(buffer, size, n, [this](char* at, u32 room, u32 i) {
            return core::format_to(at, room, "%s\n", _values[i].text ? _values[i].text : "");
        });
        return false;
    }
    // A number range (or an unknown mode) takes no text.
    if (buffer && size) {
        if (_mode == 1)
            core::format_to(buffer, size, "out of range, a number from %f to %f is required", double(_values[0].number),
                            double(_values[1].number));
        else
            core::format_to(buffer, size, "out of range");
    }
    return false;
}

bool Range::accept_number(f32 value) const
{
    return check_number(value, 256, range_message());
}
bool Range::accept_string(const char* text) const
{
    return check_text(text, 256, range_message());
}

// ---------------------------------------------------------------------------------------------
// Description

Type::Type(const char* type_name, const char* registry_name)
    : _type_name(type_name), _registry_name(registry_name), _members(mem::tmp_mem())
{
    _dummy.assign("<dummy>");
}

Type::~Type()
{
    for (Member& m : _members) {
        if (m._kind == kindStruct)
            delete m._accessor;
        else if (m._kind == kindArray)
            delete m._array;
        m._accessor = nullptr;
    }
    _members.free_buffer();
    for (Range* r : _ranges)
        delete r;
    _ranges.free_buffer();
}

void Type::register_factory() const
{
    if (_registry_name && _create)
        Serializable<>::register_factory(_registry_name, _create);
}

void Type::set_base(const Type* base, u32 offset)
{
    _base = base;
    _base_offset = offset;
}

Member* Type::append(const char* name, u32 kind, u32 offset, const char* semantics, const char* comment,
                     const char* hints)
{
    Member m;
    m._name = name;
    m._kind = kind;
    m._name_id = name ? core::hash_string(name) : 0;
    m._semantics = semantics ? semantics : "";
    m._comment = comment ? comment : "";
    m._hints = hints ? hints : "";
    m._offset = offset;
    const i32 at = _members.push_back(m, 8);
    if (at < 0) {
        log::error("Reflection", "%s: no memory for the member \"%s\"\n", _type_name, name ? name : "");
        static Member sink;
        sink = m;
        return &sink;
    }
    return _members.data() + at;
}

Member* Type::set_range(Member* m, f32 lo, f32 hi)
{
    if (m == nullptr || (m->_kind != kindInt && m->_kind != kindFloat))
        return m;
    auto* r = new (std::nothrow) Range;
    if (r == nullptr || _ranges.push_back(r, 8) < 0) {
        delete r;
        return m;
    }
    r->_mode = 1;
    r->_count = 2;
    r->_values[0].number = lo;
    r->_values[1].number = hi;
    m->_range = r;
    return m;
}

namespace {

// Stores one default of a fresh member in the field of its kind.
template <class T>
Member* da_with_default(Member* m, T Member::Default::*field, std::type_identity_t<T> value)
{
    m->_default.*field = value;
    return m;
}

// Enum and tag-set members: the named type plus the default text.
Member* da_with_type(Member* m, const char* type, const char* def)
{
    m->_type_name = type;
    return da_with_default(m, &Member::Default::text, def);
}

} // namespace

Member* Type::add_int(const char* n, u32 o, i32 d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindInt, o, s, c, h), &Member::Default::integer, d);
}

Member* Type::add_float(const char* n, u32 o, f32 d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindFloat, o, s, c, h), &Member::Default::number, d);
}

Member* Type::add_bool(const char* n, u32 o, bool d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindBool, o, s, c, h), &Member::Default::flag, d ? 1 : 0);
}

Member* Type::add_color(const char* n, u32 o, u32 d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindColor, o, s, c, h), &Member::Default::color, d);
}

Member* Type::add_string64(const char* n, u32 o, const char* d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindString64, o, s, c, h), &Member::Default::text, d);
}

Member* Type::add_string256(const char* n, u32 o, const char* d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindString256, o, s, c, h), &Member::Default::text, d);
}

Member* Type::add_wstring128(const char* n, u32 o, const utf16_t*, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindWString128, o, s, c, h), &Member::Default::wide, u"");
}

Member* Type::add_wstring1024(const char* n, u32 o, const utf16_t* d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindWString1024, o, s, c, h), &Member::Default::wide, d ? d : u"");
}

Member* Type::add_name32(const char* n, u32 o, const char* d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindName32, o, s, c, h), &Member::Default::text, d);
}

Member* Type::add_date(const char* n, u32 o, u64 d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindDate, o, s, c, h), &Member::Default::bits, d);
}

Member* Type::add_timespan(const char* n, u32 o, i64 d, const char* s, const char* c, const char* h)
{
    return da_with_default(append(n, kindTimespan, o, s, c, h), &Member::Default::bits, u64(d));
}

Member* Type::add_enum(const char* n, u32 o, const char* type, const char* d, const char* s, const char* c,
                       const char* h)
{
    return da_with_type(append(n, kindEnum, o, s, c, h), type, d);
}

Member* Type::add_tagset(const char* n, u32 o, const char* type, const char* d, const char* s, const char* c,
                         const char* h)
{
    return da_with_type(append(n, kindTagSet, o, s, c, h), type, d);
}

Member* Type::add_struct_member(const char* name, u32 offset, MemberAccessor* accessor, const char* comment,
                                const char* hints, const char* semantics)
{
    Member* m = append(name, kindStruct, offset, semantics, comment, hints);
    m->_accessor = accessor;
    if (!accessor)
        log::error("Reflection", "%s: no memory for the accessor of \"%s\"\n", _type_name, name ? name : "");
    return m;
}

Member* Type::add_array_member(u32 offset, ArrayAccessor* accessor, const char* comment, const char* hints,
                               const char* semantics)
{
    Member* m = append("", kindArray, offset, semantics, comment, hints);
    m->_array = accessor;
    if (!accessor)
        log::error("Reflection", "%s: no memory for an array accessor\n", _type_name);
    return m;
}

void Type::resolve_nested_names()
{
    for (Member& m : _members) {
        if (m._kind != kindStruct && m._kind != kindArray)
            continue;
        if (m._kind == kindStruct && m._accessor)
            m._name = m._accessor->name();
        else if (m._kind == kindArray && m._array)
            m._name = m._array->name();
        m._name_id = m._name ? core::hash_string(m._name) : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Look-up

namespace {

// The index of "name[digits]": the length of the name part, or -1 when malformed.
i32 da_split_index(const char* name, u32 length, u32* index)
{
    if (length < 3 || name[length - 1] != ']')
        return -1;
    const char* open = nullptr;
    for (u32 i = length - 1; i-- > 0;) {
        if (name[i] == '[') {
            open = name + i;
            break;
        }
    }
    if (!open)
        return -1;
    const char* digits = open + 1;
    const u32 ndigits = u32(name + length - 1 - digits);
    if (ndigits == 0 || ndigits > 9)
        return -1;
    u32 v = 0;
    for (u32 i = 0; i < ndigits; ++i) {
        if (!core::is_digit(digits[i]))
            return -1;
        v = v * 10 + u32(digits[i] - '0');
    }
    *index = v;
    return i32(open - name);
}

// The first member named exactly name that takes passes, own members first, then the base's;
// instance moves along with the search to the part of the object the member belongs to.
template <class Takes>
const Member* da_find_named(const Type* type, const char* name, const void*& instance, Takes takes)
{
    if (!name || !*name)
        return nullptr;
    for (const Type* t = type; t; t = t->base()) {
        const Member* members = t->member(0);
        for (u32 i = 0; i < t->member_count(); ++i) {
            const Member& m = members[i];
            if (!takes(m))
                continue;
            const char* mn = m.name();
            if (mn && std::strcmp(mn, name) == 0)
                return &m;
        }
        if (t->base() && instance)
            instance = static_cast<const char*>(instance) + t->base_offset();
    }
    return nullptr;
}

} // namespace

const Member* Type::find_own(u32 kind, const char* name, u32* index) const
{
    if (!name || !*name)
        return nullptr;
    const u32 length = u32(std::strlen(name));
    if (name[length - 1] == ']') {
        u32 v = 0;
        const i32 base = da_split_index(name, length, &v);
        if (base <= 0)
            return nullptr;
        for (const Member& m : _members) {
            if (m._kind != kind)
                continue;
            const char* mn = m.name();
            if (mn && std::strncmp(mn, name, u32(base)) == 0 && mn[base] == 0) {
                if (index)
                    *index = v;
                return &m;
            }
        }
        return nullptr;
    }
    for (const Member& m : _members) {
        if (m._kind != kind)
            continue;
        const char* mn = m.name();
        if (mn && std::strcmp(mn, name) == 0)
            return &m;
    }
    return nullptr;
}

const Member* Type::find_in_chain(u32 kind, const char* name, u32* index, const void*& instance) const
{
    for (const Type* t = this; t; t = t->_base) {
        if (const Member* m = t->find_own(kind, name, index))
            return m;
        if (t->_base && instance)
            instance = static_cast<const char*>(instance) + t->_base_offset;
    }
    return nullptr;
}

const Member* Type::find_exact(const char* name, const void*& instance) const
{
    return da_find_named(this, name, instance, [](const Member&) { return true; });
}

const Member* Type::find_container(const char* name, const void*& instance) const
{
    return da_find_named(this, name, instance,
                         [](const Member& m) { return m._kind == kindStruct || m._kind == kindArray; });
}

const Member* Type::find_member(u32 kind, const char* name, u32* index) const
{
    const void* none = nullptr;
    return find_in_chain(kind, name, index, none);
}

u32 Type::total_member_count() const
{
    return _members.count() + (_base ? _base->total_member_count() : 0);
}

u32 Type::list_members(Array<MemberInfo>& out, bool append) const
{
    const u32 n = total_member_count();
    const u32 start = append ? out.count() : 0;
    if (!out.resize(start + n))
        return 0;
    u32 at = start + n;
    // Own members fill the end, the base chain the records in front of them.
    for (const Type* t = this; t; t = t->_base) {
        at -= t->_members.count();
        for (u32 i = 0; i < t->_members.count(); ++i) {
            const Member& m = t->_members.data()[i];
            out[at + i] = MemberInfo{m.name(), m._kind, m._type_name, m._semantics, m._comment, m._hints};
        }
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Defaults

void Type::reset_member(const Member& m, void* instance, bool deep) const
{
    char* at = static_cast<char*>(instance) + m._offset;
    switch (m._kind) {
    case kindInt:
    case kindFloat:
    case kindColor: std::memcpy(at, &m._default.bits, 4); break;
    case kindBool: *reinterpret_cast<bool*>(at) = m._default.flag != 0; break;
    case kindDate: reinterpret_cast<Date*>(at)->set_value(m._default.bits); break;
    case kindTimespan: reinterpret_cast<Timespan*>(at)->set_value(i64(m._default.bits)); break;
    case kindString64: reinterpret_cast<CharBuffer<64>*>(at)->assign(m._default.text ? m._default.text : ""); break;
    case kindString256: reinterpret_cast<CharBuffer<256>*>(at)->assign(m._default.text ? m._default.text : ""); break;
    case kindWString128: reinterpret_cast<core::WideBuffer<128>*>(at)->assign(m._default.wide); break;
    case kindWString1024: reinterpret_cast<core::WideBuffer<1024>*>(at)->assign(m._default.wide); break;
    case kindName32: *reinterpret_cast<ShortName*>(at) = ShortName(m._default.text); break;
    case kindEnum: {
        auto* e = reinterpret_cast<EnumValue*>(at);
        e->bind_type(core::hash_string(m._type_name ? m._type_name : ""));
        if (m._default.text && *m._default.text)
            e->set_by_name(m._default.text);
        break;
    }
    case kindTagSet: {
        auto* s = reinterpret_cast<TagSetValue*>(at);
        s->bind_type(core::hash_string(m._type_name ? m._type_name : ""));
        s->set_from_string(m._default.text ? m._default.text : "");
        break;
    }
    case kindStruct:
        if (m._accessor) {
            if (deep)
                m._accessor->type().set_defaults(m._accessor->address(instance));
            else
                m._accessor->reset_all(instance);
        }
        break;
    case kindArray:
        if (m._array) {
            if (deep)
                m._array->set_defaults(instance);
            else
                m._array->clear(instance);
        }
        break;
    default: break;
    }
}

void Type::apply_defaults(void* instance) const
{
    if (!instance)
        return;
    if (_base)
        _base->apply_defaults(static_cast<char*>(instance) + _base_offset);
    for (const Member& m : _members)
        reset_member(m, instance, false);
}

void Type::set_defaults(void* instance) const
{
    if (!instance)
        return;
    if (_base)
        _base->set_defaults(static_cast<char*>(instance) + _base_offset);
    for (const Member& m : _members)
        reset_member(m, instance, true);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The longest value text the configuration reader hands out, with its NUL.
constexpr u32 kDaTypeTextLimit = 4096;

// Numbers outside the range of i32 (and the ones that are no numbers) fit no integer member.
bool da_number_fits_int(f32 f)
{
    return f >= -2147483648.0f && f < 2147483648.0f;
}

// The decoded form of an attribute's text into a buffer of capacity bytes (the text itself
// when it holds nothing to decode); *held_nul tells whether a "\x00" in it ends the text early.
const char* da_decoded(const char* text, char* buffer, u32 capacity, bool* held_nul)
{
    *held_nul = false;
    if (!text)
        return "";
    if (!text::needs_tree_escape(text))
        return text;
    const u32 n = text::decode(text, buffer, capacity);
    *held_nul = std::strlen(buffer) < n;
    return buffer;
}

// The value bound to the member's declared type (an instance that never had its defaults holds
// an unbound value).
template <class V>
V* da_bound(V* value, const Member& m)
{
    const u32 hash = core::hash_string(m._type_name ? m._type_name : "");
    if (!value->type() || value->type()->name.id() != hash)
        value->bind_type(hash);
    return value;
}

// An enum member from a text: an item name of its type, or the decimal value the writer uses
// for a value no item has.
void da_read_enum(EnumValue* e, const char* text)
{
    bool digits = *text != 0;
    u64 value = 0;
    for (const char* p = text; *p && digits; ++p) {
        digits = core::is_digit(*p) && p - text < 10;
        if (digits)
            value = value * 10 + u64(*p - '0');
    }
    digits = digits && value <= 0xFFFFFFFFull;
    if (digits && e->type()) {
        bool named = false;
        for (u32 i = 0; i < EnumEntry::MaxItems && !named; ++i) {
            const auto* b = e->type()->items.bucket_at(i);
            named = b && b->key != 0 && b->value.text && std::strcmp(b->value.text, text) == 0;
        }
        if (!named) {
            e->set_value(u32(value));
            return;
        }
    }
    e->set_by_name(text);
}

// Where a read stands on this thread: the document and the nodes from the first one read down
// to the one being read, for the warnings.
constexpr u32 kDaReadDepth = 32;
struct DaReadPlace {
    const char* document = nullptr;
    const Node* nodes[kDaReadDepth] = {};
    u32 depth = 0;
};
thread_local DaReadPlace g_read_place;

// The node on the place's stack while it is read (a base type's members read the same node).
class DaReadNode {
public:
    explicit DaReadNode(const Node* node)
    {
        DaReadPlace& p = g_read_place;
        _pushed = (p.depth == 0 || p.nodes[p.depth - 1] != node) && p.depth < kDaReadDepth;
        if (_pushed)
            p.nodes[p.depth++] = node;
    }
    ~DaReadNode()
    {
        if (_pushed)
            --g_read_place.depth;
    }
    DaReadNode(const DaReadNode&) = delete;
    DaReadNode& operator=(const DaReadNode&) = delete;

private:
    bool _pushed = false;
};

// Where a member's warning stands: "<document>: " while a document is read, then the path of the
// member's block below the first node read ("profile[1]/world: "), each node with its place
// among the children of its name when there are several; "" at the top of a read of no document.
const char* da_where()
{
    thread_local CharBuffer<4608> text; // a document path as long as the system takes, and the blocks
    text.clear();
    const DaReadPlace& p = g_read_place;
    if (p.document != nullptr && p.document[0] != 0)
        text.append_format("%s: ", p.document);
    for (u32 i = 1; i < p.depth; ++i) {
        const Node* parent = p.nodes[i - 1];
        const Node* node = p.nodes[i];
        const char* name = node->name() ? node->name() : "";
        u32 index = 0, count = 0;
        for (u32 c = 0; c < parent->child_count(); ++c) {
            const Node* sibling = parent->child(c);
            if (sibling == node)
                index = count;
            if (sibling->name() && std::strcmp(sibling->name(), name) == 0)
                ++count;
        }
        if (i > 1)
            text.append("/");
        text.append(name);
        if (count > 1)
            text.append_format("[%u]", index);
    }
    if (p.depth > 1)
        text.append(": ");
    return text.c_str();
}

} // namespace

Type::ReadingDocument::ReadingDocument(const char* name) : _previous(g_read_place.document)
{
    g_read_place.document = name;
}

Type::ReadingDocument::~ReadingDocument()
{
    g_read_place.document = _previous;
}

bool Type::read_from_node(const Node* node, void* instance) const
{
    if (!node || !instance)
        return false;
    const DaReadNode place(node);
    if (_base)
        _base->read_from_node(node, static_cast<char*>(instance) + _base_offset);
    for (const Member& m : _members) {
        if (m._kind == kindStruct) {
            // A value in the block's place leaves the block as it was.
            if (m._accessor && node->find_child(m.name()) == nullptr && node->find_attribute_id(m._name_id) != nullptr)
                log::warning(_type_name, "%s\"%s\" is a block, ignoring a value in its place\n", da_where(), m.name());
            if (m._accessor)
                m._accessor->read(node, instance, m.name());
            continue;
        }
        if (m._kind == kindArray) {
            if (m._array)
                m._array->read(node, instance);
            continue;
        }
        const Attribute* a = node->find_attribute_id(m._name_id);
        if (!a) {
            if (node->find_child(m.name()) != nullptr)
                log::warning(_type_name, "%s\"%s\" takes %s values, ignoring a block in its place\n", da_where(),
                             m.name(), kind_name(m._kind));
            continue;
        }
        char* at = static_cast<char*>(instance) + m._offset;
        const u32 t = a->type();
        bool taken = true;
        switch (m._kind) {
        case kindInt: {
            i32 v = 0;
            bool in_range = true;
            // An integer as written is read whole; one beyond the 32-bit range is held at its end.
            i64 whole = 0;
            bool integral = false;
            if (t == typeNumber && a->number_form == Attribute::NotANumber) {
                log::warning(_type_name, "%s\"%s\" is not a number, using its default %i\n", da_where(), m.name(),
                             m._default.integer);
                v = m._default.integer;
                std::memcpy(at, &v, 4);
                break;
            }
            if ((t == typeString && core::StringUtil::to_whole_number(a->value.text, whole)) ||
                (t == typeNumber && a->number_form == Attribute::NumberWhole)) {
                integral = true;
                if (t == typeNumber)
                    whole = a->whole;
                v = whole > 2147483647ll ? 2147483647 : whole < -2147483648ll ? -2147483647 - 1 : i32(whole);
                if (v != whole)
                    log::warning(_type_name, "%s\"%s\" = %lld is beyond the range of a 32-bit integer, held at %i\n",
                                 da_where(), m.name(), static_cast<long long>(whole), v);
            } else if (t == typeNumber || t == typeBinaryFloat) {
                in_range = da_number_fits_int(a->value.number);
                v = in_range ? i32(a->value.number) : 0;
                // Truncated toward zero; a fraction (".5") does not lose its part without a word.
                if (in_range && f32(v) != a->value.number)
                    log::warning(_type_name, "%s\"%s\" = %g is not a whole number, read as %i\n", da_where(), m.name(),
                                 double(a->value.number), v);
            } else {
                taken = false;
            }
            if (taken && !in_range) {
                log::warning(_type_name, "%s\"%s\" is beyond the range of a 32-bit integer, using its default %i\n",
                             da_where(), m.name(), m._default.integer);
                v = m._default.integer;
            } else if (taken && m._range != nullptr) {
                // Checked on the number as written, before it wraps into an unsigned field.
                const f32 written = integral ? f32(v) : a->value.number;
                if (!m._range->check_number(written, 0, nullptr)) {
                    log::warning(_type_name, "%s\"%s\" = %.0f is outside %.0f .. %.0f, using its default %i\n",
                                 da_where(), m.name(), double(written), double(m._range->_values[0].number),
                                 double(m._range->_values[1].number), m._default.integer);
                    v = m._default.integer;
                }
            }
            if (taken)
                std::memcpy(at, &v, 4);
            break;
        }
        case kindFloat:
            taken = t == typeNumber || t == typeBinaryFloat;
            if (taken && a->number_form == Attribute::NotANumber) {
                log::warning(_type_name, "%s\"%s\" is not a number, using its default %g\n", da_where(), m.name(),
                             double(m._default.number));
                std::memcpy(at, &m._default.number, 4);
            } else if (taken && !std::isfinite(a->value.number)) {
                log::warning(_type_name, "%s\"%s\" = %g is not a finite number, using its default %g\n", da_where(),
                             m.name(), double(a->value.number), double(m._default.number));
                std::memcpy(at, &m._default.number, 4);
            } else if (taken && m._range != nullptr && !m._range->check_number(a->value.number, 0, nullptr)) {
                log::warning(_type_name, "%s\"%s\" = %g is outside %g .. %g, using its default %g\n", da_where(),
                             m.name(), double(a->value.number), double(m._range->_values[0].number),
                             double(m._range->_values[1].number), double(m._default.number));
                std::memcpy(at, &m._default.number, 4);
            } else if (taken) {
                std::memcpy(at, &a->value.number, 4);
            }
            break;
        case kindBool:
            taken = t == typeBool;
            if (taken)
                *reinterpret_cast<bool*>(at) = a->value.flag != 0;
            break;
        case kindColor:
            taken = t == typeColor;
            if (taken)
                std::memcpy(at, &a->value.color, 4);
            break;
        case kindDate:
        case kindTimespan:
            taken = t == typeDate || t == typeTimespan;
            if (taken)
                std::memcpy(at, &a->value.time, 8);
            break;
        case kindString64:
        case kindString256:
        case kindName32:
        case kindEnum:
        case kindTagSet: {
            taken = t == typeString;
            if (!taken)
                break;
            char buffer[kDaTypeTextLimit];
            bool held_nul = false;
            const char* s = da_decoded(a->value.text, buffer, sizeof(buffer), &held_nul);
            if (held_nul)
                log::warning(_type_name, "%s\"%s\" holds a NUL character (\\x00), read as \"%s\"\n", da_where(),
                             m.name(), s);
            // A text cut to its member's capacity is not what the file says (a cut name also
            // keeps the id of the whole text, so written back it reads as another name): say so
            // where it comes in.
            const u32 limit = m._kind == kindString64    ? CharBuffer<64>::Capacity
                              : m._kind == kindString256 ? CharBuffer<256>::Capacity
                              : m._kind == kindName32    ? ShortName::capacity()
                                                         : 0;
            if (limit != 0 && std::strlen(s) > limit)
                log::warning(_type_name, "%s\"%s\" = \"%s\" is longer than %u characters; it is cut\n", da_where(),
                             m.name(), s, limit);
            if (m._kind == kindString64)
                reinterpret_cast<CharBuffer<64>*>(at)->assign(s);
            else if (m._kind == kindString256)
                reinterpret_cast<CharBuffer<256>*>(at)->assign(s);
            else if (m._kind == kindName32)
                *reinterpret_cast<ShortName*>(at) = ShortName(s);
            else if (m._kind == kindEnum)
                da_read_enum(da_bound(reinterpret_cast<EnumValue*>(at), m), s);
            else
                da_bound(reinterpret_cast<TagSetValue*>(at), m)->set_from_string(s);
            break;
        }
        case kindWString128:
        case kindWString1024: {
            utf16_t wide[1024];
            bool held_nul = false;
            if (t == typeUTF16String) {
                const u32 n = text::decode(a->value.wide ? a->value.wide : u"", wide, 1024);
                held_nul = std::char_traits<utf16_t>::length(wide) < n;
            } else if (t == typeString) {
                // An empty verbatim value arrives as an empty string; any other text converts,
                // as the text reader converts a wide value.
                char buffer[kDaTypeTextLimit];
                const char* s = da_decoded(a->value.text, buffer, sizeof(buffer), &held_nul);
                core::Utf8Faults faults;
                core::utf8_to_utf16_checked(s, 1024, wide, &faults);
                if (faults.count > 0)
                    log::warning(_type_name,
                                 "%s\"%s\" is no UTF-8 text: %u bad byte sequence(s), the first at byte %u, each read "
                                 "as U+FFFD\n",
                                 da_where(), m.name(), faults.count, faults.first_at);
            } else {
                taken = false;
                break;
            }
            if (held_nul)
                log::warning(_type_name, "%s\"%s\" holds a NUL character (\\x00), the text after it is dropped\n",
                             da_where(), m.name());
            // A text longer than its member is cut where a character ends (never between the two
            // halves of a pair, which would leave a lone surrogate), and said where it comes in.
            const u32 room =
                m._kind == kindWString128 ? core::WideBuffer<128>::Capacity : core::WideBuffer<1024>::Capacity;
            const u32 length = core::utf16_length(wide);
            if (length > room) {
                const u32 kept = core::utf16_fit(wide, length, room);
                wide[kept] = 0;
                log::warning(_type_name, "%s\"%s\" is longer than %u UTF-16 units; it is cut to %u\n", da_where(),
                             m.name(), room, kept);
            }
            if (m._kind == kindWString128)
                reinterpret_cast<core::WideBuffer<128>*>(at)->assign(wide);
            else
                reinterpret_cast<core::WideBuffer<1024>*>(at)->assign(wide);
            break;
        }
        default: break;
        }
        if (!taken)
            log::warning(_type_name, "%s\"%s\" takes %s values, ignoring a value of another type\n", da_where(),
                         m.name(), kind_name(m._kind));
    }
    if (_check)
        _check(instance);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

bool da_int_is_exact_number(i32 v)
{
    return v >= -16777216 && v <= 16777216 ? true : i64(f32(v)) == i64(v);
}

const char* da_tree_text(Tree* tree, const char* text)
{
    if (!text::needs_tree_escape(text))
        return tree->store_string(text ? text : "");
    char buffer[4096];
    text::escape_backslashes(text, buffer, sizeof(buffer));
    return tree->store_string(buffer);
}

const utf16_t* da_tree_wide(Tree* tree, const utf16_t* text)
{
    bool slash = false;
    for (const utf16_t* p = text; p && *p && !slash; ++p)
        slash = *p == u'\\';
    if (!slash)
        return tree->store_utf16(text ? text : u"");
    utf16_t buffer[4096];
    text::escape_backslashes(text, buffer, 4096);
    return tree->store_utf16(buffer);
}

} // namespace

bool Type::save_to_node(const void* instance, u32 node_id, Tree* tree) const
{
    if (!tree || !instance || !tree->node(node_id))
        return false;
    if (_base)
        _base->save_to_node(static_cast<const char*>(instance) + _base_offset, node_id, tree);
    for (const Member& m : _members) {
        const char* name = m.name();
        if (m._kind == kindStruct) {
            const u32 child = m._accessor ? tree->add_node(node_id, name ? name : "") : Tree::InvalidId;
            if (child != Tree::InvalidId)
                m._accessor->write(instance, child, tree);
            continue;
        }
        if (m._kind == kindArray) {
            if (m._array)
                m._array->write(instance, node_id, tree);
            continue;
        }
        Attribute* a = tree->add_attribute(node_id, name ? name : "");
        if (!a)
            continue;
        const char* at = static_cast<const char*>(instance) + m._offset;
        switch (m._kind) {
        case kindInt: {
            i32 v;
            std::memcpy(&v, at, 4);
            if (da_int_is_exact_number(v)) {
                a->set_number(f32(v));
            } else {
                // Beyond 2^24 a tree number loses digits; the decimal text keeps them.
                char digits[16];
                core::format_to(digits, sizeof(digits), "%i", v);
                a->set_string(tree->store_string(digits));
            }
            break;
        }
        case kindFloat: {
            f32 v;
            std::memcpy(&v, at, 4);
            if (m.is_binary_float())
                a->set_binary_float(v);
            else
                a->set_number(v);
            break;
        }
        case kindBool: a->set_bool(*reinterpret_cast<const u8*>(at) != 0); break;
        case kindColor: {
            u32 v;
            std::memcpy(&v, at, 4);
            a->set_color(v);
            break;
        }
        case kindDate: a->set_date(reinterpret_cast<const Date*>(at)->value()); break;
        case kindTimespan: a->set_timespan(u64(reinterpret_cast<const Timespan*>(at)->value())); break;
        case kindString64:
            a->set_string(da_tree_text(tree, reinterpret_cast<const CharBuffer<64>*>(at)->c_str()));
            break;
        case kindString256:
            a->set_string(da_tree_text(tree, reinterpret_cast<const CharBuffer<256>*>(at)->c_str()));
            break;
        case kindName32: a->set_string(da_tree_text(tree, reinterpret_cast<const ShortName*>(at)->c_str())); break;
        case kindWString128:
            a->set_utf16(da_tree_wide(tree, reinterpret_cast<const core::WideBuffer<128>*>(at)->c_str()));
            break;
        case kindWString1024:
            a->set_utf16(da_tree_wide(tree, reinterpret_cast<const core::WideBuffer<1024>*>(at)->c_str()));
            break;
        case kindEnum: {
            const auto* e = reinterpret_cast<const EnumValue*>(at);
            const char* item = e->name();
            if (std::strcmp(item, "<unknown>") == 0) {
                char digits[16];
                core::format_to(digits, sizeof(digits), "%u", e->value());
                a->set_string(tree->store_string(digits));
            } else {
                a->set_string(da_tree_text(tree, item));
            }
            break;
        }
        case kindTagSet:
            a->set_string(da_tree_text(tree, reinterpret_cast<const TagSetValue*>(at)->to_string()));
            break;
        default: break;
        }
    }
    return true;
}

} // namespace tarnel::da
