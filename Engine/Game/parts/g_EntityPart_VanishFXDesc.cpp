/*
 * Lists the vanish effect's fields and defaults for reflection, the nested death and push
 * structures included, and registers the three types together.
 */
#include "Engine/Game/parts/g_EntityPart_VanishFXDesc.h"

namespace tarnel::drp {

void VanishFXDesc::da_describe(da::TypeOf<VanishFXDesc>& t)
{
    t.add("duration", &VanishFXDesc::duration, 0.5f);
    t.add("texture_size", &VanishFXDesc::texture_size, 2.0f);
    t.add("vert_offset", &VanishFXDesc::vert_offset, 5.0f);
    t.add("normal_offset", &VanishFXDesc::normal_offset, 1.5f);
    t.add("min_y", &VanishFXDesc::min_y, 0.0f);
    // The list and the push get no defaults here; Death and Push state their own below.
    t.add_array(&VanishFXDesc::death);
    t.add_struct(&VanishFXDesc::push);
}

void VanishFXDesc::Death::da_describe(da::TypeOf<Death>& t)
{
    t.add("motion", &Death::motion, "");
}

void VanishFXDesc::Push::da_describe(da::TypeOf<Push>& t)
{
    t.add("offset", &Push::offset, 0.0f);
    t.add("duration", &Push::duration, 0.0f);
}

void VanishFXDesc::register_types()
{
    da::register_types<VanishFXDesc, Death, Push>();
}

} // namespace tarnel::drp
