// The fly camera's configuration record: its default text, partial nodes, paths through nested
// records described before their types and the factory-made record.
#include "support/FactoryTableTestSupport.h"
#include "Vesk/tuning/vesk_ParamTestSupport.h"
#include "Vesk/tuning/vesk_FlyCameraConfig.h"

#include <cstring>

namespace tarnel::test {
namespace {

using vesk::FlyCameraConfig;

// Compared byte for byte with a saved file and with vesk_text_of, so indentation, the blank line
// before each nested block and the final newline all count. A new member or changed default in the
// record must be copied here too.
const char* const kDefaultConfig = "Config\n"
                                   "{\n"
                                   "    back_offset:n = 3\n"
                                   "    height:n = 2\n"
                                   "    lookahead_distance:n = 20\n"
                                   "    heading_offset:n = 0\n"
                                   "    pitch_offset_up:n = 0\n"
                                   "    pitch_offset_down:n = 0\n"
                                   "    horz_fov:n = 75\n"
                                   "    near_plane:n = 1\n"
                                   "    far_plane:n = 5000\n"
                                   "\n"
                                   "    angular_motion\n"
                                   "    {\n"
                                   "        full_slerp_time:n = 0.2\n"
                                   "        hold_restoration_duration:n = 0.5\n"
                                   "        max_speed:n = 200\n"
                                   "    }\n"
                                   "\n"
                                   "    strafe\n"
                                   "    {\n"
                                   "        period:n = 0.25\n"
                                   "        banking_angle:n = 15\n"
                                   "\n"
                                   "        offset\n"
                                   "        {\n"
                                   "            period:n = 0.25\n"
                                   "            value:n = 1\n"
                                   "        }\n"
                                   "    }\n"
                                   "}\n";

class FlyCameraConfigTest : public IoTest {
protected:
    TempDir dir;
};

TEST_F(FlyCameraConfigTest, the_defaults_save_as_the_config_block_and_read_back)
{
    FlyCameraConfig c;
    c.set_defaults();
    const std::string path = dir / "camera.tc";
    ASSERT_TRUE(c.save_as_text(path.c_str()));
    EXPECT_EQ(read_bytes(path), kDefaultConfig);

    FlyCameraConfig back;
    ASSERT_TRUE(back.load_from_file(path.c_str()));
    // The byte comparison takes in the whole record, members added later included. back never gets
    // set_defaults in this test.
    EXPECT_EQ(std::memcmp(&back, &c, sizeof(c)), 0);

    // The unit is held in the type's description, not in the saved text, so it is looked up by
    // kind and name.
    const da::Member* speed = da::TypeOf<FlyCameraConfig::AngularMotion>::get().find_member(da::kindFloat, "max_speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_STREQ(speed->_comment, "degrees per second");
}

TEST_F(FlyCameraConfigTest, a_partial_node_changes_only_what_it_names)
{
    FlyCameraConfig c;
    c.set_defaults();
    // An empty block is a successful load and writes nothing over the defaults.
    ASSERT_TRUE(vesk_load_text(c, "Config\n{\n}\n"));
    EXPECT_EQ(vesk_text_of(c), kDefaultConfig);

    // Names one value at the root and one two levels down. The checks then look at the neighbours
    // on the way: period beside value, period beside offset, and the angular_motion block that the
    // text skips.
    ASSERT_TRUE(vesk_load_text(c, "Config\n{\n    horz_fov:n = 60\n    strafe\n    {\n        offset\n        {\n"
                                  "            value:n = 3\n        }\n    }\n}\n"));
    EXPECT_EQ(c.horz_fov, 60.0f);
    EXPECT_EQ(c.strafe.offset.value, 3.0f);
    EXPECT_EQ(c.strafe.offset.period, 0.25f);
    EXPECT_EQ(c.strafe.period, 0.25f);
    EXPECT_EQ(c.angular_motion.max_speed, 200.0f);

    da::DataObject* o = c.data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_float("strafe.offset.value"), 3.0f);
    // The data object works on c itself, so a write through a path shows at once in the member.
    EXPECT_TRUE(o->set_float("angular_motion.full_slerp_time", 0.4f));
    EXPECT_EQ(c.angular_motion.full_slerp_time, 0.4f);
    // banking_angle belongs to strafe, one level up, so the path fails at its last step.
    EXPECT_FALSE(o->has_member("strafe.offset.banking_angle"));
    // A path may end at a block: reset takes value from the loaded 3 back to its default of 1.
    EXPECT_TRUE(o->reset("strafe.offset"));
    EXPECT_EQ(c.strafe.offset.value, 1.0f);
}

TEST_F(FlyCameraConfigTest, registration_and_the_factory_record)
{
    // Names earlier cases registered would come first or count as taken.
    const StartingFactoryTable starting_table;
    const u32 before = da::Serializable<>::factory_count();
    vesk::register_fly_camera_config_types();
    // Four names: the record's Config and its nested angular_motion, strafe and offset. Only the
    // difference is tested, as the starting table need not be empty.
    EXPECT_EQ(da::Serializable<>::factory_count(), before + 4);
    EXPECT_EQ(da::Serializable<>::find_factory("Config"), &da::TypeOf<FlyCameraConfig>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("offset"), &da::TypeOf<FlyCameraConfig::Strafe::Offset>::create);

    da::DataObject* made = da::Serializable<>::find_factory("Config")();
    ASSERT_NE(made, nullptr);
    auto* record = static_cast<FlyCameraConfig*>(made->instance());
    const FlyCameraConfig zero{};
    EXPECT_EQ(std::memcmp(record, &zero, sizeof(zero)), 0);
    // The record made by the factory is the caller's to free: first the destructor by hand, then
    // the aligned operator delete with the record's own alignment. Nothing may use the record
    // after this.
    record->~FlyCameraConfig();
    ::operator delete(record, std::align_val_t(alignof(FlyCameraConfig)));
}

} // namespace
} // namespace tarnel::test
