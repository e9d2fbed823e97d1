// The member lists of the look-at description.
#include "Quarn/quarn_EntityPart_LookAtDesc.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

void LookAtDesc::da_describe(da::TypeOf<LookAtDesc>& t)
{
    // With the empty default, LookAtPart::apply returns before it plays or writes anything.
    t.add("motion", &LookAtDesc::motion, "");
    t.add_struct(&LookAtDesc::heading);
    t.add_struct(&LookAtDesc::pitch);
}

void LookAtDesc::Heading::da_describe(da::TypeOf<Heading>& t)
{
    t.add("bone_name", &Heading::bone_name, "");
    // The minimum maps to blend 0 and the maximum to 1, so limits symmetric about zero put
    // straight ahead at 0.5.
    t.add("min_angle", &Heading::min_angle, -180.0f, "", "CCW-rotation from 'forward' direction, in degrees");
    t.add("max_angle", &Heading::max_angle, 180.0f, "", "CW-rotation from 'forward' direction, in degrees");
}

void LookAtDesc::Pitch::da_describe(da::TypeOf<Pitch>& t)
{
    t.add("bone_name", &Pitch::bone_name, "");
    t.add("min_angle", &Pitch::min_angle, -90.0f, "", "down-rotation from 'forward' direction, in degrees");
    t.add("max_angle", &Pitch::max_angle, 90.0f, "", "up-rotation from 'forward' direction, in degrees");
    // Added to the entity's world Y before the direction is measured, so raising it makes the same
    // target read as lower.
    t.add("vert_offset", &Pitch::vert_offset, 0.0f);
}

void LookAtDesc::register_types()
{
    da::register_types<LookAtDesc, Heading, Pitch>();
}

} // namespace tarnel::quarn
