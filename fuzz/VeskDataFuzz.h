// Shared by the fuzz targets of the game's own records: the text of a record, and the round trip
// every loaded record must survive.
#pragma once
#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace tarnel::fuzz {

template <class T>
void write_record(const T& record, io::MemOutputStream& out)
{
    if (!da::TypeOf<T>::get().write_text(&record, &out))
        __builtin_trap();
}

// The loaded record's text read into a second record (reset by the caller) writes the same text:
// nothing the reader accepted is lost or changed by the writer.
template <class T>
void same_after_round_trip(const T& loaded, T& back)
{
    io::MemOutputStream first;
    write_record(loaded, first);
    io::MemInputStream in(first.data(), first.size());
    if (!back.load_from_stream(&in))
        __builtin_trap();
    io::MemOutputStream second;
    write_record(back, second);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        __builtin_trap();
}

} // namespace tarnel::fuzz
