// vesk::AppStartup: the game's start-up, the steps App::init_game runs, once the splash is let go,
// before it makes the stages (or hands over to a test stage): the build and the host noted, the
// resource roots, the base and game packages, the game's classes and configurations, the
// developer configuration, the interface, the save data and the menu's music.
//
// Contract: made by App::init_game for one run of the steps, on the main thread. The steps reach
// the application through its public calls (its folder, its pipeline, post effect and loading
// image, its settings and configuration) and fill what App lends them for the run (Made: the
// test-stage and software-device flags, the music player). A step that fails to load its data
// logs it and the next one runs on.
#pragma once
#include <memory>

namespace tarnel::quarn {
class DynMusic;
} // namespace tarnel::quarn

namespace tarnel::vesk {

class App;

class AppStartup {
public:
    // What the steps make for the application, written through these references.
    struct Made {
        // One of the command-line options "test_scene", "track" or "flight" was given.
        bool& test_stage;
        // The device draws on a software rasterizer.
        bool& software_device;
        // The menu's music player (left empty without music).
        std::unique_ptr<quarn::DynMusic>& music;
    };

    AppStartup(App& app, Made made) : _app(app), _made(made) {}

    // The steps, in their order.
    void run();

private:
    // Whether a test stage was asked for; the build's note.
    void note_start();
    // The resource cache's root beside the executable, the common materials, the world's priorities.
    void open_resource_roots();
    // The build and the computer and user the game runs as.
    void note_host();
    // The texture resolver, the base package's programs and materials, the pipeline and the post
    // effect.
    void load_base_package();
    // The loading screen's image, the data and character packages, the effect classes.
    void load_game_packages();
    // The entity tags, the part classes and the behaviour classes.
    void register_game_classes();
    // The motions, the entity and weapon prototypes, the generic animations, the parameter database.
    void load_game_configs();
    // The developer configuration and what it switches on.
    void take_dev_config();
    // The text tables, the collision groups, the notifications, the debug UI and the UI's input.
    void init_interface();
    // The save data, the first run's defaults, the settings applied, the zones.
    void open_save();
    // The menu's music (unless no_music).
    void start_music();

    App& _app;
    Made _made;
};

} // namespace tarnel::vesk
