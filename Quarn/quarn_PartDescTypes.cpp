// Registration of the part descriptions and the music definition.
#include "Quarn/quarn_PartDescTypes.h"
#include "Quarn/quarn_DynMusicDef.h"
#include "Quarn/quarn_EntityPart_HUDDesc.h"
#include "Quarn/quarn_EntityPart_HealthDesc.h"
#include "Quarn/quarn_EntityPart_LookAtDesc.h"
#include "Quarn/quarn_EntityPart_PlacementDesc.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"
#include "Quarn/quarn_EntityPart_WeaponDesc.h"

namespace tarnel::quarn {

void register_part_desc_types()
{
    // Order decides who owns a name that two records share: the earlier call wins, so moving a
    // line can change which type that name creates.
    PlayerCtrlDesc::register_types();
    WeaponDesc::register_types();
    LookAtDesc::register_types();
    HealthDesc::register_types();
    // The application registers this definition separately too; the repeat has no effect.
    DynMusicDef::register_types();
    HudDesc::register_types();
    PlacementDesc::register_types();
}

} // namespace tarnel::quarn
