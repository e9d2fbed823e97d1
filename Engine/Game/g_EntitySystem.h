// The entity system's start and per-frame update.
//
// Contract: the engine's 21 part classes form one table of (name, update priority) rows; a row's
// class object is handed in with game::ProvidePartClass before the start (each part area
// provides its own from a registration function the application calls), and the start registers
// the rows in table order, skipping an empty row with a note. The start also applies the
// "part_pool_size" configuration (values that are not finite, negative or at least 0xFFFFF are
// refused with a warning), registers the tag set "game.Entity.Tags" and enters the empty
// prototype. The update runs the part classes in descending priority (equal priorities in
// registry slot order), polls the watched entity files once per second of game time, counts down
// life times (an entity dies in the update its life falls below 0) and collects released parts,
// then entities. Watched paths over 251 characters are refused with a warning. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::game {

class PartClass;

struct EnginePartClassRow {
    const char* name;
    i32 priority;
    PartClass* part_class; // null until provided
};

constexpr u32 EnginePartClassCount = 21;

// The table in registration order.
const EnginePartClassRow* EnginePartClassTable();
// Fills the row of that name; false (logged) for a name that has no row.
bool ProvidePartClass(const char* name, PartClass& instance);
// Provides the classes of the part framework itself: Debug and Behaviour.
void ProvideFrameworkPartClasses();

void StartEntitySystem(const da::Node* node);

// The process-wide tables of the entity system (the part-class registry, the provided classes,
// the prototypes and the watched files), copied whole so that a test can put them back as it
// found them; restoring also drops the update order, which the next update rebuilds.
struct EntitySystemSnapshot;
EntitySystemSnapshot* SaveEntitySystem();
// Puts the saved tables back and deletes the snapshot.
void RestoreEntitySystem(EntitySystemSnapshot* snapshot);
// Reads the "part_pool_size" child of an entity-system node into the registry's pool sizes.
void ApplyPartPoolSizes(const da::Node* node);
// Reads the "entity_pool_size" attribute of an entity-system node into the entity pool's capacity
// (1024 unless set); it takes effect while no entity has been made, and a refused value is said.
void ApplyEntityPoolSize(const da::Node* node);
void UpdateEntities(f32 dt);
void ReloadChangedPrototypes(f32 dt);
void AddWatchedFile(const char* path);
u32 WatchedFileCount();
bool LifeTimesEnabled();

} // namespace tarnel::game
