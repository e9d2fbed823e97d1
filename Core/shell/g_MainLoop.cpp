/*
 * Advances the application turn by turn: run_turn either hands on one pending message or ticks the
 * clock, feeds the accumulator and picks a normal or a frozen turn. LoopState carries what must
 * last between turns, so the turn functions keep nothing of their own. A normal turn updates Core,
 * then the application, then the serializables, and draws when a draw is due. A frozen turn passes
 * by Core::update and the application's update unless a single step is queued. Without
 * LoopState::reset the draw interval stays 0 and every normal update draws.
 */
#include "Core/shell/g_MainLoop.h"

#include "Core/base/AppFlags.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/base/ProfilerEx.h"
#include "Core/base/Stats.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/Updatable.h"
#include "Core/base/WindowMessages.h"
#include "Core/da/da_Serializable.h"
#include "Core/app/g_TimeLine.h"

#include <cstdlib>

namespace tarnel::app {

namespace {

// Profiler counters of the frame.
constexpr u32 LoopCounterFrame = 0;
constexpr u32 LoopCounterAppUpdate = 1;
constexpr u32 LoopCounterModuleUpdate = 2;
constexpr u32 LoopCounterAppDraw = 3;

void loop_counter_begin(u32 id)
{
    if (profiler::is_initialized())
        profiler::counter_begin(id);
}

void loop_counter_end(u32 id)
{
    if (profiler::is_initialized())
        profiler::counter_end(id);
}

void loop_normal_turn(LoopState& loop, const ShellConfig& config, App* app)
{
    // Only whole milliseconds are taken: 16.7 in the accumulator gives a step of 16 and leaves 0.7
    // for later turns. When the application asks early the step can be 0; Core::update then
    // returns at once, while the application still gets its update.
    if (!(loop.accumulator > config.min_update_time_span) && !app->wants_update())
        return;
    const i32 step = i32(loop.accumulator);
    bool draw = loop.draw_countdown < 1e-6f;
    if (!draw)
        draw = app->force_draw();

    core::Core& c = core::core();
    c.frame_begin();
    log::set_frame(loop.frame_counter);
    // Read once, so that frame_begin and frame_end stay paired even if the profiler is started or
    // stopped during the updates.
    const bool profiled = profiler::is_initialized();
    if (profiled)
        profiler::frame_begin();
    loop_counter_begin(LoopCounterFrame);
    loop_counter_begin(LoopCounterModuleUpdate);
    c.update(float(step));
    loop_counter_end(LoopCounterModuleUpdate);

    core::Stopwatch watch;
    watch.start();
    loop_counter_begin(LoopCounterAppUpdate);
    app->update(float(step));
    loop_counter_end(LoopCounterAppUpdate);
    da::Serializable<>::update(float(step) / 1000.0f);
    watch.stop();
    loop.last_update_ms = watch.elapsed_ms();

    loop.accumulator -= float(step);

    if (draw) {
        watch.start();
        loop_counter_begin(LoopCounterAppDraw);
        app->visualize();
        loop_counter_end(LoopCounterAppDraw);
        watch.stop();
        ++loop.drawn_frames;
        // Set, not added to, so a late draw is not made up for by several quick ones.
        loop.draw_countdown = loop.draw_interval;
    }
    loop.last_draw_ms = watch.elapsed_ms();

    c.frame_end(draw);
    ++loop.frame_counter;
    loop_counter_end(LoopCounterFrame);
    if (profiled)
        profiler::frame_end();
    app->end_frame();
}

void loop_frozen_turn(LoopState& loop, const ShellConfig& config, App* app)
{
    core::Core& c = core::core();
    if (loop.accumulator > config.min_update_time_span) {
        const i32 step = i32(loop.accumulator);
        c.frame_begin();
        log::set_frame(loop.frame_counter);
        // Called directly because Core::update would also advance the game time.
        Updatable::update_all(float(step));
        da::Serializable<>::update(float(step) / 1000.0f);
        app->visualize();
        c.frame_end(true);
        ++loop.frame_counter;
        ++loop.frozen_frames;
        loop.accumulator -= float(step);
    }
    TimeLine& tl = core::timeline();
    if (tl.queued_step() > 1e-6f) {
        const u32 ms = u32(tl.queued_step() * 1000.0f);
        // The clock runs just for this step, so code that asks during the updates sees it
        // unfrozen. A queued 0.25 s becomes one update of 250 ms. The step is cleared at the end,
        // or the next turn would run it again.
        tl.set_frozen(false);
        c.frame_begin();
        log::set_frame(loop.frame_counter);
        c.update(float(ms));
        da::Serializable<>::update(float(ms) / 1000.0f);
        app->update(float(ms));
        app->visualize();
        c.frame_end(true);
        ++loop.frame_counter;
        ++loop.frozen_frames;
        tl.clear_step();
        tl.set_frozen(true);
    }
}

bool loop_app_running(const App* app)
{
    return app != nullptr && app->is_active() && !app->quit_requested();
}

} // namespace

bool ShellConfig::set_visualization_fps_limit(u32 limit)
{
    // A limit of 0 would make draw_interval infinite: after one draw the countdown would never run
    // out.
    if (limit == 0) {
        log::warning("main", "invalid visualization_fps_limit (0), keeping %u\n", visualization_fps_limit);
        return false;
    }
    visualization_fps_limit = limit;
    return true;
}

void TimerClock::sleep_ms(u32 milliseconds)
{
    os::sleep_ms(milliseconds);
}

void FixedStepClock::sleep_ms(u32 milliseconds)
{
    os::sleep_ms(milliseconds);
}

u32 fixed_frame_ms_option(const char* value)
{
    if (value == nullptr)
        return 0;
    double ms = 0.0;
    // The accepted range starts at 1, which leaves 0 free to mean that no fixed step is set.
    if (!parse_number(value, FixedFrameMsRange, &ms)) {
        log::warning("main", "fixed_frame_ms \"%s\" is not a whole number of 1 to 1000 milliseconds, ignoring it\n",
                     value);
        return 0;
    }
    return u32(ms);
}

void LoopState::reset(const ShellConfig& config)
{
    accumulator = 0.0f;
    draw_interval = config.draw_interval();
    // A countdown of 0 counts as due, so the first normal update draws. The frame counters and the
    // started and active flags are left as they are.
    draw_countdown = 0.0f;
}

TurnResult run_turn(LoopState& loop, const ShellConfig& config, App* app, LoopClock& clock, MessageSource& messages)
{
    LoopMessage msg;
    if (messages.next(&msg)) {
        // WM_QUIT ends the loop without being dispatched. Any other message uses up the turn, so
        // no update runs until the queue is empty.
        if (msg.message == WM_QUIT)
            return TurnResult::Quit;
        messages.dispatch(msg);
    } else if (loop_app_running(app) && loop.started) {
        if (clock.tick()) {
            // Only the newly elapsed time is scaled: scaling the carried remainder again on
            // every turn would shrink it to nothing below scale 1 and make it grow above it.
            const float real_ms = float(clock.delta_ms());
            loop.accumulator += real_ms * core::timeline().scale();
            // Real time, not scaled: slow motion does not lower the frame rate. A tick of 16 ms
            // takes 0.016 s off.
            loop.draw_countdown -= real_ms / 1000.0f;
        }
        // Time beyond the cap is dropped: with the default of 1000, a stall of 5 seconds leads to
        // one update of 1000 ms.
        if (loop.accumulator > config.max_update_time_span)
            loop.accumulator = config.max_update_time_span;
        // Time has already been added above, so the first turn after the window becomes active
        // again runs what gathered, up to the cap.
        if (!loop.active) {
            if (config.sleep_when_inactive)
                clock.sleep_ms(100);
        } else {
            if (core::timeline().is_frozen())
                loop_frozen_turn(loop, config, app);
            else
                loop_normal_turn(loop, config, app);
            if (loop.stats_request) {
                log::print("\nframe #%u stats:\n--------------------\n", loop.frame_counter);
                stats::dump();
                log::print("\n");
                loop.stats_request = false;
            }
        }
    }
    // Also reached after a message turn, since a dispatched message may have made the application
    // ask to quit.
    if (app != nullptr && app->quit_requested())
        return TurnResult::Quit;
    // A run that stays frozen (a pause waiting for the player) still shows its frames: they count
    // too, or the smoke run would never end.
    if (core::core().smoke_test_flag() && loop.drawn_frames + loop.frozen_frames > 100) {
        log::note("main", "SMOKETEST passed, exiting\n");
        return TurnResult::Quit;
    }
    return TurnResult::Continue;
}

void run_loop(LoopState& loop, const ShellConfig& config, App* app, LoopClock& clock, MessageSource& messages)
{
    while (run_turn(loop, config, app, clock, messages) == TurnResult::Continue) {
    }
}

} // namespace tarnel::app
