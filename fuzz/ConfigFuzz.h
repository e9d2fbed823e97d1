// Shared by the fuzz targets of the configuration readers: one reader over the input bytes.
#pragma once
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "fuzz/FuzzSupport.h"

namespace tarnel::fuzz {

template <class Reader>
void read_config(const uint8_t* data, size_t size)
{
    quiet();
    io::MemInputStream in(data, u32(size));
    da::Tree tree;
    da::ErrorText error;
    Reader reader(&error);
    reader.parse(&in, "fuzz", tree);
}

} // namespace tarnel::fuzz
