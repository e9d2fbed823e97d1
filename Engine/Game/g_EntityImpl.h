// game::EntityImpl<T>: the part class of a part type, written once for every type.
//
// Contract: a part type supplies its record T and nothing else the template cannot deduce:
//   struct MyPart {
//       struct Desc ...;                          // reflected (TARNEL_REFLECT, or _EXTENDS of
//                                                 // game::PartDesc)
//       static constexpr u32 TypeCode = ...;      // object type code of its handles
//       static constexpr const char* ClassName = "MyPart";
//       // each hook optional:
//       void init(const Desc&, viz3::Node3D*, EntityScene*);   // part created
//       void release(EntityScene*);                            // part destroyed
//       void update(f32 dt);                                   // per frame, live parts in slot order
//       void set_xform(const Matrix4& world);
//       void on_part_added(Handle entity, Handle part);
//       void dump(u32 indent);
//       void* query(Event& request);
//   };
// and its class is `class MyPartClass final : public game::EntityImpl<MyPart> {}` (overriding
// more only where the hooks do not fit). The records live in game::ObjectPool<T, T::TypeCode>;
// the descs are kept for the class's life, their UIDs being their list indices. A desc is
// zero-filled, constructed and reset to its declared defaults (those of game::PartDesc first for
// an extending desc) before it is read from a node and again before a reload. Operations that
// take a part ignore game::InvalidHandle and refuse other handles that do not resolve (the pool
// reports them). A hook a record does not declare is the interface's default. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/da/da_Reflect.h"
#include "Engine/Game/g_ObjectPool.h"
#include "Engine/Game/g_PartClass.h"

#include <concepts>
#include <cstring>
#include <new>

namespace tarnel::game {

namespace detail {

// The desc list of a part class: pointers in UID order, on "TmpMem", grown 16 at a time.
class DescList {
public:
    u32 count() const { return _descs.count(); }
    void* at(u32 uid) const { return uid < _descs.count() ? _descs.data()[uid] : nullptr; }
    // The UID of the appended desc, -1 without memory.
    i32 append(void* desc);

private:
    Array<void*> _descs;
};

// False (with the log line) when a create_desc buffer cannot hold the desc.
bool desc_buffer_fits(const void* buffer, u32 size, u32 desc_size, u32 desc_align);
// The log line and the report of a create_part with a UID the class does not have.
void report_invalid_desc_uid(const ShortName& class_name, u32 uid);
// The log line of a desc that could not be allocated.
void report_desc_out_of_memory(const ShortName& class_name);

// A desc that checks its values once read (warning about, and mending, what cannot work).
template <class D>
concept HasCheckValues = requires(D& d, const char* part_class)
{
    d.check_values(part_class);
};
template <class T>
concept HasInit = requires(T& r, const typename T::Desc& d, viz3::Node3D* n, EntityScene* s)
{
    r.init(d, n, s);
};
template <class T>
concept HasRelease = requires(T& r, EntityScene* s)
{
    r.release(s);
};
template <class T>
concept HasUpdate = requires(T& r, f32 dt)
{
    r.update(dt);
};
template <class T>
concept HasSetXform = requires(T& r, const Matrix4& m)
{
    r.set_xform(m);
};
// A part type whose set_xform only places the part: `static constexpr bool SetXformPlacesOnly = true;`.
template <class T>
concept SetXformPlacesOnly = requires
{
    requires T::SetXformPlacesOnly;
};
template <class T>
concept HasPartAdded = requires(T& r, Handle h)
{
    r.on_part_added(h, h);
};
template <class T>
concept HasDump = requires(T& r, u32 indent)
{
    r.dump(indent);
};
template <class T>
concept HasQuery = requires(T& r, Event& e)
{
    {
        r.query(e)
        } -> std::convertible_to<void*>;
};

} // namespace detail

template <class T>
class EntityImpl : public PartClass {
public:
    using Record = T;
    using Desc = typename T::Desc;
    using Pool = ObjectPool<T, T::TypeCode>;

    EntityImpl() = default;
    EntityImpl(const EntityImpl&) = delete;
    EntityImpl& operator=(const EntityImpl&) = delete;
    ~EntityImpl() override
    {
        for (u32 i = 0; i < _descs.count(); ++i)
            delete_desc(static_cast<Desc*>(_descs.at(i)));
    }

    // The class-name constant.
    static const ShortName& name()
    {
        static const ShortName text(T::ClassName);
        return text;
    }
    // The record of a live part; null for InvalidHandle and (reported) for handles that do not
    // resolve.
    static T* resolve(Handle part) { return part == InvalidHandle ? nullptr : Pool::get(part); }
    // Offers the desc type's create function to the factory table.
    static void register_desc_type() { da::register_types<Desc>(); }

    u32 desc_count() const { return _descs.count(); }
    const Desc* desc(u32 uid) const { return static_cast<const Desc*>(_descs.at(uid)); }

    const ShortName* class_name() const override { return &name(); }
    void set_pool_size(u32 max_count) override { Pool::set_capacity(max_count); }

    void update(f32 dt) override
    {
        if constexpr (detail::HasUpdate<T>) {
            Pool::for_each_live([dt](T& record) { record.update(dt); });
        } else {
            (void)dt;
        }
    }

    void collect_zombies() override { Pool::collect_zombies(); }

    da::DataObject* create_desc(void* buffer, u32 size) override
    {
        if (!detail::desc_buffer_fits(buffer, size, sizeof(Desc), alignof(Desc)))
            return nullptr;
        return da::TypeOf<Desc>::data_object(construct_desc(buffer));
    }

    i32 add_desc(const da::Node* node) override
    {
        void* block = ::operator new(sizeof(Desc), std::align_val_t(alignof(Desc)), std::nothrow);
        if (block == nullptr) {
            detail::report_desc_out_of_memory(name());
            return -1;
        }
        Desc* made = construct_desc(block);
        if (!read(*made, node)) {
            delete_desc(made);
            return -1;
        }
        const i32 uid = _descs.append(made);
        if (uid < 0)
            delete_desc(made);
        return uid;
    }

    bool reload_desc(u32 uid, const da::Node* node) override
    {
        if (uid >= _descs.count())
            return false;
        Desc* d = static_cast<Desc*>(_descs.at(uid));
        reset(*d);
        return read(*d, node);
    }

    Handle* create_part(Handle* out, Handle entity, u32 uid, viz3::Node3D* node, EntityScene* scene) override
    {
        TARNEL_ASSERT(out != nullptr);
        if (out == nullptr)
            return nullptr;
        *out = Pool::alloc();
        if (*out == InvalidHandle)
            return out;
        if (uid >= _descs.count()) {
            Pool::free(*out);
            *out = InvalidHandle;
            detail::report_invalid_desc_uid(name(), uid);
            return out;
        }
        T* record = Pool::get(*out);
        PartOwnerTable::instance().insert(*out, entity);
        if constexpr (detail::HasInit<T>)
            record->init(*desc(uid), node, scene);
        else
            (void)record, (void)node, (void)scene;
        return out;
    }

    void destroy_part(Handle part, EntityScene* scene) override
    {
        T* record = resolve(part);
        if (record == nullptr)
            return;
        if constexpr (detail::HasRelease<T>)
            record->release(scene);
        else
            (void)scene;
        PartOwnerTable::instance().remove(part);
        Pool::release(part);
    }

    void set_xform(Handle part, const Matrix4& world) override
    {
        if constexpr (detail::HasSetXform<T>) {
            if (T* record = resolve(part))
                record->set_xform(world);
        } else {
            PartClass::set_xform(part, world);
        }
    }

    // A type without set_xform is not told a transform at all.
    bool set_xform_places_only() const override { return !detail::HasSetXform<T> || detail::SetXformPlacesOnly<T>; }

    void on_part_added(Handle entity, Handle part) override
    {
        if constexpr (detail::HasPartAdded<T>) {
            if (T* record = resolve(part))
                record->on_part_added(entity, part);
        } else {
            PartClass::on_part_added(entity, part);
        }
    }

    void dump(Handle part, u32 indent) override
    {
        if constexpr (detail::HasDump<T>) {
            if (T* record = resolve(part))
                record->dump(indent);
        } else {
            PartClass::dump(part, indent);
        }
    }

    void* query(Handle part, Event& request) override
    {
        if constexpr (detail::HasQuery<T>) {
            T* record = resolve(part);
            return record ? record->query(request) : nullptr;
        } else {
            return PartClass::query(part, request);
        }
    }

    void get_stats(PoolStats* out) override
    {
        if (out != nullptr)
            Pool::stats(*out);
    }

private:
    static Desc* construct_desc(void* at)
    {
        std::memset(at, 0, sizeof(Desc));
        Desc* made = new (at) Desc();
        reset(*made);
        return made;
    }
    static void reset(Desc& d) { da::TypeOf<Desc>::get().set_defaults(&d); }
    static bool read(Desc& d, const da::Node* node)
    {
        if (!da::TypeOf<Desc>::get().read_from_node(node, &d))
            return false;
        if constexpr (detail::HasCheckValues<Desc>)
            d.check_values(T::ClassName);
        return true;
    }
    static void delete_desc(Desc* d)
    {
        if (d == nullptr)
            return;
        d->~Desc();
        ::operator delete(d, std::align_val_t(alignof(Desc)));
    }

    detail::DescList _descs;
};

} // namespace tarnel::game
