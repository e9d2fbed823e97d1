/*
 * Lists the fields that rc_Resource shows to the reflection layer, each under its text name, and
 * registers the type only when register_reflected_types is called.
 */
#include "Core/rc/rc_ResourceDesc.h"

namespace tarnel {

void rc_Resource::da_describe(da::TypeOf<rc_Resource>& t)
{
    t.add("class_id", &rc_Resource::class_id, "");
    t.add("name", &rc_Resource::name, "");
    t.add("src_file", &rc_Resource::src_file, "", "File,Content");
    t.add("is_streamable", &rc_Resource::is_streamable, false);
    t.add("force_stream_in", &rc_Resource::force_stream_in, false);
}

} // namespace tarnel

namespace tarnel::rc {

void register_reflected_types()
{
    da::register_types<rc_Resource>();
}

} // namespace tarnel::rc
