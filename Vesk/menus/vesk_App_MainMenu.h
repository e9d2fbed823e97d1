// vesk::MainMenuStage: the game's front end (stage 2). A background image and a stack of menu
// pages drawn with the game UI in the game's skin: the main page (campaign through the world map,
// survival through the difficulty page, the tutorial, settings, customize, the cheat room while
// it is enabled, quit), the difficulty page and the cheat room's test-level page. Other pages
// (customize, settings) plug into the same stack: a page is a member function run once per
// update that lays out its whole page and reacts to this frame's activations.
//
// Contract: only the top page runs; a page opens another with open_page (the selection is
// remembered) and returns with go_back (the remembered selection comes back, the "back" sound
// plays); after an activation that opened a page or chose a stage the page starts a fresh frame
// list. enter resets the stack to the main page, leave empties it; an empty stack runs and lays
// out nothing. Holding Select and Start on the pad of device id 0 freezes the update. The
// developer keys (Control+'7'/'8' window sizes, F5 colour tags, 'W' world map) work only while
// the application's input is not captured; Control+F1 enables the cheat room always. A chosen
// window size is cut to the primary screen and centred without a negative origin. Main thread.
#pragma once
#include "Core/app/g_Application.h"
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/menus/vesk_MenuPages.h"

namespace tarnel::vesk {

// Where a menu window of the chosen client size goes on a primary screen of screen_w x screen_h:
// a captioned, not-topmost window cut to the screen and centred (never a negative origin).
WindowPlacement menu_window_placement(u32 width, u32 height, u32 screen_w, u32 screen_h);
// What the main page says while nothing is saved (the cheat room, or saving off with its
// reason: "Playing without saving: ..."), or while a save is put off until the data folder is
// back ("Not saved yet: ..."); null while the game saves.
const char* save_notice();
// The notices of the main page, most pressing first: save_notice, a damaged save set aside this
// run under its new name, the last game file the resource cache refused (a package cut short or
// damaged, or no regular file), and (when tell_silence) no sound device. Their number.
constexpr u32 MaxMainPageNotices = 4;
u32 main_page_notices(bool tell_silence, const char* out[MaxMainPageNotices]);

// The menus' frame: the background's first frame stretched over the client area at layer 200,
// the game UI's frame in the skin, the notices (if any) in front of it along the top in the HUD's
// text size, white on a dark band, wrapped to the window's width; the debug drawer with
// the camera, presented.
void draw_menu_frame(App& app, const rhi::TextureImage& background, cam::Camera& camera,
                     const char* const* notices = nullptr, u32 notice_count = 0);

class MainMenuStage : public app::Stage {
public:
    using PageFn = void (MainMenuStage::*)(float step);
    struct Page {
        PageFn fn = nullptr;
        i32 adjust = 0;
    };

    // Layout constants (fractions of the screen height): the UI unit, a menu row, a small spacing.
    static constexpr f32 U = 0.041f;
    static constexpr f32 H = 1.5f * U;
    static constexpr f32 S = 0.2f * U;

    explicit MainMenuStage(App& app);
    ~MainMenuStage() override;

    void set_up() override;
    void enter() override;
    void leave() override;
    void update(float milliseconds) override;
    void draw() override;
    void key_down(i32 key) override { on_input(key); }
    void button_down(u32 device, i32 button) override { on_button_down(device, button); }

    void on_input(i32 key);
    // The developer shortcuts of a key with Control held or not.
    void on_developer_key(i32 key, bool control);
    void on_button_down(u32 device, i32 button);

    // ---- The shared page operations
    void open_page(PageFn page);
    void go_back();
    // go_back from an inventory, chip or upgrade page, saving what the page changed.
    void leave_customize_page();
    // Writes the level file unless it is null, then switches to the stage.
    void start_stage(u32 stage, const char* level_file);
    // The controls hint at the bottom of a page.
    void hint_line(const char* text, f32 margin, bool right_aligned);
    // The header band of the settings pages.
    void page_header(const char* text, f32 indent, const char* style);
    // The skin style of the next element.
    static void set_style(const char* style);
    // A selectable row of that id holds the focus (the last frame's selection).
    static bool row_selected(u32 id);

    // ---- The pages
    // The settings and customize pages the main page opens (null: the button does nothing).
    PageFn settings_page = &MainMenuStage::draw_settings_page;
    PageFn customize_page = &MainMenuStage::draw_customize_page;
    void draw_main_page(float step);
    void draw_difficulty_page(float step);
    void draw_test_level_page(float step);
    // Customize: the root, the inventory and chip lists, the ability upgrades
    // (vesk_MenuCustomize.cpp).
    void draw_customize_page(float step);
    void draw_inventory_page(float step);
    void draw_chips_page(float step);
    void draw_upgrades_page(float step);
    // Settings: the root, video, audio and gameplay (vesk_MenuSettings.cpp).
    void draw_settings_page(float step);
    void draw_graphics_page(float step);
    void draw_audio_page(float step);
    void draw_gameplay_page(float step);
    // How the pages hand their changes down and play their sounds.
    MenuOps menu_ops = MenuOps::application();

    // ---- Inspection
    App& app() const { return _app; }
    u32 page_count() const { return _pages.count(); }
    PageFn top_page() const { return _pages.count() != 0 ? _pages[_pages.count() - 1].fn : nullptr; }
    u8 flags() const { return _flags; }
    void set_flags(u8 flags) { _flags = flags; }
    const rhi::TextureImage& background() const;
    const MenuItemList& inventory_list() const { return _inventory; }
    const MenuItemList& chip_list() const { return _chips; }
    const UpgradeFocus& upgrade_focus() const { return _upgrade; }
    // The video page's window-size entry (-1 until the page first runs).
    i32 window_size_choice() const { return _window_size; }

private:
    // The title block of the title pages, with the title's height.
    void title_block(f32 title_height);
    // The list of the inventory (chips and materials) or the chip page, with its hint.
    void draw_item_list(MenuItemList& list, bool chip_page, const char* hint);
    // The common frame of the video, audio and gameplay pages around their rows.
    void begin_option_page(const char* header);
    void end_option_page(const char* hint);

    App& _app;
    cam::Camera _camera;
    Array<Page> _pages;
    u8 _flags = 0;
    // The main page has been left once: no sound device is no longer said.
    bool _silence_told = false;
    rhi::TextureImage _menu_bg;
    rhi::TextureImage _splash_bg;
    MenuItemList _inventory;
    MenuItemList _chips;
    UpgradeFocus _upgrade;
    i32 _window_size = -1;
    // The option row a fresh layout of an option page focuses: the row whose change laid it out
    // afresh, 0 when a page opens.
    u32 _option_focus = 0;
};

} // namespace tarnel::vesk
