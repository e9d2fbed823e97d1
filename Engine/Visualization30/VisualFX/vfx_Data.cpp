// Particle layouts, blocks, the removing walk, the age sort and the "VFX" pool.
#include "Engine/Visualization30/VisualFX/vfx_Data.h"

#include "Core/base/StringUtil.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include <cstring>

namespace tarnel::vfx {

namespace {

struct Pool {
    mem::SpacePool space;
    // Highest usage alloc() has seen since the pool was last set; it only decides when a new high
    // is logged.
    u32 peak = 0;
};

Pool& pool_state()
{
    static Pool p;
    return p;
}

} // namespace

// Bytes of one component; an unknown type counts as 0 and so takes no room in a record.
u32 data_type_size(u8 type)
{
    switch (type) {
    case Float: return 4;
    case Half: return 2;
    case UByte: return 1;
    case UShort: return 2;
    case UInt: return 4;
    default: return 0;
    }
}

// ---- Layout

u32 Data::Layout::element(u8 semantic, u8 index, DataType type, u8 dimension)
{
    // A semantic and index pair exists once per layout, so components asking for the same pair
    // share its offset.
    for (u32 i = 0; i < _elem_count; ++i) {
        const Entry* e = &_elem[i];
        if (e->semantic != semantic || e->index != index)
            continue;
        TARNEL_ASSERT(DataType(e->data_type) == type);
        TARNEL_ASSERT(e->data_count == dimension);
        // The element keeps the type and dimension of its first registration, and the caller still
        // gets that offset; refused records the mismatch.
        if (e->data_type != type || e->data_count != dimension)
            refused = true;
        return offset(i);
    }
    TARNEL_ASSERT(_elem_count < MaxElemCount);
    if (_elem_count >= MaxElemCount) {
        // 0 is also the valid offset of the first element, so only refused tells a full table
        // apart.
        refused = true;
        return 0;
    }
    _elem[_elem_count++] = Entry{semantic, index, u8(type), dimension};
    return offset(_elem_count - 1);
}

bool Data::Layout::find_element(u8 semantic, u8 index, i32* out) const
{
    for (u32 i = 0; i < _elem_count; ++i)
        if (_elem[i].semantic == semantic && _elem[i].index == index) {
            *out = i32(offset(i));
            return true;
        }
    *out = -1;
    return false;
}

u32 Data::Layout::size(u32 i) const
{
    return data_type_size(_elem[i].data_type) * _elem[i].data_count;
}

// Elements are packed in registration order without padding. Three Floats, one UShort and four
// UBytes start at 0, 12 and 14, and the stride is 18.
u32 Data::Layout::offset(u32 i) const
{
    u32 o = 0;
    for (u32 k = 0; k < i && k < _elem_count; ++k)
        o += size(k);
    return o;
}

u32 Data::Layout::stride() const
{
    return offset(_elem_count);
}

// ---- Walk

// ---- Block

void Data::configure(u32 new_capacity, const Layout& layout)
{
    const u32 new_stride = layout.stride();
    if (new_capacity == capacity && new_stride == stride)
        return;
    // Live records would still be laid out with the old stride, so a change needs an empty block.
    TARNEL_ASSERT(_alive_count == 0);
    _alive_count = 0;
    capacity = new_capacity;
    stride = new_stride;
    layout.find_element(SemAge, 0, &age_offset);
    // Only a block already held is replaced here; without one, the memory waits for alloc(). _data
    // is cleared first because alloc() refuses to run while it is set.
    if (_data != nullptr) {
        mem::Allocator* a = pool();
        a->free(_data);
        _data = nullptr;
        alloc();
    }
}

bool Data::alloc()
{
    Pool& p = pool_state();
    mem::SpaceAlloc* alloc = p.space.allocator();
    TARNEL_ASSERT(alloc);
    TARNEL_ASSERT(!_data);
    if (alloc == nullptr || _data != nullptr)
        return false;
    // Multiplied in 64 bits: 100000 records of 50000 bytes are 5000000000, which would wrap in a
    // u32 and pass the size test below with too small a value.
    const u64 bytes = u64(capacity) * u64(stride);
    char grouped[64];
    if (bytes == 0)
        return false;
    void* block = bytes <= p.space.size() ? alloc->alloc(size_t(bytes)) : nullptr;
    if (block == nullptr) {
        log::error("viz3.VFX", "failed to allocate %s bytes for vfx\n",
                   core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
        return false;
    }
    _data = static_cast<u8*>(block);
    _alive_count = 0;
    // Usage is measured over the whole pool, so the blocks of other parts count too.
    const u32 used = u32(p.space.size() - alloc->free_space());
    if (used > p.peak) {
        p.peak = used;
        log::note_verbose("viz3.VFX", "vfx-mem usage increased to %s\n",
                          core::StringUtil::format_grouped(i64(used), '\'', grouped));
    }
    return true;
}

void Data::free()
{
    if (_data == nullptr)
        return;
    if (mem::Allocator* a = pool())
        a->free(_data);
    _data = nullptr;
    _alive_count = 0;
    // With capacity and stride at 0, alloc() returns false until configure() has set them again.
    capacity = 0;
    stride = 0;
}

namespace {

// Copied bytewise because packed records may put the age at an odd address.
u16 record_age(const u8* r, i32 offset)
{
    u16 a;
    std::memcpy(&a, r + offset, 2);
    return a;
}

void swap_records(u8* a, u8* b, u32 stride, u8* tmp)
{
    std::memcpy(tmp, a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp, stride);
}

// Quicksort in place, youngest first; records of equal age may change their order. Ages 5, 1, 3
// take pivot 1 and become 1, 5, 3; the loop then sorts the last two into 3, 5. Indices are signed
// because j can drop to -1 when lo is 0.
void sort_range(u8* base, i64 lo, i64 hi, u32 stride, i32 age, u8* tmp)
{
    while (lo < hi) {
        // The pivot is held by value, since the swaps may move its record.
        const u16 pivot = record_age(base + size_t(lo + (hi - lo) / 2) * stride, age);
        i64 i = lo, j = hi;
        while (i <= j) {
            // Both scans stop at ages equal to the pivot, which keeps them inside the range
            // without a bounds test.
            while (record_age(base + size_t(i) * stride, age) < pivot)
                ++i;
            while (record_age(base + size_t(j) * stride, age) > pivot)
                --j;
            if (i <= j) {
                if (i != j)
                    swap_records(base + size_t(i) * stride, base + size_t(j) * stride, stride, tmp);
                ++i;
                --j;
            }
        }
        // The left part recurses, while the right part continues in this loop by moving lo.
        sort_range(base, lo, j, stride, age, tmp);
        lo = i;
    }
}

} // namespace

void Data::sort_by_age()
{
    // Scratch for one record during swaps. A part with a stride above 128 bytes stays unsorted, as
    // does one whose layout has no age element.
    u8 str[128];
    if (_alive_count < 2 || age_offset < 0)
        return;
    TARNEL_ASSERT(stride <= (sizeof(str) / sizeof(str[0])));
    if (stride > sizeof(str))
        return;
    sort_range(_data, 0, i64(_alive_count) - 1, stride, age_offset, str);
}

// ---- Pool

void Data::set_pool_size(u32 bytes)
{
    Pool& p = pool_state();
    p.peak = 0; // a new pool's usage starts afresh
    char grouped[64];
    if (!p.space.reset("VFX", bytes)) {
        log::error("vfx", "failed to take %s bytes for the VFX mem-pool\n",
                   core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
        return;
    }
    if (bytes == 0) {
        log::note_verbose("vfx", "VFX mem-pool set to 0 bytes\n");
        return;
    }
    log::note_verbose("vfx", "VFX mem-pool set to %s bytes\n",
                      core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
}

u32 Data::pool_size()
{
    return pool_state().space.size();
}
mem::Allocator* Data::pool()
{
    return pool_state().space.allocator();
}
void Data::release_pool()
{
    pool_state().space.release();
}

} // namespace tarnel::vfx
