// The package builder end to end: the real pkg executable turns a record list of a shader set,
// a texture, a cube and an atlas with its pages into a package; the render module, started on a
// null device, loads it through the resource cache as the game does, and what reaches the
// device is compared with the source images.
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Driver/RHI-Common/FrameTestSupport.h"
#include "support/TempDir.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TARNEL_PKG_EXE
#error "the build names the pkg executable"
#endif

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

const fs::path pkgt_data_dir = fs::path(TARNEL_SOURCE_DIR) / "tests" / "data" / "pkg";

// Forwards every call to the null device's own context and keeps the bytes of every texture
// level it is given, by texture and subresource (the null device keeps none of them).
class UploadRecorder final : public ForwardingContext {
public:
    using ForwardingContext::ForwardingContext;
    void update_subresource(d3d::Resource* r, u32 s, const d3d::Box* box, const void* data, u32 rp, u32 dp) override
    {
        if (r != nullptr && r->kind() == d3d::ResourceKind::Texture2D && box == nullptr && data != nullptr) {
            const d3d::Texture2DDesc& desc = static_cast<d3d::Texture2D*>(r)->desc();
            const u32 level = desc.mip_levels != 0 ? s % desc.mip_levels : 0;
            const u32 rows = std::max(1u, desc.height >> level);
            const u8* bytes = static_cast<const u8*>(data);
            levels[{r, s}].assign(bytes, bytes + size_t(rp) * rows);
        }
        _in->update_subresource(r, s, box, data, rp, dp);
    }

    // The last bytes given for each (texture, subresource).
    std::map<std::pair<const void*, u32>, std::vector<u8>> levels;
};

class RecordingNullDevice final : public d3d::NullDevice {
public:
    d3d::DeviceContext* immediate_context() override { return &recorder; }
    UploadRecorder recorder{d3d::NullDevice::immediate_context()};
};

// An image of w x h: texel (x, y) is red x * 16 + tag, green y * 16, blue tag, alpha 255 - x.
struct TestImage {
    u32 w, h;
    u8 tag;
    u8 r(u32 x) const { return u8(x * 16 + tag); }
    u8 g(u32 y) const { return u8(y * 16); }
    u8 a(u32 x) const { return u8(255 - x); }
};

bool pkgt_write_png(const fs::path& path, const TestImage& im)
{
    std::vector<u8> rgba;
    for (u32 y = 0; y < im.h; ++y)
        for (u32 x = 0; x < im.w; ++x)
            rgba.insert(rgba.end(), {im.r(x), im.g(y), im.tag, im.a(x)});
    return stbi_write_png(path.c_str(), int(im.w), int(im.h), 4, rgba.data(), int(im.w * 4)) != 0;
}

void pkgt_write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string pkgt_read_text(const fs::path& path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Runs the builder in dir; answers its exit code (-1 when it did not exit) and keeps what it printed.
int pkgt_run(const fs::path& dir, const std::string& args, std::string* printed)
{
    const std::string command =
        "cd '" + dir.string() + "' && '" TARNEL_PKG_EXE "' " + args + " > pkg-out.txt 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    *printed = pkgt_read_text(dir / "pkg-out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a level in A8R8G8B8 (blue, green, red, alpha in memory) of row pitch pitch holds im at (x0, y0).
::testing::AssertionResult pkgt_holds(const std::vector<u8>& level, u32 pitch, u32 x0, u32 y0, const TestImage& im)
{
    for (u32 y = 0; y < im.h; ++y)
        for (u32 x = 0; x < im.w; ++x) {
            const size_t at = size_t(y0 + y) * pitch + size_t(x0 + x) * 4;
            if (at + 4 > level.size())
                return ::testing::AssertionFailure() << "texel " << x << "," << y << " lies past the level";
            const u8 want[4] = {im.tag, im.g(y), im.r(x), im.a(x)};
            if (std::memcmp(level.data() + at, want, 4) != 0)
                return ::testing::AssertionFailure()
                       << "texel " << x << "," << y << " of image " << int(im.tag) << " is " << int(level[at]) << " "
                       << int(level[at + 1]) << " " << int(level[at + 2]) << " " << int(level[at + 3]);
        }
    return ::testing::AssertionSuccess();
}

const TestImage pkgt_stripes{8, 4, 1};
const TestImage pkgt_faces[6] = {{4, 4, 10}, {4, 4, 11}, {4, 4, 12}, {4, 4, 13}, {4, 4, 14}, {4, 4, 15}};
// On 16 x 16 pages, one texel apart: sun and moon cannot share a page.
const TestImage pkgt_sun{12, 12, 20};
const TestImage pkgt_moon{12, 11, 21};
const TestImage pkgt_star{3, 3, 22};

// The record list: the shader set from the test data, the rest from images written beside it.
// The atlas is listed before its pages: the builder writes atlases last, so that they find their
// pages loaded. The list is not named after the package: the cache's search takes any "render.*"
// beside it for a candidate.
const char* const pkgt_record_list = "# Everything the render module reads from packages.\n"
                                     "ShaderSet tinted @DATA@/tinted.sset\n"
                                     "TextureAtlas3 icons icons.atlas\n"
                                     "Texture3 stripes stripes.png\n"
                                     "Texture3 sky sky.tex3 store\n"
                                     "Texture3 icons_page0 icons.atlas:0\n"
                                     "Texture3 icons_page1 icons.atlas:1 lzf\n";

// The rhi module on a recording null device, started once; the package built and loaded once.
class PkgBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = make_temp_folder("pkg-test");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(pkgt_write_png(dir / "stripes.png", pkgt_stripes));
        std::string cube = "# +X -X +Y -Y +Z -Z\n";
        for (u32 f = 0; f < 6; ++f) {
            const std::string file = "face" + std::to_string(f) + ".png";
            ASSERT_TRUE(pkgt_write_png(dir / file, pkgt_faces[f]));
            cube += "image " + file + "\n";
        }
        pkgt_write_text(dir / "sky.tex3", cube);
        ASSERT_TRUE(pkgt_write_png(dir / "sun.png", pkgt_sun));
        ASSERT_TRUE(pkgt_write_png(dir / "moon.png", pkgt_moon));
        ASSERT_TRUE(pkgt_write_png(dir / "star.png", pkgt_star));
        pkgt_write_text(dir / "icons.atlas",
                        "page 16 16\nimage sun sun.png\nimage moon moon.png\nimage star star.png\n");
        std::string list = pkgt_record_list;
        list.replace(list.find("@DATA@"), 6, pkgt_data_dir.string());
        pkgt_write_text(dir / "records.list", list);

        RecordingOutput::install();
        log::session_open();
        log::set_verbosity(5);
        rhi::dx11::set_main_window(nullptr, 320, 200, false);
        rhi::dx11::set_device_factory([](const d3d::SwapChainDesc& d, bool, d3d::Device** out, d3d::SwapChain** chain) {
            device = new RecordingNullDevice;
            *out = device;
            *chain = new NullSwapChain(device, d);
            return d3d::Ok;
        });
        ASSERT_TRUE(rhi::Module::instance().start(nullptr));
        ASSERT_NE(device, nullptr);
    }
    static void TearDownTestSuite()
    {
        rc::cache().unload_package("render");
        rhi::Module::instance().stop();
        device = nullptr;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void SetUp() override
    {
        ASSERT_NE(device, nullptr);
        RecordingOutput::clear();
    }

    // Builds the package (once) and loads it through the cache from a search root.
    static void build_and_load()
    {
        if (rc::cache().is_package_loaded("render"))
            return;
        std::string printed;
        ASSERT_EQ(pkgt_run(dir, "build render.tp2 records.list", &printed), 0) << printed;
        EXPECT_NE(printed.find("render.tp2: 6 records"), std::string::npos) << printed;
        rc::cache().add_search_root(dir.c_str());
        ASSERT_TRUE(rc::cache().load_package("render"));
    }
    static bool errors_logged() { return !RecordingOutput::of_level('E').empty(); }
    static std::string error_text()
    {
        std::string all;
        for (const LogLine& l : RecordingOutput::of_level('E'))
            all += l.text;
        return all;
    }
    // The bytes the device was given for a level of a face (1-6) of a texture resource.
    static const std::vector<u8>* uploaded(const rhi::Texture3* t, u32 level, u32 face = 1)
    {
        const rhi::TextureDX11* gpu = rhi::texture(t->handle());
        if (gpu == nullptr)
            return nullptr;
        const auto at =
            device->recorder.levels.find({gpu->texture, rhi::texture_subresource(level, face, gpu->mip_levels)});
        return at != device->recorder.levels.end() ? &at->second : nullptr;
    }

    static inline fs::path dir;
    static inline RecordingNullDevice* device = nullptr;
    AssertRecorder asserts;
};

TEST_F(PkgBuild, a_broken_record_list_exits_with_1_and_writes_no_package)
{
    // Folders where files belong, each in its own role.
    fs::create_directories(dir / "folder.png");
    fs::create_directories(dir / "folder.sset");
    fs::create_directories(dir / "folder.tex3");
    fs::create_directories(dir / "folder.atlas");
    fs::create_directories(dir / "folder.list");
    pkgt_write_text(dir / "broken.vs.fx", "vertex_out main(vertex_in i) { this is not a program }\n");
    pkgt_write_text(dir / "broken.sset", "vertex broken.vs broken.vs.fx\n");
    // Valid in the shader language (its outputs go through parameters) but with no GL form.
    pkgt_write_text(dir / "outparam.vs.fx", "vertex_in { float3 p : POSITION; };\n"
                                            "void main(vertex_in i, out float4 pos : POSITION) {\n"
                                            "    pos = float4(i.p, 1.0);\n}\n");
    pkgt_write_text(dir / "outparam.sset", "vertex outparam.vs outparam.vs.fx\n");
    pkgt_write_text(dir / "stripes.tex3", "image stripes.png\nimage stripes.png\n");
    const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    pkgt_write_text(dir / "none.font", "page 64 64\n");
    pkgt_write_text(dir / "backwards.font", "font eu " + sans + " 16 126-32\n");
    pkgt_write_text(dir / "notttf.font", "font eu stripes.png 16 32-126\n");
    pkgt_write_text(dir / "tiny.font", "page 8 8\nfont eu " + sans + " 40 65-90\n");
    pkgt_write_text(dir / "good.font", "font eu " + sans + " 12 65-70\n");
    struct Case {
        const char* what;
        const char* list;
    };
    const Case cases[] = {
        {"missing image", "Texture3 gone gone.png\n"},
        {"program that does not compile", "ShaderSet broken broken.sset\n"},
        {"program with no GL form", "ShaderSet outparam outparam.sset\n"},
        {"two faces", "Texture3 two stripes.tex3\n"},
        {"page past the atlas", "Texture3 icons_page2 icons.atlas:2\n"},
        {"class without writer and version", "Blob raw stripes.png\n"},
        {"unknown option", "Texture3 stripes stripes.png fast\n"},
        {"record without source", "Texture3 stripes\n"},
        {"good record before a bad one", "Texture3 stripes stripes.png\nTexture3 gone gone.png\n"},
        {"image that is a folder", "Texture3 f folder.png\n"},
        {"shader set that is a folder", "ShaderSet f folder.sset\n"},
        {"texture list that is a folder", "Texture3 f folder.tex3\n"},
        {"atlas list that is a folder", "TextureAtlas3 f folder.atlas\n"},
        {"payload that is a folder", "Blob f folder.png version=1\n"},
        {"font list without a font", "Font2 ui none.font\n"},
        {"code range backwards", "Font2 ui backwards.font\n"},
        {"font file that is no TrueType font", "Font2 ui notttf.font\n"},
        {"glyphs larger than a page", "Font2 ui tiny.font\n"},
        {"list name with a dot", "Font2 u.i good.font\n"},
        {"font source that is a folder", "Font2 f folder.atlas\n"},
    };
    for (const Case& c : cases) {
        pkgt_write_text(dir / "broken.list", c.list);
        std::string printed;
        EXPECT_EQ(pkgt_run(dir, "build broken.tp2 broken.list", &printed), 1) << c.what << "\n" << printed;
        EXPECT_NE(printed.find("pkg"), std::string::npos) << c.what << ": says nothing";
        EXPECT_FALSE(fs::exists(dir / "broken.tp2")) << c.what;
    }
    std::string printed;
    pkgt_write_text(dir / "broken.list", "ShaderSet outparam outparam.sset\n");
    ASSERT_EQ(pkgt_run(dir, "build broken.tp2 broken.list", &printed), 1) << printed;
    EXPECT_NE(printed.find("parameter 'pos' is an 'out' parameter"), std::string::npos) << printed;
    EXPECT_NE(printed.find("program \"outparam.vs\" not built"), std::string::npos) << printed;
    EXPECT_EQ(pkgt_run(dir, "build broken.tp2 absent.list", &printed), 1) << printed;
    EXPECT_EQ(pkgt_run(dir, "build broken.tp2 folder.list", &printed), 1) << printed;
    EXPECT_NE(printed.find("folder"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(dir / "broken.tp2"));
    EXPECT_EQ(pkgt_run(dir, "list folder.list", &printed), 1) << printed;
    EXPECT_EQ(pkgt_run(dir, "build broken.tp2", &printed), 2) << printed;
}

TEST_F(PkgBuild, the_shader_set_fills_the_cache_and_its_programs_make_a_pipeline_state)
{
    build_and_load();
    const rhi::ShaderSet::Shader* vs = rhi::ShaderSet::find_shader("tinted.vs");
    const rhi::ShaderSet::Shader* fs = rhi::ShaderSet::find_shader("tinted.fs");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(vs->kind, u32(rhi::programVertex));
    EXPECT_EQ(fs->kind, u32(rhi::programFragment));
    ASSERT_GT(vs->code_size, 4u);
    EXPECT_EQ(std::memcmp(vs->code, "GL45", 4), 0);
    ASSERT_EQ(fs->props.count(), 1u);
    EXPECT_STREQ(fs->props[0].name.c_str(), "tint");
    EXPECT_EQ(vs->layout.element_count(), 2u);

    // The set asked for the cache: the pipeline finds the very binaries.
    Array<u8> cached;
    ASSERT_TRUE(rhi::ShaderCache::find("tinted.fs", cached));
    ASSERT_EQ(cached.count(), fs->code_size);
    EXPECT_EQ(std::memcmp(cached.data(), fs->code, fs->code_size), 0);
    rhi::PipelineDesc desc;
    desc.vertex_layout = vs->layout;
    desc.vertex_program = "tinted.vs";
    desc.fragment_program = "tinted.fs";
    const Handle state = rhi::create_pipeline_state(desc);
    EXPECT_NE(state, InvalidHandle);
    EXPECT_EQ(rhi::pipeline_stream_count(state), 1u);
    EXPECT_EQ(rhi::pipeline_stream_stride(state, 0), 16u); // float3 position, 4-byte colour
    EXPECT_FALSE(errors_logged()) << error_text();
}

TEST_F(PkgBuild, texture_and_cube_levels_reach_the_device_as_the_images_hold_them)
{
    build_and_load();
    const rhi::Texture3* stripes = rhi::Texture_ref::by_name("stripes").resolve();
    ASSERT_NE(stripes, nullptr);
    EXPECT_EQ(stripes->size().x, 8);
    EXPECT_EQ(stripes->size().y, 4);
    EXPECT_EQ(stripes->desc().type, u32(rhi::texture2D));
    EXPECT_EQ(stripes->desc().format, u32(rhi::fmtA8R8G8B8));
    const rhi::TextureDX11* gpu = rhi::texture(stripes->handle());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->mip_levels, 4u); // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(gpu->texture->desc().width, 8u);
    EXPECT_EQ(gpu->texture->desc().height, 4u);
    const std::vector<u8>* level0 = uploaded(stripes, 0);
    ASSERT_NE(level0, nullptr);
    EXPECT_TRUE(pkgt_holds(*level0, 8 * 4, 0, 0, pkgt_stripes));
    const std::vector<u8>* last = uploaded(stripes, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_GE(last->size(), 4u);

    const rhi::Texture3* sky = rhi::Texture_ref::by_name("sky").resolve();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->desc().type, u32(rhi::textureCube));
    EXPECT_EQ(sky->size().x, 4);
    const rhi::TextureDX11* cube = rhi::texture(sky->handle());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->array_size, 6u);
    EXPECT_EQ(cube->mip_levels, 3u);
    for (u32 f = 0; f < 6; ++f) {
        const std::vector<u8>* face = uploaded(sky, 0, f + 1);
        ASSERT_NE(face, nullptr) << "face " << f + 1;
        EXPECT_TRUE(pkgt_holds(*face, 4 * 4, 0, 0, pkgt_faces[f])) << "face " << f + 1;
    }
    EXPECT_FALSE(errors_logged()) << error_text();
}

TEST_F(PkgBuild, atlas_images_resolve_to_their_rectangles_in_their_pages)
{
    build_and_load();
    const rhi::TextureAtlas* atlas = rhi::TextureAtlas::resolve(rhi::TextureAtlas::by_name("icons"));
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->page_count(), 2u);
    EXPECT_EQ(atlas->image_count(), 3u);
    const rhi::Texture3* pages[2] = {atlas->page(0).resolve(), atlas->page(1).resolve()};
    ASSERT_NE(pages[0], nullptr);
    ASSERT_NE(pages[1], nullptr);
    EXPECT_EQ(pages[0], rhi::Texture_ref::by_name("icons_page0").resolve());
    EXPECT_EQ(pages[1], rhi::Texture_ref::by_name("icons_page1").resolve());

    struct Case {
        const char* name;
        const TestImage* image;
    };
    u32 page_of[3] = {};
    const Case cases[] = {{"icons.sun", &pkgt_sun}, {"icons.moon", &pkgt_moon}, {"icons.star", &pkgt_star}};
    for (u32 i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        rhi::TextureImage image;
        ASSERT_EQ(image.construct(c.name), 1u) << c.name;
        const rhi::TextureFrame& f = image.frame(0);
        EXPECT_NE(f.texture_set, rhi::InvalidHandle) << c.name;
        const u32 page = atlas->page_index(f.texture);
        ASSERT_LT(page, 2u) << c.name;
        page_of[i] = page;
        EXPECT_EQ(f.rotated, 0) << c.name;
        EXPECT_GE(f.left, 0.0f) << c.name;
        EXPECT_GE(f.top, 0.0f) << c.name;
        EXPECT_LE(f.right, 1.0f) << c.name;
        EXPECT_LE(f.bottom, 1.0f) << c.name;
        EXPECT_FLOAT_EQ((f.right - f.left) * 16.0f, f32(c.image->w)) << c.name;
        EXPECT_FLOAT_EQ((f.bottom - f.top) * 16.0f, f32(c.image->h)) << c.name;
        // The page the device holds has the image's texels at the rectangle.
        const std::vector<u8>* level0 = uploaded(pages[page], 0);
        ASSERT_NE(level0, nullptr) << c.name;
        EXPECT_TRUE(pkgt_holds(*level0, 16 * 4, u32(f.left * 16.0f + 0.5f), u32(f.top * 16.0f + 0.5f), *c.image))
            << c.name;
    }
    EXPECT_NE(page_of[0], page_of[1]); // sun and moon cannot share a 16x16 page
    EXPECT_EQ(rhi::texture(pages[0]->handle())->mip_levels, 1u);

    rhi::TextureImage missing;
    EXPECT_EQ(missing.construct("icons.comet"), 0u);
    EXPECT_FALSE(errors_logged()) << error_text();
}

} // namespace
} // namespace tarnel::test
