// The lantern model of content/spine drawn by a SpineModel part on the OpenGL device (Mesa,
// offscreen), through the spine programs of content/shaders: the frame and the flame in front of
// it show their slots' colours where the model's scale puts them.
#include "Core/LogRecorder.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Platform/gl/GlTestSupport.h"
#include "Engine/Game/g_SpineTestSupport.h"

namespace tarnel::test {
namespace {

using game::SpineModelPart;

// The device is started once for the suite, since it is costly and shared, while each test builds
// its own package in memory and loads it through the resource cache. The part handle, the entity
// node and the scene are members, so they are still alive when TearDown destroys the part.
class SpineGL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordingOutput::install();
        log::session_open();
        // There is no window handle, and 64 by 48 is the frame size the test later reads back.
        rhi::dx11::set_main_window(nullptr, 64, 48, false);
        // The result is kept because a machine without a suitable device must skip the tests
        // rather than fail them; SetUp and TearDown both look at it.
        started = rhi::Module::instance().start(nullptr);
        keep_gl_drivers_mapped();
    }
    static void TearDownTestSuite()
    {
        // Render states belong to the device, so the part class lets go of them before the module
        // stops.
        game::SpineModelPart::forget_render_states();
        rhi::Module::instance().stop();
        log::session_close();
    }
    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no OpenGL 4.5 core device";
        // The classes are registered before the package is loaded, because the cache needs them to
        // make resources from the records.
        rhi::register_texture3_class();
        rhi::register_shader_set_class();
        game::SpineData::register_class();
        game::PartDesc::register_types();
        game::SpineModelPart::Desc::register_types();
        rhi::ShaderSetWriter sset;
        sset.set_update_cache(true);
        core::MessageList messages;
        ASSERT_TRUE(sset.add_program(rhi::programVertex, "vp-spine",
                                     spine_source_text("content/shaders/spine.vs.fx").c_str(), nullptr, nullptr, 0,
                                     messages));
        ASSERT_TRUE(sset.add_program(rhi::programFragment, "fp-spine",
                                     spine_source_text("content/shaders/spine.fs.fx").c_str(), nullptr, nullptr, 0,
                                     messages));
        Array<u8> programs;
        ASSERT_TRUE(sset.write(programs));
        // A page filled with 0xFF bytes does not tint what is drawn with it, so the pixels read
        // back can be compared with the slot colours exactly.
        const std::string page = plain_texture_payload(64, 64, 0xFF);
        const std::string model = spine_payload(spine_record(spine_source_text("content/spine/lantern.atlas"),
                                                             spine_source_text("content/spine/lantern.json")));
        rc::PackageWriter w;
        w.add_record("ShaderSet", "spine", rhi::ShaderSet::DataVersion, programs.data(), programs.count());
        w.add_record("Texture3", "lantern-page", 4, page.data(), u32(page.size()));
        w.add_record(game::SpineData::ClassName, "lantern", 1, model.data(), u32(model.size()));
        io::MemOutputStream out;
        w.write(&out);
        package = stream_text(out);
        io::MemInputStream in(package.data(), u32(package.size()));
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "SpineGL"));
        ASSERT_NE(game::SpineData::find("lantern"), nullptr);
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp too, when nothing was registered or loaded.
        if (!started)
            return;
        // The part goes first, while the model resource it draws is still loaded.
        if (part != game::InvalidHandle)
            game::SpineModelPartClass::instance().destroy_part(part, &scene);
        // The resources are unloaded while their classes are still registered; the unregistering
        // below relies on that order.
        rc::cache().unload_all_packages();
        game::SpineData::unregister_class();
        rhi::unregister_shader_set_class();
        rhi::unregister_texture3_class();
    }

    static inline bool started = false;
    std::string package;
    viz3::NullNode entity;
    viz3::Scene3D scene{"game.Entity"};
    game::Handle part = game::InvalidHandle;
};

TEST_F(SpineGL, the_lantern_shows_its_frame_and_flame_in_the_upper_half)
{
    game::SpineModelPartClass& cls = game::SpineModelPartClass::instance();
    da::Tree tree;
    const std::string text = R"(part { rc_name:s = "lantern" height = 1 })";
    io::MemInputStream desc_in(text.data(), u32(text.size()));
    ASSERT_TRUE(da::parse_stream(&desc_in, tree));
    const i32 uid = cls.add_desc(tree.root()->find_child("part"));
    ASSERT_GE(uid, 0);
    cls.create_part(&part, 0x01000001u, u32(uid), &entity, &scene);
    ASSERT_NE(part, game::InvalidHandle);
    SpineModelPart* p = game::SpineModelPool::get(part);
    // 100 units high in its setup pose: scale 0.01 takes y 0..100 to the upper half of the view.
    EXPECT_NEAR(p->scale(), 0.01f, 1e-6f);
    p->build_packets();
    ASSERT_EQ(p->packets().count(), 2u);

    rhi::Handle frame_scene = rhi::InvalidHandle;
    // The frame yields two handles, the scene and the command list, and end_frame_with_screenshot
    // needs both.
    const rhi::Handle list = begin_blue_frame(&frame_scene);
    rhi::submit_packets(list, p->packets().data(), p->packets().count());
    const std::vector<u8> img = end_frame_with_screenshot(frame_scene, list, 64, 48);
    // Blue, green, red, alpha: the frame's 303a52, the flame's ffb040 drawn over it, the clear blue.
    EXPECT_EQ(pixel_at(img, 64, 22, 20), (std::vector<int>{0x52, 0x3a, 0x30, 255}));
    EXPECT_EQ(pixel_at(img, 64, 32, 8), (std::vector<int>{0x40, 0xb0, 0xff, 255}));
    // Row 40 lies below the middle row 24 of 48, where y 0 of the model sits, so nothing covers
    // the clear colour there.
    EXPECT_EQ(pixel_at(img, 64, 32, 40), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(img, 64, 4, 4), (std::vector<int>{255, 0, 0, 255}));
}

} // namespace
} // namespace tarnel::test
