// Registration of the game's part classes.
#include "Vesk/parts/vesk_PartClasses.h"

#include "Engine/Game/g_PartClassRegistry.h"
#include "Vesk/parts/vesk_EntityPart_Attack.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/parts/vesk_BehaviourOps.h"
#include "Vesk/parts/vesk_EntityPart_Movement.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/parts/vesk_EntityPart_Shield.h"

namespace tarnel::vesk {

void ProvideGamePartClasses()
{
    // Flight control alone passes an explicit priority; the other classes take the registry's
    // default, so their place relative to each other rests on the order of these calls.
    game::RegisterPartClass(FlyCtrlPartClass::instance(), FlyCtrlPartClass::UpdatePriority);
    game::RegisterPartClassDefault(MovementPartClass::instance());
    game::RegisterPartClassDefault(AttackPartClass::instance());
    // The shell effect's description is not among those register_part_desc_types handles, so it is
    // registered here, just ahead of its class.
    ShellFXPart::Desc::register_types();
    game::RegisterPartClassDefault(ShellFXPartClass::instance());
    game::RegisterPartClassDefault(ShieldPartClass::instance());
    game::RegisterPartClassDefault(ProximityPartClass::instance());
    install_game_part_ops();
}

} // namespace tarnel::vesk
