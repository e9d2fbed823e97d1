// The parameter database's records: the default file, elements at their declared defaults, member
// kinds, arrays past their capacity, blocks that name only part of a record, member paths and
// bound properties, registration and bad input.
#include "support/FactoryTableTestSupport.h"
#include "Vesk/tuning/vesk_ParamTestSupport.h"

#include <cstring>
#include <set>
#include <span>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::Param;

// Most cases follow one pattern: a record at its defaults, a text or fixture read over it, then
// checks on members, on counts and on the text written back.
class ParamTest : public IoTest {
protected:
    TempDir dir;

    // Reads the fixture over a record already at its defaults, so members the fixture leaves out
    // hold defaults. The check is an EXPECT because a GoogleTest ASSERT returns without a value
    // and cannot stand in a function that returns one; after a failed load the caller still gets
    // the record.
    std::unique_ptr<Param> loaded(const char* fixture) const
    {
        auto p = defaulted_param();
        EXPECT_TRUE(p->load_from_file(vesk_data(fixture).c_str())) << fixture;
        return p;
    }
    // Goes through a real file, unlike vesk_text_of, which writes to memory. The file name is
    // fixed, so a second call in the same test replaces the first file.
    std::string saved(const Param& p) const
    {
        const std::string path = dir / "param.tc";
        EXPECT_TRUE(p.save_as_text(path.c_str()));
        return read_bytes(path);
    }
};

TEST_F(ParamTest, the_defaults_save_as_the_default_file_and_stay_put)
{
    auto p = defaulted_param();
    const std::string golden = read_bytes(vesk_data("param-defaults.tc"));
    // An empty golden text would make the comparisons below say nothing.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(saved(*p), golden);

    // A second pass changes no byte, every array slot included.
    std::vector<unsigned char> before(sizeof(Param));
    // Copies the raw bytes of the whole record. The arrays keep their slots inside it, so the copy
    // also holds the slots past the counts, which the saved text does not show.
    std::memcpy(before.data(), p.get(), sizeof(Param));
    p->set_defaults();
    EXPECT_EQ(std::memcmp(before.data(), p.get(), sizeof(Param)), 0);

    // The defaults fill the slots but put none of them in use.
    EXPECT_EQ(elements_in_use(da::TypeOf<Param>::get(), p.get()), 0u);
    EXPECT_EQ(p->camera_transition.blendin_duration, 0.5f);
    EXPECT_EQ(p->ui.hud.target_color_default, 0xFF808080u);
    // Slots past the count hold their element defaults.
    EXPECT_EQ(p->gameplay.difficulty_level.data()[3].score_scale, 1.0f);
    // data() reaches slots beyond the count, which is 0 here. The indices are the last ones: 3 of
    // 4, 15 of 16 and 63 of 64.
    EXPECT_EQ(p->ui.notification.pickup_style.data()[3].fadein_duration, 0.3f);
    EXPECT_EQ(p->visual.lighting.data()[15].param.fog.far_plane.distance, 30.0f);
    EXPECT_EQ(p->level.data()[63].target_level.count(), 0u);

    // The default file reads back into a record that writes it again.
    auto back = std::make_unique<Param>();
    // back gets no set_defaults call in this test; its text must still equal the golden file in
    // full.
    ASSERT_TRUE(back->load_from_file(vesk_data("param-defaults.tc").c_str()));
    EXPECT_EQ(vesk_text_of(*back), golden);
}

TEST_F(ParamTest, one_element_of_every_array_loads_at_its_declared_defaults)
{
    auto p = loaded("param-elements.tc");
    const std::string defaults = read_bytes(vesk_data("param-defaults.tc"));
    // The newline and the four spaces in the search text pin the match to the block directly under
    // the root. Adding 1 below keeps the newline that ends the line before, so the expected text
    // is the default file up to gameplay, followed by the saved elements from there on.
    const size_t gameplay = defaults.find("\n    gameplay\n");
    ASSERT_NE(gameplay, std::string::npos);
    const std::string expected = defaults.substr(0, gameplay + 1) + read_bytes(vesk_data("param-elements-saved.tc"));
    EXPECT_EQ(saved(*p), expected);
    // 21 arrays, one element each.
    EXPECT_EQ(elements_in_use(da::TypeOf<Param>::get(), p.get()), 21u);
}

// Every path of kind that da walks from type, array members at element 0.
void member_paths(const da::Type& type, const std::string& prefix, u32 kind, std::set<std::string>& out)
{
    // Walks the type descriptions and needs no record, so an array contributes its paths even
    // where its count would be 0. For example, prefix "gameplay." and member level_up recurse with
    // "gameplay.level_up.", and the int below comes out as "gameplay.level_up.level1_tnl".
    for (u32 i = 0; i < type.member_count(); ++i) {
        const da::Member* m = type.member(i);
        const std::string name = prefix + m->name();
        // Blocks and arrays are entered before kind is compared, so asking for kindStruct or
        // kindArray would give an empty set.
        if (m->_kind == da::kindStruct)
            member_paths(m->_accessor->type(), name + ".", kind, out);
        else if (m->_kind == da::kindArray)
            member_paths(m->_array->type(), name + "[0].", kind, out);
        else if (m->_kind == kind)
            out.insert(name);
    }
}

TEST_F(ParamTest, int_members_are_ints_though_the_text_writes_numbers_alike)
{
    // Compared as a whole set, so an int member added to the record, removed from it or turned
    // into a float fails the test until this list agrees.
    const std::set<std::string> ints = {
        "gameplay.score_calc.multiplier.max_value",
        "gameplay.score_calc.multiplier.achievement[0].value",
        "gameplay.score_calc.multiplier.achievement[0].bonus",
        "gameplay.score_calc.distance_bonus[0].value",
        "gameplay.score_calc.nohit_bonus[0].value",
        "gameplay.score_calc.parry_bonus.value",
        "gameplay.score_calc.enemy_kill_bonus.base_value",
        "gameplay.score_calc.enemy_kill_bonus.sniper_bonus",
        "gameplay.score_calc.enemy_kill_bonus.multi_kill.bonus[0].count",
        "gameplay.score_calc.enemy_kill_bonus.multi_kill.bonus[0].value",
        "gameplay.score_calc.enemy_kill_bonus.distance_bonus[0].value",
        "gameplay.score_calc.obstacle_evade_bonus[0].value",
        "gameplay.level_up.level1_tnl",
        "gameplay.item_drop[0].probability[0].type",
        "gameplay.player_ability[0].min_level",
        "gameplay.player_ability[0].unlock.energy_cost",
        "gameplay.player_ability[0].upgrade[0].energy_cost",
        "gameplay.player_ability[0].upgrade[0].material_cost[0].type",
        "gameplay.player_ability[0].upgrade[0].material_cost[0].quantity",
        "level[0].uid",
        "level[0].target_level[0].uid",
    };
    std::set<std::string> described;
    member_paths(da::TypeOf<Param>::get(), "", da::kindInt, described);
    EXPECT_EQ(described, ints);

    // The paths use element 0 of each array, and this fixture gives every array one element.
    auto p = loaded("param-elements.tc");
    da::DataObject* o = p->data_object();
    ASSERT_NE(o, nullptr);
    for (const std::string& path : ints) {
        EXPECT_TRUE(o->is_int(path.c_str())) << path;
        EXPECT_FALSE(o->is_float(path.c_str())) << path;
    }
    // Ints and floats share the letter n in the text: level1_tnl is written as 1000 and range as
    // 300, both after ":n". Only the type description tells them apart, which is why the kinds are
    // asked of the data object.
    EXPECT_TRUE(o->is_float("gameplay.level_up.tnl_k"));
    EXPECT_FALSE(o->is_int("gameplay.level_up.tnl_k"));
    EXPECT_TRUE(o->is_float("gameplay.target_selection.range"));
    EXPECT_EQ(o->get_int("gameplay.level_up.level1_tnl"), 1000);
    const std::string text = vesk_text_of(*p);
    EXPECT_NE(text.find("            level1_tnl:n = 1000\n"), std::string::npos);
    EXPECT_NE(text.find("                max_value:n = 10\n"), std::string::npos);
    EXPECT_NE(text.find("            range:n = 300\n"), std::string::npos);
}

// One array and how to reach it, both in a text and by path. In the row for probability the
// containers are "gameplay item_drop", while the path is "gameplay.item_drop[0].probability": the
// one item_drop block in the text becomes element 0.
struct ArrayCase {
    const char* containers; // the blocks around the elements, outermost first, ' '-separated
    const char* element;
    u32 capacity;
    const char* member; // a member line's name, its letter and the data object path's tail
    char letter;        // 'n' int or float, 's' text
    // Needed beside the letter, as n covers both kinds and the getter has to match the member's
    // kind.
    bool is_int;
    const char* path; // the array's path from the root
};

// Empty parts are dropped, so "" gives no containers, which is how a row describes an array
// directly under the root. "gameplay item_drop" gives two.
std::vector<std::string> split(const char* text)
{
    std::vector<std::string> out;
    std::string part;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            if (!part.empty())
                out.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    // The last word has no space after it, so the loop leaves it in part.
    if (!part.empty())
        out.push_back(part);
    return out;
}

// A root block holding count element blocks inside the containers, element i naming member i+1.
std::string elements_text(const ArrayCase& c, u32 count)
{
    // For difficulty_level with a count of 5 this gives one gameplay block holding five
    // difficulty_level blocks, with damage_scale from 1 to 5. The value tells which block an
    // element was read from.
    const std::vector<std::string> around = split(c.containers);
    std::string s = "vesk_Param\n{\n";
    for (const std::string& b : around)
        s += b + "\n{\n";
    for (u32 i = 0; i < count; ++i) {
        s += std::string(c.element) + "\n{\n" + c.member + ":" + c.letter + " = ";
        // Text members get "e1", "e2" and so on in quotes; numbers stand bare.
        s += c.letter == 's' ? "\"e" + std::to_string(i + 1) + "\"" : std::to_string(i + 1);
        s += "\n}\n";
    }
    // One brace for each container, then the last one below for the root block.
    for (size_t i = 0; i < around.size(); ++i)
        s += "}\n";
    return s + "}\n";
}

TEST_F(ParamTest, element_blocks_past_the_capacity_are_left_out)
{
    // One row for each of the 21 arrays that the census above counts. The capacities are written
    // out, so a changed capacity in the record has to be changed here as well.
    const ArrayCase cases[] = {
        {"", "level", 64, "uid", 'n', true, "level"},
        {"gameplay", "difficulty_level", 4, "damage_scale", 'n', false, "gameplay.difficulty_level"},
        {"gameplay", "item_drop", 64, "base_probability", 'n', false, "gameplay.item_drop"},
        {"gameplay item_drop", "probability", 4, "weight", 'n', false, "gameplay.item_drop[0].probability"},
        {"gameplay", "player_ability", 8, "min_level", 'n', true, "gameplay.player_ability"},
        {"gameplay score_calc multiplier", "achievement", 16, "value", 'n', true,
         "gameplay.score_calc.multiplier.achievement"},
        {"gameplay score_calc", "distance_bonus", 4, "value", 'n', true, "gameplay.score_calc.distance_bonus"},
        {"gameplay score_calc", "nohit_bonus", 4, "value", 'n', true, "gameplay.score_calc.nohit_bonus"},
        {"gameplay score_calc", "obstacle_evade_bonus", 4, "value", 'n', true,
         "gameplay.score_calc.obstacle_evade_bonus"},
        {"gameplay score_calc enemy_kill_bonus multi_kill", "bonus", 8, "count", 'n', true,
         "gameplay.score_calc.enemy_kill_bonus.multi_kill.bonus"},
        {"gameplay score_calc enemy_kill_bonus", "distance_bonus", 4, "value", 'n', true,
         "gameplay.score_calc.enemy_kill_bonus.distance_bonus"},
        {"gameplay player_ability", "param", 4, "display_name", 's', false, "gameplay.player_ability[0].param"},
        {"gameplay player_ability param", "level", 4, "value", 'n', false, "gameplay.player_ability[0].param[0].level"},
        {"gameplay player_ability", "upgrade", 4, "energy_cost", 'n', true, "gameplay.player_ability[0].upgrade"},
        {"gameplay player_ability upgrade", "material_cost", 8, "quantity", 'n', true,
         "gameplay.player_ability[0].upgrade[0].material_cost"},
        {"level", "target_level", 8, "uid", 'n', true, "level[0].target_level"},
        {"visual", "lighting", 16, "ui_name", 's', false, "visual.lighting"},
        {"ui", "text_color", 64, "name", 's', false, "ui.text_color"},
        {"ui notification", "achievement_style", 4, "image", 's', false, "ui.notification.achievement_style"},
        {"ui notification", "pickup_style", 4, "duration", 'n', false, "ui.notification.pickup_style"},
        {"ui notification", "info_style", 4, "duration", 'n', false, "ui.notification.info_style"},
    };
    for (const ArrayCase& c : cases) {
        auto p = defaulted_param();
        // The warnings are counted below, so lines logged before this load must be gone.
        forget();
        // One block more than fits does not fail the load; the surplus is reported by the warning
        // alone.
        ASSERT_TRUE(vesk_load_text(*p, elements_text(c, c.capacity + 1))) << c.path;
        // The one block left out is told.
        const std::vector<std::string> warnings = texts('W');
        ASSERT_EQ(warnings.size(), 1u) << c.path;
        EXPECT_NE(warnings[0].find("beyond the capacity of " + std::to_string(c.capacity)), std::string::npos)
            << warnings[0];
        da::DataObject* o = p->data_object();
        // With a capacity of 4, last ends in [3] and past in [4].
        const std::string last = std::string(c.path) + "[" + std::to_string(c.capacity - 1) + "]";
        const std::string past = std::string(c.path) + "[" + std::to_string(c.capacity) + "]";
        const std::string member = std::string(".") + c.member;
        EXPECT_TRUE(o->has_member((last + member).c_str())) << last;
        EXPECT_FALSE(o->reset((past + member).c_str())) << past; // no slot to reach
        const std::string first = std::string(c.path) + "[0]" + member;
        const std::string at_last = last + member;
        if (c.letter == 's') {
            // Text members are either names or strings, and each has its own getter, so the kind
            // is asked first.
            const bool name = o->is_name32(at_last.c_str());
            const char* got_first = name ? o->get_name32(first.c_str())->c_str() : o->get_string64(first.c_str());
            const char* got_last = name ? o->get_name32(at_last.c_str())->c_str() : o->get_string64(at_last.c_str());
            EXPECT_STREQ(got_first, "e1") << c.path;
            EXPECT_STREQ(got_last, ("e" + std::to_string(c.capacity)).c_str()) << c.path;
        } else if (c.is_int) {
            EXPECT_EQ(o->get_int(first.c_str()), 1) << c.path;
            // The last slot must hold the last block that fits, not the surplus one written over
            // it: with a capacity of 4 and five blocks, slot 3 reads 4 and not 5.
            EXPECT_EQ(o->get_int(at_last.c_str()), i32(c.capacity)) << c.path;
        } else {
            EXPECT_EQ(o->get_float(first.c_str()), 1.0f) << c.path;
            EXPECT_EQ(o->get_float(at_last.c_str()), f32(c.capacity)) << c.path;
        }
    }
}

TEST_F(ParamTest, an_element_name_fills_only_the_array_of_its_own_block)
{
    // distance_bonus appears under score_calc and again under enemy_kill_bonus, and level under an
    // ability's param and at the root. A lookup by block name alone would mix them up, so each has
    // to resolve through the block around it.
    auto p = defaulted_param();
    ASSERT_TRUE(vesk_load_text(
        *p,
        "vesk_Param\n{\n"
        "    gameplay\n    {\n"
        "        score_calc\n        {\n"
        "            distance_bonus\n            {\n                value:n = 5\n            }\n"
        "            enemy_kill_bonus\n            {\n"
        "                distance_bonus\n                {\n                    title:s = \"near\"\n                }\n"
        "                distance_bonus\n                {\n                }\n"
        "            }\n"
        "        }\n"
        "        player_ability\n        {\n"
        "            param\n            {\n"
        "                level\n                {\n                    value:n = 0.5\n                }\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "    level\n    {\n        uid:n = 3\n    }\n"
        "    level\n    {\n        uid:n = 4\n    }\n"
        "}\n"));
    const auto& score = p->gameplay.score_calc;
    ASSERT_EQ(score.distance_bonus.count(), 1u);
    EXPECT_EQ(score.distance_bonus[0].value, 5);
    // The second distance_bonus block is empty and still counts as an element.
    ASSERT_EQ(score.enemy_kill_bonus.distance_bonus.count(), 2u);
    EXPECT_STREQ(score.enemy_kill_bonus.distance_bonus[0].title.c_str(), "near");
    EXPECT_EQ(score.enemy_kill_bonus.distance_bonus[0].value, 0);
    ASSERT_EQ(p->gameplay.player_ability.count(), 1u);
    ASSERT_EQ(p->gameplay.player_ability[0].param.count(), 1u);
    ASSERT_EQ(p->gameplay.player_ability[0].param[0].level.count(), 1u);
    EXPECT_EQ(p->gameplay.player_ability[0].param[0].level[0].value, 0.5f);
    ASSERT_EQ(p->level.count(), 2u);
    EXPECT_EQ(p->level[1].uid, 4);
    // By summand: one distance_bonus of score_calc, two of enemy_kill_bonus, three for the ability
    // with its param and level, two levels at the root. The total of 8 shows that no block also
    // landed in another array.
    EXPECT_EQ(elements_in_use(da::TypeOf<Param>::get(), p.get()), 1u + 2u + 3u + 2u);
}

TEST_F(ParamTest, an_element_read_from_a_block_starts_from_its_defaults_not_from_its_slot)
{
    auto p = defaulted_param();
    // Slots that held other values.
    for (auto& d : std::span(p->gameplay.difficulty_level.data(), 4)) {
        // The count stays 0, so the slots are reached through data() with the capacity written
        // out. 9 differs from each default checked below, so a value left over in the slot would
        // show.
        d.damage_scale = d.speed_scale = d.score_scale = 9.0f;
        d.display_name = "stale";
    }
    for (auto& s : std::span(p->ui.notification.pickup_style.data(), 4)) {
        s.height = s.duration = s.fadein_duration = s.fadeout_duration = 9.0f;
        s.color = 0x12345678u;
        s.font = "stale";
    }
    for (auto& t : std::span(p->ui.text_color.data(), 64)) {
        t.name = "stale";
        t.value = 0x12345678u;
    }
    // Each element names a single member, so the other members can only hold either the element's
    // defaults or what the slot held before.
    ASSERT_TRUE(
        vesk_load_text(*p, "vesk_Param\n{\n"
                           "    gameplay\n    {\n        difficulty_level\n        {\n"
                           "            display_name:s = \"easy\"\n        }\n    }\n"
                           "    ui\n    {\n        text_color\n        {\n            value:c = #FF0000FF\n        }\n"
                           "        notification\n        {\n            pickup_style\n            {\n"
                           "                uid:s = \"material\"\n            }\n        }\n    }\n"
                           "}\n"));
    ASSERT_EQ(p->gameplay.difficulty_level.count(), 1u);
    const auto& d = p->gameplay.difficulty_level[0];
    EXPECT_STREQ(d.display_name.c_str(), "easy");
    EXPECT_EQ(d.damage_scale, 1.0f);
    EXPECT_EQ(d.speed_scale, 1.0f);
    EXPECT_EQ(d.score_scale, 1.0f);

    ASSERT_EQ(p->ui.notification.pickup_style.count(), 1u);
    const auto& s = p->ui.notification.pickup_style[0];
    EXPECT_STREQ(s.uid.c_str(), "material");
    EXPECT_STREQ(s.font.c_str(), "");
    EXPECT_EQ(s.height, 0.02f);
    EXPECT_EQ(s.color, 0xFFFFFFFFu);
    EXPECT_EQ(s.duration, 5.0f);
    EXPECT_EQ(s.fadein_duration, 0.3f);
    EXPECT_EQ(s.fadeout_duration, 1.0f);

    ASSERT_EQ(p->ui.text_color.count(), 1u);
    EXPECT_STREQ(p->ui.text_color[0].name.c_str(), "");
    // A name carries an id beside its text. An id left over from "stale" would pass the text check
    // above but break comparisons by id.
    EXPECT_EQ(p->ui.text_color[0].name.id(), ShortName("").id());
    EXPECT_EQ(p->ui.text_color[0].value, 0xFF0000FFu);
}

TEST_F(ParamTest, a_block_keeps_what_it_does_not_name_and_rebuilds_its_own_arrays)
{
    {
        auto p = defaulted_param();
        ASSERT_TRUE(vesk_load_text(*p, "vesk_Param\n{\n    camera_transition\n    {\n"
                                       "        blendin_duration:n = 1\n    }\n}\n"));
        EXPECT_EQ(p->camera_transition.blendin_duration, 1.0f);
        EXPECT_EQ(p->camera_transition.blendout_duration, 0.5f);
        EXPECT_EQ(elements_in_use(da::TypeOf<Param>::get(), p.get()), 0u);
    }

    // Over a loaded record: only the arrays of the blocks read are rebuilt (here emptied).
    auto p = loaded("param-loaded.tc");
    // A reference into the record, so the checks after the second load read the new state through
    // it.
    auto& score = p->gameplay.score_calc;
    // These counts and values must be in place before the second load, otherwise the empty arrays
    // and kept values found after it would prove nothing.
    ASSERT_EQ(score.enemy_kill_bonus.base_value, 50);
    ASSERT_EQ(score.enemy_kill_bonus.multi_kill.bonus.count(), 2u);
    ASSERT_EQ(p->level.count(), 4u);
    ASSERT_EQ(p->gameplay.item_drop.count(), 3u);
    // Opens the root, gameplay, score_calc and enemy_kill_bonus. Opening a block empties the
    // arrays that sit directly in it, then fills them from the text, while its single values stay
    // unless named.
    ASSERT_TRUE(vesk_load_text(*p, "vesk_Param\n{\n    gameplay\n    {\n        score_calc\n        {\n"
                                   "            enemy_kill_bonus\n            {\n                sniper_bonus:n = 7\n"
                                   "            }\n        }\n    }\n}\n"));
    EXPECT_EQ(score.enemy_kill_bonus.sniper_bonus, 7);
    EXPECT_EQ(score.enemy_kill_bonus.base_value, 50);
    EXPECT_EQ(score.enemy_kill_bonus.multi_kill.interval, 3.0f);
    // multi_kill lies inside an opened block but is not opened itself, so its bonus array
    // survives.
    ASSERT_EQ(score.enemy_kill_bonus.multi_kill.bonus.count(), 2u);
    EXPECT_STREQ(score.enemy_kill_bonus.multi_kill.bonus[1].title.c_str(), "Triple");
    // The arrays emptied are those of the opened blocks: one in enemy_kill_bonus, three in
    // score_calc, three in gameplay and one at the root.
    EXPECT_EQ(score.enemy_kill_bonus.distance_bonus.count(), 0u);
    EXPECT_EQ(score.distance_bonus.count(), 0u);
    EXPECT_EQ(score.nohit_bonus.count(), 0u);
    EXPECT_EQ(score.obstacle_evade_bonus.count(), 0u);
    EXPECT_EQ(p->gameplay.difficulty_level.count(), 0u);
    EXPECT_EQ(p->gameplay.item_drop.count(), 0u);
    EXPECT_EQ(p->gameplay.player_ability.count(), 0u);
    // level sits directly in the root block, so it is emptied although the text never mentions it.
    EXPECT_EQ(p->level.count(), 0u);
    // Blocks the text leaves out keep everything, their arrays included.
    EXPECT_EQ(score.multiplier.max_value, 8);
    EXPECT_EQ(score.multiplier.achievement.count(), 1u);
    EXPECT_EQ(score.parry_bonus.value, 25);
    EXPECT_EQ(p->gameplay.level_up.level1_tnl, 1200);
    EXPECT_EQ(p->visual.lighting.count(), 1u);
    EXPECT_EQ(p->ui.text_color.count(), 2u);
    EXPECT_EQ(p->ui.notification.pickup_style.count(), 1u);
    EXPECT_EQ(p->base_camera.back_offset, 4.0f);
    EXPECT_EQ(p->base_camera.strafe.offset.value, 2.5f);
    EXPECT_EQ(p->base_camera.strafe.offset.period, 0.25f);
    EXPECT_EQ(p->camera_transition.blendin_duration, 0.75f);
}

TEST_F(ParamTest, paths_and_bound_properties_reach_into_a_loaded_record)
{
    auto p = loaded("param-loaded.tc");
    da::DataObject* o = p->data_object();
    ASSERT_NE(o, nullptr);
    // A record has one data object, and asking again gives the same one.
    EXPECT_EQ(o, p->data_object());

    EXPECT_STREQ(o->get_name32("gameplay.item_drop[2].entity_type")->c_str(), "drone_c");
    EXPECT_EQ(o->get_float("gameplay.item_drop[1].base_probability"), 0.25f);
    // An int asked for as a name answers the dummy name.
    EXPECT_TRUE(o->is_int("level[3].uid"));
    EXPECT_STREQ(o->get_name32("level[3].uid")->c_str(), "<dummy>");
    EXPECT_EQ(o->get_int("level[3].uid"), 13);
    EXPECT_EQ(o->get_int("level[3].target_level[1].uid"), 12);
    EXPECT_STREQ(o->get_string256("level[0].cfg_file"), "levels/a.tc");
    EXPECT_EQ(o->get_float("visual.lighting[0].param.fog.far_plane.distance"), 900.0f);
    EXPECT_EQ(o->get_float("visual.lighting[0].param.fog.near_plane.distance"), 10.0f);
    // Both cameras are the same kind of record. The fixture's 2.5 shows in base_camera only, and
    // glide_camera keeps the default of 1.
    EXPECT_EQ(o->get_float("base_camera.strafe.offset.value"), 2.5f);
    EXPECT_EQ(o->get_float("glide_camera.strafe.offset.value"), 1.0f);
    EXPECT_EQ(o->get_color("ui.text_color[0].value"), 0xFF00D7FFu);
    EXPECT_TRUE(o->get_bool("gameplay.player_ability[2].param[0].is_percent"));
    // The member tests answer from the tables alone; a slot past the count is read as it is,
    // past the capacity (64) nothing is.
    EXPECT_TRUE(o->has_member("level[64].uid"));
    // The 0 stands for a path that reaches no slot. A stored 0 would look the same, and has_member
    // has just said true for this very path, so neither call proves that an index is in range.
    EXPECT_EQ(o->get_int("level[64].uid"), 0);
    // The fixture has 4 levels and 3 item drops, so level[4] and item_drop[3] are the first slots
    // not in use.
    EXPECT_TRUE(o->has_member("level[4].uid"));
    EXPECT_TRUE(o->has_member("gameplay.item_drop[3].entity_type"));
    EXPECT_TRUE(o->has_member("gameplay.item_drop[2].entity_type"));
    EXPECT_FALSE(o->has_member("gameplay.item_drop[3].no_such_member"));

    // Bound one level at a time.
    std::unique_ptr<da::Property> gameplay(o->bind_member("gameplay", 0));
    // bind_member hands over a property that the caller has to delete, hence the unique_ptr around
    // each one.
    ASSERT_NE(gameplay, nullptr);
    // The size is the count in use, the capacity the number of slots.
    EXPECT_EQ(gameplay->array_size("player_ability"), 3u);
    EXPECT_EQ(gameplay->array_capacity("player_ability"), 8u);
    std::unique_ptr<da::Property> ability(gameplay->bind_member("player_ability", 2));
    ASSERT_NE(ability, nullptr);
    Array<da::MemberInfo> members;
    // The order is part of the check, as names and kinds below are matched by index. The ASSERT on
    // 6 keeps the loop inside the list.
    ASSERT_EQ(ability->list_members(members), 6u);
    const char* const names[] = {"uid", "display_name", "min_level", "param", "unlock", "upgrade"};
    const u32 kinds[] = {da::kindName32, da::kindString64, da::kindInt, da::kindArray, da::kindStruct, da::kindArray};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_STREQ(members[i].name, names[i]);
        EXPECT_EQ(members[i].kind, kinds[i]);
    }
    EXPECT_STREQ(ability->get_name32("uid")->c_str(), "lance");
    EXPECT_EQ(ability->array_size("upgrade"), 1u);
    std::unique_ptr<da::Property> unlock(ability->bind_member("unlock", 0));
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->get_int("energy_cost"), 500);
    // Past the capacity there is no property; past the count one over the slot, whose writes
    // leave the count as it is.
    EXPECT_EQ(gameplay->bind_member("player_ability", 8), nullptr);
    std::unique_ptr<da::Property> unused(gameplay->bind_member("player_ability", 3));
    ASSERT_NE(unused, nullptr);
    EXPECT_TRUE(unused->has_member("uid"));
    EXPECT_TRUE(unused->set_int("min_level", 7));
    EXPECT_EQ(unused->get_int("min_level"), 7);
    EXPECT_EQ(gameplay->array_size("player_ability"), 3u);

    // After the defaults an inserted element holds its type's start values.
    auto fresh = defaulted_param();
    // The property reaches into the record, so the record has to outlive it. fresh is declared
    // first and therefore destroyed after it.
    std::unique_ptr<da::Property> visual(fresh->data_object()->bind_member("visual", 0));
    ASSERT_NE(visual, nullptr);
    // Unlike a write through a property bound past the count, inserting raises the count.
    ASSERT_TRUE(visual->insert_array_element("lighting", 0));
    ASSERT_EQ(fresh->visual.lighting.count(), 1u);
    drp::Lighting lighting;
    lighting.set_defaults();
    // The nested block must match a standalone record byte for byte after its own set_defaults.
    EXPECT_EQ(std::memcmp(&fresh->visual.lighting[0].param, &lighting, sizeof(lighting)), 0);
    EXPECT_STREQ(fresh->visual.lighting[0].ui_name.c_str(), "");
}

TEST_F(ParamTest, registration_keeps_the_first_type_of_a_shared_name)
{
    // Names earlier cases registered would come first or count as taken.
    const StartingFactoryTable starting_table;
    const u32 before = da::Serializable<>::factory_count();
    vesk::register_param_types();
    // 44 types under 42 names.
    EXPECT_EQ(da::Serializable<>::factory_count(), before + 42);
    // distance_bonus and level each name blocks in two places of the record, but a lookup by name
    // alone can give only one type. For level that is the one inside an ability's param, not the
    // array at the root. The order of registration decides it, so reordering the calls would
    // change the answer.
    EXPECT_EQ(da::Serializable<>::find_factory("distance_bonus"), &da::TypeOf<Param::DistanceBonus>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("level"), &da::TypeOf<Param::AbilityParam::Level>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("vesk_Param"), &da::TypeOf<Param>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("single"), &da::TypeOf<Param::Single>::create);
    EXPECT_EQ(da::Serializable<>::find_factory("blast"), &da::TypeOf<Param::Blast>::create);
    // Single and Burst must have descriptions of their own. The cast brings one side to da::Type
    // so that the two addresses can be compared.
    EXPECT_NE(&da::TypeOf<Param::Single>::get(), static_cast<const da::Type*>(&da::TypeOf<Param::Burst>::get()));
    // A repeated registration adds no entry, so the count stays the same.
    vesk::register_param_types();
    EXPECT_EQ(da::Serializable<>::factory_count(), before + 42);

    // A factory-made block reads zero, not its defaults.
    da::DataObject* made = da::TypeOf<Param::Hud>::create();
    ASSERT_NE(made, nullptr);
    auto* hud = static_cast<Param::Hud*>(made->instance());
    // set_defaults would have given 0xFF808080 here. Code that gets a block from a factory has to
    // call it if it wants the defaults.
    EXPECT_EQ(hud->target_color_default, 0u);
    EXPECT_EQ(hud->base_opacity, 0.0f);
    // The caller owns the block: it runs the destructor, then frees the memory with the alignment
    // of the type.
    hud->~Hud();
    ::operator delete(hud, std::align_val_t(alignof(Param::Hud)));
}

TEST_F(ParamTest, bad_input_is_cut_or_refused_with_a_warning)
{
    auto p = defaulted_param();
    // Each text is longer than its member can hold. The checks below find 251 of 300 characters
    // kept, 59 of 80 and 27 of 40.
    const std::string long_file(300, 'f');
    const std::string long_text(80, 't');
    const std::string long_name(40, 'n');
    // The load succeeds in spite of unknown names, values of the wrong kind and texts that are too
    // long. Each bad value is dealt with on its own and the rest of the block is still read.
    ASSERT_TRUE(vesk_load_text(*p, "vesk_Param\n{\n    no_such_member:n = 4\n    no_such_block\n    {\n    }\n"
                                   "    gameplay\n    {\n"
                                   "        level_up\n        {\n            level1_tnl:s = \"many\"\n        }\n"
                                   "        target_selection\n        {\n            range:s = \"far\"\n        }\n"
                                   "        difficulty_level\n        {\n            display_name:s = \"" +
                                       long_text +
                                       "\"\n        }\n"
                                       "        item_drop\n        {\n            entity_type:s = \"" +
                                       long_name +
                                       "\"\n        }\n"
                                       "    }\n"
                                       "    level\n    {\n        uid:s = \"12\"\n        cfg_file:s = \"" +
                                       long_file +
                                       "\"\n    }\n"
                                       "    ui\n    {\n        hud\n        {\n            target_color_default:n = 5\n"
                                       "        }\n    }\n"
                                       "}\n"));
    // A value of the wrong kind is skipped, and the member keeps the default it had before the
    // load.
    EXPECT_EQ(p->gameplay.level_up.level1_tnl, 1000);
    EXPECT_EQ(p->gameplay.target_selection.range, 300.0f);
    // A plain number is no color, so the 5 is not taken as one.
    EXPECT_EQ(p->ui.hud.target_color_default, 0xFF808080u);
    EXPECT_TRUE(logged('W', "\"level1_tnl\" takes int values, ignoring"));
    EXPECT_TRUE(logged('W', "\"range\" takes float values, ignoring"));
    EXPECT_TRUE(logged('W', "\"target_color_default\" takes color values, ignoring"));
    EXPECT_EQ(p->gameplay.difficulty_level[0].display_name.length(), 59u);
    EXPECT_EQ(std::strlen(p->gameplay.item_drop[0].entity_type.c_str()), 27u);
    EXPECT_TRUE(logged('W', "\"entity_type\""));
    // The quoted "12" is taken because its text reads as an int, while "many" above was refused.
    EXPECT_EQ(p->level[0].uid, 12);
    EXPECT_EQ(p->level[0].cfg_file.length(), 251u);

    // A file whose only block is another record's.
    auto score = std::make_unique<Param::ScoreCalc>();
    score->set_defaults();
    // Differs from the default of 10, so the 4 found at the end can only have come from the file.
    score->multiplier.max_value = 4;
    const std::string path = dir / "score.tc";
    ASSERT_TRUE(score->save_as_text(path.c_str()));
    // Taken after the load above, so the comparison shows that the refused file left this record
    // as it stood, not that it went back to the defaults.
    const std::string before = vesk_text_of(*p);
    forget();
    EXPECT_FALSE(p->load_from_file(path.c_str()));
    EXPECT_TRUE(logged('W', "there's no root-node named \"vesk_Param\" in \""));
    EXPECT_EQ(vesk_text_of(*p), before);
    auto back = std::make_unique<Param::ScoreCalc>();
    // The same file loads into the record it was saved from, so the refusal above was about the
    // name of the root block and not about a broken file.
    ASSERT_TRUE(back->load_from_file(path.c_str()));
    EXPECT_EQ(back->multiplier.max_value, 4);
}

} // namespace
} // namespace tarnel::test
