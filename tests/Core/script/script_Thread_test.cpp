// Script threads and the calls they run on.
#include "ScriptTestSupport.h"

#include "Core/base/Array.h"
#include "Core/base/Stats.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/script/script_Thread.h"

#include <cstdio>
#include <map>
#include <string>

using namespace tarnel;
using namespace tarnel::test;

namespace {

class ScriptThreads : public ScriptTest {
protected:
    // Creates a thread from Lua; answers its id.
    u32 create(const char* function)
    {
        const std::string code = std::string("last_id = ScriptThread.Create('") + function + "')";
        EXPECT_TRUE(run(code.c_str()));
        return u32(number("last_id"));
    }
    static std::string anchor_of(lua_State* t)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%p", (void*)t);
        return name;
    }
};

const char* const Counter = R"lua(
runs = 0
function counter( id )
    first_arg = id
    while true do
        runs = runs + 1
        coroutine.yield()
    end
end
function once( id ) done = id end
)lua";

TEST_F(ScriptThreads, a_new_thread_first_runs_in_the_next_update_with_its_id)
{
    ASSERT_TRUE(run(Counter));
    const u32 id = create("counter");
    ASSERT_NE(id, ScriptThread::NoId);
    EXPECT_EQ(number("runs"), 0.0);
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 1.0);
    EXPECT_EQ(number("first_arg"), double(id));
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 2.0);
    EXPECT_EQ(ScriptThread::find(id)->state(), u32(ScriptThread::Running));
    // Nothing piles up on the coroutine's stack from step to step.
    for (int i = 0; i < 100; ++i)
        ScriptThread::update_all(0.016f);
    EXPECT_LE(lua_gettop(ScriptThread::find(id)->lua()), 2);

    // A function that returns finishes its thread, which keeps its id.
    const u32 once = create("once");
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("done"), double(once));
    ASSERT_NE(ScriptThread::find(once), nullptr);
    EXPECT_EQ(ScriptThread::find(once)->state(), u32(ScriptThread::Finished));
    EXPECT_EQ(create("no_such_function"), ScriptThread::NoId);
}

TEST_F(ScriptThreads, the_environment_update_resumes_threads_with_the_frame_time)
{
    ASSERT_TRUE(run(R"lua(
function napper( id )
    ScriptThread.WaitFor(id, 0.03)
    coroutine.yield()
    woke = 1
end)lua"));
    create("napper");
    env().update(16.0f); // starts it: it waits 30 ms
    env().update(16.0f);
    EXPECT_TRUE(is_nil("woke"));
    env().update(16.0f);
    EXPECT_EQ(number("woke"), 1.0);
}

// What a console line starts, the environment's frame update runs: one thread counts every
// frame, the other sleeps 0.0625 s of frame time between its steps, whatever the wall clock did.
TEST_F(ScriptThreads, a_console_line_starts_a_thread_that_every_frame_resumes_with_its_time)
{
    ASSERT_TRUE(env().exec_expression("frames = 0 naps = 0\n"
                                      "function count_frames( id ) while true do frames = frames + 1 "
                                      "coroutine.yield() end end\n"
                                      "function nap_frames( id ) while true do naps = naps + 1 "
                                      "ScriptThread.WaitFor(id, 0.0625) coroutine.yield() end end\n"
                                      "counter_id = ScriptThread.Create('count_frames')\n"
                                      "napper_id = ScriptThread.Create('nap_frames')\n",
                                      "console", ScriptEnv::FlagConsole));
    ASSERT_NE(ScriptThread::find(u32(number("counter_id"))), nullptr);
    ASSERT_NE(ScriptThread::find(u32(number("napper_id"))), nullptr);
    EXPECT_EQ(number("frames"), 0.0); // nothing runs before the first frame

    struct Frame {
        float ms;
        double frames, naps;
    };
    // Fixed steps of 1/64 s: the napper wakes every fourth; a frame of no time wakes it not; a
    // long frame (160 ms) wakes it at once.
    const Frame frames[] = {{15.625f, 1, 1}, {15.625f, 2, 1},  {15.625f, 3, 1}, {15.625f, 4, 1},
                            {15.625f, 5, 2}, {15.625f, 6, 2},  {0.0f, 7, 2},    {15.625f, 8, 2},
                            {15.625f, 9, 2}, {15.625f, 10, 3}, {160.0f, 11, 4}, {160.0f, 12, 5}};
    for (const Frame& f : frames) {
        env().update(f.ms);
        EXPECT_EQ(number("frames"), f.frames) << "after the frame of " << f.ms << " ms, frame " << f.frames;
        EXPECT_EQ(number("naps"), f.naps) << "after the frame of " << f.ms << " ms, frame " << f.frames;
    }
}

// A thread a console line starts keeps the console's budget on every resume: one that would
// hold up the frame for good is stopped with the console's error and finishes; one started by
// other script runs as long as it takes.
TEST_F(ScriptThreads, a_thread_the_console_starts_is_stopped_past_the_console_budget)
{
    const u32 budget = env().console_budget();
    env().set_console_budget(100000);
    ASSERT_TRUE(run("function busy( id ) coroutine.yield() local n = 0 for i = 1, 1000000 do n = n + i end "
                    "busy_done = (busy_done or 0) + 1 end"));
    ASSERT_TRUE(
        env().exec_expression("console_thread = ScriptThread.Create('busy')", "console", ScriptEnv::FlagConsole));
    const u32 from_console = u32(number("console_thread"));
    const u32 from_script = create("busy");
    ASSERT_TRUE(ScriptThread::find(from_console)->from_console());
    EXPECT_FALSE(ScriptThread::find(from_script)->from_console());
    env().update(16.0f); // both run to their yield
    RecordingOutput::clear();
    env().update(16.0f);
    env().set_console_budget(budget);
    EXPECT_EQ(number("busy_done"), 1.0); // the one the script started
    EXPECT_EQ(ScriptThread::find(from_console)->state(), u32(ScriptThread::Finished));
    EXPECT_EQ(ScriptThread::find(from_script)->state(), u32(ScriptThread::Finished));
    EXPECT_EQ(count_lines('E', "ScriptFunction", "console script stopped after"), 1);
}

// The window's F12 key prints this block: alive counts finished and frozen threads too, active
// the waiting and running ones with their arguments; the list is cut at its 512-byte buffer.
TEST_F(ScriptThreads, dump_stats_lists_alive_and_active_threads)
{
    RecordingOutput::clear();
    ScriptThread::dump_stats();
    EXPECT_EQ(printed(), "===================\nScript-Thread stats\n-------------------\n  alive  : 0\n"
                         "  active : 0\n-------------------\n  active threads : \n===================\n");

    ASSERT_TRUE(run(Counter));
    create("counter");
    create("once"); // finishes in the first update
    const u32 frozen = create("counter");
    ASSERT_TRUE(run(("ScriptThread.Freeze(" + std::to_string(frozen) + ")").c_str()));
    ScriptThread::Argument args[3];
    args[0].name = "speed";
    args[0].type = ScriptThread::ArgFloat;
    args[0].value.f = 1.5f;
    args[1].name = "on";
    args[1].type = ScriptThread::ArgBool;
    args[1].value.b = true;
    args[2].name = "tag";
    args[2].type = ScriptThread::ArgString;
    std::snprintf(args[2].value.s, sizeof(args[2].value.s), "hi");
    ASSERT_TRUE(ScriptThread::slot(3)->create("counter", args, 3));
    const u32 destroyed = create("counter");
    ASSERT_TRUE(run(("ScriptThread.Destroy(" + std::to_string(destroyed) + ")").c_str()));
    ScriptThread::update_all(0.016f);

    RecordingOutput::clear();
    ScriptThread::dump_stats();
    EXPECT_EQ(printed(), "===================\nScript-Thread stats\n-------------------\n  alive  : 4\n"
                         "  active : 3\n-------------------\n"
                         "  active threads : counter() counter() counter(speed=1.5,on=true,tag=\"hi\") \n"
                         "===================\n");

    // The finished thread's slot and the destroyed one's are the first two taken again.
    for (int i = 0; i < 100; ++i)
        create("counter");
    RecordingOutput::clear();
    ScriptThread::dump_stats();
    const std::string text = printed();
    const std::string head = "  active threads : ";
    const size_t from = text.find(head);
    ASSERT_NE(from, std::string::npos) << text;
    const size_t to = text.find('\n', from);
    EXPECT_EQ(to - from - head.size(), 511u) << text;
    EXPECT_NE(text.find("  alive  : 103\n  active : 103\n"), std::string::npos) << text;
}

// The thread and memory counters are of the kind the statistics overlay lists ("*", -1).
TEST_F(ScriptThreads, the_script_counters_are_listed_with_the_others)
{
    ASSERT_TRUE(run(Counter));
    create("counter");
    create("counter");
    env().update(16.0f);
    Array<u32> ids(mem::tmp_mem());
    stats::find("*", -1, &ids);
    std::map<std::string, u32> seen;
    for (u32 id : ids)
        seen[stats::name(id)] = stats::value(id);
    ASSERT_EQ(seen.count("script'thread-total-count"), 1u);
    EXPECT_EQ(seen["script'thread-total-count"], ScriptThread::SlotCount);
    ASSERT_EQ(seen.count("script'thread-alive-count"), 1u);
    EXPECT_EQ(seen["script'thread-alive-count"], 2u);
    ASSERT_EQ(seen.count("script'thread-active-count"), 1u);
    EXPECT_EQ(seen["script'thread-active-count"], 2u);
    ASSERT_EQ(seen.count("script'inuse-mem-size"), 1u);
    EXPECT_GT(seen["script'inuse-mem-size"], 0u);
}

TEST_F(ScriptThreads, wait_for_resumes_once_the_frame_times_reach_the_wait)
{
    ASSERT_TRUE(run(R"lua(
steps = 0
function sleeper( id )
    while true do
        steps = steps + 1
        ScriptThread.WaitFor(id, 0.5)
        coroutine.yield()
    end
end)lua"));
    create("sleeper");
    ScriptThread::update_all(0.1f);
    EXPECT_EQ(number("steps"), 1.0);
    for (int i = 0; i < 4; ++i)
        ScriptThread::update_all(0.1f);
    EXPECT_EQ(number("steps"), 1.0); // 0.4 s of 0.5
    ScriptThread::update_all(0.1f);
    EXPECT_EQ(number("steps"), 2.0);

    ASSERT_TRUE(run("ScriptThread.WaitFor(last_id, -1)"));
    EXPECT_TRUE(asserts.saw("time_s > -Mathf::Epsilon"));
}

TEST_F(ScriptThreads, suspend_freeze_and_destroy)
{
    ASSERT_TRUE(run(Counter));
    const u32 id = create("counter");
    ScriptThread::update_all(0.016f);
    ASSERT_TRUE(run("ScriptThread.Suspend(last_id)"));
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 1.0);
    ASSERT_TRUE(run("ScriptThread.Resume(last_id)"));
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 2.0);

    ASSERT_TRUE(run("ScriptThread.Freeze(last_id)"));
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 2.0);
    EXPECT_TRUE(ScriptThread::find(id)->frozen());
    ASSERT_TRUE(run("ScriptThread.UnFreeze(last_id)"));
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(number("runs"), 3.0);

    lua_State* coroutine = ScriptThread::find(id)->lua();
    ASSERT_TRUE(run("d1 = tostring(ScriptThread.Destroy(last_id)) d2 = tostring(ScriptThread.Destroy(-1))"));
    EXPECT_EQ(text_of("d1"), "true");
    EXPECT_EQ(text_of("d2"), "false");
    RecordingOutput::clear();
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(ScriptThread::find(id), nullptr);
    EXPECT_TRUE(is_nil(anchor_of(coroutine).c_str()));
    // The loop never returns when asked to end, so terminating it is no failure.
    EXPECT_EQ(count_lines('E', "ScriptFunction", "failed to terminate function\n"), 0);
}

TEST_F(ScriptThreads, terminating_a_coroutine_that_returns_is_reported_and_finishes_it)
{
    ASSERT_TRUE(run("function quick( id ) quick_ran = id end"));
    const i32 index = env().function_index("quick", nullptr);
    ASSERT_GE(index, 0);
    lua_State* t = env().new_thread();
    ScriptFunction f = env().function_object(u32(index), t);
    f.push_uint(42);
    f.terminate(42);
    EXPECT_TRUE(f.finished());
    EXPECT_EQ(number("quick_ran"), 42.0);
    EXPECT_EQ(count_lines('E', "ScriptFunction", "failed to terminate function\n"), 1);
    // The termination entry is gone again.
    ASSERT_TRUE(run("entry = tostring(TerminateCoroutine[42])"));
    EXPECT_EQ(text_of("entry"), "nil");
    env().release_thread(t);
}

TEST_F(ScriptThreads, a_full_pool_answers_no_id_and_reuse_releases_the_old_coroutine)
{
    ASSERT_TRUE(run(Counter));
    for (u32 i = 0; i < ScriptThread::SlotCount; ++i)
        ASSERT_NE(create("counter"), ScriptThread::NoId);
    RecordingOutput::clear();
    EXPECT_EQ(create("counter"), 4294967295u);
    EXPECT_EQ(RecordingOutput::of_level('E').size(), 0u);
    ASSERT_TRUE(run("ScriptThread.Suspend(4294967295) f = tostring(ScriptThread.Destroy(4294967295))"));
    EXPECT_EQ(text_of("f"), "false");

    // A thread that finished by itself gives its slot to the next Create, which drops its anchor.
    ScriptThread* first = ScriptThread::slot(0);
    ASSERT_TRUE(run("function once( id ) end"));
    ASSERT_TRUE(run(("ScriptThread.Destroy(" + std::to_string(first->id()) + ")").c_str()));
    ScriptThread::update_all(0.016f);
    const u32 once = create("once");
    ASSERT_EQ(ScriptThread::slot(0)->id(), once);
    lua_State* finished = ScriptThread::slot(0)->lua();
    ScriptThread::update_all(0.016f);
    ASSERT_EQ(ScriptThread::slot(0)->state(), u32(ScriptThread::Finished));
    const u32 again = create("counter");
    EXPECT_EQ(ScriptThread::slot(0)->id(), again);
    EXPECT_TRUE(is_nil(anchor_of(finished).c_str()));
    EXPECT_FALSE(is_nil(anchor_of(ScriptThread::slot(0)->lua()).c_str()));
}

TEST_F(ScriptThreads, an_error_in_a_thread_finishes_it)
{
    ASSERT_TRUE(run("function broken( id ) coroutine.yield() error('thread failed') end"));
    const u32 id = create("broken");
    ScriptThread::update_all(0.016f);
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(ScriptThread::find(id)->state(), u32(ScriptThread::Finished));
    EXPECT_EQ(count_lines('E', "ScriptFunction", "error resuming function (runtime error)\n"), 1);
}

TEST_F(ScriptThreads, thread_requests_list_stacks_and_locals)
{
    ASSERT_TRUE(run(R"lua(
function worker( id )
    local count = 3
    local label = "w"
    coroutine.yield()
end)lua"));
    const u32 id = create("worker");
    ScriptThread::update_all(0.016f);
    EXPECT_EQ(request("script-env/thread-list"),
              "{ \"thread\" : [  { \"id\" : " + std::to_string(id) + ", \"name\" : \"worker\" } ] }");
    const std::string tid = "tid=" + std::to_string(id);
    const std::string stack = request("script-env/thread-call-stack", tid.c_str());
    EXPECT_EQ(stack, "{ \"frame\" : [  { \"level\" : 0, \"file_id\" : -1, \"file_name\" : \"=[C]\", \"line\" : -1, "
                     "\"func\" : \"yield\", \"type\" : \"C   ,field \" } , { \"level\" : 1, \"file_id\" : -1, "
                     "\"file_name\" : \"test\", \"line\" : 5, \"func\" : \"\", \"type\" : \"Lua ,      \" }  ] }");
    EXPECT_EQ(
        request("script-env/thread-locals", (tid + ",level=1").c_str()),
        "{ \"thread_local\" : { \"variable\" : [ { \"name\" : \"id\", \"val\" : " + std::to_string(id) +
            ".000000 },{ \"name\" : \"count\", \"val\" : 3.000000 },{ \"name\" : \"label\", \"val\" : \"w\" } ] } }");
    // Ids that name nothing, or no 32-bit number, get no answer.
    EXPECT_EQ(request("script-env/thread-locals", "tid=999999,level=0"), "");
    EXPECT_EQ(request("script-env/thread-call-stack", "tid=inf"), "");
    EXPECT_EQ(request("script-env/thread-call-stack", "tid=99999999999"), "");
}

} // namespace
