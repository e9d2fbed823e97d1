// Registration of the game's part classes.
#include "Vesk/vesk_PartClasses.h"

#include "Engine/Game/g_PartClassRegistry.h"
#include "Vesk/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/vesk_EntityPart_ShellFX.h"
#include "Vesk/vesk_EntityPart_Shield.h"

namespace tarnel::vesk {

void ProvideGamePartClasses()
{
    // Fly control passes its own update priority, while the two classes below take the registry's
    // default.
    game::RegisterPartClass(FlyCtrlPartClass::instance(), FlyCtrlPartClass::UpdatePriority);
    // The shell effect's descriptor types go in ahead of the class that belongs to them.
    ShellFXPart::Desc::register_types();
    game::RegisterPartClassDefault(ShellFXPartClass::instance());
    game::RegisterPartClassDefault(ShieldPartClass::instance());
}

} // namespace tarnel::vesk
