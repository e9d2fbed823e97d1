// vesk::MissionTutorial: the tutorial of a Tutorial run. A fixed sequence of modal texts and two
// goals (tokens to pick up, targets to shoot) with their counter, energy hints that keep the
// player from running dry, and the page that shows the texts and the goal.
//
// Contract: owned by the mission stage, which hands it its record (Input) with each call that
// reads the run and answers its Owner; restart comes at a run's start. A text shown pauses the
// run until it is dismissed (the last queued text's dismissal resumes it); update_tutorial
// advances the sequence while the run is a Tutorial run, and at its end asks the owner to leave
// the tutorial. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/mission/vesk_TutorialText.h"

namespace tarnel::vesk {

class MissionTutorial {
public:
    // What the tutorial reads of the run, handed in by the stage with each call that needs it
    // (MissionStage::tutorial_input builds it): the player's flight control (its fuel, for the
    // hints and the refill at a dismissal), invalid when there is none; a Tutorial run (texts
    // wait for the player only then); what the tutorial's page reports its focus and activations
    // to.
    struct Input {
        game::Handle player_ctrl = game::InvalidHandle;
        bool tutorial_mode = false;
        ui::GameUI::Listener* page_listener = nullptr;
    };
    // What the tutorial does to the mission: a text pauses the run and the last one's dismissal
    // resumes it, the shooting step picks a weapon mode, and the end leaves the tutorial.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void pause() = 0;
        virtual void resume() = 0;
        virtual void set_weapon_mode(i32 mode) = 0;
        // The way out once the last text is gone: the level chosen before the tutorial, or the
        // main menu; false when it left for the main menu (the sequence then stops there).
        virtual bool leave_tutorial() = 0;
    };

    static constexpr i32 FinalStep = 91;

    explicit MissionTutorial(Owner& owner) : _owner(owner) {}

    // Modal texts and energy hints.
    void show_tutorial_text(const char* text, f32 min_time);
    void show_tutorial_hint(const Input& in);
    void dismiss_tutorial_text(const Input& in);
    void update_tutorial(const Input& in, f32 seconds);
    void draw_tutorial_text(const Input& in, f32 seconds);
    // A text waits for the player: Tutorial mode, a text queued, its minimum time run out.
    bool tutorial_text_waiting(const Input& in) const;
    // A run's start: the sequence from its first step, the fuel seen as full.
    void restart()
    {
        _fuel_ratio = 1.0f;
        _step = 0;
    }
    // One more of the goal's tokens or targets (the rules count them).
    void count() { ++_counter; }
    // The counter set (tests jump ahead in the sequence).
    void set_counter(u32 n) { _counter = n; }

    TutorialTextQueue& texts() { return _texts; }
    const TutorialTextQueue& texts() const { return _texts; }
    i32 step() const { return _step; }
    // The sequence ran to its last step ("Tutorial Complete!" shown).
    bool finished() const { return _step == FinalStep; }
    f32 timer() const { return _timer; }
    const char* goal() const { return _goal.c_str(); }
    const char* counter_label() const { return _counter_label.c_str(); }
    u32 counter() const { return _counter; }
    u32 counter_target() const { return _counter_target; }
    bool hint() const { return _hint; }

private:
    Owner& _owner;
    TutorialTextQueue _texts;
    CharBuffer<64> _goal;
    CharBuffer<32> _counter_label;
    i32 _step = 0;
    f32 _timer = 0.0f;
    u32 _counter = 0;
    u32 _counter_target = 0;
    bool _hint = false;
    f32 _fuel_ratio = 1.0f;
};

} // namespace tarnel::vesk
