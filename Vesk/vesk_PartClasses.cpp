// Registration of the game's part classes.
#include "Vesk/vesk_PartClasses.h"

#include "Engine/Game/g_PartClassRegistry.h"
#include "Vesk/vesk_EntityPart_FlyCtrl.h"

namespace tarnel::vesk {

void ProvideGamePartClasses()
{
    game::RegisterPartClass(FlyCtrlPartClass::instance(), FlyCtrlPartClass::UpdatePriority);
}

} // namespace tarnel::vesk
