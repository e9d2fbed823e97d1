// The reflection objects of the flight-control description and the fly camera's configuration:
// bound properties walked one level at a time, the data objects' overrides and the camera
// configuration's data object by path, reset and file.
#include "Vesk/parts/vesk_PartDescTestSupport.h"

#include <cstring>
#include <memory>

namespace tarnel::test {
namespace {

using vesk::FlyCameraConfig;
using vesk::FlyCtrlDesc;

// Reads a small movement block over the defaults, so the tests meet both kinds of value: the
// speed, horz.max_angle and two detail elements come from the text, while the motion "run" and the
// other members keep their defaults. Object and property both work on made->fly in place, which is
// why the tests can check a write through either one by looking at the struct.
class FlyCtrlBinding : public PartDescTest {
protected:
    void SetUp() override
    {
        PartDescTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so the bodies use
        // object and movement without checking them again.
        ASSERT_TRUE(read_part(made->fly, "movement { speed:n = 24 horz { max_angle:n = 40 } "
                                         "detail { motion:s = \"flap\" } detail { motion:s = \"tail\" } }"));
        object = made->fly.data_object();
        ASSERT_NE(object, nullptr);
        // bind_member hands back a property that the caller must delete, so each one goes into a
        // unique_ptr.
        movement.reset(object->bind_member("movement", 0));
        ASSERT_NE(movement, nullptr);
    }

    da::DataObject* object = nullptr;
    std::unique_ptr<da::Property> movement;
};

TEST_F(FlyCtrlBinding, a_bound_property_answers_single_names_of_its_struct)
{
    EXPECT_TRUE(movement->is_float("speed"));
    EXPECT_EQ(movement->get_float("speed"), 24.0f);
    EXPECT_STREQ(movement->get_name32("motion")->c_str(), "run");
    // A failed name lookup gives a placeholder object, not null. The two comparisons below show
    // that a member of another kind and a missing member give the very same placeholder, so a
    // caller can recognise it by address.
    ShortName* dummy = movement->get_name32("nothing");
    EXPECT_STREQ(dummy->c_str(), "<dummy>");
    EXPECT_EQ(movement->get_name32("speed"), dummy);
    EXPECT_EQ(movement->get_name32("nothing"), dummy);

    // A dotted name is one member name, which no member has.
    EXPECT_EQ(movement->get_float("horz.max_angle"), 0.0f);
    EXPECT_FALSE(movement->is_float("horz.max_angle"));
    // A deeper level is reached by binding again: movement to horz, then max_angle as a single
    // name.
    std::unique_ptr<da::Property> horz(movement->bind_member("horz", 0));
    ASSERT_NE(horz, nullptr);
    EXPECT_EQ(horz->get_float("max_angle"), 40.0f);
    // The strafe block has a horz of its own type, and that one does have a speed_ratio. Its
    // absence here shows that the movement's own horz was bound.
    EXPECT_FALSE(horz->has("speed_ratio"));

    struct Count {
        const char* name;
        u32 count;
        u32 capacity;
    };
    // The array reports 2 used of 8 places, a nested struct counts as an array of one, and a plain
    // float gives 0 and 0, the same as a name that does not exist.
    for (const Count& c : {Count{"detail", 2, 8}, Count{"horz", 1, 1}, Count{"speed", 0, 0}, Count{"none", 0, 0}}) {
        EXPECT_EQ(movement->array_count(c.name), c.count) << c.name;
        EXPECT_EQ(movement->array_capacity(c.name), c.capacity) << c.name;
    }
    // Only struct members can be bound; a leaf such as a float gives null.
    EXPECT_EQ(movement->bind_member("speed", 0), nullptr);
    // A setter of the wrong kind returns false and leaves the member as it was, with no
    // conversion.
    EXPECT_FALSE(movement->set_float("motion", 30.0f));
    EXPECT_STREQ(made->fly.movement.motion.c_str(), "run");
    EXPECT_TRUE(movement->set_float("speed", 30.0f));
    EXPECT_EQ(made->fly.movement.speed, 30.0f);
    // The text gave horz only a max_angle, so rotation_speed still has its default of 50.
    EXPECT_EQ(horz->get_float("rotation_speed"), 50.0f);

    // Two bindings of one member see each other's writes; deleting one leaves the description.
    std::unique_ptr<da::Property> again(object->bind_member("movement", 0));
    EXPECT_TRUE(again->set_name32("motion", "glide"));
    EXPECT_STREQ(movement->get_name32("motion")->c_str(), "glide");
    again.reset();
    EXPECT_STREQ(made->fly.movement.motion.c_str(), "glide");
}

TEST_F(FlyCtrlBinding, detail_elements_bind_by_index_below_the_capacity)
{
    // Elements keep the order of the text, so index 1 is the second detail block.
    std::unique_ptr<da::Property> second(movement->bind_member("detail", 1));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->get_name32("motion")->c_str(), "tail");
    EXPECT_TRUE(second->set_float("pause_max", 0.7f));
    EXPECT_EQ(made->fly.movement.detail[1].pause_max, 0.7f);

    // At the count the element reaches its slot, which holds its element defaults, without
    // counting it; at the capacity nothing is bound.
    std::unique_ptr<da::Property> third(movement->bind_member("detail", 2));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->has("motion"));
    EXPECT_EQ(third->get_float("duration_min"), 0.3f);
    EXPECT_TRUE(third->set_float("duration_min", 1.0f));
    EXPECT_EQ(made->fly.movement.detail.count(), 2u);
    // With a capacity of 8 the last index that binds is 7.
    EXPECT_EQ(movement->bind_member("detail", 8), nullptr);
    // An insert at the count opens the place with what the slot holds.
    EXPECT_TRUE(movement->insert_element("detail", 2));
    EXPECT_EQ(made->fly.movement.detail[2].duration_min, 1.0f);

    // Three elements are counted now, so index 3 is one past the last. Removing index 0 then moves
    // "tail" from place 1 to place 0 and leaves a count of 2.
    EXPECT_FALSE(movement->remove_element("detail", 3));
    EXPECT_TRUE(movement->remove_element("detail", 0));
    EXPECT_EQ(made->fly.movement.detail.count(), 2u);
    EXPECT_STREQ(made->fly.movement.detail[0].motion.c_str(), "tail");
    // An insert may go at the count but not beyond it: with 2 elements, index 2 would append,
    // while 3 would leave a gap.
    EXPECT_FALSE(movement->insert_element("detail", 3));
    // Two elements plus six inserts fill all eight places, so the next insert is refused even at a
    // valid index.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(movement->insert_element("detail", 0));
    EXPECT_FALSE(movement->insert_element("detail", 0));
    EXPECT_TRUE(movement->clear_array("detail"));
    EXPECT_EQ(made->fly.movement.detail.count(), 0u);
}

TEST_F(FlyCtrlBinding, the_collision_member_binds_over_the_collision_type)
{
    std::unique_ptr<da::Property> collision(object->bind_member("collision", 0));
    ASSERT_NE(collision, nullptr);
    EXPECT_TRUE(collision->is_enum("surface"));
    // The names "default" and "ice" exist only because PartDescTest::SetUp registers them before
    // it sets the defaults.
    EXPECT_STREQ(collision->get_enum("surface").name(), "default");
    EXPECT_TRUE(collision->is_tagset("mask"));
    // The binding already stands at the collision member, so a path that starts from the whole
    // description finds nothing.
    EXPECT_FALSE(collision->is_enum("collision.surface"));
    EXPECT_TRUE(collision->set_enum("surface", "ice"));
    EXPECT_STREQ(made->fly.collision.surface.name(), "ice");
    EXPECT_EQ(collision->array_capacity("shape"), phys::CollisionDesc::MaxShapes);
}

TEST_F(FlyCtrlBinding, overrides_pin_floats_and_leave_names_alone)
{
    da::DataObject* mouse = made->fly.user_input.mouse.data_object();
    ASSERT_NE(mouse, nullptr);
    // The expression is worked out and stored at once: 0.02 * 4 gives 0.08. From then on set_float
    // is refused until the override is removed.
    EXPECT_TRUE(mouse->set_override("delta_max", "$(eval 0.02*4)"));
    EXPECT_FLOAT_EQ(made->fly.user_input.mouse.delta_max, 0.08f);
    EXPECT_FALSE(mouse->set_float("delta_max", 0.5f));
    EXPECT_FLOAT_EQ(mouse->get_float("delta_max"), 0.08f);
    EXPECT_TRUE(mouse->set_float("delta_min", 0.02f)); // no override there
    EXPECT_TRUE(mouse->remove_override("delta_max"));
    EXPECT_TRUE(mouse->set_float("delta_max", 0.5f));
    EXPECT_EQ(made->fly.user_input.mouse.delta_max, 0.5f);

    da::DataObject* hit = made->fly.death_fall.hit.data_object();
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->has("motion") && hit->is_name32("motion") && hit->is_float("duration"));
    // "out" is a sibling of this block inside death_fall, and an object for one nested struct sees
    // only that struct's members.
    EXPECT_FALSE(hit->has("out"));
    EXPECT_EQ(hit->array_count("motion"), 0u);
    EXPECT_EQ(hit->bind_member("motion", 0), nullptr);
    // For a name the override text is only recorded: the motion stays "idle", and set_name32 still
    // goes through while the override stands. A float behaves differently on both points.
    EXPECT_TRUE(hit->set_override("motion", "tumble"));
    EXPECT_TRUE(hit->has_override("motion"));
    EXPECT_STREQ(made->fly.death_fall.hit.motion.c_str(), "idle");
    EXPECT_TRUE(hit->set_name32("motion", "tumble"));
    EXPECT_STREQ(made->fly.death_fall.hit.motion.c_str(), "tumble");
    // The text is recorded whole up to 59 characters.
    const std::string longer(80, 'x');
    // Text that is too long is not refused: the call returns true and the first 59 of the 80
    // characters are kept.
    EXPECT_TRUE(hit->set_override("duration", longer.c_str()));
    EXPECT_EQ(std::string(hit->get_override("duration")), longer.substr(0, 59));

    // The user-input object reaches the mouse block by dotted path and by binding.
    da::DataObject* input = made->fly.user_input.data_object();
    ASSERT_NE(input, nullptr);
    // A data object resolves dotted paths, whereas a bound property takes one name at a time.
    EXPECT_TRUE(input->is_float("mouse.release_duration"));
    EXPECT_TRUE(input->set_float("mouse.delta_min", 0.03f));
    EXPECT_EQ(made->fly.user_input.mouse.delta_min, 0.03f);
    EXPECT_EQ(input->array_count("mouse"), 1u);
    EXPECT_EQ(input->array_capacity("delta_min"), 0u);
    std::unique_ptr<da::Property> bound(input->bind_member("mouse", 0));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->get_float("delta_min"), 0.03f);
}

// Works on the camera configuration at its defaults, so the numbers expected after a reset are
// those of set_defaults.
class CameraConfigObject : public PartDescTest {
protected:
    void SetUp() override
    {
        PartDescTest::SetUp();
        object = made->config.data_object();
        ASSERT_NE(object, nullptr);
    }

    TempDir dir;
    da::DataObject* object = nullptr;
};

TEST_F(CameraConfigObject, paths_bindings_and_reset)
{
    EXPECT_TRUE(object->set_float("strafe.offset.value", 2.0f));
    EXPECT_EQ(object->get_float("strafe.offset.value"), 2.0f);
    EXPECT_EQ(made->config.strafe.offset.value, 2.0f);
    EXPECT_TRUE(object->has("angular_motion"));
    // A nested struct is a member but not a float, so has succeeds while get_float falls back to
    // 0.
    EXPECT_FALSE(object->is_float("angular_motion"));
    EXPECT_EQ(object->get_float("angular_motion"), 0.0f);
    Array<da::MemberInfo> infos;
    // The number is fixed here, so a change to the listed members of the configuration has to be
    // matched in it.
    EXPECT_EQ(object->list_members(infos), 11u);

    std::unique_ptr<da::Property> angular(object->bind_member("angular_motion", 0));
    ASSERT_NE(angular, nullptr);
    // Written to the struct after the binding was made, to show that the property reads the live
    // member and holds no copy.
    made->config.angular_motion.max_speed = 150.0f;
    EXPECT_EQ(angular->get_float("max_speed"), 150.0f);
    EXPECT_EQ(object->bind_member("height", 0), nullptr);
    std::unique_ptr<da::Property> strafe(object->bind_member("strafe", 0));
    ASSERT_NE(strafe, nullptr);
    // The value is 2 at this point, from the first write above, so the 0 comes from the failed
    // lookup of a dotted name.
    EXPECT_EQ(strafe->get_float("offset.value"), 0.0f);
    EXPECT_EQ(strafe->array_count("offset"), 1u);

    // Spoils values both inside and outside strafe. The reset must go down into offset, whose
    // value returns from 2 to 1, but leave the height at 7 and max_speed at 150 until reset_all.
    made->config.height = 7.0f;
    made->config.strafe.period = 1.0f;
    made->config.strafe.banking_angle = 2.0f;
    made->config.strafe.offset.period = 3.0f;
    EXPECT_TRUE(object->reset("strafe"));
    EXPECT_EQ(made->config.strafe.period, 0.25f);
    EXPECT_EQ(made->config.strafe.banking_angle, 15.0f);
    EXPECT_EQ(made->config.strafe.offset.period, 0.25f);
    EXPECT_EQ(made->config.strafe.offset.value, 1.0f);
    EXPECT_EQ(made->config.height, 7.0f);
    EXPECT_EQ(made->config.angular_motion.max_speed, 150.0f);
    object->reset_all();
    EXPECT_EQ(made->config.height, 2.0f);
    EXPECT_EQ(made->config.angular_motion.max_speed, 200.0f);

    // An eval override assigns the float leaf, nothing else kind-wise.
    EXPECT_TRUE(object->set_override("angular_motion.full_slerp_time", "$(eval 0.1*3)"));
    EXPECT_FLOAT_EQ(made->config.angular_motion.full_slerp_time, 0.3f);
    EXPECT_FALSE(object->set_float("angular_motion.full_slerp_time", 1.0f));
}

TEST_F(CameraConfigObject, save_to_file_writes_a_block_that_loads_back)
{
    // Both numbers have an exact binary form, so they survive the trip through text and the byte
    // comparison below can hold.
    made->config.far_plane = 1234.5f;
    made->config.strafe.offset.value = 0.75f;
    const std::string path = dir / "camera.tc";
    ASSERT_TRUE(object->save_to_file(path.c_str()));
    const std::string text = read_bytes(path);
    // A backward search from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("Config\n{\n", 0), 0u);
    EXPECT_NE(text.find("    far_plane:n = 1234.5\n"), std::string::npos);
    EXPECT_NE(text.find("\n        offset\n        {\n            period:n = 0.25\n            value:n = 0.75\n"),
              std::string::npos);

    // set_defaults is not called on this copy, so the values it is compared by must come from the
    // load.
    PartDescs back;
    da::DataObject* loaded = back.config.data_object();
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->load_from_file(path.c_str()));
    EXPECT_EQ(std::memcmp(&back.config, &made->config, sizeof(FlyCameraConfig)), 0);

    // Saving does not create missing folders; it reports failure instead.
    const std::string unreachable = dir / "no-such-folder/camera.tc";
    EXPECT_FALSE(object->save_to_file(unreachable.c_str()));
}

} // namespace
} // namespace tarnel::test
