// The null device's call record: bounded for long runs, still whole for a test's few calls.
#include "Platform/d3d11/NullDevice.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

// Draws numbered by their vertex count, so the record's order can be read back.
void draws(d3d::NullDevice& device, u32 first, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        device.immediate_context()->draw(first + i, 0);
}

TEST(NullDeviceRecord, keeps_every_call_under_the_bound_and_the_newest_past_it)
{
    constexpr u32 limit = d3d::NullDevice::record_limit;
    struct Case {
        u32 calls;
        u32 kept;
    };
    const Case cases[] = {
        {1, 1},
        {limit, limit},
        {limit + 1, limit / 2 + 1},
        {limit * 3 + 5, limit / 2 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        d3d::NullDevice device;
        device.clear_calls();
        draws(device, 0, c.calls);
        const Array<d3d::NullDevice::Call>& calls = device.calls();
        ASSERT_EQ(calls.count(), c.kept);
        EXPECT_LE(calls.capacity(), limit);
        EXPECT_EQ(device.count(d3d::NullDevice::Op::Draw), c.kept);
        // The newest calls, oldest first, none missing.
        for (u32 i = 0; i < c.kept; ++i)
            ASSERT_EQ(calls[i].a, c.calls - c.kept + i);
        // A clear starts the record afresh.
        device.clear_calls();
        draws(device, 7, 2);
        ASSERT_EQ(device.calls().count(), 2u);
        EXPECT_EQ(device.calls()[0].a, 7u);
        EXPECT_EQ(device.calls()[1].a, 8u);
    }
}

} // namespace
} // namespace tarnel::test
