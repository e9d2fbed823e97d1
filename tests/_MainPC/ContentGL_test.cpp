// The content's materials on the OpenGL device (Mesa offscreen): with the three packages loaded,
// every material the game and the pipeline name builds every variant its pins allow, each with
// all of its passes.
#include "Core/LogRecorder.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "support/ReversedDepthGL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace tarnel::test {
namespace {

// Runs against a live GL device and real packages, so what is checked is the built content itself
// rather than a mock of it. The fixture registers the resource classes and makes the executable's
// folder a search root; each test then loads the packages itself, and teardown undoes this in the
// opposite order. Both tests also read the shared log recorder, comparing counts before and after
// a step, so lines logged earlier do not affect the result.
class ContentGL : public ReversedDepthSuite<64, 64> {
protected:
    void SetUp() override
    {
        // A skip here leaves SetUp at once and the test body does not run, but gtest still calls
        // TearDown, which therefore repeats this check.
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        register_material_classes();
        viz3::MeshSkeleton::register_class();
        viz3::StaticMesh::register_class();
        viz3::SkeletalMesh::register_class();
        viz3::StaticScene::register_class();
        // With this root the tests can name packages by bare file name, whatever the working
        // folder is.
        const std::string build = std::filesystem::path(TARNEL_GAME_EXE).parent_path().string();
        rc::cache().add_search_root(build.c_str());
    }
    void TearDown() override
    {
        if (!started)
            return;
        // Resources go before the classes they belong to, which are then unregistered in reverse
        // order of registration.
        rc::cache().unload_all_packages();
        viz3::StaticScene::unregister_class();
        viz3::SkeletalMesh::unregister_class();
        viz3::StaticMesh::unregister_class();
        viz3::MeshSkeleton::unregister_class();
        unregister_material_classes();
    }
};

TEST_F(ContentGL, every_named_material_builds_each_variant_with_its_passes)
{
    // The game's package streams in before the pipeline's, as at start-up.
    for (const char* package : {"Game.tp2", "CommonMaterials.tp2", "DRP.tp2"})
        ASSERT_TRUE(rc::cache().load_package(package)) << package;
    // Taken after the loads, so only errors logged while looking up and building the materials
    // count below.
    const size_t errors_before = RecordingOutput::of_level('E').size();
    for (const char* name : {"billboard", "sbillboard", "mesh", "DRP-shading", "rp.ssao", "rp.blur5", "rp.blur",
                             "rp.post-effect", "vesk.post-effect"}) {
        viz3::Material* m = viz3::Material::find(ShortName(name));
        ASSERT_NE(m, nullptr) << name;
        const viz3::MaterialDef& def = m->definition();
        // Every combination of the pins' values, the first pin counting fastest.
        std::vector<u32> choice(def.pin.count(), 0);
        // Counts like an odometer: pins of 2 and 3 values give (0,0), (1,0), (0,1), (1,1), (0,2),
        // (1,2). A material without pins still gets one round, with no values.
        for (bool more = true; more;) {
            std::vector<u32> values;
            std::string shown;
            for (u32 p = 0; p < def.pin.count(); ++p) {
                values.push_back(def.pin[p].value[choice[p]].define.id());
                shown += std::string(def.pin[p].value[choice[p]].define.c_str()) + " ";
            }
            // One define id per pin, in the order of the definition's pins.
            viz3::MaterialVariant* v = m->get_variant(values.data(), u32(values.size()));
            ASSERT_NE(v, nullptr) << name << " " << shown;
            for (u32 k = 0; k < def.pass.count(); ++k)
                EXPECT_NE(v->find_pass(def.pass[k].uid), nullptr) << name << " " << shown << def.pass[k].uid.c_str();
            more = false;
            for (u32 p = 0; p < def.pin.count() && !more; ++p) {
                // A pin past its last value returns to 0 and carries into the next; when the last
                // pin wraps too, more stays false and the loop ends.
                if (++choice[p] < def.pin[p].value.count())
                    more = true;
                else
                    choice[p] = 0;
            }
        }
    }
    const std::vector<LogLine> errors = RecordingOutput::of_level('E');
    for (size_t i = errors_before; i < errors.size(); ++i)
        ADD_FAILURE() << errors[i].channel << ": " << errors[i].text;
}

// The mine pulses its ball's "GlowIntensity" every update: the mesh material takes it (and an
// unknown name is still refused with its warning).
TEST_F(ContentGL, the_mine_ball_takes_its_glow_intensity)
{
    for (const char* package : {"Game.tp2", "CommonMaterials.tp2", "DRP.tp2"})
        ASSERT_TRUE(rc::cache().load_package(package)) << package;
    viz3::StaticMeshNode ball;
    ASSERT_TRUE(ball.set_mesh("ball"));
    // Counted after the mesh is set, so the checks below see only what the two parameter calls
    // log.
    const size_t warnings_before = RecordingOutput::of_level('W').size();
    const f32 glow = 0.5f;
    EXPECT_TRUE(ball.set_unique_param(ShortName("GlowIntensity"), &glow));
    EXPECT_EQ(RecordingOutput::of_level('W').size(), warnings_before);
    // The name lacks an "i" on purpose: the call must return false and add exactly one warning.
    EXPECT_FALSE(ball.set_unique_param(ShortName("GlowIntensty"), &glow));
    EXPECT_EQ(RecordingOutput::of_level('W').size(), warnings_before + 1);
    // Released while the packages are still loaded, since TearDown unloads them after the body.
    ball.release();
}

} // namespace
} // namespace tarnel::test
