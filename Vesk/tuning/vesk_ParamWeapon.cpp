// Member list of the player weapon block (the fire modes describe themselves in their template).
#include "Vesk/tuning/vesk_ParamWeapon.h"

namespace tarnel::vesk::tuning {

void PlayerWeapon::da_describe(da::TypeOf<PlayerWeapon>& t)
{
    t.add_struct(&PlayerWeapon::single);
    t.add_struct(&PlayerWeapon::burst);
    t.add_struct(&PlayerWeapon::full_auto);
    t.add_struct(&PlayerWeapon::blast);
}

} // namespace tarnel::vesk::tuning
