// Shared by the physics resource classes: the registration of a class's pool with the resource
// cache, the record framing of their writers and the reading of counted arrays.
//
// Contract: ResourceClass<T> is the cache's (rc_ResourceClass.h). write_record frames a payload
// with the 20-byte record header of T's class. read_counted reads a u32 count and count * size
// bytes behind it only when the stream still holds them (the product in 64 bits); else it logs
// and answers false without allocating. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Stream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourceClass.h"

namespace tarnel::phys {

using rc::ResourceClass;

inline u64 stream_bytes_left(const io::InputStream* in)
{
    return in->size() > in->position() ? u64(in->size() - in->position()) : 0;
}

using rc::write_record;

// A count and its elements of elem_size bytes into out (resized to count * elem_size / sizeof(E)
// elements); false, logged on channel with the resource name and what, when they do not fit.
template <class E>
bool read_counted(io::InputStream* in, u32 elem_size, Array<E>& out, u32* count, const char* channel, const char* name,
                  const char* what);

bool read_counted_bytes(io::InputStream* in, u32 elem_size, void* (*reserve)(void*, u64), void* target, u32* count,
                        const char* channel, const char* name, const char* what);

template <class E>
bool read_counted(io::InputStream* in, u32 elem_size, Array<E>& out, u32* count, const char* channel, const char* name,
                  const char* what)
{
    auto reserve = [](void* array, u64 bytes) -> void* {
        Array<E>& a = *static_cast<Array<E>*>(array);
        if (!a.resize(u32(bytes / sizeof(E))))
            return nullptr;
        return a.data();
    };
    return read_counted_bytes(in, elem_size, reserve, &out, count, channel, name, what);
}

} // namespace tarnel::phys
