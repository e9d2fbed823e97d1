// Member lists of the material definition records.
#include "Engine/Visualization30/v3_MaterialDef.h"

namespace tarnel::viz3 {

void MaterialDef::Options::da_describe(da::TypeOf<Options>& t)
{
    t.add("wireframe", &Options::wireframe, false);
}

void MaterialDef::Pass::da_describe(da::TypeOf<Pass>& t)
{
    t.add("uid", &Pass::uid, "default");
    t.add("vprog_src", &Pass::vprog_src, "");
    t.add("fprog_src", &Pass::fprog_src, "");
    t.add_struct(&Pass::options);
}

void MaterialDef::Value::da_describe(da::TypeOf<Value>& t)
{
    t.add("define", &Value::define, "");
    t.add("display_name", &Value::display_name, "");
}

void MaterialDef::Pin::da_describe(da::TypeOf<Pin>& t)
{
    t.add("uid", &Pin::uid, "");
    t.add("display_name", &Pin::display_name, "");
    t.add("def_value", &Pin::def_value, "");
    t.add_array(&Pin::value);
}

void MaterialDef::da_describe(da::TypeOf<MaterialDef>& t)
{
    t.add("uid", &MaterialDef::uid, "");
    t.add_array(&MaterialDef::pass);
    t.add_array(&MaterialDef::pin);
}

} // namespace tarnel::viz3
