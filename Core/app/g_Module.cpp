/*
 * Wraps a module's own start-up and shutdown in logging, timing and the flags that stop either
 * from running twice. Success at start-up sets the initialised flag, which the shutdown wrapper
 * requires before it does any work. Failure switches the module's frame updates off, and a later
 * successful attempt switches them back on.
 */
#include "Core/app/g_Module.h"

#include "Core/log/Log.h"

namespace tarnel {

bool Module::initialize(Module* module, const da::Node* node)
{
    if (module == nullptr)
        return false;
    const char* channel = module->name();
    if (module->is_initialized()) {
        log::warning(channel, "already initialized, ignoring second initialize()\n");
        return true;
    }
    log::note(channel, "initializing...\n");
    core::Stopwatch watch;
    watch.start();
    const bool ok = module->initialize(node);
    watch.stop();
    if (ok) {
        log::note(channel, "initialized in %3.2fms\n", watch.elapsed_ms());
        module->set_flag(FlagInitialized, true);
        // A module that failed before and works now takes part in the frame again.
        if (module->_flags & FlagFailed) {
            module->set_flag(FlagFailed, false);
            module->_tick.active = 1;
        }
    } else {
        // Updating a module that never came up would run it on state it did not build.
        log::error(channel, "initialization FAILED\n");
        // Recorded only when this failure is what switches the module off, so a later success
        // doesn't activate one that was already inactive.
        if (module->_tick.active)
            module->set_flag(FlagFailed, true);
        module->_tick.active = 0;
        log::warning(channel, "marked inactive; it will not be updated\n");
    }
    return ok;
}

bool Module::uninitialize(Module* module)
{
    if (module == nullptr)
        return false;
    const char* channel = module->name();
    if (!module->is_initialized()) {
        log::warning(channel, "not initialized, ignoring uninitialize()\n");
        return true;
    }
    log::note(channel, "un-initializing...\n");
    const bool ok = module->uninitialize();
    if (ok) {
        // FlagFailed is clear here, so initialising again doesn't restore the updates; activate()
        // has to.
        module->_tick.active = 0;
        log::note(channel, "un-initialized\n");
        module->set_flag(FlagInitialized, false);
    } else {
        log::error(channel, "un-initialization FAILED\n");
    }
    return ok;
}

} // namespace tarnel
