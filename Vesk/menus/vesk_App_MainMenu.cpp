// The main-menu stage: its stage operations, the page stack and the shared page operations, the
// menus' frame, the developer shortcuts, and the main, difficulty and test-level pages.
#include "Vesk/menus/vesk_App_MainMenu.h"

#include "Core/app/g_Localization.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Serializable.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Render2D/r2d_Drawable2D.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_DynMusic.h"
#include "Core/app/app_BuildNumber.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/app/vesk_UISkin.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

using ui::GameUI;

namespace {

// These follow the Windows virtual-key numbering, in which letters and digits have the codes of
// their characters. That is why on_developer_key can compare a key directly with '7' or 'W'.
constexpr i32 kVkControl = 17;
constexpr i32 kVkF1 = 112;
constexpr i32 kVkF5 = 116;
// The raw pad's virtual buttons of the freeze and of the pad choice.
constexpr u32 kVbFaceDown = 0;
constexpr u32 kVbSelect = 10;
constexpr u32 kVbStart = 11;

// strncpy writes no terminator when the source fills the whole count, so the last byte is set by
// hand. A longer path is cut to LevelFileSize - 1 characters. The target must hold LevelFileSize
// bytes and the source must not be null.
void copy_level_file(char* out, const char* file)
{
    std::strncpy(out, file, App::LevelFileSize - 1);
    out[App::LevelFileSize - 1] = 0;
}

} // namespace

const char* save_notice()
{
    // One static buffer serves both reasons. The returned pointer stays valid, but a later call
    // may rewrite the text behind it, so use it within the frame and do not keep it.
    static CharBuffer<1200> text;
    if (Common::cheat_room_enabled())
        return "Cheat room on: saving is off until you quit";
    // Saving that is off outranks a save that is merely put off: when both reasons exist, only
    // this one is told.
    if (const char* reason = Common::save_off_reason()) {
        text.format("Playing without saving: %s", reason);
        return text.c_str();
    }
    // Saving goes on: the save put off is written once the folder is back, and the notice goes.
    if (const char* reason = Common::save_pending_reason()) {
        text.format("Not saved yet: %s", reason);
        return text.c_str();
    }
    return nullptr;
}

namespace {

// The notice of the last game file refused (the resource cache's refusals), or nullptr.
const char* refusal_notice()
{
    static CharBuffer<600> damaged;
    const rc::Cache& cache = rc::cache();
    const u32 refused = cache.refusal_count();
    if (refused == 0)
        return nullptr;
    // The newest refusal stands for all of them. With three refusals the text names the third and
    // points to the log for the others.
    const rc::Cache::Refusal& last = cache.refusal(refused - 1);
    damaged.format("A game file was refused: \"%s\" %s; the levels that need it cannot be played%s", last.file.c_str(),
                   last.why.c_str(), refused > 1 ? " (the log names the others)" : "");
    return damaged.c_str();
}

} // namespace

// Fills the array from the front without gaps. There are four places that append, which is exactly
// MaxMainPageNotices, so a further notice needs a larger constant. The pointers lead to literals
// or static buffers and hold their text until the next call.
u32 main_page_notices(bool tell_silence, const char* out[MaxMainPageNotices])
{
    static CharBuffer<1200> aside;
    u32 n = 0;
    if (const char* notice = save_notice())
        out[n++] = notice;
    if (const char* name = Common::set_aside_save_name()) {
        // Only the part after the last slash is shown: "a/b/c" gives "c", and a name without a
        // slash is shown whole.
        const char* base = std::strrchr(name, '/');
        aside.format("The save could not be read: it was set aside as \"%s\" and the game starts afresh",
                     base != nullptr ? base + 1 : name);
        out[n++] = aside.c_str();
    }
    if (const char* refused = refusal_notice())
        out[n++] = refused;
    if (tell_silence && audio::System::instance().is_silent())
        out[n++] = "No sound device: the game runs silent";
    return n;
}

namespace {

// The HUD's score text: 0.7 of its 0.06 line, in screen heights; white on a dark band.
constexpr f32 kNoticeText = 0.042f;
constexpr f32 kNoticeMargin = 0.03f;
// A lower layer lies in front: the text at 2 covers the band at 3, and both cover the page
// background, which draw_menu_frame puts at 200.
constexpr u32 kNoticeBandLayer = 3, kNoticeTextLayer = 2;
constexpr u32 kNoticeLines = 8;

// The notices along the top of the client area, above the page's title (the page's rows reach the
// bottom), in front of it: each wrapped at words to the window's width, so that none is cut off
// or shrunk below the HUD's text.
void draw_notices(App& app, r2d::Render2D& r, f32 w, f32 h, const char* const* notices, u32 count)
{
    if (count == 0)
        return;
    const r2d::Font_ref font = app.load_hud_fonts();
    // The sample is measured at scale 1 and gives the font's own line height, from which the scale
    // for the wanted height follows.
    const Vector2 unit = r.text_size(font, "Ag");
    // The negated comparison also catches a NaN height, and it keeps a zero height out of the
    // division below.
    if (!(unit.y > 0.0f))
        return;
    // For a client area 1080 high the text is 45.36 high and lines are 56.7 apart. If the font
    // measures 20, the scale is 2.268. The margin is floor(32.4) = 32, which leaves 1856 of a
    // width of 1920 for text.
    const f32 k = kNoticeText * h / unit.y, line_h = 1.25f * kNoticeText * h;
    const f32 margin = std::floor(kNoticeMargin * h), room = w - 2.0f * margin;
    CharBuffer<1200> lines[kNoticeLines];
    u32 n = 0;
    // Both loops stop at kNoticeLines, so when the notices wrap to more than eight lines it is the
    // later, less pressing ones that are cut.
    for (u32 i = 0; i < count && n < kNoticeLines; ++i) {
        const char* at = notices[i];
        while (*at != 0 && n < kNoticeLines) {
            // The longest run of whole words that fits; one word alone when none does.
            CharBuffer<1200>& line = lines[n++];
            line.clear();
            const char* end = at;
            // Tries the line one word longer each time: p is the start of the next word, end is
            // the end of the last prefix accepted. The prefix is measured again as a whole, at
            // scale 1, and multiplied by k to compare with the room.
            for (const char* p = at;;) {
                const char* word_end = std::strchr(p, ' ');
                if (word_end == nullptr)
                    word_end = p + std::strlen(p);
                CharBuffer<1200> tried;
                tried.format("%.*s", int(word_end - at), at);
                // With end still at the line's start nothing has been accepted yet, so the first
                // word is taken however wide it is. Without this test a single overlong word would
                // never be consumed and the outer loop would only add empty lines.
                if (end != at && r.text_size(font, tried.c_str()).x * k > room)
                    break;
                end = word_end;
                if (*word_end == 0)
                    break;
                p = word_end + 1;
            }
            line.format("%.*s", int(end - at), at);
            // The space at the break is skipped, so the next line does not start with it. At the
            // terminator the position stays there and ends the loop.
            at = *end == ' ' ? end + 1 : end;
        }
    }
    const f32 top = margin;
    // The band reaches half a margin below the last line: two lines at height 1080 give 32 + 113.4
    // + 16 = 161.4.
    r.draw_rect(0.0f, 0.0f, w, top + f32(n) * line_h + 0.5f * margin, kNoticeBandLayer,
                Color(0.0f, 0.0f, 0.0f, 0.75f).to_rgba32(), true, r2d::blendAlpha);
    // The line is passed as an argument to "%s" and not as the format, because a file name in it
    // may hold a percent sign.
    for (u32 i = 0; i < n; ++i)
        r.draw_text_scaled_format(font, margin, top + f32(i) * line_h, u8(kNoticeTextLayer), k, k, 0.0f, nullptr,
                                  Color(1.0f, 1.0f, 1.0f, 1.0f).to_rgba32(), r2d::alignStart, r2d::alignStart, "%s",
                                  lines[i].c_str());
}

} // namespace

WindowPlacement menu_window_placement(u32 width, u32 height, u32 screen_w, u32 screen_h)
{
    WindowPlacement p;
    p.bordered = true;
    p.topmost = false;
    // The size is cut before the position is computed. The subtraction below is unsigned, and a
    // window larger than the screen would wrap round. 1920 x 1080 on a 1366 x 768 screen becomes
    // 1366 x 768 at (0, 0); 1280 x 720 on 1920 x 1080 lands at (320, 180).
    p.width = width < screen_w ? width : screen_w;
    p.height = height < screen_h ? height : screen_h;
    p.x = i32((screen_w - p.width) / 2);
    p.y = i32((screen_h - p.height) / 2);
    return p;
}

void draw_menu_frame(App& app, const rhi::TextureImage& background, cam::Camera& camera, const char* const* notices,
                     u32 notice_count)
{
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    // Both sides are held at 1 or more, so a client area that reports zero still gives a valid
    // view and no zero height to the notices.
    const u32 view[4] = {0, 0, u32(w > 0 ? w : 1), u32(h > 0 ? h : 1)};
    rhi::PacketListDesc desc;
    desc.targets[0].texture = rhi::InvalidHandle;
    desc.targets[0].load_action = 1;
    for (u32 i = 1; i < rhi::MaxColorTargets; ++i)
        desc.targets[i].load_action = 0;
    desc.depth.texture = rhi::InvalidHandle;
    desc.depth.load_action = 0;
    desc.name = "menu / 2D / UI";
    rhi::Handle scene = rhi::InvalidHandle;
    rhi::Handle lists[2] = {rhi::InvalidHandle, rhi::InvalidHandle};
    r2d::Render2D& r = r2d::Render2D::instance();
    // Without a scene there is nothing to record into, but the frame is still presented before
    // returning.
    if (rhi::create_render_scene(&scene, desc, 2, lists) == rhi::InvalidHandle) {
        rhi::present();
        return;
    }
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(lists[0], view);
    rhi::end_packet_list(lists[0]);
    // All drawing goes into the second list. The 2D work between begin and end is written into it
    // by end, then the debug drawing is flushed after it, so both must happen before the list is
    // closed.
    rhi::begin_packet_list(lists[1], view);
    r.begin();
    r.draw_image(background.frame(0), 0.0f, 0.0f, f32(view[2]), f32(view[3]), 200, Color(1, 1, 1, 1), r2d::blendAlpha,
                 r2d::fitStretch);
    app.draw_ui_clock(1.0f);
    draw_notices(app, r, f32(view[2]), f32(view[3]), notices, notice_count);
    r.end(lists[1], r2d::ScissorRect{});
    rhi::DbgDraw::flush(lists[1], camera.get_view_matrix(), camera.get_projection_matrix());
    rhi::end_packet_list(lists[1]);
    rhi::end_render_scene(scene);
    rhi::present();
}

// ---- Stage

MainMenuStage::MainMenuStage(App& app) : _app(app), _pages(mem::tmp_mem()) {}

MainMenuStage::~MainMenuStage()
{
    _menu_bg.release_frames();
    _splash_bg.release_frames();
    _pages.clear();
}

void MainMenuStage::set_up()
{
    _menu_bg.construct("ui.menu-bg");
    _splash_bg.construct("ui.splash-bg");
}

void MainMenuStage::enter()
{
    GameUI::reset(false);
    _pages.clear();
    // The entry's adjust of 0 matters: background picks the menu image only for the main page with
    // this value.
    _pages.push_back(Page{&MainMenuStage::draw_main_page, 0});
    Common::report_save_off("main menu");
    // What the page says of refused game files, in the log too (the file and why).
    if (const char* refused = refusal_notice())
        log::warning("vesk", "main menu: %s\n", refused);
    if (!_app.no_music() && _app.music() != nullptr)
        _app.music()->set_group(ShortName("menu"));
    // Clears bit 0, without which on_button_down ignores the pads. Code that wants the pad choice
    // must set the bit through set_flags after enter has run.
    _flags &= u8(~1u);
}

void MainMenuStage::leave()
{
    _pages.clear();
    // No sound device is said on the main page of the first visit only.
    _silence_told = true;
}

void MainMenuStage::update(float milliseconds)
{
    const float step = milliseconds * 0.001f;
    // The return comes before the save tick and before begin_frame, so neither the text save nor
    // the page advances while both buttons are held.
    if (input::Gamepad* pad = input::system().raw_gamepad(0)) {
        if (pad->is_button_down(kVbSelect) && pad->is_button_down(kVbStart))
            return;
    }
    if (Common::text_save())
        da::Serializable<>::update(step);
    set_button_glyphs(_app, localization());
    if (_pages.count() == 0)
        return;
    GameUI::begin_frame();
    // The entry is copied because the page may push onto or shrink the stack while it runs, and a
    // reference into the array could then dangle. A page opened here first runs in the next
    // update.
    const Page top = _pages[_pages.count() - 1];
    (this->*top.fn)(step);
    GameUI::update(step, &_app);
}

const rhi::TextureImage& MainMenuStage::background() const
{
    // The top page decides. With an empty stack the splash image is used.
    const bool main = _pages.count() != 0 && _pages[_pages.count() - 1].fn == &MainMenuStage::draw_main_page &&
                      _pages[_pages.count() - 1].adjust == 0;
    return main ? _menu_bg : _splash_bg;
}

void MainMenuStage::draw()
{
    const char* notices[MaxMainPageNotices];
    const bool main = _pages.count() != 0 && _pages[_pages.count() - 1].fn == &MainMenuStage::draw_main_page;
    // With a count of 0 the array stays unfilled, which is fine since draw_notices returns before
    // reading it.
    const u32 count = main ? main_page_notices(!_silence_told, notices) : 0;
    draw_menu_frame(_app, background(), _camera, notices, count);
}

void MainMenuStage::on_input(i32 key)
{
    on_developer_key(key, input::system().is_key_down(kVkControl));
}

void MainMenuStage::on_developer_key(i32 key, bool control)
{
    // A width of 0 means that no size was chosen; the placement below runs only when one of the
    // two size keys has set it.
    u32 width = 0, height = 0;
    if (!_app.is_input_captured()) {
        if (control && key == '7') {
            width = 1280;
            height = 720;
        } else if (control && key == '8') {
            width = 1920;
            height = 1080;
        } else if (key == kVkF5) {
            register_text_color_tags();
        } else if (key == 'W') {
            _app.switch_to(StageWorldMap);
        }
    }
    if (control && key == kVkF1)
        Common::enable_cheat_room();
    if (width != 0) {
        const DisplayOps& ops = _app.display_ops();
        void* window = ops.main_window != nullptr ? ops.main_window() : nullptr;
        u32 sw = width, sh = height;
        // When the screen size cannot be read, the chosen size stands in for it: nothing is cut
        // and the window goes to (0, 0).
        if (ops.screen_size != nullptr && !ops.screen_size(&sw, &sh)) {
            sw = width;
            sh = height;
        }
        if (window != nullptr && ops.place != nullptr)
            ops.place(window, menu_window_placement(width, height, sw, sh));
        // The window's shape may have changed, and pages take their widths from the aspect, so the
        // next layout starts afresh.
        GameUI::reset(false);
    }
}

void MainMenuStage::on_button_down(u32 device, i32 button)
{
    if ((_flags & 1) == 0)
        return;
    input::Gamepad* pad = input::system().raw_gamepad(i32(device));
    if (pad == nullptr)
        return;
    // The incoming button is a physical one, so the virtual face-down and Start buttons are
    // translated through this pad's own mapping before comparing. Either press makes the device
    // the default pad.
    if (button == pad->physical_button(kVbFaceDown) || button == pad->physical_button(kVbStart))
        _app.set_default_gamepad_slot(device);
}

// ---- Shared page operations

void MainMenuStage::open_page(PageFn page)
{
    // Each push here is matched by the pop in go_back. A page that is left in another way would
    // put the remembered selections out of step with the page stack.
    GameUI::push_selection();
    _pages.push_back(Page{page, 0});
    _option_focus = 0;
}

void MainMenuStage::go_back()
{
    GameUI::pop_selection();
    _app.play_activate_sound(core::hash_string("back"));
    // Removing the last page leaves an empty stack, which update accepts by laying out nothing.
    if (_pages.count() != 0)
        _pages.resize(_pages.count() - 1);
}

void MainMenuStage::start_stage(u32 stage, const char* level_file)
{
    // A null file keeps what the buffer already holds; draw_test_level_page relies on this. The
    // copy comes before the switch so that the path is in place when the stage changes.
    if (level_file != nullptr)
        copy_level_file(_app.level_file(), level_file);
    _app.switch_to(stage);
}

void MainMenuStage::set_style(const char* style)
{
    GameUI::set_next_tag(core::hash_string(style));
}

bool MainMenuStage::row_selected(u32 id)
{
    // The current frame is still being laid out, so the focus is read from the previous one. Id 0
    // never counts as selected.
    const GameUI::Frame* last = GameUI::last_frame();
    return last != nullptr && id != 0 && last->layer()->selected_id == id;
}

void MainMenuStage::hint_line(const char* text, f32 margin, bool right_aligned)
{
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 1.1f * U), GameUI::Plain);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    // The style goes to the next element, and a spacer is an element too. It is therefore set
    // directly before the text in both branches, and the margin goes on the side where the text is
    // aligned.
    if (right_aligned) {
        set_style("info");
        GameUI::text(text, 2, Vector2(0.0f, 0.0f));
        GameUI::spacer_xy(margin, 0.0f);
    } else {
        GameUI::spacer_xy(margin, 0.0f);
        set_style("info");
        GameUI::text(text, 0, Vector2(0.0f, 0.0f));
    }
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.1f * U);
}

void MainMenuStage::page_header(const char* text, f32 indent, const char* style)
{
    // A missing or zero button height in the parameters falls back to 0.1, which makes the text
    // row 0.6 * 0.8 * 0.1 = 0.048 high.
    const f32 b = ParamDB.ui.button_height > 0.0f ? ParamDB.ui.button_height : 0.1f;
    // The band is as wide as the page: a width of its own (0.8 x b) would leave the text no room
    // after the indent.
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.2f), GameUI::Plain);
    // An empty header still takes up the whole 0.2 band, so the rows below keep their place.
    if (text != nullptr && text[0] != 0) {
        GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.6f * 0.8f * b), GameUI::Plain);
        GameUI::spacer_xy(indent, 0.0f);
        set_style(style);
        GameUI::set_next_id_by_name("info");
        GameUI::text(text, 0, Vector2(0.0f, 0.0f));
        GameUI::end_sizer();
    }
    GameUI::end_sizer();
}

// ---- Pages

void MainMenuStage::title_block(f32 title_height)
{
    // The parts add up to 0.458 plus the title's height: rows start at 0.532 on the main page
    // (0.074) and at 0.512 on the difficulty page (0.054).
    GameUI::spacer_xy(0.0f, 0.4f);
    GameUI::text("<TITLE>Hollow Skyline</>", 1, Vector2(0.0f, title_height));
    set_style("hruler");
    GameUI::spacer_xy(0.0f, 0.004f);
    CharBuffer<64> build;
    build.format("<BUILD>%s build#%u</>", "Alpha", u32(app::build_number()));
    set_style("version");
    GameUI::text(build.c_str(), 1, Vector2(0.0f, 0.036f));
    GameUI::spacer_xy(0.0f, 0.018f);
}

void MainMenuStage::draw_main_page(float step)
{
    (void)step;
    // StageMainMenu stands for "no stage chosen". The choice is only noted during the layout and
    // acted on after the last end_sizer, so that the begin and end calls stay paired.
    u32 stage = StageMainMenu;
    const char* level = nullptr;
    bool activated = false;
    const f32 aspect = GameUI::screen_aspect();
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.05f * aspect, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sel_group(false);
    title_block(0.074f);
    const Vector2 row(0.0f, H);
    GameUI::select_next();
    if (GameUI::button("$MENU__PLAY_CAMPAIGN", row)) {
        stage = StageWorldMap;
        activated = true;
    }
    if (GameUI::button("$MENU__PLAY_SURVIVAL", row)) {
        _app.set_mode(GameMode::Survival);
        open_page(&MainMenuStage::draw_difficulty_page);
        activated = true;
    }
    if (GameUI::button("$MENU__TUTORIAL", row)) {
        // A tutorial started here ends in the menu: the follow-up level a forced tutorial that was
        // aborted left behind goes.
        _app.next_level_file()[0] = 0;
        _app.set_mode(GameMode::Tutorial);
        stage = StageMission;
        level = Common::tutorial_level_file();
        activated = true;
    }
    // The button comes first in the condition, so the row is laid out even when no page is set.
    if (GameUI::button("$MENU__SETTINGS", row) && settings_page != nullptr) {
        open_page(settings_page);
        activated = true;
    }
    if (GameUI::button("Customize / Upgrade", row) && customize_page != nullptr) {
        open_page(customize_page);
        activated = true;
    }
    // Here the order is the other way round: the row exists only while the cheat room is enabled.
    if (Common::cheat_room_enabled() && GameUI::button("Cheat Room", row)) {
        open_page(&MainMenuStage::draw_test_level_page);
        activated = true;
    }
    GameUI::spacer_xy(0.0f, 0.2f * H);
    if (GameUI::button("$MENU__QUIT_TO_OS", row))
        _app.request_quit();
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.6f * aspect, 0.0f);
    GameUI::end_sizer();
    // Reset after the sizers are closed, so that the old page's layout does not carry over into
    // the page or stage that follows.
    if (activated)
        GameUI::reset(false);
    if (stage != StageMainMenu)
        start_stage(stage, level);
}

void MainMenuStage::draw_difficulty_page(float step)
{
    (void)step;
    i32 chosen = -1;
    bool back = false;
    const f32 aspect = GameUI::screen_aspect();
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.05f * aspect, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::begin_sel_group(false);
    title_block(0.054f);
    const Vector2 row(0.0f, H);
    if (GameUI::button("$MENU__DIFFICULTY_EASY", row))
        chosen = 0;
    GameUI::select_next();
    if (GameUI::button("$MENU__DIFFICULTY_NORMAL", row))
        chosen = 1;
    if (GameUI::button("$MENU__DIFFICULTY_HARD", row))
        chosen = 2;
    GameUI::spacer_xy(0.0f, 0.2f * H);
    if (GameUI::button("$MENU__BACK", row))
        back = true;
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.6f * aspect, 0.0f);
    GameUI::end_sizer();
    if (GameUI::back_pressed())
        back = true;
    // A chosen difficulty wins over a back press in the same update. It is set before the stage is
    // switched.
    if (chosen >= 0) {
        _app.set_difficulty(chosen);
        GameUI::reset(false);
        start_stage(StageMission, Common::survival_level_file());
    } else if (back) {
        go_back();
    }
}

void MainMenuStage::draw_test_level_page(float step)
{
    (void)step;
    bool play = false, back = false;
    const f32 aspect = GameUI::screen_aspect();
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.05f * aspect, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, 0.4f);
    GameUI::begin_sel_group(false);
    const Vector2 row(0.0f, H);
    GameUI::select_next();
    if (GameUI::button("Play Test1", row)) {
        // The path is written here already, so start_stage is called with null below and leaves it
        // alone.
        copy_level_file(_app.level_file(), "level/level--t2-test1.tc");
        play = true;
    }
    GameUI::spacer_xy(0.0f, 0.2f * H);
    if (GameUI::button("$MENU__BACK", row))
        back = true;
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::spacer_xy(0.6f * aspect, 0.0f);
    GameUI::end_sizer();
    if (GameUI::back_pressed())
        back = true;
    if (play) {
        GameUI::reset(false);
        start_stage(StageMission, nullptr);
    } else if (back) {
        go_back();
    }
}

} // namespace tarnel::vesk
