// da::Type: the descriptor of one reflected structure, and every generic operation that works on
// an instance through it (defaults, tree reading and writing, member paths, text and log output).
//
// Contract: one descriptor per structure, built once (da::TypeOf<T>::get(), Core/da/da_Reflect.h)
// and read-only afterwards; it owns its member records and their accessors. Instances are
// addressed by pointer; the caller keeps them alive and serialises access (main thread).
// A type may extend a base type held inside it at a fixed offset: defaults, reading, writing and
// printing run the base's members first, then the type's own; member look-ups and paths try the
// type's own members first, then the base's. Path operations never log and answer the missing
// result of their kind. Member and kind tests read the member tables alone, so an array index,
// within the count or not, never changes their answer; reads, writes and resets reach the slot
// an index names below the array's capacity, whatever its count (the count stays), and an index
// at or past the capacity is a missing member.
// Loading never applies defaults first: members a node does not mention keep their values.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Date.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Member.h"
#include "Core/da/da_TagSet.h"

namespace tarnel::io {
class OutputStream;
class InputStream;
} // namespace tarnel::io

namespace tarnel::da {

class DataObject;
class Property;
class Node;
class Tree;

using CreateFunction = DataObject* (*)();
// A type's own check of an instance once it has been read (da_check, Core/da/da_Reflect.h).
using CheckFunction = void (*)(void* instance);
// Path components as split by core::PathTokens.
using Tokens = const char* const*;

class Type {
public:
    // Names are static texts; registry_name may be null.
    Type(const char* type_name, const char* registry_name);
    virtual ~Type();
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    const char* type_name() const { return _type_name; }
    const char* registry_name() const { return _registry_name; }
    const Type* base() const { return _base; }
    u32 base_offset() const { return _base_offset; }
    u32 member_count() const { return _members.count(); }
    const Member* member(u32 i) const { return i < _members.count() ? _members.data() + i : nullptr; }
    CreateFunction create_function() const { return _create; }
    // Offers the create function to the factory table under the registry name (none: nothing).
    void register_factory() const;

    // ---- Description (adders append one record in declaration order)
    Member* add_int(const char* name, u32 offset, i32 def, const char* semantics = "", const char* comment = "",
                    const char* hints = "");
    Member* add_float(const char* name, u32 offset, f32 def, const char* semantics = "", const char* comment = "",
                      const char* hints = "");
    Member* add_bool(const char* name, u32 offset, bool def, const char* semantics = "", const char* comment = "",
                     const char* hints = "");
    Member* add_color(const char* name, u32 offset, u32 def, const char* semantics = "", const char* comment = "",
                      const char* hints = "");
    Member* add_string64(const char* name, u32 offset, const char* def, const char* semantics = "",
                         const char* comment = "", const char* hints = "");
    Member* add_string256(const char* name, u32 offset, const char* def, const char* semantics = "",
                          const char* comment = "", const char* hints = "");
    // The default is ignored: a wstring128 member defaults to the empty text.
    Member* add_wstring128(const char* name, u32 offset, const utf16_t* ignored, const char* semantics = "",
                           const char* comment = "", const char* hints = "");
    Member* add_wstring1024(const char* name, u32 offset, const utf16_t* def, const char* semantics = "",
                            const char* comment = "", const char* hints = "");
    Member* add_name32(const char* name, u32 offset, const char* def, const char* semantics = "",
                       const char* comment = "", const char* hints = "");
    Member* add_date(const char* name, u32 offset, u64 def, const char* semantics = "", const char* comment = "",
                     const char* hints = "");
    Member* add_timespan(const char* name, u32 offset, i64 def, const char* semantics = "", const char* comment = "",
                         const char* hints = "");
    Member* add_enum(const char* name, u32 offset, const char* enum_type, const char* def_item,
                     const char* semantics = "", const char* comment = "", const char* hints = "");
    Member* add_tagset(const char* name, u32 offset, const char* tagset_type, const char* def_tags,
                       const char* semantics = "", const char* comment = "", const char* hints = "");
    // Kind 13 and 14 records taking ownership of their accessor (a null accessor is kept, and
    // every operation then skips the record).
    Member* add_struct_member(const char* name, u32 offset, MemberAccessor* accessor, const char* comment,
                              const char* hints, const char* semantics);
    Member* add_array_member(u32 offset, ArrayAccessor* accessor, const char* comment, const char* hints,
                             const char* semantics);
    // Stores in every kind-13/14 record the name its accessor reports.
    void resolve_nested_names();
    // Gives an int or float member the numbers it may take, lo to hi (both included): reading
    // from a tree checks the number before converting it, and a value outside (or not finite)
    // gives the member its default with a warning naming the member, the value and the range.
    // Answers m.
    Member* set_range(Member* m, f32 lo, f32 hi);

    // ---- Queries

    // The member of that kind named name ("name[i]" gives i through index when given; the text
    // before '[' must equal the member's whole name); own members first, then the base's.
    const Member* find_member(u32 kind, const char* name, u32* index = nullptr) const;
    // Writes one record per member (base members first); answers the member count.
    u32 list_members(Array<MemberInfo>& out, bool append = false) const;
    u32 total_member_count() const;

    // ---- Instance operations

    // Every declared default; nested structures recursively, arrays emptied (storage kept).
    void apply_defaults(void* instance) const;
    // apply_defaults plus every slot of every array (recursively) set to its element defaults.
    void set_defaults(void* instance) const;
    // Members from the node's attributes and children, then the type's check when it has one;
    // false only for a null node or instance.
    bool read_from_node(const Node* node, void* instance) const;
    // While one lives, the warnings of read_from_node on this thread name the document read
    // ("<file>: ") before the member's path below the node first read ("profile[1]/name").
    class ReadingDocument {
    public:
        explicit ReadingDocument(const char* name);
        ~ReadingDocument();
        ReadingDocument(const ReadingDocument&) = delete;
        ReadingDocument& operator=(const ReadingDocument&) = delete;

    private:
        const char* _previous;
    };
    // Every member as attributes and child nodes of the node; false for a null tree or bad id.
    bool save_to_node(const void* instance, u32 node_id, Tree* tree) const;

    // ---- Text writer and log listing (Core/da/da_TextWriter.cpp)
    static void dump_open(u32 level, const char* name, io::OutputStream* out);
    static void dump_close(u32 level, io::OutputStream* out);
    // One line (or nested block) per member; always true.
    bool print_instance(const void* instance, u32 level, io::OutputStream* out) const;
    // The whole instance as one block named by the type name.
    bool write_text(const void* instance, io::OutputStream* out) const;
    // The log listing.
    void print(const void* instance, u32 level) const;

    // ---- Files and streams (Core/da/da_Serializable.cpp)
    bool load_from_file(void* instance, const char* path) const;
    // name: the document in messages ("stream" when none); data_only: see Serializable.
    bool load_from_stream(void* instance, io::InputStream* in, const char* name = nullptr,
                          bool data_only = false) const;
    // False with a log line when the file cannot be opened or not every byte reaches the disk.
    bool save_as_text(const void* instance, const char* path) const;

    // ---- Member paths (Core/da/da_Path.cpp); tokens as split by core::PathTokens
    bool has_member_by_path(const void* instance, Tokens tokens, u32 count) const;
    bool reset_by_path(void* instance, Tokens tokens, u32 count) const;
    bool is_kind_by_path(const void* instance, Tokens tokens, u32 count, u32 kind) const;
    bool is_int_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindInt); }
    bool is_float_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindFloat); }
    bool is_bool_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindBool); }
    bool is_color_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindColor); }
    bool is_string64_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindString64); }
    bool is_date_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindDate); }
    bool is_timespan_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindTimespan); }
    bool is_string256_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindString256); }
    bool is_wstring128_by_path(const void* i, Tokens t, u32 n) const
    {
        return is_kind_by_path(i, t, n, kindWString128);
    }
    bool is_wstring1024_by_path(const void* i, Tokens t, u32 n) const
    {
        return is_kind_by_path(i, t, n, kindWString1024);
    }
    bool is_name32_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindName32); }
    bool is_enum_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindEnum); }
    bool is_tagset_by_path(const void* i, Tokens t, u32 n) const { return is_kind_by_path(i, t, n, kindTagSet); }

    i32 get_int_by_path(const void* instance, Tokens tokens, u32 count) const;
    f32 get_float_by_path(const void* instance, Tokens tokens, u32 count) const;
    bool get_bool_by_path(const void* instance, Tokens tokens, u32 count) const;
    u32 get_color_by_path(const void* instance, Tokens tokens, u32 count) const; // missing: 0xFFFFFFFF
    const char* get_string64_by_path(const void* instance, Tokens tokens, u32 count) const;
    Date get_date_by_path(const void* instance, Tokens tokens, u32 count) const; // missing: now
    Timespan get_timespan_by_path(const void* instance, Tokens tokens, u32 count) const;
    const char* get_string256_by_path(const void* instance, Tokens tokens, u32 count) const;
    const utf16_t* get_wstring128_by_path(const void* instance, Tokens tokens, u32 count) const;
    const utf16_t* get_wstring1024_by_path(const void* instance, Tokens tokens, u32 count) const;
    // Missing: this type's (or the deepest type reached's) "<dummy>" name.
    ShortName* get_name32_by_path(void* instance, Tokens tokens, u32 count) const;
    EnumValue get_enum_by_path(const void* instance, Tokens tokens, u32 count) const;
    TagSetValue get_tagset_by_path(const void* instance, Tokens tokens, u32 count) const;

    bool set_int_by_path(void* instance, Tokens tokens, u32 count, i32 value) const;
    bool set_float_by_path(void* instance, Tokens tokens, u32 count, f32 value) const;
    bool set_bool_by_path(void* instance, Tokens tokens, u32 count, bool value) const;
    bool set_color_by_path(void* instance, Tokens tokens, u32 count, u32 value) const;
    bool set_string64_by_path(void* instance, Tokens tokens, u32 count, const char* value) const;
    bool set_date_by_path(void* instance, Tokens tokens, u32 count, Date value) const;
    bool set_timespan_by_path(void* instance, Tokens tokens, u32 count, Timespan value) const;
    bool set_string256_by_path(void* instance, Tokens tokens, u32 count, const char* value) const;
    bool set_wstring128_by_path(void* instance, Tokens tokens, u32 count, const utf16_t* value) const;
    bool set_wstring1024_by_path(void* instance, Tokens tokens, u32 count, const utf16_t* value) const;
    bool set_name32_by_path(void* instance, Tokens tokens, u32 count, const char* value) const;
    bool set_enum_by_path(void* instance, Tokens tokens, u32 count, const char* item) const;
    bool set_tagset_by_path(void* instance, Tokens tokens, u32 count, const char* tags) const;

    // By member name (exact, no brackets unless stated); own members first, then the base's.
    u32 array_size_by_name(const void* instance, const char* name) const;
    u32 array_capacity_by_name(const char* name) const;
    // Finds the array with find_member, so "name[i]" also works.
    bool clear_array_by_name(void* instance, const char* name) const;
    bool remove_array_element_by_name(void* instance, const char* name, u32 index) const;
    // The opened slot keeps the bytes that stood there.
    bool insert_array_element_by_name(void* instance, const char* name, u32 index) const;
    // A new property over element index of an array member, or over a nested member; the caller
    // owns it. Null for other names.
    Property* bind_member_by_name(void* instance, const char* name, u32 index) const;

    // This type's "<dummy>" name (writes through it change only the dummy).
    ShortName* dummy_name() const { return &_dummy; }

protected:
    void set_base(const Type* base, u32 offset);
    void set_create_function(CreateFunction create) { _create = create; }
    void set_check_function(CheckFunction check) { _check = check; }

private:
    Member* append(const char* name, u32 kind, u32 offset, const char* semantics, const char* comment,
                   const char* hints);
    const Member* find_own(u32 kind, const char* name, u32* index) const;
    // The member of the chain (own, then base) and the address of the instance it belongs to.
    const Member* find_in_chain(u32 kind, const char* name, u32* index, const void*& instance) const;
    const Member* find_exact(const char* name, const void*& instance) const;
    const Member* find_container(const char* name, const void*& instance) const;
    // Follows all but the last token; false when a component names nothing. An array token
    // reaches its slot below the capacity, whatever the count. tables_only walks the member
    // tables alone (the tests of a path): no address is formed and the instance becomes null,
    // so an element index, even past the capacity, changes nothing.
    bool descend(const void*& instance, const Type*& type, Tokens& tokens, u32& count, bool tables_only = false) const;
    const Member* resolve(const void*& instance, const Type*& type, Tokens tokens, u32 count, u32 kind,
                          bool tables_only = false) const;
    void reset_member(const Member& m, void* instance, bool deep) const;

    const char* _type_name;
    const char* _registry_name;
    const Type* _base = nullptr;
    u32 _base_offset = 0;
    CreateFunction _create = nullptr;
    CheckFunction _check = nullptr;
    Array<Member> _members;
    Array<Range*> _ranges; // owned, one per set_range
    mutable ShortName _dummy;
};

} // namespace tarnel::da
