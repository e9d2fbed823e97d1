// Included by exactly one source of a benchmark program: global new and delete go to the C
// library's heap instead of the engine's "TmpMem", so that standard containers in the program
// run on the allocator they are said to run on. The engine's own containers still take the
// named allocator they are given. Core's global new and delete are weak definitions, so these
// take their place.
#pragma once
#include <cstdlib>
#include <new>

namespace bench_system_new {
inline void* try_aligned(std::size_t size, std::align_val_t a)
{
    const std::size_t align = std::size_t(a) < sizeof(void*) ? sizeof(void*) : std::size_t(a);
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded ? rounded : align);
}
inline void* take(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        std::abort();
    return p;
}
inline void* take_aligned(std::size_t size, std::align_val_t a)
{
    void* p = try_aligned(size, a);
    if (!p)
        std::abort();
    return p;
}
// Not inlined: the compiler would otherwise see free() given a block of operator new and warn.
[[gnu::noinline]] inline void give_back(void* p)
{
    std::free(p);
}
} // namespace bench_system_new

void* operator new(std::size_t n)
{
    return bench_system_new::take(n);
}
void* operator new[](std::size_t n)
{
    return bench_system_new::take(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return bench_system_new::take_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return bench_system_new::take_aligned(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return bench_system_new::try_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return bench_system_new::try_aligned(n, a);
}
void operator delete(void* p) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    bench_system_new::give_back(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    bench_system_new::give_back(p);
}
