// Mutexes, events and semaphores: recursion, timed attempts, signalling across threads.
#include "Core/log/Log.h"
#include "Core/mt/mt_Event.h"
#include "Core/base/Mutex.h"
#include "Core/mt/mt_Semaphore.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using namespace tarnel;
using test::RecordingOutput;

namespace {

// The scheduler's state of a thread of this process ('R' running, 'S' asleep, ...); 0 when unknown.
char thread_state(pid_t id)
{
    // If the thread has ended or the file can't be read, the text stays empty and the function
    // returns 0.
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the name, which is in parentheses and may hold any character.
    const size_t name_end = text.rfind(')');
    // The line looks like "12 (name) S ...", so the state is two characters past the last closing
    // parenthesis. Searching from the end skips any parentheses within the name.
    return name_end != std::string::npos && name_end + 2 < text.size() ? text[name_end + 2] : 0;
}

// Runs f on another thread and waits for it.
template <class F>
auto on_other_thread(F f)
{
    // The result is created before the thread starts, so f must return a type that can be
    // default-constructed. The join makes reading it afterwards free of races.
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// Records the log for tests that check reported errors. Clearing after the session opens drops
// whatever the opening wrote, so the tests can count their own lines.
class LockLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log::set_verbosity(4);
        RecordingOutput::install();
        log::session_open();
        RecordingOutput::clear();
    }
    void TearDown() override { log::session_close(); }
};

} // namespace

TEST(Mutex, owner_may_lock_again_and_must_unlock_as_often)
{
    mt::Mutex m;
    m.lock();
    m.lock();
    EXPECT_TRUE(m.try_lock());
    // The attempt has to come from another thread, because the owner would simply lock once more.
    // Three holds are open here; two unlocks leave one, and only the third lets others in.
    EXPECT_FALSE(on_other_thread([&] { return m.try_lock(); }));
    m.unlock();
    m.unlock();
    EXPECT_FALSE(on_other_thread([&] { return m.try_lock(); }));
    m.unlock();
    EXPECT_TRUE(on_other_thread([&] {
        const bool got = m.try_lock();
        // The thread that got the lock must release it itself, before it ends and the mutex is
        // destroyed.
        if (got)
            m.unlock();
        return got;
    }));
}

TEST(Mutex, scoped_lock_releases_on_leaving_the_scope)
{
    mt::Mutex m;
    {
        mt::ScopedLock guard(m);
        EXPECT_FALSE(on_other_thread([&] { return m.try_lock(); }));
    }
    EXPECT_TRUE(on_other_thread([&] {
        const bool got = m.try_lock();
        if (got)
            m.unlock();
        return got;
    }));
}

TEST(Mutex, try_lock_timeout_gives_up_on_a_held_lock)
{
    mt::Mutex m;
    m.lock();
    // One attempt without waiting and one with a short limit; both must return false rather than
    // block while the owner holds on.
    EXPECT_FALSE(on_other_thread([&] { return m.try_lock_timeout(0); }));
    EXPECT_FALSE(on_other_thread([&] { return m.try_lock_timeout(20); }));
    m.unlock();
}

TEST(Mutex, try_lock_timeout_takes_a_lock_released_while_waiting)
{
    mt::Mutex m;
    mt::Event holding;
    mt::Event release;
    // Locks and unlocks on the same thread, as ownership demands. The holding event ensures that
    // the waiter starts against a lock already taken.
    std::thread owner([&] {
        m.lock();
        holding.signal();
        release.wait();
        m.unlock();
    });
    holding.wait();
    std::atomic<pid_t> waiter_id{0};
    // -1 while the waiter is still trying, then 0 if it gave up or 1 if it got the lock.
    std::atomic<int> taken{-1};
    std::thread waiter([&] {
        // The kernel's thread id names the directory under /proc/self/task; std::thread does not
        // offer it portably.
        waiter_id.store(pid_t(syscall(SYS_gettid)));
        // Generous limit: the attempt only has to outlast the release, never race it.
        const bool got = m.try_lock_timeout(10000);
        if (got)
            m.unlock();
        taken.store(got ? 1 : 0);
    });
    // The release comes once the waiter sleeps between two polls (the one place it sleeps), so
    // that its first attempt has failed, however late the machine runs it.
    bool asleep = false;
    const auto net = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends when the waiter sleeps, when it has finished, or after ten seconds, so a failure can't
    // hang the test.
    while (!asleep && taken.load() < 0 && std::chrono::steady_clock::now() < net) {
        asleep = waiter_id.load() != 0 && thread_state(waiter_id.load()) == 'S';
        std::this_thread::yield();
    }
    // The check doesn't leave the test on failure: the release must still be signalled and both
    // threads joined, since destroying a joinable std::thread ends the program.
    EXPECT_TRUE(asleep) << "the waiter never slept between its attempts";
    release.signal();
    waiter.join();
    owner.join();
    EXPECT_EQ(taken.load(), 1);
}

TEST(Mutex, lock_waits_for_the_owner_and_always_holds_on_return)
{
    mt::Mutex m;
    // A plain int, guarded by the mutex alone. If two threads were ever inside together,
    // increments could be lost and the total fall short of 3 * 20000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            m.lock();
            ++counter;
            m.unlock();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(Event, manual_reset_stays_signalled_until_reset)
{
    // Without an argument the event is manual: waits don't use up the signal, so even the
    // unlimited wait below returns at once, until reset.
    mt::Event e;
    EXPECT_TRUE(e.is_valid());
    EXPECT_FALSE(e.wait_timeout(0));
    e.signal();
    EXPECT_TRUE(e.wait_timeout(0));
    EXPECT_TRUE(e.wait_timeout(0));
    e.wait();
    e.reset();
    EXPECT_FALSE(e.wait_timeout(1));
    EXPECT_TRUE(e.ok);
}

TEST(Event, auto_reset_lets_one_wait_through)
{
    // With true the first successful wait uses up the signal, and the second finds none.
    mt::Event e(true);
    e.signal();
    EXPECT_TRUE(e.wait_timeout(0));
    EXPECT_FALSE(e.wait_timeout(0));
}

TEST(Event, wakes_a_thread_waiting_without_limit)
{
    mt::Event e(true);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        e.wait();
        woke = true;
    });
    // The signal may come before the other thread starts to wait. The event keeps it, so the wait
    // passes in either order.
    e.signal();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(Semaphore, counts_signals_and_times_out_when_empty)
{
    // Starts at 0 with a maximum of 4. Signalling 2 lets exactly two waits through, and the third
    // times out.
    mt::Semaphore s(0, 4);
    EXPECT_TRUE(s.is_valid());
    EXPECT_FALSE(s.wait_timeout(0));
    s.signal(2);
    EXPECT_TRUE(s.wait_timeout(0));
    EXPECT_TRUE(s.wait_timeout(10));
    EXPECT_FALSE(s.wait_timeout(1));
    s.signal();
    s.wait();
    EXPECT_TRUE(s.ok);
}

TEST(Semaphore, starts_full_with_a_single_count)
{
    mt::Semaphore s(2);
    EXPECT_TRUE(s.wait_timeout(0));
    EXPECT_TRUE(s.wait_timeout(0));
    EXPECT_FALSE(s.wait_timeout(0));
}

TEST(Semaphore, releases_waiting_threads)
{
    mt::Semaphore s(0, 8);
    std::atomic<int> passed{0};
    std::thread a([&] {
        s.wait();
        ++passed;
    });
    std::thread b([&] {
        if (s.wait_timeout(10000))
            ++passed;
    });
    // A single call must release both threads, the one waiting without limit and the one with a
    // limit.
    s.signal(2);
    a.join();
    b.join();
    EXPECT_EQ(passed, 2);
}

TEST_F(LockLog, semaphore_refuses_a_signal_beyond_its_maximum)
{
    mt::Semaphore s(1, 2);
    // 1 + 2 would exceed the maximum of 2. The whole signal is refused, not cut down to the one
    // that would fit.
    s.signal(2);
    EXPECT_FALSE(s.ok);
    ASSERT_EQ(RecordingOutput::of_level('E').size(), 1u);
    EXPECT_EQ(RecordingOutput::of_level('E')[0].channel, "SystemError");
    EXPECT_EQ(RecordingOutput::of_level('E')[0].text, "cannot signal semaphore");
    // The count is unchanged: one wait passes, the next times out.
    EXPECT_TRUE(s.wait_timeout(0));
    EXPECT_FALSE(s.wait_timeout(0));
}

TEST_F(LockLog, semaphore_with_bad_counts_asserts_and_stays_inert)
{
    // A start count of 3 above the maximum of 2 breaks the asserted condition. The object still
    // exists afterwards, but is invalid.
    mt::Semaphore s(3, 2);
    EXPECT_FALSE(s.is_valid());
    EXPECT_FALSE(s.ok);
    bool asserted = false;
    // The assertion arrives as raw output, and the quoted expression is only part of its line,
    // hence the search.
    for (const test::LogLine& l : RecordingOutput::of_level('p'))
        asserted = asserted || l.text.find("\"n >= 0 && max > 0 && n <= max\"") != std::string::npos;
    EXPECT_TRUE(asserted);
    ASSERT_EQ(RecordingOutput::of_level('E').size(), 1u);
    EXPECT_EQ(RecordingOutput::of_level('E')[0].text, "cannot create semaphore");
    // Waits on it return at once.
    s.wait();
    // Returns false despite the long limit, as there is nothing to wait on.
    EXPECT_FALSE(s.wait_timeout(1000));
    s.signal(1);
}
