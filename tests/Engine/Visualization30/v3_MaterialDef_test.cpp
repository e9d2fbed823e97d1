// Material definition: its text form, defaults of free slots against reset_all, and member paths.
#include "Engine/Visualization30/v3_MaterialDef.h"
#include "v3_TestSupport.h"

#include <memory>

namespace tarnel::test {
namespace {

using viz3::MaterialDef;

class MaterialDefTest : public V3Test {};

TEST_F(MaterialDefTest, a_one_pass_definition_writes_its_blocks_and_reads_back)
{
    auto def = std::make_unique<MaterialDef>();
    def->set_defaults();
    def->uid = "sky";
    def->pass.set_count(1);
    def->pass[0].vprog_src.assign("shaders/sky.vs");
    def->pass[0].fprog_src.assign("shaders/sky.fs");
    const std::string expected = "v3_Material\n"
                                 "{\n"
                                 "    uid:s = \"sky\"\n"
                                 "\n"
                                 "    pass\n"
                                 "    {\n"
                                 "        uid:s = \"default\"\n"
                                 "        vprog_src:s = \"shaders/sky.vs\"\n"
                                 "        fprog_src:s = \"shaders/sky.fs\"\n"
                                 "\n"
                                 "        options\n"
                                 "        {\n"
                                 "            wireframe:b = false\n"
                                 "        }\n"
                                 "    }\n"
                                 "\n"
                                 "}\n";
    EXPECT_EQ(text_of(*def), expected);

    // A pass block without uid or options reads as the pass "default"; pins go with their values.
    auto back = std::make_unique<MaterialDef>();
    back->set_defaults();
    back->pin.set_count(3); // emptied by a block without pins
    ASSERT_TRUE(load_text(*back, "v3_Material\n{\nuid:s = \"water\"\npass\n{\nvprog_src:s = \"w.vs\"\n}\n"
                                 "pin\n{\nuid:s = \"FOAM\"\ndef_value:s = \"B\"\nvalue\n{\ndefine:s = \"A\"\n}\n"
                                 "value\n{\ndefine:s = \"B\"\ndisplay_name:s = \"bright\"\n}\n}\n}\n"));
    EXPECT_STREQ(back->uid.c_str(), "water");
    ASSERT_EQ(back->pass.count(), 1u);
    EXPECT_STREQ(back->pass[0].uid.c_str(), "default");
    EXPECT_STREQ(back->pass[0].vprog_src.c_str(), "w.vs");
    EXPECT_FALSE(back->pass[0].options.wireframe);
    ASSERT_EQ(back->pin.count(), 1u);
    EXPECT_EQ(back->pin[0].def_value.id(), ShortName("B").id());
    ASSERT_EQ(back->pin[0].value.count(), 2u);
    EXPECT_STREQ(back->pin[0].value[1].display_name.c_str(), "bright");
}

TEST_F(MaterialDefTest, an_inserted_pass_is_default_after_set_defaults_and_the_old_pass_after_reset_all)
{
    auto def = std::make_unique<MaterialDef>();
    EXPECT_TRUE(def->pass[5].uid.is_empty()); // constructed slots are empty, not "default"
    def->set_defaults();
    da::DataObject* o = def->data_object();
    ASSERT_TRUE(o->insert_element("pass", 0));
    EXPECT_STREQ(def->pass[0].uid.c_str(), "default");
    EXPECT_TRUE(def->pass[0].vprog_src.is_empty());
    EXPECT_FALSE(def->pass[0].options.wireframe);

    def->pass[0].uid = "shadow";
    def->pass[0].options.wireframe = true;
    ASSERT_TRUE(o->insert_element("pin", 0));
    def->pin[0].uid = "LOD";
    o->reset_all();
    EXPECT_EQ(def->pass.count(), 0u);
    EXPECT_EQ(def->pin.count(), 0u);
    ASSERT_TRUE(o->insert_element("pass", 0));
    EXPECT_STREQ(def->pass[0].uid.c_str(), "shadow");
    EXPECT_TRUE(def->pass[0].options.wireframe);

    // Full arrays and indices past the count are refused.
    for (u32 i = 1; i < 8; ++i)
        ASSERT_TRUE(o->insert_element("pass", i));
    EXPECT_FALSE(o->insert_element("pass", 8));
    EXPECT_FALSE(o->insert_element("pin", 1));
}

TEST_F(MaterialDefTest, paths_reach_through_passes_pins_and_values)
{
    auto def = std::make_unique<MaterialDef>();
    def->set_defaults();
    def->pass.set_count(1);
    def->pin.set_count(2);
    def->pin[0].def_value = "HIGH";
    def->pin[1].value.set_count(1);
    da::DataObject* o = def->data_object();
    EXPECT_STREQ(o->get_name32("pin[0].def_value")->c_str(), "HIGH");
    EXPECT_STREQ(o->get_name32("pass[0].vprog_src")->c_str(), "<dummy>"); // a string, not a name
    EXPECT_TRUE(o->set_bool("pass[0].options.wireframe", true));
    EXPECT_TRUE(def->pass[0].options.wireframe);
    EXPECT_TRUE(o->set_string64("pin[1].value[0].display_name", "on"));
    EXPECT_STREQ(def->pin[1].value[0].display_name.c_str(), "on");
    EXPECT_FALSE(o->has("passes[0].uid"));
    // A kind test reads the member tables alone: a slot past the count is named too, and reads
    // there reach the slot below the capacity.
    EXPECT_TRUE(o->has("pin[1].value[1].define"));
    EXPECT_FALSE(o->has("pin[1].value[1].no_such_member"));

    // An override pins a string of a pass until it is removed.
    auto pass = std::make_unique<MaterialDef::Pass>();
    da::DataObject* p = pass->data_object();
    EXPECT_TRUE(p->set_override("fprog_src", "a.fs"));
    EXPECT_FALSE(p->set_string256("fprog_src", "b.fs"));
    EXPECT_STREQ(pass->fprog_src.c_str(), "a.fs");
    EXPECT_TRUE(p->remove_override("fprog_src"));
    EXPECT_TRUE(p->set_string256("fprog_src", "b.fs"));

    // A bound pass takes member names, not paths.
    std::unique_ptr<da::Property> bound(o->bind_member("pass", 0));
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->has("options"));
    EXPECT_FALSE(bound->has("options.wireframe"));
}

} // namespace
} // namespace tarnel::test
