/*
 * Checks that a handle leads to its object only as long as that registration lasts. A handle
 * carries the entry index in its low 16 bits and a reuse counter above it, and taking an entry
 * again moves the counter on, so older handles stop matching. The table is shared by the whole
 * process, so the fixture empties it around each case, and the exact handle values expected below
 * rely on that start. Refusals are read back from the recorded log.
 */
#include "Core/base/Handle.h"
#include "Core/log/Log.h"
#include "Core/mt/mt_Thread.h"
#include "RecordedLog.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarnel;
using core::HandleTable;

namespace {

// Only the addresses matter; the values are never read.
int g_objects[8];

class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::open_recorded_log();
        HandleTable::clear();
    }
    // The cases leave entries of their own behind (a full table among them, which refuses every
    // later registration): the next suite's objects find an empty table.
    void TearDown() override { HandleTable::clear(); }

    static bool logged(char level, const char* text) { return test::count_lines(level, nullptr, text) > 0; }
};

} // namespace

TEST_F(HandleTableTest, first_handle_is_index_0_counter_2_and_reuse_moves_the_counter_on)
{
    const Handle a = HandleTable::alloc(&g_objects[0], 1);
    EXPECT_EQ(a, 0x20000u);
    EXPECT_EQ(HandleTable::resolve(a), &g_objects[0]);
    // Index 1 with counter 2: each entry has its own counter.
    EXPECT_EQ(HandleTable::alloc(&g_objects[1], 1), 0x20001u);
    HandleTable::free(a);
    EXPECT_EQ(HandleTable::resolve(a), nullptr);

    const Handle b = HandleTable::alloc(&g_objects[2], 1);
    // Entry 0 is taken again, now with counter 3.
    EXPECT_EQ(b, 0x30000u);
    EXPECT_EQ(HandleTable::resolve(a), nullptr) << "a stale handle stays dead after its entry is reused";
    EXPECT_EQ(HandleTable::resolve(b), &g_objects[2]);
    EXPECT_EQ(HandleTable::active_count(), 2u);
}

TEST_F(HandleTableTest, counter_wraps_from_16383_to_1_never_0)
{
    Handle h = 0;
    // The first pass gets counter 2, so the 16382nd gets 2 + 16381 = 16383, the largest 14-bit
    // value. Freeing in each pass keeps the loop on entry 0.
    for (u32 i = 0; i < 16382; ++i) {
        h = HandleTable::alloc(&g_objects[0], 1);
        HandleTable::free(h);
    }
    EXPECT_EQ(HandleTable::counter_of(h), 16383u);
    h = HandleTable::alloc(&g_objects[0], 1);
    // Index 0 with counter 1.
    EXPECT_EQ(h, 0x10000u);
    EXPECT_EQ(HandleTable::resolve(h), &g_objects[0]);
}

TEST_F(HandleTableTest, values_that_never_resolve)
{
    HandleTable::alloc(&g_objects[0], 1);
    // The live handle is 0x20000. The third value has its index and counter but also bit 30, which
    // lies above the counter; 0x20001 names an entry not in use, and 0x2FFFF the end entry.
    const Handle never[] = {InvalidHandle, 0u, 0x00000000u | (2u << 16) | (1u << 30), 0x20001u, 0x2FFFFu};
    for (Handle h : never)
        EXPECT_EQ(HandleTable::resolve(h), nullptr) << std::hex << h;
}

TEST_F(HandleTableTest, freeing_a_stale_or_inactive_handle_is_refused_and_keeps_the_free_list)
{
    const Handle a = HandleTable::alloc(&g_objects[0], 1);
    HandleTable::free(a);
    const Handle b = HandleTable::alloc(&g_objects[1], 1); // reuses entry 0
    ASSERT_EQ(HandleTable::index_of(b), 0u);

    HandleTable::free(a); // stale: entry 0 belongs to b now
    EXPECT_TRUE(logged('E', "stale"));
    EXPECT_EQ(HandleTable::resolve(b), &g_objects[1]);
    EXPECT_EQ(HandleTable::active_count(), 1u);

    HandleTable::free(b);
    // Drops the earlier messages, so the next check sees only what the second free of b logs.
    test::RecordingOutput::clear();
    HandleTable::free(b); // inactive: already freed
    EXPECT_TRUE(logged('E', "inactive"));
    HandleTable::free(InvalidHandle);
    EXPECT_EQ(HandleTable::active_count(), 0u);

    // Entry 0 went into the free list once only: the next two registrations differ.
    const Handle c = HandleTable::alloc(&g_objects[2], 1);
    // Had the refused calls put entry 0 into the free list again, d would share index 0 with c.
    const Handle d = HandleTable::alloc(&g_objects[3], 1);
    EXPECT_EQ(HandleTable::index_of(c), 0u);
    EXPECT_EQ(HandleTable::index_of(d), 1u);
    EXPECT_EQ(HandleTable::resolve(c), &g_objects[2]);
    EXPECT_EQ(HandleTable::resolve(d), &g_objects[3]);
}

TEST_F(HandleTableTest, kind_of_31_is_reported_and_the_registration_goes_on)
{
    const Handle h = HandleTable::alloc(&g_objects[0], 31);
    EXPECT_TRUE(logged('p', "type < 31"));
    EXPECT_EQ(HandleTable::resolve(h), &g_objects[0]);
}

TEST_F(HandleTableTest, a_full_table_refuses_the_next_registration)
{
    // Fills every entry but the last, which is never given out.
    for (u32 i = 0; i < HandleTable::EntryCount - 1; ++i)
        ASSERT_NE(HandleTable::alloc(&g_objects[0], 1), InvalidHandle) << i;
    EXPECT_EQ(HandleTable::active_count(), 65535u);
    EXPECT_EQ(HandleTable::alloc(&g_objects[1], 1), InvalidHandle);
    EXPECT_TRUE(logged('p', "unsigned(_active_entry_count) < (sizeof(_entry)/sizeof(_entry[0]))-1"));
    EXPECT_TRUE(logged('E', "handle table full"));
    EXPECT_EQ(HandleTable::active_count(), 65535u);
    // The end entry was never handed out.
    EXPECT_EQ(HandleTable::resolve(0xFFFFu | (2u << 16)), nullptr);

    // Entry 17 is the only free one, so the next registration must take it, with its counter moved
    // from 2 to 3.
    HandleTable::free(0x20000u | 17u);
    EXPECT_EQ(HandleTable::alloc(&g_objects[2], 1), 0x30000u | 17u);
}

namespace {

class Registered : public HandleObject {
public:
    int value = 7;
};

} // namespace

TEST_F(HandleTableTest, handle_objects_register_for_their_lifetime)
{
    Handle h;
    {
        Registered r;
        h = r.handle();
        core::HandleRef ref{h};
        EXPECT_TRUE(ref.is_valid());
        EXPECT_EQ(static_cast<Registered*>(static_cast<HandleObject*>(ref.object()))->value, 7);
        // A copy registers itself instead of taking over the handle; otherwise two destructors
        // would free the same one.
        Registered copy(r);
        EXPECT_NE(copy.handle(), h);
        EXPECT_EQ(HandleTable::active_count(), 2u);
    }
    // The handle variable outlives both objects, whose destructors have removed their entries.
    EXPECT_FALSE(core::HandleRef::is_valid(h));
    EXPECT_EQ(core::HandleRef::object(h), nullptr);
    EXPECT_FALSE(core::HandleRef{}.is_valid());
    EXPECT_EQ(HandleTable::active_count(), 0u);
}

TEST_F(HandleTableTest, registration_and_lookup_from_several_threads)
{
    // Each thread registers its own job, so resolving to another job's address means that entries
    // got mixed up between threads. After the free the handle must give null even if another
    // thread has already taken the entry.
    class Churn : public mt::Runnable {
    public:
        void run() override
        {
            for (int i = 0; i < 5000; ++i) {
                const Handle h = HandleTable::alloc(this, 1);
                if (HandleTable::resolve(h) != this)
                    ++bad;
                HandleTable::free(h);
                if (HandleTable::resolve(h) != nullptr)
                    ++bad;
            }
        }
        // A plain int is enough: only the job's own thread writes it, and it is read after that
        // thread has stopped.
        int bad = 0;
    };
    Churn jobs[4];
    // Declared after the jobs, so the threads are destroyed before the objects they point to.
    std::vector<std::unique_ptr<mt::Thread>> threads;
    for (Churn& j : jobs) {
        threads.push_back(std::make_unique<mt::Thread>("churn"));
        threads.back()->start(&j);
    }
    // Waits for each thread in turn; the counts below are final only once all have stopped.
    for (auto& t : threads)
        while (t->is_running())
            mt::sleep_ms(1);
    for (Churn& j : jobs)
        EXPECT_EQ(j.bad, 0);
    EXPECT_EQ(HandleTable::active_count(), 0u);
}
