// The debug UI backend on the null device: its fonts by screen height, the key map and the key,
// mouse and touch input, the atlas texture and its id mapping, the render state from "DD", input
// after shutdown, and one frame that draws an effect panel with the icon glyphs; and the font
// stream writer against a decoder of the format.
#include "DbgDrawTestSupport.h"

#include "DebugUtility/dbg_ImGui.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"
#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "support/Environment.h"
#include "support/TempDir.h"
#include "tools/FontStream.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tarnel::embedded {
extern const unsigned char debug_font_stream[];
extern const unsigned int debug_font_stream_size;
} // namespace tarnel::embedded

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;
using dbg::ImGuiBackend;

// A keyboard without hardware: down and up hand the code straight to the registered listeners and
// check no range, so refusing a bad code is left to the backend.
class UiKeyboard : public input::Keyboard {
public:
    bool init(u32) override { return true; }
    bool shutdown() override { return true; }
    void set_double_press_time(u32) override {}
    bool device_key_down(u32) override { return false; }
    void down(i32 k)
    {
        _listeners.for_each([k](input::KeyboardListener* l) { l->on_key_down(k); });
    }
    void up(i32 k)
    {
        _listeners.for_each([k](input::KeyboardListener* l) { l->on_key_up(k); });
    }
};

// A mouse driven by the test. Its helpers go through the base class's notify calls, so events take
// the same listener path as those of a real device.
class UiMouse : public input::Mouse {
public:
    bool init(u32) override { return true; }
    void shutdown() override {}
    void set_sensitivity(float) override {}
    void update() override {}
    float sensitivity() const override { return 1.0f; }
    // The backend reads this in mode 1, where a move takes the cursor's absolute position; in mode
    // 0 the deltas count and this value has no effect.
    Vector2 cursor_position() override { return at; }
    void set_mode(i32 m) override { _mode = m; }
    void press(i32 b) { notify_button_down(b); }
    void release(i32 b) { notify_button_up(b); }
    void move(float dx, float dy) { notify_move(Vector2(dx, dy), 0); }
    void wheel(float s) { notify_wheel(s, 0); }
    Vector2 at;
};

// A touch panel whose positions are fractions of the client area. Listeners are told only the key
// of a new touch and must ask find_point where it is.
class UiTouch : public input::TouchPanel {
public:
    bool init() override { return true; }
    void shutdown() override {}
    u32 active_points(u32, input::TouchPoint*) const override { return 0; }
    // The first point with the key wins. Ended touches stay in the list, so a case gives each new
    // touch a key of its own; a repeated key would find the older position.
    bool find_point(u32 key, input::TouchPoint* out) const override
    {
        for (const input::TouchPoint& p : points)
            if (p.key == key) {
                *out = p;
                return true;
            }
        return false;
    }
    void began(u32 key, float x, float y)
    {
        // The point is stored before the listeners hear of it, because they look it up by key
        // while they handle the call.
        points.push_back({key, x, y, 0});
        for_each([key](input::TouchListener* l) { l->on_touch_began(key); });
    }
    void moved(u32 key, float x, float y)
    {
        for (input::TouchPoint& p : points)
            if (p.key == key)
                p.x = x, p.y = y;
        // The deltas are zero on purpose of the check: a position that changes after this call can
        // only have come from the stored point.
        for_each([key](input::TouchListener* l) { l->on_touch_moved(key, 0.0f, 0.0f); });
    }
    void ended(u32 key)
    {
        for_each([key](input::TouchListener* l) { l->on_touch_ended(key); });
    }
    std::vector<input::TouchPoint> points;
};

// The back end keeps its window layout in the game's data folder: each case gives it one of its own.
class ImGuiBackendTest : public DbgDrawTest {
protected:
    // Sets up the surroundings but does not call init. Each case does that itself, since the data
    // folder, client size, devices and screen height must be in place before it runs.
    void SetUp() override
    {
        DbgDrawTest::SetUp();
        env.set("XDG_DATA_HOME", &data.path);
        set_client_size(640, 400);
        // The backend is given pointers to fixture members, so it has to be shut down before the
        // fixture is destroyed; TearDown does this first.
        ImGuiBackend::use_devices(&kb, &mouse, &touch);
        ImGuiBackend::use_screen_height(1080);
    }
    void TearDown() override
    {
        // Runs even when the case has already shut the backend down; a second shutdown is allowed.
        // Devices and the base fixture are still alive here, so listeners can be taken off.
        ImGuiBackend::shutdown();
        // The height is set through a static call and would otherwise carry over into the next
        // test.
        ImGuiBackend::use_screen_height(0);
        DbgDrawTest::TearDown();
    }
    // Needs a current ImGui context, so call it only between init (or start_init) and shutdown.
    static ImGuiIO& io() { return ImGui::GetIO(); }
    static ImGuiBackend& backend() { return ImGuiBackend::instance(); }

    TempDir data{"tarnel-imgui"};
    Environment env;
    UiKeyboard kb;
    UiMouse mouse;
    UiTouch touch;
};

TEST_F(ImGuiBackendTest, fonts_follow_the_primary_screen_height)
{
    // The sizes change just above 1080: heights 1080 and 720 give the small set with one extra
    // pixel of spacing in the first font, 1081 the larger set with none. The last row goes back to
    // small, which shows that nothing is left over from the row before.
    const struct {
        u32 height;
        float sizes[4];
        float spacing;
    } table[] = {{1080, {14, 14, 14, 10}, 1.0f}, {1081, {17, 16, 16, 10}, 0.0f}, {720, {14, 14, 14, 10}, 1.0f}};
    const char* names[4] = {"Gohu", "EnvyCodeR", "VeraMono", "ProggyTiny"};
    for (const auto& row : table) {
        ImGuiBackend::use_screen_height(row.height);
        ImGuiBackend::init();
        ASSERT_TRUE(ImGuiBackend::is_inited());
        // Icon glyphs are merged into existing fonts and add no entries of their own, so the list
        // holds four fonts and its index equals the backend's font index.
        ASSERT_EQ(io().Fonts->Fonts.Size, 4);
        EXPECT_EQ(io().FontDefault, backend().font(0));
        for (u32 i = 0; i < 4; ++i) {
            const ImFont* f = backend().font(i);
            ASSERT_NE(f, nullptr) << i;
            EXPECT_EQ(f, io().Fonts->Fonts[int(i)]);
            EXPECT_EQ(f->FontSize, row.sizes[i]) << row.height << " " << i;
            ASSERT_NE(f->ConfigData, nullptr);
            // The name is that of the base font, even in the fonts that also carry merged icons.
            EXPECT_STREQ(f->ConfigData->Name, names[i]);
            // The icon block in the first three, at their size; the tiny font has none.
            const ImFontGlyph* icon = f->FindGlyphNoFallback(0xF046);
            // The lookup without fallback matters: FindGlyph would return the fallback glyph for a
            // missing icon and hide its absence.
            EXPECT_EQ(icon != nullptr, i < 3) << i;
            EXPECT_EQ(f->FindGlyphNoFallback(0xF000) != nullptr, i < 3) << i;
            EXPECT_NE(f->FindGlyphNoFallback('W'), nullptr) << i;
        }
        EXPECT_EQ(backend().font(0)->ConfigData->GlyphExtraSpacing.x, row.spacing);
        EXPECT_TRUE(backend().font(0)->ConfigData->PixelSnapH);
        EXPECT_FLOAT_EQ(backend().font(0)->ConfigData->RasterizerMultiply, 1.7f);
        EXPECT_EQ(backend().font(1)->ConfigData->OversampleV, 2);
        EXPECT_FLOAT_EQ(backend().font(2)->ConfigData->RasterizerMultiply, 1.7f);
        EXPECT_EQ(backend().font(3)->ConfigData->OversampleH, 3);
        // Needed in each round: init on a running backend changes nothing, so without the shutdown
        // the next height would still be checked against the old fonts.
        ImGuiBackend::shutdown();
        EXPECT_FALSE(ImGuiBackend::is_inited());
    }
}

TEST_F(ImGuiBackendTest, the_context_gets_the_display_the_frame_time_the_settings_file_and_the_key_map)
{
    ImGuiBackend::init();
    ImGuiBackend::init(); // a second init changes nothing
    ASSERT_TRUE(ImGuiBackend::is_inited());
    EXPECT_EQ(io().DisplaySize.x, 640.0f);
    EXPECT_EQ(io().DisplaySize.y, 400.0f);
    EXPECT_FLOAT_EQ(io().DeltaTime, 1.0f / 60.0f);
    EXPECT_EQ(io().IniFilename, nullptr); // the library writes no file itself
    // The temp path is resolved through canonical because the comparison is on text, and a
    // symbolic link in the path would make equal folders look different.
    EXPECT_EQ(std::string(backend().settings_file()), fs::canonical(data.path).string() + "/hollow-skyline/imgui.ini");
    // The cursor starts in the middle of the client area: 640 / 2 = 320 and 400 / 2 = 200.
    EXPECT_EQ(backend().cursor_x(), 320.0f);
    EXPECT_EQ(backend().cursor_y(), 200.0f);
    // The codes are Windows virtual-key codes, where letters equal their ASCII capitals (A is 65).
    // A value of -1 is what ImGui sets for a key nobody has mapped.
    const struct {
        ImGuiKey key;
        int code;
    } map[] = {{ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37},  {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
               {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},     {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
               {ImGuiKey_End, 35},       {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},   {ImGuiKey_Enter, 13},
               {ImGuiKey_Escape, 27},    {ImGuiKey_A, 65},          {ImGuiKey_C, 67},          {ImGuiKey_V, 86},
               {ImGuiKey_X, 88},         {ImGuiKey_Y, 89},          {ImGuiKey_Z, 90},          {ImGuiKey_Insert, -1},
               {ImGuiKey_Space, -1},     {ImGuiKey_KeyPadEnter, -1}};
    for (const auto& m : map)
        EXPECT_EQ(io().KeyMap[m.key], m.code) << m.key;
    // One listener on each device, although init ran twice: the second call must not register
    // again, or each event would be handled twice.
    EXPECT_EQ(kb.listeners().count(), 1u);
    EXPECT_EQ(mouse.listeners().count(), 1u);
    EXPECT_EQ(touch.count(), 1u);

    // Keys below 512 go down and up; larger codes and negative ones are ignored.
    kb.down(65);
    EXPECT_TRUE(io().KeysDown[65]);
    kb.up(65);
    EXPECT_FALSE(io().KeysDown[65]);
    // 511 is the last valid index of KeysDown, which has 512 entries; 512 is the first that would
    // write past its end.
    kb.down(511);
    EXPECT_TRUE(io().KeysDown[511]);
    kb.down(512);
    kb.down(100000);
    kb.down(-1);
    int down = 0;
    for (bool k : io().KeysDown)
        down += k;
    // The one key left is 511: 65 was released, and 512, 100000 and -1 were refused without
    // touching another entry.
    EXPECT_EQ(down, 1);
    backend().on_char(u16('q'));
    EXPECT_EQ(backend().last_char(), u16('q'));
    EXPECT_EQ(io().InputQueueCharacters.Size, 0) << "characters are kept, not passed on";
}

TEST_F(ImGuiBackendTest, mouse_buttons_wheel_and_both_movement_modes)
{
    ImGuiBackend::init();
    for (i32 b = 0; b < 3; ++b) {
        mouse.press(b);
        EXPECT_TRUE(io().MouseDown[b]) << b;
    }
    // ImGui has five button slots, but the backend takes buttons 0 to 2 only. Button 3 has a slot
    // and must still stay up; -1 would index before the array.
    mouse.press(3);
    mouse.press(-1);
    EXPECT_FALSE(io().MouseDown[3]);
    EXPECT_FALSE(io().MouseDown[4]);
    mouse.release(1);
    EXPECT_FALSE(io().MouseDown[1]);
    EXPECT_TRUE(io().MouseDown[0]);

    // In mode 0 the deltas add up from the centre: 320 + 5 + 1.5 = 326.5 and 200 - 3 + 1 = 198.
    mouse.move(5.0f, -3.0f);
    mouse.move(1.5f, 1.0f);
    EXPECT_EQ(io().MousePos.x, 326.5f);
    EXPECT_EQ(io().MousePos.y, 198.0f);
    // In mode 1 the position is taken from cursor_position, so the delta of 100 below has no
    // effect.
    mouse.set_mode(1);
    mouse.at = Vector2(40.0f, 30.0f);
    mouse.move(100.0f, 100.0f);
    EXPECT_EQ(io().MousePos.x, 40.0f);
    EXPECT_EQ(io().MousePos.y, 30.0f);
    // Back in mode 0, movement goes on from the last absolute position, not from the earlier sum:
    // 40 - 10 = 30 and 30 + 2 = 32.
    mouse.set_mode(0);
    mouse.move(-10.0f, 2.0f);
    EXPECT_EQ(io().MousePos.x, 30.0f);
    EXPECT_EQ(io().MousePos.y, 32.0f);
    mouse.wheel(-2.0f);
    EXPECT_EQ(io().MouseWheel, -2.0f);
}

TEST_F(ImGuiBackendTest, the_first_touch_is_the_left_button_and_others_change_nothing)
{
    ImGuiBackend::init();
    // Fractions are scaled by the client size: 0.25 * 640 = 160 and 0.5 * 400 = 200.
    touch.began(100001, 0.25f, 0.5f);
    EXPECT_TRUE(io().MouseDown[0]);
    EXPECT_EQ(io().MousePos.x, 160.0f);
    EXPECT_EQ(io().MousePos.y, 200.0f);
    // This touch begins and moves while the first is held, so the pointer has to stay at 160.
    touch.began(100002, 0.9f, 0.9f);
    touch.moved(100002, 0.1f, 0.1f);
    EXPECT_EQ(io().MousePos.x, 160.0f);
    touch.ended(100002);
    EXPECT_TRUE(io().MouseDown[0]) << "the second touch changes nothing";
    // 0.5 * 640 = 320, while 1.5 * 400 = 600 is cut to 400, the full client height.
    touch.moved(100001, 0.5f, 1.5f); // clamped to the client area
    EXPECT_EQ(io().MousePos.x, 320.0f);
    EXPECT_EQ(io().MousePos.y, 400.0f);
    touch.ended(100001);
    EXPECT_FALSE(io().MouseDown[0]);
    // Free again: the next touch takes the button.
    touch.began(100003, 0.0f, 0.0f);
    EXPECT_TRUE(io().MouseDown[0]);
    EXPECT_EQ(io().MousePos.x, 0.0f);
}

TEST_F(ImGuiBackendTest, the_atlas_is_a_texture_of_its_size_with_the_render_state_of_the_drawer_package)
{
    ImGuiBackend::init();
    const rhi::Handle tex = backend().resource(ImGuiBackend::AtlasTexture);
    ASSERT_NE(tex, rhi::InvalidHandle);
    const Vector2i size = rhi::texture_size(tex);
    EXPECT_EQ(size.x, io().Fonts->TexWidth);
    EXPECT_EQ(size.y, io().Fonts->TexHeight);
    EXPECT_GT(size.x * size.y, 0);
    // The id is the handle's number cast to a pointer type, not an address. It must not be
    // dereferenced, only turned back into a handle.
    EXPECT_EQ(io().Fonts->TexID, reinterpret_cast<ImTextureID>(uintptr_t(tex)));
    const rhi::TextureSet* set = rhi::texture_set(backend().resource(ImGuiBackend::AtlasSet));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 1u);
    EXPECT_EQ(set->texture[0], tex);
    // The effects' previews see the same mapping; unknown textures have no id.
    EXPECT_EQ(vfx::edit_texture_id(tex), io().Fonts->TexID);
    EXPECT_EQ(vfx::edit_texture_id(tex + 12345u), nullptr);
    // The atlas's pixels went to the device texture whole, rows of four bytes a texel.
    const rhi::TextureDX11* t = rhi::texture(tex);
    ASSERT_NE(t, nullptr);
    u32 uploads = 0;
    for (const d3d::NullDevice::Call& c : device->calls())
        if (c.op == d3d::NullDevice::Op::UpdateSubresource && c.object == t->texture) {
            ++uploads;
            EXPECT_EQ(c.c, 0u);
            EXPECT_EQ(c.d, u32(size.x) * 4u);
        }
    // Exactly one upload: the atlas is neither sent in pieces nor sent again.
    EXPECT_EQ(uploads, 1u);

    EXPECT_NE(rhi::pipeline_state(backend().resource(ImGuiBackend::Pipeline)), nullptr);
    EXPECT_NE(backend().resource(ImGuiBackend::DepthStencil), rhi::InvalidHandle);
    EXPECT_NE(backend().resource(ImGuiBackend::Sampler), rhi::InvalidHandle);
    EXPECT_NE(backend().resource(ImGuiBackend::ConstBuffer), rhi::InvalidHandle);

    // The local copy of the handle outlives the shutdown, so the lookups below can show that both
    // the texture and its id mapping are gone.
    ImGuiBackend::shutdown();
    EXPECT_EQ(rhi::texture(tex), nullptr) << "the atlas goes with the context";
    EXPECT_EQ(vfx::edit_texture_id(tex), nullptr);
}

TEST_F(ImGuiBackendTest, start_init_then_init_ends_as_init_alone_and_a_shutdown_between_them_is_clean)
{
    // The atlas pixels and the render state after init alone, then after start_init and init.
    std::vector<unsigned char> first;
    // The plain init goes first and supplies the reference pixels; the round with start_init is
    // then compared with them.
    for (const bool started : {false, true}) {
        if (started) {
            ImGuiBackend::start_init();
            // is_inited is already true after start_init alone, while the listeners and the atlas
            // texture are still missing. It does not mean that input and drawing are ready.
            ASSERT_TRUE(ImGuiBackend::is_inited());
            EXPECT_EQ(kb.listeners().count(), 0u) << "the listeners come with init";
            EXPECT_EQ(backend().resource(ImGuiBackend::AtlasTexture), rhi::InvalidHandle);
        }
        ImGuiBackend::init();
        EXPECT_EQ(kb.listeners().count(), 1u);
        EXPECT_EQ(mouse.listeners().count(), 1u);
        const rhi::TextureDX11* t = rhi::texture(backend().resource(ImGuiBackend::AtlasTexture));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(i32(t->width), io().Fonts->TexWidth);
        EXPECT_EQ(i32(t->height), io().Fonts->TexHeight);
        EXPECT_NE(rhi::pipeline_state(backend().resource(ImGuiBackend::Pipeline)), nullptr);
        // The pixels the upload was given.
        unsigned char* atlas = nullptr;
        int w = 0, h = 0;
        io().Fonts->GetTexDataAsRGBA32(&atlas, &w, &h);
        const size_t bytes = size_t(w) * size_t(h) * 4;
        // Must hold before the comparison below: an empty result would leave the reference empty,
        // and the second round would then store its pixels instead of comparing them.
        ASSERT_GT(bytes, 0u);
        // The pixels belong to the font atlas and go away with the context at shutdown, so they
        // are copied to last into the next round.
        const std::vector<unsigned char> pixels(atlas, atlas + bytes);
        if (first.empty())
            first = pixels;
        else
            EXPECT_EQ(pixels, first);
        ImGuiBackend::init(); // a second init changes nothing
        EXPECT_EQ(kb.listeners().count(), 1u);
        ImGuiBackend::shutdown();
    }
    // A start that no init follows ends with the shutdown: the worker is waited for.
    ImGuiBackend::start_init();
    ImGuiBackend::shutdown();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_FALSE(ImGuiBackend::is_inited());
}

TEST_F(ImGuiBackendTest, input_after_shutdown_changes_nothing_and_does_not_crash)
{
    ImGuiBackend::init();
    ImGuiBackend::shutdown();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(kb.listeners().count(), 0u);
    EXPECT_EQ(mouse.listeners().count(), 0u);
    EXPECT_EQ(touch.count(), 0u);
    // The listener lists are empty now, so these events reach nobody. The direct calls further
    // down are the ones that exercise the backend's own handling of a missing context.
    kb.down(65);
    mouse.press(0);
    mouse.move(3.0f, 3.0f);
    mouse.wheel(1.0f);
    touch.began(100001, 0.5f, 0.5f);
    touch.ended(100001);
    // Even a device that still calls the backend directly reaches no context.
    backend().on_key_down(65);
    backend().on_button_down(0);
    backend().on_move(Vector2(1.0f, 1.0f), 0);
    backend().on_touch_began(100001);
    // The late calls must not bring a context back to life either.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    ImGuiBackend::shutdown(); // twice is fine
}

TEST_F(ImGuiBackendTest, one_frame_draws_an_effect_panel_with_icon_glyphs_from_the_atlas)
{
    ImGuiBackend::init();
    ASSERT_TRUE(ImGuiBackend::is_inited());
    vfx::AttractEffector attract;
    bool on = true;
    io().IniFilename = nullptr; // the test writes no settings file
    ImGui::NewFrame();
    // Fixed position and size keep the panel's rows inside the window, where they produce
    // vertices, and make this frame comparable with the second one below.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 300.0f));
    ImGui::Begin("effect", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // No input reaches the sliders in this frame, so the panel reports no edit.
    EXPECT_FALSE(attract.edit());
    // The value has to be true: the ticked box is the glyph 0xF046 looked for below.
    vfx::widgets::toggle("enabled", &on);
    ImGui::End();
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->CmdListsCount, 0);
    const ImFontGlyph* icon = backend().font(0)->FindGlyphNoFallback(0xF046);
    ASSERT_NE(icon, nullptr);
    bool icon_drawn = false;
    int commands = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& c : list->CmdBuffer) {
            ++commands;
            // Text, icons and plain shapes all sample the font atlas in ImGui, so a panel without
            // previews needs no other texture.
            EXPECT_EQ(c.TextureId, vfx::edit_texture_id(backend().resource(ImGuiBackend::AtlasTexture)));
        }
        // Exact float comparison works because ImGui copies the glyph's corner coordinates
        // unchanged into the vertices of an unclipped quad.
        for (const ImDrawVert& v : list->VtxBuffer)
            icon_drawn = icon_drawn || (v.uv.x == icon->U0 && v.uv.y == icon->V0);
    }
    EXPECT_GT(commands, 0);
    EXPECT_TRUE(icon_drawn) << "the ticked box of the toggle comes from the merged icon glyphs";
    // The panel's four slider rows are there: the same window without them draws far less.
    const int with_panel = data->TotalVtxCount;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 300.0f));
    ImGui::Begin("effect", nullptr, ImGuiWindowFlags_NoSavedSettings);
    vfx::widgets::toggle("enabled", &on);
    ImGui::End();
    ImGui::Render();
    // The margin is 4 rows of at least 40 vertices, 160 in all. At four vertices a quad, that is
    // ten quads a row.
    EXPECT_GT(with_panel, ImGui::GetDrawData()->TotalVtxCount + 4 * 40);
}

// ---- the font stream

TEST(FontStream, decodes_to_the_input_for_fonts_and_hard_blocks)
{
    std::vector<std::vector<u8>> blocks;
    // The two smallest inputs, no bytes and one byte, leave nothing to repeat.
    blocks.push_back({});
    blocks.push_back({42});
    blocks.push_back(std::vector<u8>(300000, 7)); // one long run: lengths above 65,536 split
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run packs
    // the same noise.
    std::mt19937 rng(5);
    std::vector<u8> noise(70000);
    for (u8& b : noise)
        b = u8(rng());
    blocks.push_back(noise); // literal runs past 2,048 and 65,536
    std::vector<u8> far = noise;
    // Zeros fill the space after the 70,000 noise bytes, so the block mixes literals, long runs
    // and one distant repeat.
    far.resize(600000, 0);
    std::copy(noise.begin(), noise.begin() + 5000, far.begin() + 400000); // a repeat 400 KB back
    blocks.push_back(far);
    std::ifstream ttf("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    blocks.emplace_back(std::istreambuf_iterator<char>(ttf), std::istreambuf_iterator<char>());
    // If the font is not installed, the stream reads as empty. This stops the case there instead
    // of letting it pass on an empty block.
    ASSERT_GT(blocks.back().size(), 100000u);
    for (const std::vector<u8>& b : blocks) {
        std::vector<u8> packed, back;
        ASSERT_TRUE(tool::compress_font_stream(b.data(), b.size(), &packed));
        ASSERT_TRUE(tool::decompress_font_stream(packed.data(), packed.size(), &back)) << b.size();
        EXPECT_TRUE(back == b) << b.size();
    }
    // The font shrinks; the built-in stream is that font.
    std::vector<u8> packed, back;
    tool::compress_font_stream(blocks.back().data(), blocks.back().size(), &packed);
    // Packing must save more than a quarter of the font's size; a stream of mere literals would
    // still round-trip but fail here.
    EXPECT_LT(packed.size(), blocks.back().size() * 3 / 4);
    ASSERT_TRUE(tool::decompress_font_stream(embedded::debug_font_stream, embedded::debug_font_stream_size, &back));
    EXPECT_TRUE(back == blocks.back());
}

TEST(FontStream, the_decoder_refuses_damaged_streams)
{
    // Four times "abc" and a final "d": 13 bytes that offer the packer both literals and a repeat
    // overlapping itself at distance 3.
    const std::vector<u8> text = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd'};
    std::vector<u8> packed, back;
    ASSERT_TRUE(tool::compress_font_stream(text.data(), text.size(), &packed));
    // The intact stream has to decode first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(tool::decompress_font_stream(packed.data(), packed.size(), &back));
    for (size_t i = 0; i < packed.size(); ++i) {
        if (i >= 12 && i < 16)
            continue; // the window size is informative only
        std::vector<u8> bad = packed;
        // XOR with a nonzero value changes the byte whatever it was, so no round tests an
        // undamaged stream by chance.
        bad[i] ^= 0x5A;
        std::vector<u8> out;
        // This holds when the decoder refuses the stream or when its output differs from the text;
        // it fails only if a changed byte goes unnoticed and the text still comes out.
        EXPECT_FALSE(tool::decompress_font_stream(bad.data(), bad.size(), &out) && out == text) << i;
    }
    // Here a refusal is required at every length from 0, the empty stream, to one byte short of
    // the whole.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        std::vector<u8> out;
        EXPECT_FALSE(tool::decompress_font_stream(packed.data(), cut, &out)) << cut;
    }
    // Adler-32 keeps two sums. The low half is 1 plus the nine byte values, 1 + 919 = 920 =
    // 0x0398; the high half adds up the running low sums, 4582 = 0x11E6.
    EXPECT_EQ(tool::font_stream_adler32(reinterpret_cast<const u8*>("Wikipedia"), 9), 0x11E60398u);
}

} // namespace
} // namespace tarnel::test
