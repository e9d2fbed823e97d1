// Member lists of the material preset description records.
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"

namespace tarnel::viz3 {

// Lists the members of the preset description and of its nested records for reflection, each
// scalar member under the name that files and paths use and mostly with its default. Each function
// covers one record. The last one joins them through add_struct and add_array, so a nested
// record's defaults are set in its own list.
void MaterialPresetDesc::Pin::da_describe(da::TypeOf<Pin>& t)
{
    t.add("uid", &Pin::uid, "");
    t.add("value", &Pin::value, "");
}

void MaterialPresetDesc::Signature::da_describe(da::TypeOf<Signature>& t)
{
    // No name is passed here; the element type brings its own, "pin", in its TARNEL_REFLECT line.
    t.add_array(&Signature::pin);
}

void MaterialPresetDesc::Property::da_describe(da::TypeOf<Property>& t)
{
    t.add("uid", &Property::uid, "");
    // The empty default matters: a script that is set keeps value from being applied.
    t.add("script", &Property::script, "");
    t.add("value", &Property::value, "");
}

void MaterialPresetDesc::Param::da_describe(da::TypeOf<Param>& t)
{
    t.add("uid", &Param::uid, "");
    t.add("property_uid", &Param::property_uid, "");
    t.add("value", &Param::value, "");
}

void MaterialPresetDesc::Texture::da_describe(da::TypeOf<Texture>& t)
{
    t.add("sampler_uid", &Texture::sampler_uid, "");
    t.add("resource_uid", &Texture::resource_uid, "");
    t.add("is_srgb", &Texture::is_srgb, false, "", "flag for tools, texture-resource uses its own 'is_srgb' field");
    // The enum defaults are item names, given as text, so they must match items of the registered
    // enum.
    t.add_enum("addr_mode_horz", &Texture::addr_mode_horz, "Texture.AddrMode", "wrap");
    t.add_enum("addr_mode_vert", &Texture::addr_mode_vert, "Texture.AddrMode", "wrap");
    t.add_enum("tex_filter", &Texture::tex_filter, "Texture.Filter", "linear");
    t.add_enum("mip_filter", &Texture::mip_filter, "Texture.MipFilter", "linear");
    t.add("lod_bias", &Texture::lod_bias, 0.0f);
    t.add("anisotropy_lelel", &Texture::anisotropy_lelel, 0.0f);
}

// These defaults differ from the member initialisers: a description that is only constructed has
// depth test and depth writes off, and set_defaults() turns both on.
void MaterialPresetDesc::Options::da_describe(da::TypeOf<Options>& t)
{
    t.add("depth_test_enabled", &Options::depth_test_enabled, true);
    t.add("depth_write_enabled", &Options::depth_write_enabled, true);
    t.add("culling_disabled", &Options::culling_disabled, false);
}

void MaterialPresetDesc::da_describe(da::TypeOf<MaterialPresetDesc>& t)
{
    t.add("uid", &MaterialPresetDesc::uid, "");
    t.add("material_uid", &MaterialPresetDesc::material_uid, "");
    t.add("base_uid", &MaterialPresetDesc::base_uid, "");
    t.add("alias", &MaterialPresetDesc::alias, "", "", "used for linking preset to material-name in source-mesh");
    t.add_struct(&MaterialPresetDesc::signature);
    t.add_array(&MaterialPresetDesc::property);
    t.add_array(&MaterialPresetDesc::param);
    t.add_array(&MaterialPresetDesc::texture);
    t.add_struct(&MaterialPresetDesc::options);
}

} // namespace tarnel::viz3
