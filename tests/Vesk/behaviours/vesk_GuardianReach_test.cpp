// The guardian's fight, seeded many times over at the behaviour level: the guardian's own
// behaviour gives its orders and the real Movement part flies them (the descent, the bursts that
// follow the player's height, the lurks, the volleys); a scripted mount that can only slide within
// its corridor, 20 to either side of the track's line, at 10 a second (the flight's sideways speed
// at its turn limit), lines up with the guardian and hits it once a second while it is within 2
// of its line (the guardian's hit radius; the shots' flight, the misses and the heat gauge's
// holds take the rest of the gun's five shots a second), 20 hits a kill (the guardian's hit
// points). The mount reaches the guardian only in its place ahead: within the fight's range in
// front of it and within the aim's height of its line.
#include "Vesk/parts/vesk_EnemyPartsTestSupport.h"

#include "Core/math/Math.h"
#include "Core/math/Random.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Vesk/behaviours/vesk_BehaviourGuardian.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tarnel::test {
namespace guardian_reach_test {

constexpr f32 Step = 1.0f / 64.0f;
constexpr f32 CorridorHalf = 20.0f; // the fight tile's corridor about the track's line
constexpr f32 MountSlide = 10.0f;
constexpr f32 HitRadius = 2.0f;
constexpr f32 HitInterval = 1.0f;
constexpr int KillHits = 20;
constexpr f32 FightLimit = 90.0f; // no fight may last longer
constexpr f32 MaxBeyond = 1.0f;   // nor keep the guardian out of the mount's reach longer at a time
constexpr f32 MountHeight = 40.0f;
constexpr f32 MountBehind = 35.0f; // how far before the guardian's spot the mount flies
constexpr f32 ReachAhead = 36.0f;  // the fight's range, 1.2 times the behaviours' 30
constexpr f32 ReachHeight = 20.0f; // the aim's lock-on, above or below the mount's line at that range

struct Fight {
    f32 seconds = -1.0f;    // from the guardian's arrival to its kill; -1: not killed within the limit
    f32 longest_beyond = 0; // the longest time at once the guardian was outside the mount's reach
};

// Whether the mount can reach the guardian at g from z, sideways aside: ahead within the fight's
// range, and within the aim's height.
bool ahead_within_reach(const Vector3& g, f32 mount_z)
{
    const f32 ahead = g.z - mount_z;
    return ahead > 0.0f && ahead <= ReachAhead && Mathf::abs(g.y - MountHeight) <= ReachHeight;
}

class GuardianReach : public EnemyPartTest {
protected:
    void SetUp() override
    {
        game::ProvideFrameworkPartClasses();
        EnemyPartTest::SetUp();
        game_fake("quarn.Health", 203);
        vesk::BehaviourRegistry::register_all();
        _saved = vesk::behaviour_ops();
        vesk::BehaviourOps& o = vesk::behaviour_ops();
        o.path_height_at = [](const Vector3&) { return 0.0f; };
        o.world_limit_at = [](const Vector3&, f32 out_x[2]) {
            out_x[0] = -CorridorHalf;
            out_x[1] = CorridorHalf;
            return true;
        };
        // Weapons of the fake class: the fight is the mount's shots, not the guardian's.
        o.find_weapon_prototype = [](u32) { return 0; };
        vesk::Behaviours::set_range(30.0f);
        vesk::Behaviours::set_active();
        ASSERT_EQ(define("entity { type:s = \"reach-guardian\" part { type:s = \"vesk.Movement\" } "
                         "part { type:s = \"quarn.Health\" } part { type:s = \"Behaviour\" "
                         "class_id:s = \"vesk.Guardian\" } }"),
                  1);
    }
    void TearDown() override
    {
        vesk::behaviour_ops() = _saved;
        EnemyPartTest::TearDown();
    }

    // One fight: the guardian's spot on the track's line or beside it, the mount coming from
    // somewhere in its corridor 35 before the guardian (within its 1.2 fight ranges), at its
    // height.
    Fight fight(u32 seed)
    {
        Random r;
        r.seed(seed);
        const Vector3 home(r.range(-5.0f, 5.0f), MountHeight, 300.0f);
        const f32 mount_z = home.z - MountBehind;
        f32 mount_x = r.range(-CorridorHalf, CorridorHalf);
        const Handle g = spawn("reach-guardian", Matrix4::make_translation(home.x, home.y, home.z));
        const vesk::Guardian* b = nullptr;
        Fight f;
        f32 fought = 0.0f, in_line = 0.0f, beyond = 0.0f;
        for (int i = 0; i < int((FightLimit + 10.0f) / Step); ++i) {
            vesk::Behaviours::set_player_state(Matrix4::make_translation(mount_x, MountHeight, mount_z),
                                               Vector3(0.0f, 0.0f, 0.0f));
            game::UpdateEntities(Step);
            if (b == nullptr)
                b = behaviour(g);
            if (b == nullptr || !b->_appeared)
                continue;
            fought += Step;
            const Vector3 at = position(g);
            const f32 x = at.x;
            const bool reached = x >= -CorridorHalf && x <= CorridorHalf && ahead_within_reach(at, mount_z);
            beyond = reached ? 0.0f : beyond + Step;
            f.longest_beyond = Mathf::max(f.longest_beyond, beyond);
            mount_x += Mathf::clamp(x - mount_x, -MountSlide * Step, MountSlide * Step);
            mount_x = Mathf::clamp(mount_x, -CorridorHalf, CorridorHalf);
            if (reached && Mathf::abs(x - mount_x) < HitRadius)
                in_line += Step;
            if (in_line >= f32(KillHits) * HitInterval) {
                f.seconds = fought;
                break;
            }
            if (fought > FightLimit)
                break;
        }
        game::KillEntity(g);
        game::UpdateEntities(0.0f);
        return f;
    }
    static const vesk::Guardian* behaviour(Handle entity)
    {
        const Handle part = part_of(entity, "Behaviour");
        const game::BehaviourPart* p = game::BehaviourPool::get(part);
        return p != nullptr ? dynamic_cast<const vesk::Guardian*>(p->behaviour) : nullptr;
    }

private:
    vesk::BehaviourOps _saved;
};

} // namespace guardian_reach_test

using guardian_reach_test::GuardianReach;

// 500 seeded fights: the guardian never stays outside the mount's reach (its corridor sideways,
// its range ahead, its aim's height) longer than 1 s at a time, and every fight ends in its kill
// within 90 s of its arrival. When each lurk was centred on
// wherever the guardian stood, its sideways place wandered from lurk to lurk until it hung beyond
// the mount's reach, and such a fight went on for ever. Prints the fights' spread.
TEST_F(GuardianReach, every_fight_stays_within_the_mounts_reach_and_ends)
{
    std::vector<f32> seconds;
    f32 longest_beyond = 0.0f;
    int unended = 0;
    for (u32 seed = 1; seed <= 500; ++seed) {
        const guardian_reach_test::Fight f = fight(seed);
        longest_beyond = Mathf::max(longest_beyond, f.longest_beyond);
        EXPECT_LE(f.longest_beyond, guardian_reach_test::MaxBeyond) << "seed " << seed;
        if (f.seconds < 0.0f)
            ++unended;
        else
            seconds.push_back(f.seconds);
    }
    EXPECT_EQ(unended, 0);
    ASSERT_FALSE(seconds.empty());
    std::sort(seconds.begin(), seconds.end());
    std::printf("guardian fights: %zu ended, %d not within %.0f s; %.1f s shortest, %.1f median, %.1f 90th, "
                "%.1f longest; the guardian at most %.2f s beyond the mount's reach\n",
                seconds.size(), unended, double(guardian_reach_test::FightLimit), double(seconds.front()),
                double(seconds[seconds.size() / 2]), double(seconds[seconds.size() * 9 / 10]), double(seconds.back()),
                double(longest_beyond));
    EXPECT_LE(seconds.back(), guardian_reach_test::FightLimit);
}

} // namespace tarnel::test
