// vfx::Data: the packed particle records of one effect part, and the one "VFX" pool they come from.
//
// Contract: a record is the concatenation of typed elements (semantic, index) that the effect and
// its components register in the part's layout, at most 16, packed without padding; everyone
// addresses a particle as a record plus the offsets the layout gave back. Age is a 16-bit fraction
// of the life, 65535 marking a dead particle. Live records are the first alive-count records of
// the block, without holes; removal moves the last record into the hole. A block is carved from
// the pool once per activation (capacity x stride, computed in 64 bits and refused beyond the
// pool), never per particle; without a pool, or when the pool is exhausted, the block stays
// unallocated and push answers null. A registration that asks for an existing element with
// another type or count, or a 17th element, is reported and marks the layout refused (the caller
// rolls it back). Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/log/Assert.h"

#include <cstring>

namespace tarnel::mem {
class Allocator;
}

namespace tarnel::vfx {

enum DataType : u8 { Float = 1, Half = 2, UByte = 3, UShort = 4, UInt = 5 };

enum Semantic : u8 {
    SemPosition = 1,
    SemAge = 2,
    SemLifeDuration = 3,
    SemColor = 4,
    SemScale = 5,
    SemVelocity = 6,
    SemAngle = 7,
    SemSeed = 8,
};

// Bytes of one component of a data type; 0 for an unknown type.
u32 data_type_size(u8 type);

constexpr u16 DeadAge = 65535;

class Data {
public:
    struct Layout {
        static constexpr u32 MaxElemCount = 16;
        struct Entry {
            u8 semantic;
            u8 index;
            u8 data_type;
            u8 data_count;
        };

        // The offset of the element, appended when absent. A clash with the first registration
        // or a full layout is reported and sets refused; the answer is then 0.
        u32 element(u8 semantic, u8 index, DataType type, u8 count);
        // False and -1 when absent.
        bool find_element(u8 semantic, u8 index, i32* offset) const;
        u32 stride() const;
        u32 offset(u32 i) const;
        u32 size(u32 i) const;
        void clear()
        {
            _elem_count = 0;
            refused = false;
        }

        u32 _elem_count = 0;
        Entry _elem[MaxElemCount] = {};
        bool refused = false;
    };

    // Forward walk over the live records that removes the records its user killed (Age 65535).
    class Iterator {
    public:
        Iterator(Data& d)
            : _cur(d._data), _end(d._data + size_t(d._alive_count) * d.stride), _stride(d.stride),
              _alive(d._alive_count), _age(d.age_offset)
        {}
        bool done() const { return _cur >= _end; }
        u8* record() const { return _cur; }
        // Steps over a live record; a dead one is overwritten by the last live record, which is
        // visited next. Inline: every aged particle takes this step each update.
        void advance()
        {
            TARNEL_ASSERT(_cur < _end);
            if (_cur >= _end)
                return;
            u16 age;
            std::memcpy(&age, _cur + _age, 2);
            if (_age < 0 || age != DeadAge) {
                _cur += _stride;
                return;
            }
            _end -= _stride;
            if (_cur != _end)
                std::memcpy(_cur, _end, _stride);
            --_alive;
        }

    private:
        u8* _cur;
        u8* _end;
        u32 _stride;
        u32& _alive;
        i32 _age;
    };

    ~Data() { free(); }

    // Nothing when capacity and stride are unchanged; else (with no live particle) stores them
    // and reallocates a held block.
    void configure(u32 capacity, const Layout& layout);
    // Takes capacity x stride bytes from the pool; false (logged) when there is no pool or the
    // pool cannot serve them.
    bool alloc();
    void free();
    bool is_allocated() const { return _data != nullptr; }
    // The next record, or null when unallocated or full.
    u8* push()
    {
        if (_data == nullptr || _alive_count >= capacity)
            return nullptr;
        return _data + size_t(_alive_count++) * stride;
    }
    // The first of the last n live records.
    u8* newest(u32 n) const { return _data + size_t(_alive_count - n) * stride; }
    u8* begin() const { return _data; }
    u8* end() const { return _data + size_t(_alive_count) * stride; }
    // Youngest first.
    void sort_by_age();

    // Replaces the pool by a fresh block of bytes from "StdMem" (outside the contract while
    // blocks are held).
    static void set_pool_size(u32 bytes);
    // The pool's size, 0 without one.
    static u32 pool_size();
    static mem::Allocator* pool();
    // Releases the pool (process end, tests).
    static void release_pool();

    u32 capacity = 0;
    u32 stride = 0;
    u32 _alive_count = 0;
    u8* _data = nullptr;
    i32 age_offset = -1;
};

} // namespace tarnel::vfx
