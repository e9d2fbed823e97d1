// Shared by the scripting tests: a recorded log, a freshly initialised script environment per
// test, and reads of Lua globals.
#pragma once
#include "Core/ContainerTestSupport.h"
#include "Core/RecordedLog.h"
#include "Core/io_TestSupport.h"
#include "Core/script/script_Debugger.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_RemoteRequest.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <string>

namespace tarnel::test {

// The raw prints recorded so far, concatenated.
inline std::string printed_text()
{
    std::string all;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == 'p')
            all += l.text;
    return all;
}

// Each test drives the one ScriptEnv::instance() of the process, so SetUp and TearDown have to
// undo whatever an earlier test left in it.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        open_recorded_log();
        ASSERT_TRUE(env().initialize(nullptr));
        ScriptEnv::set_freeze_function(&ScriptTest::record_freeze);
        // Breakpoints and a pending break belong to the debugger, not to this fixture, so both are
        // dropped here before a test starts.
        env().debug_run();
        RemoteRequest::Response r;
        RemoteRequest::handle("script-env/breakpoint-clearall", "", &r);
        // Reset only after debug_run, which can itself reach the freeze function; the log is
        // cleared last so that set-up lines don't enter a test's counts.
        frozen() = false;
        RecordingOutput::clear();
    }
    void TearDown() override
    {
        env().set_flags(0);
        env().uninitialize();
    }

    static ScriptEnv& env() { return ScriptEnv::instance(); }
    static lua_State* L() { return env().context(); }
    static bool run(const char* text) { return env().exec_expression(text, "test", 0); }

    static double number(const char* global)
    {
        lua_getglobal(L(), global);
        // A global that is nil or not convertible reads as 0, so a test expecting 0 should use
        // is_nil to tell the two apart.
        const double v = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return v;
    }
    static std::string text_of(const char* global)
    {
        lua_getglobal(L(), global);
        const char* t = lua_tostring(L(), -1);
        // The text is copied before the pop, because Lua guarantees the pointer only while the
        // value is on the stack. Tables and booleans also give "<nil>", while numbers are
        // converted to text.
        std::string v = t != nullptr ? t : "<nil>";
        lua_pop(L(), 1);
        return v;
    }
    static bool is_nil(const char* global)
    {
        lua_getglobal(L(), global);
        const bool v = lua_isnil(L(), -1);
        lua_pop(L(), 1);
        return v;
    }
    // The answer of a request, "<none>" when no handler has that name.
    static std::string request(const char* name, const char* params = "")
    {
        RemoteRequest::Response r;
        if (!RemoteRequest::handle(name, params, &r))
            return "<none>";
        return r.text();
    }
    // The raw prints, concatenated.
    static std::string printed() { return printed_text(); }

    static std::atomic<bool>& frozen()
    {
        // Atomic because debugger tests read it from a second thread while the main thread runs
        // scripts.
        static std::atomic<bool> f{false};
        return f;
    }
    static void record_freeze(bool on) { frozen() = on; }

    AssertRecorder asserts;
};

} // namespace tarnel::test
