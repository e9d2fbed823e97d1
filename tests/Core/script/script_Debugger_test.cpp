// The script debugger: breakpoints, break, step and run from a second thread while the main
// thread runs script threads, and the request registry.
#include "ScriptTestSupport.h"

#include "Core/script/script_Thread.h"

#include <chrono>
#include <thread>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Line 6 is the worker's loop body.
const char* const WorkModule = "function idle( id )\r\n"
                               "    while true do coroutine.yield() end\r\n"
                               "end\r\n"
                               "function work( id )\r\n"
                               "    while true do\r\n"
                               "        hits = (hits or 0) + 1\r\n"
                               "        coroutine.yield()\r\n"
                               "    end\r\n"
                               "end\r\n";

class ScriptDebug : public ScriptTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first, as it initialises the environment that the calls below
        // use. The ASSERT on module_count ensures Work.lua is the only module, which is why the
        // requests in these tests address it as file_id=0.
        ScriptTest::SetUp();
        env().set_debug_enabled(true);
        const std::string path = dir / "Work.lua";
        write_bytes(path, WorkModule);
        env().ensure_module_loaded(path.c_str());
        ASSERT_EQ(env().module_count(), 1u);
    }
    void TearDown() override
    {
        // Lets go of any break still in force before debugging is switched off and the environment
        // is taken down.
        env().debug_run();
        env().set_debug_enabled(false);
        ScriptTest::TearDown();
    }

    // Runs script threads on this thread until the helper, run on a second thread, returns.
    template <class Helper>
    void run_threads_while(Helper helper)
    {
        // A held script thread blocks update_all, and with it this loop, so the requests that
        // inspect and release it have to come from another thread. A helper must therefore finish
        // with debug-run: if it returned during a hold, stop would be set but the loop could never
        // test it.
        std::atomic<bool> stop{false};
        std::thread other([&] {
            helper();
            stop = true;
        });
        while (!stop)
            ScriptThread::update_all(0.016f);
        // The join also makes the helper's writes to plain captured variables visible here, so
        // tests may check them without atomics once this method has returned.
        other.join();
    }

    // Waits (at most 10 s) until the main thread is held in the line hook.
    static bool wait_for_hold()
    {
        // Giving up with false lets the helper go on to its debug-run, so a missed hold fails an
        // expectation instead of hanging the test.
        for (int i = 0; i < 1000; ++i) {
            if (script_debugger().hold.load())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir dir;
};

TEST_F(ScriptDebug, toggling_a_breakpoint_twice_sets_and_clears_it)
{
    EXPECT_EQ(request("script-env/breakpoint-toggle", "tid=3,file_id=0,line=2"), "");
    EXPECT_EQ(count_lines('i', "ScriptEnv", "bp-set  Work.lua : 2 (thread 3)\n"), 1);
    const std::string code = request("script-env/script-code", "file_id=0");
    EXPECT_NE(code.find("{ \"bp\":1, \"step\":0, \"num\" : 2, "), std::string::npos);
    EXPECT_NE(code.find("{ \"bp\":0, \"step\":0, \"num\" : 1, "), std::string::npos);

    request("script-env/breakpoint-toggle", "tid=3,file_id=0,line=2");
    EXPECT_EQ(count_lines('i', "ScriptEnv", "bp-clear Work.lua : 2\n"), 1);
    EXPECT_EQ(request("script-env/script-code", "file_id=0").find("\"bp\":1"), std::string::npos);

    // File ids and numbers that name nothing are ignored without a message.
    RecordingOutput::clear();
    // With one module loaded, file_id=1 is just past the end. 1e12 doesn't fit a 32-bit thread id,
    // nan and inf are no usable numbers, and "zero" is not numeric at all.
    for (const char* params : {"tid=3,file_id=1,line=2", "tid=3,file_id=-1,line=2", "tid=3,file_id=nan,line=2",
                               "tid=1e12,file_id=0,line=2", "tid=3,file_id=0,line=inf", "tid=3,file_id=zero,line=2"})
        request("script-env/breakpoint-toggle", params);
    EXPECT_TRUE(RecordingOutput::lines().empty());
    EXPECT_EQ(script_debugger().breakpoints.count(), 0u);
    // Asking for the code of an unknown file is no failure either: the answer keeps its shape with
    // an empty line list.
    EXPECT_EQ(request("script-env/script-code", "file_id=7"), "{ \"script\" : { \"line\" : [  ] } }");
    EXPECT_EQ(request("script-env/breakpoint-active"),
              "{ \"breakpoint\" : { \"active\" : 0, \"file_id\" : -1, \"line\" : 0 } }");
}

TEST_F(ScriptDebug, a_breakpoint_stops_any_thread_and_holds_all_but_its_own)
{
    // Threads made while debugging was off are hooked when it is switched on.
    env().set_debug_enabled(false);
    const u32 owner = ScriptThread::lua_create("idle");
    const u32 runner = ScriptThread::lua_create("work");
    env().set_debug_enabled(true);
    request("script-env/breakpoint-toggle", ("tid=" + std::to_string(owner) + ",file_id=0,line=6").c_str());

    // Each flag starts as the opposite of what is expected below, so a helper that skipped its
    // reads can't pass by accident.
    bool held = false, owner_held = true, runner_held = false, froze = false;
    std::string line;
    run_threads_while([&] {
        held = wait_for_hold();
        // The held states, the freeze flag and the current line are all read before the release,
        // since debug-run ends the hold they describe.
        owner_held = ScriptThread::find(owner)->held();
        runner_held = ScriptThread::find(runner)->held();
        froze = frozen();
        line = request("script-env/cur-line");
        request("script-env/breakpoint-clearall");
        request("script-env/debug-run");
    });
    EXPECT_TRUE(held);
    EXPECT_FALSE(owner_held);
    EXPECT_TRUE(runner_held);
    EXPECT_TRUE(froze);
    EXPECT_FALSE(frozen());
    EXPECT_EQ(line, "{ \"file_id\" : 0, \"line\" : 6 }");
    // Exactly one hit is expected, as the breakpoint is gone by the time the worker goes on.
    EXPECT_EQ(count_lines('i', "ScriptEnv", "bp-hit  Work.lua : 6\n"), 1);
    EXPECT_FALSE(ScriptThread::find(runner)->held());
}

TEST_F(ScriptDebug, break_and_step_follow_the_break_thread_line_by_line)
{
    // A second live thread, so that the break has to pick out the worker by its id.
    ScriptThread::lua_create("idle");
    const u32 worker = ScriptThread::lua_create("work");
    const std::string tid = "tid=" + std::to_string(worker);
    std::string first, second, again, stepped, listing;
    bool held_after_break = false, held_after_step = false;
    run_threads_while([&] {
        request("script-env/debug-break", tid.c_str());
        held_after_break = wait_for_hold();
        first = request("script-env/cur-line");
        again = request("script-env/debug-break", tid.c_str()); // a break is pending already
        stepped = request("script-env/debug-step");
        held_after_step = wait_for_hold();
        second = request("script-env/cur-line");
        listing = request("script-env/script-code", "file_id=0");
        request("script-env/debug-run");
    });
    EXPECT_TRUE(held_after_break);
    EXPECT_TRUE(held_after_step);
    EXPECT_EQ(again, "");
    // rfind with position 0 tests for a prefix. The line number stays open because the break may
    // catch the worker at any line of its loop; only the change between the two answers, such as 6
    // and then 7, is checked.
    EXPECT_EQ(first.rfind("{ \"file_id\" : 0, \"line\" : ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("{ \"file_id\" : 0, \"line\" : ", 0), 0u) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(stepped.rfind("{ \"file_id\" : 0, \"line_n\" : ", 0), 0u) << stepped;
    // One line for two debug-break requests: the repeat made while a break was pending is not
    // logged.
    EXPECT_EQ(count_lines('i', "ScriptEnv", ("dbg-break " + std::to_string(worker) + "\n").c_str()), 1);
    EXPECT_EQ(count_lines('i', "ScriptEnv", "dbg-step\n"), 1);
    EXPECT_EQ(count_lines('i', "ScriptEnv", "dbg-run\n"), 1);
    EXPECT_FALSE(frozen());
    // Without breakpoints or a break the hook never blocks.
    const double hits = number("hits");
    for (int i = 0; i < 5; ++i)
        ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("hits"), hits + 5);
}

TEST(RemoteRequests, names_compare_in_lower_case_and_a_second_registration_replaces)
{
    open_recorded_log();
    // Static, so that the lambdas can write to it without capturing; the handlers are not
    // unregistered at the end of the test, and a reference to a local would dangle.
    static int which = 0;
    RemoteRequest::register_json("Test/Probe", [](const RemoteRequest::Params&, RemoteRequest::Response& r) {
        which = 1;
        r.append("%s", "first");
    });
    RemoteRequest::register_json("test/PROBE", [](const RemoteRequest::Params&, RemoteRequest::Response& r) {
        which = 2;
        r.append("%s %i", "second", 2);
    });
    EXPECT_EQ(count_lines('i', "RemoteRequest", "registered \"Test/Probe\" JSON-handler\n"), 1);
    EXPECT_EQ(count_lines('i', "RemoteRequest", "registered \"test/PROBE\" JSON-handler\n"), 1);
    RemoteRequest::Response r;
    // A third spelling reaches the same entry, and the second handler answers: which is 2 and the
    // format "%s %i" gives "second 2".
    EXPECT_TRUE(RemoteRequest::handle("TEST/probe", "", &r));
    EXPECT_EQ(which, 2);
    EXPECT_STREQ(r.text(), "second 2");
    // A handler registered for JSON is not found by the HTTP lookup, even under its lower-case
    // name.
    EXPECT_EQ(RemoteRequest::find_http("test/probe"), nullptr);
    EXPECT_FALSE(RemoteRequest::handle("test/none", "", &r));
}

} // namespace
