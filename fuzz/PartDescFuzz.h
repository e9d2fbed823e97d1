// Shared by the part-description fuzz targets: a description made as its part class makes it, and
// the round trip each target runs (read the input over the defaults, write it with the text
// writer, read that back: what the part uses must survive).
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace tarnel::fuzz {

// A description as the part class makes it: zeroed, constructed, reset; on the heap, since some
// descriptions are too large for a fuzzer's stack (desc is null when memory runs out).
template <class D>
struct MadeDesc {
    D* desc = nullptr;
    MadeDesc()
    {
        void* storage = ::operator new(sizeof(D), std::align_val_t(alignof(D)), std::nothrow);
        if (!storage)
            return;
        std::memset(storage, 0, sizeof(D));
        desc = new (storage) D();
        desc->set_defaults();
    }
    ~MadeDesc()
    {
        if (!desc)
            return;
        desc->~D();
        ::operator delete(static_cast<void*>(desc), std::align_val_t(alignof(D)));
    }
    MadeDesc(const MadeDesc&) = delete;
    MadeDesc& operator=(const MadeDesc&) = delete;
};

// Names compare by their kept text: a cut name keeps the id of the longer text it came from, which
// the written text cannot carry.
inline bool same_text(const ShortName& a, const ShortName& b)
{
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

// Traps when the text written of what was read reads back as something that same() tells apart.
template <class D, class Same>
void desc_round_trip(const uint8_t* data, size_t size, Same same)
{
    MadeDesc<D> first;
    if (!first.desc)
        return;
    io::MemInputStream in(data, u32(size));
    if (!first.desc->load_from_stream(&in))
        return;
    io::MemOutputStream out;
    if (!da::TypeOf<D>::get().write_text(first.desc, &out))
        return;
    MadeDesc<D> back;
    if (!back.desc)
        return;
    io::MemInputStream again(out.data(), u32(out.size()));
    if (!back.desc->load_from_stream(&again) || !same(*first.desc, *back.desc))
        __builtin_trap();
}

} // namespace tarnel::fuzz
