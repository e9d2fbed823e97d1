// The package builder's SpineModel writer end to end: the lantern of
// content/spine becomes a package whose model binds its page to the texture built beside it, and
// sources the runtime would refuse fail the build.
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/RhiTestSupport.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Engine/Game/g_SpineData.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnel::test {
namespace {

// Runs the real package builder on Spine sources in a temporary folder and checks both outcomes.
// In the passing case the built package is read into memory and loaded through the resource cache,
// and the model's atlas page is compared with the texture made beside it. In the failing cases the
// builder's exit code and its captured output are checked instead. The fixture registers the
// texture and model classes after the RHI base is up, and takes them down in the opposite order.
class PkgSpineModel : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::register_texture3_class();
        game::SpineData::register_class();
    }
    void TearDown() override
    {
        // Packages go first, while the classes their records were loaded with are still
        // registered. The tests do not unload their own, so this also covers a test that stops
        // early on an ASSERT.
        rc::cache().unload_all_packages();
        game::SpineData::unregister_class();
        rhi::unregister_texture3_class();
        RhiTest::TearDown();
    }
    int run(const std::string& args) { return run_pkg(dir, args); }
    TempDir dir;
};

TEST_F(PkgSpineModel, the_lantern_loads_with_its_page_bound_to_the_generated_texture)
{
    const std::string content = std::string(TARNEL_SOURCE_DIR) + "/content/spine/";
    // Both sources are named by path under TARNEL_SOURCE_DIR because run_pkg changes into the
    // temporary folder, where a bare file name would be looked up.
    write_bytes(dir / "models.list", "Texture3 lantern-page " + content + "lantern-page.ptex\n" +
                                         "SpineModel lantern " + content + "lantern.spine\n");
    ASSERT_EQ(run("build models.tp2 models.list"), 0) << read_bytes(dir / "out.txt");
    const std::string package = read_bytes(dir / "models.tp2");
    io::MemInputStream in(package.data(), u32(package.size()));
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "models"));
    const rhi::Texture3* page = rhi::Texture_ref::by_name("lantern-page").resolve();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size().x, 64);
    EXPECT_EQ(page->size().y, 64);
    const game::SpineData* model = game::SpineData::find("lantern");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->tag(), "lantern");
    EXPECT_EQ(model->value(), 1.0f);
    ASSERT_EQ(model->atlas()->pages.size(), 1u);
    // Equal handles show that the page was bound to this very texture, not merely to one of the
    // right size.
    EXPECT_EQ(model->atlas()->pages[0]->rendererObject, page->handle());
    ASSERT_NE(model->skeleton_data(), nullptr);
    EXPECT_EQ(model->skeleton_data()->slotsCount, 2);
}

TEST_F(PkgSpineModel, sources_the_runtime_would_refuse_fail_the_build)
{
    // a.atlas and good.json are the sound halves, so each case below has a single fault. In
    // bad.json, bone "b" names a parent "c" that is never listed; broken.atlas gives one number
    // for a size that takes two.
    write_bytes(dir / "a.atlas", "page\nsize: 4, 4\nr\n  xy: 0, 0\n  size: 4, 4\n");
    write_bytes(dir / "good.json", R"({ "bones": [ { "name": "b" } ] })");
    write_bytes(dir / "bad.json", R"({ "bones": [ { "name": "b", "parent": "c" } ] })");
    write_bytes(dir / "binary.json", "\x01\x02");
    write_bytes(dir / "broken.atlas", "page\nsize: 4\n");
    const struct {
        const char* cls;
        const char* file;
        const char* text;
        const char* says;
    } cases[] = {
        {"SpineModel", "a.spine", "atlas a.atlas\n", "needs an atlas and a skeleton"},
        {"SpineModel", "b.spine", "atlas a.atlas\nskeleton binary.json\n", "must be JSON"},
        {"SpineModel", "c.spine", "atlas a.atlas\nskeleton bad.json\n", "not an earlier bone"},
        {"SpineModel", "d.spine", "atlas broken.atlas\nskeleton good.json\n", "the atlas does not read"},
        {"SpineModel", "e.spine", "atlas a.atlas\nskeleton good.json\ncolour red\n", "expected atlas <file>"},
        {"SpineModel", "f.spine", "atlas a.atlas\nskeleton good.json\nvalue lots\n", "expected atlas <file>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(dir / c.file, c.text);
        write_bytes(dir / "bad.list", std::string(c.cls) + " x " + c.file + "\n");
        // The exit code must be exactly 1: run_pkg gives -1 when the builder does not exit by
        // itself, so a crash does not pass as a refusal.
        EXPECT_EQ(run("build bad.tp2 bad.list"), 1);
        EXPECT_NE(read_bytes(dir / "out.txt").find(c.says), std::string::npos) << read_bytes(dir / "out.txt");
    }
}

} // namespace
} // namespace tarnel::test
