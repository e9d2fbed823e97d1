// The game's turret as the track stage spawns it: its prototype and its look-at motion from
// content/config, its rig, skin and four pose clips from the game's own package (on the null
// device). The look-at part drives the real motion tree: after the blends have settled the head
// bone stands where the two levels of pose blends put it for the part's heading and pitch, and a
// target to one side, above or below turns the barrel that way.
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnel::test {
namespace turret_look_test {

using quarn::LookAtPart;

class TurretLook : public MeshParts {
protected:
    void SetUp() override
    {
        saved = game::SaveEntitySystem();
        game::ProvideKeyframedMotionPartClass();
        MeshParts::SetUp();
        quarn::register_part_desc_types();
        quarn::RegisterPartClasses();
        ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
        rhi::register_texture3_class();
        viz3::MaterialSet::register_class();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        ASSERT_TRUE(rc::cache().load_package("Game.tp2")) << "the game's package in " TARNEL_BINARY_DIR;
        game::clear_motion_descs();
        game::KeyframedMotionPartClass::add_motion_descs_thunk(TARNEL_SOURCE_DIR "/content/config/motion/turret.tc");
        if (!game::HasPrototype("turret"))
            game::LoadEntityConfig(TARNEL_SOURCE_DIR "/content/config/entity/turret.tc");
        ASSERT_TRUE(game::HasPrototype("turret"));
    }
    void TearDown() override
    {
        for (game::Handle e : spawned)
            game::KillEntity(e);
        spawned.clear();
        game::UpdateEntities(0.0f);
        game::KeyframedMotionPartClass::instance().collect_zombies();
        game::clear_motion_descs();
        rc::cache().unload_package("Game.tp2");
        viz3::MaterialSet::unregister_class();
        rhi::unregister_texture3_class();
        ani2::AnimationModule::instance().uninitialize();
        MeshParts::TearDown();
        game::RestoreEntitySystem(saved);
    }
    game::EntitySystemSnapshot* saved = nullptr;
};

// A quaternion (x, y, z, w) and what the blends do with two: the normalised linear blend.
struct Quat {
    f32 x, y, z, w;
};
Quat axis_angle(f32 ax, f32 ay, f32 az, f32 degrees)
{
    const f32 half = 0.5f * Mathf::deg_to_rad(degrees), s = std::sin(half);
    return {ax * s, ay * s, az * s, std::cos(half)};
}
Quat product(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Quat nlerp(const Quat& a, const Quat& b, f32 t)
{
    const Quat q = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const f32 n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// The head's pose in a clip: turned yaw degrees about y, the barrel (its y axis, ahead at rest)
// lifted to pitch degrees.
Quat pose(f32 yaw, f32 pitch)
{
    return product(axis_angle(0, 1, 0, yaw), axis_angle(1, 0, 0, 90.0f - pitch));
}

// The barrel's direction in the turret's model space for heading and pitch blends h and p: each
// level of the tree blends its two poses, 60 degrees to either side and 30 down or 45 up.
Vector3 expected_barrel(f32 h, f32 p)
{
    const Quat down = nlerp(pose(-60, -30), pose(60, -30), h), up = nlerp(pose(-60, 45), pose(60, 45), h);
    const Quat q = nlerp(down, up, p);
    // The rotated y axis.
    return Vector3(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
                   2.0f * (q.y * q.z + q.w * q.x));
}

TEST_F(TurretLook, the_look_at_turns_the_head_through_the_turrets_pose_blends)
{
    struct Case {
        const char* name;
        Vector3 target;
        int side;  // the barrel's x: -1, 0 or 1
        int level; // its y: -1, 0 or 1
    };
    const Case cases[] = {
        {"ahead at the eye", Vector3(0, 1.2f, 20), 0, 0}, {"ahead to +x", Vector3(10, 1.2f, 20), 1, 0},
        {"ahead to -x", Vector3(-10, 1.2f, 20), -1, 0},   {"above to -x", Vector3(-5, 6, 12), -1, 1},
        {"below ahead", Vector3(0, -2, 15), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const game::Handle e = spawn("turret");
        ASSERT_NE(e, game::InvalidHandle);
        game::Handle look = game::InvalidHandle;
        game::FindPartByClass(&look, e, ShortName(LookAtPart::ClassName));
        LookAtPart* rec = quarn::LookAtPartClass::resolve(look);
        ASSERT_NE(rec, nullptr);
        viz3::SkeletalMeshNode* mesh = skm(e, "body");
        ASSERT_NE(mesh, nullptr);
        viz3::MeshSkeletonObject* skeleton = mesh->skeleton();
        ASSERT_NE(skeleton, nullptr);
        const i32 head = mesh->bone_index("head");
        ASSERT_GE(head, 0);
        game::UpdateEntities(0.0f);
        LookAtPart::look_at(look, c.target.x, c.target.y, c.target.z);
        // Two seconds at the fixed step: the blends settle on their targets.
        for (int i = 0; i < 128; ++i)
            game::UpdateEntities(1.0f / 64.0f);
        const f32 h = rec->_heading.current, p = rec->_pitch.current;
        EXPECT_NEAR(h, rec->_heading.target, 1e-4f);
        EXPECT_NEAR(p, rec->_pitch.target, 1e-4f);
        const Matrix4 model = skeleton->full_part_xform(u32(head));
        const Vector3 barrel = Vector3::normalized_copy(model.get_axis_y());
        const Vector3 want = expected_barrel(h, p);
        EXPECT_NEAR(barrel.x, want.x, 2e-3f);
        EXPECT_NEAR(barrel.y, want.y, 2e-3f);
        EXPECT_NEAR(barrel.z, want.z, 2e-3f);
        // The head sits on the post, 1.2 up, whatever it looks at.
        EXPECT_NEAR(model.get_translation().y, 1.2f, 1e-3f);
        EXPECT_GT(barrel.z, 0.3f) << "the barrel turned away from ahead";
        EXPECT_EQ(c.side, barrel.x > 0.1f ? 1 : (barrel.x < -0.1f ? -1 : 0)) << barrel.x;
        EXPECT_EQ(c.level, barrel.y > 0.1f ? 1 : (barrel.y < -0.1f ? -1 : 0)) << barrel.y;
        game::KillEntity(e);
        spawned.clear();
        game::UpdateEntities(0.0f);
    }
}

} // namespace turret_look_test
} // namespace tarnel::test
