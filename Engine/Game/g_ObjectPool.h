// Object pools: the fixed-capacity home of every object type of the game module (entities, each
// kind of entity part, behaviour-event tokens), addressed by game::Handle.
//
// Contract: one pool per object type (game::ObjectPool<T, TypeCode>, a static instance made on
// first use). The capacity (1024 unless set_capacity changes it before the first allocation) is
// fixed once the storage exists; the storage is allocated from "TmpMem" by the first alloc, every
// object default-constructed, and never moved or freed, so object addresses stay valid for the
// life of the program. alloc hands out the free slot taken last first and bumps its 4-bit
// generation; a pool emptied (by free or collect_zombies) hands its slots out from slot 0 up
// again, as a new pool does, so that a run of the game that follows another lays its objects out
// alike; release turns a live object into a zombie that stays readable (but no longer
// resolves) until collect_zombies puts the slot back; free puts it back at once. A handle of
// another type, outside the capacity, of a slot not allocated, of a zombie or of another
// generation is reported through the assertion reporter and refused: get answers null, is_valid
// false, and release and free change nothing, so a second release or a stale handle never
// touches the slot's new occupant. A full pool logs the warning "can't alloc more than %u %ss\n"
// on channel "game" (once per frame of the core's frame count) and answers game::InvalidHandle. alloc, free, release and collect_zombies take the
// pool's own lock (any thread; a mem::HomeLock, whose home is the thread that takes it first: the
// main thread, which makes and ends the game's objects); get, is_valid, handle_of, the counts and
// iteration take none and belong to the main thread, which is also the only thread that collects.
#pragma once
#include "Core/base/Types.h"
#include "Core/mem/mem_ShortLock.h"
#include "Engine/Game/g_Handle.h"

#include <new>

namespace tarnel::game {

// A pool's figures; the byte sizes count whole entries (object and flags word).
struct PoolStats {
    u32 capacity = 0;
    u32 used = 0;
    u32 zombies = 0;
    u32 capacity_bytes = 0;
    u32 used_bytes = 0;
};

// The body every pool shares, independent of the object type: entries of entry_size bytes, the
// object first and its u32 flags word at flags_offset.
class PoolCore {
public:
    static constexpr u32 DefaultCapacity = 1024;
    using ConstructFunction = void (*)(void* object);

    // Constant-initialised: a pool made before main holds no guard that each use must test.
    constexpr PoolCore(u32 type_code, u32 entry_size, u32 entry_align, u32 flags_offset, ConstructFunction construct)
        : _type_code(type_code), _entry_size(entry_size), _entry_align(entry_align), _flags_offset(flags_offset),
          _construct(construct)
    {}
    PoolCore(const PoolCore&) = delete;
    PoolCore& operator=(const PoolCore&) = delete;

    // Takes max_cnt as the capacity while no storage exists and max_cnt is below
    // handleIndexMask; otherwise reports and keeps the capacity it has. Answers the capacity.
    u32 set_capacity(u32 max_cnt);
    Handle alloc()
    {
        mem::HomeLockScope guard(_lock);
        if (_storage == nullptr || _used >= _capacity) [[unlikely]]
            return alloc_first_or_refuse();
        // A slot given back comes first; past the list, the slots never handed out since the
        // pool was made or emptied, in slot order.
        const bool listed = _free_head != NoSlot;
        const u32 slot = listed ? _free_head : _fresh;
        u32& flags = flags_at(slot);
        if (flags & Allocated) [[unlikely]]
            report_allocated_slot();
        const u32 generation = (((flags & GenerationMask) >> GenerationShift) + 1) & 15u;
        if (listed)
            _free_head = (flags & NextMask) >> NextShift;
        else
            ++_fresh;
        flags = (flags & ~(Allocated | Zombie | GenerationMask | NextMask)) | Allocated | generation << GenerationShift;
        ++_used;
        return make_handle(slot, generation, _type_code);
    }
    // Both answer whether the slot was given up; a refused handle is reported.
    bool free(Handle h);
    bool release(Handle h)
    {
        mem::HomeLockScope guard(_lock);
        u32* flags = live_flags_in(h, _entry_size);
        if (flags == nullptr) [[unlikely]]
            return false;
        *flags |= Zombie;
        _zombies[_zombie_count++] = handle_index(h);
        return true;
    }
    void collect_zombies();
    bool is_valid(Handle h) const;
    // The object of a live handle; null (reported, except for InvalidHandle) otherwise.
    void* get(Handle h) const { return get_in(h, _type_code, _entry_size, _flags_offset); }
    // get for a pool whose entry layout and type code the caller knows at compile time.
    template <u32 TypeCode, u32 EntrySize, u32 FlagsOffset>
    void* get_as(Handle h) const
    {
        return get_in(h, TypeCode, EntrySize, FlagsOffset);
    }
    // The handle of an object of this pool by address; InvalidHandle for any other address.
    Handle handle_of(const void* object) const;

    u32 capacity() const { return _capacity; }
    u32 used_count() const { return _used; }
    u32 zombie_count() const { return _zombie_count; }
    u32 entry_size() const { return _entry_size; }
    u32 type_code() const { return _type_code; }
    void stats(PoolStats& out) const;

    // Iteration: the slots handed out since the pool last started from slot 0 (its high-water
    // mark; 0 before the first alloc), past which no slot is live, and the object of a slot while
    // it is live (allocated, not a zombie), else null. A pool holding a few objects of a large
    // capacity is walked over its few slots, not its capacity.
    u32 slot_count() const { return _fresh; } // the slots handed out are those below the fresh ones
    // The first entry (null before the first alloc); entry i is entry_size bytes on from entry i - 1.
    u8* storage() const { return _storage; }
    static bool is_live_flags(u32 flags) { return (flags & (Allocated | Zombie)) == Allocated; }
    void* live_at(u32 index) const
    {
        if (index >= slot_count())
            return nullptr;
        u8* entry = _storage + size_t(index) * _entry_size;
        const u32 flags = *reinterpret_cast<const u32*>(entry + _flags_offset);
        return (flags & (Allocated | Zombie)) == Allocated ? entry : nullptr;
    }
    // The handle of the live object of a slot (as handle_of its live_at answers), else InvalidHandle.
    Handle live_handle_at(u32 index) const
    {
        if (index >= slot_count())
            return InvalidHandle;
        const u32 flags = flags_at(index);
        if ((flags & (Allocated | Zombie)) != Allocated)
            return InvalidHandle;
        return make_handle(index, (flags & GenerationMask) >> GenerationShift, _type_code);
    }

private:
    // get's look-up for the given layout: in line, so that a layout known at compile time folds in.
    [[gnu::always_inline]] void* get_in(Handle h, u32 type_code, u32 entry_size, u32 flags_offset) const
    {
        const u32 index = h & handleIndexMask;
        if (_storage != nullptr && (h >> handleTypeShift) == type_code && index < _capacity) {
            u8* entry = _storage + size_t(index) * entry_size;
            const u32 flags = *reinterpret_cast<const u32*>(entry + flags_offset);
            if ((flags & (Allocated | Zombie)) == Allocated &&
                ((flags >> GenerationShift) & 15u) == handle_generation(h))
                return entry;
        }
        return get_checked(h);
    }
    static constexpr u32 Allocated = 1u << 0;
    static constexpr u32 Zombie = 1u << 1;
    static constexpr u32 GenerationShift = 2;
    static constexpr u32 GenerationMask = 15u << GenerationShift;
    static constexpr u32 NextShift = 6;
    static constexpr u32 NextMask = handleIndexMask << NextShift;
    // The end of the free list: no slot has this index (the capacity stays below it).
    static constexpr u32 NoSlot = handleIndexMask;

    u32& flags_at(u32 index) const
    {
        return *reinterpret_cast<u32*>(_storage + size_t(index) * _entry_size + _flags_offset);
    }
    void* get_checked(Handle h) const;
    // The checks free and release share; the slot's flags word when the handle names a live
    // object, else null (reported).
    u32* live_flags(Handle h) const;
    // live_flags with its answer for a live object in line; every refusal goes to live_flags.
    [[gnu::always_inline]] u32* live_flags_in(Handle h, u32 entry_size) const
    {
        const u32 index = h & handleIndexMask;
        if (_storage != nullptr && (h >> handleTypeShift) == _type_code && index < _capacity) {
            u32* flags = reinterpret_cast<u32*>(_storage + size_t(index) * entry_size + _flags_offset);
            if ((*flags & (Allocated | Zombie)) == Allocated &&
                ((*flags >> GenerationShift) & 15u) == handle_generation(h))
                return flags;
        }
        return live_flags(h);
    }
    // alloc without storage (made here) or with every slot in use (refused and said).
    Handle alloc_first_or_refuse();
    void report_allocated_slot() const;
    bool create_storage();
    // Every slot free, handed out from slot 0 up again; the generations kept.
    void restart_free_list()
    {
        _free_head = NoSlot;
        _fresh = 0;
    }

    u8* _storage = nullptr;
    u32* _zombies = nullptr;
    u32 _capacity = DefaultCapacity;
    u32 _free_head = NoSlot; // the slot given back last, NoSlot when none is listed
    u32 _fresh = 0;          // every slot from here on is free and off the list
    u32 _used = 0;
    u32 _zombie_count = 0;
    u32 _refusal_frame = 0; // the frame of the last refusal said, valid once one was
    bool _refusal_said = false;
    u32 _type_code;
    u32 _entry_size;
    u32 _entry_align;
    u32 _flags_offset;
    ConstructFunction _construct;
    mem::HomeLock _lock; // its home is the main thread, which makes the game's objects
};

// The pool of objects of type T under the object type code TypeCode.
template <class T, u32 TypeCode>
class ObjectPool {
    static constexpr u32 Align = alignof(T) > 4 ? alignof(T) : 4;
    static constexpr u32 FlagsOffset = (sizeof(T) + 3) & ~3u;
    static constexpr u32 EntrySize = (FlagsOffset + 4 + Align - 1) & ~(Align - 1);

public:
    static constexpr u32 Code = TypeCode;

    static PoolCore& core() { return _core; }

    static u32 set_capacity(u32 max_cnt) { return core().set_capacity(max_cnt); }
    static Handle alloc() { return _core.alloc(); }
    static bool free(Handle h) { return core().free(h); }
    static bool release(Handle h) { return _core.release(h); }
    static void collect_zombies() { core().collect_zombies(); }
    static bool is_valid(Handle h) { return core().is_valid(h); }
    static T* get(Handle h) { return static_cast<T*>(_core.get_as<TypeCode, EntrySize, FlagsOffset>(h)); }
    static Handle handle_of(const T* object) { return core().handle_of(object); }
    // The slot of an object of this pool (its address must be one of the pool's entries).
    static u32 slot_of(const T* object)
    {
        return u32(size_t(reinterpret_cast<const u8*>(object) - _core.storage()) / EntrySize);
    }
    static u32 used_count() { return core().used_count(); }
    static void stats(PoolStats& out) { core().stats(out); }

    // Calls f(object) for every live object in slot order, as the active range visits them.
    template <class F>
    static void for_each_live(F&& f)
    {
        u8* const base = _core.storage();
        if (base == nullptr)
            return;
        // The end is read again at every slot: f may allocate past it.
        for (u32 i = 0; i < _core.slot_count(); ++i) {
            u8* entry = base + size_t(i) * EntrySize;
            if (PoolCore::is_live_flags(*reinterpret_cast<const u32*>(entry + FlagsOffset)))
                f(*reinterpret_cast<T*>(entry));
        }
    }

    // The live objects in slot order. Objects released during the walk are skipped from then on;
    // objects allocated during it in later slots are visited (the walk's end is the pool's used
    // range as it stands at each step).
    class ActiveRange {
    public:
        struct End {};
        class Iterator {
        public:
            Iterator(u32 index) : _index(index) { skip(); }
            T& operator*() const { return *static_cast<T*>(core().live_at(_index)); }
            T* operator->() const { return static_cast<T*>(core().live_at(_index)); }
            Handle handle() const { return core().handle_of(core().live_at(_index)); }
            Iterator& operator++()
            {
                ++_index;
                skip();
                return *this;
            }
            bool operator!=(End) const { return _index < core().slot_count(); }

        private:
            void skip()
            {
                while (_index < core().slot_count() && core().live_at(_index) == nullptr)
                    ++_index;
            }
            u32 _index;
        };

        Iterator begin() const { return Iterator(0); }
        End end() const { return End(); }
    };

    static ActiveRange active() { return ActiveRange(); }

private:
    static void construct(void* at) { new (at) T(); }
    static inline constinit PoolCore _core{TypeCode, EntrySize, Align, FlagsOffset, &construct};
};

} // namespace tarnel::game
