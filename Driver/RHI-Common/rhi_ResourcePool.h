// rhi::ResourcePool: the fixed-capacity pool behind every kind of render object.
//
// Contract: one pool per kind, addressed by rhi::Handle (rhi_Handle.h). The entry table is
// allocated on the first alloc ("TmpMem"), every object constructed once then; objects are reused
// as they are (the kind's creation routine fills them, its destruction routine empties them).
// The capacity may be changed only before the first allocation. alloc and free take the pool's
// own mutex; get takes none (lookups happen on the render thread, which also creates and
// releases). A full pool warns "can't alloc more than %u %ss\n" on "RHI" (once a frame, also for
// the draws its users skip for want of an entry, say_full) and answers InvalidHandle. Bad
// handles given to free and get are assertion reports; after them free
// changes nothing and get answers null, so no access leaves the table and no free entry or entry
// of another generation is handed out. get(InvalidHandle) is null without a report.
#pragma once
#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/base/Mutex.h"
#include "Driver/RHI-Common/rhi_Handle.h"

#include <new>

namespace tarnel::rhi {

template <typename T, u32 RT>
class ResourcePool {
public:
    static constexpr u32 DefaultCapacity = 1024;
    static constexpr u32 MaxCapacity = 0xFFFFEu;

    ResourcePool() = default;
    ~ResourcePool()
    {
        if (_entries == nullptr)
            return;
        for (u32 i = 0; i < _table_size; ++i)
            _entries[i].object.~T();
        mem::tmp_mem()->free(_entries);
    }
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    // Sets the capacity; above 0xFFFFE it is reported and stored all the same (alloc never hands
    // out more than the handle's index can carry).
    void set_capacity(u32 max_cnt)
    {
        TARNEL_ASSERT(max_cnt < handleIndexMask);
        TARNEL_ASSERT_MSG(_entries == nullptr, "capacity set after the first allocation");
        if (_entries == nullptr)
            _ObjectCount = max_cnt;
    }
    u32 capacity() const { return _ObjectCount; }
    u32 used_count() const { return _used; }

    // Calls f(handle) for every live entry, in index order (shutdown empties pools this way);
    // f may free the entry it is given.
    template <class F>
    void for_each_live(F f)
    {
        for (u32 i = 0; i < _table_size; ++i)
            if (_entries[i].allocated())
                f(Handle(i | _entries[i].generation() << 20 | RT << 24));
    }

    // A new entry's handle, or InvalidHandle when the pool is full (logged).
    Handle alloc()
    {
        mt::ScopedLock lock(_mutex);
        if (_entries == nullptr && !build_table())
            return InvalidHandle;
        if (!(_used < _table_size)) {
            say_full();
            return InvalidHandle;
        }
        Entry* e = &_entries[_free_head];
        TARNEL_ASSERT(!e->allocated());
        const u32 index = _free_head;
        const u32 gen = (e->generation() + 1) & 0xFu;
        _free_head = e->next_free();
        e->flags = (e->flags & ~(FlagAllocated | GenMask)) | FlagAllocated | (gen << GenShift);
        ++_used;
        return index | gen << 20 | RT << 24;
    }

    // The full pool's warning, said at most once a frame: whatever fills the pool usually keeps
    // trying every draw. Users that skip a draw for want of an entry say it through here too.
    void say_full()
    {
        const u32 frame = core::core().frame_count();
        if (!_refusal_said || _refusal_frame != frame)
            log::warning("RHI", "can't alloc more than %u %ss\n", _ObjectCount, resource_type_name(RT));
        _refusal_said = true;
        _refusal_frame = frame;
    }

    // Returns the entry of the handle to the pool; the generation is not compared.
    void free(Handle h)
    {
        const u32 type = handle_kind(h);
        const u32 index = handle_index(h);
        TARNEL_ASSERT(type == RT);
        TARNEL_ASSERT(index < _ObjectCount);
        if (type != RT || index >= _table_size)
            return;
        mt::ScopedLock lock(_mutex);
        Entry* e = &_entries[index];
        TARNEL_ASSERT(e->allocated());
        if (!e->allocated())
            return;
        e->flags = (e->flags & ~(FlagAllocated | NextMask)) | (_free_head << NextShift);
        _free_head = index;
        --_used;
    }

    // The object of a live handle; null for InvalidHandle and after a reported bad handle. In
    // line: every draw looks its buffers up; the reports are out of its way.
    T* get(Handle h)
    {
        if (h == InvalidHandle)
            return nullptr;
        const u32 index = handle_index(h);
        if (handle_kind(h) == RT && index < _table_size) {
            Entry* e = &_entries[index];
            if (e->allocated() && e->generation() == handle_generation(h))
                return &e->object;
        }
        report_bad(h);
        return nullptr;
    }

    // A cache hint for the entry of a handle get will be asked for soon; it changes nothing and
    // reads nothing of the table. In line by force: the compiler takes a call of a function that
    // only hints for one that does nothing, and drops it.
    [[gnu::always_inline]] void prefetch(Handle h) const
    {
        const u32 index = handle_index(h);
        if (_entries != nullptr && index < _table_size) {
            // An entry may straddle two cache lines: the object's first bytes and its flags.
            __builtin_prefetch(&_entries[index]);
            __builtin_prefetch(reinterpret_cast<const char*>(&_entries[index] + 1) - 1);
        }
    }
    // get without the reports, for hints: null for any handle get would refuse.
    const T* peek(Handle h) const
    {
        const u32 index = handle_index(h);
        if (h == InvalidHandle || handle_kind(h) != RT || _entries == nullptr || index >= _table_size)
            return nullptr;
        const Entry& e = _entries[index];
        return e.allocated() && e.generation() == handle_generation(h) ? &e.object : nullptr;
    }

private:
    // What get found wrong with a handle, reported as get reported it.
    [[gnu::noinline, gnu::cold]] void report_bad(Handle h) const
    {
        const u32 type = handle_kind(h);
        const u32 index = handle_index(h);
        const u32 gen = handle_generation(h);
        TARNEL_ASSERT(type == RT);
        TARNEL_ASSERT(index < _ObjectCount);
        if (type != RT || index >= _table_size)
            return;
        const Entry* e = &_entries[index];
        TARNEL_ASSERT(e->allocated());
        TARNEL_ASSERT(e->generation() == gen);
    }

    static constexpr u32 FlagAllocated = 0x1u;
    static constexpr u32 GenShift = 1;
    static constexpr u32 GenMask = 0xFu << GenShift;
    static constexpr u32 NextShift = 5;
    static constexpr u32 NextMask = 0xFFFFFu << NextShift;

    struct Entry {
        T object;
        u32 flags;
        bool allocated() const { return (flags & FlagAllocated) != 0; }
        u32 generation() const { return (flags & GenMask) >> GenShift; }
        u32 next_free() const { return (flags & NextMask) >> NextShift; }
    };

    bool build_table()
    {
        // A capacity beyond what an index can name was reported; the table stops there.
        const u32 n = _ObjectCount < MaxCapacity ? _ObjectCount : MaxCapacity;
        if (n == 0)
            return true;
        void* block = mem::tmp_mem()->alloc(size_t(n) * sizeof(Entry));
        if (block == nullptr) {
            log::error("RHI", "can't alloc more than %u %ss\n", 0u, resource_type_name(RT));
            return false;
        }
        _entries = static_cast<Entry*>(block);
        for (u32 i = 0; i < n; ++i) {
            new (&_entries[i].object) T();
            _entries[i].flags = ((i + 1 < n ? i + 1 : 0) << NextShift);
        }
        _table_size = n;
        return true;
    }

    u32 _ObjectCount = DefaultCapacity;
    Entry* _entries = nullptr;
    u32 _table_size = 0;
    u32 _free_head = 0;
    u32 _used = 0;
    u32 _refusal_frame = 0; // the frame of the last full-pool warning, valid once one was said
    bool _refusal_said = false;
    mt::Mutex _mutex;
};

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
// Text of a device result code; unknown codes are formatted into one static buffer that the next
// such call overwrites.
const char* error_text(u32 code);
} // namespace tarnel::rhi::dx11
