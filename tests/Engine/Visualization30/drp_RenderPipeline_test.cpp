// The render pipeline's set-up on a recording null device: the state after init, the target
// table per quality, the fallbacks, quality requests and resizes, and what bad input gives.
#include "drp_PipelineTestSupport.h"

#include "Engine/Visualization30/drp_PipelineHooks.h"

namespace tarnel::test {
namespace {

using Op = d3d::NullDevice::Op;

using RenderPipelineTest = PipelineTest;

// Init leaves the two features in different states. Shadows start at quality 3 with both maps and
// a depth target, while SSAO starts at 0 with no AO buffers, so the AO input of the shading pass
// has to be filled by something else.
TEST_F(RenderPipelineTest, init_leaves_shadows_3_ssao_0_the_default_irradiance_and_neutral_points)
{
    drp::RenderPipeline& p = started();
    EXPECT_EQ(p.shadows_quality(), 3);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(size_of(p.shadow_buffer(i)), Size(2048, 2048));
        EXPECT_EQ(format_of(p.shadow_buffer(i)), u32(rhi::fmtA32B32G32R32F));
    }
    EXPECT_EQ(size_of(p.shadow_depth()), Size(2048, 2048));
    EXPECT_EQ(p.ssao_quality(), 0);
    EXPECT_EQ(p.ao_buffer(0), rhi::InvalidHandle);
    EXPECT_EQ(p.ao_buffer(1), rhi::InvalidHandle);
    // The order of this list is what the later tests index by: 0 to 3 are the G-buffer, 4 is AO
    // buffer 0 or the "null" texture while SSAO is off, and 5 is the irradiance map. The size is
    // asserted first because the reads below would otherwise run past the end.
    const std::vector<rhi::Handle> inputs = textures_of(p.shading_pass());
    ASSERT_EQ(inputs.size(), 6u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(inputs[i], p.gbuffer(i));
    EXPECT_EQ(inputs[4], texture_named("null"));
    EXPECT_EQ(inputs[5], texture_named("drp'def-irradiance"));
    EXPECT_STREQ(p.irradiance_name().c_str(), "drp'def-irradiance");
    EXPECT_EQ(p.irradiance_width(), 256u);
    EXPECT_EQ(p.black_point(), 0.0f);
    EXPECT_EQ(p.white_point(), 1.0f);
    EXPECT_EQ(p.light_scale(), 1.0f);
    EXPECT_EQ(p.dirty(), 0);
    EXPECT_FALSE(p.custom_post());
    EXPECT_EQ(p.stand_in(), rhi::InvalidHandle);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_TRUE(logged('i', "G-Buffer size : 1280 x 720\n")) << all_lines();
    // 83 is the number logged while the depth target is D32F. The fallback test further down
    // expects 82 once D24S8 is taken.
    EXPECT_TRUE(logged('i', "using depth-buffer format 83\n")) << all_lines();
}

TEST_F(RenderPipelineTest, the_targets_per_ssao_quality_at_1280_x_720)
{
    drp::RenderPipeline& p = started();
    struct Target {
        const char* name;
        rhi::Handle handle;
        u32 format;
        Size size;
    };
    // A quality set here is just a request until rebuild_targets() runs, so the table is filled
    // after the rebuild, from the handles that rebuild left.
    for (u32 q : {1u, 3u}) {
        p.set_ssao_quality(q);
        p.rebuild_targets();
        // Quality 1 halves each side, 1280 / 2 = 640 and 720 / 2 = 360, while quality 3 keeps the
        // full size. Quality 2 halves as well, as the resize test shows with 400 x 300 for an 800
        // x 600 window.
        const Size ao = q == 1 ? Size(640, 360) : Size(1280, 720);
        const Target table[] = {
            {"gbuf-1", p.gbuffer(0), rhi::fmtA8R8G8B8, Size{1280, 720}},
            {"gbuf-2", p.gbuffer(1), rhi::fmtG16R16F, Size{1280, 720}},
            {"gbuf-3", p.gbuffer(2), rhi::fmtA8R8G8B8, Size{1280, 720}},
            {"gbuf-4", p.gbuffer(3), rhi::fmtA8R8G8B8, Size{1280, 720}},
            {"rt.depthstencil", p.depth_target(), rhi::fmtD32F, Size{1280, 720}},
            {"rt.shaded", p.shaded_buffer(), rhi::fmtA8R8G8B8, Size{1280, 720}},
            {"rt.ao-1", p.ao_buffer(0), rhi::fmtA8R8G8B8, ao},
            {"rt.shadow1", p.shadow_buffer(0), rhi::fmtA32B32G32R32F, Size{2048, 2048}},
            {"rt.shadow2", p.shadow_buffer(1), rhi::fmtA32B32G32R32F, Size{2048, 2048}},
            {"rt.shadow-z", p.shadow_depth(), rhi::fmtD32F, Size{2048, 2048}},
        };
        for (const Target& t : table) {
            // Stops the test on a target that was not made, before its name, format and size are
            // looked up through the handle.
            ASSERT_NE(t.handle, rhi::InvalidHandle) << t.name << " at " << q;
            EXPECT_STREQ(p.target_name(t.handle), t.name);
            EXPECT_EQ(format_of(t.handle), t.format) << t.name;
            EXPECT_EQ(size_of(t.handle), t.size) << t.name << " at " << q;
        }
        // Quality 1 has a single AO buffer; quality 3 adds a second of the same size, and so does
        // quality 2 in the resize test.
        if (q == 1) {
            EXPECT_EQ(p.ao_buffer(1), rhi::InvalidHandle);
        } else {
            EXPECT_STREQ(p.target_name(p.ao_buffer(1)), "rt.ao-2");
            EXPECT_EQ(size_of(p.ao_buffer(1)), ao);
        }
        // The shading pass reads AO buffer 1 now.
        EXPECT_EQ(textures_of(p.shading_pass())[4], p.ao_buffer(0));
        // The AO pass reads the normal and depth targets and the noise.
        const std::vector<rhi::Handle> ssao = textures_of(p.ssao_pass());
        ASSERT_EQ(ssao.size(), 3u);
        EXPECT_EQ(ssao[0], p.gbuffer(1));
        EXPECT_EQ(ssao[1], p.gbuffer(2));
        EXPECT_EQ(ssao[2], texture_named("noise"));
    }
    // These are read after the loop, so they hold what quality 3 left. Its AO buffers are full
    // size, hence 1 / 1280 and 1 / 720 for the texel step, and the second blur moves along y
    // alone.
    EXPECT_EQ(params().get("rp.ssao-blur2/Direction"), (std::vector<f32>{0.0f, 1.0f}));
    EXPECT_EQ(params().get("rp.ssao-blur1/ResolutionInv"), (std::vector<f32>{1.0f / 1280.0f, 1.0f / 720.0f}));
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderPipelineTest, a_refused_gbuffer_falls_back_to_a_square_and_a_refused_d32_to_d24s8)
{
    // The pipeline starts with nothing refused, so the fallbacks checked below come from the
    // rebuild and not from init.
    started();
    SceneWindow::resize(1000, 700);
    // Only 1000 x 700 is refused by size, so a retry at 1024 x 1024, which covers both sides, can
    // succeed.
    rdev.refuse_width = 1000;
    rdev.refuse_height = 700;
    rdev.refuse_format = d3d::Format::D32_Float;
    pipeline->invalidate_targets();
    forget();
    pipeline->rebuild_targets();
    // The pipeline's own size becomes the square too, not just the G-buffer textures. The shaded
    // buffer follows it, so that it still matches the G-buffer.
    EXPECT_EQ(size_of(pipeline->size()), Size(1024, 1024));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(size_of(pipeline->gbuffer(i)), Size(1024, 1024));
    // The format is refused whatever the size, so the shadow depth target falls back along with
    // the screen's.
    EXPECT_EQ(format_of(pipeline->depth_target()), u32(rhi::fmtD24S8));
    EXPECT_EQ(format_of(pipeline->shadow_depth()), u32(rhi::fmtD24S8));
    EXPECT_EQ(size_of(pipeline->shaded_buffer()), Size(1024, 1024));
    EXPECT_TRUE(logged('i', "using depth-buffer format 82\n")) << all_lines();
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderPipelineTest, requests_take_effect_at_the_next_rebuild_and_only_when_they_change)
{
    drp::RenderPipeline& p = started();
    // The applied quality again: only the shading inputs are bound again.
    rdev.clear_calls();
    p.set_shadows_quality(3);
    p.set_ssao_quality(0);
    // Compared for equality, not tested as a bit: a further flag asking for new targets would fail
    // here, before the texture count below is even looked at.
    EXPECT_EQ(p.dirty(), drp::RenderPipeline::dirtyShadingInputs);
    p.rebuild_targets();
    EXPECT_EQ(rdev.count(Op::CreateTexture2D), 0u);
    EXPECT_EQ(p.dirty(), 0);
    // Of several requests the last counts.
    p.set_ssao_quality(3);
    p.set_ssao_quality(1);
    p.set_shadows_quality(1);
    p.set_shadows_quality(2);
    p.rebuild_targets();
    EXPECT_EQ(p.ssao_quality(), 1);
    EXPECT_EQ(p.shadows_quality(), 2);
    // Quality 2 gives 1024 x 1024. The other tests show 2048 for quality 3 and 4096 for quality 4,
    // so each step doubles the side.
    EXPECT_EQ(size_of(p.shadow_buffer(0)), Size(1024, 1024));
    // Quality 0 destroys that feature's targets.
    const u32 live = rdev.live_objects();
    p.set_shadows_quality(0);
    p.set_ssao_quality(0);
    p.rebuild_targets();
    EXPECT_EQ(p.shadow_buffer(0), rhi::InvalidHandle);
    EXPECT_EQ(p.shadow_buffer(1), rhi::InvalidHandle);
    EXPECT_EQ(p.shadow_depth(), rhi::InvalidHandle);
    EXPECT_EQ(p.ao_buffer(0), rhi::InvalidHandle);
    // The invalid handles above show that the pipeline let go of its targets; the lower count
    // shows that the device objects went as well.
    EXPECT_LT(rdev.live_objects(), live);
    // With SSAO off again the AO input returns to the "null" texture, the same binding as after
    // init, so the pass is not left reading a destroyed buffer.
    EXPECT_EQ(textures_of(p.shading_pass())[4], texture_named("null"));
}

TEST_F(RenderPipelineTest, a_resize_recreates_every_target_at_the_new_size_and_keeps_the_qualities)
{
    drp::RenderPipeline& p = started();
    // Both values differ from the 0 and 3 that init leaves, so qualities carried over can be told
    // from qualities reset.
    p.set_ssao_quality(2);
    p.set_shadows_quality(4);
    p.rebuild_targets();
    SceneWindow::resize(800, 600);
    p.invalidate_targets();
    // Cleared after the first rebuild, so that the count at the end covers the resize alone.
    rdev.clear_calls();
    p.rebuild_targets();
    EXPECT_EQ(size_of(p.size()), Size(800, 600));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(size_of(p.gbuffer(i)), Size(800, 600));
    EXPECT_EQ(size_of(p.depth_target()), Size(800, 600));
    EXPECT_EQ(size_of(p.shaded_buffer()), Size(800, 600));
    EXPECT_EQ(p.ssao_quality(), 2);
    EXPECT_EQ(size_of(p.ao_buffer(0)), Size(400, 300));
    EXPECT_EQ(size_of(p.ao_buffer(1)), Size(400, 300));
    EXPECT_EQ(p.shadows_quality(), 4);
    // The shadow maps do not depend on the window size, yet they are recreated with the rest and
    // are part of the count below.
    EXPECT_EQ(size_of(p.shadow_buffer(0)), Size(4096, 4096));
    // 4 G-buffer, depth, shaded, 2 AO, 2 shadow maps and the shadow depth.
    EXPECT_EQ(rdev.count(Op::CreateTexture2D), 11u);
}

// A request made between a resize and the next frame was overwritten by the applied quality.
TEST_F(RenderPipelineTest, a_request_made_in_the_frame_of_a_resize_survives_it)
{
    drp::RenderPipeline& p = started();
    // The request is tried on either side of invalidate_targets(), since both orders can happen
    // within one frame.
    for (bool request_first : {true, false}) {
        // Each turn goes back to 1 and 1 first. Without this the second turn would begin with 3
        // and 2 already applied, and would pass even if its request were lost.
        p.set_ssao_quality(1);
        p.set_shadows_quality(1);
        p.rebuild_targets();
        // The comma operator keeps both requests under the one condition.
        if (request_first)
            p.set_ssao_quality(3), p.set_shadows_quality(2);
        p.invalidate_targets();
        if (!request_first)
            p.set_ssao_quality(3), p.set_shadows_quality(2);
        p.rebuild_targets();
        EXPECT_EQ(p.ssao_quality(), 3) << request_first;
        EXPECT_EQ(p.shadows_quality(), 2) << request_first;
    }
}

// The resize put "rp.post-effect" back and forgot the caller's material for the session.
TEST_F(RenderPipelineTest, the_callers_post_material_and_pins_survive_a_resize)
{
    // The shader option has two values and the test pins BLUR_ON, not the BLUR_OFF named as its
    // default, so a lost pin shows up as a different signature value.
    make_material("game.post", {{"main", vs, fs}}, {{"BLUR", "BLUR_OFF", {"BLUR_OFF", "BLUR_ON"}}});
    drp::RenderPipeline& p = started();
    p.set_post_effect_material("game.post", "BLUR=BLUR_ON");
    const std::vector<u32> chosen = signature_of({"BLUR_ON"});
    // Asserted because variant() is dereferenced in the loop.
    ASSERT_TRUE(p.post_effect_pass().material_assigned());
    // Turn 0 checks the material as it was set, turn 1 checks it after a resize.
    for (u32 frame = 0; frame < 2; ++frame) {
        EXPECT_TRUE(p.custom_post()) << frame;
        ASSERT_EQ(p.post_effect_pass().variant()->signature().count, 1u);
        EXPECT_EQ(p.post_effect_pass().variant()->signature().values[0], chosen[0]) << frame;
        SceneWindow::resize(640, 480);
        p.invalidate_targets();
        p.rebuild_targets();
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderPipelineTest, irradiance_by_name_and_the_lighting_copy)
{
    drp::RenderPipeline& p = started();
    // The name already bound: nothing happens.
    p.set_irradiance("drp'def-irradiance");
    EXPECT_EQ(p.dirty(), 0);
    drp::Lighting l;
    l.set_defaults();
    l.ambient.irradiance = ShortName();
    // An unset irradiance name in the lighting leaves the bound map and the flags as they are,
    // rather than unbinding the map.
    p.set_lighting(l);
    EXPECT_EQ(p.dirty(), 0);
    EXPECT_STREQ(p.irradiance_name().c_str(), "drp'def-irradiance");
    l.ambient.irradiance = "irr.small";
    p.set_lighting(l);
    EXPECT_EQ(p.dirty(), drp::RenderPipeline::dirtyShadingInputs);
    // The new map and its width can be read at once, but the shading pass gets the texture at the
    // next rebuild, which the dirty flag asks for.
    EXPECT_EQ(p.irradiance(), texture_named("irr.small"));
    EXPECT_EQ(p.irradiance_width(), 16u);
    p.rebuild_targets();
    EXPECT_EQ(textures_of(p.shading_pass())[5], texture_named("irr.small"));
}

TEST_F(RenderPipelineTest, qualities_above_the_tables_are_clamped_with_a_warning)
{
    drp::RenderPipeline& p = started();
    p.set_shadows_quality(9);
    // The largest u32 would be -1 if compared as a signed number and would slip under the limit of
    // 3. The logged 4294967295 shows that it is handled as unsigned.
    p.set_ssao_quality(0xFFFFFFFFu);
    p.rebuild_targets();
    EXPECT_EQ(p.shadows_quality(), 4);
    EXPECT_EQ(p.ssao_quality(), 3);
    EXPECT_TRUE(logged('W', "shadows quality 9 above 4, taking 4\n")) << all_lines();
    EXPECT_TRUE(logged('W', "SSAO quality 4294967295 above 3, taking 3\n")) << all_lines();
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(RenderPipelineTest, missing_textures_and_materials_are_reported_and_stood_in_for)
{
    // The name passed is that of the material left out, as the error expected below shows. The
    // pipeline is then built by hand instead of through started().
    make_materials({"rp.ssao"});
    pipeline = std::make_unique<drp::RenderPipeline>();
    pipeline->init();
    pipeline->set_ssao_quality(1);
    pipeline->rebuild_targets();
    drp::RenderPipeline& p = *pipeline;
    const rhi::Handle stand_in = p.stand_in();
    ASSERT_NE(stand_in, rhi::InvalidHandle);
    EXPECT_EQ(size_of(stand_in), Size(1, 1));
    EXPECT_EQ(p.irradiance(), stand_in);
    EXPECT_EQ(p.irradiance_width(), 0u);
    EXPECT_TRUE(logged('W', "texture \"drp'def-irradiance\" not found, using a 1 x 1 stand-in\n")) << all_lines();
    EXPECT_TRUE(logged('E', "material \"rp.ssao\" not found; pass \"rp.ssao\" draws nothing\n")) << all_lines();
    EXPECT_FALSE(p.ssao_pass().material_assigned());
    EXPECT_EQ(textures_of(p.shading_pass())[5], stand_in);
    // Each missing name is logged once, however often it is looked up again.
    for (u32 q : {2u, 3u}) {
        p.invalidate_targets();
        p.set_ssao_quality(q);
        p.rebuild_targets();
    }
    EXPECT_EQ(count_logged('E', "material \"rp.ssao\" not found"), 1u) << all_lines();
    EXPECT_EQ(count_logged('W', "texture \"drp'def-irradiance\" not found"), 1u) << all_lines();
    // Width 0: no levels, not the logarithm of 0.
    cam::Camera camera;
    const u32 viewport[4] = {0, 0, 1280, 720};
    p.set_frame_constants(camera, viewport);
    EXPECT_EQ(params().get("DRP-shading/IrradianceLevelCount"), std::vector<f32>{0.0f});
    EXPECT_EQ(params().get("DRP-shading/IrradianceSize2"), std::vector<f32>{0.0f});
    // The streamed text is evaluated only when the check fails, which means the list has an
    // element 0 to print.
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
}

// The hooks hear of init and of every G-buffer in slot order; the billboards and the render
// interface get the depth target as "Depth".
TEST_F(RenderPipelineTest, hooks_hear_registration_and_every_gbuffer_in_slot_order)
{
    struct Hook : drp::PipelineHook {
        Hook(std::vector<std::string>* journal, const char* tag) : journal(journal), tag(tag) {}
        void register_part_class() override { journal->push_back(tag + ".register"); }
        void gbuffer_created(const drp::GBufferTargets& t) override
        {
            journal->push_back(tag + ".gbuffer");
            // Copied because the targets come in by reference and are checked long after the call.
            last = t;
        }
        std::vector<std::string>* journal;
        std::string tag;
        drp::GBufferTargets last;
    };
    std::vector<std::string> journal;
    Hook decal(&journal, "decal"), omni(&journal, "omni"), particles(&journal, "particles");
    // Set in the order particles, decal, omni, whereas the journal expects omni, decal, particles:
    // the slot decides the order of the calls, not the time of setting. All three must be in place
    // before started(), since init makes the register calls.
    drp::set_pipeline_hook(drp::PipelineHook::slotParticles, &particles);
    drp::set_pipeline_hook(drp::PipelineHook::slotDecal, &decal);
    drp::set_pipeline_hook(drp::PipelineHook::slotOmniLight, &omni);
    drp::RenderPipeline& p = started();
    SceneWindow::resize(640, 480);
    p.invalidate_targets();
    p.rebuild_targets();
    // The hooks are locals of this test, so their pointers are taken out of the slots before the
    // objects go away.
    for (drp::PipelineHook::Slot s :
         {drp::PipelineHook::slotOmniLight, drp::PipelineHook::slotDecal, drp::PipelineHook::slotParticles})
        drp::set_pipeline_hook(s, nullptr);
    // Nine entries: three registrations and three G-buffer calls from init, then three more
    // G-buffer calls from the resize.
    const std::vector<std::string> expected = {"omni.register", "decal.register", "particles.register",
                                               "omni.gbuffer",  "decal.gbuffer",  "particles.gbuffer",
                                               "omni.gbuffer",  "decal.gbuffer",  "particles.gbuffer"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(omni.last.normal, p.gbuffer(1));
    // The depth handed to the hooks is G-buffer slot 2, a colour target that shaders read, and not
    // depth_target(). The texture published as "Depth" is the same one.
    EXPECT_EQ(decal.last.depth, p.gbuffer(2));
    EXPECT_EQ(size_of(particles.last.size), Size(640, 480));
    u32 count = 0;
    const rhi::NamedTexture* named = rhi::named_textures(&count);
    bool found = false;
    // The loop runs to the end of the table, so the handle must be the one made by the latest
    // rebuild, not the one from init.
    for (u32 i = 0; i < count; ++i)
        if (named[i].name.id() == ShortName("Depth").id())
            found = named[i].texture == p.gbuffer(2);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace tarnel::test
