// The gameplay layer's part descriptions: their text form, member texts, factories, reads,
// member paths on data objects, and the player-control check (alone and under a part class).
#include "Quarn/quarn_PartDescTestSupport.h"

#include "Engine/Game/g_EntityImpl.h"
#include "Quarn/quarn_DynMusicDef.h"
#include "Quarn/quarn_EntityPart_HUDDesc.h"
#include "Quarn/quarn_EntityPart_HealthDesc.h"
#include "Quarn/quarn_EntityPart_LookAtDesc.h"
#include "Quarn/quarn_EntityPart_PlacementDesc.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"
#include "Quarn/quarn_EntityPart_WeaponDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace tarnel::test {
namespace {

using quarn::DynMusicDef;
using quarn::HealthDesc;
using quarn::HudDesc;
using quarn::LookAtDesc;
using quarn::PlacementDesc;
using quarn::PlayerCtrlDesc;
using quarn::WeaponDesc;

// A part record that takes the player-control description, as the player-control part does.
struct CtrlProbe {
    using Desc = quarn::PlayerCtrlDesc;
    // The probe holds no state. Its description type, this code and the class name are what it
    // offers to the part class template.
    static constexpr u32 TypeCode = 199;
    static constexpr const char* ClassName = "test.CtrlProbe";
};
// Lets the last test send descriptions through the add and reload of a part class without needing
// a player-control part.
class CtrlProbeClass final : public game::EntityImpl<CtrlProbe> {};

// A factory's instance and, with it, its data object.
template <class T>
void destroy(void* instance)
{
    // T has to be the type whose factory made the instance, because the void pointer carries no
    // type to check. The destructor is called by hand, and the storage goes back with the
    // alignment of T.
    static_cast<T*>(instance)->~T();
    ::operator delete(instance, std::align_val_t(alignof(T)));
}

class PartDescs : public QuarnDescTest {
protected:
    // Reads from the source tree, so the golden files are found whatever folder the test runs in.
    static std::string data_file(const char* name)
    {
        return read_file(std::string(TARNEL_SOURCE_DIR) + "/tests/Quarn/data/" + name);
    }
    // Every line of the golden text is what the writer gives, and reading it back over the
    // defaults changes no byte.
    template <class T>
    void golden(const std::string& expected)
    {
        // The instance is not changed after its defaults are set, so the expected text is at the
        // same time a record of each default value.
        auto d = made<T>();
        EXPECT_EQ(saved(*d), expected);
        auto back = made<T>();
        // Reads over a second instance that already has the defaults. A number that came back
        // rounded, or a name rebuilt with another hash, would then show up as a changed byte.
        ASSERT_TRUE(load(*back, expected));
        EXPECT_TRUE(same_bytes(*d, *back));
        // The log is cleared in the fixture's set-up and not here, so within one test the count
        // also covers the earlier calls of golden.
        EXPECT_EQ(warnings(), 0u);
    }
};

TEST_F(PartDescs, defaults_are_written_as_the_golden_texts_and_read_back_unchanged)
{
    // A value is written with a letter for its kind, s for text, n for a number and b for a flag.
    // Each nested record becomes a block with an empty line ahead of it.
    golden<LookAtDesc>("quarn_EntityPart_LookAt\n{\n"
                       "    motion:s = \"\"\n"
                       "\n    heading\n    {\n"
                       "        bone_name:s = \"\"\n        min_angle:n = -180\n        max_angle:n = 180\n    }\n"
                       "\n    pitch\n    {\n"
                       "        bone_name:s = \"\"\n        min_angle:n = -90\n        max_angle:n = 90\n"
                       "        vert_offset:n = 0\n    }\n"
                       "}\n");
    golden<HealthDesc>("quarn_EntityPart_Health\n{\n    max_hp:n = 1\n}\n");
    // This description has no plain values of its own, so the empty line of its first nested block
    // comes directly after the opening brace.
    golden<HudDesc>("quarn_EntityPart_HUD\n{\n\n    fade\n    {\n"
                    "        min_distance:n = 10\n        max_distance:n = 100\n    }\n}\n");
    golden<PlacementDesc>("quarn_EntityPart_Placement\n{\n"
                          "    enabled:b = true\n    snap_to_ground:b = false\n"
                          "\n    orientation\n    {\n"
                          "        heading_deviation:n = 0\n        heading_snap:n = 0\n        bank_deviation:n = 0\n"
                          "    }\n"
                          "\n    scale\n    {\n"
                          "        uniform:b = true\n        horz_deviation:n = 0\n        vert_deviation:n = 0\n"
                          "    }\n"
                          "}\n");
    // A nested record can be saved alone. Its root block then has the name it carries inside the
    // player-control text.
    golden<PlayerCtrlDesc::DeathFall>(
        "death_fall\n{\n"
        "\n    air\n    {\n"
        "        motion:s = \"damage\"\n        duration:n = 0.8\n        acceleration:n = 1\n"
        "    }\n"
        "\n    ground\n    {\n"
        "        motion:s = \"damage\"\n        duration:n = 0.8\n        acceleration:n = 1\n"
        "    }\n"
        "}\n");
    golden<WeaponDesc>(data_file("quarn_WeaponDesc_defaults.tc"));
    golden<PlayerCtrlDesc>(data_file("quarn_PlayerCtrlDesc_defaults.tc"));
}

TEST_F(PartDescs, defaults_fill_every_array_slot_and_leave_the_arrays_empty)
{
    auto ctrl = std::make_unique<PlayerCtrlDesc>();
    // The count is raised before the defaults are applied, so they meet an array that is in use
    // and have to empty it.
    ctrl->collision.shape.set_count(4);
    ctrl->set_defaults();
    ASSERT_EQ(ctrl->collision.shape.count(), 0u);
    // Raises the count again to look at the slots. Index 3 is the last of the four, where defaults
    // that stopped short would show.
    ctrl->collision.shape.set_count(4);
    EXPECT_EQ(ctrl->collision.shape[3].extent.y, 0.5f);
    EXPECT_STREQ(ctrl->collision.shape[3].type.name(), "Sphere");

    auto weapon = std::make_unique<WeaponDesc>();
    weapon->firing.burst_mode.shot.set_count(4);
    weapon->firing.auto_mode.shot.set_count(4);
    for (u32 i = 0; i < 4; ++i) {
        // 9 is not the default, so a slot that set_defaults passes over would still hold it. Both
        // arrays are filled, as each has its own storage.
        weapon->firing.burst_mode.shot[i].deviation = 9.0f;
        weapon->firing.auto_mode.shot[i].deviation = 9.0f;
    }
    weapon->set_defaults();
    EXPECT_EQ(weapon->firing.burst_mode.shot.count(), 0u);
    EXPECT_EQ(weapon->firing.auto_mode.shot.count(), 0u);
    weapon->firing.burst_mode.shot.set_count(4);
    weapon->firing.auto_mode.shot.set_count(4);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(weapon->firing.burst_mode.shot[i].deviation, 0.0f);
        EXPECT_EQ(weapon->firing.auto_mode.shot[i].deviation, 0.0f);
    }
}

TEST_F(PartDescs, a_music_definition_of_one_group_and_fragment_is_seventeen_lines)
{
    // The durations are left alone, so the 0.25, 4 and 0.05 in the text are the declared defaults
    // of the group and the fragment.
    auto def = made<DynMusicDef>();
    def->groups.set_count(1);
    def->groups[0].semantic = ShortName("menu");
    def->groups[0].fragments.set_count(1);
    def->groups[0].fragments[0].file.assign("music/menu-1.ogg");
    // The blocks are called "group" and "fragment" although the C++ members are in the plural.
    // Files and member paths use the singular.
    const std::string expected = "DynMusic\n{\n"
                                 "\n    group\n    {\n"
                                 "        semantic:s = \"menu\"\n"
                                 "        blendin_duration:n = 0.25\n"
                                 "        blendout_duration:n = 0.25\n"
                                 "\n        fragment\n        {\n"
                                 "            file:s = \"music/menu-1.ogg\"\n"
                                 "            duration:n = 4\n"
                                 "            blend_duration:n = 0.05\n"
                                 "        }\n"
                                 "    }\n"
                                 "}\n";
    const std::string text = saved(*def);
    EXPECT_EQ(text, expected);
    // Counts line breaks, so the three empty lines ahead of the nested blocks and the last closing
    // brace are included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    auto back = made<DynMusicDef>();
    ASSERT_TRUE(load(*back, text));
    // The group and fragment have to come back as counted elements, and the slots behind them have
    // to stay at their defaults, for the bytes to match.
    EXPECT_TRUE(same_bytes(*def, *back));
}

TEST_F(PartDescs, set_values_survive_the_text_form)
{
    auto d = made<PlayerCtrlDesc>();
    da::DataObject* o = d->data_object();
    EXPECT_TRUE(o->set_float("movement.run.speed", -2.25f));
    EXPECT_TRUE(o->set_bool("movement.speedup_enabled", true));
    // The quotes inside the name would end the text early if they were written as they are. The
    // writer has to escape them and the reader has to undo it.
    EXPECT_TRUE(o->set_name32("death_fall.ground.motion", "fall \"hard\""));
    // A float holds 1234567 exactly, being below 2^24, but a writer limited to six significant
    // digits would lose the last one.
    EXPECT_TRUE(o->set_float("mouse.horz_movement.damping_duration", 1234567.0f));
    d->collision.shape.set_count(1);
    // The name is looked up among the collision groups that the fixture sets up, so this line
    // depends on them being registered.
    d->collision.group.set_from_string("b");
    auto back = made<PlayerCtrlDesc>();
    ASSERT_TRUE(load(*back, saved(*d)));
    EXPECT_EQ(back->movement.run.speed, -2.25f);
    EXPECT_TRUE(back->movement.speedup_enabled);
    EXPECT_STREQ(back->death_fall.ground.motion.c_str(), "fall \"hard\"");
    EXPECT_EQ(back->mouse.horz_movement.damping_duration, 1234567.0f);
    EXPECT_EQ(back->collision.shape.count(), 1u);
    // Compares the masks and not the names, so the group has to resolve to the same bit after the
    // round trip.
    EXPECT_EQ(back->collision.group.mask(), d->collision.group.mask());

    auto w = made<WeaponDesc>();
    w->firing.auto_mode.shot.set_count(2);
    // Only the second shot is changed. The first still has to be written as a block of its own, or
    // the 7.5 would come back in slot 0.
    w->firing.auto_mode.shot[1].deviation = 7.5f;
    w->shot.attach_locator.name.assign("barrel");
    w->shot.attach_pos.y = 0.5f;
    // A negative count has no sense as a number of shots, but it shows that the text form keeps
    // the sign of an integer.
    w->firing.blast_mode.shot_count = -3;
    auto wb = made<WeaponDesc>();
    ASSERT_TRUE(load(*wb, saved(*w)));
    EXPECT_TRUE(same_bytes(*w, *wb));
}

// ---- member texts

TEST_F(PartDescs, members_carry_only_the_listed_comments_and_labels)
{
    // The first 16 entries have to remain the player-control types. The member total further down
    // adds up the entries by position.
    const std::vector<const da::Type*> types = {&da::type_of<PlayerCtrlDesc>(),
                                                &da::type_of<PlayerCtrlDesc::Movement>(),
                                                &da::type_of<PlayerCtrlDesc::Fall>(),
                                                &da::type_of<PlayerCtrlDesc::Run>(),
                                                &da::type_of<PlayerCtrlDesc::Glide>(),
                                                &da::type_of<PlayerCtrlDesc::Brake>(),
                                                &da::type_of<PlayerCtrlDesc::Jump>(),
                                                &da::type_of<PlayerCtrlDesc::HitResponse>(),
                                                &da::type_of<PlayerCtrlDesc::DeathFall>(),
                                                &da::type_of<PlayerCtrlDesc::Air>(),
                                                &da::type_of<PlayerCtrlDesc::Ground>(),
                                                &da::type_of<PlayerCtrlDesc::Energy>(),
                                                &da::type_of<PlayerCtrlDesc::Touch>(),
                                                &da::type_of<PlayerCtrlDesc::CtrlZone>(),
                                                &da::type_of<PlayerCtrlDesc::Mouse>(),
                                                &da::type_of<PlayerCtrlDesc::HorzMovement>(),
                                                &da::type_of<WeaponDesc>(),
                                                &da::type_of<WeaponDesc::Firing>(),
                                                &da::type_of<WeaponDesc::SingleMode>(),
                                                &da::type_of<WeaponDesc::BurstMode>(),
                                                &da::type_of<WeaponDesc::BurstShot>(),
                                                &da::type_of<WeaponDesc::AutoMode>(),
                                                &da::type_of<WeaponDesc::AutoShot>(),
                                                &da::type_of<WeaponDesc::BlastMode>(),
                                                &da::type_of<WeaponDesc::Shot>(),
                                                &da::type_of<WeaponDesc::AttachPos>(),
                                                &da::type_of<WeaponDesc::AttachLocator>(),
                                                &da::type_of<LookAtDesc>(),
                                                &da::type_of<LookAtDesc::Heading>(),
                                                &da::type_of<LookAtDesc::Pitch>(),
                                                &da::type_of<HealthDesc>(),
                                                &da::type_of<HudDesc>(),
                                                &da::type_of<HudDesc::Fade>(),
                                                &da::type_of<PlacementDesc>(),
                                                &da::type_of<PlacementDesc::Orientation>(),
                                                &da::type_of<PlacementDesc::Scale>(),
                                                &da::type_of<DynMusicDef>(),
                                                &da::type_of<DynMusicDef::Group>(),
                                                &da::type_of<DynMusicDef::Fragment>()};
    struct Texts {
        const char* comment;
        const char* label;
    };
    // "type.member" -> texts; every member not here has neither.
    const std::map<std::string, Texts> listed = {
        {"run.fuel_consumption", {"units per second", ""}},
        {"glide.fuel_consumption", {"units per second", ""}},
        {"brake.fuel_consumption", {"units per second", ""}},
        {"ctrl_zone.height", {"relative to screen-height", ""}},
        {"ctrl_zone.move_width", {"relative to screen-width", ""}},
        {"horz_movement.damping_duration", {"decay to zero duration, millisecods", ""}},
        {"heading.min_angle", {"CCW-rotation from 'forward' direction, in degrees", ""}},
        {"heading.max_angle", {"CW-rotation from 'forward' direction, in degrees", ""}},
        {"pitch.min_angle", {"down-rotation from 'forward' direction, in degrees", ""}},
        {"pitch.max_angle", {"up-rotation from 'forward' direction, in degrees", ""}},
        {"shot.deviation", {"in degrees", ""}},
        {"blast_mode.spread", {"in degrees", ""}},
        {"shot.attach_pos", {"", "vector3f"}},
    };
    // Counts how often a listed key was met. An entry in the map that matches no member raises no
    // mismatch in the loop, but it leaves this total too low.
    u32 seen = 0;
    u32 members = 0;
    for (const da::Type* t : types) {
        Array<da::MemberInfo> list;
        const u32 n = t->list_members(list);
        members += n;
        for (u32 i = 0; i < n; ++i) {
            // Stops before the key is built, since appending a null pointer to a std::string is
            // undefined behaviour.
            ASSERT_NE(list[i].name, nullptr) << t->type_name() << " #" << i;
            // The key uses the type's name and not its path, so different types with the same name
            // share their entries. "shot.deviation" is met once in the burst element and once in
            // the auto element, which makes 14 out of the map's 13 keys.
            const std::string key = std::string(t->type_name()) + "." + list[i].name;
            const auto it = listed.find(key);
            // A member without an entry is held to two empty texts, so a comment or label added to
            // a type without being listed here fails the test.
            const Texts want = it == listed.end() ? Texts{"", ""} : it->second;
            seen += it != listed.end();
            EXPECT_STREQ(list[i].comment, want.comment) << key;
            EXPECT_STREQ(list[i].semantics, want.label) << key;
            EXPECT_STREQ(list[i].hints, "") << key;
        }
    }
    // Both "shot" elements hold a "deviation": fourteen listed records.
    EXPECT_EQ(seen, 14u);
    // The player control's 60 values and 15 nested records plus its collision member.
    u32 ctrl = 0;
    for (u32 i = 0; i < 16; ++i)
        ctrl += types[i]->member_count();
    // Each of the 15 nested types appears once as a member of another, which accounts for the 15.
    // The 60 values and the collision member make up the rest of the 76.
    EXPECT_EQ(ctrl, 60u + 15u + 1u);
    EXPECT_GT(members, ctrl);

    // Nested members answer to their types' names, the collision to its own.
    Array<da::MemberInfo> top;
    // Asserted and not merely expected, because the loop below indexes seven entries.
    ASSERT_EQ(da::type_of<PlayerCtrlDesc>().list_members(top), 7u);
    const char* names[] = {"collision", "movement", "hit_response", "death_fall", "energy", "touch", "mouse"};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_STREQ(top[i].name, names[i]);
}

// ---- factories

TEST_F(PartDescs, factories_give_zeros_and_reset_all_gives_the_defaults)
{
    struct Row {
        const char* registry;
        // Called twice for each row, with false on the new instance and true after reset_all. Each
        // line in a check therefore states both the bare value and the default.
        std::function<void(void*, bool)> check; // instance, after reset_all
        // A plain function pointer to the matching destroy, because the loop below sees the
        // instance only as a void pointer.
        void (*destroy)(void*);
    };
    const Row rows[] = {
        {"quarn.EntityPart.PlayerCtrl.Desc",
         [](void* p, bool reset) {
             auto* d = static_cast<PlayerCtrlDesc*>(p);
             EXPECT_EQ(d->movement.run.speed, reset ? 2.0f : 0.0f);
             EXPECT_EQ(d->movement.auto_advance, reset);
             EXPECT_STREQ(d->hit_response.motion.c_str(), reset ? "damage" : "");
             // The bare record's id is 0, while a name that was set has the id of its text.
             // Comparing ids proves that the name was really written.
             EXPECT_EQ(d->death_fall.air.motion.id(), reset ? ShortName("damage").id() : 0u);
             // Here the text looks the same before and after the reset, and only the id tells a
             // name that was set from untouched memory.
             EXPECT_EQ(d->movement.run.left_motion.id(), reset ? ShortName("").id() : 0u);
             EXPECT_EQ(d->touch.ctrl_zone.move_width, reset ? 0.4f : 0.0f);
             // Stays at zero in both calls: the defaults fill the slots of an array but do not
             // count them.
             EXPECT_EQ(d->collision.shape.count(), 0u);
             // All 32 bits are set by default, so the mask takes in every group, while a bare
             // record's mask takes in none.
             EXPECT_EQ(d->collision.mask.mask(), reset ? 0xFFFFFFFFu : 0u);
         },
         &destroy<PlayerCtrlDesc>},
        {"quarn.EntityPart.Weapon.Desc",
         [](void* p, bool reset) {
             auto* d = static_cast<WeaponDesc*>(p);
             // The default is true and the bare value false, so the flag itself serves as the
             // expected value. The other flags compared with reset work in the same way.
             EXPECT_EQ(d->firing.fire_straight_forward, reset);
             EXPECT_EQ(d->firing.single_mode.available, reset);
             EXPECT_EQ(d->firing.burst_mode.count, reset ? 3 : 0);
             EXPECT_EQ(d->firing.blast_mode.spread, reset ? 60.0f : 0.0f);
             EXPECT_EQ(d->firing.burst_mode.shot.count(), 0u);
             EXPECT_EQ(d->firing.auto_mode.shot.count(), 0u);
             EXPECT_EQ(d->projectile_type.id(), reset ? ShortName("").id() : 0u);
             EXPECT_EQ(d->shot.attach_locator.name.length(), 0u);
         },
         &destroy<WeaponDesc>},
        {"quarn.EntityPart.LookAt.Desc",
         [](void* p, bool reset) {
             auto* d = static_cast<LookAtDesc*>(p);
             EXPECT_EQ(d->heading.min_angle, reset ? -180.0f : 0.0f);
             EXPECT_EQ(d->pitch.max_angle, reset ? 90.0f : 0.0f);
             // The default is 0 as well, so this value does not change with the reset.
             EXPECT_EQ(d->pitch.vert_offset, 0.0f);
             EXPECT_EQ(d->motion.id(), reset ? ShortName("").id() : 0u);
         },
         &destroy<LookAtDesc>},
        {"quarn.EntityPart.Health.Desc",
         [](void* p, bool reset) { EXPECT_EQ(static_cast<HealthDesc*>(p)->max_hp, reset ? 1 : 0); },
         &destroy<HealthDesc>},
        {"quarn.EntityPart.HUD.Desc",
         [](void* p, bool reset) {
             auto* d = static_cast<HudDesc*>(p);
             EXPECT_EQ(d->fade.min_distance, reset ? 10.0f : 0.0f);
             EXPECT_EQ(d->fade.max_distance, reset ? 100.0f : 0.0f);
         },
         &destroy<HudDesc>},
        {"quarn.EntityPart.Placement.Desc",
         [](void* p, bool reset) {
             auto* d = static_cast<PlacementDesc*>(p);
             EXPECT_EQ(d->enabled, reset);
             EXPECT_FALSE(d->snap_to_ground);
             EXPECT_EQ(d->scale.uniform, reset);
             EXPECT_EQ(d->orientation.heading_deviation, 0.0f);
         },
         &destroy<PlacementDesc>},
        {"DynMusic", [](void* p, bool) { EXPECT_EQ(static_cast<DynMusicDef*>(p)->groups.count(), 0u); },
         &destroy<DynMusicDef>},
        {"heading",
         [](void* p, bool reset) {
             // Nested types are looked up under their short names and not under a path, like the
             // group and fragment rows below.
             auto* h = static_cast<LookAtDesc::Heading*>(p);
             EXPECT_EQ(h->max_angle, reset ? 180.0f : 0.0f);
             EXPECT_EQ(h->bone_name.id(), reset ? ShortName("").id() : 0u);
         },
         &destroy<LookAtDesc::Heading>},
        {"group",
         [](void* p, bool reset) {
             auto* g = static_cast<DynMusicDef::Group*>(p);
             EXPECT_EQ(g->blendin_duration, reset ? 0.25f : 0.0f);
             EXPECT_EQ(g->blendout_duration, reset ? 0.25f : 0.0f);
             // The array inside a group is empty too, so a new group brings no fragments with it.
             EXPECT_EQ(g->fragments.count(), 0u);
             EXPECT_EQ(g->semantic.id(), reset ? ShortName("").id() : 0u);
         },
         &destroy<DynMusicDef::Group>},
        {"fragment",
         [](void* p, bool reset) {
             auto* f = static_cast<DynMusicDef::Fragment*>(p);
             EXPECT_EQ(f->duration, reset ? 4.0f : 0.0f);
             EXPECT_EQ(f->blend_duration, reset ? 0.05f : 0.0f);
             EXPECT_EQ(f->file.length(), 0u);
         },
         &destroy<DynMusicDef::Fragment>},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.registry);
        const da::CreateFunction create = da::Serializable<>::find_factory(row.registry);
        // Stops the test before a missing factory is called.
        ASSERT_NE(create, nullptr);
        da::DataObject* o = create();
        ASSERT_NE(o, nullptr);
        // Has to come before reset_all, as this is the only moment when the instance still shows
        // what the factory alone produced.
        row.check(o->instance(), false);
        o->reset_all();
        row.check(o->instance(), true);
        // Neither o nor its instance may be used after this line.
        row.destroy(o->instance()); // the data object goes with its instance
    }
    // "shot" keeps the first registration: the burst element.
    EXPECT_EQ(da::Serializable<>::find_factory("shot"), &da::TypeOf<WeaponDesc::BurstShot>::create);
}

// ---- reads

TEST_F(PartDescs, reads_change_what_a_node_names_and_nothing_else)
{
    struct Row {
        const char* what;
        // An assertion that fails inside returns from this function only, so the remaining rows
        // still run.
        std::function<void()> run;
    };
    const Row rows[] = {
        {"player control, one value",
         [] {
             auto d = made<PlayerCtrlDesc>();
             d->energy.capacity = 7.0f; // no "energy" block: stays
             ASSERT_TRUE(load(*d, "quarn_EntityPart_PlayerCtrl { movement { run { speed = 5.5 } } }"));
             // The expected instance is built by hand from the defaults plus the two changed
             // values. Comparing all bytes then covers each member that the text does not name.
             auto want = made<PlayerCtrlDesc>();
             want->energy.capacity = 7.0f;
             want->movement.run.speed = 5.5f;
             EXPECT_TRUE(same_bytes(*d, *want));
         }},
        {"look-at heading",
         [] {
             auto d = made<LookAtDesc>();
             ASSERT_TRUE(load(*d, "quarn_EntityPart_LookAt { heading { min_angle = -45 } }"));
             auto want = made<LookAtDesc>();
             // Only the lower limit is named. The upper limit in the same block and the whole
             // pitch record have to keep their defaults.
             want->heading.min_angle = -45.0f;
             EXPECT_TRUE(same_bytes(*d, *want));
         }},
        {"HUD fade",
         [] {
             auto d = made<HudDesc>();
             ASSERT_TRUE(load(*d, "quarn_EntityPart_HUD { fade { min_distance = 5 } }"));
             EXPECT_EQ(d->fade.min_distance, 5.0f);
             // The fade block is present but does not name this value, so the default stays.
             EXPECT_EQ(d->fade.max_distance, 100.0f);
         }},
        {"health",
         [] {
             auto d = made<HealthDesc>();
             ASSERT_TRUE(load(*d, "quarn_EntityPart_Health { max_hp = 250 }"));
             EXPECT_EQ(d->max_hp, 250);
             ASSERT_TRUE(load(*d, "quarn_EntityPart_Health { max_hp = 7.5 }"));
             // The fraction is cut off and not rounded: 7.5 becomes 7.
             EXPECT_EQ(d->max_hp, 7);
             ASSERT_TRUE(load(*d, "quarn_EntityPart_Health { max_hp = \"many\" }"));
             // The text is refused with a warning and the 7 from the load before remains. A load
             // writes over the instance and does not return it to its defaults first.
             EXPECT_EQ(d->max_hp, 7);
             EXPECT_TRUE(logged('W', "\"max_hp\" takes int values"));
         }},
        {"weapon shots",
         [] {
             auto d = made<WeaponDesc>();
             ASSERT_TRUE(load(*d,
                              "quarn_EntityPart_Weapon { firing { burst_mode { shot { deviation = 1 } shot { } "
                              "shot { deviation = 3 } shot { deviation = 4 } shot { deviation = 5 } "
                              "shot { deviation = 6 } } } "
                              "shot { fx_type = \"flash\" attach_pos { y = 2 } attach_locator { name = \"gun\" } } }"));
             // Six blocks meet four slots. The deviations 5 and 6 are dropped, which leaves 1, the
             // default 0 of the empty block, 3 and 4.
             ASSERT_EQ(d->firing.burst_mode.shot.count(), 4u);
             EXPECT_EQ(d->firing.burst_mode.shot[0].deviation, 1.0f);
             EXPECT_EQ(d->firing.burst_mode.shot[1].deviation, 0.0f);
             EXPECT_EQ(d->firing.burst_mode.shot[3].deviation, 4.0f);
             EXPECT_TRUE(logged('W', "2 \"shot\" blocks beyond the capacity of 4"));
             // Blocks of the same name feed different arrays according to the block around them,
             // so the auto mode gets none of the burst mode's shots.
             EXPECT_EQ(d->firing.auto_mode.shot.count(), 0u);
             // A "shot" directly under the root is a third thing, a single record and not an array
             // element.
             EXPECT_STREQ(d->shot.fx_type.c_str(), "flash");
             EXPECT_EQ(d->shot.attach_pos.y, 2.0f);
             EXPECT_STREQ(d->shot.attach_locator.name.c_str(), "gun");
         }},
        {"weapon texts cut and numbers refused",
         [] {
             auto d = made<WeaponDesc>();
             const std::string longer(70, 'n');
             // A 1 with 40 zeros is 1e40, beyond the largest float of about 3.4e38. It would turn
             // into infinity and is refused, so the offset stays 0.
             ASSERT_TRUE(load(*d, "quarn_EntityPart_Weapon { projectile_offset = 1" + std::string(40, '0') +
                                      " "
                                      "shot { attach_locator { name = \"" +
                                      longer + "\" } } }"));
             EXPECT_EQ(d->projectile_offset, 0.0f);
             EXPECT_TRUE(logged('W', "not a finite number"));
             // The 70 characters are cut to the 59 that the member holds, and the load still
             // succeeds.
             EXPECT_EQ(d->shot.attach_locator.name.length(), 59u);
         }},
        {"music groups and fragments",
         [] {
             std::string text = "DynMusic {";
             // Ten groups meet eight slots: g0 to g7 stay, g8 and g9 are dropped, and the warning
             // names the surplus of 2.
             for (int i = 0; i < 10; ++i)
                 text += " group { semantic = \"g" + std::to_string(i) + "\" }";
             text += " }";
             auto d = made<DynMusicDef>();
             ASSERT_TRUE(load(*d, text));
             ASSERT_EQ(d->groups.count(), 8u);
             EXPECT_STREQ(d->groups[7].semantic.c_str(), "g7");
             EXPECT_EQ(d->groups[0].blendin_duration, 0.25f);
             EXPECT_EQ(d->groups[0].blendout_duration, 0.25f);
             EXPECT_EQ(d->groups[0].fragments.count(), 0u);
             EXPECT_TRUE(logged('W', "2 \"group\" blocks beyond the capacity of 8"));

             text = "DynMusic { group { fragment { file = \"a.ogg\" }";
             // With the first fragment this makes 40 in all, and fragment i has duration i. The
             // last slot kept, index 31, therefore holds 31, and 40 - 32 = 8 blocks are dropped.
             for (int i = 1; i < 40; ++i)
                 text += " fragment { duration = " + std::to_string(i) + " }";
             text += " } }";
             ASSERT_TRUE(load(*d, text));
             // The eight groups of the load before are replaced by the single one named here and
             // not added to.
             ASSERT_EQ(d->groups.count(), 1u);
             ASSERT_EQ(d->groups[0].fragments.count(), 32u);
             EXPECT_STREQ(d->groups[0].fragments[0].file.c_str(), "a.ogg");
             // The first fragment names only its file, so its two durations are the defaults.
             EXPECT_EQ(d->groups[0].fragments[0].duration, 4.0f);
             EXPECT_EQ(d->groups[0].fragments[0].blend_duration, 0.05f);
             EXPECT_EQ(d->groups[0].fragments[31].duration, 31.0f);
             EXPECT_TRUE(logged('W', "8 \"fragment\" blocks beyond the capacity of 32"));
         }},
        {"music without groups",
         [] {
             auto d = made<DynMusicDef>();
             ASSERT_TRUE(load(*d, "DynMusic { group { } group { } group { } }"));
             // An empty block still makes an element, so three empty groups are counted.
             ASSERT_EQ(d->groups.count(), 3u);
             ASSERT_TRUE(load(*d, "DynMusic { Group { semantic = \"x\" } groups { } }"));
             // Neither "Group" nor "groups" matches "group", so both are passed over. The array is
             // emptied all the same, and the three groups from before are gone.
             EXPECT_EQ(d->groups.count(), 0u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this a warning left by an earlier row could satisfy the check of a later one.
        RecordingOutput::clear();
        row.run();
    }
}

TEST_F(PartDescs, a_music_file_without_its_block_warns_and_changes_nothing)
{
    const std::string path = temp_path("nomusic.tc");
    // The content would be a valid group. Only the name of the root block is wrong, so the name
    // alone has to make the load fail.
    write_file(path, "Music { group { semantic = \"menu\" } }\n");
    auto d = made<DynMusicDef>();
    // Both instances get two groups, so a failed load that cleared the array would make the bytes
    // differ.
    d->groups.set_count(2);
    auto before = made<DynMusicDef>();
    before->groups.set_count(2);
    EXPECT_FALSE(d->load_file(path.c_str()));
    std::filesystem::remove(path);
    EXPECT_TRUE(same_bytes(*d, *before));
    ASSERT_EQ(warnings(), 1u);
    // Safe to take the last line, as the assertion above has made sure that there is one.
    const LogLine& line = RecordingOutput::lines().back();
    EXPECT_EQ(line.channel, "DynMusic");
    EXPECT_NE(line.text.find("there's no root-node named \"DynMusic\" in \"" + path + "\""), std::string::npos);
    // A missing node is answered with false and is not dereferenced.
    EXPECT_FALSE(d->load_node(nullptr));
}

// ---- member paths on data objects

TEST_F(PartDescs, paths_reach_nested_members_and_arrays)
{
    auto ctrl = made<PlayerCtrlDesc>();
    da::DataObject* c = ctrl->data_object();
    EXPECT_TRUE(c->is_float("movement.run.speed"));
    // The path ends at a record and not at a value, so the question for a float is answered with
    // no.
    EXPECT_FALSE(c->is_float("movement.run"));
    EXPECT_TRUE(c->is_name32("death_fall.ground.motion"));
    EXPECT_TRUE(c->is_tagset("collision.mask"));
    // Asking for a name where there is none gives a placeholder with this text and not null, so
    // the result can be used without a check.
    EXPECT_STREQ(c->get_name32("movement")->c_str(), "<dummy>");

    // Bound properties, one record deeper each.
    da::Property* movement = c->bind_member("movement", 0);
    ASSERT_NE(movement, nullptr);
    // Bound from movement and not from the object, so the name is relative to the movement record.
    da::Property* run = movement->bind_member("run", 0);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->set_float("speed", 3.0f));
    EXPECT_EQ(ctrl->movement.run.speed, 3.0f);
    EXPECT_FALSE(run->set_float("run.speed", 4.0f)); // a bound property takes bare names
    // The caller owns what bind_member returns. The inner property goes first, as it was bound
    // through the outer one.
    delete run;
    delete movement;

    auto weapon = made<WeaponDesc>();
    weapon->firing.burst_mode.shot.set_count(3);
    da::DataObject* w = weapon->data_object();
    // Index 2 is the last counted slot, since the count was set to 3.
    EXPECT_TRUE(w->set_float("firing.burst_mode.shot[2].deviation", 2.5f));
    EXPECT_EQ(weapon->firing.burst_mode.shot[2].deviation, 2.5f);
    EXPECT_EQ(w->get_float("firing.burst_mode.shot[2].deviation"), 2.5f);
    // A slot past the count is written without counting it.
    EXPECT_TRUE(w->set_float("firing.burst_mode.shot[3].deviation", 1.0f));
    // Read through data(), because slot 3 lies behind the count of 3.
    EXPECT_EQ(weapon->firing.burst_mode.shot.data()[3].deviation, 1.0f);
    EXPECT_EQ(weapon->firing.burst_mode.shot.count(), 3u);
    EXPECT_TRUE(w->set_override("firing.burst_mode.count", "2.9"));
    // The text is converted by cutting off the fraction, so 2.9 gives 2.
    EXPECT_EQ(weapon->firing.burst_mode.count, 2);
    EXPECT_TRUE(w->set_override("firing.burst_mode.count", "-2.9"));
    // Cutting goes towards zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(weapon->firing.burst_mode.count, -2);
    EXPECT_TRUE(w->set_override("firing.single_mode.min_interval", "0.5"));
    // While an override is in place a plain write is refused, and the value stays at the 0.5 of
    // the override.
    EXPECT_FALSE(w->set_float("firing.single_mode.min_interval", 0.25f));
    EXPECT_EQ(weapon->firing.single_mode.min_interval, 0.5f);
    EXPECT_TRUE(w->remove_override("firing.single_mode.min_interval"));
    // The same write goes through once the override has been removed.
    EXPECT_TRUE(w->set_float("firing.single_mode.min_interval", 0.25f));
    EXPECT_EQ(weapon->firing.single_mode.min_interval, 0.25f);

    auto music = made<DynMusicDef>();
    music->groups.set_count(2);
    music->groups[1].fragments.set_count(1);
    da::DataObject* m = music->data_object();
    // The path uses the block names with an index for each array, so the member called groups is
    // reached as "group".
    EXPECT_TRUE(m->set_string256("group[1].fragment[0].file", "music/main-1.ogg"));
    EXPECT_STREQ(m->get_string256("group[1].fragment[0].file"), "music/main-1.ogg");
    EXPECT_TRUE(m->set_float("group[1].blendout_duration", 2.0f));
    EXPECT_EQ(music->groups[1].blendout_duration, 2.0f);
    EXPECT_EQ(m->get_float("group[1].blendout_duration"), 2.0f);
    EXPECT_EQ(m->array_count("group"), 2u);
    EXPECT_EQ(m->array_capacity("group"), 8u);
    // Only two groups are counted, so there is no element 5 to remove, and the count is left
    // alone.
    EXPECT_FALSE(m->remove_element("group", 5));
    // Index 2 equals the count, so this inserts behind the last element.
    EXPECT_TRUE(m->insert_element("group", 2));
    EXPECT_EQ(music->groups.count(), 3u);
    music->groups.set_count(8);
    // All eight slots are taken, so the insert that worked before is refused and no element is
    // pushed out.
    EXPECT_FALSE(m->insert_element("group", 2));
    EXPECT_EQ(music->groups.count(), 8u);

    auto look = made<LookAtDesc>();
    auto place = made<PlacementDesc>();
    da::DataObject* l = look->data_object();
    da::DataObject* p = place->data_object();
    EXPECT_TRUE(l->is_float("pitch.vert_offset"));
    // The vertical offset belongs to the pitch alone. This and the next two lines show that
    // sibling records do not answer for each other's members.
    EXPECT_FALSE(l->has("heading.vert_offset"));
    EXPECT_FALSE(p->has("orientation.uniform"));
    EXPECT_FALSE(p->has("scale.heading_snap"));
    EXPECT_TRUE(p->is_bool("scale.uniform"));
    EXPECT_TRUE(p->is_float("orientation.heading_snap"));
}

// ---- the player-control check

TEST_F(PartDescs, the_player_control_check_mends_what_the_part_cannot_take)
{
    struct Row {
        const char* body;
        // Both this and the duration are checked in each row, so a correction of one value that
        // disturbed the other would be noticed.
        f32 move_width;
        f32 ground_duration;
        const char* warned; // the warning's start, null for none
        const char* replaced;
    };
    // The rows close in on the limits. For the width 0 and 0.45 pass while -0.1 and 0.5 do not, so
    // 0 is allowed and 0.5 is not. The duration has to be above zero: 0.01 passes and 0 does not.
    // A bad value is replaced by its default and not moved to the nearest limit.
    const Row rows[] = {
        {"touch { ctrl_zone { move_width = 0.7 } }", 0.4f, 0.8f, "touch.ctrl_zone.move_width = 0.7 ", "using 0.4"},
        {"touch { ctrl_zone { move_width = 0.5 } }", 0.4f, 0.8f, "touch.ctrl_zone.move_width = 0.5 ", "using 0.4"},
        {"touch { ctrl_zone { move_width = -0.1 } }", 0.4f, 0.8f, "touch.ctrl_zone.move_width = -0.1 ", "using 0.4"},
        {"touch { ctrl_zone { move_width = 0.45 } }", 0.45f, 0.8f, nullptr, nullptr},
        {"touch { ctrl_zone { move_width = 0 } }", 0.0f, 0.8f, nullptr, nullptr},
        {"death_fall { ground { duration = 0 } }", 0.4f, 0.8f, "death_fall.ground.duration = 0 ", "using 0.8"},
        {"death_fall { ground { duration = -1 } }", 0.4f, 0.8f, "death_fall.ground.duration = -1 ", "using 0.8"},
        {"death_fall { ground { duration = 0.01 } }", 0.4f, 0.01f, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        RecordingOutput::clear();
        auto d = made<PlayerCtrlDesc>();
        // The correction is part of the load, which still reports success, so a caller learns of
        // it from the log only.
        ASSERT_TRUE(load(*d, std::string("quarn_EntityPart_PlayerCtrl { ") + row.body + " }"));
        EXPECT_EQ(d->touch.ctrl_zone.move_width, row.move_width);
        EXPECT_EQ(d->death_fall.ground.duration, row.ground_duration);
        ASSERT_EQ(warnings(), row.warned ? 1u : 0u);
        if (row.warned) {
            const LogLine& line = RecordingOutput::lines().back();
            EXPECT_EQ(line.channel, "quarn_EntityPart_PlayerCtrl");
            // A position of 0 means that the message begins with this text. The space that ends
            // each expected start keeps "= 0 " from matching a longer number such as 0.01.
            EXPECT_EQ(line.text.find(row.warned), 0u) << line.text;
            EXPECT_NE(line.text.find(row.replaced), std::string::npos) << line.text;
        }
    }

    // Both at once: one warning each. Path writes are not checked.
    RecordingOutput::clear();
    auto d = made<PlayerCtrlDesc>();
    ASSERT_TRUE(load(*d, "quarn_EntityPart_PlayerCtrl { touch { ctrl_zone { move_width = 2 } } "
                         "death_fall { ground { duration = -3 } } }"));
    EXPECT_EQ(warnings(), 2u);
    EXPECT_TRUE(d->data_object()->set_float("touch.ctrl_zone.move_width", 0.9f));
    EXPECT_EQ(d->touch.ctrl_zone.move_width, 0.9f);
}

TEST_F(PartDescs, a_part_class_gives_checked_descriptions_on_add_and_reload)
{
    da::Tree tree;
    // Two descriptions for one slot of the class: the first is added, and the second later
    // replaces it. Each has one value that the check has to correct.
    ASSERT_TRUE(parse_tc("first { touch { ctrl_zone { move_width = 0.6 } } movement { run { speed = 9 } } }\n"
                         "second { death_fall { ground { duration = 0 } } }\n",
                         tree)
                    .ok);
    CtrlProbeClass cls;
    // The result is the index of the new description, which desc and reload_desc take below.
    ASSERT_EQ(cls.add_desc(tree.find_node("/first")), 0);
    const PlayerCtrlDesc* d = cls.desc(0);
    ASSERT_NE(d, nullptr);
    // The 0.6 from the block was replaced by the default, so add_desc runs the same check as a
    // load from text.
    EXPECT_EQ(d->touch.ctrl_zone.move_width, 0.4f);
    EXPECT_EQ(d->movement.run.speed, 9.0f);
    // Not named in the block, so the class must have set the defaults before reading.
    EXPECT_EQ(d->collision.mask.mask(), 0xFFFFFFFFu);

    ASSERT_TRUE(cls.reload_desc(0, tree.find_node("/second")));
    // d was fetched before the reload and is still used, so the reload fills the same description
    // in place and does not move it.
    EXPECT_EQ(d->death_fall.ground.duration, 0.8f);
    EXPECT_EQ(d->movement.run.speed, 2.0f); // reset before the read
    // One correction on the add and one on the reload make two.
    EXPECT_EQ(warnings(), 2u);
}

} // namespace
} // namespace tarnel::test
