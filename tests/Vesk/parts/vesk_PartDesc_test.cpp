// The game's part descriptions (flight control, movement, shield) and the fly camera's
// configuration: their default texts against hand-written files, reading part nodes over the
// defaults, the factory table after registration, member names and paths.
#include "support/FactoryTableTestSupport.h"
#include "Vesk/parts/vesk_PartDescTestSupport.h"

#include "Vesk/parts/vesk_PartDescTypes.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <type_traits>

namespace tarnel::test {
namespace {

using vesk::FlyCameraConfig;
using vesk::FlyCtrlDesc;
using vesk::MovementDesc;
using vesk::ShieldDesc;

// Common base of the three suites below, which add nothing and exist so that the tests are grouped
// under separate names. It adds a temporary folder and the save helper to the descriptions that
// PartDescTest builds.
class PartDescs_ : public PartDescTest {
protected:
    TempDir dir;

    // Works for any description with save_as_text. A failed save is recorded without stopping the
    // test, so the comparison at the caller still runs.
    template <class D>
    std::string saved(const D& desc, const char* name)
    {
        const std::string path = dir / name;
        EXPECT_TRUE(desc.save_as_text(path.c_str()));
        return read_bytes(path);
    }
};
class PartDescText : public PartDescs_ {};
class PartDescRead : public PartDescs_ {};
class PartDescNames : public PartDescs_ {};

TEST_F(PartDescText, the_defaults_save_as_the_hand_written_files)
{
    // Compares whole files byte for byte, so a changed default, member order or number format
    // shows up here and needs the same change in the data file.
    EXPECT_EQ(saved(made->fly, "fly.tc"), read_bytes(vesk_data("flyctrl-defaults.tc")));
    EXPECT_EQ(saved(made->shield, "shield.tc"), read_bytes(vesk_data("shield-defaults.tc")));
    EXPECT_EQ(saved(made->move, "move.tc"), read_bytes(vesk_data("movement-defaults.tc")));

    // All eight detail slots hold the element defaults while the list is empty.
    EXPECT_EQ(made->fly.movement.detail.count(), 0u);
    // Goes through data() because the list is empty and the slots looked at lie beyond its count.
    // They must hold defaults already, since an element read later may name only some of its
    // members.
    for (u32 i = 0; i < FlyCtrlDesc::MaxDetails; ++i) {
        const FlyCtrlDesc::detail& d = made->fly.movement.detail.data()[i];
        EXPECT_EQ(d.duration_min, 0.3f) << i;
        EXPECT_EQ(d.duration_max, 0.5f) << i;
        EXPECT_EQ(d.pause_min, 0.1f) << i;
        EXPECT_EQ(d.pause_max, 0.2f) << i;
        EXPECT_STREQ(d.motion.c_str(), "") << i;
    }
    // The files read back into descriptions equal to the defaults.
    PartDescs back;
    // The copy has had no set_defaults call, so the values compared below come from the load.
    ASSERT_TRUE(back.fly.load_from_file(vesk_data("flyctrl-defaults.tc").c_str()));
    ASSERT_TRUE(back.shield.load_from_file(vesk_data("shield-defaults.tc").c_str()));
    EXPECT_EQ(vesk_text_of(back.fly), vesk_text_of(made->fly));
    EXPECT_EQ(std::memcmp(&back.shield, &made->shield, sizeof(ShieldDesc)), 0);
    EXPECT_EQ(back.shield.color1, 0xFF808080u);
}

TEST_F(PartDescText, a_file_whose_root_is_the_registry_name_does_not_load)
{
    const std::string path = dir / "registry-root.tc";
    {
        // The inner block closes the stream, which puts the text on disk before the load opens the
        // file.
        std::ofstream f(path);
        // The offset of 3 differs from the default of 8, so a load that took anything from this
        // block would be noticed.
        f << "vesk.EntityPart.FlyCtrl.Desc\n{\n    hit_response\n    {\n        offset:n = 3\n    }\n}\n";
    }
    EXPECT_FALSE(made->fly.load_from_file(path.c_str()));
    EXPECT_EQ(made->fly.hit_response.offset, 8.0f);
    // The root must be named "vesk_EntityPart_FlyCtrl"; the dotted name under which the type is
    // registered is not accepted in its place.
    EXPECT_TRUE(logged('W', "there's no root-node named \"vesk_EntityPart_FlyCtrl\" in \"" + path + "\""));
}

TEST_F(PartDescRead, part_nodes_read_over_the_defaults)
{
    // Ten elements named m0 to m9, each with its index as duration_min, two more than the list can
    // hold.
    std::string ten_details = "movement {";
    for (int i = 0; i < 10; ++i)
        ten_details +=
            " detail { motion:s = \"m" + std::to_string(i) + "\" duration_min:n = " + std::to_string(i) + " }";
    ten_details += " }";
    const std::string long_name(40, 'n');

    // One row of the table. The selector comes last and defaults to Fly, so rows for the flight
    // description can leave it out.
    struct Case {
        const char* name;
        std::string earlier; // read first (then the defaults again), as by a reload
        std::string body;
        std::function<void(const PartDescs&)> check;
        enum { Fly, Move, Shield, Config } which = Fly;
    };
    const Case cases[] = {
        {"empty_fly", "", "",
         [](const PartDescs& d) {
             EXPECT_EQ(vesk_text_of(d.fly), read_bytes(vesk_data("flyctrl-defaults.tc")));
             EXPECT_EQ(d.fly.movement.detail.count(), 0u);
         }},
        {"empty_movement", "", "",
         [](const PartDescs& d) {
             EXPECT_STREQ(d.move.idle.motion.c_str(), "");
             EXPECT_EQ(d.move.idle.motion_rate, 1.0f);
         },
         Case::Move},
        {"empty_shield", "", "",
         [](const PartDescs& d) { EXPECT_EQ(vesk_text_of(d.shield), read_bytes(vesk_data("shield-defaults.tc"))); },
         Case::Shield},
        {"reload_drops_offset", "hit_response { offset:n = 3 motion:s = \"bump\" }", "hit_response { duration:n = 2 }",
         [](const PartDescs& d) {
             // The first read had set offset to 3 and motion to "bump". Neither is in the second
             // text, so both return to their defaults, 8 and "damage", and only duration comes
             // from the new text.
             EXPECT_EQ(d.fly.hit_response.offset, 8.0f);
             EXPECT_EQ(d.fly.hit_response.duration, 2.0f);
             EXPECT_STREQ(d.fly.hit_response.motion.c_str(), "damage");
         }},
        {"reload_drops_motion_rate", "idle { motion:s = \"hover\" motion_rate:n = 2 }", "idle { motion:s = \"hover\" }",
         [](const PartDescs& d) {
             EXPECT_EQ(d.move.idle.motion_rate, 1.0f);
             EXPECT_STREQ(d.move.idle.motion.c_str(), "hover");
         },
         Case::Move},
        {"reload_drops_size", "size:n = 3", "", [](const PartDescs& d) { EXPECT_EQ(d.shield.size, 1.0f); },
         Case::Shield},
        {"ten_details_keep_eight", "", ten_details,
         [](const PartDescs& d) {
             // Elements beyond the capacity are dropped and the read still succeeds: m0 to m7 stay
             // in order, m8 and m9 are lost.
             ASSERT_EQ(d.fly.movement.detail.count(), 8u);
             for (u32 i = 0; i < 8; ++i) {
                 EXPECT_EQ(d.fly.movement.detail[i].motion.c_str(), "m" + std::to_string(i));
                 EXPECT_EQ(d.fly.movement.detail[i].duration_min, f32(i));
             }
         }},
        {"detail_with_only_motion", "movement { detail { motion:s = \"a\" target_part:s = \"x\" pause_max:n = 4 } }",
         "movement { detail { motion:s = \"wing\" } }",
         [](const PartDescs& d) {
             // The earlier text had put "x" and 4 into slot 0. The new list begins at slot 0 again
             // instead of appending, so the count is 1, and members the new element does not name
             // must show element defaults, not what was left there.
             ASSERT_EQ(d.fly.movement.detail.count(), 1u);
             const FlyCtrlDesc::detail& e = d.fly.movement.detail[0];
             EXPECT_STREQ(e.motion.c_str(), "wing");
             EXPECT_STREQ(e.target_part.c_str(), "");
             EXPECT_EQ(e.duration_min, 0.3f);
             EXPECT_EQ(e.duration_max, 0.5f);
             EXPECT_EQ(e.pause_min, 0.1f);
             EXPECT_EQ(e.pause_max, 0.2f);
         }},
        {"horz_by_its_block", "",
         "movement { horz { max_angle:n = 45 } strafe { horz { speed_ratio:n = 0.3 max_angle:n = 99 } } }",
         [](const PartDescs& d) {
             // Both blocks are called horz, and each value must go to the one that encloses it:
             // the 99 written under strafe must not replace the movement's 45.
             EXPECT_EQ(d.fly.movement.horz.max_angle, 45.0f);
             EXPECT_EQ(d.fly.movement.horz.rotation_speed, 50.0f);
             EXPECT_EQ(d.fly.movement.strafe.horz.speed_ratio, 0.3f);
             EXPECT_EQ(d.fly.movement.strafe.horz.rise_duration, 0.1f);
             EXPECT_EQ(d.fly.movement.strafe.vert.speed_ratio, 0.1f);
             EXPECT_EQ(d.fly.movement.vert.max_angle, 30.0f);
         }},
        {"out_without_hit", "", "death_fall { out { duration:n = 3 } }",
         [](const PartDescs& d) {
             // Naming only one of two sibling blocks leaves the other at its defaults.
             EXPECT_EQ(d.fly.death_fall.out.duration, 3.0f);
             EXPECT_EQ(d.fly.death_fall.hit.duration, 0.8f);
             EXPECT_STREQ(d.fly.death_fall.hit.motion.c_str(), "idle");
         }},
        {"energy_usage_only", "", "energy { usage_rate:n = 4 }",
         [](const PartDescs& d) {
             EXPECT_EQ(d.shield.energy.usage_rate, 4.0f);
             EXPECT_EQ(d.shield.energy.activation_cost, 10.0f);
         },
         Case::Shield},
        {"shield_colours", "", "color1:c = #10203040 size:n = 2.5",
         [](const PartDescs& d) {
             // The first pair of digits goes to the lowest byte: #10203040 gives 10 as the lowest
             // and 40 as the highest, so the number reads 0x40302010.
             EXPECT_EQ(d.shield.color1, 0x40302010u);
             EXPECT_EQ(d.shield.color2, 0xFFFFFFFFu);
             EXPECT_EQ(d.shield.size, 2.5f);
         },
         Case::Shield},
        {"config_offset_value_only", "", "strafe { offset { value:n = 3 } }",
         [](const PartDescs& d) {
             // Both offset and strafe have a period; neither is named in the text, so each keeps
             // its 0.25.
             EXPECT_EQ(d.config.strafe.offset.value, 3.0f);
             EXPECT_EQ(d.config.strafe.offset.period, 0.25f);
             EXPECT_EQ(d.config.strafe.period, 0.25f);
         },
         Case::Config},
        {"motion_rate_stored_as_read", "", "idle { motion_rate:n = -2 }",
         [](const PartDescs& d) { EXPECT_EQ(d.move.idle.motion_rate, -2.0f); }, Case::Move},
        {"long_name_cut", "", "hit_response { motion:s = \"" + long_name + "\" }",
         [long_name](const PartDescs& d) {
             // Names hold 27 characters, so the 40 given here are cut, with a warning, and the
             // read goes on.
             EXPECT_EQ(d.fly.hit_response.motion.c_str(), long_name.substr(0, 27));
             EXPECT_TRUE(logged('W', "is longer than 27 characters; it is cut"));
         }},
        {"value_of_another_kind", "", "movement { speed:s = \"fast\" motion:n = 3 } unknown:n = 1 nothing { a:n = 1 }",
         [](const PartDescs& d) {
             // A value of the wrong kind is warned about and skipped, so speed stays 20 and motion
             // stays "run". Unknown members and blocks do not make the read fail either.
             EXPECT_EQ(d.fly.movement.speed, 20.0f);
             EXPECT_STREQ(d.fly.movement.motion.c_str(), "run");
             EXPECT_TRUE(logged('W', "\"speed\" takes"));
             EXPECT_TRUE(logged('W', "\"motion\" takes"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the log lines recorded so far, so that a warning found by a check comes from its
        // own row.
        forget();
        PartDescs& d = *made;
        // Picks the description by the row's selector. The rows share one set of descriptions
        // without affecting each other, because read_part sets the defaults before each read.
        auto read = [&](const std::string& body) {
            switch (c.which) {
            case Case::Fly: return read_part(d.fly, body);
            case Case::Move: return read_part(d.move, body);
            case Case::Shield: return read_part(d.shield, body);
            case Case::Config: return read_part(d.config, body);
            }
            // Reached only if the selector holds none of the four values; the row then fails at
            // its assertion.
            return false;
        };
        // When a row has an earlier text, it is read into the same object first, so that the
        // second read has something to clear away.
        if (!c.earlier.empty()) {
            ASSERT_TRUE(read(c.earlier));
        }
        ASSERT_TRUE(read(c.body));
        c.check(d);
    }
}

TEST_F(PartDescRead, the_factories_make_zero_filled_instances_of_the_first_registered_types)
{
    // Names earlier cases registered would come first or count as taken.
    const StartingFactoryTable starting_table;
    // The part descriptions and the camera configuration are registered by separate calls, and the
    // table below needs names from both.
    vesk::register_part_desc_types();
    vesk::register_fly_camera_config_types();

    struct Case {
        const char* name;
        const da::Type* type;
    };
    // The word struct in some entries is required by the language: where a struct has a data
    // member with the same name as its nested type, the plain name means the member.
    const Case cases[] = {
        {"vesk.EntityPart.FlyCtrl.Desc", &da::TypeOf<FlyCtrlDesc>::get()},
        {"horz", &da::TypeOf<FlyCtrlDesc::horz>::get()},
        {"vert", &da::TypeOf<FlyCtrlDesc::vert>::get()},
        {"strafe", &da::TypeOf<FlyCtrlDesc::strafe>::get()},
        {"mouse", &da::TypeOf<FlyCtrlDesc::mouse>::get()},
        {"detail", &da::TypeOf<FlyCtrlDesc::detail>::get()},
        {"idle", &da::TypeOf<struct MovementDesc::idle>::get()},
        {"vesk.EntityPart.Movement.Desc", &da::TypeOf<MovementDesc>::get()},
        {"vesk.EntityPart.Shield.Desc", &da::TypeOf<ShieldDesc>::get()},
        {"energy", &da::TypeOf<struct ShieldDesc::energy>::get()},
        {"offset", &da::TypeOf<FlyCameraConfig::Strafe::Offset>::get()},
        {"Config", &da::TypeOf<FlyCameraConfig>::get()},
        {"phys.CollisionDesc", &da::TypeOf<phys::CollisionDesc>::get()},
    };
    // Compares the creating functions themselves, so a factory that makes a similar type under the
    // same name would not pass.
    for (const Case& c : cases)
        EXPECT_EQ(da::Serializable<>::find_factory(c.name), c.type->create_function()) << c.name;
    // The strafe block's horizontal part is also called horz, but the name must lead to the
    // movement's type.
    EXPECT_NE(da::Serializable<>::find_factory("horz"), da::TypeOf<FlyCtrlDesc::strafe_horz>::get().create_function());

    // Each made instance is all zero: no defaults.
    auto make = [](const char* name) -> da::DataObject* {
        // An unknown name gives null here, which the assertions after each call catch before the
        // object is used.
        const da::CreateFunction f = da::Serializable<>::find_factory(name);
        return f ? f() : nullptr;
    };
    da::DataObject* horz = make("horz");
    ASSERT_NE(horz, nullptr);
    EXPECT_TRUE(horz->is_float("rotation_speed"));
    EXPECT_FALSE(horz->has("speed_ratio"));
    EXPECT_EQ(horz->get_float("max_angle"), 0.0f);
    da::DataObject* strafe = make("strafe");
    ASSERT_NE(strafe, nullptr);
    EXPECT_TRUE(strafe->is_float("vert.fall_duration"));
    // The camera configuration has a strafe too, and that one has a period. Its absence shows that
    // the flight description's type owns the name.
    EXPECT_FALSE(strafe->has("period"));
    da::DataObject* offset = make("offset");
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(offset->has("period"));
    EXPECT_EQ(offset->get_float("value"), 0.0f);
    da::DataObject* energy = make("energy");
    ASSERT_NE(energy, nullptr);
    // The default is 10, so 0 shows that the factory did not run set_defaults. The checks of
    // motion_rate and size below work the same way, as both default to 1.
    EXPECT_EQ(energy->get_float("activation_cost"), 0.0f);
    EXPECT_TRUE(energy->is_float("usage_rate"));

    da::DataObject* move = make("vesk.EntityPart.Movement.Desc");
    da::DataObject* shield = make("vesk.EntityPart.Shield.Desc");
    da::DataObject* config = make("Config");
    ASSERT_TRUE(move && shield && config);
    EXPECT_EQ(move->get_float("idle.motion_rate"), 0.0f);
    EXPECT_STREQ(move->get_name32("idle.motion")->c_str(), "");
    EXPECT_EQ(shield->get_float("size"), 0.0f);
    EXPECT_EQ(shield->get_color("color1"), 0u);
    EXPECT_EQ(shield->get_color("color2"), 0u);
    const FlyCameraConfig zero{};
    // Compares the storage behind the data object with a value-initialised configuration, which
    // covers members that no check names.
    EXPECT_EQ(std::memcmp(config->instance(), &zero, sizeof(zero)), 0);

    // The test owns what the factories made and has to free it by hand: the destructor first, then
    // the aligned form of operator delete. The type is taken from the pointer, since both the
    // destructor and the alignment depend on it.
    auto release = [](auto* instance) {
        using T = std::remove_pointer_t<decltype(instance)>;
        instance->~T();
        ::operator delete(instance, std::align_val_t(alignof(T)));
    };
    // Each cast must name the type that the factory made, because a wrong one would run another
    // destructor and pass another alignment. The objects must not be used after this point.
    release(static_cast<FlyCtrlDesc::horz*>(horz->instance()));
    release(static_cast<FlyCtrlDesc::strafe*>(strafe->instance()));
    release(static_cast<FlyCameraConfig::Strafe::Offset*>(offset->instance()));
    release(static_cast<struct ShieldDesc::energy*>(energy->instance()));
    release(static_cast<MovementDesc*>(move->instance()));
    release(static_cast<ShieldDesc*>(shield->instance()));
    release(static_cast<FlyCameraConfig*>(config->instance()));
}

TEST_F(PartDescNames, nested_members_take_their_types_names_and_paths_resolve)
{
    const da::Type& fly = da::TypeOf<FlyCtrlDesc>::get();
    // The order counts as well as the names, since members are fetched by position.
    const char* const names[] = {"collision", "movement", "hit_response", "graze", "death_fall", "user_input"};
    ASSERT_EQ(fly.member_count(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_STREQ(fly.member(i)->name(), names[i]) << i;
    // Position 17 is fixed, so a member added to the movement block before detail moves it and
    // this index has to follow.
    EXPECT_STREQ(da::TypeOf<struct FlyCtrlDesc::movement>::get().member(17)->name(), "detail");
    EXPECT_STREQ(da::TypeOf<ShieldDesc>::get().member(4)->name(), "energy");
    EXPECT_STREQ(da::TypeOf<MovementDesc>::get().member(0)->name(), "idle");

    // The lookup takes a kind as well as a name.
    const da::Member* impact =
        da::TypeOf<struct FlyCtrlDesc::hit_response>::get().find_member(da::kindFloat, "impact_duration");
    ASSERT_NE(impact, nullptr);
    EXPECT_STREQ(impact->_comment, "after this time, 'hitfall' can be started");

    da::DataObject* o = made->fly.data_object();
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->get_name32("hit_response.motion")->c_str(), "damage");
    // The duration exists but is a float, so asking for it as a name gives the same placeholder
    // text as a member that does not exist.
    EXPECT_STREQ(o->get_name32("hit_response.duration")->c_str(), "<dummy>");
    EXPECT_STREQ(o->get_name32("hit_response.nothing")->c_str(), "<dummy>");
    EXPECT_STREQ(o->get_name32("death_fall.out.motion")->c_str(), "idle");
    // The pointer is the address of the field in the description, not of a copy, so a change made
    // through it changes the description.
    EXPECT_EQ(o->get_name32("death_fall.out.motion"), &made->fly.death_fall.out.motion);
    EXPECT_TRUE(o->is_float("user_input.mouse.delta_max"));
    EXPECT_TRUE(o->is_tagset("collision.mask"));
    EXPECT_EQ(o->get_float("movement.strafe.vert.rise_duration"), 0.1f);

    // An element index past the count names the member and reaches its slot; the count stays.
    EXPECT_TRUE(o->has("movement.detail[0].target_part"));
    // The data object fetched earlier stays in use across this read, because the read fills the
    // same description in place.
    ASSERT_TRUE(read_part(made->fly, "movement { detail { target_part:s = \"tail\" } }"));
    EXPECT_STREQ(o->get_name32("movement.detail[0].target_part")->c_str(), "tail");
    EXPECT_TRUE(o->has("movement.detail[1].target_part"));
    // One element is counted, so index 1 is the first slot past the count; the write lands there
    // without adding an element.
    EXPECT_TRUE(o->set_float("movement.detail[1].pause_min", 1.0f));
    EXPECT_EQ(made->fly.movement.detail.data()[1].pause_min, 1.0f);
    EXPECT_EQ(made->fly.movement.detail.count(), 1u);
    // The log listing names the element by its index.
    forget();
    o->print();
    // The two texts may stand in different log lines, so each has a flag that stays set once any
    // line contains it.
    bool listed = false, target = false;
    for (const LogLine& l : RecordingOutput::of_level('p')) {
        listed = listed || l.text.find("detail[0] :\n") != std::string::npos;
        target = target || l.text.find("target_part = \"tail\"") != std::string::npos;
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(target);

    da::DataObject* shield = made->shield.data_object();
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->is_float("energy.activation_cost"));
    EXPECT_EQ(shield->get_float("energy.activation_cost"), 10.0f);
    EXPECT_TRUE(shield->is_color("color2"));

    da::DataObject* config = made->config.data_object();
    ASSERT_NE(config, nullptr);
    made->config.strafe.offset.value = 4.0f;
    // A space after a dot and a doubled dot are both passed over, so all three spellings reach the
    // same value.
    for (const char* path : {"strafe.offset.value", "strafe. offset.value", "strafe..offset.value"})
        EXPECT_EQ(config->get_float(path), 4.0f) << path;
    // A space before the dot is taken as part of the name, and no member is called "strafe " with
    // a space at its end.
    EXPECT_FALSE(config->has("strafe .offset.value"));
    EXPECT_EQ(config->get_float("strafe .offset.value"), 0.0f);
    EXPECT_STREQ(config->get_name32("strafe.offset.value")->c_str(), "<dummy>");
}

} // namespace
} // namespace tarnel::test
