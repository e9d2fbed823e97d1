// The layer's reflected types together: registration order, readers cutting arrays at their
// capacity, and the indirection description's text form.
#include "Driver/RHI-Common/rhi_IndirectionSource.h"
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "v3_TestSupport.h"

#include <functional>
#include <memory>

namespace tarnel::test {
namespace {

using viz3::MaterialDef;
using viz3::MaterialPresetDesc;
using viz3::MaterialPropertyIndirection;

class V3Types : public V3Test {};

// A block name is the only key the lookup takes, and several record types can use the same one:
// "pin" blocks appear both in a material and in a preset's signature. The test fixes which type
// answers for each shared name, so a change to the registration order that hands a name to another
// record fails here.
TEST_F(V3Types, shared_names_create_the_records_registered_first)
{
    using Factory = da::CreateFunction;
    EXPECT_EQ(da::Serializable<>::find_factory("pin"), Factory(&da::TypeOf<MaterialPresetDesc::Pin>::create));
    EXPECT_EQ(da::Serializable<>::find_factory("options"), Factory(&da::TypeOf<MaterialPresetDesc::Options>::create));
    EXPECT_EQ(da::Serializable<>::find_factory("pass"), Factory(&da::TypeOf<MaterialDef::Pass>::create));
    EXPECT_EQ(da::Serializable<>::find_factory("value"), Factory(&da::TypeOf<MaterialDef::Value>::create));
    EXPECT_EQ(da::Serializable<>::find_factory("float1_param"),
              Factory(&da::TypeOf<MaterialPropertyIndirection::Float1Param>::create));
    // SetUp has already registered the types once, so this further call must find them all present
    // and add no factory.
    const u32 count = da::Serializable<>::factory_count();
    viz3::register_types();
    EXPECT_EQ(da::Serializable<>::factory_count(), count);
}

// Reads a block with more elements than an array holds.
struct Cut {
    const char* what;
    std::string text;
    // The array's capacity; the text holds at least one element more.
    u32 kept;
    std::function<u32()> load;               // loads text, answers the count
    std::function<std::string(u32)> name_at; // the element's name member by path
};

TEST_F(V3Types, readers_cut_arrays_at_their_capacity)
{
    // The rows below share these three records through lambdas that capture by reference, so the
    // records must outlive the table.
    auto def = std::make_unique<MaterialDef>();
    auto preset = std::make_unique<MaterialPresetDesc>();
    auto ind = std::make_unique<MaterialPropertyIndirection>();
    // Defaults go in before each read because consecutive rows load into the same record.
    auto load = [](auto& instance, const std::string& text) {
        instance.set_defaults();
        return load_text(instance, text);
    };
    // The name is looked up by a text path such as "pass[8].uid" instead of indexing the array, so
    // a row can also ask for the element just past the capacity.
    auto def_name = [&](const std::string& path) {
        return std::string(def->data_object()->get_name32(path.c_str())->c_str());
    };
    auto preset_name = [&](const std::string& path) {
        return std::string(preset->data_object()->get_name32(path.c_str())->c_str());
    };
    auto ind_name = [&](const std::string& path) {
        return std::string(ind->data_object()->get_name32(path.c_str())->c_str());
    };
    auto idx = [](u32 i) { return "[" + std::to_string(i) + "]"; };

    // Each load lambda finds its text by its row's own index, so inserting or moving a row means
    // renumbering the cuts[n] in the rows after it. The lambdas run only once the table is
    // complete. A failed load answers 0, which matches no kept value. In the first row nine passes
    // e0 to e8 are read into eight places: e7 is the last kept and e8 is dropped.
    const Cut cuts[] = {
        {"pass", "v3_Material\n{\n" + element_blocks("pass", "uid", 9) + "}\n", 8,
         [&] { return load(*def, cuts[0].text) ? def->pass.count() : 0u; },
         [&](u32 i) { return def_name("pass" + idx(i) + ".uid"); }},
        {"pin", "v3_Material\n{\n" + element_blocks("pin", "uid", 13) + "}\n", 12,
         [&] { return load(*def, cuts[1].text) ? def->pin.count() : 0u; },
         [&](u32 i) { return def_name("pin" + idx(i) + ".uid"); }},
        {"value", "v3_Material\n{\npin\n{\n" + element_blocks("value", "define", 13) + "}\n}\n", 12,
         [&] { return load(*def, cuts[2].text) ? def->pin[0].value.count() : 0u; },
         [&](u32 i) { return def_name("pin[0].value" + idx(i) + ".define"); }},
        {"property", "v3_MaterialPreset\n{\n" + element_blocks("property", "uid", 40) + "}\n", 32,
         [&] { return load(*preset, cuts[3].text) ? preset->property.count() : 0u; },
         [&](u32 i) { return preset_name("property" + idx(i) + ".uid"); }},
        {"texture", "v3_MaterialPreset\n{\n" + element_blocks("texture", "sampler_uid", 10) + "}\n", 8,
         [&] { return load(*preset, cuts[4].text) ? preset->texture.count() : 0u; },
         [&](u32 i) { return preset_name("texture" + idx(i) + ".sampler_uid"); }},
        {"signature pin", "v3_MaterialPreset\n{\nsignature\n{\n" + element_blocks("pin", "uid", 20) + "}\n}\n", 16,
         [&] { return load(*preset, cuts[5].text) ? preset->signature.pin.count() : 0u; },
         [&](u32 i) { return preset_name("signature.pin" + idx(i) + ".uid"); }},
        {"float1_param", "v3_MaterialPropertyIndirection\n{\n" + element_blocks("float1_param", "name", 10) + "}\n", 8,
         [&] { return load(*ind, cuts[6].text) ? ind->float1_param.count() : 0u; },
         [&](u32 i) { return ind_name("float1_param" + idx(i) + ".name"); }},
        {"color_param", "v3_MaterialPropertyIndirection\n{\n" + element_blocks("color_param", "name", 5) + "}\n", 4,
         [&] { return load(*ind, cuts[7].text) ? ind->color_param.count() : 0u; },
         [&](u32 i) { return ind_name("color_param" + idx(i) + ".name"); }},
    };
    for (const Cut& c : cuts) {
        // Without this, the warning of the previous row could satisfy the log check of this one.
        forget();
        EXPECT_EQ(c.load(), c.kept) << c.what;
        // Finding e7 in the last of eight places shows that the surplus is dropped from the end
        // and that earlier elements are not overwritten.
        EXPECT_EQ(c.name_at(c.kept - 1), "e" + std::to_string(c.kept - 1)) << c.what;
        // The index equal to the capacity is the first one outside, and its lookup answers the
        // placeholder name.
        EXPECT_EQ(c.name_at(c.kept), "<dummy>") << c.what;
        EXPECT_TRUE(logged('W', "beyond the capacity")) << c.what;
    }

    // Each element read is reset first: a texture giving only its sampler takes the defaults.
    preset->set_defaults();
    // These values are planted in the element that the load will fill. The text names only
    // sampler_uid, so nothing in it would replace them if the reader skipped the reset.
    preset->texture[0].tex_filter.set_value(0);
    preset->texture[0].addr_mode_vert.set_value(2);
    ASSERT_TRUE(load_text(*preset, "v3_MaterialPreset\n{\ntexture\n{\nsampler_uid:s = \"diffuse\"\n}\n}\n"));
    // Stops the test here on a wrong count, since the checks below read element 0.
    ASSERT_EQ(preset->texture.count(), 1u);
    EXPECT_STREQ(preset->texture[0].addr_mode_horz.name(), "Wrap");
    EXPECT_STREQ(preset->texture[0].addr_mode_vert.name(), "Wrap");
    EXPECT_STREQ(preset->texture[0].tex_filter.name(), "Linear");
    EXPECT_STREQ(preset->texture[0].mip_filter.name(), "Linear");
}

TEST_F(V3Types, an_indirection_writes_its_parameters_as_blocks)
{
    auto ind = std::make_unique<MaterialPropertyIndirection>();
    ind->set_defaults();
    ind->uid = "fade";
    // The count is raised before the element is indexed.
    ind->float1_param.set_count(1);
    ind->float1_param[0].name = "amount";
    ind->float1_param[0].def_value = 0.5f;
    ind->color_param.set_count(1);
    ind->color_param[0].name = "tint";
    // The comparison covers the whole text, so member order, indentation, type suffixes and blank
    // lines all count. The colour's def_value is not assigned above, so the white written for it
    // is the default.
    EXPECT_EQ(text_of(*ind), "v3_MaterialPropertyIndirection\n"
                             "{\n"
                             "    uid:s = \"fade\"\n"
                             "\n"
                             "    float1_param\n"
                             "    {\n"
                             "        name:s = \"amount\"\n"
                             "        def_value:n = 0.5\n"
                             "    }\n"
                             "\n"
                             "    color_param\n"
                             "    {\n"
                             "        name:s = \"tint\"\n"
                             "        def_value:c = #FFFFFFFF\n"
                             "    }\n"
                             "}\n");
    // The blank line ahead of each array's blocks is written even when the array is empty: after
    // the uid line come two blank lines, one for each of the two arrays.
    ind->float1_param.clear();
    ind->color_param.clear();
    EXPECT_EQ(text_of(*ind), "v3_MaterialPropertyIndirection\n{\n    uid:s = \"fade\"\n\n\n}\n");

    // A factory-made colour parameter is zero until its defaults are applied.
    FactoryMade<MaterialPropertyIndirection::ColorParam> made("color_param");
    // The record is null if no factory answers to the name, and the lines below dereference it.
    ASSERT_NE(made.record, nullptr);
    EXPECT_EQ(made.record->def_value, 0u);
    // The reset goes through the data object, yet the change shows in the record, because the
    // record pointer is the instance that this object describes.
    made.object->reset_all();
    EXPECT_EQ(made.record->def_value, 0xFFFFFFFFu);
}

} // namespace
} // namespace tarnel::test
