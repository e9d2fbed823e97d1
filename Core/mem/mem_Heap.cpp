// The engine heap: a boundary-tag heap with segregated free lists.
//
// Sections: chunk layout and bins; space state and segments; allocation; free and coalescing;
// realloc and memalign; consistency checks; the global heap and morecore; mspaces; the
// system-heap build.
//
// Chunk layout (16-byte granular, addresses 16-byte aligned):
//   +0  prev_foot: the previous chunk's size when it is free, else its footer
//   +8  head:      chunk size | PrevInUse | InUse
//   +16 the block handed out (a free chunk keeps its list links here)
// The footer of an in-use chunk is the prev_foot word of the chunk after it: the owning space's
// address XOR the run's magic, so a block given to the wrong space or freed twice is caught.
// No two free chunks are ever adjacent. Each segment starts with a 32-byte record and ends with
// a 16-byte fence chunk marked in use, so chunks never merge across segments; the free end of
// the newest segment is the top chunk, which is not in a bin.
//
// Bins: chunk sizes below 1024 have one exact list per 16 bytes; larger sizes have eight lists
// per power of two. A bitmap over the lists finds the smallest non-empty list that can serve a
// request in a few instructions. Lists are LIFO, so a freed block is the next one handed out.
//
// Quick lists: a freed chunk of 512 bytes or less is not merged at once; it keeps its in-use
// tags, is marked Cached and goes onto a singly linked list of its exact size, from which the
// next request of that size is served without touching the boundary tags. Before the heap
// grows (or an mspace gives up) every cached chunk is merged properly. Cached chunks count as
// free bytes.
//
// Arenas: the global heap is eight spaces of the same kind, each behind a short lock of its own.
// A thread allocates from the arena it was given at its first call (the one fewest live threads
// use), so threads seldom meet on a lock. A block goes back to the arena it came from, on any
// thread: its footer names that space. The arenas grow through the one morecore, which has a
// lock of its own. In front of its arena each thread keeps a cache of small blocks (see
// HpCache), so that most small allocations and frees take no lock at all.
#include "Core/mem/mem_Heap.h"

#include "Core/log/MessageBox.h"
#include "Core/base/OsServices.h"
#include "Core/mem/mem_LinkList.h"
#include "Core/mem/mem_ShortLock.h"
#include "Core/mem/mem_System.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnel::mem {

#ifndef TARNEL_SYSTEM_HEAP

struct HpChunk {
    size_t prev_foot;
    size_t head;
    HpChunk* fd; // free chunks only
    HpChunk* bk;
};

struct HpSeg {
    u8* base;
    size_t size;
    HpSeg* next;
    size_t unused;
};
static_assert(sizeof(HpSeg) == 32);

namespace {

// ---------------------------------------------------------------------------------------------
// Chunk layout and bins

constexpr size_t HpPrevInUse = 1;
constexpr size_t HpInUse = HeapHeadInUse;
constexpr size_t HpCached = HeapHeadCached;
constexpr size_t HpFlagMask = HeapHeadFlags;
constexpr size_t HpQuickMax = 512;
constexpr u32 HpQuickLists = HpQuickMax / 16 + 1;
constexpr size_t HpMinChunk = 32;
constexpr size_t HpSegHeader = 32;
constexpr size_t HpFence = 16;
constexpr size_t HpMaxRequest = size_t(1) << 46;

constexpr u32 HpSmallBins = 64; // exact lists for chunk sizes 32 ... 1008
constexpr u32 HpLevels = 37;    // powers of two 2^10 ... 2^46
constexpr u32 HpSubBins = 8;
constexpr u32 HpBinCount = HpSmallBins + HpLevels * HpSubBins;
constexpr u32 HpMapWords = (HpBinCount + 63) / 64;



inline size_t hp_size(const HpChunk* c) { return c->head & ~HpFlagMask; }
inline HpChunk* hp_at(const void* p, size_t offset)
{
    return reinterpret_cast<HpChunk*>(const_cast<u8*>(static_cast<const u8*>(p)) + offset);
}
inline HpChunk* hp_chunk(const void* mem)
{
    return reinterpret_cast<HpChunk*>(const_cast<u8*>(static_cast<const u8*>(mem)) - 16);
}
inline void* hp_mem(HpChunk* c) { return reinterpret_cast<u8*>(c) + 16; }

inline size_t hp_request(size_t n) { return n <= 16 ? HpMinChunk : (n + 16 + 15) & ~size_t(15); }

inline u32 hp_bin(size_t size)
{
    if (size < 1024)
        return u32(size >> 4);
    u32 level = 63 - u32(__builtin_clzll(size));
    if (level > 46)
        level = 46;
    u32 sub = u32(size >> (level - 3)) & (HpSubBins - 1);
    return HpSmallBins + (level - 10) * HpSubBins + sub;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Space state



struct MSpace {
    size_t magic;
    u64 map[HpMapWords];
    u32 summary; // bit w: map[w] is not zero
    HpChunk* bins[HpBinCount];
    HpChunk* quick[HpQuickLists]; // cached chunks by size / 16
    u32 quick_count;             // chunks on the quick lists
    HpChunk* top;
    HpSeg* segments;
    size_t free_bytes; // free chunks and top
    bool grows;        // the global heap takes more from morecore; an mspace never grows
};

namespace {

constinit std::atomic<size_t> g_hp_magic{0};

[[noreturn]] void hp_fail(const char* what, const void* where)
{
    char text[160];
    std::snprintf(text, sizeof(text), "heap: %s at %p\n", what, where);
    sys_error_output(text);
    std::abort();
}

__attribute__((noinline)) size_t hp_init_magic()
{
    size_t page = sys_page_size();
    size_t granularity = sys_granularity();
    if ((page & (page - 1)) != 0 || (granularity & (granularity - 1)) != 0)
        hp_fail("page size or granularity is not a power of two", nullptr);
    size_t m = size_t(sys_time_seconds()) ^ size_t(0x55555555u);
    m |= 8;
    m &= ~size_t(7);
    size_t expected = 0;
    // Threads racing for the first call agree on the first value stored.
    return g_hp_magic.compare_exchange_strong(expected, m, std::memory_order_acq_rel) ? m : expected;
}

inline size_t hp_magic()
{
    size_t m = g_hp_magic.load(std::memory_order_acquire);
    return __builtin_expect(m != 0, 1) ? m : hp_init_magic();
}

inline size_t hp_footer(const MSpace* s) { return size_t(uintptr_t(s)) ^ s->magic; }

inline void hp_mark(MSpace* s, u32 bin) { s->map[bin >> 6] |= u64(1) << (bin & 63); s->summary |= 1u << (bin >> 6); }

inline void hp_unmark(MSpace* s, u32 bin)
{
    s->map[bin >> 6] &= ~(u64(1) << (bin & 63));
    if (!s->map[bin >> 6])
        s->summary &= ~(1u << (bin >> 6));
}

inline void hp_insert(MSpace* s, HpChunk* c, size_t size)
{
    u32 b = hp_bin(size);
    HpChunk* first = s->bins[b];
    c->fd = first;
    c->bk = nullptr;
    if (first)
        first->bk = c;
    else
        hp_mark(s, b);
    s->bins[b] = c;
}

inline void hp_unlink(MSpace* s, HpChunk* c, size_t size)
{
    if (c->bk) {
        c->bk->fd = c->fd;
    } else {
        u32 b = hp_bin(size);
        s->bins[b] = c->fd;
        if (!c->fd)
            hp_unmark(s, b);
    }
    if (c->fd)
        c->fd->bk = c->bk;
}

// The first non-empty list at or after bin, or HpBinCount.
inline u32 hp_next_bin(const MSpace* s, u32 bin)
{
    if (bin >= HpBinCount)
        return HpBinCount;
    u32 w = bin >> 6;
    u64 m = s->map[w] & (~u64(0) << (bin & 63));
    if (m)
        return (w << 6) + u32(__builtin_ctzll(m));
    u32 rest = s->summary & ~((2u << w) - 1);
    if (!rest)
        return HpBinCount;
    w = u32(__builtin_ctz(rest));
    return (w << 6) + u32(__builtin_ctzll(s->map[w]));
}

// Marks c in use with the given size and writes its footer.
inline void hp_set_used(MSpace* s, HpChunk* c, size_t size)
{
    c->head = size | (c->head & HpPrevInUse) | HpInUse;
    HpChunk* next = hp_at(c, size);
    next->prev_foot = hp_footer(s);
    next->head |= HpPrevInUse;
}

inline void hp_verify_used(const MSpace* s, const HpChunk* c)
{
    if ((c->head & (HpInUse | HpCached)) != HpInUse)
        hp_fail("block is not in use (double free or foreign pointer)", hp_mem(const_cast<HpChunk*>(c)));
    if (hp_at(c, hp_size(c))->prev_foot != hp_footer(s))
        hp_fail("bad footer (overrun, foreign pointer or wrong space)", hp_mem(const_cast<HpChunk*>(c)));
}

// ---------------------------------------------------------------------------------------------
// Free and coalescing

// Gives an in-use chunk back: merges it with free neighbours and the top, then bins it.
void hp_release(MSpace* s, HpChunk* c)
{
    size_t size = hp_size(c);
    s->free_bytes += size;
    HpChunk* next = hp_at(c, size);
    if (!(c->head & HpPrevInUse)) {
        size_t prev_size = c->prev_foot;
        HpChunk* prev = hp_at(c, 0 - prev_size);
        hp_unlink(s, prev, prev_size);
        c = prev;
        size += prev_size;
    }
    if (next == s->top) {
        size += hp_size(next);
        c->head = size | HpPrevInUse;
        s->top = c;
        return;
    }
    if (!(next->head & HpInUse)) {
        size_t next_size = hp_size(next);
        hp_unlink(s, next, next_size);
        size += next_size;
    }
    c->head = size | HpPrevInUse;
    HpChunk* after = hp_at(c, size);
    after->prev_foot = size;
    after->head &= ~HpPrevInUse;
    hp_insert(s, c, size);
}

// Cuts c (in use, size bytes) to keep bytes and gives the tail back when it makes a chunk.
inline void hp_trim_tail(MSpace* s, HpChunk* c, size_t size, size_t keep)
{
    if (size - keep < HpMinChunk)
        return;
    c->head = keep | (c->head & HpPrevInUse) | HpInUse;
    HpChunk* tail = hp_at(c, keep);
    tail->prev_foot = hp_footer(s);
    tail->head = (size - keep) | HpPrevInUse | HpInUse;
    // the footer after the tail is still in place from c
    hp_release(s, tail);
}

// Merges every cached chunk; true when there was any.
bool hp_consolidate(MSpace* s)
{
    if (!s->quick_count)
        return false;
    for (u32 i = 0; i < HpQuickLists; ++i) {
        HpChunk* c = s->quick[i];
        s->quick[i] = nullptr;
        while (c) {
            HpChunk* next = c->fd;
            c->head &= ~HpCached;
            s->free_bytes -= hp_size(c); // hp_release counts it again
            hp_release(s, c);
            c = next;
        }
    }
    s->quick_count = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Segments and the global heap's growth

void hp_add_segment(MSpace* s, u8* base, size_t size)
{
    HpSeg* seg = reinterpret_cast<HpSeg*>(base);
    seg->base = base;
    seg->size = size;
    seg->next = s->segments;
    seg->unused = 0;
    s->segments = seg;
    // The old top stays behind as an ordinary free chunk before its segment's fence.
    if (HpChunk* old = s->top) {
        size_t old_size = hp_size(old);
        HpChunk* fence = hp_at(old, old_size);
        fence->prev_foot = old_size;
        fence->head &= ~HpPrevInUse;
        hp_insert(s, old, old_size);
    }
    HpChunk* top = hp_at(base, HpSegHeader);
    size_t top_size = size - HpSegHeader - HpFence;
    top->prev_foot = 0;
    top->head = top_size | HpPrevInUse;
    HpChunk* fence = hp_at(top, top_size);
    fence->prev_foot = top_size;
    fence->head = HpInUse;
    s->top = top;
    s->free_bytes += top_size;
}

bool hp_grow(MSpace* s, size_t nb)
{
    if (!s->grows)
        return false;
    size_t need = nb + HpMinChunk + HpSegHeader + HpFence;
    const size_t step = size_t(1) << 20;
    size_t want = need < step ? step : need;
    want = (want + 65535) & ~size_t(65535);
    void* base = morecore(ptrdiff_t(want));
    if (!base)
        return false;
    hp_add_segment(s, static_cast<u8*>(base), want);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Allocation

HpChunk* hp_take_top(MSpace* s, size_t nb)
{
    HpChunk* top = s->top;
    if (!top)
        return nullptr;
    size_t top_size = hp_size(top);
    if (top_size < nb)
        return nullptr;
    size_t rest = top_size - nb;
    if (rest < HpMinChunk) {
        nb = top_size;
        s->top = nullptr;
    } else {
        HpChunk* new_top = hp_at(top, nb);
        new_top->head = rest | HpPrevInUse;
        s->top = new_top;
    }
    s->free_bytes -= nb;
    top->head = nb | (top->head & HpPrevInUse) | HpInUse;
    HpChunk* next = hp_at(top, nb);
    next->prev_foot = hp_footer(s);
    next->head |= HpPrevInUse;
    return top;
}

inline void* hp_malloc(MSpace* s, size_t n);

// Everything but the quick lists: the bins, the top, consolidation and growth.
__attribute__((noinline)) void* hp_malloc_binned(MSpace* s, size_t n, size_t nb)
{
    u32 bin = hp_bin(nb);
    HpChunk* c = nullptr;
    if (nb < 1024) {
        c = s->bins[bin];
        if (c) {
            // Exact fit: pop the head of the list.
            HpChunk* fd = c->fd;
            s->bins[bin] = fd;
            if (fd)
                fd->bk = nullptr;
            else
                hp_unmark(s, bin);
            s->free_bytes -= nb;
            hp_set_used(s, c, nb);
            return hp_mem(c);
        }
        ++bin;
    } else {
        // The list of nb's own range holds sizes on both sides of nb.
        for (HpChunk* f = s->bins[bin]; f; f = f->fd)
            if (hp_size(f) >= nb) {
                c = f;
                break;
            }
        if (!c)
            ++bin;
    }
    if (!c) {
        u32 b = hp_next_bin(s, bin);
        if (b < HpBinCount)
            c = s->bins[b];
    }
    if (c) {
        size_t size = hp_size(c);
        hp_unlink(s, c, size);
        size_t rest = size - nb;
        if (rest >= HpMinChunk) {
            HpChunk* r = hp_at(c, nb);
            r->head = rest | HpPrevInUse;
            hp_at(r, rest)->prev_foot = rest;
            hp_insert(s, r, rest);
            size = nb;
        }
        s->free_bytes -= size;
        hp_set_used(s, c, size);
        return hp_mem(c);
    }
    c = hp_take_top(s, nb);
    if (!c && hp_consolidate(s))
        return hp_malloc(s, n);
    if (!c && hp_grow(s, nb))
        c = hp_take_top(s, nb);
    return c ? hp_mem(c) : nullptr;
}

// The quick-list pop is kept small enough to inline into the heap's entry points.
inline void* hp_malloc(MSpace* s, size_t n)
{
    if (n >= HpMaxRequest)
        return nullptr;
    size_t nb = hp_request(n);
    if (nb <= HpQuickMax) {
        HpChunk*& list = s->quick[nb >> 4];
        if (HpChunk* q = list) {
            list = q->fd;
            s->quick_count--;
            q->head &= ~HpCached;
            s->free_bytes -= nb;
            return hp_mem(q);
        }
    }
    return hp_malloc_binned(s, n, nb);
}

void hp_free(MSpace* s, void* p)
{
    if (!p)
        return;
    HpChunk* c = hp_chunk(p);
    hp_verify_used(s, c);
    size_t size = hp_size(c);
    if (size <= HpQuickMax) {
        c->head |= HpCached;
        HpChunk*& list = s->quick[size >> 4];
        c->fd = list;
        list = c;
        s->quick_count++;
        s->free_bytes += size;
        return;
    }
    hp_release(s, c);
}

// ---------------------------------------------------------------------------------------------
// realloc and memalign

void* hp_realloc(MSpace* s, void* p, size_t n)
{
    if (!p)
        return hp_malloc(s, n);
    if (n >= HpMaxRequest)
        return nullptr;
    HpChunk* c = hp_chunk(p);
    hp_verify_used(s, c);
    size_t nb = hp_request(n);
    size_t size = hp_size(c);
    if (size >= nb) {
        hp_trim_tail(s, c, size, nb);
        return p;
    }
    HpChunk* next = hp_at(c, size);
    if (next == s->top) {
        size_t total = size + hp_size(next);
        if (total >= nb) {
            size_t rest = total - nb;
            size_t keep = rest < HpMinChunk ? total : nb;
            c->head = keep | (c->head & HpPrevInUse) | HpInUse;
            if (rest < HpMinChunk) {
                s->top = nullptr;
            } else {
                HpChunk* new_top = hp_at(c, keep);
                new_top->head = rest | HpPrevInUse;
                s->top = new_top;
            }
            s->free_bytes -= keep - size;
            HpChunk* after = hp_at(c, keep);
            after->prev_foot = hp_footer(s);
            after->head |= HpPrevInUse;
            return p;
        }
    } else if (!(next->head & HpInUse)) {
        size_t next_size = hp_size(next);
        if (size + next_size >= nb) {
            hp_unlink(s, next, next_size);
            s->free_bytes -= next_size;
            size += next_size;
            c->head = size | (c->head & HpPrevInUse) | HpInUse;
            HpChunk* after = hp_at(c, size);
            after->prev_foot = hp_footer(s);
            after->head |= HpPrevInUse;
            hp_trim_tail(s, c, size, nb);
            return p;
        }
    }
    void* q = hp_malloc(s, n);
    if (!q)
        return nullptr;
    std::memcpy(q, p, hp_size(c) - HeapChunkOverhead);
    hp_release(s, c);
    return q;
}

void* hp_memalign(MSpace* s, size_t alignment, size_t n)
{
    if (alignment <= HeapAlignment)
        return hp_malloc(s, n);
    if (alignment & (alignment - 1)) {
        size_t a = HeapAlignment;
        while (a < alignment)
            a <<= 1;
        alignment = a;
    }
    if (n >= HpMaxRequest || alignment >= HpMaxRequest)
        return nullptr;
    size_t nb = hp_request(n);
    u8* raw = static_cast<u8*>(hp_malloc(s, nb + alignment + HpMinChunk));
    if (!raw)
        return nullptr;
    HpChunk* c = hp_chunk(raw);
    size_t size = hp_size(c);
    if (uintptr_t(raw) & (alignment - 1)) {
        u8* aligned = reinterpret_cast<u8*>((uintptr_t(raw) + alignment - 1) & ~uintptr_t(alignment - 1));
        if (size_t(aligned - raw) < HpMinChunk)
            aligned += alignment;
        size_t lead = size_t(aligned - raw);
        HpChunk* d = hp_chunk(aligned);
        size_t d_size = size - lead;
        // The leading part becomes an in-use chunk of its own, then goes back.
        c->head = lead | (c->head & HpPrevInUse) | HpInUse;
        d->prev_foot = hp_footer(s);
        d->head = d_size | HpPrevInUse | HpInUse;
        hp_release(s, c);
        c = d;
        size = d_size;
    }
    hp_trim_tail(s, c, size, nb);
    return hp_mem(c);
}

// ---------------------------------------------------------------------------------------------
// Consistency checks

bool hp_bad(const char* what, const void* where)
{
    debug_print("heap check: %s at %p\n", what, where);
    char text[160];
    std::snprintf(text, sizeof(text), "heap check: %s at %p\n", what, where);
    sys_error_output(text);
    return false;
}

bool hp_check(const MSpace* s)
{
    size_t free_seen = 0;
    size_t binned_seen = 0;
    size_t cached_seen = 0;
    for (const HpSeg* seg = s->segments; seg; seg = seg->next) {
        const HpChunk* c = hp_at(seg->base, HpSegHeader);
        const HpChunk* fence = hp_at(seg->base, seg->size - HpFence);
        bool prev_used = true;
        while (c != fence) {
            size_t size = hp_size(c);
            if (size < HpMinChunk || (size & HpFlagMask) || hp_at(c, size) > fence)
                return hp_bad("chunk size out of range", c);
            if (bool(c->head & HpPrevInUse) != prev_used)
                return hp_bad("previous-in-use bit disagrees with the previous chunk", c);
            const HpChunk* next = hp_at(c, size);
            if (c == s->top) {
                if (next != fence)
                    return hp_bad("top is not the last chunk of its segment", c);
                free_seen += size;
                prev_used = false;
            } else if (c->head & HpInUse) {
                if (next->prev_foot != hp_footer(s))
                    return hp_bad("bad footer", c);
                if (c->head & HpCached)
                    cached_seen += size;
                prev_used = true;
            } else {
                if (!prev_used)
                    return hp_bad("two adjacent free chunks", c);
                if (next->prev_foot != size)
                    return hp_bad("free chunk's size is not repeated after it", c);
                u32 b = hp_bin(size);
                if (!(s->map[b >> 6] & (u64(1) << (b & 63))))
                    return hp_bad("free chunk in an empty list", c);
                free_seen += size;
                prev_used = false;
            }
            c = next;
        }
        if (bool(fence->head & HpPrevInUse) != prev_used && c != s->top)
            return hp_bad("fence's previous-in-use bit", fence);
    }
    for (u32 b = 0; b < HpBinCount; ++b) {
        bool marked = (s->map[b >> 6] >> (b & 63)) & 1;
        if (marked != (s->bins[b] != nullptr))
            return hp_bad("bin map disagrees with a list", &s->bins[b]);
        if (bool((s->summary >> (b >> 6)) & 1) != (s->map[b >> 6] != 0))
            return hp_bad("summary map disagrees", &s->map[b >> 6]);
        const HpChunk* prev = nullptr;
        for (const HpChunk* f = s->bins[b]; f; f = f->fd) {
            if (f->bk != prev)
                return hp_bad("broken list link", f);
            if ((f->head & HpInUse) || hp_bin(hp_size(f)) != b)
                return hp_bad("listed chunk is in use or in the wrong list", f);
            binned_seen += hp_size(f);
            prev = f;
        }
    }
    size_t quick_bytes = 0;
    u32 quick_count = 0;
    for (u32 i = 0; i < HpQuickLists; ++i)
        for (const HpChunk* q = s->quick[i]; q; q = q->fd) {
            if ((q->head & (HpInUse | HpCached)) != (HpInUse | HpCached) || hp_size(q) != size_t(i) * 16)
                return hp_bad("quick-list chunk is not cached or has the wrong size", q);
            quick_bytes += hp_size(q);
            ++quick_count;
        }
    if (quick_bytes != cached_seen || quick_count != s->quick_count)
        return hp_bad("quick lists and cached chunks disagree", s);
    size_t top_size = s->top ? hp_size(s->top) : 0;
    if (binned_seen + top_size != free_seen)
        return hp_bad("free chunks and lists disagree", s);
    if (free_seen + cached_seen != s->free_bytes)
        return hp_bad("free byte count disagrees", s);
    return true;
}

#ifdef TARNEL_HEAP_CHECKS
#define HP_CHECK(space)                                                                            \
    do {                                                                                           \
        if (!hp_check(space))                                                                      \
            std::abort();                                                                          \
    } while (0)
#else
#define HP_CHECK(space) ((void)0)
#endif

// ---------------------------------------------------------------------------------------------
// The arenas of the global heap

constexpr u32 HpArenaCount = 8;

struct alignas(64) HpArena {
    ShortLock lock;
    std::atomic<u32> threads; // live threads that allocate here
    MSpace space;             // zero until the arena's first use
};

constinit HpArena g_hp_arenas[HpArenaCount]{}; // usable before any constructor runs

// A thread's cache of small blocks of its own arena, taken and given back without a lock: up to
// HpCacheDepth blocks of each quick-list size and HpCacheBytes in all. An empty list is filled
// with up to HpCacheBatch blocks under the arena's lock (the arena's own freed blocks of that size
// first, moved over as they lie on its quick list); a full one gives half back the same way, onto
// the arena's quick list. A cached block is in use as far as its arena knows; its first word
// links the list and its second holds the cache key, so that a second free of it on the same
// thread is caught.
constexpr u32 HpCacheDepth = 255;
constexpr u32 HpCacheBatch = 32;
constexpr size_t HpCacheBytes = 256 * 1024; // at most this much held by one thread's cache
// The largest request whose chunk the cache serves (hp_request's chunk is then HpQuickMax).
constexpr size_t HpCacheRequestMax = HpQuickMax - 16;

// A footer no block has (a space's footer has its low three bits clear): the cache's while it has
// no arena or is closed.
constexpr size_t HpNoFooter = 1;

struct HpCache {
    HpArena* arena = nullptr;     // null until the thread's first allocation
    size_t footer = HpNoFooter;   // the footer of the arena's blocks
    size_t key = 0;               // the second word of a cached block
    bool closed = false;          // the thread has ended: blocks go straight to the arenas
    u8 counts[HpQuickLists] = {}; // blocks on each list; other threads read them (heap_free_bytes)
    size_t held = 0;              // chunk bytes on all lists
    HpChunk* lists[HpQuickLists] = {};
    HpCache* next = nullptr; // the list of caches (g_hp_cache_lock)
    HpCache* prev = nullptr;
};

constinit thread_local HpCache t_hp_cache{};
constinit ShortLock g_hp_cache_lock;
constinit HpCache* g_hp_caches = nullptr;

inline size_t hp_cache_key() { return hp_magic() ^ size_t(0x5CA1AB1E); }

// Moves up to k chunks from the front of list from onto the front of list to, each tagged as
// cached in its arena or not and given bk as its second word; answers how many moved.
inline u32 hp_move_chunks(HpChunk*& from, HpChunk*& to, u32 k, bool cached, HpChunk* bk)
{
    HpChunk* first = from;
    if (!first || k == 0)
        return 0;
    HpChunk* last = first;
    u32 moved = 1;
    for (;;) {
        last->head = cached ? last->head | HpCached : last->head & ~HpCached;
        last->bk = bk;
        if (moved == k || !last->fd)
            break;
        last = last->fd;
        ++moved;
    }
    from = last->fd;
    last->fd = to;
    to = first;
    return moved;
}

// Gives the first k blocks of the cache's list i back to the arena's quick list (its lock held).
void hp_cache_give(HpCache& cache, MSpace* s, u32 i, u32 k)
{
    const u32 moved = hp_move_chunks(cache.lists[i], s->quick[i], k, true, nullptr);
    const size_t bytes = size_t(moved) * i * 16;
    s->quick_count += moved;
    s->free_bytes += bytes;
    cache.counts[i] = u8(cache.counts[i] - moved);
    cache.held -= bytes;
}

// Gives every cached block back to the arena (its lock is held).
void hp_cache_drain(HpCache& cache, MSpace* s)
{
    for (u32 i = 0; i < HpQuickLists; ++i)
        hp_cache_give(cache, s, i, cache.counts[i]);
}

// Gives the cache and the arena back when the thread ends (only threads that allocated make one).
struct HpThreadExit {
    bool armed = false;
    ~HpThreadExit()
    {
        HpCache& cache = t_hp_cache;
        if (!armed || !cache.arena)
            return;
        {
            ShortLockScope guard(cache.arena->lock);
            hp_cache_drain(cache, &cache.arena->space);
        }
        {
            ShortLockScope guard(g_hp_cache_lock);
            list_unlink(g_hp_caches, cache);
        }
        cache.closed = true;
        cache.footer = HpNoFooter;
        cache.arena->threads.fetch_sub(1, std::memory_order_relaxed);
    }
};
thread_local HpThreadExit t_hp_exit;

__attribute__((noinline)) HpArena* hp_pick_arena()
{
    // Threads that start together must not all see the same arena free: the pick holds only if
    // its count did not change since it was read.
    HpArena* best;
    u32 seen;
    do {
        best = &g_hp_arenas[0];
        seen = best->threads.load(std::memory_order_relaxed);
        for (HpArena& a : g_hp_arenas) {
            const u32 n = a.threads.load(std::memory_order_relaxed);
            if (n < seen) {
                best = &a;
                seen = n;
            }
        }
    } while (!best->threads.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed));
    HpCache& cache = t_hp_cache;
    t_hp_exit.armed = true;
    {
        ShortLockScope guard(g_hp_cache_lock);
        list_push_front(g_hp_caches, cache);
    }
    cache.footer = size_t(uintptr_t(&best->space)) ^ hp_magic(); // hp_space sets this magic
    cache.key = hp_cache_key();
    cache.arena = best;
    return best;
}

inline HpArena* hp_my_arena()
{
    HpArena* a = t_hp_cache.arena;
    return __builtin_expect(a != nullptr, 1) ? a : hp_pick_arena();
}

// The arena's space, set up on first use; the arena's lock is held.
inline MSpace* hp_space(HpArena* a)
{
    MSpace* s = &a->space;
    if (__builtin_expect(s->magic == 0, 0)) {
        s->magic = hp_magic();
        s->grows = true;
    }
    return s;
}

// The arena an in-use block came from, read from its footer; a block of no arena (an mspace's,
// a foreign pointer, an overrun footer) ends the program.
inline HpArena* hp_owner(const void* p, const HpArena* mine)
{
    const HpChunk* c = hp_chunk(p);
    const size_t size = __atomic_load_n(&c->head, __ATOMIC_RELAXED) & ~HpFlagMask;
    const size_t foot = __atomic_load_n(&hp_at(c, size)->prev_foot, __ATOMIC_RELAXED);
    if (mine && foot == hp_footer(&mine->space))
        return const_cast<HpArena*>(mine);
    const uintptr_t offset = uintptr_t(foot ^ hp_magic()) - uintptr_t(&g_hp_arenas[0].space);
    const uintptr_t index = offset / sizeof(HpArena);
    if (index >= HpArenaCount || offset % sizeof(HpArena) != 0)
        hp_fail("bad footer (overrun, foreign pointer or wrong space)", p);
    return &g_hp_arenas[index];
}

// ---------------------------------------------------------------------------------------------
// morecore

constinit ShortLock g_hp_core_lock; // morecore's totals and the debug line it prints
size_t g_hp_committed = 0;
u8* g_hp_end = nullptr;

[[noreturn]] void hp_refused(const char* text)
{
    debug_print("%s", text);
    sys_error_output(text);
    core::show_message_box("Memory Manager", text, core::BoxKind::error_ok);
    __builtin_trap();
}

} // namespace

void* morecore(ptrdiff_t increment)
{
    if (increment < 0)
        return nullptr;
    ShortLockScope guard(g_hp_core_lock);
    if (increment == 0)
        return g_hp_end;
    size_t size = (size_t(increment) + 65535) & ~size_t(65535);
    char text[128];
    void* base = sys_reserve(size);
    if (!base) {
        std::snprintf(text, sizeof(text), "MORECORE: failed to reserve %i bytes\n", int(size));
        hp_refused(text);
    }
    if (!sys_commit(base, size)) {
        std::snprintf(text, sizeof(text), "MORECORE: failed to commit %i bytes at %p\n", int(size), base);
        hp_refused(text);
    }
    g_hp_committed += size;
    g_hp_end = static_cast<u8*>(base) + increment;
    debug_print("MORECORE: committed %i (total %i)\n", int(size), int(g_hp_committed));
    return base;
}

size_t morecore_total()
{
    ShortLockScope guard(g_hp_core_lock);
    return g_hp_committed;
}

namespace {

// A request the cache does not serve, under the thread's arena's lock.
__attribute__((noinline)) void* hp_malloc_locked(size_t size)
{
    HpArena* a = hp_my_arena();
    ShortLockScope guard(a->lock);
    MSpace* s = hp_space(a);
    void* p = hp_malloc(s, size);
    HP_CHECK(s);
    return p;
}

// Fills the cache's empty list of chunk size nb from the arena and hands out one block of that
// size.
__attribute__((noinline)) void* hp_cache_fill(HpCache& cache, size_t n, size_t nb)
{
    if (cache.closed)
        return hp_malloc_locked(n);
    HpArena* a = hp_my_arena();
    const u32 i = u32(nb >> 4);
    HpChunk*& list = cache.lists[i];
    u8& count = cache.counts[i];
    // Blocks for the list besides the one handed out.
    const size_t bytes_room = cache.held < HpCacheBytes ? (HpCacheBytes - cache.held) / nb : 0;
    const u32 room = bytes_room < HpCacheBatch - 1 ? u32(bytes_room) : HpCacheBatch - 1;
    ShortLockScope guard(a->lock);
    MSpace* s = hp_space(a);
    if (const u32 moved = hp_move_chunks(s->quick[i], list, room + 1, false, reinterpret_cast<HpChunk*>(cache.key))) {
        s->quick_count -= moved;
        s->free_bytes -= size_t(moved) * nb;
        HpChunk* c = list;
        list = c->fd;
        c->bk = nullptr;
        count = u8(count + moved - 1);
        cache.held += size_t(moved - 1) * nb;
        HP_CHECK(s);
        return hp_mem(c);
    }
    void* p = hp_malloc(s, n);
    if (p && hp_size(hp_chunk(p)) == nb) {
        for (u32 k = 0; k < room; ++k) {
            void* q = hp_malloc(s, n);
            if (!q)
                break;
            HpChunk* c = hp_chunk(q);
            if (hp_size(c) != nb) {
                hp_free(s, q); // a larger chunk handed out whole: not this list's
                break;
            }
            c->fd = list;
            c->bk = reinterpret_cast<HpChunk*>(cache.key);
            list = c;
            ++count;
            cache.held += nb;
        }
    }
    HP_CHECK(s);
    return p;
}

// Caches c (a block of chunk size nb of the thread's arena, checked as in use there), first
// giving the list's older blocks back to the arena down to half its depth and half the cache's
// bytes; a block that still finds no room goes back itself.
__attribute__((noinline)) void hp_cache_spill(HpCache& cache, HpChunk* c, size_t nb)
{
    HpArena* a = cache.arena;
    const u32 i = u32(nb >> 4);
    const u32 count = cache.counts[i];
    u32 give = count > HpCacheDepth / 2 ? count - HpCacheDepth / 2 : 0;
    if (cache.held + nb > HpCacheBytes / 2) {
        const size_t over = (cache.held + nb - HpCacheBytes / 2 + nb - 1) / nb;
        if (over > give)
            give = over < count ? u32(over) : count;
    }
    const bool fits = cache.held - size_t(give) * nb + nb <= HpCacheBytes;
    {
        ShortLockScope guard(a->lock);
        MSpace* s = hp_space(a);
        hp_cache_give(cache, s, i, give);
        if (!fits)
            hp_free(s, hp_mem(c));
        HP_CHECK(s);
    }
    if (!fits)
        return;
    c->fd = cache.lists[i];
    c->bk = reinterpret_cast<HpChunk*>(cache.key);
    cache.lists[i] = c;
    ++cache.counts[i];
    cache.held += nb;
}

[[noreturn]] __attribute__((noinline)) void hp_cached_twice(const void* p)
{
    hp_fail("block is not in use (double free or foreign pointer)", p);
}

// A block the thread's cache does not take, under the lock of the arena it came from.
__attribute__((noinline)) void hp_free_locked(void* ptr)
{
    HpArena* a = hp_owner(ptr, t_hp_cache.arena);
    ShortLockScope guard(a->lock);
    MSpace* s = hp_space(a);
    hp_free(s, ptr);
    HP_CHECK(s);
}

// True when c, whose second word holds the cache key, is on the cache's list of its size.
__attribute__((noinline)) bool hp_cache_holds(const HpCache& cache, const HpChunk* c, size_t nb)
{
    for (const HpChunk* q = cache.lists[nb >> 4]; q; q = q->fd)
        if (q == c)
            return true;
    return false;
}

} // namespace

void* heap_malloc(size_t size)
{
    if (__builtin_expect(size <= HpCacheRequestMax, 1)) {
        const size_t nb = hp_request(size);
        HpCache& cache = t_hp_cache;
        HpChunk*& list = cache.lists[nb >> 4];
        if (HpChunk* c = list) {
            list = c->fd;
            cache.counts[nb >> 4]--;
            cache.held -= nb;
            c->bk = nullptr;
            return hp_mem(c);
        }
        return hp_cache_fill(cache, size, nb);
    }
    return hp_malloc_locked(size);
}

void* heap_memalign(size_t alignment, size_t size)
{
    HpArena* a = hp_my_arena();
    ShortLockScope guard(a->lock);
    MSpace* s = hp_space(a);
    void* p = hp_memalign(s, alignment, size);
    HP_CHECK(s);
    return p;
}

void* heap_realloc(void* ptr, size_t size)
{
    if (!ptr)
        return heap_malloc(size);
    // The block grows or moves within its own arena.
    HpArena* a = hp_owner(ptr, t_hp_cache.arena);
    ShortLockScope guard(a->lock);
    MSpace* s = hp_space(a);
    void* p = hp_realloc(s, ptr, size);
    HP_CHECK(s);
    return p;
}

void heap_free(void* ptr)
{
    if (!ptr)
        return;
    HpCache& cache = t_hp_cache;
    HpChunk* c = hp_chunk(ptr);
    // Another thread may change the word's previous-in-use bit under the arena's lock.
    const size_t head = __atomic_load_n(&c->head, __ATOMIC_RELAXED);
    const size_t nb = head & ~HpFlagMask;
    if (__builtin_expect(nb <= HpQuickMax && (head & (HpInUse | HpCached)) == HpInUse &&
                             hp_at(c, nb)->prev_foot == cache.footer, 1)) {
        // A block of the thread's own arena: it stays in use there, on this thread's cache.
        if (__builtin_expect(reinterpret_cast<size_t>(c->bk) == cache.key, 0) && hp_cache_holds(cache, c, nb))
            hp_cached_twice(ptr);
        const u32 i = u32(nb >> 4);
        if (__builtin_expect(cache.counts[i] >= HpCacheDepth || cache.held + nb > HpCacheBytes, 0))
            return hp_cache_spill(cache, c, nb);
        c->fd = cache.lists[i];
        c->bk = reinterpret_cast<HpChunk*>(cache.key);
        cache.lists[i] = c;
        ++cache.counts[i];
        cache.held += nb;
        return;
    }
    hp_free_locked(ptr);
}

size_t heap_free_bytes()
{
    size_t total = 0;
    for (HpArena& a : g_hp_arenas) {
        ShortLockScope guard(a.lock);
        total += a.space.free_bytes;
    }
    ShortLockScope guard(g_hp_cache_lock);
    for (const HpCache* c = g_hp_caches; c; c = c->next)
        for (u32 i = 0; i < HpQuickLists; ++i)
            total += size_t(__atomic_load_n(&c->counts[i], __ATOMIC_RELAXED)) * i * 16;
    return total;
}

bool heap_check()
{
    for (HpArena& a : g_hp_arenas) {
        ShortLockScope guard(a.lock);
        if (!hp_check(&a.space))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// mspaces

MSpace* mspace_create(void* base, size_t size)
{
    const size_t magic = hp_magic();
    uintptr_t start = (uintptr_t(base) + 15) & ~uintptr_t(15);
    uintptr_t end = (uintptr_t(base) + size) & ~uintptr_t(15);
    const uintptr_t state = (sizeof(MSpace) + 15) & ~size_t(15);
    if (!base || end <= start || end - start < state + HpSegHeader + HpMinChunk + HpFence)
        return nullptr;
    MSpace* s = reinterpret_cast<MSpace*>(start);
    std::memset(static_cast<void*>(s), 0, sizeof(MSpace));
    s->magic = magic;
    s->grows = false;
    hp_add_segment(s, reinterpret_cast<u8*>(start + state), size_t(end - start - state));
    return s;
}

void mspace_destroy(MSpace* space)
{
    if (space)
        space->magic = 0; // the block belongs to its owner; any later use fails the footer test
}

void* mspace_memalign(MSpace* space, size_t alignment, size_t size)
{
    void* p = hp_memalign(space, alignment, size);
    HP_CHECK(space);
    return p;
}

void* mspace_realloc(MSpace* space, void* ptr, size_t size)
{
    void* p = hp_realloc(space, ptr, size);
    HP_CHECK(space);
    return p;
}

void mspace_free(MSpace* space, void* ptr)
{
    hp_free(space, ptr);
    HP_CHECK(space);
}

size_t mspace_free_bytes(const MSpace* space) { return space ? space->free_bytes : 0; }
bool mspace_check(const MSpace* space) { return space && hp_check(space); }

#undef HP_CHECK

#else // TARNEL_SYSTEM_HEAP

// ---------------------------------------------------------------------------------------------
// The system-heap build: every block from the C runtime; an mspace keeps its budget and the set
// of its live blocks, so that destroying it releases them as the engine heap's spaces do (their
// blocks live inside the owner's block and go with it).

struct MSpace {
    size_t free_bytes;
    void** slots;    // open-addressed set of the live blocks; null slots are empty
    size_t capacity; // a power of two, or 0 before the first block
    size_t count;
};

namespace {
size_t g_hp_committed = 0;
// What an mspace keeps of its block for itself: about the engine heap's space state, so that a
// block too small for a space in one build is too small in the other.
constexpr size_t HpSysSpaceState = 4096;
static_assert(sizeof(MSpace) <= HpSysSpaceState);

[[noreturn]] void hp_sys_fail(const char* what, const void* where)
{
    char text[160];
    std::snprintf(text, sizeof(text), "heap: %s at %p\n", what, where);
    sys_error_output(text);
    std::abort();
}

size_t hp_sys_slot(const MSpace* s, const void* p)
{
    u64 h = u64(uintptr_t(p) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (s->capacity - 1);
}

// Adds p to the set; false when the set cannot grow.
bool hp_sys_insert(MSpace* s, void* p)
{
    if ((s->count + 1) * 2 > s->capacity) {
        const size_t cap = s->capacity ? s->capacity * 2 : 64;
        void** slots = static_cast<void**>(sys_malloc(cap * sizeof(void*)));
        if (!slots)
            return false;
        std::memset(slots, 0, cap * sizeof(void*));
        void** old = s->slots;
        const size_t old_cap = s->capacity;
        s->slots = slots;
        s->capacity = cap;
        for (size_t i = 0; i < old_cap; ++i) {
            if (!old[i])
                continue;
            size_t j = hp_sys_slot(s, old[i]);
            while (slots[j])
                j = (j + 1) & (cap - 1);
            slots[j] = old[i];
        }
        sys_free(old);
    }
    size_t i = hp_sys_slot(s, p);
    while (s->slots[i])
        i = (i + 1) & (s->capacity - 1);
    s->slots[i] = p;
    ++s->count;
    return true;
}

// Takes p out of the set; a block the space does not hold ends the program.
void hp_sys_erase(MSpace* s, void* p)
{
    if (!s->capacity)
        hp_sys_fail("block of another space", p);
    const size_t mask = s->capacity - 1;
    size_t i = hp_sys_slot(s, p);
    while (s->slots[i] != p) {
        if (!s->slots[i])
            hp_sys_fail("block of another space", p);
        i = (i + 1) & mask;
    }
    // Backward-shift deletion: later members of the probe run move into the hole when their
    // home slot lies at or before it.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; s->slots[j]; j = (j + 1) & mask) {
        const size_t home = hp_sys_slot(s, s->slots[j]);
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            s->slots[hole] = s->slots[j];
            hole = j;
        }
    }
    s->slots[hole] = nullptr;
    --s->count;
}
} // namespace

void* morecore(ptrdiff_t increment)
{
    (void)increment;
    return nullptr;
}
size_t morecore_total() { return g_hp_committed; }

void* heap_malloc(size_t size) { return sys_memalign(HeapAlignment, size ? size : 1); }
void* heap_memalign(size_t alignment, size_t size)
{
    return sys_memalign(alignment > HeapAlignment ? alignment : HeapAlignment, size ? size : 1);
}
void* heap_realloc(void* ptr, size_t size)
{
    // A block made smaller stays where it is, as with the engine heap.
    if (ptr && size <= sys_usable_size(ptr))
        return ptr;
    return sys_realloc(ptr, size ? size : 1);
}
void heap_free(void* ptr) { sys_free(ptr); }
size_t heap_usable_size(const void* ptr) { return sys_usable_size(ptr); }
size_t heap_free_bytes() { return 0; }
bool heap_check() { return true; }

MSpace* mspace_create(void* base, size_t size)
{
    const uintptr_t start = (uintptr_t(base) + 15) & ~uintptr_t(15);
    if (!base || size < (start - uintptr_t(base)) + HpSysSpaceState + 64)
        return nullptr;
    MSpace* s = reinterpret_cast<MSpace*>(start);
    s->free_bytes = size - (start - uintptr_t(base)) - HpSysSpaceState;
    s->slots = nullptr;
    s->capacity = 0;
    s->count = 0;
    return s;
}

void mspace_destroy(MSpace* space)
{
    if (!space)
        return;
    for (size_t i = 0; i < space->capacity; ++i)
        sys_free(space->slots[i]);
    sys_free(space->slots);
    space->slots = nullptr;
    space->capacity = 0;
    space->count = 0;
}

void* mspace_memalign(MSpace* space, size_t alignment, size_t size)
{
    void* p = heap_memalign(alignment, size);
    if (!p)
        return nullptr;
    const size_t cost = sys_usable_size(p) + HeapChunkOverhead;
    if (cost > space->free_bytes || !hp_sys_insert(space, p)) {
        sys_free(p);
        return nullptr;
    }
    space->free_bytes -= cost;
    return p;
}

void* mspace_realloc(MSpace* space, void* ptr, size_t size)
{
    if (!ptr)
        return mspace_memalign(space, HeapAlignment, size);
    size_t old = sys_usable_size(ptr);
    if (size <= old)
        return ptr; // a block made smaller stays where it is
    void* p = sys_memalign(HeapAlignment, size);
    if (!p)
        return nullptr;
    size_t u = sys_usable_size(p);
    if ((u > old && u - old > space->free_bytes) || !hp_sys_insert(space, p)) {
        sys_free(p);
        return nullptr;
    }
    std::memcpy(p, ptr, old < u ? old : u);
    hp_sys_erase(space, ptr);
    sys_free(ptr);
    space->free_bytes = space->free_bytes + old - u;
    return p;
}

void mspace_free(MSpace* space, void* ptr)
{
    if (!ptr)
        return;
    hp_sys_erase(space, ptr);
    space->free_bytes += sys_usable_size(ptr) + HeapChunkOverhead;
    sys_free(ptr);
}

size_t mspace_free_bytes(const MSpace* space) { return space ? space->free_bytes : 0; }
bool mspace_check(const MSpace* space) { return space != nullptr; }

#endif // TARNEL_SYSTEM_HEAP

namespace {

// The blocks warm_heaps took, until settle_warm_heaps gives them back: the C runtime heap's
// first, then the global heap's one (when count is above c_count).
struct HeapWarmth {
    PageToucher* toucher;
    WarmBlock blocks[16];
    u32 count;
    u32 c_count;
};
constinit HeapWarmth g_hp_warmth{};

} // namespace

void warm_heaps(size_t c_runtime_bytes, size_t engine_bytes)
{
    HeapWarmth& w = g_hp_warmth;
    if (w.count != 0)
        return;
    // The C runtime heap first: the window's and the GL device's blocks come before the loaders'.
    w.c_count = w.count = sys_take_c_heap(c_runtime_bytes, w.blocks, 15);
#ifndef TARNEL_SYSTEM_HEAP
    // From a fresh segment of this thread's arena; freed, it stays the arena's top.
    if (engine_bytes != 0)
        if (void* block = heap_malloc(engine_bytes))
            w.blocks[w.count++] = WarmBlock{block, engine_bytes};
#else
    (void)engine_bytes;
#endif
    w.toucher = sys_touch_pages(w.blocks, w.count);
}

void settle_warm_heaps()
{
    HeapWarmth& w = g_hp_warmth;
    // What the toucher has not reached by now faults in where it is used, as it would unwarmed.
    sys_stop_touch(w.toucher);
    for (u32 i = 0; i < w.count; ++i) {
        if (i < w.c_count)
            sys_free(w.blocks[i].base);
        else
            heap_free(w.blocks[i].base);
    }
    w = HeapWarmth{};
}

void debug_print(const char* fmt, ...)
{
    // On the stack: arenas on several threads may print at once.
    char text[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    os::debugger_output(text);
}

} // namespace tarnel::mem
