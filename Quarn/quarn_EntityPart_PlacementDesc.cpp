// The member lists of the placement description.
#include "Quarn/quarn_EntityPart_PlacementDesc.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

// With these defaults a placement runs but draws no random value and leaves the entity as it was,
// since a deviation must be above 0 to act.
void PlacementDesc::da_describe(da::TypeOf<PlacementDesc>& t)
{
    t.add("enabled", &PlacementDesc::enabled, true);
    t.add("snap_to_ground", &PlacementDesc::snap_to_ground, false);
    t.add_struct(&PlacementDesc::orientation);
    t.add_struct(&PlacementDesc::scale);
}

void PlacementDesc::Orientation::da_describe(da::TypeOf<Orientation>& t)
{
    t.add("heading_deviation", &Orientation::heading_deviation, 0.0f);
    t.add("heading_snap", &Orientation::heading_snap, 0.0f);
    t.add("bank_deviation", &Orientation::bank_deviation, 0.0f);
}

void PlacementDesc::Scale::da_describe(da::TypeOf<Scale>& t)
{
    // While this is true, vert_deviation has no effect on the entity's scale: the horizontal
    // factor is used for the height too.
    t.add("uniform", &Scale::uniform, true);
    t.add("horz_deviation", &Scale::horz_deviation, 0.0f);
    t.add("vert_deviation", &Scale::vert_deviation, 0.0f);
}

void PlacementDesc::register_types()
{
    da::register_types<PlacementDesc, Orientation, Scale>();
}

} // namespace tarnel::quarn
