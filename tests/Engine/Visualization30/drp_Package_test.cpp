// The pipeline's own package as the build makes it from content/drp: init finds every material
// and texture it names, the materials take their programs from the package's shader sets, and
// the procedural textures have the sizes and texels they promise.
#include "drp_PipelineTestSupport.h"

#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Engine/Visualization30/v3_Renderable.h"

#include "Core/io/io_MemStream.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// Two copies of a package the build made, damaged so that its layout stays whole: the letters of
// its name table flipped in case, and its entries' name indexes reversed. None when the package
// is not there or too short to hold a name table.
struct SpoiledPackage {
    const char* what;
    std::string bytes;
};

std::vector<SpoiledPackage> spoiled_copies(const char* file)
{
    std::string good;
    {
        std::ifstream f(std::string(TARNEL_BINARY_DIR) + "/" + file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    const auto word = [&](size_t at) {
        u32 v = 0;
        if (at + 4 <= good.size())
            std::memcpy(&v, good.data() + at, 4);
        return v;
    };
    if (good.size() <= 64)
        return {};
    const size_t names_at = 16 + size_t(word(12));
    const size_t text_at = names_at + 8, text_size = word(names_at);
    const size_t count_at = text_at + text_size, count = word(count_at);
    if (count < 2 || count_at + 4 + count * 16 > good.size())
        return {};
    std::vector<SpoiledPackage> copies = {{"name letters flipped in case", good}, {"name indexes reversed", good}};
    for (size_t i = text_at; i < text_at + text_size; ++i)
        if (std::isalpha(u8(good[i])))
            copies[0].bytes[i] = char(good[i] ^ 0x20);
    std::string& reversed = copies[1].bytes;
    for (size_t i = 0, j = count - 1; i < j; ++i, --j)
        for (size_t k = 8; k < 12; ++k)
            std::swap(reversed[count_at + 4 + i * 16 + k], reversed[count_at + 4 + j * 16 + k]);
    return copies;
}

class DrpPackageTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        viz3::MaterialSet::register_class();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        forget();
    }
    void TearDown() override
    {
        pipeline.reset();
        rc::cache().unload_all_packages();
        viz3::MaterialSet::unregister_class();
        // The pipeline's own cases must not find the real package there.
        rc::cache().remove_search_root(TARNEL_BINARY_DIR);
        PipelineTest::TearDown();
    }
};

TEST_F(DrpPackageTest, init_finds_every_material_and_texture_of_the_package)
{
    pipeline = std::make_unique<drp::RenderPipeline>();
    pipeline->init();
    pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
    pipeline->set_ssao_quality(3);
    pipeline->rebuild_targets();
    EXPECT_FALSE(logged('W', "not found")) << all_lines();
    EXPECT_FALSE(logged('E', "not found")) << all_lines();
    drp::RenderPipeline& p = *pipeline;
    for (viz3::Renderable* pass : {&p.shading_pass(), &p.ssao_pass(), &p.ssao_blur_pass(0), &p.ssao_blur_pass(1),
                                   &p.shadow_blur_pass(), &p.post_effect_pass()}) {
        ASSERT_TRUE(pass->material_assigned()) << pass->name();
        const viz3::MaterialVariant::Pass* vp = pass->variant()->pass(0);
        EXPECT_NE(vp->vprog, nullptr) << pass->name();
        EXPECT_NE(vp->fprog, nullptr) << pass->name();
    }
    EXPECT_EQ(p.shading_pass().variant()->signature().values[0], ShortName("FOG_SQUARE").id());
    EXPECT_EQ(p.stand_in(), rhi::InvalidHandle);
    EXPECT_EQ(p.irradiance_width(), 256u);
    EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
}

TEST_F(DrpPackageTest, the_procedural_textures)
{
    ASSERT_TRUE(rc::cache().load_package("DRP.tp2"));
    struct Case {
        const char* name;
        u32 width, height, levels;
    };
    const Case cases[] = {{"noise", 64, 64, 1},
                          {"null", 1, 1, 1},
                          {"drp'def-irradiance", 256, 256, 9},
                          {"drp'lut32-neuntral", 1024, 32, 1}};
    for (const Case& c : cases) {
        const rhi::Texture3* t = rhi::Texture_ref::by_name(c.name).resolve();
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(size_of(t->size()), Size(i32(c.width), i32(c.height))) << c.name;
        EXPECT_EQ(rhi::texture(t->handle())->mip_levels, c.levels) << c.name;
    }
    // The colour table is the identity: texel (b * 32 + r, g) holds (r, g, b) over 31.
    const rhi::TextureDX11* lut = rhi::texture(rhi::Texture_ref::by_name("drp'lut32-neuntral").resolve()->handle());
    // The staging block keeps the level written last (a one-level texture: its only level).
    ASSERT_EQ(lut->staging_size, 1024u * 32u * 4u);
    const u8* texels = lut->staging;
    const struct {
        u32 r, g, b;
    } probes[] = {{0, 0, 0}, {31, 0, 0}, {5, 17, 30}, {31, 31, 31}};
    for (const auto& q : probes) {
        const u8* px = texels + (size_t(q.g) * 1024 + q.b * 32 + q.r) * 4; // blue, green, red, alpha
        EXPECT_EQ(px[2], u8(q.r * 255 / 31));
        EXPECT_EQ(px[1], u8(q.g * 255 / 31));
        EXPECT_EQ(px[0], u8(q.b * 255 / 31));
        EXPECT_EQ(px[3], 255);
    }
    const rhi::TextureDX11* null = rhi::texture(rhi::Texture_ref::by_name("null").resolve()->handle());
    ASSERT_EQ(null->staging_size, 4u);
    const u8* white = null->staging;
    EXPECT_EQ(white[0] & white[1] & white[2] & white[3], 255);
}

// Damage that keeps a package's layout whole, to the game's package with its presets: the
// letters of its name table flipped in case, or the entries' name indexes reversed. Each record
// whose references then do not resolve is refused with its cause, as one of an unknown class is,
// and no assertion is reported.
TEST_F(DrpPackageTest, a_package_whose_names_do_not_resolve_refuses_those_records_without_assertions)
{
    std::vector<SpoiledPackage> cases = spoiled_copies("Game.tp2");
    ASSERT_FALSE(cases.empty());
    for (SpoiledPackage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string& bytes = c.bytes;
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        rc::cache().load_package_from_stream(&in, "Game.tp2");
        EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
        EXPECT_TRUE(logged('E', "; refusing it")) << all_lines();
        rc::cache().unload_all_packages();
        asserts.expressions.clear();
        forget();
    }
}

// The pipeline's package damaged as the game's is above: its name letters flipped in case, or its
// entries' name indexes reversed. Its materials no longer find their programs: the package is
// told among the refused ones with its cause, for the main page, each pass that cannot draw is
// logged, and no assertion is reported, neither at init nor by the renderables drawn with its
// materials later (a light's and a decal's).
TEST_F(DrpPackageTest, a_damaged_pipeline_package_is_refused_with_its_cause_without_assertions)
{
    std::vector<SpoiledPackage> cases = spoiled_copies("DRP.tp2");
    ASSERT_FALSE(cases.empty());
    for (SpoiledPackage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string& bytes = c.bytes;
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "DRP.tp2"));
        pipeline = std::make_unique<drp::RenderPipeline>();
        pipeline->init();
        pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
        viz3::Renderable light("light"), decal("decal");
        light.set_material("rp.omni-light", nullptr);
        light.set_quad();
        decal.set_material("DRP-decal", "BLENDING=BLENDING_ALPHA");
        decal.set_box();
        for (viz3::Renderable* r : {&light, &decal}) {
            EXPECT_FALSE(r->material_assigned()) << r->name();
            EXPECT_EQ(r->packet().primitive_count, 0u) << r->name();
            r->release();
        }
        EXPECT_TRUE(asserts.expressions.empty()) << asserts.expressions[0];
        EXPECT_FALSE(pipeline->shading_pass().material_assigned());
        EXPECT_TRUE(logged('E', "has no variant for \"" + std::string(pipeline->shading_pass().name()) + "\""))
            << all_lines();
        ASSERT_GE(rc::cache().refusal_count(), 1u);
        const rc::Cache::Refusal& last = rc::cache().refusal(rc::cache().refusal_count() - 1);
        EXPECT_STREQ(last.file.c_str(), "DRP.tp2");
        EXPECT_EQ(std::string(last.why.c_str()).rfind("is damaged: material \"", 0), 0u) << last.why.c_str();
        EXPECT_NE(std::string(last.why.c_str()).find("\" cannot be built"), std::string::npos) << last.why.c_str();
        pipeline.reset();
        rc::cache().unload_all_packages();
        asserts.expressions.clear();
        forget();
    }
    // The whole package loaded again takes the refusal away.
    ASSERT_TRUE(rc::cache().load_package("DRP"));
    for (u32 i = 0; i < rc::cache().refusal_count(); ++i)
        EXPECT_STRNE(rc::cache().refusal(i).file.c_str(), "DRP.tp2");
}

} // namespace
} // namespace tarnel::test
