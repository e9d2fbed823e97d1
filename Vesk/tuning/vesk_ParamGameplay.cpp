// Member lists of the gameplay block.
#include "Vesk/tuning/vesk_ParamGameplay.h"

namespace tarnel::vesk::tuning {

// Describes the gameplay records, from lock-on selection to the drop table, with their names and
// defaults. Gameplay ties them together with the score, weapon and ability records, whose own
// descriptions supply the rest.
void TargetSelection::da_describe(da::TypeOf<TargetSelection>& t)
{
    t.add("range", &TargetSelection::range, 300.0f);
    t.add("radius", &TargetSelection::radius, 0.01f);
    t.add("max_y", &TargetSelection::max_y, 0.7f);
    t.add("min_dy", &TargetSelection::min_dy, 0.2f);
    t.add("lockon_duration", &TargetSelection::lockon_duration, 0.5f);
}

void DifficultyLevel::da_describe(da::TypeOf<DifficultyLevel>& t)
{
    t.add("display_name", &DifficultyLevel::display_name, "");
    // The scales default to 1, while a merely constructed record holds 0; default_difficulty()
    // therefore calls set_defaults() before handing its record out.
    t.add("damage_scale", &DifficultyLevel::damage_scale, 1.0f);
    t.add("speed_scale", &DifficultyLevel::speed_scale, 1.0f);
    t.add("score_scale", &DifficultyLevel::score_scale, 1.0f);
}

void LevelUp::da_describe(da::TypeOf<LevelUp>& t)
{
    t.add("level1_tnl", &LevelUp::level1_tnl, 1000);
    t.add("tnl_k", &LevelUp::tnl_k, 1.15f);
}

void Probability::da_describe(da::TypeOf<Probability>& t)
{
    t.add("type", &Probability::type, 0);
    // A candidate given only a type adds 0 to its row's sum, so a row of such candidates with a
    // base_probability of 0.5 is reported by check_param_db.
    t.add("weight", &Probability::weight, 0.0f);
}

void ItemDrop::da_describe(da::TypeOf<ItemDrop>& t)
{
    t.add("entity_type", &ItemDrop::entity_type, "");
    // A row that leaves this out stays at 0, and check_param_db then passes over its candidates
    // and weights.
    t.add("base_probability", &ItemDrop::base_probability, 0.0f);
    t.add_array(&ItemDrop::probability);
}

void Gameplay::da_describe(da::TypeOf<Gameplay>& t)
{
    t.add_struct(&Gameplay::target_selection);
    t.add_array(&Gameplay::difficulty_level);
    t.add_struct(&Gameplay::score_calc);
    t.add_struct(&Gameplay::level_up);
    t.add_struct(&Gameplay::player_weapon);
    t.add_array(&Gameplay::item_drop);
    t.add_array(&Gameplay::player_ability);
}

} // namespace tarnel::vesk::tuning
