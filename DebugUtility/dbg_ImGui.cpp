// The debug UI backend: the library's context, fonts, atlas texture, render state and input.
#include "DebugUtility/dbg_ImGui.h"

#include "Core/base/Allocator.h"
#include "Core/base/CoreObject.h"
#include "Core/base/OsServices.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/VisualFX/vfx_EditPanels.h"
#include "Engine/Visualization30/VisualFX/vfx_EditRenderers.h"
#include "Engine/Visualization30/VisualFX/vfx_EditWidgets.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnel::embedded {
// DejaVu Sans Mono in the library's compressed font stream, written at build time by fontpack.
extern const unsigned char debug_font_stream[];
// The array is declared without a bound, so sizeof cannot give its length and the size travels
// beside it.
extern const unsigned int debug_font_stream_size;
} // namespace tarnel::embedded

namespace tarnel::dbg {

namespace {

constexpr const char* Channel = "ImGui";

// The library takes its allocation functions as a pair: a block from here must come back through
// imgui_free, so both use the same allocator. The last parameter is the user pointer, which
// start_init passes as null.
void* imgui_alloc(size_t size, void*)
{
    return mem::std_mem()->alloc(size);
}

void imgui_free(void* block, void*)
{
    // The library may free a null pointer, so that case ends here and the allocator sees only real
    // blocks.
    if (block != nullptr)
        mem::std_mem()->free(block);
}

// The library linked, not only the headers: "1.86" and the like, at least 1.82.
bool version_ok()
{
    const char* v = ImGui::GetVersion();
    int major = 0, minor = 0;
    // Two numbers must parse, and they are compared as one: "1.86" gives 186 and passes, "1.81"
    // gives 181 and fails. Anything after the minor number, as in "1.89.2", is ignored.
    if (v == nullptr || std::sscanf(v, "%d.%d", &major, &minor) != 2 || major * 100 + minor < 182) {
        log::error(Channel, "Dear ImGui %s is older than 1.82, the debug UI is off\n", v != nullptr ? v : "?");
        return false;
    }
    // The same limit for the headers this was compiled with: 1.82 is 18200 in their numbering.
    return IMGUI_VERSION_NUM >= 18200;
}

// The texture id is the handle's number itself held in a pointer-sized value, not an address to
// read through. A handle that no longer names a texture maps to null.
ImTextureID texture_id_of(u32 texture)
{
    return rhi::texture(texture) != nullptr ? reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)) : nullptr;
}

// Resetting the handle after the call makes a repeated release do nothing, and an invalid handle
// never reaches the release function.
template <typename Release>
void release(rhi::Handle& h, Release fn)
{
    if (h != rhi::InvalidHandle)
        fn(h);
    h = rhi::InvalidHandle;
}

} // namespace

ImGuiBackend& ImGuiBackend::instance()
{
    // Built on the first call, and the only instance, since the constructor is private.
    static ImGuiBackend backend;
    return backend;
}

bool ImGuiBackend::is_inited()
{
    // True from start_init on, so also while the atlas is still being built; _ready is what tells
    // that init has run.
    return instance()._context != nullptr;
}

void ImGuiBackend::use_devices(input::Keyboard* keyboard, input::Mouse* mouse, input::TouchPanel* touch)
{
    ImGuiBackend& b = instance();
    // The flag separates "given as null" from "not given": once it is set, a null device stays
    // absent and the input system is not asked for one.
    b._devices_given = true;
    b._given_keyboard = keyboard;
    b._given_mouse = mouse;
    b._given_touch = touch;
}

void ImGuiBackend::use_screen_height(u32 height)
{
    // Read once, when start_init adds the fonts. A later call changes the sizes only after a
    // shutdown and a new start.
    instance()._screen_height = height;
}

void ImGuiBackend::start_init()
{
    ImGuiBackend& b = instance();
    // A second start must not touch the atlas, which a worker may be filling.
    if (b._context != nullptr)
        return;
    // A refused version leaves _context null, the state in which the other entry points and the
    // input handlers do nothing.
    if (!version_ok())
        return;
    IMGUI_CHECKVERSION();
    // Set before CreateContext because the context itself is allocated through these functions,
    // and DestroyContext frees it the same way.
    ImGui::SetAllocatorFunctions(&imgui_alloc, &imgui_free, nullptr);
    b._context = ImGui::CreateContext();
    ImGui::SetCurrentContext(b._context);
    b._ready = false;
    // Only a note, not a failure: 2-byte indices are reported as 16-bit.
    if (sizeof(ImDrawIdx) != 4)
        log::note(Channel, "Dear ImGui %s draws with %u-bit indices\n", ImGui::GetVersion(),
                  unsigned(sizeof(ImDrawIdx) * 8));

    ImGuiIO& io = ImGui::GetIO();
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    io.DisplaySize = ImVec2(float(w), float(h));
    io.DeltaTime = 1.0f / 60.0f;
    // The window layout lives in the data folder only, read and written by the game's own reader
    // and one-step writer (the library writes no file itself): without a folder, or when its
    // file is no plain file there (a FIFO would hold the start, a link out of the folder would
    // be written through), the layout is not kept.
    char dir[os::UserFolderPathSize];
    // A null name turns off the library's own loading and saving of the settings file.
    io.IniFilename = nullptr;
    // An empty path means "not kept". It is filled only after the read below is accepted, and
    // shutdown writes only when it is filled.
    b._ini_path[0] = 0;
    if (os::user_data_dir(dir, sizeof(dir))) {
        char path[sizeof(b._ini_path)];
        std::snprintf(path, sizeof(path), "%s/imgui.ini", dir);
        std::string bytes;
        // At most 1,048,576 bytes are asked for. A negative result leaves the path empty, so
        // nothing is written later either; 0 keeps the path with nothing to load; above 0 the text
        // is loaded too.
        const int got = io::read_data_file(path, 1u << 20, bytes);
        if (got >= 0)
            std::memcpy(b._ini_path, path, sizeof(path));
        if (got > 0)
            ImGui::LoadIniSettingsFromMemory(bytes.data(), bytes.size());
    }

    // The fonts must all be in the atlas before the build starts. A height of 1080 still takes the
    // small sizes, 1081 the large ones.
    b.add_fonts(b._screen_height > LargeScreenHeight);
    // Set before the worker starts, since build_atlas reads it and does nothing when it is null.
    b._building = io.Fonts;
    // The atlas's glyphs are rasterised on the CPU alone: a worker does it while the caller goes on.
    if (!b._atlas_build.start())
        b.build_atlas();
}

void ImGuiBackend::init()
{
    ImGuiBackend& b = instance();
    // A caller that skipped start_init gets both halves here, with the wait below following at
    // once.
    if (b._context == nullptr)
        start_init();
    // The context is tested again because start_init may have refused the library.
    if (b._context == nullptr || b._ready)
        return;
    // The worker writes into the atlas until this returns, so everything that reads the atlas or
    // clears _building comes after it.
    b._atlas_build.wait();
    b._building = nullptr;
    // Set before the remaining steps: if the upload or a state fails, it is logged or left
    // invalid, and a later init does not try again until after a shutdown.
    b._ready = true;
    attach();
    b.upload_atlas();
    b.make_render_state();
    vfx::set_edit_texture_ids(&texture_id_of);
    vfx::install_edit_panels();
    ImGuiIO& io = ImGui::GetIO();
    log::note(Channel, "Dear ImGui %s ready: atlas %dx%d, %d fonts\n", ImGui::GetVersion(), io.Fonts->TexWidth,
              io.Fonts->TexHeight, io.Fonts->Fonts.Size);
}

// May be called again to change devices, for example after use_devices.
void ImGuiBackend::attach()
{
    ImGuiBackend& b = instance();
    if (b._context == nullptr)
        return;
    // The old devices are left first, so that no device holds this listener twice and none that
    // was replaced still reports here.
    b.detach();
    input::System& sys = input::system();
    b._keyboard = b._devices_given ? b._given_keyboard : sys.keyboard(0);
    b._mouse = b._devices_given ? b._given_mouse : sys.mouse(0);
    b._touch = b._devices_given ? b._given_touch : sys.touch_panel(0);
    if (b._mouse != nullptr)
        b._mouse->listeners().add(&b);
    if (b._keyboard != nullptr)
        b._keyboard->listeners().add(&b);
    if (b._touch != nullptr)
        b._touch->add(&b);
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    // The pointer starts in the middle of the window, 640, 360 in a 1280 by 720 one, which gives
    // relative mouse movement a point to start from.
    b._cursor_x = float(w) * 0.5f;
    b._cursor_y = float(h) * 0.5f;
    b._active_touch = input::TouchPanel::FreeKey;

    ImGuiIO& io = ImGui::GetIO();
    // Each code is an index into KeysDown, which on_key_down fills with the same key codes: when
    // the library asks for ImGuiKey_A it looks at KeysDown[65]. All the codes must stay below
    // MaxKeyCode.
    const struct {
        ImGuiKey key;
        int code;
    } map[] = {
        {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
        {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
        {ImGuiKey_End, 35},       {ImGuiKey_Delete, 46},    {ImGuiKey_Backspace, 8},   {ImGuiKey_Enter, 13},
        {ImGuiKey_Escape, 27},    {ImGuiKey_A, 65},         {ImGuiKey_C, 67},          {ImGuiKey_V, 86},
        {ImGuiKey_X, 88},         {ImGuiKey_Y, 89},         {ImGuiKey_Z, 90},
    };
    for (const auto& m : map)
        io.KeyMap[m.key] = m.code;
}

// Removal goes through the stored pointers, so a device must stay alive while attached. Clearing
// them makes a second call harmless.
void ImGuiBackend::detach()
{
    if (_mouse != nullptr)
        _mouse->listeners().remove(this);
    if (_keyboard != nullptr)
        _keyboard->listeners().remove(this);
    if (_touch != nullptr)
        _touch->remove(this);
    _mouse = nullptr;
    _keyboard = nullptr;
    _touch = nullptr;
    _active_touch = input::TouchPanel::FreeKey;
}

void ImGuiBackend::add_fonts(bool large)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // The atlas is as tall as its glyphs need, not rounded up to a power of two: the same glyphs
    // in a texture the start uploads in part of the time.
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // All three table fonts are cut from this one stream. Their names are labels; size, spacing,
    // brightness and oversampling make the difference.
    const void* data = embedded::debug_font_stream;
    const int size = int(embedded::debug_font_stream_size);
    const struct {
        const char* name;
        float size, large_size;
        bool snap;
        float spacing, large_spacing;
        float multiply;
        int oversample_h, oversample_v;
    } table[3] = {
        {"Gohu", 14.0f, 17.0f, true, 1.0f, 0.0f, 1.7f, 3, 1},
        {"EnvyCodeR", 14.0f, 16.0f, false, 0.0f, 0.0f, 1.0f, 3, 2},
        {"VeraMono", 14.0f, 16.0f, false, 0.0f, 0.0f, 1.7f, 3, 2},
    };
    for (u32 i = 0; i < 3; ++i) {
        const auto& f = table[i];
        ImFontConfig cfg;
        std::snprintf(cfg.Name, sizeof(cfg.Name), "%s", f.name);
        cfg.PixelSnapH = f.snap;
        // The first font gets one extra pixel between glyphs at 14 pixels and none at 17.
        cfg.GlyphExtraSpacing.x = large ? f.large_spacing : f.spacing;
        cfg.RasterizerMultiply = f.multiply;
        cfg.OversampleH = f.oversample_h;
        cfg.OversampleV = f.oversample_v;
        const float px = large ? f.large_size : f.size;
        // The stream stays in the executable: the atlas decompresses its own copy.
        _fonts[i] = atlas->AddFontFromMemoryCompressedTTF(data, size, px, &cfg);
        // A font that failed keeps its null slot, which font() returns, and skips the icons: they
        // are merged into the font added just before them.
        if (_fonts[i] == nullptr) {
            log::error(Channel, "the debug font \"%s\" did not load, ignoring it\n", f.name);
            continue;
        }
        vfx::widgets::add_icon_glyphs(atlas, px, nullptr, true);
    }
    // The fourth font is the library's built-in one, so it needs no stream. It gets no icon
    // glyphs.
    ImFontConfig tiny;
    std::snprintf(tiny.Name, sizeof(tiny.Name), "%s", "ProggyTiny");
    tiny.SizePixels = 10.0f;
    tiny.OversampleH = 3;
    tiny.OversampleV = 2;
    _fonts[3] = atlas->AddFontDefault(&tiny);
    // Without this the library falls back to the first font in the atlas.
    if (_fonts[0] != nullptr)
        ImGui::GetIO().FontDefault = _fonts[0];
}

// Runs on a worker, or inside start_init when none takes it. It reaches the atlas through
// _building and not through the library's current context.
void ImGuiBackend::build_atlas()
{
    // The pixels are built and kept by the atlas, which upload_atlas reads.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (_building != nullptr)
        _building->GetTexDataAsRGBA32(&pixels, &w, &h);
}

void ImGuiBackend::upload_atlas()
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels were built by build_atlas, so this normally just hands back the atlas's own
    // buffer, which is not to be freed here.
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    // On this and the next failure the handles stay invalid and init carries on with the render
    // state.
    if (pixels == nullptr || w <= 0 || h <= 0) {
        log::error(Channel, "the font atlas was not built, the debug UI has no texture\n");
        return;
    }
    rhi::TextureDesc desc;
    desc.type = rhi::texture2D;
    desc.format = rhi::fmtA8R8G8B8;
    desc.width = u32(w);
    desc.height = u32(h);
    desc.name = "imgui-atlas";
    _res[AtlasTexture] = rhi::create_texture(desc);
    if (_res[AtlasTexture] == rhi::InvalidHandle) {
        log::error(Channel, "the font atlas texture (%dx%d) was refused\n", w, h);
        return;
    }
    // Four bytes per pixel: a 512 by 256 atlas is 524,288 bytes.
    rhi::write_texture_level(_res[AtlasTexture], 0, 1, pixels, u32(w) * u32(h) * 4u);
    // Only after the texture exists, since texture_id_of gives null for a handle that names none.
    atlas->SetTexID(texture_id_of(_res[AtlasTexture]));
    rhi::TextureSetDesc set;
    set.count = 1;
    set.texture[0] = _res[AtlasTexture];
    _res[AtlasSet] = rhi::acquire_texture_set(set);
}

void ImGuiBackend::make_render_state()
{
    // The package comes before the lookup below, which needs its programs in place.
    rhi::ShaderCache::update_from_package(rhi::DbgDraw::PackageName);
    const rhi::ShaderSet::Shader* shader = rhi::ShaderSet::find_shader("vp-dbg-ptc");
    // A missing program costs only the pipeline and its constant buffer; the depth-stencil and
    // sampler states are still made.
    if (shader == nullptr) {
        log::error(Channel, "the program \"vp-dbg-ptc\" is missing (the debug drawer starts first), no render state\n");
    } else if (_res[Pipeline] == rhi::InvalidHandle || rhi::pipeline_state(_res[Pipeline]) == nullptr) {
        // Pipeline states live as long as the render interface: a later init takes this one again.
        rhi::PipelineDesc desc;
        desc.vertex_layout = shader->layout;
        desc.vertex_program = "vp-dbg-ptc";
        desc.fragment_program = "fp-dbg-ptc";
        rhi::BlendTarget& target = desc.render_state.target[0];
        target.set_blend_enabled(true);
        // With a source alpha of 0.25 the result is a quarter of the new colour plus three
        // quarters of what was there.
        target.set_color(0, 2, 3); // add, source alpha, inverse source alpha
        _res[Pipeline] = rhi::create_pipeline_state(desc);
    }
    // With neither test nor write, panels cover the scene whatever its depth, and their own order
    // decides what is on top.
    rhi::DepthStencilStateDesc depth;
    depth.depth_test = 0;
    depth.depth_write = 0;
    _res[DepthStencil] = rhi::acquire_depth_stencil_state(depth);
    rhi::SamplerStateDesc sampler;
    sampler.count = 1;
    rhi::SamplerStateDesc::Slot& s = sampler.slot[0];
    s.address_u = s.address_v = s.address_w = 1;
    s.min_filter = s.mag_filter = 1;
    s.mip_filter = 2;
    _res[Sampler] = rhi::acquire_sampler_state(sampler);
    // The buffer is made from the pipeline, so it comes last and only when there is one.
    if (_res[Pipeline] != rhi::InvalidHandle)
        _res[ConstBuffer] = rhi::create_vertex_const_buffer(_res[Pipeline], 0);
}

// Also valid after start_init alone: the handles are then still invalid and are skipped.
void ImGuiBackend::shutdown()
{
    ImGuiBackend& b = instance();
    if (b._context == nullptr)
        return;
    // The atlas belongs to the context, so the worker must be done before the context is destroyed
    // below.
    b._atlas_build.wait();
    b._building = nullptr;
    b._ready = false;
    // Window messages arrive until the input system stops: nothing may reach a destroyed context.
    b.detach();
    // Withdrawn before the textures go, so that no image preview asks for an id during the
    // release.
    vfx::set_edit_texture_ids(nullptr);
    // Users go before what they use: the set is released before its texture. The pipeline is left
    // out on purpose, and its handle stays for make_render_state to take again.
    release(b._res[ConstBuffer], rhi::destroy_const_buffer);
    release(b._res[Sampler], rhi::release_sampler_state_shared);
    release(b._res[DepthStencil], rhi::release_depth_stencil_state);
    release(b._res[AtlasSet], rhi::release_texture_set);
    release(b._res[AtlasTexture], rhi::destroy_texture);
    // The fonts die with the context's atlas; font() returns null from here on.
    for (ImFont*& f : b._fonts)
        f = nullptr;
    if (b._ini_path[0] != 0 && b._context != nullptr) {
        // The save reads the library's current context, which may have been changed since the
        // start.
        ImGui::SetCurrentContext(b._context);
        size_t size = 0;
        // The text is the library's own memory, so it has to be written out before DestroyContext.
        const char* text = ImGui::SaveIniSettingsToMemory(&size);
        // Written only by the game that holds the data folder: a second one writes nothing there.
        const std::string folder(b._ini_path, std::strrchr(b._ini_path, '/'));
        os::FolderClaim claim = os::FolderClaim::held;
        // When no claim is on record the folder counts as free to write; only a recorded claim
        // other than held stops the save.
        const bool shared = os::last_folder_claim(folder.c_str(), &claim) && claim != os::FolderClaim::held;
        // The folder is made last in the chain, so it is not created when there is nothing to
        // write.
        if (text != nullptr && size > 0 && !shared && os::make_own_folder(folder.c_str()))
            io::replace_file(b._ini_path, text, u32(size));
    }
    ImGui::DestroyContext(b._context);
    // A null context turns late input into a no-op and lets start_init run again.
    b._context = nullptr;
}

// ---- input ------------------------------------------------------------------------------------

void ImGuiBackend::on_button_down(i32 button)
{
    // Only buttons 0 to 2 are passed on; other numbers are dropped before they can index the
    // array.
    if (_context != nullptr && button >= 0 && button <= 2)
        ImGui::GetIO().MouseDown[button] = true;
}

void ImGuiBackend::on_button_up(i32 button)
{
    if (_context != nullptr && button >= 0 && button <= 2)
        ImGui::GetIO().MouseDown[button] = false;
}

void ImGuiBackend::on_move(const Vector2& delta, u32 elapsed)
{
    (void)elapsed;
    if (_context == nullptr)
        return;
    // Mode 1 has a cursor position to copy. Otherwise movement is added up: from 640, 360 a delta
    // of 5, -3 gives 645, 357. Both write the same fields, so a change of mode goes on from the
    // last position.
    if (_mouse != nullptr && _mouse->mode() == 1) {
        const Vector2 at = _mouse->cursor_position();
        _cursor_x = at.x;
        _cursor_y = at.y;
    } else {
        _cursor_x += delta.x;
        _cursor_y += delta.y;
    }
    ImGui::GetIO().MousePos = ImVec2(_cursor_x, _cursor_y);
}

void ImGuiBackend::on_wheel(float steps, u32 elapsed)
{
    (void)elapsed;
    if (_context != nullptr)
        ImGui::GetIO().MouseWheel = steps;
}

void ImGuiBackend::on_key_down(i32 key)
{
    // The sign is tested before the cast, and the range ends at 511, the last index the key array
    // is used with.
    if (_context != nullptr && key >= 0 && u32(key) < MaxKeyCode)
        ImGui::GetIO().KeysDown[key] = true;
}

void ImGuiBackend::on_key_up(i32 key)
{
    if (_context != nullptr && key >= 0 && u32(key) < MaxKeyCode)
        ImGui::GetIO().KeysDown[key] = false;
}

void ImGuiBackend::on_char(u16 character)
{
    _last_char = character;
}

bool ImGuiBackend::touch_position(u32 key, float* x, float* y) const
{
    input::TouchPoint pt;
    if (_touch == nullptr || !_touch->find_point(key, &pt))
        return false;
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    *x = std::clamp(pt.x, 0.0f, 1.0f) * float(w);
    *y = std::clamp(pt.y, 0.0f, 1.0f) * float(h);
    return true;
}

void ImGuiBackend::on_touch_began(u32 key)
{
    // One finger acts as the left button. Others that land meanwhile are ignored.
    if (_context == nullptr || _active_touch != input::TouchPanel::FreeKey)
        return;
    _active_touch = key;
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    // If the point is not found the press still counts, at the last cursor position.
    if (touch_position(key, &_cursor_x, &_cursor_y))
        io.MousePos = ImVec2(_cursor_x, _cursor_y);
}

void ImGuiBackend::on_touch_moved(u32 key, float dx, float dy)
{
    (void)dx;
    (void)dy;
    if (_context == nullptr || key != _active_touch)
        return;
    // The position is read afresh instead of adding the deltas, so no error builds up over a long
    // drag.
    if (touch_position(key, &_cursor_x, &_cursor_y))
        ImGui::GetIO().MousePos = ImVec2(_cursor_x, _cursor_y);
}

void ImGuiBackend::on_touch_ended(u32 key)
{
    if (_context == nullptr || key != _active_touch)
        return;
    // Frees the place for the next touch that begins. A finger already resting on the panel does
    // not take over, because only on_touch_began claims it.
    _active_touch = input::TouchPanel::FreeKey;
    ImGui::GetIO().MouseDown[0] = false;
}

} // namespace tarnel::dbg
