// Property sets and events: capacity, types, cut texts with whole-text hashes, neutral values.
#include "Engine/Game/g_PropSet.h"
#include "g_PartTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::test {
namespace {

using core::hash_string;

class PropSet : public PartTest {};

TEST_F(PropSet, refuses_a_sixteenth_name_and_keeps_the_fifteen)
{
    game::PropSet set;
    std::string names[16];
    // Names p0 to p14 fill the set; the last pass, with i = 15, is the one refused.
    for (int i = 0; i < 16; ++i) {
        names[i] = "p" + std::to_string(i);
        set.set_int(hash_string(names[i].c_str()), names[i].c_str(), i);
    }
    EXPECT_EQ(set.count(), 15u);
    EXPECT_FALSE(set.has(hash_string("p15")));
    // An ASSERT rather than an EXPECT, because the next line indexes the first error line and
    // needs it to exist. The message is matched literally, so its wording must change in both
    // places together.
    ASSERT_EQ(count('E', "cant add't more than 15 props, ignoring \"p15\"\n"), 1);
    EXPECT_EQ(RecordingOutput::of_level('E')[0].channel, "game.PropSet");
    // A full set still accepts a name it already holds: p3 turns from the integer 3 into the float
    // 2.5 and the count stays 15.
    set.set_float(hash_string("p3"), "p3", 2.5f);
    EXPECT_EQ(set.get_float(hash_string("p3")), 2.5f);
    EXPECT_EQ(set.count(), 15u);
}

TEST_F(PropSet, a_name_set_again_keeps_one_record_of_the_new_type)
{
    game::PropSet set;
    const u32 speed = hash_string("speed");
    // The setters return the set, so calls can be chained; the second one overwrites the float
    // record in place.
    set.set_float(speed, "speed", 1.5f).set_int(speed, "speed", 3);
    ASSERT_EQ(set.count(), 1u);
    EXPECT_EQ(set.prop(0)->type, u32(game::propInt));
    EXPECT_EQ(set.get_int(speed), 3);
    // Checked before the mismatched read below, so the assertion found afterwards can only come
    // from that read.
    EXPECT_TRUE(asserts.expressions.empty());
    // No conversion: the float getter reports and reads the integer's bits.
    set.get_float(speed);
    EXPECT_TRUE(asserts.saw("prop->type == propFloat"));
}

TEST_F(PropSet, cuts_long_names_and_strings_but_hashes_them_whole)
{
    game::PropSet set;
    // The name keeps 15 of its 20 characters and the value 33 of its 40, while both hashes cover
    // the whole text.
    const char* name = "a_rather_long_name_x"; // 20 characters
    const std::string value(40, 'v');
    set.set_string(hash_string(name), name, value.c_str());
    const game::Prop* p = set.find(hash_string(name));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name_text, "a_rather_long_n");
    EXPECT_EQ(p->s.hash, hash_string(value.c_str()));
    EXPECT_EQ(std::string(set.get_string(hash_string(name))), std::string(33, 'v'));
    // The stored text is no key: hashing the cut name finds nothing, so callers must hash the full
    // one.
    EXPECT_FALSE(set.has(hash_string("a_rather_long_n")));
}

TEST_F(PropSet, absent_names_answer_neutral_values_without_a_report)
{
    const game::PropSet set;
    const u32 none = hash_string("none");
    EXPECT_EQ(set.get_float(none), 0.0f);
    EXPECT_EQ(set.get_int(none), 0);
    EXPECT_EQ(set.get_vector3(none), Vector3(0, 0, 0));
    // An absent string answers null, not an empty text, so callers have to check before reading
    // it.
    EXPECT_EQ(set.get_string(none), nullptr);
    EXPECT_EQ(set.get_handle(none), 0u);
    EXPECT_EQ(set.get_userdata(none), nullptr);
    // Absence is an ordinary answer; only reading a present record as the wrong type raises an
    // assertion.
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(PropSet, lists_names_and_types_in_record_order)
{
    game::PropSet set;
    Array<u32> names, types;
    EXPECT_EQ(set.list(names, types), 0u);
    EXPECT_EQ(names.count(), 0u);
    int anchor = 0;
    // Records keep the order in which names were first set: at, me, f, s. The checks below index
    // both arrays by that order, with names[i] and types[i] describing the same record.
    set.set_vector3(hash_string("at"), "at", 1, 2, 3).set_userdata(hash_string("me"), "me", &anchor);
    // The by_name setters take no hash and work it out from the text, so names[2] must equal
    // hash_string("f").
    set.set_float_by_name("f", 1.0f).set_string_by_name("s", "text");
    ASSERT_EQ(set.list(names, types), 4u);
    EXPECT_EQ(names[0], hash_string("at"));
    EXPECT_EQ(types[1], u32(game::propUserData));
    EXPECT_EQ(names[2], hash_string("f"));
    EXPECT_EQ(types[3], u32(game::propString));
    EXPECT_EQ(set.get_vector3(hash_string("at")), Vector3(1, 2, 3));
    // The pointer comes back as the same address that was stored.
    EXPECT_EQ(set.get_userdata(hash_string("me")), &anchor);
}

TEST_F(PropSet, an_event_of_a_null_name_has_id_zero_and_of_the_empty_name_not)
{
    // The cast selects the const char* constructor for a null name.
    EXPECT_EQ(game::Event(static_cast<const char*>(nullptr)).id.id(), 0u);
    EXPECT_NE(game::Event("").id.id(), 0u);
    EXPECT_EQ(game::Event().id.id(), hash_string(""));
    game::Event hit("quarn.PlayerHitWall");
    hit.add_object_prop(hash_string("entity"), "entity", 0x01000005u)
        .add_vector3_prop(hash_string("at"), "at", Vector3(1, 0, 0));
    // The copy must carry both the id and the two properties, which are read from it and not from
    // hit.
    const game::Event copy = hit;
    EXPECT_EQ(copy.id.id(), hash_string("quarn.PlayerHitWall"));
    EXPECT_EQ(copy.get_handle(hash_string("entity")), 0x01000005u);
    EXPECT_EQ(copy.count(), 2u);
}

} // namespace
} // namespace tarnel::test
