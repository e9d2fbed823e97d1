// Member lists of the player abilities.
#include "Vesk/tuning/vesk_ParamAbility.h"

namespace tarnel::vesk::tuning {

// Each da_describe binds a record's fields to their names in the parameter file and to the
// defaults that set_defaults() hands out. The descriptions nest as the records do, from
// PlayerAbility down to single level values and material costs.
void AbilityParam::Level::da_describe(da::TypeOf<Level>& t)
{
    t.add("value", &Level::value, 0.0f);
}

void AbilityParam::da_describe(da::TypeOf<AbilityParam>& t)
{
    t.add("display_name", &AbilityParam::display_name, "");
    t.add("is_percent", &AbilityParam::is_percent, false);
    // Arrays take no default here: the element type describes its own, and the list stays empty
    // until a file fills it.
    t.add_array(&AbilityParam::level);
}

void Unlock::da_describe(da::TypeOf<Unlock>& t)
{
    t.add("energy_cost", &Unlock::energy_cost, 0);
}

void MaterialCost::da_describe(da::TypeOf<MaterialCost>& t)
{
    t.add("type", &MaterialCost::type, 0);
    t.add("quantity", &MaterialCost::quantity, 0);
}

void Upgrade::da_describe(da::TypeOf<Upgrade>& t)
{
    t.add("energy_cost", &Upgrade::energy_cost, 0);
    t.add_array(&Upgrade::material_cost);
}

void PlayerAbility::da_describe(da::TypeOf<PlayerAbility>& t)
{
    t.add("uid", &PlayerAbility::uid, "");
    t.add("display_name", &PlayerAbility::display_name, "");
    t.add("min_level", &PlayerAbility::min_level, 0);
    t.add_array(&PlayerAbility::param);
    t.add_struct(&PlayerAbility::unlock);
    t.add_array(&PlayerAbility::upgrade);
}

} // namespace tarnel::vesk::tuning
