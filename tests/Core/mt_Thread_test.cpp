/*
 * Runs real threads against the thread, event and semaphore classes and checks what each side
 * sees. Most thread tests hand a probe to a thread, wait for its signal that run was entered,
 * check the state while it is held there, then release it and poll until the thread ends. Results
 * cross between threads in plain fields, so they are read only after a signal or after the thread
 * has ended. The last tests cover timed waits, with a second thread signalling after a short delay
 * where one is needed.
 */
#include "Core/log/Log.h"
#include "Core/mt/mt_Event.h"
#include "Core/mt/mt_Semaphore.h"
#include "Core/mt/mt_Thread.h"
#include "Core/mt/mt_ThreadOs.h"
#include "RecordedLog.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tarnel;
using test::open_recorded_log;

namespace {

bool logged_error(const char* channel, const char* text)
{
    // One matching line is enough, so a message logged more than once passes too.
    return test::count_lines('E', channel, text) > 0;
}

// Records what the thread saw of itself, then waits until it is let go.
class RunProbe : public mt::Runnable {
public:
    // The fields are written before inside is signalled, so a test that has waited on inside may
    // read them. The thread then stays in run until release is signalled, which keeps is_running
    // true for the checks in between.
    void run() override
    {
        seen_current = mt::Thread::current();
        seen_running = seen_current != nullptr && seen_current->is_running();
        inside.signal();
        release.wait();
    }
    mt::Thread* seen_current = nullptr;
    bool seen_running = false;
    // The false argument makes a manual reset event: a signal sent before the other side waits is
    // not lost.
    mt::Event inside{false};
    mt::Event release{false};
};

// Waits up to about two seconds for the thread to end.
bool ends_soon(const mt::Thread& t)
{
    // 400 polls of 5 ms make the two seconds. The state is read once more after the loop, so a
    // thread that ends during the last sleep still counts as ended.
    for (int i = 0; i < 400 && t.is_running(); ++i)
        mt::sleep_ms(5);
    return !t.is_running();
}

} // namespace

TEST(Thread, first_object_gets_id_1_and_later_ones_count_up_from_any_thread)
{
    // A fresh process: no thread object was built before.
    EXPECT_EXIT(
        {
            mt::Thread first("a");
            mt::Thread second("b");
            std::exit(first.id == 1 && second.id == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // Ids are compared relative to this object, since earlier tests may have used some: if it gets
    // 5, host gets 6 and the one built inside host's thread 7.
    mt::Thread before("x");
    u32 built_id = 0;
    class Builder : public mt::Runnable {
    public:
        explicit Builder(u32* out) : out(out) {}
        // The object is a temporary that is never started; building it is enough to take an id.
        void run() override { *out = mt::Thread("inner").id; }
        u32* out;
    } builder(&built_id);
    mt::Thread host("host");
    host.start(&builder);
    // built_id is a plain variable written by the other thread, so it is read only once that
    // thread has ended.
    ASSERT_TRUE(ends_soon(host));
    EXPECT_EQ(host.id, before.id + 1);
    EXPECT_EQ(built_id, host.id + 1);
}

TEST(Thread, current_is_null_on_the_main_thread_and_the_own_object_inside_run)
{
    EXPECT_EQ(mt::Thread::current(), nullptr);
    mt::Thread t("probe");
    RunProbe p;
    EXPECT_FALSE(t.is_running());
    t.start(&p);
    ASSERT_TRUE(p.inside.wait_timeout(2000));
    EXPECT_EQ(p.seen_current, &t);
    EXPECT_TRUE(p.seen_running);
    EXPECT_TRUE(t.is_running());
    p.release.signal();
    EXPECT_TRUE(ends_soon(t));
    EXPECT_TRUE(t.ok);
}

TEST(Thread, starting_a_running_thread_is_refused_and_leaves_it_alone)
{
    open_recorded_log();
    mt::Thread t("twice");
    RunProbe p, other;
    t.start(&p);
    ASSERT_TRUE(p.inside.wait_timeout(2000));
    // The refusal shows in ok and in the log, while the runnable stays the first probe.
    t.start(&other);
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(logged_error("SystemError", "thread already running"));
    EXPECT_EQ(t.runnable, &p);
    // Shows that the refused runnable was not run; the short wait gives a wrongly started one time
    // to signal.
    EXPECT_FALSE(other.inside.wait_timeout(20));
    p.release.signal();
    ASSERT_TRUE(ends_soon(t));

    // Once it has ended it may start again.
    t.start(&other);
    ASSERT_TRUE(other.inside.wait_timeout(2000));
    EXPECT_EQ(other.seen_current, &t);
    other.release.signal();
    EXPECT_TRUE(ends_soon(t));
}

TEST(Thread, names_are_cut_to_11_characters)
{
    mt::Thread t("abcdefghijklmnopqrst");
    // The first 11 of the 20 letters, a to k, are kept.
    EXPECT_STREQ(t.name.c_str(), "abcdefghijk");
    t.set_name("worker");
    CharBuffer<16> copy;
    t.get_name(&copy);
    EXPECT_STREQ(copy.c_str(), "worker");
}

TEST(Thread, affinity_outside_the_process_mask_is_reported_and_the_thread_still_runs)
{
    open_recorded_log();
    mt::Thread t("pinned");
    RunProbe p;
    // Processor 31 is outside the mask on any machine this runs on with fewer processors.
    if (mt::processor_count() >= 32)
        GTEST_SKIP() << "needs fewer than 32 processors";
    // The mask is only stored here; the failure is looked for after start, once run has been
    // entered. That signal also proves that a failed affinity does not keep the thread from
    // running, although ok is false.
    t.set_affinity_mask(1u << 31);
    t.start(&p);
    ASSERT_TRUE(p.inside.wait_timeout(2000));
    EXPECT_FALSE(t.ok);
    EXPECT_TRUE(logged_error("Thread", "SetThreadAffinityMask failed"));
    EXPECT_TRUE(logged_error("SystemError", "cannot set thread affinity"));
    p.release.signal();
    EXPECT_TRUE(ends_soon(t));
}

TEST(Thread, affinity_inside_the_process_mask_and_a_lower_priority_are_applied)
{
    // The lowest processor this process may run on: a container or a pinned run need not include
    // processor 0.
    u64 process_mask = 0;
    ASSERT_TRUE(os::process_affinity(&process_mask));
    // set_affinity_mask takes 32 bits, so the lowest set bit must lie in the lower half or the
    // cast below would give 0.
    ASSERT_NE(process_mask & 0xFFFFFFFFu, 0u) << "no processor below 32 in the process mask";
    mt::Thread t("low");
    RunProbe p;
    // Keeps only the lowest set bit, as ~x + 1 is the two's complement negative: for 1100 in
    // binary, 1100 & 0100 gives 0100, processor 2.
    t.set_affinity_mask(u32(process_mask & (~process_mask + 1)));
    t.set_priority(mt::PriorityLow);
    t.start(&p);
    ASSERT_TRUE(p.inside.wait_timeout(2000));
    EXPECT_TRUE(t.ok);
    p.release.signal();
    EXPECT_TRUE(ends_soon(t));
}

TEST(Thread, a_thread_may_destroy_its_own_object_from_run)
{
    class SelfDeleting : public mt::Runnable {
    public:
        SelfDeleting(mt::Thread* t, std::atomic<bool>* done) : thread(t), done(done) {}
        void run() override
        {
            // The destructor runs on the very thread the object stands for, so it must not wait
            // for that thread to end.
            delete thread;
            // Stored before the runnable deletes itself, because done is reached through one of
            // its members.
            done->store(true);
            delete this;
        }
        mt::Thread* thread;
        std::atomic<bool>* done;
    };
    std::atomic<bool> done{false};
    mt::Thread* t = new mt::Thread("gone");
    t->start(new SelfDeleting(t, &done));
    // Polls the flag instead of calling ends_soon, since the thread object may already be gone.
    for (int i = 0; i < 400 && !done.load(); ++i)
        mt::sleep_ms(5);
    EXPECT_TRUE(done.load());
}

TEST(Thread, processor_count_and_main_thread_id_answer_the_system)
{
    EXPECT_GE(mt::processor_count(), 1u);
    EXPECT_NE(mt::main_thread_id(), 0u);
}

// ---- Timed waits of the signalling primitives, across threads

TEST(TimedWait, event_wait_times_out_then_sees_a_signal_from_another_thread)
{
    mt::Event e(false);
    EXPECT_FALSE(e.wait_timeout(10));
    class Signaller : public mt::Runnable {
    public:
        explicit Signaller(mt::Event* e) : event(e) {}
        void run() override
        {
            // The delay makes it likely that the main thread is already waiting when the signal
            // comes; the 5 second limit leaves room for a slow machine.
            mt::sleep_ms(20);
            event->signal();
        }
        mt::Event* event;
    } s(&e);
    mt::Thread t("signal");
    t.start(&s);
    EXPECT_TRUE(e.wait_timeout(5000));
    // Manual reset: it stays signalled until reset.
    EXPECT_TRUE(e.wait_timeout(0));
    e.reset();
    EXPECT_FALSE(e.wait_timeout(0));
    EXPECT_TRUE(ends_soon(t));
}

TEST(TimedWait, auto_reset_event_lets_one_wait_through_per_signal)
{
    // With true a successful wait uses up the signal, so the second wait times out.
    mt::Event e(true);
    e.signal();
    EXPECT_TRUE(e.wait_timeout(0));
    EXPECT_FALSE(e.wait_timeout(5));
}

TEST(TimedWait, semaphore_counts_are_taken_by_timed_waits_across_threads)
{
    mt::Semaphore sem(0, 4);
    EXPECT_FALSE(sem.wait_timeout(0));
    class Poster : public mt::Runnable {
    public:
        explicit Poster(mt::Semaphore* s) : sem(s) {}
        void run() override
        {
            mt::sleep_ms(20);
            // Adds two counts in one call: the two waits below take one each, and the third finds
            // none left.
            sem->signal(2);
        }
        mt::Semaphore* sem;
    } poster(&sem);
    mt::Thread t("post");
    t.start(&poster);
    EXPECT_TRUE(sem.wait_timeout(5000));
    EXPECT_TRUE(sem.wait_timeout(1000));
    EXPECT_FALSE(sem.wait_timeout(5));
    EXPECT_TRUE(ends_soon(t));
}
