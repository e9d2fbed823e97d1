#include "Core/log/Log.h"
#include "Core/mt/mt_Activity.h"
#include "Core/mt/mt_Event.h"
#include "Core/mt/mt_ThreadPool.h"
#include "RecordedLog.h"
#include "support/OwnProcess.h"

#include <atomic>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tarnel;
using test::count_lines;
using test::open_recorded_log;

namespace {

// A job that holds its worker until the gate opens.
class GateJob : public mt::Runnable {
public:
    void run() override
    {
        running.signal();
        gate.wait();
        finished.store(true);
    }
    mt::Event running{false};
    mt::Event gate{false};
    std::atomic<bool> finished{false};
};

class QuickJob : public mt::Runnable {
public:
    void run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

// Backdates a worker's idle time by the given number of seconds.
void age(mt::ThreadPool::Worker* w, int seconds)
{
    mt::ScopedLock guard(w->lock);
    w->idle_since -= seconds;
}

} // namespace

// The default pool is made at its first use in the process, its workers numbered from there on.
TEST(ThreadPool, default_pool_starts_with_two_idle_numbered_workers)
{
    test::run_in_own_process([] {
        mt::ThreadPool* pool = mt::default_pool();
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool, mt::default_pool());
        EXPECT_STREQ(pool->name.c_str(), "default");
        EXPECT_EQ(pool->min_capacity, 2);
        EXPECT_EQ(pool->max_capacity, 16u);
        EXPECT_EQ(pool->idle_time, 60);
        mt::ScopedLock guard(pool->lock);
        ASSERT_GE(pool->workers.count(), 2u);
        EXPECT_STREQ(pool->workers[0]->name.c_str(), "[#000001]");
        EXPECT_STREQ(pool->workers[1]->name.c_str(), "[#000002]");
        EXPECT_TRUE(pool->workers[0]->thread.is_running());
    });
}

TEST(ThreadPool, runs_jobs_on_idle_workers_and_grows_to_its_maximum_then_refuses_through_the_log)
{
    open_recorded_log();
    mt::ThreadPool pool("grow", 1, 3, 60, 0);
    EXPECT_EQ(pool.worker_count(), 1u);
    GateJob jobs[4];
    std::vector<mt::ThreadPool::Worker*> used;
    for (int i = 0; i < 3; ++i) {
        mt::ThreadPool::Worker* w = pool.run(&jobs[i]);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(jobs[i].running.wait_timeout(2000));
        used.push_back(w);
    }
    EXPECT_EQ(pool.worker_count(), 3u);
    EXPECT_STREQ(used[2]->name.c_str(), "[#000003]");

    EXPECT_EQ(pool.run(&jobs[3]), nullptr);
    EXPECT_EQ(count_lines('E', "ThreadPool", "No threads available"), 1);
    EXPECT_FALSE(jobs[3].running.wait_timeout(10));

    // A finished job frees its worker for the next request.
    jobs[0].gate.signal();
    used[0]->wait_done();
    EXPECT_EQ(pool.run(&jobs[3]), used[0]);
    ASSERT_TRUE(jobs[3].running.wait_timeout(2000));
    for (GateJob& j : jobs)
        j.gate.signal();
    for (mt::ThreadPool::Worker* w : used)
        w->wait_done();
    EXPECT_EQ(pool.worker_count(), 3u);
}

TEST(ThreadPool, every_32nd_request_trims_old_idle_workers_down_to_the_minimum)
{
    mt::ThreadPool pool("trim", 2, 8, 60, 0);
    GateJob hold[4];
    std::vector<mt::ThreadPool::Worker*> w;
    for (GateJob& j : hold) {
        w.push_back(pool.run(&j));
        ASSERT_NE(w.back(), nullptr);
        ASSERT_TRUE(j.running.wait_timeout(2000));
    }
    for (size_t i = 0; i < 4; ++i) {
        hold[i].gate.signal();
        w[i]->wait_done();
    }
    ASSERT_EQ(pool.worker_count(), 4u);
    ASSERT_EQ(pool.acquire_count, 4u);

    // Requests 5 to 31 find idle workers and trim nothing, even with old workers about.
    age(w[1], 120);
    age(w[2], 60);
    age(w[3], 61);
    QuickJob quick;
    while (pool.acquire_count < 31) {
        mt::ThreadPool::Worker* got = pool.run(&quick);
        ASSERT_NE(got, nullptr);
        got->wait_done();
        if (got != w[0])
            age(got, 120); // a job's end makes a worker young again
    }
    EXPECT_EQ(pool.worker_count(), 4u);

    // The 32nd trims first: the young one and the first old one stay (minimum 2).
    mt::ThreadPool::Worker* got = pool.run(&quick);
    ASSERT_NE(got, nullptr);
    got->wait_done();
    EXPECT_EQ(pool.acquire_count, 0u);
    mt::ScopedLock guard(pool.lock);
    ASSERT_EQ(pool.workers.count(), 2u);
    EXPECT_EQ(pool.workers[0], w[0]);
    EXPECT_EQ(pool.workers[1], w[1]);
}

TEST(ThreadPool, trim_never_stops_busy_workers)
{
    mt::ThreadPool pool("busy", 2, 8, 60, 0);
    GateJob hold[3];
    std::vector<mt::ThreadPool::Worker*> w;
    for (GateJob& j : hold) {
        w.push_back(pool.run(&j));
        ASSERT_TRUE(j.running.wait_timeout(2000));
    }
    hold[0].gate.signal();
    hold[1].gate.signal();
    w[0]->wait_done();
    w[1]->wait_done();
    age(w[0], 100);
    age(w[1], 100);
    {
        mt::ScopedLock guard(pool.lock);
        pool.acquire_count = 31;
    }
    // Two old idle and one busy: the busy one and one old one stay.
    QuickJob quick;
    mt::ThreadPool::Worker* got = pool.run(&quick);
    ASSERT_EQ(got, w[0]);
    got->wait_done();
    {
        mt::ScopedLock guard(pool.lock);
        ASSERT_EQ(pool.workers.count(), 2u);
        EXPECT_EQ(pool.workers[0], w[0]);
        EXPECT_EQ(pool.workers[1], w[2]);
    }
    hold[2].gate.signal();
    w[2]->wait_done();
}

TEST(ThreadPool, releasing_a_busy_worker_lets_its_job_finish)
{
    auto pool = std::make_unique<mt::ThreadPool>("release", 1, 1, 60, 0);
    GateJob job;
    ASSERT_NE(pool->run(&job), nullptr);
    ASSERT_TRUE(job.running.wait_timeout(2000));
    pool.reset(); // releases the busy worker
    EXPECT_FALSE(job.finished.load());
    job.gate.signal();
    for (int i = 0; i < 400 && !job.finished.load(); ++i)
        mt::sleep_ms(5);
    EXPECT_TRUE(job.finished.load());
}

TEST(ThreadPool, default_pool_refuses_a_17th_concurrent_job)
{
    open_recorded_log();
    mt::ThreadPool* pool = mt::default_pool();
    GateJob jobs[17];
    std::vector<mt::ThreadPool::Worker*> used;
    for (int i = 0; i < 16; ++i) {
        mt::ThreadPool::Worker* w = pool->run(&jobs[i]);
        ASSERT_NE(w, nullptr) << i;
        used.push_back(w);
    }
    EXPECT_EQ(pool->run(&jobs[16]), nullptr);
    EXPECT_EQ(count_lines('E', "ThreadPool", "No threads available"), 1);
    for (int i = 0; i < 16; ++i)
        jobs[i].gate.signal();
    for (mt::ThreadPool::Worker* w : used)
        w->wait_done();
}

// ---- Activities

namespace {

class Streamer {
public:
    Streamer() : activity(this, &Streamer::work) {}
    void work()
    {
        ++runs;
        started.signal();
        while (!activity.stop_requested())
            mt::sleep_ms(1);
    }
    mt::Activity<Streamer> activity;
    mt::Event started{false};
    std::atomic<int> runs{0};
};

} // namespace

TEST(Activity, runs_the_owners_function_on_the_pool_until_asked_to_stop)
{
    Streamer s;
    EXPECT_TRUE(s.activity.stop_requested());
    EXPECT_TRUE(s.activity.start());
    ASSERT_TRUE(s.started.wait_timeout(2000));
    EXPECT_TRUE(s.activity.is_scheduled());
    EXPECT_TRUE(s.activity.start()); // already scheduled: no second run
    s.activity.request_stop();
    s.activity.wait();
    EXPECT_FALSE(s.activity.is_scheduled());
    EXPECT_EQ(s.runs.load(), 1);

    // Once it has ended it can be started again.
    s.started.reset();
    EXPECT_TRUE(s.activity.start());
    ASSERT_TRUE(s.started.wait_timeout(2000));
    s.activity.request_stop();
    s.activity.wait();
    EXPECT_EQ(s.runs.load(), 2);
}

TEST(Activity, full_pool_leaves_it_unscheduled_so_wait_returns)
{
    open_recorded_log();
    mt::ThreadPool* pool = mt::default_pool();
    GateJob jobs[16];
    std::vector<mt::ThreadPool::Worker*> used;
    for (GateJob& j : jobs) {
        // Workers of earlier tests may still be on their way back to idle: give them a moment.
        mt::ThreadPool::Worker* w = nullptr;
        for (int tries = 0; !w && tries < 2000; ++tries) {
            w = pool->run(&j);
            if (!w)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!w) {
            // Never leave workers blocked on gates that are about to be destroyed.
            for (GateJob& g : jobs)
                g.gate.signal();
            for (mt::ThreadPool::Worker* u : used)
                u->wait_done();
            FAIL() << "the default pool did not hand out 16 workers";
        }
        used.push_back(w);
    }
    Streamer s;
    EXPECT_FALSE(s.activity.start());
    EXPECT_FALSE(s.activity.is_scheduled());
    s.activity.wait(); // returns at once
    EXPECT_EQ(count_lines('E', "Activity", "not started"), 1);
    for (GateJob& j : jobs)
        j.gate.signal();
    for (mt::ThreadPool::Worker* w : used)
        w->wait_done();
}

// ---- The inline mode

namespace {

// Where a job ran, and whether it was asked to loop.
class WhereJob : public mt::Runnable {
public:
    void run() override
    {
        ran_on = std::this_thread::get_id();
        runs.fetch_add(1);
    }
    std::thread::id ran_on;
    std::atomic<int> runs{0};
};

// A loop that gives up at once, rather than hang the test, when it finds itself on the thread that
// started it.
class Looper {
public:
    explicit Looper(std::thread::id starter)
        : starter(starter), activity(this, &Looper::work, mt::Activity<Looper>::Runs::UntilStopped)
    {
    }
    void work()
    {
        on_starter = std::this_thread::get_id() == starter;
        started.signal();
        while (!on_starter && !activity.stop_requested())
            mt::sleep_ms(1);
    }
    std::thread::id starter;
    bool on_starter = false;
    mt::Event started{false};
    mt::Activity<Looper> activity;
};

class Decoder {
public:
    void work() { ran_on = std::this_thread::get_id(); }
    std::thread::id ran_on;
    mt::Activity<Decoder> activity{this, &Decoder::work};
};

struct InlineJobs {
    InlineJobs() { mt::ThreadPool::set_inline_jobs(true); }
    ~InlineJobs() { mt::ThreadPool::set_inline_jobs(false); }
};

} // namespace

TEST(ThreadPool, inline_mode_runs_bounded_jobs_on_the_calling_thread_and_loops_on_a_worker)
{
    mt::ThreadPool pool("inline", 1, 2, 60, 0);
    const std::thread::id here = std::this_thread::get_id();
    {
        InlineJobs on;
        EXPECT_TRUE(mt::ThreadPool::inline_jobs());
        // A plain job: done when run returns, its worker idle again for the next one.
        WhereJob jobs[3];
        for (WhereJob& j : jobs) {
            mt::ThreadPool::Worker* w = pool.run(&j);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(j.runs.load(), 1);
            EXPECT_EQ(j.ran_on, here);
            EXPECT_TRUE(w->is_idle());
            w->wait_done();
        }
        EXPECT_EQ(pool.worker_count(), 1u);

        // An activity of the default pool: run before start returns, nothing left scheduled.
        Decoder d;
        EXPECT_TRUE(d.activity.start());
        EXPECT_EQ(d.ran_on, here);
        EXPECT_FALSE(d.activity.is_scheduled());

        // A loop keeps a thread of its own.
        Looper loop(here);
        EXPECT_TRUE(loop.activity.start());
        ASSERT_TRUE(loop.started.wait_timeout(2000));
        EXPECT_FALSE(loop.on_starter);
        loop.activity.request_stop();
        loop.activity.wait();
    }
    // Off again: a job runs on a worker's thread.
    EXPECT_FALSE(mt::ThreadPool::inline_jobs());
    WhereJob job;
    mt::ThreadPool::Worker* w = pool.run(&job);
    ASSERT_NE(w, nullptr);
    w->wait_done();
    EXPECT_NE(job.ran_on, here);
}

// A background job: an activity that runs at the lowest priority on a thread of its own, outside
// the pool's workers (whose priority stays as it was), and one after it gets a new thread; in
// the inline mode it runs on the calling thread.
TEST(ThreadPool, a_background_activity_runs_on_a_thread_of_its_own_below_the_others)
{
    struct Prober {
        void probe()
        {
            ran_on = std::this_thread::get_id();
            nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            ++runs;
        }
        std::thread::id ran_on;
        int nice = 0;
        int runs = 0;
        mt::Activity<Prober> activity{this, &Prober::probe, mt::Activity<Prober>::Runs::InBackground};
    };
    mt::ThreadPool* pool = mt::default_pool();
    ASSERT_NE(pool, nullptr);
    const u32 workers = pool->worker_count();
    const std::thread::id here = std::this_thread::get_id();
    for (int i = 0; i < 2; ++i) {
        Prober p;
        ASSERT_TRUE(p.activity.start());
        p.activity.wait();
        EXPECT_EQ(p.runs, 1);
        EXPECT_NE(p.ran_on, here);
        EXPECT_EQ(p.nice, 10);
    }
    EXPECT_EQ(pool->worker_count(), workers);
    // The pool's workers run at the priority they had.
    struct NiceJob : mt::Runnable {
        void run() override { nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }
        int nice = -100;
    };
    for (u32 i = 0; i <= workers; ++i) {
        NiceJob plain;
        mt::ThreadPool::Worker* w = pool->run(&plain);
        ASSERT_NE(w, nullptr);
        w->wait_done();
        EXPECT_EQ(plain.nice, 0);
    }

    InlineJobs on;
    Prober inline_probe;
    EXPECT_TRUE(inline_probe.activity.start());
    EXPECT_EQ(inline_probe.ran_on, here);
    EXPECT_FALSE(inline_probe.activity.is_scheduled());
}
