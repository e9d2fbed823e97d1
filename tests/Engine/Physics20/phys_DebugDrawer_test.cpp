/*
 * Checks how debug lines travel from Bullet's drawing calls to the hook that submits them. The
 * drawer converts Bullet coordinates to engine units, writes vertices into memory it is given, and
 * on a flush hands the hook one batch covering what was written since the last flush. A fake
 * vertex memory lets the tests read the vertices back, and a recording hook keeps the batches in a
 * list shared by the whole file. That list outlives a single test, so the fixture empties it
 * before installing the hook.
 */
#include "Engine/Physics20/phys_TestSupport.h"

#include "Engine/Physics20/phys_DebugDrawer.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Vertex memory of a fixed size that hands out 16-byte aligned ranges from `used` on.
class FakeLineMemory final : public phys::LineVertexMemory {
public:
    explicit FakeLineMemory(u32 size) : bytes(size) {}
    // Answers a byte offset, or -1 when the range does not fit. A failed request leaves the used
    // count as it was, so a smaller one can still succeed afterwards.
    i32 alloc(u32 size) override
    {
        // Rounds up to the next multiple of 16: 20 becomes 32, and 32 stays 32.
        const u32 offset = (used + 15) / 16 * 16;
        // Added in 64 bits, since a large size could wrap a 32-bit sum and seem to fit.
        if (u64(offset) + size > bytes.size())
            return -1;
        used = offset + size;
        return i32(offset);
    }
    u8* base() override { return bytes.data(); }
    rhi::Handle buffer() override { return 0x0B000007u; }

    // Counts vertices from the start of the memory, across allocations. This holds only while they
    // lie end to end; padding between two would shift the later indices.
    const phys::LineVertex& vertex(u32 i) const { return reinterpret_cast<const phys::LineVertex*>(bytes.data())[i]; }

    std::vector<u8> bytes;
    u32 used = 0;
};

// A function-local static, so that the hook, a plain function, and the tests reach the same list.
std::vector<phys::DebugLineBatch>& batches()
{
    static std::vector<phys::DebugLineBatch> all;
    return all;
}

void record_batch(const phys::DebugLineBatch& batch, void*)
{
    batches().push_back(batch);
}

class DebugDrawer : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        batches().clear();
        phys::set_debug_line_hook(record_batch, nullptr);
    }
    void TearDown() override
    {
        // Unhooked before the base class tears down, so nothing drawn from then on is recorded.
        phys::set_debug_line_hook(nullptr, nullptr);
        PhysFixture::TearDown();
    }
};

TEST_F(DebugDrawer, writes_lines_in_engine_units_with_packed_colours)
{
    FakeLineMemory memory(1024);
    phys::DebugDrawer drawer(&memory);
    phys::world_scale = 2.0f;
    drawer.drawLine(btVector3(0, 0, 0), btVector3(2, 0, 0), btVector3(1, 0, 0));
    // This overload takes one colour for each end, so vertices 2 and 3 differ.
    drawer.drawLine(btVector3(0, 4, 0), btVector3(0, 0, 6), btVector3(0, 1, 0), btVector3(0, 0, 1));
    EXPECT_EQ(drawer.vertex_count(), 4u);
    // Bullet's 2 divided by the world scale of 2.
    EXPECT_FLOAT_EQ(memory.vertex(1).x, 1.0f);
    EXPECT_FLOAT_EQ(memory.vertex(2).y, 2.0f);
    EXPECT_FLOAT_EQ(memory.vertex(3).z, 3.0f);
    // Red sits in the lowest byte, then green, then blue, with a full alpha on top; pure blue is
    // therefore 0xFFFF0000.
    EXPECT_EQ(memory.vertex(0).color, 0xFF0000FFu);
    EXPECT_EQ(memory.vertex(2).color, 0xFF00FF00u);
    EXPECT_EQ(memory.vertex(3).color, 0xFFFF0000u);
}

TEST_F(DebugDrawer, draws_spheres_and_capsules_from_their_unit_meshes)
{
    FakeLineMemory memory(64 * 1024);
    phys::DebugDrawer drawer(&memory);
    phys::world_scale = 2.0f;
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(2, 4, 6)); // (1, 2, 3) in engine units
    drawer.drawSphere(btScalar(1), t, btVector3(1, 1, 1));
    ASSERT_EQ(drawer.vertex_count(), phys::DebugDrawer::SphereVertexCount);
    // Bullet's radius of 1 is 0.5 in engine units, so each sphere vertex must lie that far from
    // (1, 2, 3).
    for (u32 i = 0; i < 1800; ++i) {
        const phys::LineVertex& v = memory.vertex(i);
        const Vector3 d(v.x - 1, v.y - 2, v.z - 3);
        ASSERT_NEAR(d.length(), 0.5f, 1e-4f) << i;
    }
    // The 1 names the y axis as the capsule's length.
    drawer.drawCapsule(btScalar(2), btScalar(4), 1, t, btVector3(1, 1, 1));
    ASSERT_EQ(drawer.vertex_count(), 1800u + phys::DebugDrawer::CapsuleVertexCount);
    // Radius 1 and half height 2 in engine units: every point lies within the capsule's surface.
    float top = -1e9f;
    for (u32 i = 1800; i < 1912; ++i) {
        const phys::LineVertex& v = memory.vertex(i);
        top = std::max(top, v.y - 2);
        // The height beyond the straight part, or 0 beside it, which makes r the distance to the
        // capsule's core segment. At the tip, 3 above the centre, ax is 3 - 2 = 1 and r is 1.
        const float ax = std::max(std::fabs(v.y - 2) - 2.0f, 0.0f);
        const float r = std::sqrt((v.x - 1) * (v.x - 1) + (v.z - 3) * (v.z - 3) + ax * ax);
        ASSERT_NEAR(r, 1.0f, 1e-4f) << i;
    }
    // Half height 2 plus radius 1. Without this check a capsule missing its upper cap would pass
    // the loop.
    EXPECT_NEAR(top, 3.0f, 1e-4f);
}

// Fault mended: a first vertex at offset 0 used to read as "none yet", so the batch started at
// the second primitive.
TEST_F(DebugDrawer, flush_draws_every_vertex_since_the_first_even_at_offset_0)
{
    FakeLineMemory memory(1024);
    phys::DebugDrawer drawer(&memory);
    drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    drawer.drawLine(btVector3(0, 0, 0), btVector3(0, 1, 0), btVector3(1, 0, 0));
    const Matrix4 vp = Matrix4::make_translation(1, 2, 3);
    drawer.flush(vp, 0x3D000001u);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].base_vertex, 0u);
    EXPECT_EQ(batches()[0].primitive_count, 2u);
    EXPECT_EQ(batches()[0].vertex_buffer, 0x0B000007u);
    EXPECT_EQ(batches()[0].list, 0x3D000001u);
    // Element 7 is the y translation, so the matrix arrived untransposed.
    EXPECT_FLOAT_EQ(batches()[0].view_projection.m[7], 2.0f);

    // The next frame's vertices follow in the same memory.
    drawer.drawLine(btVector3(0, 0, 0), btVector3(0, 0, 1), btVector3(1, 0, 0));
    // A flush ends the batch but does not rewind the memory: the two lines before took vertices 0
    // to 3, so this one starts at 4.
    drawer.flush(vp, 0x3D000001u);
    EXPECT_EQ(batches()[1].base_vertex, 4u);
    EXPECT_EQ(batches()[1].primitive_count, 1u);
    // Nothing drawn: a batch of no lines.
    drawer.flush(vp, 0x3D000001u);
    EXPECT_EQ(batches()[2].primitive_count, 0u);
}

TEST_F(DebugDrawer, drops_what_does_not_fit_and_submits_nothing_without_a_hook)
{
    // Too small for a sphere's 1800 vertices. The sphere is dropped whole and not cut short, and
    // the short line drawn later still finds room.
    FakeLineMemory memory(16 * 100);
    phys::DebugDrawer drawer(&memory);
    drawer.drawSphere(btScalar(1), btTransform::getIdentity(), btVector3(1, 1, 1));
    EXPECT_EQ(drawer.vertex_count(), 0u);
    EXPECT_EQ(drawer.alloc_vertices(101), nullptr);
    drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
    EXPECT_EQ(drawer.vertex_count(), 2u);

    phys::set_debug_line_hook(nullptr, nullptr);
    // Without a hook the waiting line is discarded, not saved up: the next flush, with the hook
    // back, reports no primitives.
    drawer.flush(Matrix4(), 0);
    EXPECT_TRUE(batches().empty());
    phys::set_debug_line_hook(record_batch, nullptr);
    drawer.flush(Matrix4(), 0);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].primitive_count, 0u);
}

TEST_F(DebugDrawer, the_world_draws_only_with_its_wireframe_flag_on)
{
    start();
    std::unique_ptr<phys::CollisionShape> box(
        phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 1, 1)));
    phys::CollisionObject* o = phys::CollisionObject::create(box.get(), 1, 1);
    const Matrix4 view = Matrix4::make_translation(0, 0, 5), vp = Matrix4::scaling(2, 2, 2);
    // With the flag off the world does not even submit an empty batch.
    phys::world()->draw_debug(view, vp, 0);
    EXPECT_TRUE(batches().empty());
    phys::world()->set_debug_draw_contacts(true);
    phys::world()->draw_debug(view, vp, 0);
    ASSERT_EQ(batches().size(), 1u);
    // Scaling by 2 after moving by 5 gives 10; multiplied the other way round, the element would
    // be 5.
    EXPECT_FLOAT_EQ(batches()[0].view_projection.m[11], 10.0f); // view-projection x view
    EXPECT_EQ(phys::world()->debug_drawer()->getDebugMode(), 1);
    phys::CollisionObject::destroy(o);
}

} // namespace
