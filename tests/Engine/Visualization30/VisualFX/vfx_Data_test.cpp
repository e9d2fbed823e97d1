// Particle layouts, blocks, the removing walk, the age sort and the pool.
#include "Engine/Visualization30/VisualFX/vfx_TestSupport.h"

namespace tarnel::test {
namespace {

using vfx::Data;

// The effect's own elements, as every part registers them first.
Data::Layout own_layout()
{
    Data::Layout l;
    // Age takes bytes 0-1, life duration 2-3, three position floats 4-15 and four colour bytes
    // 16-19, so the stride is 20. The offsets and byte counts in the tests below rest on this sum.
    l.element(vfx::SemAge, 0, vfx::UShort, 1);
    l.element(vfx::SemLifeDuration, 0, vfx::Half, 1);
    l.element(vfx::SemPosition, 0, vfx::Float, 3);
    l.element(vfx::SemColor, 0, vfx::UByte, 4);
    return l;
}

void set_age(Data& d, u32 i, u16 age)
{
    // Records lie back to back, so record i starts at i * stride. The index is not checked here
    // and must name a record inside an allocated block.
    vfx::rec_set<u16>(d._data + i * d.stride, d.age_offset, age);
}
u16 get_age(const Data& d, u32 i)
{
    return vfx::rec_get<u16>(d._data + i * d.stride, d.age_offset);
}

using ParticleDataTest = VfxTest;

TEST_F(ParticleDataTest, layout_offsets_and_stride)
{
    Data::Layout l = own_layout();
    EXPECT_EQ(l.stride(), 20u);
    const u32 expected[] = {0, 2, 4, 16};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(l.offset(i), expected[i]) << i;
    // New elements go to the end: the 4-byte seed at 20, then the 12-byte velocity at 24, which
    // gives 24 + 12 = 36.
    EXPECT_EQ(l.element(vfx::SemSeed, 0, vfx::UInt, 1), 20u);
    EXPECT_EQ(l.element(vfx::SemVelocity, 0, vfx::Float, 3), 24u);
    EXPECT_EQ(l.stride(), 36u);
    // Asking again adds nothing.
    EXPECT_EQ(l.element(vfx::SemVelocity, 0, vfx::Float, 3), 24u);
    EXPECT_EQ(l._elem_count, 6u);
    i32 at = 0;
    EXPECT_FALSE(l.find_element(vfx::SemScale, 0, &at));
    // at went in as 0, so the -1 shows that a failed lookup writes to it too.
    EXPECT_EQ(at, -1);
    EXPECT_TRUE(l.find_element(vfx::SemSeed, 0, &at));
    EXPECT_EQ(at, 20);
    EXPECT_EQ(vfx::data_type_size(9), 0u);
    EXPECT_FALSE(l.refused);
}

TEST_F(ParticleDataTest, a_clashing_or_seventeenth_element_is_refused)
{
    Data::Layout l = own_layout();
    // Position is already registered as three floats under index 0; asking for the same semantic
    // and index with another type is the clash.
    l.element(vfx::SemPosition, 0, vfx::Half, 2);
    EXPECT_TRUE(asserts.saw("DataType(e->data_type) == type"));
    EXPECT_TRUE(l.refused);
    EXPECT_EQ(l.stride(), 20u); // the first registration stays

    Data::Layout full;
    // The index is part of an element's identity, so one semantic with indices 0 to 15 fills all
    // sixteen places.
    for (u8 i = 0; i < 16; ++i)
        full.element(vfx::SemPosition, i, vfx::Float, 1);
    EXPECT_FALSE(full.refused);
    full.element(vfx::SemPosition, 16, vfx::Float, 1);
    EXPECT_TRUE(asserts.saw("_elem_count < MaxElemCount"));
    EXPECT_TRUE(full.refused);
    EXPECT_EQ(full._elem_count, 16u);
}

TEST_F(ParticleDataTest, the_walk_moves_the_last_record_into_a_hole_and_visits_it)
{
    Data d;
    d.configure(3, own_layout());
    ASSERT_TRUE(d.alloc());
    // push() returns the address of the new record; its distance from the block start divided by
    // the stride is the index.
    for (u16 a : {100, 200, 300})
        set_age(d, (d.push() - d._data) / d.stride, a);
    set_age(d, 0, vfx::DeadAge);
    std::vector<u16> visited;
    for (Data::Iterator it(d); !it.done(); it.advance())
        visited.push_back(vfx::rec_get<u16>(it.record(), d.age_offset));
    // The dead record 0 is visited first. Advancing copies the last record, 300, into slot 0 and
    // stays there, so 300 comes next and then 200 in slot 1.
    EXPECT_EQ(visited, (std::vector<u16>{vfx::DeadAge, 300, 200}));
    EXPECT_EQ(d._alive_count, 2u);
    EXPECT_EQ(get_age(d, 0), 300);
    EXPECT_EQ(get_age(d, 1), 200);

    // Killing the last one leaves no copy behind.
    set_age(d, 1, vfx::DeadAge);
    // The body is empty because advance() does the removing.
    for (Data::Iterator it(d); !it.done(); it.advance()) {
    }
    EXPECT_EQ(d._alive_count, 1u);
}

TEST_F(ParticleDataTest, a_full_block_refuses_and_sorting_puts_the_youngest_first)
{
    Data d;
    d.configure(3, own_layout());
    EXPECT_EQ(d.push(), nullptr); // not allocated
    ASSERT_TRUE(d.alloc());
    // 65000 read as a signed 16-bit number would be -536 and sort first, so this age also checks
    // that the comparison is unsigned.
    for (u16 a : {300, 0, 65000}) {
        u8* r = d.push();
        ASSERT_NE(r, nullptr);
        vfx::rec_set<u16>(r, d.age_offset, a);
    }
    EXPECT_EQ(d.push(), nullptr);
    EXPECT_EQ(d._alive_count, 3u);
    d.sort_by_age();
    EXPECT_EQ(get_age(d, 0), 0);
    EXPECT_EQ(get_age(d, 1), 300);
    EXPECT_EQ(get_age(d, 2), 65000);
    // newest(1) counts back from the end of the block and not by age: 3 alive - 1 gives slot 2,
    // which after the sort holds the oldest particle.
    EXPECT_EQ(d.newest(1), d._data + 2 * d.stride);

    // An unchanged configuration keeps block and particles.
    u8* block = d._data;
    d.configure(3, own_layout());
    EXPECT_EQ(d._data, block);
    EXPECT_EQ(d._alive_count, 3u);
    d.free();
    EXPECT_EQ(d._data, nullptr);
    EXPECT_EQ(d.capacity, 0u);
    d.free(); // nothing to do
}

TEST_F(ParticleDataTest, the_pool_bounds_every_block_and_reports_its_peak)
{
    // Verbosity and pool size are shared by the whole program, so both are put back at the end of
    // the test.
    const u32 verbosity = log::verbosity();
    log::set_verbosity(5);
    vfx::Data::set_pool_size(65536);
    EXPECT_TRUE(logged('i', "VFX mem-pool set to 65'536 bytes"));
    EXPECT_EQ(vfx::Data::pool_size(), 65536u);
    Data small;
    small.configure(10, own_layout());
    EXPECT_TRUE(small.alloc());
    EXPECT_TRUE(logged('i', "vfx-mem usage increased to"));
    Data big;
    big.configure(5000, own_layout()); // 100,000 bytes
    EXPECT_FALSE(big.alloc());
    EXPECT_TRUE(logged('E', "failed to allocate 100'000 bytes for vfx"));
    EXPECT_EQ(big.push(), nullptr);
    // A size beyond 32 bits is refused the same way.
    Data huge;
    // 4,294,967,295 records of 20 bytes come to 85,899,345,900 bytes, which a 32-bit product could
    // not hold.
    huge.configure(0xFFFFFFFFu, own_layout());
    EXPECT_FALSE(huge.alloc());
    small.free();
    log::set_verbosity(verbosity);
    vfx::Data::set_pool_size(PoolBytes);
}

} // namespace
} // namespace tarnel::test
