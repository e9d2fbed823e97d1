// Trigger sets through their writer: the dump of shapes, actions, flags and variables, and unload.
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "l3d_TestSupport.h"

namespace tarnel::test {
namespace {

using l3d::TriggerSet;
using l3d::TriggerSource;

class TriggerSetTest : public L3dTest {
protected:
    // Typing the parameter as a pointer lets a test pass nullptr for an empty set. The version can
    // be overridden to make a record that the reader refuses.
    static std::vector<u8> of(const TriggerSource* t, u32 n, u8 version = TriggerSet::DataVersion)
    {
        return record_of<TriggerSet>(version, t, n);
    }
};

TEST_F(TriggerSetTest, zero_triggers_dump_only_the_header)
{
    TriggerSet set("none");
    ASSERT_TRUE(load(set, of(nullptr, 0)));
    EXPECT_EQ(set.count(), 0u);
    // Comparing the full text also shows that nothing is printed after the header.
    EXPECT_EQ(dump_of(set), "none  \n0 trigger(s) :\n");
}

TEST_F(TriggerSetTest, dump_names_shapes_actions_flags_and_variables)
{
    // The integer -2 is stored as 0xFFFFFFFE, and the dump must bring the sign back.
    TriggerSource::Var vars[3] = {
        {"label", l3d::VarString, 0, "door"}, {"open", l3d::VarBool, 0, nullptr}, {"n", l3d::VarInt, u32(-2), nullptr}};
    TriggerSource t;
    t.name = "gate";
    // Shape 2 has no name and prints as <unknown>, whereas leave action 12 below prints as an
    // empty name.
    t.shape = 2;
    t.enter_action = 9;
    t.enter_text = "on_enter";
    // The dump shows this number twice, as signed decimal -1 and as hex FFFFFFFF.
    t.enter_int = -1;
    t.leave_action = 12;
    t.flags = 0x7; // both flags and a bit without meaning
    t.actor_tags = 0x10;
    t.vars = vars;
    t.var_count = 3;
    TriggerSet set("tile");
    ASSERT_TRUE(load(set, of(&t, 1)));
    ASSERT_EQ(set.count(), 1u);
    EXPECT_TRUE(set.trigger(0).auto_reactivate());
    EXPECT_STREQ(set.trigger(0).var_string(0), "door");
    // The text is compared whole, so any change to spacing, order or number format in the dump has
    // to be made here too. The leave action was given no text or number and still prints its
    // parameter line, as "" and 0.
    EXPECT_EQ(dump_of(set), "tile  \n1 trigger(s) :\n"
                            "  [0] \"gate\" \n"
                            "  position     : {0.000 0.000 0.000}\n"
                            "  scale        : {1.000 1.000 1.000}\n"
                            "  orientation  : {0.000 0.000 0.000 1.000}\n"
                            "  shape        : <unknown>\n"
                            "  enter-action : Script\n"
                            "    param      : \"on_enter\" (-1 FFFFFFFF)\n"
                            "  leave-action : \n"
                            "    param      : \"\" (0 00000000)\n"
                            "  flags\n"
                            "    auto-reactivate   : yes\n"
                            "    activate-on-spawn : yes\n"
                            "  actor-tags (00000010)\n"
                            "  vars (3)\n"
                            "    \"label\" = \"door\" (string)\n"
                            "    \"open\" = false (bool)\n"
                            "    \"n\" = -2 (int)\n");
    // With three variables, index 3 is the first invalid one: the call answers 0 and records an
    // assertion.
    EXPECT_EQ(set.trigger(0).var_int(3), 0);
    EXPECT_TRUE(asserts.saw("var_i < _var_count"));
}

TEST_F(TriggerSetTest, unload_empties_the_set)
{
    TriggerSource t[2];
    t[0].name = "a";
    t[1].name = "b";
    TriggerSet set("tile");
    ASSERT_TRUE(load(set, of(t, 2)));
    EXPECT_EQ(set.count(), 2u);
    EXPECT_TRUE(set.unload());
    EXPECT_EQ(set.count(), 0u);
    // Unloading has to drop the name table along with the triggers.
    EXPECT_EQ(set.name_count(), 0u);
}

TEST_F(TriggerSetTest, another_version_is_refused)
{
    TriggerSet set("old");
    // The set is empty, so only the version 4 can cause the refusal.
    EXPECT_FALSE(load(set, of(nullptr, 0, 4)));
    EXPECT_EQ(count('E', "version mismatch in \"old\": need 5, got 4; package must be rebuilt"), 1);
}

} // namespace
} // namespace tarnel::test
