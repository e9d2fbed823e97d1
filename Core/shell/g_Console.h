// The command console: turns lines typed into the console window into script. A script line
// runs as typed; a command line names an alias (a Lua function) and passes the other words as
// its arguments.
//
// Contract: one console, created on first use by app::console() and alive until the process
// ends; it has the engine-module interface under the name "Console" but is in no module list
// unless an owner registers it. Aliases are added with add_alias and compared by their key
// ("group.name", or the name alone without group), case-sensitive, first match wins. Script text
// runs through ScriptEnv::exec_expression in console mode under the chunk name "console"; until
// the script environment is initialised it refuses the text. Logs on "Console". Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/app/g_Module.h"

namespace tarnel::console {

class Console : public Module {
public:
    struct Alias {
        CharBuffer<128> function;
        CharBuffer<64> name;
        CharBuffer<64> group;
    };

    Console();

    const char* name() const override { return "Console"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override;

    // Runs text as a script chunk "console"; true.
    bool run_script(const char* text);
    // true when an alias matched and its call was run.
    bool run_command(const char* line);

    // Adds an alias (group may be null or empty); false when the texts do not fit.
    bool add_alias(const char* name, const char* group, const char* function);
    u32 alias_count() const { return _aliases.count(); }

private:
    Array<Alias> _aliases;
};

} // namespace tarnel::console

namespace tarnel::app {
console::Console& console();
}
