/*
 * Manages fixed-size object slots that are addressed by handles carrying slot index, generation
 * and type code. Capacity is settled first, and storage is created once, when the first allocation
 * needs it. Each slot's flags word holds its state, its generation and the link to the next free
 * slot. A slot returns to the free list either directly through free or, once marked as a zombie,
 * in collect_zombies. Lookups compare the handle with the flags word, so a handle from an earlier
 * generation is turned away.
 */
#include "Engine/Game/g_ObjectPool.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

#include <cstring>

namespace tarnel::game {

namespace {

// Reports a broken pool check with its expression text; the operation then refuses.
void report(const char* expression, int line)
{
    if (core::report_assertion(expression, "", __FILE__, line, false))
        TARNEL_DEBUG_BREAK();
}

} // namespace

u32 PoolCore::set_capacity(u32 max_cnt)
{
    // The largest accepted capacity is 0xFFFFE, so index 0xFFFFF never occurs and no pool handle
    // can equal InvalidHandle. The capacity in force is returned in every case, which lets the
    // caller notice a refusal.
    if (max_cnt >= handleIndexMask) {
        report("max_cnt < handleIndexMask", __LINE__);
        return _capacity;
    }
    // The storage is sized once; a later capacity would address slots that do not exist.
    if (_storage != nullptr) {
        if (max_cnt != _capacity)
            report("_Storage == nullptr", __LINE__);
        return _capacity;
    }
    _capacity = max_cnt;
    return _capacity;
}

bool PoolCore::create_storage()
{
    if (_storage != nullptr)
        return true;
    if (_capacity == 0)
        return false;
    mem::Allocator* alloc = mem::tmp_mem();
    auto* storage = static_cast<u8*>(alloc->alloc_aligned(size_t(_capacity) * _entry_size, _entry_align));
    auto* zombies = static_cast<u32*>(alloc->alloc(size_t(_capacity) * sizeof(u32)));
    // The members are set only after both blocks exist. On failure whichever block was obtained is
    // released and _storage stays null, so a later call can try again.
    if (storage == nullptr || zombies == nullptr) {
        log::error("game", "out of memory for %u %ss\n", _capacity, part_type_name(_type_code));
        if (storage)
            alloc->free(storage);
        if (zombies)
            alloc->free(zombies);
        return false;
    }
    std::memset(storage, 0, size_t(_capacity) * _entry_size);
    _storage = storage;
    _zombies = zombies;
    // Every entry is constructed up front; free and collect_zombies only change flags and do not
    // destroy the object.
    for (u32 i = 0; i < _capacity; ++i)
        _construct(_storage + size_t(i) * _entry_size);
    _used = 0;
    _zombie_count = 0;
    restart_free_list();
    return true;
}

Handle PoolCore::alloc_first_or_refuse()
{
    // Calling alloc again cannot loop through this branch, because _storage is set by then. A pool
    // of capacity 0 or a failed allocation falls through to the refusal.
    if (_storage == nullptr && create_storage() && _used < _capacity)
        return alloc();
    // Said once a frame: a loop that fills the pool would otherwise log (and trace) every try.
    const u32 frame = core::core().frame_count();
    // _refusal_said makes the first refusal speak even if _refusal_frame happens to equal the
    // current frame.
    if (!_refusal_said || _refusal_frame != frame)
        log::warning("game", "can't alloc more than %u %ss\n", _capacity, part_type_name(_type_code));
    _refusal_said = true;
    _refusal_frame = frame;
    return InvalidHandle;
}

void PoolCore::report_allocated_slot() const
{
    report("!e->allocated", __LINE__);
}

u32* PoolCore::live_flags(Handle h) const
{
    // The order matters: index and storage must be checked before flags_at may read the slot. Each
    // failed check is reported, and a zombie counts as no longer live although it is still
    // allocated.
    if (handle_type(h) != _type_code) {
        report("type == OT", __LINE__);
        return nullptr;
    }
    const u32 index = handle_index(h);
    if (index >= _capacity) {
        report("index < _ObjectCount", __LINE__);
        return nullptr;
    }
    if (_storage == nullptr || !(flags_at(index) & Allocated)) {
        report("e->allocated", __LINE__);
        return nullptr;
    }
    u32& flags = flags_at(index);
    if (flags & Zombie) {
        report("!e->zombie", __LINE__);
        return nullptr;
    }
    if (((flags & GenerationMask) >> GenerationShift) != handle_generation(h)) {
        report("e->generation == gen", __LINE__);
        return nullptr;
    }
    return &flags;
}

bool PoolCore::free(Handle h)
{
    mem::HomeLockScope guard(_lock);
    u32* flags = live_flags(h);
    if (flags == nullptr)
        return false;
    *flags = (*flags & ~(Allocated | Zombie | NextMask)) | _free_head << NextShift;
    // The slot becomes the new list head and keeps its generation bits. With head 7, freeing slot
    // 3 links 3 to 7 and makes 3 the head.
    _free_head = handle_index(h);
    if (--_used == 0 && _zombie_count == 0)
        restart_free_list();
    return true;
}

void PoolCore::collect_zombies()
{
    mem::HomeLockScope guard(_lock);
    for (u32 i = 0; i < _zombie_count; ++i) {
        const u32 slot = _zombies[i];
        u32& flags = flags_at(slot);
        // A broken flag is only reported; the slot still goes back to the free list.
        if (!(flags & Allocated))
            report("e->allocated", __LINE__);
        if (!(flags & Zombie))
            report("e->zombie", __LINE__);
        flags = (flags & ~(Allocated | Zombie | NextMask)) | _free_head << NextShift;
        _free_head = slot;
    }
    // Zombies count as used until this point: 5 used with 2 zombies leaves 3.
    _used -= _zombie_count;
    // Taken before the count is cleared. The test for a nonzero count avoids restarting the list
    // when there was nothing to collect.
    const bool emptied = _zombie_count != 0 && _used == 0;
    _zombie_count = 0;
    if (emptied)
        restart_free_list();
}

bool PoolCore::is_valid(Handle h) const
{
    if (h == InvalidHandle) {
        report("h != InvalidHandle", __LINE__);
        return false;
    }
    if (handle_type(h) != _type_code) {
        report("((h & handleTypeMask) >> handleTypeShift) == OT", __LINE__);
        return false;
    }
    const u32 index = handle_index(h);
    if (index >= _capacity) {
        report("index < _ObjectCount", __LINE__);
        return false;
    }
    if (_storage == nullptr)
        return false;
    const u32 flags = flags_at(index);
    // A dead, zombie or outdated handle is an ordinary "no" here and is not reported, unlike in
    // live_flags.
    return (flags & (Allocated | Zombie)) == Allocated &&
           ((flags & GenerationMask) >> GenerationShift) == handle_generation(h);
}

void* PoolCore::get_checked(Handle h) const
{
    // InvalidHandle quietly gives null, while any other bad handle is reported by live_flags.
    if (h == InvalidHandle)
        return nullptr;
    if (live_flags(h) == nullptr)
        return nullptr;
    return _storage + size_t(handle_index(h)) * _entry_size;
}

Handle PoolCore::handle_of(const void* object) const
{
    if (_storage == nullptr || object == nullptr)
        return InvalidHandle;
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    const uintptr_t base = reinterpret_cast<uintptr_t>(_storage);
    if (at < base)
        return InvalidHandle;
    const size_t offset = size_t(at - base);
    // Only the exact start of an entry is accepted: with 48-byte entries, offset 96 is slot 2 and
    // offset 100 gives InvalidHandle.
    if (offset >= size_t(_capacity) * _entry_size || offset % _entry_size != 0)
        return InvalidHandle;
    const u32 index = u32(offset / _entry_size);
    // The allocated flag is not consulted, so a free slot also yields a handle, with the
    // generation it holds now.
    return make_handle(index, (flags_at(index) & GenerationMask) >> GenerationShift, _type_code);
}

void PoolCore::stats(PoolStats& out) const
{
    out.capacity = _capacity;
    // Includes the zombies still waiting for collection.
    out.used = _used;
    out.zombies = _zombie_count;
    out.capacity_bytes = _capacity * _entry_size;
    out.used_bytes = _used * _entry_size;
}

} // namespace tarnel::game
