// game::PartClass: the one interface through which the entity system creates, destroys,
// updates, moves, prints and queries the parts of one entity-part type.
//
// Contract: one class object per part type, living until the end of the process; parts are
// named by game::Handle and their records are never touched from outside the class. The
// operations keep this slot order: destructor, class_name, set_pool_size, shutdown, update,
// collect_zombies, create_desc, add_desc, reload_desc, create_part, destroy_part, set_xform,
// on_part_added, dump, query, get_stats. A desc UID is the index of a desc in the class's list,
// handed out from 0 and never reused. Operations that take a part ignore game::InvalidHandle.
// A query is a game::Event whose id is the query name; an unknown name answers null. Main
// thread only. game::PartOwnerTable maps every live part to the entity that owns it.
#pragma once
#include "Core/base/HashTab.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/g_ObjectPool.h"

namespace tarnel {
struct Matrix4;
namespace da {
class DataObject;
class Node;
} // namespace da
namespace viz3 {
class Node3D;
class Scene3D;
} // namespace viz3
} // namespace tarnel

namespace tarnel::game {

class Event;
// The scene that holds the entities' visuals.
using EntityScene = viz3::Scene3D;

constexpr i32 DefaultPartClassPriority = 1000;

class PartClass {
public:
    virtual ~PartClass() = default;
    virtual const ShortName* class_name() const = 0;
    virtual void set_pool_size(u32 max_count) { (void)max_count; }
    virtual void shutdown() {}
    // dt in seconds.
    virtual void update(f32 dt) { (void)dt; }
    virtual void collect_zombies() {}
    // A desc with its defaults in the caller's buffer and its data object; null when the buffer
    // is too small.
    virtual da::DataObject* create_desc(void* buffer, u32 size)
    {
        (void)buffer;
        (void)size;
        return nullptr;
    }
    // The UID of a new desc read from a "part" node, -1 on failure.
    virtual i32 add_desc(const da::Node* node) = 0;
    virtual bool reload_desc(u32 uid, const da::Node* node) = 0;
    // Writes the new part's handle (InvalidHandle on failure) to out and answers out.
    virtual Handle* create_part(Handle* out, Handle entity, u32 uid, viz3::Node3D* node, EntityScene* scene) = 0;
    virtual void destroy_part(Handle part, EntityScene* scene) = 0;
    virtual void set_xform(Handle part, const Matrix4& world)
    {
        (void)part;
        (void)world;
    }
    // True when set_xform only puts the part where the transform says (or does nothing), so that
    // telling a part the transform it was told last changes nothing: a resting body's entity
    // whose parts all say so is not told its unchanged pose again. A class whose set_xform keeps
    // anything else (a pending move, a smoothing restarted) answers false.
    virtual bool set_xform_places_only() const { return false; }
    virtual void on_part_added(Handle entity, Handle part)
    {
        (void)entity;
        (void)part;
    }
    virtual void dump(Handle part, u32 indent)
    {
        (void)part;
        (void)indent;
    }
    virtual void* query(Handle part, Event& request)
    {
        (void)part;
        (void)request;
        return nullptr;
    }
    virtual void get_stats(PoolStats* out) { (void)out; }
};

// Part handle -> handle of the entity that owns the part; one table for every part type.
class PartOwnerTable {
public:
    static PartOwnerTable& instance();

    void insert(Handle part, Handle entity);
    void remove(Handle part);
    // The owner, or InvalidHandle for a part that is not in the table.
    Handle owner_of(Handle part) const;
    u32 count() const { return _table.count(); }

private:
    PartOwnerTable();
    HashTab<Handle> _table;
};

} // namespace tarnel::game
