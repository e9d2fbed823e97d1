// The stage of the mission (stage id of vesk::App); for now it enters, updates and draws nothing.
#pragma once
#include "Core/app/g_Application.h"

namespace tarnel::vesk {

class App;

class MissionStage : public app::Stage {
public:
    explicit MissionStage(App& app) : _app(app) {}

    void enter() override;
    void update(float milliseconds) override;
    void draw() override;

    App& app() const { return _app; }

private:
    App& _app;
};

} // namespace tarnel::vesk
