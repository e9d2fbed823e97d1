// Registration of the game's part classes.
#include "Vesk/vesk_PartClasses.h"

#include "Engine/Game/g_PartClassRegistry.h"
#include "Vesk/vesk_EntityPart_Attack.h"
#include "Vesk/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/vesk_EntityPart_Movement.h"
#include "Vesk/vesk_EntityPart_Proximity.h"

namespace tarnel::vesk {

void ProvideGamePartClasses()
{
    game::RegisterPartClass(FlyCtrlPartClass::instance(), FlyCtrlPartClass::UpdatePriority);
    game::RegisterPartClassDefault(MovementPartClass::instance());
    game::RegisterPartClassDefault(AttackPartClass::instance());
    game::RegisterPartClassDefault(ProximityPartClass::instance());
}

} // namespace tarnel::vesk
