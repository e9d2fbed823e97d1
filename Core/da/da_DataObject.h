// Properties and data objects: virtual interfaces over reflected instances.
//
// Contract: da::Property is the interface over one reflected instance (member listing, array
// editing by name, reset, kind tests, typed getters and setters); every operation forwards to
// the descriptor (Core/da/da_Type.h) and answers its missing results. Bound and element properties
// address a nested structure or one array element inside an instance and take one member name
// where the interface says path; an element index between the array's count and its capacity
// reaches that slot with the bytes it holds (the count stays), one at or past the capacity gets
// no property. A data object wraps a whole top-level instance: dotted paths (at most 8 components of
// at most 219 characters; longer paths are refused), loading, saving, printing, defaults, path
// overrides and macros.
//
// Data objects are registered by (instance address, type): one per pair, made on first request
// (da::TypeOf<T>::data_object), deleted by release_instance (called when a da::Serializable<T>
// instance is destroyed) or by da::Serializable<>::uninitialize at shutdown, so an instance
// made later at the same address starts without overrides or bindings. Override paths are
// copied. The override table (256 entries) and the macro arrays (16) refuse entries past their
// capacity with a log line. Properties from bind operations belong to the caller; they must not
// outlive their instance. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/FixedHashTab.h"
#include "Core/da/da_Type.h"

namespace tarnel::da {

class ArrayAccessor;

class Property {
public:
    virtual ~Property() = default;

    virtual u32 list_members(Array<MemberInfo>& out) = 0;
    virtual u32 array_size(const char* name) = 0;
    virtual u32 array_capacity(const char* name) = 0;
    virtual Property* bind_member(const char* name, u32 index) = 0;
    virtual bool remove_array_element(const char* name, u32 index) = 0;
    virtual bool clear_array(const char* name) = 0;
    virtual bool insert_array_element(const char* name, u32 index) = 0;
    virtual bool reset(const char* path) = 0;
    virtual bool has_member(const char* path) = 0;

    virtual bool is_float(const char* path) = 0;
    virtual bool is_int(const char* path) = 0;
    virtual bool is_bool(const char* path) = 0;
    virtual bool is_string64(const char* path) = 0;
    virtual bool is_string256(const char* path) = 0;
    virtual bool is_wstring128(const char* path) = 0;
    virtual bool is_wstring1024(const char* path) = 0;
    virtual bool is_name32(const char* path) = 0;
    virtual bool is_color(const char* path) = 0;
    virtual bool is_date(const char* path) = 0;
    virtual bool is_timespan(const char* path) = 0;
    virtual bool is_enum(const char* path) = 0;
    virtual bool is_tagset(const char* path) = 0;

    virtual f32 get_float(const char* path) = 0;
    virtual i32 get_int(const char* path) = 0;
    virtual bool get_bool(const char* path) = 0;
    virtual const char* get_string64(const char* path) = 0;
    virtual const char* get_string256(const char* path) = 0;
    virtual const utf16_t* get_wstring128(const char* path) = 0;
    virtual const utf16_t* get_wstring1024(const char* path) = 0;
    virtual ShortName* get_name32(const char* path) = 0;
    virtual u32 get_color(const char* path) = 0;
    virtual EnumValue get_enum(const char* path) = 0;
    virtual Date get_date(const char* path) = 0;
    virtual Timespan get_timespan(const char* path) = 0;
    virtual TagSetValue get_tagset(const char* path) = 0;

    virtual bool set_float(const char* path, f32 value) = 0;
    virtual bool set_int(const char* path, i32 value) = 0;
    virtual bool set_bool(const char* path, bool value) = 0;
    virtual bool set_color(const char* path, u32 value) = 0;
    virtual bool set_string64(const char* path, const char* value) = 0;
    virtual bool set_name32(const char* path, const char* value) = 0;
    virtual bool set_string256(const char* path, const char* value) = 0;
    virtual bool set_wstring128(const char* path, const utf16_t* value) = 0;
    virtual bool set_wstring1024(const char* path, const utf16_t* value) = 0;
    virtual bool set_enum(const char* path, const char* item) = 0;
    virtual bool set_date(const char* path, Date value) = 0;
    virtual bool set_timespan(const char* path, Timespan value) = 0;
    virtual bool set_tagset(const char* path, const char* tags) = 0;

    // Other spellings of the same operations.
    u32 array_count(const char* name) { return array_size(name); }
    bool remove_element(const char* name, u32 index) { return remove_array_element(name, index); }
    bool insert_element(const char* name, u32 index) { return insert_array_element(name, index); }
    bool has(const char* path) { return has_member(path); }
};

// The shared body of every property: a descriptor, an address and the path rule.
class InstanceProperty : public Property {
public:
    const Type& type() const { return *_type; }

    u32 list_members(Array<MemberInfo>& out) override;
    u32 array_size(const char* name) override;
    u32 array_capacity(const char* name) override;
    Property* bind_member(const char* name, u32 index) override;
    bool remove_array_element(const char* name, u32 index) override;
    bool clear_array(const char* name) override;
    bool insert_array_element(const char* name, u32 index) override;
    bool reset(const char* path) override;
    bool has_member(const char* path) override;

    bool is_float(const char* path) override;
    bool is_int(const char* path) override;
    bool is_bool(const char* path) override;
    bool is_string64(const char* path) override;
    bool is_string256(const char* path) override;
    bool is_wstring128(const char* path) override;
    bool is_wstring1024(const char* path) override;
    bool is_name32(const char* path) override;
    bool is_color(const char* path) override;
    bool is_date(const char* path) override;
    bool is_timespan(const char* path) override;
    bool is_enum(const char* path) override;
    bool is_tagset(const char* path) override;

    f32 get_float(const char* path) override;
    i32 get_int(const char* path) override;
    bool get_bool(const char* path) override;
    const char* get_string64(const char* path) override;
    const char* get_string256(const char* path) override;
    const utf16_t* get_wstring128(const char* path) override;
    const utf16_t* get_wstring1024(const char* path) override;
    ShortName* get_name32(const char* path) override;
    u32 get_color(const char* path) override;
    EnumValue get_enum(const char* path) override;
    Date get_date(const char* path) override;
    Timespan get_timespan(const char* path) override;
    TagSetValue get_tagset(const char* path) override;

    bool set_float(const char* path, f32 value) override;
    bool set_int(const char* path, i32 value) override;
    bool set_bool(const char* path, bool value) override;
    bool set_color(const char* path, u32 value) override;
    bool set_string64(const char* path, const char* value) override;
    bool set_name32(const char* path, const char* value) override;
    bool set_string256(const char* path, const char* value) override;
    bool set_wstring128(const char* path, const utf16_t* value) override;
    bool set_wstring1024(const char* path, const utf16_t* value) override;
    bool set_enum(const char* path, const char* item) override;
    bool set_date(const char* path, Date value) override;
    bool set_timespan(const char* path, Timespan value) override;
    bool set_tagset(const char* path, const char* tags) override;

protected:
    // dotted: paths are split at '.'; else the whole text is one member name.
    InstanceProperty(const Type* type, bool dotted) : _type(type), _dotted(dotted) {}
    // The bound instance, or null when it addresses nothing (the instance itself is null).
    virtual void* address() const = 0;

    // Runs f(address, tokens, count) for a usable path, else answers missing.
    template <class R, class F>
    R with_path(const char* path, R missing, F&& f) const;

    const Type* _type;
    bool _dotted;
};

// A nested structure at instance + offset.
class BoundProperty final : public InstanceProperty {
public:
    BoundProperty(const Type* nested, void* instance, u32 offset)
        : InstanceProperty(nested, false), _instance(instance), _offset(offset)
    {}

protected:
    void* address() const override { return static_cast<char*>(_instance) + _offset; }

private:
    void* _instance;
    u32 _offset;
};

// Slot index of the array member whose accessor is given, inside instance: below the capacity,
// whatever the count (a slot past the count holds the bytes it last held).
class ElementProperty final : public InstanceProperty {
public:
    ElementProperty(const ArrayAccessor* array, void* instance, u32 index);

protected:
    void* address() const override;

private:
    const ArrayAccessor* _array;
    void* _instance;
    u32 _index;
};

using BoundElementProperty = ElementProperty;

class DataObject : public InstanceProperty {
public:
    static constexpr u32 MaxOverrides = 256;
    static constexpr u32 MaxMacros = 16;
    static constexpr u32 MaxPathLength = 219;

    using MacroNames = CArray<CharBuffer<32>, MaxMacros>;
    using MacroValues = CArray<CharBuffer<64>, MaxMacros>;
    // Entry name: the owned copy of the path; value: the override text as given (59 characters).
    using OverrideTable = FixedHashTab<core::NameValue, MaxOverrides>;

    ~DataObject() override;

    void* instance() const { return _instance; }

    // Whole-instance operations.
    bool save_to_tree(Node* node, Tree* tree);
    bool save_to_file(const char* path);
    bool load_from_node(const Node* node);
    bool load_from_stream(io::InputStream* in);
    bool load_from_file(const char* path);
    void print();
    // The declared defaults (arrays emptied); set_defaults also resets every array slot.
    void reset_all();
    void set_defaults();

    // Overrides: a text pinned to a path, applied at once and written by save_to_tree. While a
    // path has one, set_float, set_int, set_string64 and set_string256 refuse it.
    bool has_override(const char* path) const;
    // False (with a log line) when the path is refused or the table is full; the value is still
    // applied in the latter case.
    bool set_override(const char* path, const char* text);
    bool remove_override(const char* path);
    const char* get_override(const char* path) const;
    bool clear_macros();
    // False (with a log line) when 16 macros are held.
    bool add_macro(const char* name, const char* value);
    u32 override_count() const;
    u32 macro_count() const;

    bool set_float(const char* path, f32 value) override;
    bool set_int(const char* path, i32 value) override;
    bool set_string64(const char* path, const char* value) override;
    bool set_string256(const char* path, const char* value) override;

    // The registry of data objects (Core/da/da_DataObject.cpp).
    static DataObject* find_instance(const void* instance, const Type* type);
    static bool register_instance(DataObject* object, const void* instance);
    static DataObject* get_or_create(void* instance, const Type* type);
    // Deletes the data object of the pair (and its file binding); true when there was one.
    static bool release_instance(const void* instance, const Type* type);
    // The same for every type registered at that address; answers how many were deleted.
    static u32 release_all_at(const void* instance);
    static u32 instance_count();
    // Deletes every data object (shutdown); answers how many.
    static u32 release_everything();

protected:
    DataObject(const Type* type, void* instance);
    void* address() const override { return _instance; }

private:
    struct Edits;
    Edits* edits(bool create);

    void* _instance;
    Edits* _edits = nullptr;
};

// The data object of a T instance.
template <class T>
class DataObjectOf final : public DataObject {
public:
    explicit DataObjectOf(T* instance);
    T* instance() const { return static_cast<T*>(DataObject::instance()); }
};

} // namespace tarnel::da
