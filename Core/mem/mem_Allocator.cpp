// Named allocators: the base class and its locked entry points, the heap allocator, the
// registry of the six standard allocators, the two reports and global new / delete.
#include "Core/mem/mem_Allocator.h"

#include "Core/mem/mem_RegionAlloc.h"
#include "Core/mem/mem_SpaceAlloc.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_LinkList.h"
#include "Core/mem/mem_ShortLock.h"
#include "Core/mem/mem_System.h"
#include "Core/mem/mem_Tracker.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarnel::mem {

// ---------------------------------------------------------------------------------------------
// The allocator lock
//
// The owner word holds the owner's id (0 when free); the depth counts the owner's nested takes
// and is only touched by the owner. Taking a free lock is one compare-exchange; leaving is a
// plain store-release of 0 followed by a look at the sleeper count, so the owner pays no second
// read-modify-write.
//
// Under contention the lock must not collapse: a lock handed from thread to thread on every
// heap call moves the lock and the heap's lists between processors each time, and a sleeper
// woken on every release turns each heap call into a system call. So the lock is not fair: a
// taker that finds it held polls it with a growing pause between looks (so that the owner keeps
// its cache lines and usually takes the lock again at once), and after a while counts itself as
// a sleeper and sleeps on a wake counter of its own. A release wakes one sleeper only when no
// wake is already on its way (the waking flag, cleared by the sleeper that comes back), so a
// thread that runs many heap calls pays at most one system call per round of the sleepers, not
// one per call.
//
// A store followed by a load may be reordered by the processor, so on its own the owner's
// "store 0, read the count" could pass a sleeper's "raise the count, read the word": the owner
// would see no sleeper and the sleeper would see the lock held. A sleeper therefore raises a
// barrier on every thread of the process after counting itself: from then on each owner either
// has made its store visible before the sleeper looks at the word, or reads the count after the
// barrier and sees the sleeper. The waking flag is not covered by that barrier, and where the
// system offers none at all the count is not either, so sleepers always sleep in slices: a
// missed wake costs one slice, never a hang.
//
// Everything is constant-initialised: the lock works before main() and during static
// initialisation, and it is never destroyed.

namespace {

struct alignas(64) MemLock {
    std::atomic<u32> owner;    // id of the owning thread, 0 when free
    u32 depth;                 // nested takes by the owner
    std::atomic<u32> sleepers; // threads that sleep, or are about to, on wakes
    std::atomic<u32> waking;   // 1 while a wake is on its way to a sleeper
    std::atomic<u32> wakes;    // the sleepers' futex word: counts wakes
};

constinit MemLock g_mem_lock{{0}, 0, {0}, {0}, {0}};
constinit std::atomic<u32> g_mem_lock_next_id{0};
constinit thread_local u32 t_mem_lock_self = 0;

// Pauses spent polling before sleeping (a heap call holds the lock far shorter), and the
// longest pause between two looks; a sleeper that wakes polls for a shorter while.
constexpr u32 MemLockSpinPauses = 512;
constexpr u32 MemLockWokenPauses = 256;
constexpr u32 MemLockMaxBackoff = 1024;
// A sleeper looks again after this long even when no wake came.
constexpr u32 MemLockSliceMicros = 2000;

inline void mem_lock_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

__attribute__((noinline)) u32 mem_lock_new_id()
{
    u32 id = g_mem_lock_next_id.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) // after four billion threads; ids of long-gone threads come round again
        id = g_mem_lock_next_id.fetch_add(1, std::memory_order_relaxed) + 1;
    t_mem_lock_self = id;
    return id;
}

// Ids are handed out by this process, not the kernel's thread ids: a child made by fork keeps its
// parent thread's id, which no other thread of the child can have.
inline u32 mem_lock_self()
{
    u32 id = t_mem_lock_self;
    return __builtin_expect(id != 0, 1) ? id : mem_lock_new_id();
}

inline bool mem_lock_try(u32 self)
{
    u32 expected = 0;
    return g_mem_lock.owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                                    std::memory_order_relaxed);
}

// Polls the lock with a growing pause between looks, for about budget pauses; true once it is
// taken.
bool mem_lock_spin(u32 self, u32 backoff, u32 budget)
{
    for (u32 spent = 0; spent < budget; spent += backoff) {
        for (u32 i = 0; i < backoff; ++i)
            mem_lock_pause();
        if (g_mem_lock.owner.load(std::memory_order_relaxed) == 0 && mem_lock_try(self))
            return true;
        if (backoff < MemLockMaxBackoff)
            backoff <<= 1;
    }
    return false;
}

__attribute__((noinline)) void mem_lock_wait(u32 self)
{
    if (mem_lock_spin(self, 1, MemLockSpinPauses)) {
        g_mem_lock.depth = 1;
        return;
    }
    g_mem_lock.sleepers.fetch_add(1, std::memory_order_seq_cst);
    sys_process_barrier();
    for (;;) {
        const u32 seen = g_mem_lock.wakes.load(std::memory_order_acquire);
        if (g_mem_lock.owner.load(std::memory_order_relaxed) == 0 && mem_lock_try(self))
            break;
        sys_futex_wait(&g_mem_lock.wakes, seen, MemLockSliceMicros);
        // Awake (woken or not): polls as a newcomer does, and before sleeping again lets the
        // next release send a wake.
        if (mem_lock_spin(self, 64, MemLockWokenPauses))
            break;
        g_mem_lock.waking.store(0, std::memory_order_seq_cst);
    }
    g_mem_lock.sleepers.fetch_sub(1, std::memory_order_relaxed);
    g_mem_lock.waking.store(0, std::memory_order_relaxed);
    g_mem_lock.depth = 1;
}

__attribute__((noinline)) void mem_lock_wake()
{
    if (g_mem_lock.waking.load(std::memory_order_relaxed) != 0 ||
        g_mem_lock.waking.exchange(1, std::memory_order_acq_rel) != 0)
        return;
    g_mem_lock.wakes.fetch_add(1, std::memory_order_release);
    sys_futex_wake(&g_mem_lock.wakes, 1);
}

__attribute__((always_inline)) inline void mem_lock_enter()
{
    const u32 self = mem_lock_self();
    const u32 owner = g_mem_lock.owner.load(std::memory_order_relaxed);
    if (owner == self) {
        ++g_mem_lock.depth;
        return;
    }
    if (__builtin_expect(owner == 0, 1) && mem_lock_try(self)) {
        g_mem_lock.depth = 1;
        return;
    }
    mem_lock_wait(self);
}

__attribute__((always_inline)) inline void mem_lock_leave()
{
    if (__builtin_expect(g_mem_lock.owner.load(std::memory_order_relaxed) != mem_lock_self(), 0))
        return; // not held by this thread: nothing to leave
    if (--g_mem_lock.depth)
        return;
    g_mem_lock.owner.store(0, std::memory_order_release);
    // Only the compiler must keep the count read after the store; the sleepers' barrier orders
    // the processor (see above).
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (__builtin_expect(g_mem_lock.sleepers.load(std::memory_order_relaxed) != 0, 0))
        mem_lock_wake();
}

// The entry points' own guard: the lock's fast paths inlined.
class MemLockScope {
public:
    MemLockScope() { mem_lock_enter(); }
    ~MemLockScope() { mem_lock_leave(); }
    MemLockScope(const MemLockScope&) = delete;
    MemLockScope& operator=(const MemLockScope&) = delete;
};

} // namespace

bool lock_allocators()
{
    mem_lock_enter();
    return true;
}

void unlock_allocators(bool locked)
{
    if (locked)
        mem_lock_leave();
}

u32 allocator_lock_sleepers()
{
    return g_mem_lock.sleepers.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Base class and entry points

Allocator::Allocator(const char* name)
{
    u32 n = 0;
    if (name)
        for (; name[n] && n < sizeof(name_text) - 1; ++n)
            name_text[n] = name[n];
    name_text[n] = 0;
    stats = AllocatorStats{};
    stats.name = name_text;
    tracking = nullptr;
}

Allocator::~Allocator()
{
    if (tracking)
        Tracker::release(this);
}

void Allocator::print_stats(u32 size, char* buffer) const
{
    (void)size;
    (void)buffer;
}

// A class that keeps itself safe under threads still takes the lock while tracking is on: the
// tracker's tables rely on it.
inline bool Allocator::takes_lock() const
{
    return !_own_locks || is_tracking();
}

// The locked forms of the two hottest entry points stand apart, so that the unlocked calls stay
// a jump.
__attribute__((noinline)) void* Allocator::alloc_locked(size_t size, size_t* out_size)
{
    MemLockScope guard;
    void* p = do_alloc(size, out_size);
    if (p && is_tracking())
        Tracker::record(this, p, size);
    return p;
}

void* Allocator::alloc(size_t size, size_t* out_size)
{
    if (__builtin_expect(!takes_lock(), 1))
        return do_alloc(size, out_size);
    return alloc_locked(size, out_size);
}

void* Allocator::alloc_aligned(size_t size, size_t alignment, size_t* out_size)
{
    if (!takes_lock())
        return do_alloc_aligned(size, alignment, out_size);
    MemLockScope guard;
    void* p = do_alloc_aligned(size, alignment, out_size);
    if (p && is_tracking())
        Tracker::record(this, p, size);
    return p;
}

void Allocator::shrink(void* ptr, size_t size, size_t* out_size)
{
    if (!takes_lock())
        return do_shrink(ptr, size, out_size);
    MemLockScope guard;
    do_shrink(ptr, size, out_size);
}

void* Allocator::expand(void* ptr, size_t size, size_t* out_size)
{
    if (!takes_lock())
        return do_expand(ptr, size, out_size);
    MemLockScope guard;
    return do_expand(ptr, size, out_size);
}

void* Allocator::resize(void* ptr, size_t size, size_t* out_size)
{
    if (!takes_lock())
        return do_resize(ptr, size, out_size);
    MemLockScope guard;
    return do_resize(ptr, size, out_size);
}

void* Allocator::realloc(void* ptr, size_t size, size_t* out_size)
{
    if (!takes_lock()) {
        size_t local = 0;
        void* p = do_realloc(ptr, size, &local);
        if (out_size)
            *out_size = local;
        return p;
    }
    MemLockScope guard;
    size_t local = 0;
    void* p = do_realloc(ptr, size, &local);
    if (out_size)
        *out_size = local;
    if (p && p != ptr && is_tracking()) {
        if (ptr)
            Tracker::forget(this, ptr);
        Tracker::record(this, p, size);
    }
    return p;
}

void Allocator::free(void* ptr)
{
    if (__builtin_expect(!takes_lock(), 1))
        return do_free(ptr);
    free_locked(ptr);
}

__attribute__((noinline)) void Allocator::free_locked(void* ptr)
{
    MemLockScope guard;
    do_free(ptr);
    if (ptr && is_tracking())
        Tracker::forget(this, ptr);
}

void Allocator::count_block_added(size_t usable)
{
    stats.live++;
    count_bytes(i64(usable));
}

void Allocator::count_block_removed(size_t usable)
{
    stats.live--;
    count_bytes(-i64(usable));
}

void Allocator::count_bytes(i64 delta)
{
    stats.current = i32(i64(stats.current) + delta);
    if (stats.current > stats.peak)
        stats.peak = stats.current;
}

void* Allocator::resize_in_place(void* ptr, size_t size, size_t* out_size)
{
    stats.resizes++;
    return resize_by_entry_points(ptr, size, out_size);
}

void* Allocator::resize_by_entry_points(void* ptr, size_t size, size_t* out_size)
{
    if (!ptr)
        return ptr;
    size_t u = usable_size(ptr);
    if (u == 0)
        return ptr;
    if (size == u) {
        if (out_size)
            *out_size = u;
        return ptr;
    }
    if (size < u) {
        shrink(ptr, size, out_size);
        return ptr;
    }
    return expand(ptr, size, out_size);
}

// ---------------------------------------------------------------------------------------------
// Heap allocator: the threads' shares of the counters
//
// A share is written only by its own thread, with plain relaxed loads and stores (no
// read-modify-write, no lock); the threads' lock guards the list of threads, the making, adding
// up and freeing of shares and the allocators' own counters, which the fast path only reads.
// Shares live in the global heap, as the tracker's tables do.

struct HeapAllocator::Share {
    std::atomic<i64> bytes;    // the thread's change of current
    std::atomic<i64> peak;     // highest bytes of ended threads plus this share the thread saw
    std::atomic<i64> high;     // the most bytes this share has held
    std::atomic<i64> check_at; // high at which the thread next adds up every thread's bytes
    std::atomic<u32> live;
    std::atomic<u32> calls[NoCall];
    struct {
        std::atomic<u32> count;
        std::atomic<u32> wasted;
    } histogram[HistogramSize]; // an entry's two words in one cache line
};

namespace {
constexpr u32 HeapShareSlots = 64;
// A thread whose bytes grew this much since it last added up all threads' bytes does so again,
// so the peak misses at most this much of each other running thread's growth.
constexpr i64 HeapPeakStep = 256 * 1024;

enum class HeapThreadState : u32 { unlisted, listed, ended };

struct HeapThread {
    std::atomic<HeapAllocator::Share*> shares[HeapShareSlots];
    HeapThread* next;
    HeapThread* prev;
    HeapThreadState state;
};

constinit thread_local HeapThread t_heap_thread{};

// All constant-initialised: heap allocators are made and used during static initialisation.
constinit ShortLock g_heap_lock;
constinit HeapThread* g_heap_threads = nullptr;
constinit HeapAllocator* g_heap_slot_owner[HeapShareSlots] = {};
constinit u64 g_heap_slots_used = 0;

u32 AllocatorStats::*const g_heap_call_fields[HeapAllocator::NoCall] = {
    &AllocatorStats::allocs,  &AllocatorStats::frees,   &AllocatorStats::reallocs,
    &AllocatorStats::resizes, &AllocatorStats::shrinks, &AllocatorStats::expands};

template <class T>
inline void heap_bump(std::atomic<T>& word, T delta)
{
    word.store(word.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

inline i32 heap_load(const i32& word)
{
    return std::atomic_ref<i32>(const_cast<i32&>(word)).load(std::memory_order_relaxed);
}
inline void heap_store(i32& word, i64 value)
{
    std::atomic_ref<i32>(word).store(i32(value), std::memory_order_relaxed);
}

} // namespace

// Thread start and end, and the adding up, under the threads' lock.
struct HeapThreads {
    static void thread_ended(HeapThread& t)
    {
        ShortLockScope guard(g_heap_lock);
        for (u32 slot = 0; slot < HeapShareSlots; ++slot)
            if (HeapAllocator::Share* share = t.shares[slot].exchange(nullptr, std::memory_order_relaxed)) {
                fold(*g_heap_slot_owner[slot], *share);
                heap_free(share);
            }
        if (t.state == HeapThreadState::listed)
            list_unlink(g_heap_threads, t);
        t.state = HeapThreadState::ended;
    }

    // Adds a share to the allocator's own counters for good.
    static void fold(HeapAllocator& a, const HeapAllocator::Share& share)
    {
        AllocatorStats& s = a.stats;
        const i64 current = i64(heap_load(s.current)) + share.bytes.load(std::memory_order_relaxed);
        i64 peak = s.peak > a._peak_seen ? s.peak : a._peak_seen;
        if (share.peak.load(std::memory_order_relaxed) > peak)
            peak = share.peak.load(std::memory_order_relaxed);
        heap_store(s.current, current);
        s.peak = i32(current > peak ? current : peak);
        s.live += share.live.load(std::memory_order_relaxed);
        for (u32 c = 0; c < HeapAllocator::NoCall; ++c)
            s.*g_heap_call_fields[c] += share.calls[c].load(std::memory_order_relaxed);
        for (u32 i = 0; i < HeapAllocator::HistogramSize; ++i) {
            a._histogram[i].count += share.histogram[i].count.load(std::memory_order_relaxed);
            a._histogram[i].wasted += share.histogram[i].wasted.load(std::memory_order_relaxed);
        }
    }

    // This thread's new share of a's counters; null when a has no slot or the thread has ended.
    static HeapAllocator::Share* make_share(HeapAllocator& a);
};

namespace {

// Adds the thread's shares to the counters when it ends. Only a thread that counted makes one.
struct HeapThreadExit {
    bool armed = false;
    ~HeapThreadExit()
    {
        if (armed)
            HeapThreads::thread_ended(t_heap_thread);
    }
};

thread_local HeapThreadExit t_heap_exit;

} // namespace

__attribute__((noinline)) HeapAllocator::Share* HeapThreads::make_share(HeapAllocator& a)
{
    HeapThread& t = t_heap_thread;
    if (a._slot >= HeapShareSlots || t.state == HeapThreadState::ended)
        return nullptr;
    void* block = heap_malloc(sizeof(HeapAllocator::Share));
    if (!block)
        return nullptr;
    HeapAllocator::Share* share = new (block) HeapAllocator::Share{};
    share->check_at.store(HeapPeakStep, std::memory_order_relaxed);
    if (t.state == HeapThreadState::unlisted)
        t_heap_exit.armed = true;
    ShortLockScope guard(g_heap_lock);
    if (t.state == HeapThreadState::unlisted) {
        list_push_front(g_heap_threads, t);
        t.state = HeapThreadState::listed;
    }
    t.shares[a._slot].store(share, std::memory_order_relaxed);
    return share;
}

// ---------------------------------------------------------------------------------------------
// Heap allocator

HeapAllocator::HeapAllocator(const char* name) : Allocator(name), _slot(NoSlot)
{
    _own_locks = true;
    ShortLockScope guard(g_heap_lock);
    if (~g_heap_slots_used == 0)
        return; // counted under the lock
    _slot = u32(__builtin_ctzll(~g_heap_slots_used));
    g_heap_slots_used |= u64(1) << _slot;
    g_heap_slot_owner[_slot] = this;
}

HeapAllocator::~HeapAllocator()
{
    if (_slot == NoSlot)
        return;
    ShortLockScope guard(g_heap_lock);
    for (HeapThread* t = g_heap_threads; t; t = t->next)
        if (Share* share = t->shares[_slot].exchange(nullptr, std::memory_order_relaxed))
            heap_free(share);
    g_heap_slot_owner[_slot] = nullptr;
    g_heap_slots_used &= ~(u64(1) << _slot);
}

u32 HeapAllocator::histogram_index(size_t usable)
{
    if (usable < 512)
        return u32(usable / 16);
    if (usable <= 65535)
        return 64 + u32(usable / 1024);
    return NoHistogramEntry;
}

__attribute__((always_inline)) inline HeapAllocator::Change HeapAllocator::block_added(size_t usable, size_t requested,
                                                                                       Call call)
{
    Change c;
    c.bytes = i64(usable);
    c.live = 1;
    c.call = call;
    c.entry = histogram_index(usable);
    c.wasted = u32(usable > requested ? usable - requested : 0);
    return c;
}

__attribute__((always_inline)) inline void HeapAllocator::count(const Change& change)
{
    Share* share = _slot < HeapShareSlots ? t_heap_thread.shares[_slot].load(std::memory_order_relaxed) : nullptr;
    if (__builtin_expect(share == nullptr, 0)) {
        share = HeapThreads::make_share(*this);
        if (!share)
            return count_shared(change);
    }
    const i64 bytes = share->bytes.load(std::memory_order_relaxed) + change.bytes;
    share->bytes.store(bytes, std::memory_order_relaxed);
    if (change.bytes > 0 && __builtin_expect(bytes > share->high.load(std::memory_order_relaxed), 0))
        raise_peak(*share, bytes);
    if (change.live)
        heap_bump(share->live, u32(change.live));
    if (change.call != NoCall)
        heap_bump(share->calls[change.call], 1u);
    if (change.entry != NoHistogramEntry) {
        heap_bump(share->histogram[change.entry].count, 1u);
        heap_bump(share->histogram[change.entry].wasted, change.wasted);
    }
}

__attribute__((noinline)) void HeapAllocator::count_shared(Change change)
{
    ShortLockScope guard(g_heap_lock);
    const i64 current = i64(stats.current) + change.bytes;
    heap_store(stats.current, current);
    if (current > stats.peak)
        stats.peak = i32(current);
    stats.live += u32(change.live);
    if (change.call != NoCall)
        stats.*g_heap_call_fields[change.call] += 1;
    if (change.entry != NoHistogramEntry) {
        _histogram[change.entry].count++;
        _histogram[change.entry].wasted += change.wasted;
    }
}

i64 HeapAllocator::threads_bytes() const
{
    i64 bytes = 0;
    if (_slot < HeapShareSlots)
        for (const HeapThread* t = g_heap_threads; t; t = t->next)
            if (const Share* share = t->shares[_slot].load(std::memory_order_relaxed))
                bytes += share->bytes.load(std::memory_order_relaxed);
    return bytes;
}

__attribute__((noinline)) void HeapAllocator::raise_peak(Share& share, i64 bytes)
{
    share.high.store(bytes, std::memory_order_relaxed);
    const i64 seen = i64(heap_load(stats.current)) + bytes;
    if (seen > share.peak.load(std::memory_order_relaxed))
        share.peak.store(seen, std::memory_order_relaxed);
    if (bytes < share.check_at.load(std::memory_order_relaxed))
        return;
    ShortLockScope guard(g_heap_lock);
    const i64 total = i64(stats.current) + threads_bytes();
    if (total > _peak_seen)
        _peak_seen = total;
    share.check_at.store(bytes + HeapPeakStep, std::memory_order_relaxed);
}

AllocatorStats HeapAllocator::gather(HistogramEntry* histogram) const
{
    ShortLockScope guard(g_heap_lock);
    AllocatorStats s = stats;
    if (histogram)
        for (u32 i = 0; i < HistogramSize; ++i)
            histogram[i] = _histogram[i];
    const i64 current = i64(s.current) + threads_bytes();
    if (current > _peak_seen)
        _peak_seen = current; // a report sees a total the threads may not have
    i64 peak = s.peak > _peak_seen ? s.peak : _peak_seen;
    if (_slot < HeapShareSlots)
        for (const HeapThread* t = g_heap_threads; t; t = t->next) {
            const Share* share = t->shares[_slot].load(std::memory_order_relaxed);
            if (!share)
                continue;
            const i64 seen = share->peak.load(std::memory_order_relaxed);
            peak = seen > peak ? seen : peak;
            s.live += share->live.load(std::memory_order_relaxed);
            for (u32 c = 0; c < NoCall; ++c)
                s.*g_heap_call_fields[c] += share->calls[c].load(std::memory_order_relaxed);
            if (histogram)
                for (u32 i = 0; i < HistogramSize; ++i) {
                    histogram[i].count += share->histogram[i].count.load(std::memory_order_relaxed);
                    histogram[i].wasted += share->histogram[i].wasted.load(std::memory_order_relaxed);
                }
        }
    s.current = i32(current);
    s.peak = i32(peak);
    return s;
}

AllocatorStats HeapAllocator::statistics() const
{
    return gather(nullptr);
}

HeapAllocator::HistogramEntry HeapAllocator::histogram(u32 index) const
{
    HistogramEntry all[HistogramSize];
    gather(all);
    return index < HistogramSize ? all[index] : HistogramEntry{};
}

size_t HeapAllocator::usable_size(const void* ptr) const
{
    return heap_usable_size(ptr);
}

u32 HeapAllocator::histogram_label(u32 index)
{
    return index < 64 ? 16 * (index + 1) : 1024 * (index - 64 + 1);
}

void* HeapAllocator::do_alloc(size_t size, size_t* out_size)
{
    void* p = heap_malloc(size);
    if (!p)
        return nullptr;
    size_t u = heap_usable_size(p);
    if (out_size)
        *out_size = u;
    count(block_added(u, size, Allocs));
    return p;
}

void* HeapAllocator::do_alloc_aligned(size_t size, size_t alignment, size_t* out_size)
{
    void* p = heap_memalign(alignment, size);
    if (!p)
        return nullptr;
    size_t u = heap_usable_size(p);
    if (out_size)
        *out_size = u;
    count(block_added(u, size, Allocs));
    return p;
}

void HeapAllocator::do_free(void* ptr)
{
    if (!ptr)
        return;
    Change c;
    c.bytes = -i64(heap_usable_size(ptr));
    c.live = -1;
    c.call = Frees;
    count(c);
    heap_free(ptr);
}

void* HeapAllocator::do_realloc(void* ptr, size_t size, size_t* out_size)
{
    size_t old = heap_usable_size(ptr);
    void* p = heap_realloc(ptr, size);
    Change c;
    c.call = Reallocs;
    if (!p) {
        count(c); // the old block is untouched
        return nullptr;
    }
    size_t u = heap_usable_size(p);
    if (out_size)
        *out_size = u;
    if (!ptr) {
        // A new block: it is live until it is freed, like any other.
        c = block_added(u, size, Reallocs);
    } else {
        c.bytes = i64(u) - i64(old);
    }
    count(c);
    return p;
}

void HeapAllocator::do_shrink(void* ptr, size_t size, size_t* out_size)
{
    Change c;
    c.call = Shrinks;
    if (!ptr) {
        if (out_size)
            *out_size = 0;
        count(c);
        return;
    }
    size_t old = heap_usable_size(ptr);
    if (size < old) {
        void* p = heap_realloc(ptr, size);
        (void)p; // a block made smaller never moves
    }
    size_t u = heap_usable_size(ptr);
    if (out_size)
        *out_size = u;
    c.bytes = i64(u) - i64(old);
    count(c);
}

void* HeapAllocator::do_expand(void* ptr, size_t size, size_t* out_size)
{
    Change c;
    c.call = Expands;
    count(c);
    size_t u = heap_usable_size(ptr);
    if (out_size)
        *out_size = u;
    return ptr && u >= size ? ptr : nullptr;
}

void* HeapAllocator::do_resize(void* ptr, size_t size, size_t* out_size)
{
    Change c;
    c.call = Resizes;
    count(c);
    return resize_by_entry_points(ptr, size, out_size);
}

namespace {

// Appends formatted text at *pos within [buffer, buffer + size), always terminated.
void mem_append(char* buffer, u32 size, u32* pos, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void mem_append(char* buffer, u32 size, u32* pos, const char* fmt, ...)
{
    if (*pos + 1 >= size)
        return;
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer + *pos, size - *pos, fmt, args);
    va_end(args);
    if (n < 0)
        return;
    u32 room = size - *pos - 1;
    *pos += u32(n) < room ? u32(n) : room;
}

} // namespace

void HeapAllocator::print_stats(u32 size, char* buffer) const
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    u32 pos = 0;
    mem_append(buffer, size, &pos, "\n%s\n------------------------------\n", name());
    mem_append(buffer, size, &pos, "%-8s %-10s %-10s\n", "block-sz", "alloc.cnt", "wasted");
    mem_append(buffer, size, &pos, "------------------------------\n");
    HistogramEntry histogram[HistogramSize];
    gather(histogram);
    u64 wasted = 0;
    u64 total = 0;
    for (u32 i = 0; i < HistogramSize; ++i) {
        const HistogramEntry& e = histogram[i];
        wasted += e.wasted;
        total += u64(e.count) * histogram_label(i);
        if (e.count)
            mem_append(buffer, size, &pos, "%-8u %-10u %-10u\n", histogram_label(i), e.count, e.wasted);
    }
    float percent = total ? float(100.0 * double(wasted) / double(total)) : 0.0f;
    mem_append(buffer, size, &pos, "------------------------------\n");
    mem_append(buffer, size, &pos, "wasted total = %2.1f%% (%u bytes)\n", double(percent), u32(wasted));
}

// ---------------------------------------------------------------------------------------------
// The standard allocators and the registry

namespace {

constexpr u32 MemMaxAllocators = 64;
constexpr u32 MemStandardCount = 6;

// Raw static storage: no constructor or destructor runs for it, so the allocators outlive
// every static object whatever the order of initialisation.
alignas(HeapAllocator) unsigned char g_mem_standard_storage[MemStandardCount][sizeof(HeapAllocator)];
Allocator* g_mem_standard[MemStandardCount];
std::atomic<bool> g_mem_ready{false};

Allocator* g_mem_list[MemMaxAllocators];
u32 g_mem_list_count = 0;

const char* const g_mem_standard_names[MemStandardCount] = {"StdMem",  "TmpMem", "StrMem",
                                                            "HStrMem", "RgnMem", "TestMem"};

inline Allocator* mem_standard(u32 i)
{
    if (!g_mem_ready.load(std::memory_order_acquire))
        init_allocators();
    return g_mem_standard[i];
}

} // namespace

void init_allocators()
{
    AllocatorLockGuard guard;
    if (g_mem_ready.load(std::memory_order_relaxed))
        return;
    // This program exports no allocators to loadable modules and imports none: it always makes
    // its own.
    for (u32 i = 0; i < MemStandardCount; ++i) {
        g_mem_standard[i] = new (g_mem_standard_storage[i]) HeapAllocator(g_mem_standard_names[i]);
        register_allocator(g_mem_standard[i]);
    }
    g_mem_ready.store(true, std::memory_order_release);
}

Allocator* std_mem()
{
    return mem_standard(0);
}
Allocator* tmp_mem()
{
    return mem_standard(1);
}
Allocator* string_mem()
{
    return mem_standard(2);
}
Allocator* hstr_mem()
{
    return mem_standard(3);
}
Allocator* rgn_mem()
{
    return mem_standard(4);
}
Allocator* test_mem()
{
    return mem_standard(5);
}

void register_allocator(Allocator* allocator)
{
    AllocatorLockGuard guard;
    if (allocator && g_mem_list_count < MemMaxAllocators)
        g_mem_list[g_mem_list_count++] = allocator;
}

void unregister_allocator(Allocator* allocator)
{
    AllocatorLockGuard guard;
    for (u32 i = 0; i < g_mem_list_count; ++i) {
        if (g_mem_list[i] != allocator)
            continue;
        for (u32 j = i + 1; j < g_mem_list_count; ++j)
            g_mem_list[j - 1] = g_mem_list[j];
        --g_mem_list_count;
        return;
    }
}

u32 allocator_count()
{
    return g_mem_list_count;
}

Allocator* allocator_at(u32 index)
{
    return index < g_mem_list_count ? g_mem_list[index] : nullptr;
}

void* engine_alloc(size_t size)
{
    return tmp_mem()->alloc(size);
}
void engine_free(void* ptr)
{
    tmp_mem()->free(ptr);
}

// ---------------------------------------------------------------------------------------------
// Reports

namespace {

// value in groups of three digits separated by "'", into a 64-byte buffer.
inline const char* mem_grouped(i64 value, char* buffer)
{
    return core::StringUtil::format_grouped(value, '\'', buffer);
}

void mem_rule(char c)
{
    char line[98];
    std::memset(line, c, 96);
    line[96] = '\n';
    line[97] = 0;
    log::print("%s", line);
}

} // namespace

void print_allocator_stats(bool detail)
{
    mem_rule('=');
    log::print("%-15s %-15s %-10s %-10s %-10s %-10s %-10s %-10s\n", "name", "peak", "alloc()", "free()", "realloc()",
               "resize()", "expand()", "shrink()");
    mem_rule('=');
    u32 sums[6] = {};
    u32 count = g_mem_list_count;
    for (u32 i = 0; i < count; ++i) {
        const AllocatorStats& s = g_mem_list[i]->statistics();
        const u32 values[6] = {s.allocs, s.frees, s.reallocs, s.resizes, s.expands, s.shrinks};
        char g[7][64];
        mem_grouped(s.peak, g[0]);
        for (u32 k = 0; k < 6; ++k) {
            sums[k] += values[k];
            mem_grouped(values[k], g[k + 1]);
        }
        log::print("%-15s %-15s %-10s %-10s %-10s %-10s %-10s %-10s\n", s.name, g[0], g[1], g[2], g[3], g[4], g[5],
                   g[6]);
    }
    mem_rule('-');
    log::print("%-15s %-15s %-10u %-10u %-10u %-10u %-10u %-10u\n", "TOTAL", "(no use)", sums[0], sums[1], sums[2],
               sums[3], sums[4], sums[5]);
    mem_rule('-');
    if (!detail)
        return;
    static char text[4096];
    for (u32 i = 0; i < count; ++i) {
        std::memset(text, 0, sizeof(text));
        g_mem_list[i]->print_stats(sizeof(text), text);
        text[sizeof(text) - 1] = 0;
        log::print("%s", text);
    }
}

namespace {

constexpr u32 TopHolders = 10;

// The kind of an allocator for the report: where its blocks come from.
const char* mem_kind(const Allocator* a)
{
    if (dynamic_cast<const HeapAllocator*>(a) != nullptr)
        return "heap";
    if (dynamic_cast<const SpaceAlloc*>(a) != nullptr)
        return "space";
    if (dynamic_cast<const RegionAlloc*>(a) != nullptr)
        return "region";
    return "other";
}

// The ten listed allocators holding the most bytes now, most first (equal ones in list order),
// each with its kind, its share of all the allocators hold and its peak.
void print_top_holders(const AllocatorStats* stats, u32 count, double total)
{
    u32 order[MemMaxAllocators];
    const u32 n = count < MemMaxAllocators ? count : MemMaxAllocators;
    for (u32 i = 0; i < n; ++i)
        order[i] = i;
    const u32 shown = n < TopHolders ? n : TopHolders;
    for (u32 k = 0; k < shown; ++k) {
        u32 best = k;
        for (u32 i = k + 1; i < n; ++i)
            if (stats[order[i]].current > stats[order[best]].current)
                best = i;
        const u32 taken = order[best];
        for (u32 i = best; i > k; --i)
            order[i] = order[i - 1];
        order[k] = taken;
    }
    log::print("top %u holders (allocator, kind, bytes held now, share of all, peak):\n", shown);
    char g[2][64];
    for (u32 k = 0; k < shown; ++k) {
        const AllocatorStats& s = stats[order[k]];
        const double share = total > 0.0 ? 100.0 * double(s.current) / total : 0.0;
        log::print("%2u. %-15s %-7s %15s %6.1f%%  %s\n", k + 1, s.name ? s.name : "", mem_kind(g_mem_list[order[k]]),
                   mem_grouped(s.current, g[0]), share, mem_grouped(s.peak, g[1]));
    }
    mem_rule('=');
}

} // namespace

void print_report()
{
    AllocatorStats copies[MemMaxAllocators];
    u32 count = g_mem_list_count < MemMaxAllocators ? g_mem_list_count : MemMaxAllocators;
    AllocatorStats total;
    for (u32 i = 0; i < count; ++i) {
        copies[i] = g_mem_list[i]->statistics();
        total.current += copies[i].current;
        total.peak += copies[i].peak;
        total.live += copies[i].live;
        total.allocs += copies[i].allocs;
        total.frees += copies[i].frees;
        total.reallocs += copies[i].reallocs;
        total.resizes += copies[i].resizes;
        total.shrinks += copies[i].shrinks;
        total.expands += copies[i].expands;
    }
    const char* format = "%-15s %-15s %-15s  %-10s %-10s %-10s\n";
    mem_rule('=');
    log::print(format, "name", "peak", "current", "alloc()", "free()", "realloc()");
    mem_rule('=');
    char g[5][64];
    for (u32 i = 0; i < count; ++i) {
        const AllocatorStats& s = copies[i];
        log::print(format, s.name, mem_grouped(s.peak, g[0]), mem_grouped(s.current, g[1]), mem_grouped(s.allocs, g[2]),
                   mem_grouped(s.frees, g[3]), mem_grouped(s.reallocs, g[4]));
    }
    mem_rule('-');
    log::print(format, "TOTAL", "<no-use>", mem_grouped(total.current, g[1]), mem_grouped(total.allocs, g[2]),
               mem_grouped(total.frees, g[3]), mem_grouped(total.reallocs, g[4]));
    mem_rule('=');
    print_top_holders(copies, count, double(total.current));
}

} // namespace tarnel::mem

namespace tarnel::core {

void free_block(BlockHolder& holder)
{
    if (holder.alloc)
        holder.alloc->free(holder.block);
    holder.block = nullptr;
}

} // namespace tarnel::core

// ---------------------------------------------------------------------------------------------
// Global new and delete: every form goes to "TmpMem". The definitions are weak, so that a program
// that brings its own global new and delete (a benchmark that measures the C library's heap beside
// the engine's) links with those instead; every other program gets these, ahead of any that a
// shared library (the sanitizer runtime's, the C++ library's) offers.

#define TARNEL_MEM_NEW __attribute__((weak))

namespace {

[[noreturn]] void mem_out_of_memory(size_t size)
{
    char text[96];
    std::snprintf(text, sizeof(text), "operator new: out of memory (%zu bytes)\n", size);
    tarnel::mem::sys_error_output(text);
    std::abort();
}

void* mem_new(size_t size)
{
    void* p = tarnel::mem::engine_alloc(size);
    if (!p)
        mem_out_of_memory(size);
    return p;
}

void* mem_new_aligned(size_t size, std::align_val_t alignment)
{
    void* p = tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(alignment));
    if (!p)
        mem_out_of_memory(size);
    return p;
}

} // namespace

TARNEL_MEM_NEW void* operator new(size_t size)
{
    return mem_new(size);
}
TARNEL_MEM_NEW void* operator new[](size_t size)
{
    return mem_new(size);
}
TARNEL_MEM_NEW void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return tarnel::mem::engine_alloc(size);
}
TARNEL_MEM_NEW void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return tarnel::mem::engine_alloc(size);
}
TARNEL_MEM_NEW void* operator new(size_t size, std::align_val_t a)
{
    return mem_new_aligned(size, a);
}
TARNEL_MEM_NEW void* operator new[](size_t size, std::align_val_t a)
{
    return mem_new_aligned(size, a);
}
TARNEL_MEM_NEW void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(a));
}
TARNEL_MEM_NEW void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(a));
}

TARNEL_MEM_NEW void operator delete(void* p) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete(void* p, const std::nothrow_t&) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete(void* p, size_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p, size_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete(void* p, std::align_val_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p, std::align_val_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    tarnel::mem::engine_free(p);
}
TARNEL_MEM_NEW void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    tarnel::mem::engine_free(p);
}

#undef TARNEL_MEM_NEW
