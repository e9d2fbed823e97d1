/*
 * Exercises constant buffers on the null device: creation and its refusals, bounds checks on
 * register writes, and the upload of the contents at bind time. Writes go to a shadow copy in
 * system memory and mark the buffer dirty; the next bind uploads the whole copy, clears the mark
 * and puts the device buffer into the slot array. A refused write leaves the mark as it was. The
 * shadow copy is charged to the video memory allocator and has to be given back on destruction.
 */
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "RhiTestSupport.h"

#include <cstring>

namespace tarnel::test {
namespace {

class ConstBuffer : public RhiTest {
protected:
    // Starts out null, so an entry that no bind has filled can be recognised.
    d3d::Buffer* slots[rhi::ConstBufferSlots] = {};
};

TEST_F(ConstBuffer, failed_creation_leaves_nothing_to_bind)
{
    device.fail(d3d::NullDevice::Op::CreateBuffer);
    const rhi::Handle h = rhi::create_const_buffer(rhi::stageVertex, 2, 4);
    EXPECT_EQ(h, rhi::InvalidHandle);
    EXPECT_TRUE(logged('E', "FAILED to create const-buffer:\n"));
    // Binding the invalid handle must be harmless and leave the slot array untouched.
    rhi::dx11::bind_const_buffer(h, device.immediate_context(), slots);
    for (d3d::Buffer* s : slots)
        EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(rhi::set_const_float(h, 0, 0, 1.0f));
}

TEST_F(ConstBuffer, zero_registers_are_logged_and_refused)
{
    const rhi::Handle h = rhi::create_const_buffer(rhi::stageFragment, 5, 0);
    EXPECT_EQ(h, rhi::InvalidHandle);
    EXPECT_TRUE(logged('E', "fragment const-buffer#5 has zero reg.count"));
    EXPECT_TRUE(asserts.saw("reg_cnt"));
    // Here the register count is valid and the slot index, 8, is what gets refused.
    EXPECT_EQ(rhi::create_const_buffer(rhi::stageVertex, 8, 4), rhi::InvalidHandle);
}

TEST_F(ConstBuffer, writes_stay_inside_the_registers_and_upload_once_per_bind)
{
    // Taken before creation, so the last check can show that destroying the buffer returns all it
    // was charged for.
    const i32 vid_before = rhi::vid_mem()->statistics().current;
    const rhi::Handle h = rhi::create_const_buffer(rhi::stageVertex, 3, 4);
    ASSERT_NE(h, rhi::InvalidHandle);
    const f32 regs[16] = {};
    EXPECT_TRUE(rhi::update_const_buffer(h, 0, 4, regs));
    // Registers 3 and 4 are asked for, but a buffer of four ends at register 3, so the whole
    // update is refused.
    EXPECT_FALSE(rhi::update_const_buffer(h, 3, 2, regs));
    EXPECT_TRUE(rhi::set_const_float(h, 1, 3, 2.5f));
    // Component 4 would be the first float of register 2; it is refused, not carried over.
    EXPECT_FALSE(rhi::set_const_float(h, 1, 4, 2.5f));
    const f32 three[3] = {1, 2, 3};
    // Three floats from component 2 of register 0 fill floats 2, 3 and 4, so a write may run on
    // into the next register. From register 3 the same write would need float 16, and the last one
    // is 15.
    EXPECT_TRUE(rhi::set_const_float3(h, 0, 2, three));
    EXPECT_FALSE(rhi::set_const_float3(h, 3, 2, three)); // would pass the last register
    const rhi::ConstBufferDX11* cb = rhi::const_buffer(h);
    f32 at28;
    // Register 1, component 3 is float 1 * 4 + 3 = 7, which lies at byte 28.
    std::memcpy(&at28, cb->_value + 28, 4);
    EXPECT_EQ(at28, 2.5f);

    device.clear_calls();
    rhi::dx11::bind_const_buffer(h, device.immediate_context(), slots);
    rhi::dx11::bind_const_buffer(h, device.immediate_context(), slots);
    EXPECT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 1u);
    EXPECT_EQ(slots[3], cb->buffer);
    rhi::destroy_const_buffer(h);
    EXPECT_EQ(rhi::vid_mem()->statistics().current, vid_before);
}

TEST_F(ConstBuffer, only_a_bind_after_a_write_uploads_again)
{
    const rhi::Handle h = rhi::create_const_buffer(rhi::stageFragment, 1, 4);
    ASSERT_NE(h, rhi::InvalidHandle);
    d3d::DeviceContext* ctx = device.immediate_context();
    EXPECT_TRUE(rhi::const_buffer(h)->dirty); // the zeroed contents still go up once
    rhi::dx11::bind_const_buffer(h, ctx, slots);
    EXPECT_FALSE(rhi::const_buffer(h)->dirty);
    const f32 regs[8] = {};
    EXPECT_FALSE(rhi::update_const_buffer(h, 3, 2, regs)); // refused: stays clean
    // Register 4 is one past the last, as four registers are numbered 0 to 3.
    EXPECT_FALSE(rhi::set_const_float(h, 4, 0, 1.0f));
    EXPECT_FALSE(rhi::const_buffer(h)->dirty);
    device.clear_calls();
    rhi::dx11::bind_const_buffer(h, ctx, slots);
    EXPECT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 0u);
    EXPECT_TRUE(rhi::set_const_float(h, 0, 0, 1.0f));
    EXPECT_TRUE(rhi::set_const_float(h, 2, 1, 2.0f)); // two writes, one upload
    rhi::dx11::bind_const_buffer(h, ctx, slots);
    rhi::dx11::bind_const_buffer(h, ctx, slots);
    ASSERT_EQ(device.count(d3d::NullDevice::Op::UpdateSubresource), 1u);
    const d3d::NullDevice::Call& up = device.calls()[0];
    // Four registers of 16 bytes make 64, although only two floats were written: no partial range
    // is tracked.
    EXPECT_EQ(up.b, 64u); // the whole buffer
    EXPECT_EQ(slots[1], rhi::const_buffer(h)->buffer);
    EXPECT_EQ(slots[0], nullptr);
    rhi::destroy_const_buffer(h);
}

// A shadow copy is a heap block: one that a freed block's bytes went into must still read zero
// (a register nothing writes goes to the device as it is). The tests' seam leaves it unset, with
// the same leftover-like bytes in every buffer and run.
TEST_F(ConstBuffer, a_new_buffer_reads_zero_where_its_heap_block_held_other_bytes)
{
    // 64 bytes is the size of a four-register shadow copy, so the allocator may hand this same
    // block to the buffer created below.
    void* used = rhi::vid_mem()->alloc(64);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xAB, 64);
    rhi::vid_mem()->free(used);
    const u8 zero[64] = {};
    const rhi::Handle h = rhi::create_const_buffer(rhi::stageVertex, 0, 4);
    ASSERT_NE(h, rhi::InvalidHandle);
    EXPECT_EQ(std::memcmp(rhi::const_buffer(h)->_value, zero, 64), 0);

    rhi::leave_const_buffers_unset(true);
    const rhi::Handle a = rhi::create_const_buffer(rhi::stageVertex, 1, 4);
    const rhi::Handle b = rhi::create_const_buffer(rhi::stageFragment, 1, 4);
    // The switch outlasts this test, so it is turned back before the ASSERT lines, which would
    // leave the function early and keep it on for later tests.
    rhi::leave_const_buffers_unset(false);
    ASSERT_NE(a, rhi::InvalidHandle);
    ASSERT_NE(b, rhi::InvalidHandle);
    EXPECT_NE(std::memcmp(rhi::const_buffer(a)->_value, zero, 64), 0);
    // Unset contents are still repeatable: both buffers hold the same bytes, although their stages
    // differ.
    EXPECT_EQ(std::memcmp(rhi::const_buffer(a)->_value, rhi::const_buffer(b)->_value, 64), 0);
    for (const rhi::Handle x : {h, a, b})
        rhi::destroy_const_buffer(x);
}

} // namespace
} // namespace tarnel::test
