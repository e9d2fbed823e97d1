// Material preset description: its text form, defaults against the factory's zero record, enum
// items by name, and texts holding double quotes.
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "v3_TestSupport.h"

#include <memory>

namespace tarnel::test {
namespace {

using viz3::MaterialPresetDesc;

class PresetDescTest : public V3Test {};

TEST_F(PresetDescTest, writes_its_sample_with_two_blank_lines_for_the_empty_param_array)
{
    // The uid and the other texts are left unset, so they come out as empty quotes. pin, property
    // and texture are raised to one element each while param is not touched; an array with no
    // elements still contributes its leading blank line, and that is the second blank line before
    // texture.
    auto desc = std::make_unique<MaterialPresetDesc>();
    desc->set_defaults();
    desc->signature.pin.set_count(1);
    desc->property.set_count(1);
    desc->texture.set_count(1);
    // The comparison is exact, so indentation, blank lines, member order and the type letter after
    // each colon all count. Enum members carry the letter s and write their item's name without
    // quotes, unlike the string members. anisotropy_lelel is the key as it stands in the text
    // form, so renaming the member would change the text.
    const std::string expected = "v3_MaterialPreset\n"
                                 "{\n"
                                 "    uid:s = \"\"\n"
                                 "    material_uid:s = \"\"\n"
                                 "    base_uid:s = \"\"\n"
                                 "    alias:s = \"\"\n"
                                 "\n"
                                 "    signature\n"
                                 "    {\n"
                                 "\n"
                                 "        pin\n"
                                 "        {\n"
                                 "            uid:s = \"\"\n"
                                 "            value:s = \"\"\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "    property\n"
                                 "    {\n"
                                 "        uid:s = \"\"\n"
                                 "        script:s = \"\"\n"
                                 "        value:s = \"\"\n"
                                 "    }\n"
                                 "\n"
                                 "\n"
                                 "    texture\n"
                                 "    {\n"
                                 "        sampler_uid:s = \"\"\n"
                                 "        resource_uid:s = \"\"\n"
                                 "        is_srgb:b = false\n"
                                 "        addr_mode_horz:s = Wrap\n"
                                 "        addr_mode_vert:s = Wrap\n"
                                 "        tex_filter:s = Linear\n"
                                 "        mip_filter:s = Linear\n"
                                 "        lod_bias:n = 0\n"
                                 "        anisotropy_lelel:n = 0\n"
                                 "    }\n"
                                 "\n"
                                 "    options\n"
                                 "    {\n"
                                 "        depth_test_enabled:b = true\n"
                                 "        depth_write_enabled:b = true\n"
                                 "        culling_disabled:b = false\n"
                                 "    }\n"
                                 "}\n";
    EXPECT_EQ(text_of(*desc), expected);
}

TEST_F(PresetDescTest, set_defaults_fills_every_slot_while_a_factory_record_is_zero)
{
    // The factory is compared by function address: the class name used in the text form must lead
    // to the create function of this very type.
    EXPECT_EQ(da::Serializable<>::find_factory("v3_MaterialPreset"), &da::TypeOf<MaterialPresetDesc>::create);
    FactoryMade<MaterialPresetDesc> made("v3_MaterialPreset");
    ASSERT_NE(made.record, nullptr);
    // These two flags tell zeroed memory from defaults, since their default is true.
    // culling_disabled could not show the difference, because its default is false as well.
    EXPECT_FALSE(made.record->options.depth_test_enabled);
    EXPECT_FALSE(made.record->options.depth_write_enabled);
    // reset_all runs on the object, yet the results are read through record, so it must write the
    // defaults into that same record in place.
    made.object->reset_all();
    EXPECT_TRUE(made.record->options.depth_test_enabled);
    EXPECT_TRUE(made.record->options.depth_write_enabled);
    EXPECT_FALSE(made.record->options.culling_disabled);

    auto desc = std::make_unique<MaterialPresetDesc>();
    // Until set_defaults has run, the enum slot has only the general default type and does not
    // know its own items. Whoever reads or writes an item by name needs set_defaults or a reset
    // first.
    EXPECT_EQ(desc->texture[0].tex_filter.type(), da::Enum::default_type());
    desc->set_defaults();
    // The count is raised after set_defaults, and nothing writes the slots in between. The
    // defaults must therefore lie ready in slots that were outside the count when set_defaults
    // ran.
    desc->texture.set_count(3); // slots never written since
    for (u32 i = 0; i < 3; ++i) {
        const MaterialPresetDesc::Texture& t = desc->texture[i];
        EXPECT_STREQ(t.addr_mode_horz.name(), "Wrap");
        EXPECT_STREQ(t.addr_mode_vert.name(), "Wrap");
        // Both filters print as Linear by default, but each enum type numbers its own items:
        // Linear is 1 here and 2 for mip_filter. A value must not be carried from one type to the
        // other.
        EXPECT_EQ(t.tex_filter.value(), 1u);
        EXPECT_EQ(t.mip_filter.value(), 2u);
        EXPECT_FALSE(t.is_srgb);
        EXPECT_EQ(t.lod_bias, 0.0f);
        EXPECT_EQ(t.anisotropy_lelel, 0.0f);
    }
}

TEST_F(PresetDescTest, an_enum_reads_its_item_in_any_case_and_keeps_its_value_on_an_unknown_item)
{
    auto desc = std::make_unique<MaterialPresetDesc>();
    desc->set_defaults();
    // The text has no indentation and spells the item in lower case. An unknown item does not fail
    // the load: it is logged as an error and the member keeps what it had, so load_text still
    // returns true.
    ASSERT_TRUE(load_text(*desc, "v3_MaterialPreset\n{\ntexture\n{\ntex_filter:s = nearest\n"
                                 "mip_filter:s = bilinear\nlod_bias:n = -2\n}\n}\n"));
    ASSERT_EQ(desc->texture.count(), 1u);
    EXPECT_EQ(desc->texture[0].tex_filter.value(), 0u);
    EXPECT_EQ(desc->texture[0].mip_filter.value(), 2u); // the default it was reset to
    EXPECT_TRUE(logged('E', "unknown item \"bilinear\" of \"Texture.MipFilter\""));
    const std::string text = text_of(*desc);
    // The value read from "nearest" is written back with the item's own spelling, Nearest, so the
    // case of the input is not kept. The eight spaces come from being two levels deep.
    EXPECT_NE(text.find("        tex_filter:s = Nearest\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        lod_bias:n = -2\n"), std::string::npos) << text;

    // The caller owns the returned property, hence the unique_ptr. It works on texture[0] of desc
    // itself and holds no copy, which is why the results are checked on desc.
    std::unique_ptr<da::Property> texture(desc->data_object()->bind_member("texture", 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->set_enum("tex_filter", "Mirror")); // found, but no item of Texture.Filter
    EXPECT_EQ(desc->texture[0].tex_filter.value(), 0u);
    EXPECT_TRUE(texture->set_float("anisotropy_lelel", 4.0f));
    EXPECT_EQ(desc->texture[0].anisotropy_lelel, 4.0f);
}

TEST_F(PresetDescTest, names_and_strings_holding_double_quotes_read_back_unchanged)
{
    auto desc = std::make_unique<MaterialPresetDesc>();
    desc->set_defaults();
    desc->uid = "sky\"dome";
    desc->alias.assign("say \"hi\"");
    desc->param.set_count(1);
    // The quotes stand at both ends of this value, next to the ones the text form adds, which is
    // the hardest place to tell them apart. The comma inside must also survive as part of one
    // string.
    desc->param[0].value.assign("\"1,2\"");
    const std::string text = text_of(*desc);
    auto back = std::make_unique<MaterialPresetDesc>();
    back->set_defaults();
    ASSERT_TRUE(load_text(*back, text)) << text;
    EXPECT_STREQ(back->uid.c_str(), "sky\"dome");
    // The id is compared as well as the text, because names are looked up by id elsewhere, for
    // instance in the preset registry's key. A name that merely looked the same would not be
    // found.
    EXPECT_EQ(back->uid.id(), desc->uid.id());
    EXPECT_STREQ(back->alias.c_str(), "say \"hi\"");
    ASSERT_EQ(back->param.count(), 1u);
    EXPECT_STREQ(back->param[0].value.c_str(), "\"1,2\"");
}

} // namespace
} // namespace tarnel::test
