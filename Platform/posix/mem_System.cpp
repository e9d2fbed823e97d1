// POSIX forms of the memory system's operating-system calls.
#include "Core/mem/mem_System.h"

#include <atomic>
#include <new>

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace tarnel::mem {

namespace {

// A frame's scratch memory is allocated and freed anew every frame; glibc's defaults hand the
// freed top of the heap back to the system each time and serve large blocks by mmap, so every
// frame pays for fresh pages again. The process keeps what it freed for reuse instead: up to
// 512 MB of free top before trimming, blocks below 32 MB from the heap, the heap grown 64 MB at
// a time. (Under a sanitizer the call is answered by its own allocator and changes nothing.)
struct KeepFreedMemory {
    KeepFreedMemory()
    {
        ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TOP_PAD, 64 << 20);
    }
};
const KeepFreedMemory g_keep_freed_memory;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

// Pieces of the C runtime heap below the mmap threshold above.
constexpr size_t kTakePiece = size_t(16) << 20;

} // namespace

constexpr u32 kMaxTouchedBlocks = 32;

struct PageToucher {
    pthread_t thread;
    WarmBlock blocks[kMaxTouchedBlocks];
    u32 count;
    std::atomic<bool> stop;
};

namespace {

void* touch_pages_thread(void* arg)
{
    pthread_setname_np(pthread_self(), "HeapWarm");
    // Below the threads that start the game: the warming only takes what they leave of the
    // cores, and it ends where it stands when the start-up has no more use for it.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    PageToucher* toucher = static_cast<PageToucher*>(arg);
    const size_t page = sys_page_size();
    u32 pages = 0;
    for (u32 i = 0; i < toucher->count; ++i) {
        volatile char* p = static_cast<char*>(toucher->blocks[i].base);
        for (size_t at = 0; at < toucher->blocks[i].size; at += page) {
            if (pages++ % 64 == 0 && toucher->stop.load(std::memory_order_relaxed))
                return nullptr;
            p[at] = 0;
        }
    }
    return nullptr;
}

} // namespace

PageToucher* sys_touch_pages(const WarmBlock* blocks, u32 count)
{
    if (blocks == nullptr || count == 0)
        return nullptr;
    auto* toucher = static_cast<PageToucher*>(::malloc(sizeof(PageToucher)));
    if (toucher == nullptr)
        return nullptr;
    toucher->count = 0;
    new (&toucher->stop) std::atomic<bool>(false);
    for (u32 i = 0; i < count && toucher->count < kMaxTouchedBlocks; ++i)
        toucher->blocks[toucher->count++] = blocks[i];
    if (pthread_create(&toucher->thread, nullptr, touch_pages_thread, toucher) != 0) {
        ::free(toucher);
        return nullptr;
    }
    return toucher;
}

void sys_join_touch(PageToucher* toucher)
{
    if (toucher == nullptr)
        return;
    pthread_join(toucher->thread, nullptr);
    ::free(toucher);
}

void sys_stop_touch(PageToucher* toucher)
{
    if (toucher == nullptr)
        return;
    toucher->stop.store(true, std::memory_order_relaxed);
    sys_join_touch(toucher);
}

u32 sys_take_c_heap(size_t bytes, WarmBlock* out, u32 max)
{
    if (kSanitizedHeap || out == nullptr)
        return 0;
    u32 count = 0;
    for (size_t taken = 0; taken < bytes && count < max; taken += kTakePiece) {
        void* block = ::malloc(kTakePiece);
        if (block == nullptr)
            break;
        out[count++] = WarmBlock{block, kTakePiece};
    }
    return count;
}

void* sys_malloc(size_t size)
{
    return ::malloc(size);
}

void* sys_memalign(size_t alignment, size_t size)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* sys_realloc(void* ptr, size_t size)
{
    return ::realloc(ptr, size);
}
void sys_free(void* ptr)
{
    ::free(ptr);
}
size_t sys_usable_size(const void* ptr)
{
    return ptr ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}

void* sys_reserve(size_t size)
{
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool sys_commit(void* base, size_t size)
{
    if (mprotect(base, size, PROT_READ | PROT_WRITE) != 0)
        return false;
    // The engine heap's segments ask for large pages: a frame's walks over nodes, packets and
    // per-draw values touch blocks on a great many small pages, and each page the translation
    // cache misses costs a walk of the page tables before the read. Only a hint: where the
    // system has none to give (or large pages are off), small pages serve as before.
    madvise(base, size, MADV_HUGEPAGE);
    return true;
}

size_t sys_page_size()
{
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? size_t(n) : 4096;
}

// Linux reserves at page granularity; the heap still asks for 64 KB units.
size_t sys_granularity()
{
    return sys_page_size();
}

void sys_futex_wait(std::atomic<u32>* word, u32 expected, u32 timeout_us)
{
    timespec ts;
    timespec* limit = nullptr;
    if (timeout_us) {
        ts.tv_sec = time_t(timeout_us / 1000000);
        ts.tv_nsec = long(timeout_us % 1000000) * 1000;
        limit = &ts;
    }
    // EAGAIN (the word had changed), EINTR and ETIMEDOUT all just send the caller back to look.
    syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void sys_futex_wake(std::atomic<u32>* word, u32 count)
{
    syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

namespace {
// 0: not asked yet, 1: registered for the expedited process barrier, -1: none available.
constinit std::atomic<int> g_mem_barrier_state{0};

int process_barrier_state()
{
    int state = g_mem_barrier_state.load(std::memory_order_acquire);
    if (state == 0) {
        // Registering twice is harmless, so racing first callers need no lock.
        state = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 ? 1 : -1;
        g_mem_barrier_state.store(state, std::memory_order_release);
    }
    return state;
}
} // namespace

bool sys_process_barrier()
{
    return process_barrier_state() > 0 && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

bool sys_has_process_barrier()
{
    return process_barrier_state() > 0;
}

void sys_error_output(const char* text)
{
    if (!text)
        return;
    ssize_t r = write(2, text, strlen(text));
    (void)r;
}

u64 sys_time_seconds()
{
    return u64(time(nullptr));
}

} // namespace tarnel::mem
