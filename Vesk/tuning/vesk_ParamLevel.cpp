// Member lists of the level list.
#include "Vesk/tuning/vesk_ParamLevel.h"

namespace tarnel::vesk::tuning {

void TargetLevel::da_describe(da::TypeOf<TargetLevel>& t)
{
    t.add("uid", &TargetLevel::uid, 0);
}

void Level::da_describe(da::TypeOf<Level>& t)
{
    t.add("uid", &Level::uid, 0);
    t.add("cfg_file", &Level::cfg_file, "");
    t.add_array(&Level::target_level);
}

} // namespace tarnel::vesk::tuning
