// da::TypeOf<T>: the descriptor of a reflected structure T, built on first use from T's one
// member list, and the declaration macros. See Core/README-reflection.md for a worked example.
//
// Contract: T declares itself with TARNEL_REFLECT (or TARNEL_REFLECT_EXTENDS for a type that
// extends a reflected base) inside its body and defines da_describe, which adds one line per
// member in declaration order; the member kind follows from the field's C++ type. The
// descriptor is a function-local static made on the first call of TypeOf<T>::get() (never during
// another file's static initialisation order), so nested descriptors exist whenever they are
// asked for. Registration of the create functions is explicit: da::register_types<A, B, ...>()
// from the owner's start-up, in that order. A type may also declare `static void da_check(T&)`:
// Type::read_from_node runs it on the instance once the node is read (so after every load of
// a node, file, stream or bound file), never after defaults or path writes. Main thread only.
#pragma once
#include "Core/da/da_Accessor.h"
#include "Core/da/da_DataObject.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Type.h"

#include <cstring>
#include <new>
#include <type_traits>

// Inside a reflected struct: its type name, registry name (may be nullptr) and describe function.
#define TARNEL_REFLECT(Self, type_name_text, registry_name_text)        \
    using da_self = Self;                                               \
    using da_base = void;                                               \
    static constexpr const char* da_type_name = type_name_text;         \
    static constexpr const char* da_registry_name = registry_name_text; \
    static void da_describe(::tarnel::da::TypeOf<Self>& t)

// The same for a struct that derives from the reflected struct Base.
#define TARNEL_REFLECT_EXTENDS(Self, Base, type_name_text, registry_name_text) \
    using da_self = Self;                                                      \
    using da_base = Base;                                                      \
    static constexpr const char* da_type_name = type_name_text;                \
    static constexpr const char* da_registry_name = registry_name_text;        \
    static void da_describe(::tarnel::da::TypeOf<Self>& t)

namespace tarnel::da {

// True for a struct declared with TARNEL_REFLECT (not merely derived from one).
template <class T>
concept Reflected = requires
{
    typename T::da_self;
}
&&std::is_same_v<typename T::da_self, T>;

// True for a reflected struct that declares its own check of a read instance,
// `static void da_check(T&)` (one inherited from a base is the base's, not T's).
template <class T>
concept Checked = requires
{
    &T::da_check;
}
&&std::is_same_v<decltype(&T::da_check), void (*)(T&)>;

namespace detail {

// Byte offset of a data member (reflected structs are plain data; no object is touched).
template <class T, class F>
u32 member_offset(F T::*field)
{
    constexpr uintptr_t probe = 0x10000;
    const T* at = reinterpret_cast<const T*>(probe);
    return u32(reinterpret_cast<uintptr_t>(&(at->*field)) - probe);
}

template <class T, class B>
u32 base_offset()
{
    constexpr uintptr_t probe = 0x10000;
    T* at = reinterpret_cast<T*>(probe);
    return u32(reinterpret_cast<uintptr_t>(static_cast<B*>(at)) - probe);
}

} // namespace detail

template <class T>
class TypeOf final : public Type {
    static_assert(Reflected<T>, "declare the struct with TARNEL_REFLECT");

public:
    // The descriptor, built on the first call.
    static const TypeOf& get()
    {
        static TypeOf descriptor;
        return descriptor;
    }

    // A new zero-filled, constructed T (no defaults applied) and its data object; the caller owns
    // the instance. Null when memory runs out.
    static DataObject* create()
    {
        void* block = ::operator new(sizeof(T), std::align_val_t(alignof(T)), std::nothrow);
        if (!block)
            return nullptr;
        std::memset(block, 0, sizeof(T));
        return data_object(new (block) T);
    }
    // The registered data object of an instance, made on first request.
    static DataObject* data_object(T* instance)
    {
        const Type* type = &get();
        if (DataObject* found = DataObject::find_instance(instance, type))
            return found;
        auto* made = new (std::nothrow) DataObjectOf<T>(instance);
        if (made)
            DataObject::register_instance(made, instance);
        return made;
    }
    static ShortName* name_by_path(T* instance, Tokens tokens, u32 count)
    {
        return get().get_name32_by_path(instance, tokens, count);
    }
    static bool print_members(const T* instance, u32 level, io::OutputStream* out)
    {
        return get().print_instance(instance, level, out);
    }

    // ---- Member list lines; the kind follows from the field type.
    Member* add(const char* n, i32 T::*f, i32 d, const char* s = "", const char* c = "", const char* h = "")
    {
        return add_int(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, f32 T::*f, f32 d, const char* s = "", const char* c = "", const char* h = "")
    {
        return add_float(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, bool T::*f, bool d, const char* s = "", const char* c = "", const char* h = "")
    {
        return add_bool(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, CharBuffer<64> T::*f, const char* d, const char* s = "", const char* c = "",
                const char* h = "")
    {
        return add_string64(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, CharBuffer<256> T::*f, const char* d, const char* s = "", const char* c = "",
                const char* h = "")
    {
        return add_string256(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, core::WideBuffer<128> T::*f, const utf16_t* d, const char* s = "", const char* c = "",
                const char* h = "")
    {
        Member* m = add_wstring128(n, detail::member_offset(f), d, s, c, h);
        m->_default.wide = d ? d : u"";
        return m;
    }
    Member* add(const char* n, core::WideBuffer<1024> T::*f, const utf16_t* d, const char* s = "", const char* c = "",
                const char* h = "")
    {
        return add_wstring1024(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, ShortName T::*f, const char* d, const char* s = "", const char* c = "",
                const char* h = "")
    {
        return add_name32(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, Date T::*f, u64 d, const char* s = "", const char* c = "", const char* h = "")
    {
        return add_date(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add(const char* n, Timespan T::*f, i64 d, const char* s = "", const char* c = "", const char* h = "")
    {
        return add_timespan(n, detail::member_offset(f), d, s, c, h);
    }
    // A packed colour (u32 fields are colours only when added as such).
    Member* add_color(const char* n, u32 T::*f, u32 d, const char* s = "", const char* c = "", const char* h = "")
    {
        return Type::add_color(n, detail::member_offset(f), d, s, c, h);
    }
    Member* add_enum(const char* n, EnumValue T::*f, const char* enum_type, const char* d, const char* s = "",
                     const char* c = "", const char* h = "")
    {
        return Type::add_enum(n, detail::member_offset(f), enum_type, d, s, c, h);
    }
    Member* add_tagset(const char* n, TagSetValue T::*f, const char* set_type, const char* d, const char* s = "",
                       const char* c = "", const char* h = "")
    {
        return Type::add_tagset(n, detail::member_offset(f), set_type, d, s, c, h);
    }
    // A nested reflected structure; a null name means the nested type's type name.
    template <Reflected N>
    Member* add_struct(N T::*f, const char* name = nullptr, const char* c = "", const char* h = "", const char* s = "")
    {
        const u32 offset = detail::member_offset(f);
        return add_struct_member(name, offset, new (std::nothrow) MemberAccessorOf<N>(offset, name), c, h, s);
    }
    template <Reflected N>
    Member* add_nested(N T::*f, const char* name = nullptr, const char* c = "", const char* h = "", const char* s = "")
    {
        return add_struct(f, name, c, h, s);
    }
    // A fixed array of reflected elements, named by the element type's type name.
    template <Reflected E, u32 N>
    Member* add_array(CArray<E, N> T::*f, const char* c = "", const char* h = "", const char* s = "")
    {
        const u32 offset = detail::member_offset(f);
        return add_array_member(offset, new (std::nothrow) ArrayAccessorOf<E, N>(offset), c, h, s);
    }

private:
    TypeOf() : Type(T::da_type_name, T::da_registry_name)
    {
        using B = typename T::da_base;
        if constexpr (!std::is_void_v<B>) {
            static_assert(Reflected<B> && std::is_base_of_v<B, T>, "the base must be a reflected base class");
            set_base(&TypeOf<B>::get(), detail::base_offset<T, B>());
        }
        set_create_function(&TypeOf::create);
        if constexpr (Checked<T>)
            set_check_function([](void* instance) { T::da_check(*static_cast<T*>(instance)); });
        T::da_describe(*this);
        resolve_nested_names();
    }
};

template <class T>
const Type& MemberAccessorOf<T>::getter()
{
    return TypeOf<T>::get();
}

template <class T, u32 N>
const Type& ArrayAccessorOf<T, N>::getter()
{
    return TypeOf<T>::get();
}

template <class T>
DataObjectOf<T>::DataObjectOf(T* instance) : DataObject(&TypeOf<T>::get(), instance)
{}

// Offers the create functions of the types to the factory table, in this order.
template <class... Ts>
void register_types()
{
    (TypeOf<Ts>::get().register_factory(), ...);
}

// The spelling of the descriptor base used where a type names its own.
template <class T>
using TypeBase = Type;

// The descriptor of T.
template <class T>
const TypeOf<T>& type_of()
{
    return TypeOf<T>::get();
}

// ---- da::Serializable<T>

template <class T, class Base>
bool Serializable<T, Base>::save_as_text(const char* path) const
{
    return TypeOf<T>::get().save_as_text(self(), path);
}
template <class T, class Base>
bool Serializable<T, Base>::save_to_node(Node* node, Tree* tree) const
{
    if (!tree)
        return false;
    const u32 id = tree->node_id(node);
    return id != Tree::InvalidId && TypeOf<T>::get().save_to_node(self(), id, tree);
}
template <class T, class Base>
bool Serializable<T, Base>::load_from_file(const char* path)
{
    return TypeOf<T>::get().load_from_file(self(), path);
}
template <class T, class Base>
bool Serializable<T, Base>::load_from_stream(io::InputStream* in, const char* name, bool data_only)
{
    return TypeOf<T>::get().load_from_stream(self(), in, name, data_only);
}
template <class T, class Base>
bool Serializable<T, Base>::read_from_node(const Node* node)
{
    return TypeOf<T>::get().read_from_node(node, self());
}
template <class T, class Base>
DataObject* Serializable<T, Base>::data_object()
{
    return TypeOf<T>::data_object(self());
}
template <class T, class Base>
DataObject* Serializable<T, Base>::create()
{
    return TypeOf<T>::create();
}
template <class T, class Base>
DataObject* Serializable<T, Base>::data_object(T* instance)
{
    return TypeOf<T>::data_object(instance);
}
template <class T, class Base>
void Serializable<T, Base>::print() const
{
    TypeOf<T>::get().print(self(), 0);
}
template <class T, class Base>
void Serializable<T, Base>::apply_defaults()
{
    TypeOf<T>::get().apply_defaults(self());
}
template <class T, class Base>
void Serializable<T, Base>::set_defaults()
{
    TypeOf<T>::get().set_defaults(self());
}
template <class T, class Base>
Serializable<T, Base>::~Serializable()
{
    if (DataObject::instance_count() != 0)
        DataObject::release_instance(self(), &TypeOf<T>::get());
}

} // namespace tarnel::da
