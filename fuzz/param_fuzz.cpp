// Fuzz target: the game's tuning database in configuration text (any format the front detects),
// read over its defaults, then written by the text writer and read back over the defaults again:
// the arrays at every depth must hold as many elements, and the names the game looks things up by
// must survive. Seeds: the tuning database tests' files.
#include "Core/base/ShortName.h"
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Vesk/tuning/vesk_Param.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using namespace tarnel;

u32 elements_in_use(const da::Type& type, const void* instance)
{
    u32 n = 0;
    for (u32 i = 0; i < type.member_count(); ++i) {
        const da::Member* m = type.member(i);
        if (m->_kind == da::kindStruct) {
            n += elements_in_use(m->_accessor->type(), m->_accessor->address(instance));
        } else if (m->_kind == da::kindArray) {
            const u32 count = m->_array->count(instance);
            n += count;
            for (u32 e = 0; e < count; ++e)
                n += elements_in_use(m->_array->type(), m->_array->element(instance, e));
        }
    }
    return n;
}

std::unique_ptr<vesk::Param> defaulted()
{
    auto p = std::make_unique<vesk::Param>();
    p->set_defaults();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    fuzz::quiet();
    auto first = defaulted();
    io::MemInputStream in(data, u32(size));
    if (!first->load_from_stream(&in))
        return 0;
    io::MemOutputStream out;
    if (!da::TypeOf<vesk::Param>::get().write_text(first.get(), &out))
        return 0;
    auto back = defaulted();
    io::MemInputStream again(out.data(), u32(out.size()));
    if (!back->load_from_stream(&again))
        __builtin_trap();
    const da::Type& type = da::TypeOf<vesk::Param>::get();
    if (elements_in_use(type, first.get()) != elements_in_use(type, back.get()))
        __builtin_trap();
    const auto& a = first->ui.notification.pickup_style;
    const auto& b = back->ui.notification.pickup_style;
    for (u32 i = 0; i < a.count(); ++i)
        if (std::strcmp(a[i].uid.c_str(), b[i].uid.c_str()) != 0)
            __builtin_trap();
    return 0;
}
