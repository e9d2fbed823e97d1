/*
 * Calls the part descriptions' own registration functions in a fixed order, which settles who
 * keeps a shared name; the shell effect's description registers separately, in
 * ProvideGamePartClasses.
 */
#include "Vesk/parts/vesk_PartDescTypes.h"

#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Vesk/parts/vesk_EntityPart_Attack.h"
#include "Vesk/parts/vesk_EntityPart_Proximity.h"
#include "Vesk/parts/vesk_FlyCtrlDesc.h"
#include "Vesk/parts/vesk_MovementDesc.h"
#include "Vesk/parts/vesk_ShieldDesc.h"

namespace tarnel::vesk {

void register_part_desc_types()
{
    FlyCtrlDesc::register_types();
    MovementDesc::register_types();
    ShieldDesc::register_types();
    AttackPart::Desc::register_types();
    ProximityPart::Desc::register_types();
    phys::CollisionDesc::register_type();
}

} // namespace tarnel::vesk
