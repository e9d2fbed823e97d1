// Properties, data objects, overrides and macros, and the registry of data objects.
//
// Sections: registry; shared property body; bound and element properties; data objects.
#include "Core/da/da_DataObject.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Accessor.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Core/mem/mem_Allocator.h"

#include <cstring>
#include <new>

namespace tarnel::da {

// ---------------------------------------------------------------------------------------------
// Registry: open addressing over (instance, type) pairs, removed slots marked.

namespace {

// A slot of zero bytes is one that was never used, which is why a memset is enough to set up or
// empty the table.
struct DaInstanceSlot {
    const void* instance;
    const Type* type;
    DataObject* object; // null: free (never used or removed, see removed)
    u32 removed;
};

// Linear probing over a power-of-two number of slots. The type is part of the key because one
// address can be that of an object and of its first member. The table does not own the objects:
// remove() hands the pointer back and the caller deletes it.
class DaInstanceTable {
public:
    DataObject* find(const void* instance, const Type* type) const
    {
        const i32 i = locate(instance, type);
        return i >= 0 ? _slots[i].object : nullptr;
    }

    bool insert(const void* instance, const Type* type, DataObject* object)
    {
        // A pair that is already present keeps its slot and gets the new pointer; the object it
        // held before is not deleted here.
        const i32 i = locate(instance, type);
        if (i >= 0) {
            _slots[i].object = object;
            return true;
        }
        // Keeps used and removed slots together at three quarters or less, so that probes meet a
        // never-used slot and stop. With 64 slots the 48th entry still fits (48 * 4 = 192) and the
        // 49th grows the table (196 > 192). With no storage yet, 4 > 0 makes the first insert
        // allocate.
        if ((_used + _removed + 1) * 4 > _size * 3 && !grow())
            return false;
        put(instance, type, object);
        return true;
    }

    DataObject* remove(const void* instance, const Type* type)
    {
        const i32 i = locate(instance, type);
        if (i < 0)
            return nullptr;
        DataObject* object = _slots[i].object;
        // Marked as removed and not simply freed: entries that were placed further along because
        // this slot was taken would otherwise be cut off from locate().
        _slots[i] = DaInstanceSlot{nullptr, nullptr, nullptr, 1};
        --_used;
        ++_removed;
        return object;
    }

    u32 count() const { return _used; }
    u32 size() const { return _size; }
    const DaInstanceSlot& slot(u32 i) const { return _slots[i]; }

    // Empties the table (storage kept).
    void clear()
    {
        if (_slots)
            std::memset(static_cast<void*>(_slots), 0, sizeof(DaInstanceSlot) * _size);
        _used = 0;
        _removed = 0;
    }

private:
    static u64 hash(const void* instance, const Type* type)
    {
        // The mask keeps only low bits, and aligned pointers differ little there; the final shift
        // mixes higher bits of the product into them.
        u64 h = u64(reinterpret_cast<uintptr_t>(instance)) * 0x9E3779B97F4A7C15ull;
        h ^= u64(reinterpret_cast<uintptr_t>(type)) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 31);
    }

    // Returns the index of the slot that holds the pair, or -1. The search wraps round at the end
    // of the array and takes at most one full turn.
    i32 locate(const void* instance, const Type* type) const
    {
        if (!_slots)
            return -1;
        const u32 mask = _size - 1;
        u32 i = u32(hash(instance, type)) & mask;
        for (u32 n = 0; n < _size; ++n, i = (i + 1) & mask) {
            const DaInstanceSlot& s = _slots[i];
            if (s.object && s.instance == instance && s.type == type)
                return i32(i);
            // Only a never-used slot ends the search; a removed one may have entries of the same
            // chain behind it.
            if (!s.object && !s.removed)
                return -1;
        }
        return -1;
    }

    // The pair must not be in the table yet and a slot without an object must exist, since the
    // loop has no other end. insert() and grow() see to both.
    void put(const void* instance, const Type* type, DataObject* object)
    {
        const u32 mask = _size - 1;
        u32 i = u32(hash(instance, type)) & mask;
        while (_slots[i].object)
            i = (i + 1) & mask;
        // The first slot without an object may be a removed one; it is taken over and no longer
        // counts as removed.
        if (_slots[i].removed)
            --_removed;
        _slots[i] = DaInstanceSlot{instance, type, object, 0};
        ++_used;
    }

    bool grow()
    {
        // Doubles only when at least half of the slots hold objects; otherwise the same size is
        // built afresh, which gets rid of the removed marks. With 64 slots, 20 used and 28 removed
        // give 64 again, while 32 used give 128.
        const u32 size = _size ? (_used * 2 >= _size ? _size * 2 : _size) : 64;
        auto* slots = static_cast<DaInstanceSlot*>(mem::tmp_mem()->alloc(sizeof(DaInstanceSlot) * size));
        // The old slots have not been touched at this point, so a failure leaves the table usable
        // as it was.
        if (!slots) {
            log::error("Serializable", "no memory for the table of data objects\n");
            return false;
        }
        std::memset(static_cast<void*>(slots), 0, sizeof(DaInstanceSlot) * size);
        DaInstanceSlot* old = _slots;
        const u32 old_size = _size;
        _slots = slots;
        _size = size;
        // put() counts each entry again as it is moved, so both counters start from zero.
        _used = 0;
        _removed = 0;
        for (u32 i = 0; i < old_size; ++i)
            if (old[i].object)
                put(old[i].instance, old[i].type, old[i].object);
        if (old)
            mem::tmp_mem()->free(old);
        return true;
    }

    DaInstanceSlot* _slots = nullptr;
    // Zero or a power of two (64, 128 and so on); the masks in locate() and put() depend on it.
    u32 _size = 0;
    u32 _used = 0;
    // Slots marked as removed; they count towards the load limit because probes have to pass them.
    u32 _removed = 0;
};

// Lives until the process ends, so that instances destroyed by static destructors can still
// release their data objects.
DaInstanceTable& da_instances()
{
    // Placement into static storage registers no destructor for the table, and the function-local
    // static builds it on first use, whatever the order of static constructors.
    alignas(DaInstanceTable) static unsigned char storage[sizeof(DaInstanceTable)];
    static DaInstanceTable* table = new (storage) DaInstanceTable();
    return *table;
}

} // namespace

DataObject* DataObject::find_instance(const void* instance, const Type* type)
{
    return instance ? da_instances().find(instance, type) : nullptr;
}

bool DataObject::register_instance(DataObject* object, const void* instance)
{
    TARNEL_ASSERT(instance != nullptr);
    if (!object || !instance)
        return false;
    // The key is the object's own type with the address given here. That should be the address the
    // object was made with, because the destructor looks for its entry under _instance.
    return da_instances().insert(instance, &object->type(), object);
}

DataObject* DataObject::get_or_create(void* instance, const Type* type)
{
    if (!instance || !type)
        return nullptr;
    if (DataObject* found = find_instance(instance, type))
        return found;
    auto* made = new (std::nothrow) DataObject(type, instance);
    if (made && !register_instance(made, instance)) {
        // The destructor finds no entry that points to this object, so the delete leaves the
        // registry as it was.
        delete made;
        return nullptr;
    }
    return made;
}

bool DataObject::release_instance(const void* instance, const Type* type)
{
    // The entry goes first and the object after it, so the destructor no longer finds itself in
    // the table. For an unknown pair the delete acts on null and the result is false.
    DataObject* object = da_instances().remove(instance, type);
    delete object;
    return object != nullptr;
}

u32 DataObject::release_all_at(const void* instance)
{
    DaInstanceTable& t = da_instances();
    u32 n = 0;
    // Several types can be registered at one address, each in a slot of its own choosing, so the
    // whole table is walked. Removal only marks a slot and moves no other entry, which keeps the
    // index valid.
    for (u32 i = 0; i < t.size(); ++i) {
        const DaInstanceSlot& s = t.slot(i);
        if (s.object && s.instance == instance) {
            release_instance(instance, s.type);
            ++n;
        }
    }
    return n;
}

u32 DataObject::instance_count()
{
    return da_instances().count();
}

u32 DataObject::release_everything()
{
    DaInstanceTable& t = da_instances();
    u32 n = 0;
    for (u32 i = 0; i < t.size(); ++i) {
        // Copied, not referenced: remove() clears the slot, and s.object would be null by the time
        // it is deleted.
        const DaInstanceSlot s = t.slot(i);
        if (s.object) {
            t.remove(s.instance, s.type);
            delete s.object;
            ++n;
        }
    }
    // The loop leaves removed marks behind; this wipes them so that the table starts empty again.
    t.clear();
    return n;
}

// ---------------------------------------------------------------------------------------------
// Shared property body

template <class R, class F>
R InstanceProperty::with_path(const char* path, R missing, F&& f) const
{
    // The address is asked for on every call: an element property works it out from its array and
    // index, so it is not kept between calls.
    void* at = address();
    if (!at || !path || !*path)
        return missing;
    // Without dotted paths the whole string is one member name: "a.b" is looked up as it stands
    // and not split into two steps.
    if (!_dotted) {
        const char* one[1] = {path};
        return f(at, one, 1u);
    }
    if (std::strlen(path) > DataObject::MaxPathLength) {
        log::warning(_type->type_name(), "path \"%.48s...\" is longer than %u characters, ignoring it\n", path,
                     DataObject::MaxPathLength);
        return missing;
    }
    // The tokens are handed on as pointers, so this object has to stay alive until f returns.
    core::PathTokens tokens(path, ".");
    if (tokens.count == 0)
        return missing;
    return f(at, tokens.tokens, tokens.count);
}

u32 InstanceProperty::list_members(Array<MemberInfo>& out)
{
    return _type->list_members(out, false);
}

// This and the array functions below take a plain member name, not a path, so dots are not split
// here. Without an address they answer 0, null or false.
u32 InstanceProperty::array_size(const char* name)
{
    void* at = address();
    return at ? _type->array_size_by_name(at, name) : 0;
}

u32 InstanceProperty::array_capacity(const char* name)
{
    // Needs no address: the capacity is asked of the type alone, without an instance.
    return _type->array_capacity_by_name(name);
}

Property* InstanceProperty::bind_member(const char* name, u32 index)
{
    void* at = address();
    return at ? _type->bind_member_by_name(at, name, index) : nullptr;
}

bool InstanceProperty::remove_array_element(const char* name, u32 index)
{
    void* at = address();
    return at && _type->remove_array_element_by_name(at, name, index);
}

bool InstanceProperty::clear_array(const char* name)
{
    void* at = address();
    return at && _type->clear_array_by_name(at, name);
}

bool InstanceProperty::insert_array_element(const char* name, u32 index)
{
    void* at = address();
    return at && _type->insert_array_element_by_name(at, name, index);
}

// The lines that use this macro write their call with the names at, t and n, which are the
// parameters of this lambda, so the two must be renamed together. The cast fixes the return type
// of with_path, which is deduced from the missing value: a bare nullptr would make it nullptr_t
// instead of const char*.
#define TARNEL_DA_PROP(Result, fn, missing, call)                                                              \
    Result InstanceProperty::fn(const char* path)                                                              \
    {                                                                                                          \
        return with_path(path, static_cast<Result>(missing), [&](void* at, Tokens t, u32 n) { return call; }); \
    }
// The setter form: false is also the answer when there is no address, the path is null or empty,
// or it is too long.
#define TARNEL_DA_PROP_SET(fn, Value, call)                                             \
    bool InstanceProperty::fn(const char* path, Value value)                            \
    {                                                                                   \
        return with_path(path, false, [&](void* at, Tokens t, u32 n) { return call; }); \
    }

// The third argument is what the caller gets when with_path gives up before asking the type. It is
// mostly zero or null, but get_name32 gives the type's dummy name and get_color a value with all
// bits set.
TARNEL_DA_PROP(bool, reset, false, _type->reset_by_path(at, t, n))
TARNEL_DA_PROP(bool, has_member, false, _type->has_member_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_float, false, _type->is_float_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_int, false, _type->is_int_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_bool, false, _type->is_bool_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_string64, false, _type->is_string64_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_string256, false, _type->is_string256_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_wstring128, false, _type->is_wstring128_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_wstring1024, false, _type->is_wstring1024_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_name32, false, _type->is_name32_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_color, false, _type->is_color_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_date, false, _type->is_date_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_timespan, false, _type->is_timespan_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_enum, false, _type->is_enum_by_path(at, t, n))
TARNEL_DA_PROP(bool, is_tagset, false, _type->is_tagset_by_path(at, t, n))

TARNEL_DA_PROP(f32, get_float, 0.0f, _type->get_float_by_path(at, t, n))
TARNEL_DA_PROP(i32, get_int, 0, _type->get_int_by_path(at, t, n))
TARNEL_DA_PROP(bool, get_bool, false, _type->get_bool_by_path(at, t, n))
TARNEL_DA_PROP(const char*, get_string64, nullptr, _type->get_string64_by_path(at, t, n))
TARNEL_DA_PROP(const char*, get_string256, nullptr, _type->get_string256_by_path(at, t, n))
TARNEL_DA_PROP(const utf16_t*, get_wstring128, nullptr, _type->get_wstring128_by_path(at, t, n))
TARNEL_DA_PROP(const utf16_t*, get_wstring1024, nullptr, _type->get_wstring1024_by_path(at, t, n))
TARNEL_DA_PROP(ShortName*, get_name32, _type->dummy_name(), _type->get_name32_by_path(at, t, n))
TARNEL_DA_PROP(u32, get_color, 0xFFFFFFFFu, _type->get_color_by_path(at, t, n))
TARNEL_DA_PROP(EnumValue, get_enum, EnumValue(), _type->get_enum_by_path(at, t, n))
TARNEL_DA_PROP(Date, get_date, Date(), _type->get_date_by_path(at, t, n))
TARNEL_DA_PROP(Timespan, get_timespan, Timespan(), _type->get_timespan_by_path(at, t, n))
TARNEL_DA_PROP(TagSetValue, get_tagset, TagSetValue(), _type->get_tagset_by_path(at, t, n))

TARNEL_DA_PROP_SET(set_float, f32, _type->set_float_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_int, i32, _type->set_int_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_bool, bool, _type->set_bool_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_color, u32, _type->set_color_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_string64, const char*, _type->set_string64_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_name32, const char*, _type->set_name32_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_string256, const char*, _type->set_string256_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_wstring128, const utf16_t*, _type->set_wstring128_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_wstring1024, const utf16_t*, _type->set_wstring1024_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_enum, const char*, _type->set_enum_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_date, Date, _type->set_date_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_timespan, Timespan, _type->set_timespan_by_path(at, t, n, value))
TARNEL_DA_PROP_SET(set_tagset, const char*, _type->set_tagset_by_path(at, t, n, value))

#undef TARNEL_DA_PROP
#undef TARNEL_DA_PROP_SET

// ---------------------------------------------------------------------------------------------
// Element property

ElementProperty::ElementProperty(const ArrayAccessor* array, void* instance, u32 index)
    : InstanceProperty(&array->type(), false), _array(array), _instance(instance), _index(index)
{}

// The slot is reached whatever the array's count (bind_element made none past the capacity).
void* ElementProperty::address() const
{
    return _array->slot(_instance, _index);
}

// ---------------------------------------------------------------------------------------------
// Data objects

struct DataObject::Edits {
    // Keyed by the hash of the path. Each entry's name is a copy of the path allocated from
    // string_mem, which this object has to free.
    OverrideTable overrides;
    // names and values run in parallel: entry i of one belongs to entry i of the other, so they
    // are filled and cleared together.
    MacroNames names;
    MacroValues values;
};

// Passing true turns on dotted paths. The object is not registered by being constructed;
// get_or_create() does that as a separate step.
DataObject::DataObject(const Type* type, void* instance) : InstanceProperty(type, true), _instance(instance) {}

DataObject::~DataObject()
{
    // Deleted directly rather than through the registry: leave no entry behind.
    DaInstanceTable& t = da_instances();
    // The comparison with this matters: another object may have been registered for the same pair,
    // and its entry must stay. After release_instance() the entry is already gone.
    if (t.find(_instance, _type) == this)
        t.remove(_instance, _type);
    Serializable<>::unbind(this);
    if (_edits) {
        for (u32 i = 0; i < MaxOverrides; ++i) {
            // Buckets are visited by position, and key 0 marks one that holds nothing.
            auto* b = _edits->overrides.bucket_at(i);
            if (b->key != 0 && b->value.name)
                mem::string_mem()->free(const_cast<char*>(b->value.name));
        }
        // Built by placement new in a tmp_mem block, so the destructor is called by hand and the
        // block goes back to the same allocator.
        _edits->~Edits();
        mem::tmp_mem()->free(_edits);
    }
}

// The block is made only when something is first recorded, so an object without overrides or
// macros carries just a null pointer. With create false, null means that nothing was ever
// recorded; with create true, it means that memory ran out.
DataObject::Edits* DataObject::edits(bool create)
{
    if (_edits || !create)
        return _edits;
    void* block = mem::tmp_mem()->alloc(sizeof(Edits));
    if (!block) {
        log::error(_type->type_name(), "no memory for overrides and macros\n");
        return nullptr;
    }
    _edits = new (block) Edits();
    return _edits;
}

bool DataObject::save_to_tree(Node* node, Tree* tree)
{
    if (!tree)
        return false;
    // A node the tree gives no valid id for fails the save before anything is written.
    const u32 id = tree->node_id(node);
    if (id == Tree::InvalidId || !_type->save_to_node(_instance, id, tree))
        return false;
    // The members are written before the overrides and macros. An object that has Edits takes this
    // branch even when its lists are empty again; one without clears the tree's macros, so that
    // none from an earlier save stay.
    if (_edits)
        Serializable<>::write_overrides(_edits->names, _edits->values, &_edits->overrides, node, tree);
    else
        tree->clear_macros();
    return true;
}

bool DataObject::save_to_file(const char* path)
{
    return _type->save_as_text(_instance, path);
}
bool DataObject::load_from_node(const Node* node)
{
    // This and the other load and reset calls go straight to the type and do not consult _edits
    // here; recorded overrides stay recorded.
    return _type->read_from_node(node, _instance);
}
bool DataObject::load_from_stream(io::InputStream* in)
{
    return _type->load_from_stream(_instance, in);
}
bool DataObject::load_from_file(const char* path)
{
    return _type->load_from_file(_instance, path);
}
void DataObject::print()
{
    _type->print(_instance, 0);
}
void DataObject::reset_all()
{
    _type->apply_defaults(_instance);
}
void DataObject::set_defaults()
{
    _type->set_defaults(_instance);
}

bool DataObject::has_override(const char* path) const
{
    // The whole path text is hashed, so an override on "a" does not count as one on "a.b".
    return _edits && path && _edits->overrides.find(core::hash_string(path)) != nullptr;
}

const char* DataObject::get_override(const char* path) const
{
    if (!_edits || !path)
        return nullptr;
    const auto* b = _edits->overrides.find(core::hash_string(path));
    // The text as it was given to set_override(), before macro expansion. The pointer leads into
    // the table entry, so it should not be kept past a change or removal of that override.
    return b ? b->value.value.c_str() : nullptr;
}

// True also when there was no such override. The member keeps the value the override gave it; only
// the record goes, after which the setters below accept the path again.
bool DataObject::remove_override(const char* path)
{
    if (!_edits || !path)
        return true;
    if (auto* b = _edits->overrides.remove(core::hash_string(path))) {
        // The bucket that remove() returns still carries its old value, so the path copy is freed
        // through it and then nulled to keep it from being freed twice.
        mem::string_mem()->free(const_cast<char*>(b->value.name));
        b->value.name = nullptr;
    }
    return true;
}

// Works in two steps: the text is recorded under the path, then expanded and written to the
// member. The result tells whether it was recorded, not whether the member changed: with a full
// table the value is still applied and false comes back.
bool DataObject::set_override(const char* path, const char* text)
{
    const u32 length = path ? u32(std::strlen(path)) : 0;
    if (length == 0 || length > MaxPathLength) {
        log::warning(_type->type_name(), "override path \"%.48s\" is empty or longer than %u characters, ignoring it\n",
                     path ? path : "", MaxPathLength);
        return false;
    }
    if (!text)
        text = "";
    Edits* e = edits(true);
    bool recorded = false;
    if (e) {
        const u32 key = core::hash_string(path);
        auto* existing = e->overrides.find(key);
        // A second override of the same path reuses its entry, so replacing one works even when
        // the table is full.
        core::NameValue* entry = existing ? &existing->value : e->overrides.insert(key);
        if (entry) {
            // The new copy is made before the old name is freed, so a failed allocation leaves an
            // existing override with its name and text intact.
            char* copy = static_cast<char*>(mem::string_mem()->alloc(length + 1));
            if (copy) {
                std::memcpy(copy, path, length + 1);
                if (existing && entry->name)
                    mem::string_mem()->free(const_cast<char*>(entry->name));
                entry->name = copy;
                entry->value = text;
                recorded = true;
            } else if (!existing) {
                // An entry that was just inserted must not stay without a name; one that existed
                // before is left alone.
                e->overrides.remove(key);
            }
        }
        if (!recorded)
            log::warning(_type->type_name(), "override table full (%u entries), \"%s\" is applied but not kept\n",
                         MaxOverrides, path);
    }

    // Expansion runs on a work copy, so the table keeps the text with its macro references. Only
    // macros added before this call take part; adding one later does not rewrite the member.
    CharBuffer<256> work(text);
    if (e)
        Serializable<>::expand_macros(e->names, e->values, work);
    core::PathTokens tokens(path, ".");
    if (tokens.count == 0)
        return false;
    const Tokens t = tokens.tokens;
    const u32 n = tokens.count;
    // The type is called directly because the setters of this class would refuse the path: its
    // override has just been recorded. A member that is neither a string of these two sizes nor a
    // number is not written here.
    if (_type->is_string64_by_path(_instance, t, n)) {
        _type->set_string64_by_path(_instance, t, n, work.c_str());
    } else if (_type->is_string256_by_path(_instance, t, n)) {
        _type->set_string256_by_path(_instance, t, n, work.c_str());
    } else if (_type->is_float_by_path(_instance, t, n) || _type->is_int_by_path(_instance, t, n)) {
        // Integers are evaluated as f32 as well, so an expression may have a fractional result on
        // the way.
        f32 number = 0.0f;
        if (!Serializable<>::eval_number(work.c_str(), number)) {
            log::warning(_type->type_name(), "override \"%s\" = \"%s\" is not a number, member unchanged\n", path,
                         work.c_str());
        } else if (_type->is_float_by_path(_instance, t, n)) {
            _type->set_float_by_path(_instance, t, n, number);
        } else {
            // Converting a float outside the range of i32 is undefined, so the ends are clamped
            // first: 3e9 gives 2147483647. The bound is 2147483648.0f because f32 cannot hold
            // 2147483647 exactly. NaN fails every comparison, including the one with itself, and
            // leaves 0; 2.9 is cut to 2.
            i32 v = 0;
            if (number >= 2147483648.0f)
                v = 2147483647;
            else if (number <= -2147483648.0f)
                v = i32(-2147483647 - 1);
            else if (number == number)
                v = i32(number);
            _type->set_int_by_path(_instance, t, n, v);
        }
    }
    return recorded;
}

bool DataObject::clear_macros()
{
    // Overrides are not touched, and members already written with expanded macros keep their
    // values. The Edits block stays allocated for later use.
    if (_edits) {
        _edits->names.clear();
        _edits->values.clear();
    }
    return true;
}

bool DataObject::add_macro(const char* name, const char* value)
{
    Edits* e = edits(true);
    if (!e)
        return false;
    // Both lists are checked before either grows, so they stay in step. Names are not compared:
    // adding the same name twice makes two entries.
    if (e->names.count() >= MaxMacros || e->values.count() >= MaxMacros) {
        log::warning(_type->type_name(), "%u macros are held, ignoring \"%s\"\n", MaxMacros, name ? name : "");
        return false;
    }
    e->names.push_back(CharBuffer<32>(name));
    e->values.push_back(CharBuffer<64>(value));
    return true;
}

u32 DataObject::override_count() const
{
    return _edits ? _edits->overrides.count() : 0;
}
u32 DataObject::macro_count() const
{
    return _edits ? _edits->names.count() : 0;
}

bool DataObject::set_float(const char* path, f32 value)
{
    // An overridden path refuses direct writes until remove_override() is called: after
    // set_override("speed", "5"), set_float("speed", 7) returns false and the member stays at 5. A
    // null path has no override and is turned down by the base class.
    return !has_override(path) && InstanceProperty::set_float(path, value);
}

bool DataObject::set_int(const char* path, i32 value)
{
    // The base class is named explicitly; an unqualified call would come back to this function.
    return !has_override(path) && InstanceProperty::set_int(path, value);
}

bool DataObject::set_string64(const char* path, const char* value)
{
    // The guarded setters here cover the same four kinds of member that set_override() writes:
    // float, int and the two string sizes.
    return !has_override(path) && InstanceProperty::set_string64(path, value);
}

bool DataObject::set_string256(const char* path, const char* value)
{
    return !has_override(path) && InstanceProperty::set_string256(path, value);
}

} // namespace tarnel::da
