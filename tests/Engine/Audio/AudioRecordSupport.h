// Record streams for the audio readers: a header of a given version in front of a payload.
#pragma once
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"

#include <vector>

namespace tarnel::test {

inline std::vector<u8> audio_record(u8 version, const std::vector<u8>& payload)
{
    rc::RecordHeader header;
    header.size = rc::RecordHeader::CountedSize + u32(payload.size());
    header.data_version = version;
    header.unpacked_size = u32(payload.size());
    std::vector<u8> bytes(rc::RecordHeader::Size);
    header.store(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline std::vector<u8> bytes_of(const io::MemOutputStream& out)
{
    return std::vector<u8>(out.data(), out.data() + out.size());
}

} // namespace tarnel::test
