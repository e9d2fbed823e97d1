// The member lists of the dynamic music definition.
#include "Quarn/quarn_DynMusicDef.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::quarn {

void DynMusicDef::da_describe(da::TypeOf<DynMusicDef>& t)
{
    // Blocks are matched to this array by the element type's name, so renaming Group's reflected
    // name changes which blocks are read.
    t.add_array(&DynMusicDef::groups);
}

void DynMusicDef::Group::da_describe(da::TypeOf<Group>& t)
{
    t.add("semantic", &Group::semantic, "");
    t.add("blendin_duration", &Group::blendin_duration, 0.25f);
    t.add("blendout_duration", &Group::blendout_duration, 0.25f);
    // Fragments are stored inside their group: 8 groups of 32 make 256, and their 256-byte file
    // buffers account for 64 KB of the definition.
    t.add_array(&Group::fragments);
}

void DynMusicDef::Fragment::da_describe(da::TypeOf<Fragment>& t)
{
    t.add("file", &Fragment::file, "");
    t.add("duration", &Fragment::duration, 4.0f);
    t.add("blend_duration", &Fragment::blend_duration, 0.05f);
}

void DynMusicDef::register_types()
{
    da::register_types<DynMusicDef, Group, Fragment>();
}

} // namespace tarnel::quarn
