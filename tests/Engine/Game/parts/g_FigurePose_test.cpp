// The game's figure as the test stage spawns it: its prototype and its motion from content/config,
// the figure's rig and the looped clip "tube-sway" from the game's own package (on the null
// device). The KeyframedMotion part must drive the SkeletalMesh part: after each stretch of
// updates every bone and the skinning palette stand where the clip puts them at that time, and
// the skin stands on the entity's origin rather than hanging from it.
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Game/parts/g_MeshPartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tarnel::test {
namespace figure_pose_test {

// The clip's keys, linear in angle between them (each key pair turns about one fixed axis): the
// base turns about y through 0, 0.2, 0, -0.2, 0 rad at 0, 0.5, 1, 1.5, 2 s; the mid and tip bones,
// each one unit up their parent's y, about z through 0.4, 0, -0.4, 0, 0.4 rad. It loops after 2 s.
f32 clip_key(const f32 (&keys)[5], f32 t)
{
    t = std::fmod(t, 2.0f);
    const u32 k = std::min(3u, u32(t / 0.5f));
    const f32 f = (t - 0.5f * f32(k)) / 0.5f;
    return keys[k] + (keys[k + 1] - keys[k]) * f;
}

// Bone b's local transform in the clip at time t (base, mid, tip).
Matrix4 clip_local(u32 b, f32 t)
{
    static const f32 base_yaw[5] = {0.0f, 0.2f, 0.0f, -0.2f, 0.0f};
    static const f32 bend[5] = {0.4f, 0.0f, -0.4f, 0.0f, 0.4f};
    if (b == 0)
        return Matrix4::rotation_y(clip_key(base_yaw, t));
    return Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(clip_key(bend, t)));
}

::testing::AssertionResult near_xform(const Matrix4& got, const Matrix4& want, f32 tol = 2e-3f)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(got.m[i] - want.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " vs " << want.m[i];
    return ::testing::AssertionSuccess();
}

class FigurePose : public MeshParts {
protected:
    void SetUp() override
    {
        game::ProvideKeyframedMotionPartClass();
        MeshParts::SetUp();
        ASSERT_TRUE(ani2::AnimationModule::instance().initialize(nullptr));
        rhi::register_texture3_class();
        viz3::MaterialSet::register_class();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        ASSERT_TRUE(rc::cache().load_package("Game.tp2")) << "the game's package in " TARNEL_BINARY_DIR;
        game::clear_motion_descs();
        game::KeyframedMotionPartClass::add_motion_descs_thunk(TARNEL_SOURCE_DIR "/content/config/motion/figure.tc");
        if (!game::HasPrototype("figure"))
            game::LoadEntityConfig(TARNEL_SOURCE_DIR "/content/config/entity/figure.tc");
        ASSERT_TRUE(game::HasPrototype("figure"));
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
    }
};

TEST_F(FigurePose, the_motion_moves_every_bone_and_the_skinning_palette_along_the_clip)
{
    const Matrix4 spawned_at = Matrix4::make_translation(-4.6f, 0.0f, -2.2f);
    const game::Handle e = spawn("figure", spawned_at);
    ASSERT_NE(e, game::InvalidHandle);
    viz3::SkeletalMeshNode* mesh = skm(e, "body");
    ASSERT_NE(mesh, nullptr);
    viz3::MeshSkeletonObject* skeleton = mesh->skeleton();
    ASSERT_NE(skeleton, nullptr);
    // The tube's three bones, then the motive bone the part keeps the mesh in motive mode about:
    // the skeleton's last, a root at the foot that the clip has no node for.
    ASSERT_EQ(skeleton->part_count(), 4u);
    const i32 bones[3] = {mesh->bone_index("base"), mesh->bone_index("mid"), mesh->bone_index("tip")};
    for (i32 b : bones)
        ASSERT_GE(b, 0);
    const i32 motive_bone = mesh->bone_index("motive");
    ASSERT_EQ(motive_bone, 3);
    ASSERT_EQ(skeleton->motive_part(), motive_bone);
    ASSERT_EQ(skeleton->bone_parent(u32(motive_bone)), -1);
    // Where the tube's foot is bound: the base's rest origin in model space.
    const Vector3 foot_bound = skeleton->rest_xform(u32(bones[0])).get_translation();

    // The first update binds the motion and starts the clip at its beginning; no time passes.
    game::UpdateEntities(0.0f);
    // Steps of 1/20 s up to each time, past the loop at 2 s to its second quarter.
    const f32 step = 0.05f;
    f32 now = 0.0f;
    for (f32 at : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 1.75f, 2.25f}) {
        SCOPED_TRACE(at);
        while (now + step * 0.5f < at) {
            game::UpdateEntities(step);
            now += step;
        }
        // The sway moves no root: the figure stays where it was spawned.
        Matrix4 placed;
        game::GetEntityXform(&placed, e);
        EXPECT_TRUE(near_xform(placed, spawned_at));
        Matrix4 model[3];
        for (u32 k = 0; k < 3; ++k) {
            const u32 b = u32(bones[k]);
            const Matrix4 local = clip_local(k, at);
            model[k] = k == 0 ? local : Matrix4::multiplied(model[k - 1], local);
            EXPECT_TRUE(near_xform(skeleton->local_part_xform(b), local)) << "local of bone " << k;
            EXPECT_TRUE(near_xform(skeleton->full_part_xform(b), model[k])) << "model of bone " << k;
        }
        // The motive bone keeps its rest at the root whatever the clip does.
        EXPECT_TRUE(near_xform(skeleton->full_part_xform(u32(motive_bone)), Matrix4()));
        // The palette the node hands its instances when a pose is set. In motive mode every entry
        // takes off the motive bone's model-space position (here none).
        const Vector3 motive = skeleton->full_part_xform(u32(motive_bone)).get_translation();
        const Matrix4 to_motive = Matrix4::make_translation(-motive.x, -motive.y, -motive.z);
        Matrix4 palette[4];
        skeleton->compute_skin_xforms(palette, 4);
        for (u32 k = 0; k < 3; ++k) {
            const u32 b = u32(bones[k]);
            const Matrix4 skin =
                Matrix4::multiplied(Matrix4::multiplied(to_motive, model[k]), skeleton->bone_inverse_bind(b));
            EXPECT_TRUE(near_xform(palette[b], skin)) << "palette entry of bone " << k;
        }
        // The skinned foot, placed by the node: on the ground at the entity's origin. With the
        // tip as the motive bone the foot would hang about 1.9 units below it.
        const Vector3 foot =
            Vector3::transformed(Vector3::transformed(foot_bound, palette[bones[0]]), mesh->world_matrix());
        const Vector3 origin = spawned_at.get_translation();
        EXPECT_NEAR(foot.x, origin.x, 1e-3f);
        EXPECT_NEAR(foot.y, origin.y, 1e-3f);
        EXPECT_NEAR(foot.z, origin.z, 1e-3f);
    }
}

} // namespace figure_pose_test
} // namespace tarnel::test
