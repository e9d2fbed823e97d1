// Shared by the parameter database tests: the data folder, text round trips and an array census.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"
#include "Vesk/tuning/vesk_Param.h"

#include <memory>
#include <string>

namespace tarnel::test {

inline std::string vesk_data(const char* name)
{
    return std::string(TARNEL_SOURCE_DIR "/tests/Vesk/data/") + name;
}

// The text block that save_as_text writes for instance.
template <class T>
std::string vesk_text_of(const T& instance)
{
    io::MemOutputStream out;
    da::TypeOf<T>::get().write_text(&instance, &out);
    return out.size() ? std::string(reinterpret_cast<const char*>(out.data()), out.size()) : std::string();
}

// Loads instance from a text holding its block.
template <class T>
bool vesk_load_text(T& instance, const std::string& text)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    return instance.load_from_stream(&in);
}

inline std::unique_ptr<vesk::Param> defaulted_param()
{
    auto p = std::make_unique<vesk::Param>();
    p->set_defaults();
    return p;
}

// Elements in use of every array below instance, at every depth.
inline u32 elements_in_use(const da::Type& type, const void* instance)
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

} // namespace tarnel::test
