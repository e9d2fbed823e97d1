// Private to the script area: the Lua headers and the area's assertion form, which reports
// under the source file name the messages have always named.
#pragma once
#include "Core/log/Assert.h"

#include <lua.hpp>

#define TARNEL_SCRIPT_ASSERT(cond, file)                                                     \
    do {                                                                                     \
        if (!(cond) && ::tarnel::core::report_assertion(#cond, "", (file), __LINE__, false)) \
            TARNEL_DEBUG_BREAK();                                                            \
    } while (0)

namespace tarnel {

inline constexpr const char* ScriptEnvFile = "script_Environment.cpp";

// Registers the base library's native functions and runs its bootstrap chunks
// (script_Library.cpp); part of the environment's initialise.
void script_register_module_functions();
void script_run_library_bootstrap();
// The source position the line hook records for allocation tracing (script_Debugger.cpp).
extern char g_script_position[256];
// Registers the debugger's request handlers (script_Debugger.cpp).
void script_register_debugger_requests();
// Registers the script threads' request handlers (script_Debugger.cpp).
void script_register_thread_requests();

} // namespace tarnel
