// Global new and delete: every form goes to "TmpMem". In a file of their own so that a program
// that brings its own global new and delete (a benchmark that measures the C library's heap
// beside the engine's) links without this one.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_System.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Ends the program where the standard operators would throw std::bad_alloc. The text is built on
// the stack, so reporting needs no block from the heap that has just refused one. At most 57
// characters are written (29 before a size of up to 20 digits, 8 after), so 96 hold it.
[[noreturn]] void mem_out_of_memory(size_t size)
{
    char text[96];
    std::snprintf(text, sizeof(text), "operator new: out of memory (%zu bytes)\n", size);
    tarnel::mem::sys_error_output(text);
    std::abort();
}

// Shared by the throwing forms, whose callers don't test for null: a failed request stops here,
// with no call to a new-handler and no retry.
void* mem_new(size_t size)
{
    void* p = tarnel::mem::engine_alloc(size);
    if (!p)
        mem_out_of_memory(size);
    return p;
}

// Reached for types aligned beyond the default for new: an alignas(64) struct of 64 bytes arrives
// as size 64, alignment 64.
void* mem_new_aligned(size_t size, std::align_val_t alignment)
{
    void* p = tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(alignment));
    if (!p)
        mem_out_of_memory(size);
    return p;
}

} // namespace

void* operator new(size_t size) { return mem_new(size); }
void* operator new[](size_t size) { return mem_new(size); }
// Skips mem_new, which would abort: null goes back to the caller, and the new expression then runs
// no constructor.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return tarnel::mem::engine_alloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return tarnel::mem::engine_alloc(size); }
void* operator new(size_t size, std::align_val_t a) { return mem_new_aligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return mem_new_aligned(size, a); }
// Likewise leaves out mem_new_aligned, so that a refusal reaches the caller as null.
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return tarnel::mem::tmp_mem()->alloc_aligned(size, size_t(a));
}

// Null is passed on unchecked, so engine_free has to accept it: deleting null is legal.
void operator delete(void* p) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p) noexcept { tarnel::mem::engine_free(p); }
// A new expression calls this form itself when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tarnel::mem::engine_free(p); }
// The size is dropped; the block is released by its address alone.
void operator delete(void* p, size_t) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p, size_t) noexcept { tarnel::mem::engine_free(p); }
// Aligned blocks take the same path as plain ones, so engine_free must accept whatever
// alloc_aligned of tmp_mem returns.
void operator delete(void* p, std::align_val_t) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { tarnel::mem::engine_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { tarnel::mem::engine_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { tarnel::mem::engine_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { tarnel::mem::engine_free(p); }
