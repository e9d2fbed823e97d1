// The game's application as far as it exists: it registers the input system and runs one empty
// stage, so that the executable starts, loops and ends; the game's own stages replace it.
#include "_MainPC/Shell.h"

#include "Core/CoreObject.h"
#include "Driver/Input/input_System.h"
#include "Engine/Game/g_Application.h"

namespace tarnel::vesk {

class StartStage final : public app::Stage {};

class App final : public app::Application {
public:
    static app::Application* create() { return new App(); }

    void register_modules() override { core::core().register_module(&input::system()); }
    void init_game() override
    {
        add_stage(&_start, 1);
        switch_to(1);
    }
    void resize(i32 width, i32 height) override
    {
        if (width > 0 && height > 0)
            app::Application::resize(width, height);
    }

private:
    StartStage _start;
};

} // namespace tarnel::vesk

namespace tarnel::app {

const AppDefinition& app_definition()
{
    static const AppDefinition definition{0, vesk::App::create, "Vesk-app.tc,Vesk-app.tcb", 0};
    return definition;
}

} // namespace tarnel::app
