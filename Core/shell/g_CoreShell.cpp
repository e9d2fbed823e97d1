// The Core operations that reach the command line and the engine modules.
#include "Core/base/CoreObject.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/SimpleConfig.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/Updatable.h"
#include "Core/da/da_Tree.h"
#include "Core/script/script_Environment.h"
#include "Core/app/CommandLine.h"
#include "Core/app/g_Module.h"
#include "Core/app/g_TimeLine.h"

namespace tarnel::core {

namespace {

Stopwatch& core_update_stopwatch()
{
    static Stopwatch watch;
    return watch;
}

constexpr const char* CoreDashLine = "----------------------------------------\n";

} // namespace

void Core::init(void* instance, const char* exe_path, const CommandLine* command_line)
{
    set_executable_path(exe_path);
    delete _command_line;
    _command_line = command_line != nullptr ? new CommandLine(*command_line) : nullptr;
    _instance = instance;
    log::note("Core", "version %i.%i.%04i compiled %s at %s\n", VersionMajor, VersionMinor, VersionBuild, __DATE__,
              __TIME__);
    set_affinity();
    _game_time = 0;
    _smoke_test = _command_line != nullptr && _command_line->has_option("smoketest");
    if (_smoke_test)
        log::note("Core", "SMOKETEST mode\n");
    register_enums();
    // A script break freezes the game clock until the debugger lets the game run again.
    ScriptEnv::set_freeze_function([](bool frozen) { timeline().set_frozen(frozen); });
    log::note("Core", "initialized\n");
}

void Core::uninit()
{
    delete _command_line;
    _command_line = nullptr;
    log::note("Core", "uninitialized\n");
}

void Core::update(float milliseconds)
{
    if (!(milliseconds >= 1e-5f))
        return;
    Stopwatch& watch = core_update_stopwatch();
    watch.start();
    Updatable::update_all(milliseconds);
    watch.stop();
    double total = watch.elapsed_ms();
    for (ModuleEntry& e : _modules) {
        e.update_ms = e.module != nullptr ? double(e.module->last_update_ms()) : 0.0;
        total -= e.update_ms;
    }
    _updatables_ms = total;
    if (_autoreload)
        ScratchPad::update(milliseconds / 1000.0f);
    _game_time += u32(milliseconds);
}

void Core::print_stats(const char* title) const
{
    const float frame = _last_frame_ms;
    const double share = frame > 0.0f ? 100.0 / double(frame) : 0.0;
    log::print("%s\n", title != nullptr ? title : "");
    log::print("fps: %f\n", frame > 0.0f ? 1000.0 / double(frame) : 0.0);
    log::print_local("%s", CoreDashLine);
    log::print_local("%-20s %-4s   %-5s\n", "Name", "t,ms", "%%");
    log::print_local("%s", CoreDashLine);
    log::print_local("%-20s %3.2f   %3.2f\n", "Updatable update", _updatables_ms, _updatables_ms * share);
    for (const ModuleEntry& e : _modules)
        log::print("%-20s %3.2f   %3.2f\n", e.module->name(), e.update_ms, e.update_ms * share);
}

void Core::register_module(Module* module)
{
    TARNEL_ASSERT_MSG(module != nullptr, "null module");
    if (module == nullptr)
        return;
    const ModuleEntry entry{module, 0.0};
    _modules.push_back(entry, 8);
    module->activate();
    log::note("Core", "\"%s\" module registered\n", module->name());
}

void Core::init_modules(const da::Tree* tree, ProgressFn progress)
{
    const da::Node* modules = nullptr;
    if (tree != nullptr && !tree->is_empty() && tree->root() != nullptr) {
        // Child by child, so that a configuration without the section logs nothing.
        const da::Node* config = tree->root()->find_child("config");
        modules = config != nullptr ? config->find_child("module") : nullptr;
    }
    // The count is read on every pass: a module may register another while it starts.
    for (u32 i = 0; i < _modules.count(); ++i) {
        Module* m = _modules[i].module;
        const da::Node* node = modules != nullptr ? modules->find_child(m->name()) : nullptr;
        // A configuration that lists modules but not this one is most likely mistyped: say so,
        // since what the module then misses shows up only far from here.
        if (modules != nullptr && node == nullptr)
            log::warning("Core", "no section \"%s\" under /config/module, starting it with its defaults\n", m->name());
        Module::initialize(m, node);
        if (progress != nullptr)
            progress(i, _modules.count());
    }
}

void Core::uninit_modules()
{
    for (u32 i = _modules.count(); i > 0; --i)
        Module::uninitialize(_modules[i - 1].module);
}

} // namespace tarnel::core
