#include "Core/rc/rc_Resource.h"

#include "Core/base/HString.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"

#include <cstring>

namespace tarnel::rc {

namespace {

u32 rc_res_load_u32(const u8* at)
{
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

void rc_res_store_u32(u8* at, u32 v)
{
    std::memcpy(at, &v, 4);
}

} // namespace

void RecordHeader::parse(const u8* bytes)
{
    size = rc_res_load_u32(bytes);
    class_id = rc_res_load_u32(bytes + 4);
    index = rc_res_load_u32(bytes + 8);
    data_version = bytes[12];
    compression = bytes[13];
    flags = bytes[14];
    reserved = bytes[15];
    unpacked_size = rc_res_load_u32(bytes + 16);
}

void RecordHeader::store(u8* bytes) const
{
    rc_res_store_u32(bytes, size);
    rc_res_store_u32(bytes + 4, class_id);
    rc_res_store_u32(bytes + 8, index);
    bytes[12] = data_version;
    bytes[13] = compression;
    bytes[14] = flags;
    bytes[15] = reserved;
    rc_res_store_u32(bytes + 16, unpacked_size);
}

bool read_record_header(io::InputStream* in, const char* name, u32 format_version, const char* channel,
                        RecordHeader* out)
{
    if (name == nullptr)
        name = "";
    if (in == nullptr) {
        log::error(channel, "no record stream for \"%s\", ignoring it\n", name);
        return false;
    }
    const u32 size = in->size();
    const u32 at = in->position();
    const u32 left = at < size ? size - at : 0;
    if (left < RecordHeader::Size) {
        log::error(channel, "record of \"%s\" holds %u bytes, less than its header, ignoring it\n", name, left);
        return false;
    }
    u8 bytes[RecordHeader::Size];
    in->read(RecordHeader::Size, bytes);
    RecordHeader header;
    header.parse(bytes);
    if (header.data_version != format_version) {
        log::error(channel, "version mismatch in \"%s\": need %u, got %u; package must be rebuilt\n", name,
                   format_version, u32(header.data_version));
        return false;
    }
    if (out != nullptr)
        *out = header;
    return true;
}

Resource::Resource(const char* name_text) : name(name_text) {}

Resource::~Resource()
{
    name.release();
}

void Resource::dump(u32 level)
{
    (void)level;
}

bool Resource::unload()
{
    return true;
}

bool Resource::hook_a()
{
    return true;
}

bool Resource::hook_b()
{
    return true;
}

bool Resource::on_stream_in()
{
    return true;
}

u32 Resource::memory_size(u32 kind) const
{
    switch (kind) {
    case 0: return _size_primary;
    case 1: return _size_secondary;
    case 2: return _size_primary + _size_secondary;
    default: return 0;
    }
}

bool Resource::set_loaded()
{
    _stream_state = 1;
    return true;
}

bool Resource::release_slot()
{
    const bool ok = on_stream_in();
    _stream_state = 2;
    return ok;
}

bool write_record(io::OutputStream* out, const char* class_name, u8 version, const void* payload, u32 size)
{
    if (out == nullptr)
        return false;
    RecordHeader h;
    h.size = RecordHeader::CountedSize + size;
    h.class_id = core::hash_string(class_name);
    h.data_version = version;
    h.unpacked_size = size;
    u8 head[RecordHeader::Size];
    h.store(head);
    out->write(head, sizeof(head));
    if (size != 0)
        out->write(payload, size);
    return true;
}

} // namespace tarnel::rc
