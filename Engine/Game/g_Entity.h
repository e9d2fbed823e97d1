// Entities: handle-addressed records in the entity pool, each with up to 24 parts, a transform
// node, a type, tags, an optional life time and up to 8 attached child entities.
//
// Contract: entities are spawned from prototypes (game::SpawnEntity) and killed by handle; a
// killed entity's handle is dead at once and its record readable until the end-of-frame
// collection. Every part slot holds a part of a registered class, or game::InvalidHandle when
// its creation failed; such slots are skipped by kill, the transform push and the dump. Killing
// detaches the children first (they stay where they are in the world), then destroys the parts
// and erases the variables. Attaching refuses a ninth child, the entity itself and any of its
// descendants; an entity attached elsewhere is detached from its old parent first. Socket and
// bone attachments go through the installed skeletal-mesh operations (g_EntityNode.h). The spawn
// event is broadcast at once to the world's listeners with the property "entity". Errors are
// logged on "game.Entity" and the operation changes nothing. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_ObjectPool.h"
#include "Engine/Game/g_PropSet.h"

namespace tarnel::game {

class Event;
class PartClass;
struct PartDesc;

struct Entity {
    static constexpr u32 MaxParts = 24;
    static constexpr u32 MaxChildren = 8;
    static constexpr u8 FlagHasLifeTime = 1u << 0;
    static constexpr u8 FlagBeingCreated = 1u << 1;
    static constexpr u8 FlagOnSkeletalMesh = 1u << 2;

    struct PartSlot {
        u32 class_hash;
        Handle part;
        u32 id_hash;         // 0 when the part has no ID
        const char* id_text; // inside the prototype, null when the part has no ID
    };

    Entity();

    PartSlot parts[MaxParts];
    u32 part_count = 0;
    ShortName type;
    viz3::Node3D* node;
    Vector3 position_offset;
    da::TagSetValue tags;
    f32 life = 0.0f;
    u8 flags = 0;
    CArray<Entity*, MaxChildren> children;
    Entity* parent = nullptr;
    // The class of each part slot as the registry named it under the stamp classes_stamp (0:
    // not looked up yet), so that a transform push finds the classes without a hash lookup.
    u32 classes_stamp = 0;
    PartClass* part_classes[MaxParts];

    bool is_being_created() const { return (flags & FlagBeingCreated) != 0; }
};

using EntityPool = ObjectPool<Entity, EntityTypeCode>;

struct SpawnRequest {
    ShortName type;
    Matrix4 transform;
    const PropSet* vars = nullptr;
};

Handle SpawnEntity(Handle* out, const SpawnRequest& request);
Handle SpawnEntityAt(Handle* out, const ShortName& type, const Matrix4& transform);
void KillEntity(Handle entity);
void KillAllEntities();
void KillEntitiesBeyond(const Vector3& direction, const Vector3& reference, f32 default_distance);
bool IsEntityAlive(Handle entity);
// How many entities hang on the entity (0 for a dead one); an attach past MaxChildren fails.
u32 GetEntityChildCount(Handle entity);
const ShortName* GetEntityType(Handle entity);
void SetEntityDebugging(bool on);
// The live entities that have a life time, for the entity update.
Array<Entity*>& EntityLifeTimeList();

Handle AddPart(Handle* out, Handle entity, const ShortName& class_name, u32 desc_uid);
bool RemovePart(Handle entity, Handle part);
void RemovePartsOfClass(Handle entity, const ShortName& class_name);
Handle GetPart(Handle* out, Handle entity, const ShortName& part_id);
Handle FindPartByClass(Handle* out, Handle entity, const ShortName& class_name);
u32 GetPartCount(Handle entity);
Handle GetPartByIndex(Handle* out, Handle entity, u32 index);
u32 GetPartClassByIndex(Handle entity, u32 index);
Handle GetPartOwner(Handle* out, Handle part);
Handle GetPartOwnerV(Handle part);
void* QueryPart(Handle part, Event& query);

void GetEntityXform(Matrix4* out, Handle entity);
void SetEntityXform(Handle entity, const Matrix4& m);
// The same for the record of a live entity (a part that holds its entity's record). A part
// `holder` of the entity that sets it holds m already: it is passed over (true) unless the entity
// has a parent (it is told the world transform then, as the others are).
bool SetEntityXform(Entity& e, const Matrix4& m, Handle holder = InvalidHandle);
void GetEntityPosition(Vector3* out, Handle entity);
void SetEntityPosition(Handle entity, const Vector3& position);
void SetEntityPositionOffset(Handle entity, const Vector3& offset);
void GetEntityBounds(Handle entity, f32 out[6]);
viz3::Node3D* GetEntityNode(Handle entity);
bool EntitiesMoved();
// Sets the local transform and pushes the world transform to every part and child.
void ApplyEntityXform(Entity& e, const Matrix4& m);
void PushEntityXform(Entity& e);
// True when the entity's node has no parent, no entity is attached to it and every part's class
// only places its part by the transforms it is told (PartClass::set_xform_places_only): the
// transform it has, told again, changes nothing.
bool EntityTakesPlacementOnly(Entity& e);

bool RegisterEntityTag(const char* name);
void UnregisterEntityTags();
u32 ParseEntityTags(const char* list);
void AddEntityTags(Handle entity, u32 mask);
void RemoveEntityTags(Handle entity, u32 mask);
bool EntityHasTag(Handle entity, u32 mask);
u32 FindEntitiesWithTag(u32 mask, Array<Handle>& out);
// The live entities of one type (by the type name's hash), in pool order.
u32 FindEntitiesOfType(const ShortName& type, Array<Handle>& out);
// Registers the tag set "game.Entity.Tags" unless it is registered.
void EnsureEntityTagSet();

void DumpEntity(Handle entity, u32 indent);
void DumpAllEntities();

// Attachments.
void DetachEntity(Entity& e, bool remove_from_parent);
void AttachEntity(Handle parent, Handle child);
void AttachEntityInPlace(Handle parent, Handle child);
bool AttachEntityToSocket(Handle parent, Handle child, const char* name, u32 occurrence);
bool AttachEntityToSkeletalMesh(Handle part, viz3::Node3D* node, const ShortName& target, const char* locator,
                                const Matrix4& offset);
bool GetSkeletalMeshOfPart(Handle part, u32 count, const u32* sockets, Matrix4* out);
u32 GetSkeletalMeshOfPartB(Handle part, u32 count, const char* const* names, i32* out);
void AttachmentXform(const PartDesc& desc, Matrix4* out);

} // namespace tarnel::game
