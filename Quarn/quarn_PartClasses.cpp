/*
 * Enters the singleton part classes of the shared layer in the engine's registry, all but look-at
 * at the default priority.
 */
#include "Quarn/quarn_PartClasses.h"

#include "Core/base/ShortName.h"
#include "Engine/Game/g_PartClassRegistry.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_EntityPart_Placement.h"
#include "Quarn/quarn_EntityPart_PlayerCtrl.h"
#include "Quarn/quarn_EntityPart_Weapon.h"

namespace tarnel::quarn {

void RegisterPartClasses()
{
    game::RegisterPartClassDefault(PlayerCtrlPartClass::instance());
    game::RegisterPartClassDefault(HealthPartClass::instance());
    game::RegisterPartClassDefault(WeaponPartClass::instance());
    game::RegisterPartClassDefault(HudPartClass::instance());
    game::RegisterPartClassDefault(PlacementPartClass::instance());
    // The priority is a sum taken once: were "KeyframedMotion" at 50, look-at would get 60, and a
    // later change to the former would not carry over.
    game::RegisterPartClass(LookAtPartClass::instance(), PartClassUpdatePriority(ShortName("KeyframedMotion")) + 10);
}

} // namespace tarnel::quarn
