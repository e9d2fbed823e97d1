/*
 * Guards changes to the game clock: frozen state, scale and queued step. The constructor gives the
 * updatable list the address of the frozen byte, so set_frozen only has to write it.
 */
#include "Core/app/g_TimeLine.h"

#include "Core/log/Log.h"
#include "Core/base/Updatable.h"

namespace tarnel {

TimeLine::TimeLine()
{
    Updatable::set_frozen_flag(&_frozen);
}

void TimeLine::set_frozen(bool frozen)
{
    if (is_frozen() == frozen)
        return;
    _frozen = frozen ? 1 : 0;
    log::note("TimeLine", "%s\n", frozen ? "frozen" : "un-frozen");
}

void TimeLine::set_scale(float scale)
{
    // A NaN fails this comparison too and is refused.
    if (scale > 1e-6f) {
        _scale = scale;
        log::note("TimeLine", "scale set to %.3f\n", double(scale));
    } else {
        log::warning("TimeLine", "invalid scale (%f), ignoring\n", double(scale));
    }
}

void TimeLine::step(float seconds)
{
    if (!is_frozen()) {
        log::warning("TimeLine", "can't step if not frozen\n");
        return;
    }
    // Steps add up until clear_step(): two of 0.5 queue 1.0.
    if (seconds > 0.0f)
        _queued_step += seconds;
    else
        log::warning("TimeLine", "invalid step (%f), ignoring\n", double(seconds));
}

namespace core {

TimeLine& timeline()
{
    static TimeLine instance;
    return instance;
}

} // namespace core

} // namespace tarnel
