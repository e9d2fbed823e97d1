// The test stage's stand-in for the mission: the player it flies at the console's speed, the
// view it shares, and the console commands with their bad words.
#include "Core/script/script_Environment.h"
#include "Core/shell/g_Console.h"
#include "Vesk/behaviours/vesk_BehaviourMine.h"
#include "Vesk/behaviours/vesk_BehaviourStandIn.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

class StandIn : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        ASSERT_TRUE(ScriptEnv::instance().initialize(nullptr));
        ASSERT_TRUE(vesk::BehaviourStandIn::register_commands());
        stand_in.set_up(Vector3(1, 2, 3));
        forget();
    }
    void TearDown() override
    {
        stand_in.tear_down();
        ScriptEnv::instance().uninitialize();
        BehaviourTest::TearDown();
    }
    // A line with bad words still returns true; the refusal shows only as a warning in the log, so
    // the tests check both.
    static bool run(const char* line) { return app::console().run_command(line); }
    vesk::BehaviourStandIn stand_in;
};

TEST_F(StandIn, the_player_flies_at_the_commanded_speed_and_the_view_is_shared)
{
    // The position is shared by set_up itself, before any update.
    EXPECT_EQ(Behaviours::player_position(), Vector3(1, 2, 3));
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    stand_in.update(Dt, axes, frustum);
    EXPECT_EQ(Behaviours::player_position(), Vector3(1, 2, 3)); // 0 at start: the player stays
    EXPECT_TRUE(run("g-player-speed 32"));
    for (int i = 0; i < 64; ++i)
        stand_in.update(Dt, axes, frustum);
    // 64 steps of 1/64 s at 32 units a second add exactly 32 to z, so equality can be tested
    // without a tolerance.
    EXPECT_EQ(Behaviours::player_position(), Vector3(1, 2, 35));
    EXPECT_EQ(Behaviours::player_vector(), Vector3(0, 0, 32));
    EXPECT_EQ(Behaviours::camera_axis(2), Vector3(0, 0, 1));

    forget();
    EXPECT_TRUE(run("g-player-speed fast"));
    EXPECT_TRUE(logged('W', "usage: g-player-speed <units/s>"));
    // A word that is not a number leaves the speed as it was and does not reset it to 0.
    EXPECT_EQ(stand_in.speed, 32.0f);
}

TEST_F(StandIn, key_word_token_mode_and_behaviour_commands)
{
    EXPECT_TRUE(run("g-key-word \"SKY\""));
    EXPECT_STREQ(Behaviours::key_word(), "SKY");
    EXPECT_TRUE(run("g-token-mode 2"));
    EXPECT_EQ(Behaviours::token_mode(), Behaviours::TokenMode::ToShoot);
    forget();
    EXPECT_TRUE(run("g-token-mode 3"));
    EXPECT_TRUE(logged('W', "usage: g-token-mode <0|1|2>"));
    EXPECT_EQ(Behaviours::token_mode(), Behaviours::TokenMode::ToShoot);
    // The native itself refuses a mode past the three, called from a script without the alias.
    forget();
    // The expression itself runs, hence true; the native reports the bad mode in the log and keeps
    // the old one.
    EXPECT_TRUE(ScriptEnv::instance().exec_expression("BhvTokenMode(7)", "test", 0));
    EXPECT_TRUE(logged('W', "token mode 7 is not 0, 1 or 2"));
    EXPECT_EQ(Behaviours::token_mode(), Behaviours::TokenMode::ToShoot);
    EXPECT_TRUE(run("g-key-word"));
    EXPECT_TRUE(logged('W', "usage: g-key-word"));

    // "die" reaches every live mine of the type and no other entity.
    const std::string mine = behaviour_type("vesk.Mine", "part { type:s = \"VisualFX\" } var { mine_height:n = 0 }");
    // The same body as the type before, but type() gives it another number, so the two differ in
    // name alone.
    const std::string other = behaviour_type("vesk.Mine", "part { type:s = \"VisualFX\" } var { mine_height:n = 0 }");
    player = Vector3(0, 500, 0);
    const Handle a = spawn(mine.c_str()), b = spawn(mine.c_str()), c = spawn(other.c_str());
    // The return value is the number of entities reached: a and b, but not c.
    EXPECT_EQ(vesk::BehaviourStandIn::send_to_type(mine.c_str(), "die"), 2u);
    EXPECT_EQ(part_of(a, "VisualFX"), game::InvalidHandle);
    EXPECT_EQ(part_of(b, "VisualFX"), game::InvalidHandle);
    EXPECT_NE(part_of(c, "VisualFX"), game::InvalidHandle);
    EXPECT_TRUE(run(("g-bhv \"" + other + "\" \"die\"").c_str()));
    EXPECT_EQ(part_of(c, "VisualFX"), game::InvalidHandle);
    forget();
    EXPECT_TRUE(run("g-bhv \"rock-1\""));
    EXPECT_TRUE(logged('W', "usage: g-bhv"));
    EXPECT_EQ(vesk::BehaviourStandIn::send_to_type("no-such-type", "die"), 0u);

    // A type or command longer than 31 characters is cut there, with a warning naming the word.
    const Handle d = spawn(other.c_str());
    forget();
    EXPECT_TRUE(run(("g-bhv \"" + other + "\" \"die-and-then-some-more-words-beyond\"").c_str()));
    EXPECT_TRUE(logged('W', "g-bhv: \"die-and-then-some-more-words-beyond\" is longer than 31 characters, cut to "
                            "\"die-and-then-some-more-words-be\""));
    EXPECT_NE(part_of(d, "VisualFX"), game::InvalidHandle); // the cut command is not "die"
    forget();
    // Adds between 33 and 40 letters whatever the length of the name, so the result is over 31
    // characters however many types the process has defined.
    const std::string long_type = other + std::string(40 - other.size() % 8, 'x');
    EXPECT_TRUE(run(("g-bhv \"" + long_type + "\" \"die\"").c_str()));
    EXPECT_TRUE(logged('W', "is longer than 31 characters, cut to \"" + long_type.substr(0, 31) + "\""));
    forget();
    EXPECT_TRUE(run(("g-bhv \"" + other + "\" \"die\"").c_str()));
    // Words that fit are taken whole and without a warning, and the same mine that ignored the cut
    // command now obeys.
    EXPECT_TRUE(texts('W').empty());
    EXPECT_EQ(part_of(d, "VisualFX"), game::InvalidHandle);
}

} // namespace
} // namespace tarnel::test
