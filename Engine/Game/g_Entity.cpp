/*
 * Creates entities from prototypes, keeps their parts, tags, variables and parent links, and takes
 * them apart again. An entity is a pool record with a scene node and an array of part slots; work
 * on a part goes through the class registered under the slot's class hash. A new transform is set
 * on the node first and then pushed to the parts and down through the children. Attaching runs
 * shared checks, detaches the child from its old parent and then links node and record. The
 * life-time list holds bare record pointers, so killing an entity must remove it there before the
 * record is released.
 */
#include "Engine/Game/g_Entity.h"

#include "Core/base/Name.h"
#include "Core/mem/StringPool.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Engine/Game/g_PartDesc.h"
#include "Engine/Game/g_PointTree.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Visualization30/v3_Node3D.h"

#include <cstring>

namespace tarnel::game {

namespace {

constexpr const char* EntityChannel = "game.Entity";

// One shared instance, made on first use. life_list points into the entity pool and owns nothing;
// tag_names keeps the texts of registered tags; debug_uid stays negative until the Debug part's
// description has been registered.
struct EntityState {
    Array<Entity*> life_list{mem::tmp_mem()};
    core::StringPool tag_names{1024};
    bool debugging = false;
    i32 debug_uid = -1;
};

EntityState& entity_state()
{
    static EntityState s;
    return s;
}

void report_entity(const char* expression)
{
    if (core::report_assertion(expression, "", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
}

// The record of a live entity; null for InvalidHandle and (reported by the pool) for handles
// that do not resolve.
Entity* live(Handle h)
{
    return h == InvalidHandle ? nullptr : EntityPool::get(h);
}

// Answers null for a class that is not registered. Callers then pass over the slot, so an entity
// can live with parts whose class is unknown.
PartClass* class_of(u32 class_hash)
{
    PartClassRegistry::Entry* entry = PartClassRegistry::instance().find(class_hash);
    return entry ? entry->part_class : nullptr;
}

// The classes of an entity's part slots, found again when the registry changed since.
void find_part_classes(Entity& e)
{
    // Fills the cache for all slots at once; the stamp tells part_class_at whether the registry
    // has changed since, which spares a registry lookup per part on each transform push.
    e.classes_stamp = PartClassRegistry::stamp();
    for (u32 i = 0; i < e.part_count; ++i)
        e.part_classes[i] = class_of(e.parts[i].class_hash);
}

PartClass* part_class_at(Entity& e, u32 i)
{
    if (e.classes_stamp != PartClassRegistry::stamp())
        find_part_classes(e);
    return e.part_classes[i];
}

// An entity took a part, a parent node or an attached entity: the RigidBody parts that no longer
// tell their resting body's entity its pose (RigidBodyPart::post_step) are asked again.
void note_reshaped()
{
    phys::RigidBody::tell_all_again();
}

void check_not_being_created(const Entity& e)
{
    // Only reports: the caller carries on with its change afterwards.
    if (e.is_being_created())
        report_entity("!e->is_being_created");
}

// Sets the number and string variables of a slot from a property set, in set order.
void apply_vars(u32 slot, const PropSet& vars)
{
    // Later values win, both within a set and between calls on the same slot. Integers are stored
    // as floats, so beyond 16777216 not every value is kept exactly. Properties of other types are
    // passed over.
    EntityVarTable& table = EntityVarTable::instance();
    for (u32 i = 0; i < vars.count(); ++i) {
        const Prop* p = vars.prop(i);
        if (p->type == propFloat)
            table.set_number(slot, p->name, p->f);
        else if (p->type == propInt)
            table.set_number(slot, p->name, f32(p->i));
        else if (p->type == propString)
            table.set_string(slot, p->name, p->s.text);
    }
}

const ShortName& skeletal_mesh_class()
{
    static const ShortName name("SkeletalMesh");
    return name;
}

// What the first SkeletalMesh part of an entity answers to "GetSkeletalMesh", or null.
void* skeletal_mesh_of_part(Handle part)
{
    if (part == InvalidHandle)
        return nullptr;
    Event query("GetSkeletalMesh");
    return QueryPart(part, query);
}

void* skeletal_mesh_of(Handle entity)
{
    Handle part = InvalidHandle;
    FindPartByClass(&part, entity, skeletal_mesh_class());
    return skeletal_mesh_of_part(part);
}

// Builds a one-node tree, a "part" with type "Debug", and registers it as a description the first
// time it is needed. A negative answer is not kept as final: the next call tries again.
i32 debug_desc_uid()
{
    EntityState& s = entity_state();
    if (s.debug_uid < 0) {
        da::Tree tree;
        tree.create_root();
        const u32 id = tree.add_node(tree.root_id(), "part");
        if (da::Attribute* a = tree.add_attribute(id, "type"))
            a->set_string(tree.store_string("Debug"));
        s.debug_uid = AddPartPrototype(tree.node(id));
    }
    return s.debug_uid;
}

// True when candidate is e or one of e's ancestors.
bool is_self_or_ancestor(const Entity* e, const Entity* candidate)
{
    // Walks up from e, starting with e itself. may_attach passes the new parent as e: hanging A
    // below its grandchild C visits C, B, A and finds A, so it is refused. The depth limit ends
    // the walk even if the parent links ever formed a loop.
    for (u32 depth = 0; e != nullptr && depth <= EntityPool::core().capacity(); e = e->parent, ++depth)
        if (e == candidate)
            return true;
    return false;
}

// The checks every attach shares; false (logged) when the child may not hang on the parent.
bool may_attach(Handle parent_h, Handle child_h, Entity*& parent, Entity*& child)
{
    if (parent_h == InvalidHandle)
        report_entity("parent");
    if (child_h == InvalidHandle)
        report_entity("child");
    parent = live(parent_h);
    child = live(child_h);
    if (parent == nullptr || child == nullptr)
        return false;
    if (is_self_or_ancestor(parent, child)) {
        char a[32], b[32];
        log::error(EntityChannel, "can't attach entity {%s} below itself or its descendant {%s}\n",
                   format_handle(a, child_h), format_handle(b, parent_h));
        return false;
    }
    // A child that already hangs on this parent passes even when the list is full, because the
    // callers detach it, and so free its place, before they link it again.
    if (parent->children.count() >= Entity::MaxChildren && child->parent != parent) {
        log::error(EntityChannel, "can't attach more than %u entities\n", Entity::MaxChildren);
        return false;
    }
    return true;
}

// Expects may_attach to have passed and the child to be detached: it checks neither room nor an
// old parent. on_mesh is remembered in a flag because DetachEntity must release a node on a bone
// through the mesh.
void link_child(Entity& parent, Entity& child, bool on_mesh)
{
    MarkEntityTreeReshaped(); // the child moves with the parent now
    note_reshaped();
    parent.children.push_back(&child);
    child.parent = &parent;
    child.flags =
        on_mesh ? u8(child.flags | Entity::FlagOnSkeletalMesh) : u8(child.flags & ~Entity::FlagOnSkeletalMesh);
}

} // namespace

Entity::Entity() : node(node::create()), tags(EntityTagSetHash())
{
    std::memset(parts, 0, sizeof(parts));
    std::memset(part_classes, 0, sizeof(part_classes));
}

Array<Entity*>& EntityLifeTimeList()
{
    return entity_state().life_list;
}

// Builds the entity in a fixed order: record, variables, node transform, parts, transform push,
// on_part_added, spawn event. Each stage may rely on the ones before it, so a part's creation can
// already read the entity's variables and the placed node.
Handle SpawnEntity(Handle* out, const SpawnRequest& request)
{
    Handle dummy = InvalidHandle;
    if (out == nullptr)
        out = &dummy;
    *out = InvalidHandle;
    // Looked up before a record is taken, so an unknown type leaves the pool untouched.
    const Prototype* proto = FindPrototype(request.type);
    if (proto == nullptr) {
        log::error(EntityChannel, "can't spawn entity of unknown type \"%s\"\n", request.type.c_str());
        return InvalidHandle;
    }
    // Past the entity limit the pool says so once a frame; a loop of spawns is no fault to trace.
    const Handle h = EntityPool::alloc();
    if (h == InvalidHandle)
        return InvalidHandle;
    MarkEntityTreeReshaped();
    Entity& e = *EntityPool::get(h);
    e.type = request.type;
    e.tags = proto->tags;
    // The count covers all slots before any part exists, so a lookup during creation also walks
    // slots still to be filled; they are emptied below and answer InvalidHandle.
    e.part_count = proto->parts.count();
    e.position_offset = Vector3();
    e.flags = Entity::FlagBeingCreated;
    e.parent = nullptr;
    e.children.clear();

    // A duration of zero, or one too small to matter, means the entity has no life time and is not
    // listed.
    if (proto->life_duration > 1e-6f) {
        e.flags |= Entity::FlagHasLifeTime;
        e.life = proto->life_duration;
        entity_state().life_list.push_back(&e, 64);
    }

    const u32 slot_index = handle_index(h);
    // The prototype's variables go first so that the request can override them: a prototype speed
    // of 5 and a requested speed of 8 leave 8.
    apply_vars(slot_index, proto->vars);
    if (request.vars != nullptr)
        apply_vars(slot_index, *request.vars);

    node::set_xform(e.node, request.transform);
    viz3::Scene3D* scene = entity_scene();
    // A reused record still names the parts of the entity it was: a part that looks up a sibling
    // not made yet must not find one of those.
    for (u32 i = 0; i < e.part_count; ++i)
        e.parts[i] = Entity::PartSlot{0, InvalidHandle, 0, nullptr};
    // The cached classes still belong to the record's former entity; part_class_at compares this
    // stamp before it uses them.
    e.classes_stamp = 0;
    for (u32 i = 0; i < e.part_count; ++i) {
        const Prototype::PartEntry& entry = proto->parts[i];
        Entity::PartSlot& slot = e.parts[i];
        slot.class_hash = entry.class_name.id();
        slot.part = InvalidHandle;
        slot.id_hash = entry.part_id.id();
        // The text is borrowed from the prototype's entry. An id of 0 means the part has no id,
        // which DumpEntity recognises by the null text.
        slot.id_text = entry.part_id.id() != 0 ? entry.part_id.c_str() : nullptr;
        // An unknown class or a failed creation leaves InvalidHandle in the slot, but the slot
        // stays, so the first slots keep the prototype's part order.
        if (PartClass* cls = class_of(slot.class_hash))
            cls->create_part(&slot.part, h, entry.desc_uid, e.node, scene);
    }

    EntityState& s = entity_state();
    // The extra Debug part needs a free slot; an entity whose prototype fills all of them goes
    // without it.
    if (s.debugging && e.part_count < Entity::MaxParts) {
        static const ShortName debug("Debug");
        if (PartClass* cls = class_of(debug.id())) {
            const i32 uid = debug_desc_uid();
            Entity::PartSlot& slot = e.parts[e.part_count++];
            slot = Entity::PartSlot{debug.id(), InvalidHandle, 0, nullptr};
            if (uid >= 0)
                cls->create_part(&slot.part, h, u32(uid), e.node, scene);
        }
    }

    // Runs once all parts are made, so each of them hears the starting transform. The
    // being-created flag is still set here, which SetEntityXform would report.
    ApplyEntityXform(e, request.transform);
    e.flags &= u8(~Entity::FlagBeingCreated);

    // A second pass, because on_part_added may look up siblings and must find them created,
    // whatever their order in the prototype.
    for (u32 i = 0; i < e.part_count; ++i)
        if (PartClass* cls = class_of(e.parts[i].class_hash))
            cls->on_part_added(h, e.parts[i].part);

    // Sent last, when the entity is complete. The caller's out still holds InvalidHandle while the
    // listeners run; they get the handle from the event's "entity" property.
    if (proto->spawn_event.id() != 0) {
        static const u32 entity_prop = core::hash_string("entity");
        Event spawned(proto->spawn_event);
        spawned.add_object_prop(entity_prop, "entity", h);
        World::instance().listeners().notify(spawned);
    }
    *out = h;
    return h;
}

Handle SpawnEntityAt(Handle* out, const ShortName& type, const Matrix4& transform)
{
    SpawnRequest request;
    request.type = type;
    request.transform = transform;
    return SpawnEntity(out, request);
}

void KillEntity(Handle h)
{
    // A dead handle (killed before, or its slot reused) must not reach the slot's occupant.
    if (h == InvalidHandle || handle_type(h) != EntityTypeCode || !EntityPool::is_valid(h))
        return;
    Entity& e = *EntityPool::get(h);
    // The list holds the record's address. Left in, it would later stand for whichever entity
    // reuses the record.
    if (e.flags & Entity::FlagHasLifeTime) {
        Array<Entity*>& list = entity_state().life_list;
        for (u32 i = 0; i < list.count(); ++i)
            if (list[i] == &e) {
                list.erase(i);
                break;
            }
    }
    // Children first: one hanging on a socket of this entity's mesh leaves it before the mesh
    // part goes away.
    for (Entity* child : e.children)
        DetachEntity(*child, false);
    e.children.clear();
    DetachEntity(e, true);

    viz3::Scene3D* scene = entity_scene();
    // The parts go while the entity's handle is still valid, so a part's shutdown can still reach
    // its owner. The slots are not compacted, as the record is about to be released.
    for (u32 i = 0; i < e.part_count; ++i)
        if (e.parts[i].part != InvalidHandle)
            if (PartClass* cls = class_of(e.parts[i].class_hash))
                cls->destroy_part(e.parts[i].part, scene);
    // Variables are stored by slot index, not by handle, so without this the next entity in the
    // slot would inherit them.
    EntityVarTable::instance().clear_entity(handle_index(h));
    EntityPool::release(h);
    MarkEntityTreeReshaped();
}

void KillAllEntities()
{
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it)
        KillEntity(it.handle());
}

// Kills the entities that lie too far behind reference, measured along direction; those ahead of
// it are kept at any distance. With direction +z, reference z = 10 and a distance of 50, an entity
// at z = -45 has d = -55 and is killed, one at z = -30 has d = -40 and stays.
void KillEntitiesBeyond(const Vector3& direction, const Vector3& reference, f32 default_distance)
{
    static const u32 kill_distance = RegisterEntityVarName("kill_distance");
    const Vector3 dir = Vector3::normalized_copy(direction);
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it) {
        const Handle h = it.handle();
        const Vector3 p = node::world_position(it->node);
        const f32 d = Vector3::dot(Vector3(p.x - reference.x, p.y - reference.y, p.z - reference.z), dir);
        // The default is put in first, so that it applies to an entity without a "kill_distance"
        // variable of its own.
        f32 limit = default_distance;
        GetEntityVar(h, kill_distance, &limit);
        if (d < 0.0f && -d > limit)
            KillEntity(h);
    }
}

bool IsEntityAlive(Handle h)
{
    return h != InvalidHandle && handle_type(h) == EntityTypeCode && EntityPool::is_valid(h);
}

u32 GetEntityChildCount(Handle h)
{
    // Asks for life first, so a dead handle simply counts 0 children instead of being reported by
    // the pool.
    const Entity* e = IsEntityAlive(h) ? EntityPool::get(h) : nullptr;
    return e ? e->children.count() : 0;
}

const ShortName* GetEntityType(Handle h)
{
    Entity* e = live(h);
    // Points into the entity's record: copy the name if it is needed after the entity may have
    // been killed.
    return e ? &e->type : nullptr;
}

void SetEntityDebugging(bool on)
{
    // Read only while spawning: entities that exist already neither gain nor lose a Debug part.
    entity_state().debugging = on;
}

Handle AddPart(Handle* out, Handle entity, const ShortName& class_name, u32 desc_uid)
{
    Handle dummy = InvalidHandle;
    if (out == nullptr)
        out = &dummy;
    *out = InvalidHandle;
    Entity* e = live(entity);
    if (e == nullptr) {
        log::error(EntityChannel, "unknown part-proto-id %u, ignoring AddPart \"%s\"\n", desc_uid, class_name.c_str());
        return InvalidHandle;
    }
    check_not_being_created(*e);
    if (e->part_count >= Entity::MaxParts) {
        log::error(EntityChannel, "entity can't have more than %u parts, ignoring AddPart\n", Entity::MaxParts);
        return InvalidHandle;
    }
    PartClass* cls = class_of(class_name.id());
    if (cls == nullptr) {
        log::error(EntityChannel, "can't create part of unknown class \"%s\"\n", class_name.c_str());
        return InvalidHandle;
    }
    cls->create_part(out, entity, desc_uid, e->node, entity_scene());
    // A part that could not be created takes no slot, unlike in SpawnEntity, where the slot stays
    // with InvalidHandle.
    if (*out == InvalidHandle)
        return InvalidHandle;
    // The class is cached at the index the part is about to take. The part is recorded before
    // on_part_added, so that from there it can already be found through its entity. It gets no id.
    e->part_classes[e->part_count] = cls;
    e->parts[e->part_count++] = Entity::PartSlot{class_name.id(), *out, 0, nullptr};
    cls->on_part_added(entity, *out);
    note_reshaped();
    return *out;
}

bool RemovePart(Handle entity, Handle part)
{
    Entity* e = live(entity);
    if (e == nullptr)
        return false;
    check_not_being_created(*e);
    for (u32 i = 0; i < e->part_count; ++i) {
        if (e->parts[i].part != part)
            continue;
        // Destroyed while its slot is still in place, so the part can be found through its entity
        // until it is gone.
        if (part != InvalidHandle)
            if (PartClass* cls = class_of(e->parts[i].class_hash))
                cls->destroy_part(part, entity_scene());
        // Both arrays must move together, since the cached class is read by slot index. Order is
        // kept, but later parts change index: after removing B from A, B, C, part C moves from 2
        // to 1.
        for (u32 j = i + 1; j < e->part_count; ++j) {
            e->parts[j - 1] = e->parts[j];
            e->part_classes[j - 1] = e->part_classes[j];
        }
        --e->part_count;
        return true;
    }
    return false;
}

void RemovePartsOfClass(Handle entity, const ShortName& class_name)
{
    Entity* e = live(entity);
    if (e == nullptr)
        return;
    check_not_being_created(*e);
    // The index stands still after a removal, because the next part has moved into this place;
    // advancing would skip it.
    for (u32 i = 0; i < e->part_count;) {
        if (e->parts[i].class_hash == class_name.id())
            RemovePart(entity, e->parts[i].part);
        else
            ++i;
    }
}

Handle GetPart(Handle* out, Handle entity, const ShortName& part_id)
{
    Handle dummy = InvalidHandle;
    if (out == nullptr)
        out = &dummy;
    *out = InvalidHandle;
    Entity* e = live(entity);
    if (e == nullptr)
        return InvalidHandle;
    // The first slot with the id wins. Unlike FindPartByClass, a miss is logged, so this is for
    // parts the caller expects to exist.
    for (u32 i = 0; i < e->part_count; ++i)
        if (e->parts[i].id_hash == part_id.id()) {
            *out = e->parts[i].part;
            return *out;
        }
    char text[32];
    log::error(EntityChannel, "entity {%s} has no part with id \"%s\"\n", format_handle(text, entity), part_id.c_str());
    return InvalidHandle;
}

Handle FindPartByClass(Handle* out, Handle entity, const ShortName& class_name)
{
    Handle dummy = InvalidHandle;
    if (out == nullptr)
        out = &dummy;
    *out = InvalidHandle;
    Entity* e = live(entity);
    for (u32 i = 0; e != nullptr && i < e->part_count; ++i)
        if (e->parts[i].class_hash == class_name.id()) {
            *out = e->parts[i].part;
            break;
        }
    return *out;
}

u32 GetPartCount(Handle entity)
{
    Entity* e = live(entity);
    return e ? e->part_count : 0;
}

Handle GetPartByIndex(Handle* out, Handle entity, u32 index)
{
    Entity* e = live(entity);
    // InvalidHandle does not by itself mean the end of the list: a slot within the count holds it
    // too when its part could not be created. Loop up to GetPartCount instead.
    const Handle h = e && index < e->part_count ? e->parts[index].part : InvalidHandle;
    if (out != nullptr)
        *out = h;
    return h;
}

u32 GetPartClassByIndex(Handle entity, u32 index)
{
    Entity* e = live(entity);
    return e && index < e->part_count ? e->parts[index].class_hash : 0;
}

Handle GetPartOwner(Handle* out, Handle part)
{
    const Handle owner = PartOwnerTable::instance().owner_of(part);
    if (out != nullptr)
        *out = owner;
    return owner;
}

Handle GetPartOwnerV(Handle part)
{
    return PartOwnerTable::instance().owner_of(part);
}

// Finds the part's class by way of its owner: the owner table gives the entity, the entity's slots
// give the class hash, and the class answers the query. Null can mean a part without a living
// owner as well as a class that gave no answer.
void* QueryPart(Handle part, Event& query)
{
    const Handle owner = GetPartOwnerV(part);
    if (owner == InvalidHandle || !IsEntityAlive(owner))
        return nullptr;
    Entity& e = *EntityPool::get(owner);
    for (u32 i = 0; i < e.part_count; ++i)
        if (e.parts[i].part == part)
            if (PartClass* cls = class_of(e.parts[i].class_hash))
                return cls->query(part, query);
    return nullptr;
}

void GetEntityXform(Matrix4* out, Handle entity)
{
    // An entity that does not resolve leaves out as it was, so the caller should set it
    // beforehand.
    if (Entity* e = live(entity))
        if (out != nullptr)
            *out = node::world_matrix(e->node);
}

namespace {

// PushEntityXform with the node's world transform at hand; the part `holder` (if any) holds that
// transform already and is not told.
[[gnu::always_inline]] inline void push_world_xform(Entity& e, const Matrix4& world, Handle holder = InvalidHandle)
{
    for (u32 i = 0; i < e.part_count; ++i) {
        const Handle part = e.parts[i].part;
        if (part != InvalidHandle && part != holder)
            if (PartClass* cls = part_class_at(e, i))
                cls->set_xform(part, world);
    }
    // Attaching refuses cycles, so the walk down the children ends.
    for (Entity* child : e.children)
        PushEntityXform(*child);
}

// ApplyEntityXform, in line in the transform setters.
// True when the part holder (if any) was passed over.
[[gnu::always_inline]] inline bool apply_xform(Entity& e, const Matrix4& m, Handle holder = InvalidHandle)
{
    const bool moved = e.node->set_xform(m);
    if (e.node->parent() == nullptr) {
        // The node had m already: the entity stands where the tree has it.
        if (moved)
            NoteEntityMoved(EntityPool::slot_of(&e), m.get_translation());
        // A node without a parent has its local transform for its world transform: the push
        // need not have the node work it out. A copy, as the node's: a part told may move the
        // matrix it was handed.
        const Matrix4 world = m;
        push_world_xform(e, world, holder);
        return holder != InvalidHandle;
    }
    // Under a parent the world transform is not m: the holder is told it too.
    PushEntityXform(e);
    return false;
}

} // namespace

// Neither checks the being-created flag nor marks the entity tree stale. SpawnEntity depends on
// the first; other callers see to the second themselves, as SetEntityPosition does.
void ApplyEntityXform(Entity& e, const Matrix4& m)
{
    apply_xform(e, m);
}

// True when a transform set on the entity can do no more than place its parts: its node stands
// alone, no child would be moved along, and the class of each existing part says that its
// set_xform only places. Empty slots and unregistered classes do not count against it.
bool EntityTakesPlacementOnly(Entity& e)
{
    if (e.node == nullptr || e.node->parent() != nullptr || e.children.count() != 0)
        return false;
    for (u32 i = 0; i < e.part_count; ++i) {
        if (e.parts[i].part == InvalidHandle)
            continue;
        const PartClass* cls = part_class_at(e, i);
        if (cls != nullptr && !cls->set_xform_places_only())
            return false;
    }
    return true;
}

void PushEntityXform(Entity& e)
{
    // Read back from the node, since under a parent or a bone the world transform differs from the
    // local one. The nodes above must therefore have their new transforms before this runs.
    const Matrix4 world = node::world_matrix(e.node);
    push_world_xform(e, world);
}

// holder names the part the transform came from, which need not hear its own value again. The
// answer is true only if it was passed over; under a parent node it is told like the others and
// the answer is false.
bool SetEntityXform(Entity& e, const Matrix4& m, Handle holder)
{
    check_not_being_created(e);
    const bool passed_over = apply_xform(e, m, holder);
    MarkEntityTreeStale();
    return passed_over;
}

void SetEntityXform(Handle entity, const Matrix4& m)
{
    if (Entity* e = live(entity))
        SetEntityXform(*e, m);
}

void GetEntityPosition(Vector3* out, Handle entity)
{
    Entity* e = live(entity);
    if (e == nullptr || out == nullptr)
        return;
    // The offset lies between the node and the position the game sees: a node at y = 3 with an
    // offset of y = 1 reports y = 2.
    const Vector3 p = node::world_position(e->node);
    *out = Vector3(p.x - e->position_offset.x, p.y - e->position_offset.y, p.z - e->position_offset.z);
}

void SetEntityPosition(Handle entity, const Vector3& position)
{
    Entity* e = live(entity);
    if (e == nullptr)
        return;
    // Starts from the present world matrix so that rotation and scale survive; only the
    // translation is replaced. The offset is added here because GetEntityPosition subtracts it.
    Matrix4 m = node::world_matrix(e->node);
    m.set_translation(Vector3(position.x + e->position_offset.x, position.y + e->position_offset.y,
                              position.z + e->position_offset.z));
    ApplyEntityXform(*e, m);
    MarkEntityTreeStale();
}

void SetEntityPositionOffset(Handle entity, const Vector3& offset)
{
    if (Entity* e = live(entity))
        e->position_offset = offset;
}

void GetEntityBounds(Handle entity, f32 out[6])
{
    if (Entity* e = live(entity))
        node::world_box(e->node, out);
}

viz3::Node3D* GetEntityNode(Handle entity)
{
    return IsEntityAlive(entity) ? EntityPool::get(entity)->node : nullptr;
}

bool EntitiesMoved()
{
    return false;
}

void EnsureEntityTagSet()
{
    if (!da::TagSet::is_registered(EntityTagSetName))
        da::TagSet::register_type(EntityTagSetName);
}

bool RegisterEntityTag(const char* name)
{
    EnsureEntityTagSet();
    // Registers the pooled copy instead of the caller's text, so name may be a temporary string.
    if (const char* copy = entity_state().tag_names.add(name))
        da::TagSet::register_tag(EntityTagSetName, copy);
    return true;
}

void UnregisterEntityTags()
{
    if (da::TagSet::is_registered(EntityTagSetName))
        da::TagSet::unregister_tags(EntityTagSetName);
}

u32 ParseEntityTags(const char* list)
{
    return da::TagSet::parse(EntityTagSetName, list);
}

void AddEntityTags(Handle entity, u32 mask)
{
    if (Entity* e = live(entity))
        e->tags.set_bits(mask);
}

void RemoveEntityTags(Handle entity, u32 mask)
{
    if (Entity* e = live(entity))
        e->tags.clear_bits(mask);
}

bool EntityHasTag(Handle entity, u32 mask)
{
    Entity* e = live(entity);
    return e != nullptr && e->tags.has(mask);
}

u32 FindEntitiesWithTag(u32 mask, Array<Handle>& out)
{
    // Earlier contents are dropped, so results of several searches cannot be gathered in one
    // array. Handles come in the pool's order.
    out.clear();
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it)
        if (it->tags.has(mask))
            out.push_back(it.handle(), 32);
    return out.count();
}

u32 FindEntitiesOfType(const ShortName& type, Array<Handle>& out)
{
    out.clear();
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it)
        if (it->type == type)
            out.push_back(it.handle(), 32);
    return out.count();
}

void DumpEntity(Handle h, u32 indent)
{
    char ind[32];
    if (!(indent < sizeof(ind) / sizeof(ind[0]))) {
        report_entity("indent<(sizeof(ind)/sizeof(ind[0]))");
        // Leaves room for the closing zero: an indent of 40 is reported and cut to 31, and ind[31]
        // ends the string.
        indent = sizeof(ind) - 1;
    }
    std::memset(ind, ' ', indent);
    ind[indent] = 0;
    if (h == InvalidHandle) {
        log::print_local("%sInvalidHandle (%08X)\n", ind, h);
        return;
    }
    // Printed from the handle's own bits before the record is looked up, so a stale handle still
    // shows its type, index and generation.
    log::print_local("%s%s-%u gen.%u (%08X)\n", ind, part_type_name(handle_type(h)), handle_index(h),
                     handle_generation(h), h);
    Entity* e = live(h);
    if (e == nullptr)
        return;
    log::print_local("%s  type  = \"%s\"\n", ind, e->type.c_str());
    log::print_local("%s  tags  = %s\n", ind, e->tags.to_string());
    if (e->flags & Entity::FlagHasLifeTime)
        log::print_local("%s  life  = %.3fs\n", ind, double(e->life));
    else
        log::print_local("%s  life  = unlimited\n", ind);
    const Matrix4& world = node::world_matrix(e->node);
    const Vector3 pos = world.get_translation();
    // The angles come in radians; the factor 57.29579 in the print below turns them into degrees,
    // 1.5708 into 90.
    const Vector3 rot = Matrix4::to_euler(world, true);
    const Vector3 scale = world.get_scale();
    log::print_local("%s  xform = pos: {%.3f %.3f %.3f}  HPB-rot: {%.1f %.1f %.1f}  scale: {%.3f %.3f %.3f}\n", ind,
                     double(pos.x), double(pos.y), double(pos.z), double(rot.x * 57.29579f), double(rot.y * 57.29579f),
                     double(rot.z * 57.29579f), double(scale.x), double(scale.y), double(scale.z));
    EntityVarTable& vars = EntityVarTable::instance();
    log::print_local("%s  vars (%u)\n", ind, vars.count(handle_index(h)));
    vars.dump(handle_index(h), indent + 2);
    log::print_local("%s  parts (%u)\n", ind, e->part_count);
    for (u32 i = 0; i < e->part_count; ++i) {
        const Entity::PartSlot& slot = e->parts[i];
        PartClass* cls = class_of(slot.class_hash);
        const bool has_id = slot.id_text != nullptr;
        log::print_local("%s    [%u] %s%s%s %s\n", ind, i, has_id ? "\"" : "", has_id ? slot.id_text : "",
                         has_id ? "\" " : "", cls ? cls->class_name()->c_str() : "?");
        if (cls != nullptr && slot.part != InvalidHandle)
            cls->dump(slot.part, indent + 6);
    }
}

void DumpAllEntities()
{
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it)
        DumpEntity(it.handle(), 0);
}

void DetachEntity(Entity& e, bool remove_from_parent)
{
    if (e.parent == nullptr)
        return;
    MarkEntityTreeReshaped();
    // The world transform is kept also when the mesh takes the node off its bone first.
    const Matrix4 world = node::world_matrix(e.node);
    if (e.flags & Entity::FlagOnSkeletalMesh) {
        // The mesh is found through the parent's parts, so a child must be detached before those
        // parts are destroyed; KillEntity keeps to this order.
        void* mesh = skeletal_mesh_of(EntityPool::handle_of(e.parent));
        if (mesh != nullptr && skeletal_mesh_ops() != nullptr)
            skeletal_mesh_ops()->remove_child(mesh, e.node);
        e.flags &= u8(~Entity::FlagOnSkeletalMesh);
    }
    // Once off its parent, the node's local transform is its world transform, so writing the saved
    // matrix back leaves the entity where it stood.
    node::detach(e.node);
    node::set_xform(e.node, world);
    // False is for a caller that is walking the parent's child list and clears it afterwards.
    if (remove_from_parent) {
        CArray<Entity*, Entity::MaxChildren>& list = e.parent->children;
        for (u32 i = 0; i < list.count(); ++i)
            if (list[i] == &e) {
                list.erase(i);
                break;
            }
    }
    e.parent = nullptr;
}

namespace {

void attach(Handle parent_h, Handle child_h, bool in_place)
{
    Entity* parent = nullptr;
    Entity* child = nullptr;
    if (!may_attach(parent_h, child_h, parent, child))
        return;
    // Makes the child a root, so its local transform now equals its world transform; both ways of
    // attaching build on that.
    DetachEntity(*child, true);
    // In place, the child's transform is made relative to the parent: a parent at x = 10 and a
    // child at x = 12 give a local x of 2, and the child stays at 12. Otherwise the 12 itself
    // becomes the local offset and, with an unrotated, unscaled parent, the child ends up at 22.
    if (in_place) {
        Matrix4 inverse;
        node::world_matrix(parent->node).inverted(inverse);
        node::set_xform(child->node, Matrix4::multiplied(inverse, node::world_matrix(child->node)));
    }
    node::attach_child(parent->node, child->node);
    link_child(*parent, *child, false);
}

} // namespace

void AttachEntity(Handle parent, Handle child)
{
    attach(parent, child, false);
}

void AttachEntityInPlace(Handle parent, Handle child)
{
    attach(parent, child, true);
}

bool AttachEntityToSocket(Handle parent_h, Handle child_h, const char* name, u32 occurrence)
{
    Entity* parent = nullptr;
    Entity* child = nullptr;
    if (!may_attach(parent_h, child_h, parent, child))
        return false;
    Handle part = InvalidHandle;
    FindPartByClass(&part, parent_h, skeletal_mesh_class());
    if (part == InvalidHandle) {
        log::error(EntityChannel, "entity doesn't have SkeletalMesh-part, attach failed\n");
        return false;
    }
    void* mesh = skeletal_mesh_of_part(part);
    const SkeletalMeshOps* ops = skeletal_mesh_ops();
    if (mesh == nullptr || ops == nullptr) {
        log::error(EntityChannel, "failed to get skeletal-mesh from SkeletalMesh-part, attach failed\n");
        return false;
    }
    // Comes after all checks, so an attach that fails leaves the child on its old parent.
    DetachEntity(*child, true);
    // Taken after the detach, so this is the child's former world transform; it is handed to the
    // mesh as the offset from the bone.
    const Matrix4 offset = node::local_matrix(child->node);
    ops->attach_child_to_bone(mesh, child->node, name ? name : "", occurrence, offset);
    link_child(*parent, *child, true);
    return true;
}

// Hangs a bare node on a mesh of the entity that owns part. An empty target takes the first
// SkeletalMesh part, otherwise target is a part id. No parent or child link between entities is
// made, so DetachEntity will not undo this.
bool AttachEntityToSkeletalMesh(Handle part, viz3::Node3D* n, const ShortName& target, const char* locator,
                                const Matrix4& offset)
{
    const Handle owner = GetPartOwnerV(part);
    Handle mesh_part = InvalidHandle;
    if (target.is_empty())
        FindPartByClass(&mesh_part, owner, skeletal_mesh_class());
    else
        GetPart(&mesh_part, owner, target);
    if (mesh_part == InvalidHandle) {
        log::error(EntityChannel, "entity has no SkeletalMesh-part \"%s\", aborting attach\n", target.c_str());
        return false;
    }
    void* mesh = skeletal_mesh_of_part(mesh_part);
    const SkeletalMeshOps* ops = skeletal_mesh_ops();
    if (mesh == nullptr || ops == nullptr || n == nullptr) {
        report_entity("sm");
        return false;
    }
    ops->attach_child_to_bone(mesh, n, locator ? locator : "", 0, offset);
    MarkEntityTreeReshaped(); // the node may be an entity's
    note_reshaped();
    return true;
}

bool GetSkeletalMeshOfPart(Handle part, u32 count, const u32* sockets, Matrix4* out)
{
    void* mesh = skeletal_mesh_of_part(part);
    const SkeletalMeshOps* ops = skeletal_mesh_ops();
    if (mesh == nullptr || ops == nullptr)
        return false;
    // The result for each socket is mesh transform * bone * socket, so a point in socket space
    // passes through the socket, then its bone, then the mesh's local transform.
    Matrix4 mesh_local;
    ops->mesh_local_xform(mesh, mesh_local);
    for (u32 i = 0; i < count; ++i) {
        const i32 bone = ops->bone_index(mesh, ops->socket_name(mesh, sockets[i]));
        // Stops at the first socket without a bone: the matrices before it are written, the rest
        // are not, so out is usable only when the answer is true.
        if (bone < 0)
            return false;
        Matrix4 bone_xform, socket_xform;
        ops->bone_xform(mesh, bone_xform, bone);
        ops->socket_xform(mesh, socket_xform, sockets[i]);
        out[i] = Matrix4::multiplied(mesh_local, Matrix4::multiplied(bone_xform, socket_xform));
    }
    return true;
}

// Turns socket names into the indices GetSkeletalMeshOfPart takes. A name that is not found leaves
// a negative index, which must not be passed on; the answer equals count only when all were found.
// Without a mesh, out is not written at all.
u32 GetSkeletalMeshOfPartB(Handle part, u32 count, const char* const* names, i32* out)
{
    void* mesh = skeletal_mesh_of_part(part);
    const SkeletalMeshOps* ops = skeletal_mesh_ops();
    if (mesh == nullptr || ops == nullptr)
        return 0;
    u32 found = 0;
    for (u32 i = 0; i < count; ++i) {
        out[i] = ops->socket_index(mesh, names[i], 0);
        found += out[i] >= 0;
    }
    return found;
}

// Multiplies in the order offset, z, y and x rotation, scale, so a point is scaled first, then
// turned about x, y and z, then moved. With a scale of 2, no rotation and an offset of x = 5, a
// point at x = 1 lands at 7. Rotations are given in degrees.
void AttachmentXform(const PartDesc& desc, Matrix4* out)
{
    const PartDesc::LocalXform& x = desc.local_xform;
    Matrix4 m = Matrix4::make_translation(x.offset.x, x.offset.y, x.offset.z);
    m = Matrix4::multiplied(m, Matrix4::rotation_z(Mathf::deg_to_rad(x.rotation.z)));
    m = Matrix4::multiplied(m, Matrix4::rotation_y(Mathf::deg_to_rad(x.rotation.y)));
    m = Matrix4::multiplied(m, Matrix4::rotation_x(Mathf::deg_to_rad(x.rotation.x)));
    *out = Matrix4::multiplied(m, Matrix4::scaling(x.scale.x, x.scale.y, x.scale.z));
}

} // namespace tarnel::game
