// The post effect: the calls that apply a screen-blur quality and bind the textures, recorded;
// the same over a renderable with the content's own programs on the null device.
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Engine/Visualization30/v3_MaterialTestSupport.h"

#include "Driver/RHI-Common/rhi_States.h"
#include "Engine/Visualization30/v3_Renderable.h"
#include "Vesk/app/vesk_PostEffect.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::PostEffectState;

// Writes the slot count, then for each used slot the three address modes, a slash and the three
// filters as bare numbers. Slots at or past count are left out, so a stale one can't fail a
// comparison. A slot with address 1, 1, 0 and filters 1, 1, 0 reads "[110/110]".
std::string sampler_text(const rhi::SamplerStateDesc& d)
{
    std::string s = "sampler " + std::to_string(d.count);
    for (u32 i = 0; i < d.count; ++i) {
        const rhi::SamplerStateDesc::Slot& k = d.slot[i];
        s += " [" + std::to_string(k.address_u) + std::to_string(k.address_v) + std::to_string(k.address_w) + "/" +
             std::to_string(k.min_filter) + std::to_string(k.mag_filter) + std::to_string(k.mip_filter) + "]";
    }
    return s;
}

// Writes every call as one line.
class RecordingTarget final : public vesk::PostEffectTarget {
public:
    // Grows with each call in the order made; a test compares the whole list, so a swapped,
    // missing or extra call fails.
    std::vector<std::string> calls;

    void set_material(const ShortName& material, const char* options) override
    {
        // Null options have to be replaced by text here, since appending a null pointer to a
        // std::string is undefined.
        calls.push_back(std::string("material ") + material.c_str() + " " + (options ? options : "(none)"));
    }
    void set_fullscreen_triangle(bool flip_v) override { calls.push_back(flip_v ? "triangle flipped" : "triangle"); }
    void set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc) override
    {
        // The expected state is the default one with only depth test and write cleared. Comparing
        // all bytes catches a change to any other field, which adds a suffix and so no longer
        // equals "depth 00".
        rhi::DepthStencilStateDesc expected;
        expected.init();
        expected.depth_test = 0;
        expected.depth_write = 0;
        const bool same = std::memcmp(&expected, &desc, sizeof(desc)) == 0;
        calls.push_back(std::string("depth ") + std::to_string(desc.depth_test) + std::to_string(desc.depth_write) +
                        (same ? "" : " (other bits changed)"));
    }
    void set_pass_field(u32 value) override { calls.push_back("pass field " + std::to_string(value)); }
    void set_sampler_state(const rhi::SamplerStateDesc& desc) override { calls.push_back(sampler_text(desc)); }
    void upload_params() override { calls.push_back("upload"); }
    // The handles are written in array order, so the line shows which texture went to which slot.
    void set_textures(u32 count, const rhi::Handle* textures) override
    {
        std::string s = "textures";
        for (u32 i = 0; i < count; ++i)
            s += " " + std::to_string(textures[i]);
        calls.push_back(s);
    }
    // Hands over the calls since the last take and leaves the list empty, so each expectation
    // covers one step of a test.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// Clamp, clamp, wrap / linear, linear, point; wrap x3 / linear x3; slot 2 as slot 0.
const char kSamplers[] = "sampler 3 [110/110] [000/112] [110/110]";

// The full sequence one application of a quality must make, in order. Textures are not part of it:
// they are bound by a separate call. Options must not be null; pass "(none)" for quality 0.
std::vector<std::string> applied(const char* options)
{
    return {std::string("material vesk.post-effect ") + options,
            "triangle",
            "depth 00",
            "pass field 0",
            kSamplers,
            "upload"};
}

class PostEffectTest : public TextureResourceTest {
protected:
    void SetUp() override
    {
        TextureResourceTest::SetUp();
        rhi::register_shader_set_class();
        rc::PackageWriter w;
        // The first two are the textures that init_post_effect finds by name; the third is there
        // for the test that switches the LUT.
        add(&w, "Texture3", "grain", 4, plain_texture_payload(4, 4, 0x80));
        add(&w, "Texture3", "lut32-neutral", 4, plain_texture_payload(8, 4, 0x20));
        add(&w, "Texture3", "sunset-lut", 4, plain_texture_payload(8, 4, 0x30));
        ASSERT_TRUE(load(w, "post"));
        grain = texture("grain")->handle();
        lut = texture("lut32-neutral")->handle();
        // Has to follow the load, because init looks the textures up by name and leaves the
        // handles invalid when no package holds them.
        vesk::init_post_effect(state);
        // Drops what loading and init logged, so a test can count lines from zero.
        forget();
    }
    void TearDown() override
    {
        // The shared geometry and the message pointer are static and would outlive the fixture, so
        // they are cleared here, before the base class tears down.
        viz3::Renderable::release_shared_geometry();
        viz3::Material::_messages = nullptr;
        rhi::unregister_shader_set_class();
        TextureResourceTest::TearDown();
    }
    // The order is that of the slots: LUT, grain, scene.
    std::string textures_line(rhi::Handle l, rhi::Handle g, rhi::Handle scene) const
    {
        return "textures " + std::to_string(l) + " " + std::to_string(g) + " " + std::to_string(scene);
    }

    PostEffectState state;
    RecordingTarget target;
    rhi::Handle grain = rhi::InvalidHandle;
    rhi::Handle lut = rhi::InvalidHandle;
};

TEST_F(PostEffectTest, the_first_frame_applies_medium_and_the_same_quality_applies_once)
{
    // NotApplied differs from the requested 2, which is why the first apply below acts without any
    // quality having been set.
    EXPECT_EQ(state.applied_quality, PostEffectState::NotApplied);
    EXPECT_EQ(state.requested_quality, 2u);
    // The option table starts at quality 1: entry 0 is LOW, entry 2 is HIGH. Quality 0 has no
    // option text.
    EXPECT_STREQ(state._sblur_opt[0], "SBLURQUALITY=SBLURQUALITY_LOW");
    EXPECT_STREQ(state._sblur_opt[2], "SBLURQUALITY=SBLURQUALITY_HIGH");
    vesk::apply_post_effect_quality(state, target);
    EXPECT_EQ(target.take(), applied("SBLURQUALITY=SBLURQUALITY_MEDIUM"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].level, 'i');
    EXPECT_EQ(lines()[0].channel, "vesk.RenderPipeline");
    EXPECT_EQ(lines()[0].text, "applying sblur-quality 2\n");
    vesk::apply_post_effect_quality(state, target);
    // Requesting the quality already in force must not cause another application.
    vesk::set_sblur_quality(state, 2);
    vesk::apply_post_effect_quality(state, target);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(PostEffectTest, each_change_of_quality_applies_again_and_a_quality_above_3_is_refused)
{
    struct Step {
        u32 quality;
        const char* options; // null: nothing applied
    };
    // Each row starts from the state the previous one left. The first row applies although 2 is
    // already the requested default, since nothing has been applied yet; the fourth repeats 2 and
    // does nothing. The last two are refused, so the request stays at 1, which is already applied.
    const Step steps[] = {
        {2, "SBLURQUALITY=SBLURQUALITY_MEDIUM"},
        {3, "SBLURQUALITY=SBLURQUALITY_HIGH"},
        {2, "SBLURQUALITY=SBLURQUALITY_MEDIUM"},
        {2, nullptr},
        {0, "(none)"},
        {1, "SBLURQUALITY=SBLURQUALITY_LOW"},
        {4, nullptr},
        {0xFFFFFFFFu, nullptr},
    };
    u32 applications = 0;
    for (const Step& s : steps) {
        forget();
        vesk::set_sblur_quality(state, s.quality);
        vesk::apply_post_effect_quality(state, target);
        if (s.options == nullptr) {
            EXPECT_TRUE(target.take().empty()) << s.quality;
            // Skips the check of applied_quality, which after a refused 4 is still 1.
            continue;
        }
        ++applications;
        EXPECT_EQ(target.take(), applied(s.options)) << s.quality;
        EXPECT_EQ(state.applied_quality, s.quality);
    }
    EXPECT_EQ(applications, 5u);
    // Only the last row's warning is left to find, as forget() runs at the start of each row.
    EXPECT_TRUE(logged('W', "sblur-quality 4294967295 is out of range (0..3), keeping 1"));
    EXPECT_EQ(state.requested_quality, 1u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(PostEffectTest, textures_bind_in_slot_order_when_the_scene_or_the_lut_changes)
{
    // The recorder only prints handles, so any two distinct values serve as scenes.
    const rhi::Handle scene = 0x1F000005u, other = 0x1F100006u;
    vesk::bind_post_effect_textures(state, scene, target);
    EXPECT_EQ(target.take(), (std::vector<std::string>{textures_line(lut, grain, scene)}));
    vesk::bind_post_effect_textures(state, scene, target);
    EXPECT_TRUE(target.take().empty());
    vesk::bind_post_effect_textures(state, other, target);
    EXPECT_EQ(target.take(), (std::vector<std::string>{textures_line(lut, grain, other)}));

    // The scene stays the same from here, so the next bind can only come from the new LUT.
    vesk::set_post_effect_lut(state, "sunset-lut");
    const rhi::Handle sunset = texture("sunset-lut")->handle();
    vesk::bind_post_effect_textures(state, other, target);
    EXPECT_EQ(target.take(), (std::vector<std::string>{textures_line(sunset, grain, other)}));
    vesk::bind_post_effect_textures(state, other, target);
    EXPECT_TRUE(target.take().empty());

    // A new material holds no textures: applying a quality binds them again.
    vesk::apply_post_effect_quality(state, target);
    // Discards the six lines of the application, leaving only the bind for the next check.
    target.take();
    vesk::bind_post_effect_textures(state, other, target);
    EXPECT_EQ(target.take(), (std::vector<std::string>{textures_line(sunset, grain, other)}));

    // A name that names no texture: the slot's handle is invalid and bound so.
    vesk::set_post_effect_lut(state, "no-such-lut");
    // The name is resolved when the LUT is set, before any bind.
    EXPECT_EQ(state.lut, rhi::InvalidHandle);
    vesk::bind_post_effect_textures(state, other, target);
    EXPECT_EQ(target.take(), (std::vector<std::string>{textures_line(rhi::InvalidHandle, grain, other)}));
}

TEST_F(PostEffectTest, a_state_before_init_has_no_textures)
{
    PostEffectState fresh;
    EXPECT_EQ(fresh.grain, rhi::InvalidHandle);
    EXPECT_EQ(fresh.lut, rhi::InvalidHandle);
    EXPECT_EQ(fresh.last_input, rhi::InvalidHandle);
    EXPECT_TRUE(fresh.textures_dirty);
    // The packages are gone: init finds neither texture and binds them invalid.
    rc::cache().unload_all_packages();
    vesk::init_post_effect(fresh);
    EXPECT_EQ(fresh.grain, rhi::InvalidHandle);
    EXPECT_EQ(fresh.lut, rhi::InvalidHandle);
    // The input equals last_input, both invalid, so it is textures_dirty alone that makes this
    // bind happen.
    vesk::bind_post_effect_textures(fresh, rhi::InvalidHandle, target);
    EXPECT_EQ(target.take(),
              (std::vector<std::string>{textures_line(rhi::InvalidHandle, rhi::InvalidHandle, rhi::InvalidHandle)}));
}

TEST_F(PostEffectTest, the_renderable_gets_the_variant_the_states_and_the_textures)
{
    const std::string vs = TARNEL_SOURCE_DIR "/content/drp/drp-fullscreen.vs";
    const std::string fs = TARNEL_SOURCE_DIR "/content/post/post-effect.fs";
    viz3::Material* m =
        make_material("vesk.post-effect", {{"main", vs, fs}},
                      {{"SBLURQUALITY",
                        "SBLURQUALITY_OFF",
                        {"SBLURQUALITY_OFF", "SBLURQUALITY_LOW", "SBLURQUALITY_MEDIUM", "SBLURQUALITY_HIGH"}}});
    ASSERT_NE(m, nullptr);
    viz3::Renderable post("post");
    const rhi::Handle scene = 0x1F000009u;
    // Each quality differs from the one before, so every pass of the loop applies a new variant.
    // The scene never changes, yet the texture set must be valid each time, which holds only if
    // applying a quality makes the textures bind again.
    for (u32 quality : {2u, 0u, 3u, 1u}) {
        vesk::set_sblur_quality(state, quality);
        vesk::apply_post_effect_quality(state, post);
        vesk::bind_post_effect_textures(state, scene, post);
        ASSERT_TRUE(post.material_assigned()) << quality;
        const char* values[] = {"SBLURQUALITY_OFF", "SBLURQUALITY_LOW", "SBLURQUALITY_MEDIUM", "SBLURQUALITY_HIGH"};
        // The quality is the index into values. Quality 0 passes no option, so the material's
        // default, SBLURQUALITY_OFF, must select the variant.
        const std::vector<u32> sig = signature_of({values[quality]});
        EXPECT_EQ(post.variant(), m->get_variant(sig.data(), 1)) << quality;
        // Still one pass after the fourth application: a new variant replaces the pass and doesn't
        // add another.
        ASSERT_EQ(post.pass_count(), 1u);
        const rhi::Packet& p = post.pass(0).packet;
        EXPECT_EQ(p.word, 0u);
        EXPECT_EQ(p.streams[0], viz3::Renderable::fullscreen_buffer(false));
        EXPECT_EQ(p.primitive_count, 2u);
        EXPECT_NE(p.depth_stencil_state, rhi::InvalidHandle);
        EXPECT_NE(p.sampler_state, rhi::InvalidHandle);
        EXPECT_NE(p.texture_set, rhi::InvalidHandle) << quality;
    }
    // Reports each logged error as its own failure with channel and text, so a shader or state
    // problem is named in the test's output.
    const std::vector<LogLine> errors = RecordingOutput::of_level('E');
    for (const LogLine& e : errors)
        ADD_FAILURE() << e.channel << ": " << e.text;
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace
} // namespace tarnel::test
