/*
 * Builds one compile-time table of behaviour classes, each a name paired with a creation function,
 * and feeds it to the engine. Registration and the name listing both walk that table, so their
 * order cannot drift apart. The entity tags come from a separate list in the header and have their
 * own function, since they are needed earlier in start-up than the classes.
 */
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"

#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneGuard.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush1.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush3.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterGuardian.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlide5.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSwarm.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterTest.h"
#include "Vesk/behaviours/props/vesk_BehaviourBreakableObstacle.h"
#include "Vesk/behaviours/props/vesk_BehaviourExplosion.h"
#include "Vesk/behaviours/props/vesk_BehaviourFlow.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourHailStorm.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourLightningTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourMultiTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurret.h"
#include "Vesk/behaviours/vesk_BehaviourBoss.h"
#include "Vesk/behaviours/vesk_BehaviourGuardian.h"
#include "Vesk/behaviours/vesk_BehaviourMine.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

namespace tarnel::vesk {

namespace {

// One table entry; the name is borrowed from the class's static RegistryName, so nothing here is
// owned or freed.
struct ClassRow {
    const char* name;
    game::BehaviourCreateFunction create;
};

// Takes both columns from the same T, so a name cannot be paired with another class's create. A
// class lacking either member fails to compile.
template <class T>
constexpr ClassRow row()
{
    return {T::RegistryName, &T::create};
}

// Every class in registration order; a family adds its rows at their places.
constexpr ClassRow Classes[] = {
    row<Flow>(),
    row<Mine>(),
    row<Drone_Hover>(),
    row<Drone_Lurk>(),
    row<Drone_Guard>(),
    row<Turret>(),
    row<MultiTurret>(),
    row<LightningTurret>(),
    row<Guardian>(),
    row<BreakableObstacle>(),
    row<HailStorm>(),
    row<Explosion>(),
    row<Cubex>(),
    row<PickupSpawn>(),
    row<KeySpawner>(),
    row<TokenSpawner>(),
    row<EncounterTest>(),
    row<EncounterAmbush1>(),
    row<EncounterAmbush3>(),
    row<EncounterSlide5>(),
    row<EncounterSwarm>(),
    row<EncounterGuardian>(),
};
// Derived from the array, so a new row is counted without another edit; the rows above give 22.
constexpr u32 ClassCount = sizeof(Classes) / sizeof(Classes[0]);

} // namespace

void register_game_entity_tags()
{
    for (const char* tag : GameEntityTags)
        game::RegisterEntityTag(tag);
}

void BehaviourRegistry::register_all(const char* folder)
{
    // The classes share one destroy function and differ only in name and creation.
    for (const ClassRow& r : Classes)
        game::RegisterBehaviourClass(r.name, r.create, &destroy_behaviour);
    Behaviours::load_default_attack(folder);
}

const char* const* BehaviourRegistry::class_names(u32* count)
{
    // The array is static, so the returned pointer stays valid after the call and the caller must
    // not free it. Each call rewrites the same values.
    static const char* names[ClassCount] = {};
    for (u32 i = 0; i < ClassCount; ++i)
        names[i] = Classes[i].name;
    // A caller that passes null gets the names without their number.
    if (count != nullptr)
        *count = ClassCount;
    return names;
}

} // namespace tarnel::vesk
