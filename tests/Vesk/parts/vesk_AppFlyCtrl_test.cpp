// The player's input settings reach the flight control of every "HumanControlled" mount; an
// entity with the tag but without the part is skipped.
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include "Engine/Game/g_Entity.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/save/vesk_Common.h"

#include <gtest/gtest.h>

using namespace tarnel;

namespace {

class AppFlyCtrlTest : public test::FlyCtrlTest {};

TEST_F(AppFlyCtrlTest, input_settings_reach_the_flight_control_of_human_controlled_entities)
{
    game::RegisterEntityTag("HumanControlled");
    const u32 human = game::ParseEntityTags("HumanControlled");
    ASSERT_NE(human, 0u);
    const game::Handle player = mount();
    const game::Handle fly_part = fly;
    game::AddEntityTags(player, human);
    // Tagged too, but without a flight control.
    ASSERT_EQ(define("entity { type:s = \"tagged-crate\" part { type:s = \"Mesh\" id:s = \"mesh\" } }"), 1);
    const game::Handle crate = spawn("tagged-crate");
    ASSERT_NE(crate, game::InvalidHandle);
    game::AddEntityTags(crate, human);
    // An untagged mount keeps its own values.
    const game::Handle other = mount();
    const game::Handle other_fly = fly;
    (void)other;

    vesk::Common::reset_state();
    vesk::Settings& s = vesk::Common::settings();
    s.defaults();
    s.input.invert_y_axis = true;
    s.input.swap_sticks = true;
    s.input.mouse_sensitivity = 0.8f;
    vesk::App app;
    vesk::DevConfig dev;
    dev.present = true;
    dev.ignore_display_settings = true; // no window here
    app.apply_dev_config(dev);
    app.apply_settings(false);

    const vesk::FlyCtrlPart& p = *vesk::FlyCtrlPool::get(fly_part);
    EXPECT_TRUE(p._invert_vertical);
    EXPECT_TRUE(p._swap_sticks);
    EXPECT_FLOAT_EQ(p._mouse_sensitivity, 0.8f);
    const vesk::FlyCtrlPart& q = *vesk::FlyCtrlPool::get(other_fly);
    EXPECT_FALSE(q._invert_vertical);
    EXPECT_FALSE(q._swap_sticks);
    EXPECT_FLOAT_EQ(q._mouse_sensitivity, 0.5f);
}

} // namespace
