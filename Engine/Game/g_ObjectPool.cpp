#include "Engine/Game/g_ObjectPool.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"

#include <cstring>
#include <thread>

namespace tarnel::game {

namespace {

// Reports a broken pool check with its expression text; the operation then refuses.
void report(const char* expression, int line)
{
    if (core::report_assertion(expression, "", __FILE__, line, false))
        TARNEL_DEBUG_BREAK();
}

} // namespace

u32 PoolLock::thread_token()
{
    static std::atomic<u32> next{0};
    thread_local u32 token = 0;
    if (token == 0)
        token = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return token;
}

void PoolLock::wait(u32 self)
{
    for (u32 tries = 0;; ++tries) {
        u32 expected = 0;
        if (_owner.load(std::memory_order_relaxed) == 0 &&
            _owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (tries >= 64)
            std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
        else
            __builtin_ia32_pause();
#endif
    }
}

u32 PoolCore::set_capacity(u32 max_cnt)
{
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
    for (u32 i = 0; i < _capacity; ++i)
        _construct(_storage + size_t(i) * _entry_size);
    _used = 0;
    _zombie_count = 0;
    restart_free_list();
    return true;
}

void PoolCore::restart_free_list()
{
    for (u32 i = 0; i < _capacity; ++i) {
        const u32 next = i + 1 < _capacity ? i + 1 : 0;
        flags_at(i) = (flags_at(i) & ~NextMask) | next << NextShift;
    }
    _free_head = 0;
    _slot_end = 0;
}

Handle PoolCore::alloc()
{
    PoolGuard guard(_lock);
    if (_storage == nullptr)
        create_storage();
    if (_storage == nullptr || _used >= _capacity) {
        // Said once a frame: a loop that fills the pool would otherwise log (and trace) every try.
        const u32 frame = core::core().frame_count();
        if (!_refusal_said || _refusal_frame != frame)
            log::warning("game", "can't alloc more than %u %ss\n", _capacity, part_type_name(_type_code));
        _refusal_said = true;
        _refusal_frame = frame;
        return InvalidHandle;
    }
    const u32 slot = _free_head;
    u32& flags = flags_at(slot);
    if (flags & Allocated)
        report("!e->allocated", __LINE__);
    const u32 generation = (((flags & GenerationMask) >> GenerationShift) + 1) & 15u;
    _free_head = (flags & NextMask) >> NextShift;
    flags = (flags & ~(Allocated | Zombie | GenerationMask | NextMask)) | Allocated | generation << GenerationShift;
    ++_used;
    if (slot >= _slot_end)
        _slot_end = slot + 1;
    return make_handle(slot, generation, _type_code);
}

u32* PoolCore::live_flags(Handle h) const
{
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
    PoolGuard guard(_lock);
    u32* flags = live_flags(h);
    if (flags == nullptr)
        return false;
    *flags = (*flags & ~(Allocated | Zombie | NextMask)) | _free_head << NextShift;
    _free_head = handle_index(h);
    if (--_used == 0 && _zombie_count == 0)
        restart_free_list();
    return true;
}

bool PoolCore::release(Handle h)
{
    PoolGuard guard(_lock);
    u32* flags = live_flags(h);
    if (flags == nullptr)
        return false;
    *flags |= Zombie;
    _zombies[_zombie_count++] = handle_index(h);
    return true;
}

void PoolCore::collect_zombies()
{
    PoolGuard guard(_lock);
    for (u32 i = 0; i < _zombie_count; ++i) {
        const u32 slot = _zombies[i];
        u32& flags = flags_at(slot);
        if (!(flags & Allocated))
            report("e->allocated", __LINE__);
        if (!(flags & Zombie))
            report("e->zombie", __LINE__);
        flags = (flags & ~(Allocated | Zombie | NextMask)) | _free_head << NextShift;
        _free_head = slot;
    }
    _used -= _zombie_count;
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
    return (flags & (Allocated | Zombie)) == Allocated &&
           ((flags & GenerationMask) >> GenerationShift) == handle_generation(h);
}

void* PoolCore::get_checked(Handle h) const
{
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
    if (offset >= size_t(_capacity) * _entry_size || offset % _entry_size != 0)
        return InvalidHandle;
    const u32 index = u32(offset / _entry_size);
    return make_handle(index, (flags_at(index) & GenerationMask) >> GenerationShift, _type_code);
}

void PoolCore::stats(PoolStats& out) const
{
    out.capacity = _capacity;
    out.used = _used;
    out.zombies = _zombie_count;
    out.capacity_bytes = _capacity * _entry_size;
    out.used_bytes = _used * _entry_size;
}

} // namespace tarnel::game
