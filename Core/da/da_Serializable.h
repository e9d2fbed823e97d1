// Serializable objects: the per-structure load/save group (da::Serializable<T>) and the shared
// registry (da::Serializable<>): file bindings with their once-a-second reload, the type factory
// table, override macros and expressions.
//
// Contract: da::Serializable<T> is an empty base a reflected T may derive from (a type that
// extends a reflected Base derives from da::Serializable<T, Base>, which derives from Base); it
// adds the group of operations on the instance and, when the instance is destroyed, releases the
// instance's data object (and its binding). Texts written by save_as_text load back unchanged
// through load_from_file. A bound data object is loaded at once and again whenever its file's
// last-write time moves past the one recorded (checked about once per second of update time,
// only while the Core's auto-reload flag is on); a reload that fails records the new time, so a
// broken file is retried only after it changes again. Bindings and the factory table live until
// the process ends; uninitialize deletes every data object at shutdown. The factory table keeps
// the first registration of a name (512 entries); owners register their types from one
// start-up function in a known order (da::register_types, Core/da/da_Reflect.h). Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/da/da_DataObject.h"

#include <type_traits>

namespace tarnel::da {

template <class T = void, class Base = void>
class Serializable;

namespace detail {
struct SerializableRoot {};
template <class Base>
using SerializableBase = std::conditional_t<std::is_void_v<Base>, SerializableRoot, Base>;
} // namespace detail

// The shared registry and helpers.
template <>
class Serializable<void, void> {
public:
    static constexpr u32 MaxFactories = 512;
    struct Factory {
        const char* name;
        u32 hash;
        CreateFunction create;
    };

    // Binds a data object to a file and a node path ("/vesk_Param") and loads it now. A missing
    // file logs a warning and records nothing; binding an object again replaces its binding. A
    // file without the node logs a warning and loads nothing, now and at a reload; the binding
    // stays, so the file loads once it has been mended.
    static void bind_file(DataObject* object, const char* file_name, const char* node_path);
    // The change check; dt in seconds.
    static void update(f32 dt);
    // Deletes every data object and drops every binding.
    static void uninitialize();
    // Drops the binding of a data object (done when the object is released).
    static void unbind(const DataObject* object);
    static u32 binding_count();

    static void register_factory(const char* registry_name, CreateFunction create);
    // The create function registered under the name, or null.
    static CreateFunction find_factory(const char* registry_name);
    static u32 factory_count();
    // The factory at a place in registration order (the first of a name wins), or null past the
    // end; and forgetting every factory registered after the first count of them, so that the
    // names are free again (a later register_factory appends once more).
    static const Factory* factory_at(u32 index);
    static void forget_factories_after(u32 count);

    // Replaces every $(name) outside the eval keyword by the first macro of that name (a quoted
    // value loses its quotes; unknown names vanish); the result is cut at 251 characters.
    static void expand_macros(const DataObject::MacroNames& names, const DataObject::MacroValues& values,
                              CharBuffer<256>& text);
    // The value of the last "$(eval ...)" part that evaluates; a text without such a part that
    // is a plain number gives that number. False when neither gives a value.
    static bool eval_number(const char* text, f32& out);
    // The same answering 0.0 when nothing evaluates.
    static f32 eval_number(const char* text);
    // The macros become the tree's macros; every override whose path names an attribute of the
    // node (a child of the root) stores its text as that attribute's raw text.
    static void write_overrides(const DataObject::MacroNames& names, const DataObject::MacroValues& values,
                                const DataObject::OverrideTable* overrides, const Node* node, Tree* tree);
};

using SerializableRegistry = Serializable<void, void>;

// The load/save group of a reflected structure T (the descriptor is da::TypeOf<T>); its
// operations hide those a reflected Base brings.
template <class T, class Base>
class Serializable : public detail::SerializableBase<Base> {
public:
    bool save_as_text(const char* path) const;
    bool save_to_node(Node* node, Tree* tree) const;
    bool load_from_file(const char* path);
    // name: the document in messages ("stream" when none); data_only: a text document may hold
    // no directive and no $(...) reference (da::DataParser::set_data_only).
    bool load_from_stream(io::InputStream* in, const char* name = nullptr, bool data_only = false);
    bool read_from_node(const Node* node);
    DataObject* data_object();
    // The factory and the get-or-create of an instance given by address.
    static DataObject* create();
    static DataObject* data_object(T* instance);
    void print() const;
    void apply_defaults();
    void set_defaults();

    // Public so that reflected structs stay aggregates.
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
    ~Serializable();

private:
    T* self() { return static_cast<T*>(this); }
    const T* self() const { return static_cast<const T*>(this); }
};

} // namespace tarnel::da
