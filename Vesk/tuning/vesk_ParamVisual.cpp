// Member lists of the visual block.
#include "Vesk/tuning/vesk_ParamVisual.h"

namespace tarnel::vesk::tuning {

void Lighting::da_describe(da::TypeOf<Lighting>& t)
{
    t.add_struct(&Lighting::param, "param");
    t.add("ui_name", &Lighting::ui_name, "");
}

void Visual::da_describe(da::TypeOf<Visual>& t)
{
    t.add_array(&Visual::lighting);
}

} // namespace tarnel::vesk::tuning
