// POSIX forms of the memory system's operating-system calls and of the allocator lock.
#include "Core/mem_Allocator.h"
#include "Core/mem_System.h"

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <time.h>
#include <unistd.h>

namespace tarnel::mem {

namespace {
// Statically initialised, so the lock exists before any constructor runs and never needs
// creating or destroying; recursive, because entry points re-enter each other.
pthread_mutex_t g_mem_allocator_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
} // namespace

bool lock_allocators()
{
    // Only the one thread runs, and it creates no thread inside an allocator call, so there is
    // nothing to exclude (the C library's own malloc makes the same choice).
    if (__libc_single_threaded)
        return false;
    pthread_mutex_lock(&g_mem_allocator_lock);
    return true;
}

void unlock_allocators(bool locked)
{
    if (locked)
        pthread_mutex_unlock(&g_mem_allocator_lock);
}

void* sys_malloc(size_t size) { return ::malloc(size); }

void* sys_memalign(size_t alignment, size_t size)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* sys_realloc(void* ptr, size_t size) { return ::realloc(ptr, size); }
void sys_free(void* ptr) { ::free(ptr); }
size_t sys_usable_size(const void* ptr) { return ptr ? malloc_usable_size(const_cast<void*>(ptr)) : 0; }

void* sys_reserve(size_t size)
{
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool sys_commit(void* base, size_t size) { return mprotect(base, size, PROT_READ | PROT_WRITE) == 0; }

size_t sys_page_size()
{
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? size_t(n) : 4096;
}

// Linux reserves at page granularity; the heap still asks for 64 KB units.
size_t sys_granularity() { return sys_page_size(); }

void sys_error_output(const char* text)
{
    if (!text)
        return;
    ssize_t r = write(2, text, strlen(text));
    (void)r;
}

u64 sys_time_seconds() { return u64(time(nullptr)); }

} // namespace tarnel::mem
