// Member paths: typed tests, reads and writes of one member named by path components, and the
// array and structure operations by member name.
#include "Core/da/da_Accessor.h"
#include "Core/da/da_DataObject.h"
#include "Core/da/da_Type.h"

#include <cstring>

namespace tarnel::da {

namespace {

// Copies the bytes out, so the member's address needs no particular alignment for V. The instance
// must be the address that the member's offset counts from, which after resolve() is the moved
// instance and not the one the caller passed.
template <class V>
V da_path_load(const void* instance, const Member* m)
{
    V v;
    std::memcpy(&v, static_cast<const char*>(instance) + m->_offset, sizeof(V));
    return v;
}

// Gives the member in place, with const cast away so that getters and setters can share it. The
// getters only read through the result.
template <class V>
V* da_path_at(const void* instance, const Member* m)
{
    return reinterpret_cast<V*>(const_cast<char*>(static_cast<const char*>(instance)) + m->_offset);
}

} // namespace

// Walks all components but the last and moves the caller's instance, type, tokens and count along.
// For a, b, c it steps into a and b and leaves tokens at c with a count of 1. With tables_only
// just the type tables are followed and instance becomes null. After a failure the arguments stay
// where the walk stopped.
bool Type::descend(const void*& instance, const Type*& type, Tokens& tokens, u32& count, bool tables_only) const
{
    type = this;
    if (tables_only)
        instance = nullptr;
    while (count > 1) {
        const char* part = tokens[0];
        if (!part)
            return false;
        // The lookups get a copy, so instance itself moves only once a step has succeeded.
        const void* at = instance;
        u32 index = 0;
        if (const Member* m = type->find_in_chain(kindArray, part, &index, at)) {
            if (!m->_array)
                return false;
            if (!tables_only) {
                // A slot between the count and the capacity is reached with the bytes it holds;
                // past the capacity there is no slot.
                const void* element = m->_array->slot(const_cast<void*>(at), index);
                // A null slot ends the walk, so an index past the capacity fails the whole path.
                if (!element)
                    return false;
                instance = element;
            }
            type = &m->_array->type();
        } else {
            // Set back to the start of this level, because the array lookup was handed the same
            // variable and the struct lookup must begin from the level's own address.
            at = instance;
            const Member* s = type->find_in_chain(kindStruct, part, nullptr, at);
            if (!s || !s->_accessor)
                return false;
            // Skipped for tables_only, where there is no real address to step from; the type alone
            // moves on.
            if (!tables_only)
                instance = s->_accessor->address(at);
            type = &s->_accessor->type();
        }
        ++tokens;
        --count;
    }
    return true;
}

const Member* Type::resolve(const void*& instance, const Type*& type, Tokens tokens, u32 count, u32 kind,
                            bool tables_only) const
{
    // Set before the early returns because get_name32_by_path() uses type even when nothing was
    // found.
    type = this;
    if (!instance || !tokens || count == 0)
        return nullptr;
    // tokens is a copy that descend() has moved, so tokens[0] is now the last component and the
    // caller's path is unchanged.
    if (!descend(instance, type, tokens, count, tables_only) || !tokens[0])
        return nullptr;
    // An index found with the last component is dropped: the answer is the member, not one of its
    // elements.
    u32 ignored = 0;
    return type->find_in_chain(kind, tokens[0], &ignored, instance);
}

// The instance must not be null, yet its contents are not used to walk the path: descend()
// replaces the local pointer with null. Unlike is_kind_by_path(), the last component may name a
// member of any kind.
bool Type::has_member_by_path(const void* instance, Tokens tokens, u32 count) const
{
    const Type* type = this;
    if (!instance || !tokens || count == 0 || !descend(instance, type, tokens, count, true))
        return false;
    return type->find_exact(tokens[0], instance) != nullptr;
}

// Resets every member with the last component's name along the whole base chain, not just the
// first, so a member and a base member of the same name are both reset. The answer is true when at
// least one was found.
bool Type::reset_by_path(void* instance, Tokens tokens, u32 count) const
{
    const void* at = instance;
    const Type* type = this;
    if (!instance || !tokens || count == 0 || !descend(at, type, tokens, count) || !tokens[0])
        return false;
    bool any = false;
    const void* level = at;
    for (const Type* t = type; t; t = t->_base) {
        for (const Member& m : t->_members) {
            const char* mn = m.name();
            if (mn && std::strcmp(mn, tokens[0]) == 0) {
                t->reset_member(m, const_cast<void*>(level), false);
                any = true;
            }
        }
        // Offsets count from the type that declares the member, so the address moves with the
        // type. With base offsets of 8 and then 4, the base's members are taken from +8 and those
        // of its own base from +12.
        if (t->_base)
            level = static_cast<const char*>(level) + t->_base_offset;
    }
    return any;
}

// Only the types are checked and no array slot is asked for, so a true answer does not promise
// that a getter or setter will reach the member.
bool Type::is_kind_by_path(const void* instance, Tokens tokens, u32 count, u32 kind) const
{
    const Type* type;
    return resolve(instance, type, tokens, count, kind, true) != nullptr;
}

// ---- Getters

#define TARNEL_DA_PATH_GET(Result, fn, kind, missing, expr)               \
    Result Type::fn(const void* instance, Tokens tokens, u32 count) const \
    {                                                                     \
        const Type* type;                                                 \
        const Member* m = resolve(instance, type, tokens, count, kind);   \
        if (!m)                                                           \
            return missing;                                               \
        return expr;                                                      \
    }

// A path that fails, or a member of another kind, gives the fixed default, so a 0 from
// get_int_by_path() may be a stored 0 or a missing member; is_kind_by_path() helps to tell them
// apart. No kind is converted to another. The bool is loaded as a byte and compared with 0, so any
// nonzero byte reads as true. Text results point to the member in place and must not outlive the
// instance.
TARNEL_DA_PATH_GET(i32, get_int_by_path, kindInt, 0, da_path_load<i32>(instance, m))
TARNEL_DA_PATH_GET(f32, get_float_by_path, kindFloat, 0.0f, da_path_load<f32>(instance, m))
TARNEL_DA_PATH_GET(bool, get_bool_by_path, kindBool, false, da_path_load<u8>(instance, m) != 0)
TARNEL_DA_PATH_GET(u32, get_color_by_path, kindColor, 0xFFFFFFFFu, da_path_load<u32>(instance, m))
TARNEL_DA_PATH_GET(const char*, get_string64_by_path, kindString64, nullptr,
                   da_path_at<CharBuffer<64>>(instance, m)->c_str())
TARNEL_DA_PATH_GET(const char*, get_string256_by_path, kindString256, nullptr,
                   da_path_at<CharBuffer<256>>(instance, m)->c_str())
TARNEL_DA_PATH_GET(const utf16_t*, get_wstring128_by_path, kindWString128, nullptr,
                   da_path_at<core::WideBuffer<128>>(instance, m)->c_str())
TARNEL_DA_PATH_GET(const utf16_t*, get_wstring1024_by_path, kindWString1024, nullptr,
                   da_path_at<core::WideBuffer<1024>>(instance, m)->c_str())
TARNEL_DA_PATH_GET(Date, get_date_by_path, kindDate, Date(), Date(da_path_load<u64>(instance, m)))
TARNEL_DA_PATH_GET(Timespan, get_timespan_by_path, kindTimespan, Timespan(), Timespan(da_path_load<i64>(instance, m)))
TARNEL_DA_PATH_GET(EnumValue, get_enum_by_path, kindEnum, EnumValue(), *da_path_at<EnumValue>(instance, m))
TARNEL_DA_PATH_GET(TagSetValue, get_tagset_by_path, kindTagSet, TagSetValue(), *da_path_at<TagSetValue>(instance, m))

#undef TARNEL_DA_PATH_GET

ShortName* Type::get_name32_by_path(void* instance, Tokens tokens, u32 count) const
{
    // resolve() moves at to the owner of the member and type to the level reached. On failure the
    // caller gets the dummy name of the type where the walk stopped, so writing through the result
    // does not touch the instance's member.
    const void* at = instance;
    const Type* type = this;
    const Member* m = resolve(at, type, tokens, count, kindName32);
    return m ? da_path_at<ShortName>(at, m) : type->dummy_name();
}

// ---- Setters

#define TARNEL_DA_PATH_SET(fn, kind, Value, action)                            \
    bool Type::fn(void* instance, Tokens tokens, u32 count, Value value) const \
    {                                                                          \
        const void* at = instance;                                             \
        const Type* type;                                                      \
        const Member* m = resolve(at, type, tokens, count, kind);              \
        if (!m)                                                                \
            return false;                                                      \
        action;                                                                \
        return true;                                                           \
    }

// Nothing is written unless the kind matches exactly: set_int_by_path() on a float member answers
// false. True means that the member was found; what assign(), set_by_name() or set_from_string()
// made of the value is not passed on. A null text becomes "" for the 64 and 256 character strings,
// enums and tag sets, while the wide strings and the short name get the pointer as it is.
TARNEL_DA_PATH_SET(set_int_by_path, kindInt, i32, std::memcpy(da_path_at<char>(at, m), &value, 4))
TARNEL_DA_PATH_SET(set_float_by_path, kindFloat, f32, std::memcpy(da_path_at<char>(at, m), &value, 4))
TARNEL_DA_PATH_SET(set_bool_by_path, kindBool, bool, *da_path_at<bool>(at, m) = value)
TARNEL_DA_PATH_SET(set_color_by_path, kindColor, u32, std::memcpy(da_path_at<char>(at, m), &value, 4))
TARNEL_DA_PATH_SET(set_string64_by_path, kindString64, const char*,
                   da_path_at<CharBuffer<64>>(at, m)->assign(value ? value : ""))
TARNEL_DA_PATH_SET(set_string256_by_path, kindString256, const char*,
                   da_path_at<CharBuffer<256>>(at, m)->assign(value ? value : ""))
TARNEL_DA_PATH_SET(set_date_by_path, kindDate, Date, da_path_at<Date>(at, m)->set_value(value.value()))
TARNEL_DA_PATH_SET(set_timespan_by_path, kindTimespan, Timespan, da_path_at<Timespan>(at, m)->set_value(value.value()))
TARNEL_DA_PATH_SET(set_wstring128_by_path, kindWString128, const utf16_t*,
                   da_path_at<core::WideBuffer<128>>(at, m)->assign(value))
TARNEL_DA_PATH_SET(set_wstring1024_by_path, kindWString1024, const utf16_t*,
                   da_path_at<core::WideBuffer<1024>>(at, m)->assign(value))
TARNEL_DA_PATH_SET(set_name32_by_path, kindName32, const char*, *da_path_at<ShortName>(at, m) = ShortName(value))
TARNEL_DA_PATH_SET(set_enum_by_path, kindEnum, const char*,
                   da_path_at<EnumValue>(at, m)->set_by_name(value ? value : ""))
TARNEL_DA_PATH_SET(set_tagset_by_path, kindTagSet, const char*,
                   da_path_at<TagSetValue>(at, m)->set_from_string(value ? value : ""))

#undef TARNEL_DA_PATH_SET

// ---- By member name

u32 Type::array_size_by_name(const void* instance, const char* name) const
{
    const void* at = instance;
    const Member* m = find_container(name, at);
    if (!m)
        return 0;
    // A structure counts as an array of one, here and in array_capacity_by_name(). It does so even
    // for a null instance, while an array then gives 0.
    if (m->_kind == kindStruct)
        return 1;
    return m->_array && at ? m->_array->count(at) : 0;
}

u32 Type::array_capacity_by_name(const char* name) const
{
    // The capacity belongs to the type, not to an object, so the lookup runs with no instance.
    const void* none = nullptr;
    const Member* m = find_container(name, none);
    if (!m)
        return 0;
    if (m->_kind == kindStruct)
        return 1;
    return m->_array ? m->_array->capacity() : 0;
}

bool Type::clear_array_by_name(void* instance, const char* name) const
{
    const void* at = instance;
    // Looks for arrays only, so the name of a structure answers false and the structure is left
    // unchanged.
    const Member* m = find_in_chain(kindArray, name, nullptr, at);
    if (!m || !m->_array || !instance)
        return false;
    m->_array->clear(const_cast<void*>(at));
    return true;
}

bool Type::remove_array_element_by_name(void* instance, const char* name, u32 index) const
{
    const void* at = instance;
    const Member* m = find_container(name, at);
    // find_container() also finds structures, which have no elements to remove, so the kind is
    // tested. Whether the index is in range is decided by remove_at(), whose answer is passed on.
    if (!m || m->_kind != kindArray || !m->_array || !instance)
        return false;
    return m->_array->remove_at(const_cast<void*>(at), index);
}

bool Type::insert_array_element_by_name(void* instance, const char* name, u32 index) const
{
    const void* at = instance;
    const Member* m = find_container(name, at);
    if (!m || m->_kind != kindArray || !m->_array || !instance)
        return false;
    // The array's own accessor decides whether the element fits at this index, and its answer is
    // the result.
    return m->_array->insert_at(const_cast<void*>(at), index);
}

Property* Type::bind_member_by_name(void* instance, const char* name, u32 index) const
{
    const void* at = instance;
    const Member* m = find_container(name, at);
    if (!m || !instance)
        return nullptr;
    // For an array the index chooses the element to bind; for a structure it is ignored. Null
    // comes back for an unknown name, a null instance or a member without its accessor.
    if (m->_kind == kindArray)
        return m->_array ? m->_array->bind_element(const_cast<void*>(at), index) : nullptr;
    return m->_accessor ? m->_accessor->bind(const_cast<void*>(at)) : nullptr;
}

} // namespace tarnel::da
