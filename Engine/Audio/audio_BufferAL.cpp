/*
 * Implements a 16-bit PCM buffer on one OpenAL buffer name, and the writer of its record. load
 * checks the record against the bytes left, reads the samples into temporary memory and only then
 * replaces the old buffer through unload, create_empty and fill. create_empty stores the format
 * and makes the name; fill uploads with that format, so it must come second. load and
 * write_buffer_payload share the format and size checks and one 36-byte layout, so change them
 * together.
 */
#include "Engine/Audio/audio_BufferAL.h"

#include "Core/base/HandleCast.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/Audio/audio_AL.h"

#include <cstring>

namespace tarnel::audio {

namespace {

constexpr const char* BufCh = BufferAL::Channel;

// The sample rate, bits and channels a buffer takes; the texts are the ones create_empty logs.
bool buffer_format_ok(u32 sample_rate, u32 bitrate, u32 channels)
{
    if (bitrate != 16) {
        log::error(BufCh, "Incompatible bitrate. Must be 16.\n");
        return false;
    }
    if (sample_rate == 0) {
        log::error(BufCh, "zero samplerate.\n");
        return false;
    }
    if (channels != 1 && channels != 2) {
        log::error(BufCh, "Incompatible channel amount.\n");
        return false;
    }
    return true;
}

// The data sizes fill takes (the zero and equality checks are fill's own).
bool buffer_size_ok(u32 length)
{
    // The range is half open: 12,288 and 4,194,303 bytes pass, 4,194,304 does not.
    if (length >= BufferMaxDataSize) {
        log::error(BufCh, "pcm wave data too large (%u > %u)\n", length, BufferMaxDataSize);
        return false;
    }
    if (length < BufferMinDataSize) {
        log::error(BufCh, "pcm wave data too small (%u < %u)\n", length, BufferMinDataSize);
        return false;
    }
    return true;
}

// memcpy puts no alignment demand on the address; the bytes are taken in the host's order, so the
// record layout relies on a little-endian host.
u32 le32(const u8* at)
{
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

u16 le16(const u8* at)
{
    u16 v;
    std::memcpy(&v, at, 2);
    return v;
}

} // namespace

Buffer* Buffer::resolve(Handle ref)
{
    return resolve_handle_as<Buffer>(ref);
}

BufferAL::~BufferAL()
{
    unload();
}

bool BufferAL::is_valid()
{
    AlCall call;
    return alIsBuffer(_al_name) == AL_TRUE;
}

bool BufferAL::generate()
{
    // A second name would overwrite and leak the first, so a buffer in use must go through unload
    // before create_empty.
    if (_generated) {
        log::error(Channel, "buffer already generated\n");
        return false;
    }
    AlCall call;
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (!call.check(Channel, "failed to create buffer:\n%s\n"))
        return false;
    if (name == 0) {
        log::error(Channel, "failed to create buffer (buffer = 0):\n");
        return false;
    }
    _al_name = name;
    _generated = true;
    _size_secondary = 0;
    _size_primary = _data_size;
    return true;
}

bool BufferAL::create_empty(u32 sample_rate, u32 bitrate, u32 channels, u32 data_size)
{
    TARNEL_ASSERT(is_valid());
    // Stored before generate, which takes _size_primary from _data_size; fill later uses the rate,
    // the channels and the size.
    _sample_rate = sample_rate;
    _bitrate = bitrate;
    _channels = channels;
    _data_size = data_size;
    if (!buffer_format_ok(sample_rate, bitrate, channels))
        return false;
    if (!generate()) {
        log::error(Channel, "failed to create buffer (construct empty)\n");
        return false;
    }
    return true;
}

bool BufferAL::fill(const void* bytes, u32 length)
{
    if (bytes == nullptr) {
        log::error(Channel, "invalid pcm_data value\n");
        return false;
    }
    if (length != _data_size) {
        log::error(Channel, "invalid data_sz value (not equal)\n");
        return false;
    }
    if (length == 0) {
        log::error(Channel, "zero data-size\n");
        return false;
    }
    if (!buffer_size_ok(length))
        return false;
    AlCall call;
    // OpenAL copies the samples, so the caller may free them once this returns.
    alBufferData(_al_name, _channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, bytes, ALsizei(length),
                 ALsizei(_sample_rate));
    return call.check(Channel, "failed to fill pcm data:\n%s\n");
}

// Without a generated name this only resets the fields, so repeated calls succeed. If the deletion
// fails, as it does while a source still uses the buffer, the name and the flag stay, so that a
// later call can try again.
bool BufferAL::unload()
{
    if (_generated) {
        AlCall call;
        if (alIsBuffer(_al_name)) {
            alDeleteBuffers(1, &_al_name);
            if (!call.check(Channel, "failed to delete buffer:\n%s\n"))
                return false;
        }
    }
    _al_name = 0;
    _generated = false;
    return true;
}

bool BufferAL::load(io::InputStream* in)
{
    const char* text = name.c_str();
    if (!rc::read_record_header(in, text, BufferRecordVersion, Channel))
        return false;
    const u32 left_after_header = in->size() - in->position();
    // The block takes 36 bytes: the type (4), the format (16) and 16 more that are read only to
    // move past them.
    if (left_after_header < 4 + 16 + 16) {
        log::error(Channel, "record of \"%s\" ends inside its format block, ignoring it\n", text);
        return false;
    }
    const u32 type = in->StreamBase::read_u32();
    u8 format[16];
    u8 unused[16];
    in->read(sizeof(format), format);
    in->read(sizeof(unused), unused);
    if (type != BufferTypePCM) {
        log::error(Channel, "record of \"%s\" holds samples of type %u, not pcm, ignoring it\n", text, type);
        return false;
    }
    // Offsets in the format: rate 0, bits 8, channels 10, data size 12; bytes 4 to 7 are ignored.
    const u32 sample_rate = le32(format);
    const u32 bits = le16(format + 8);
    const u32 channels = le16(format + 10);
    const u32 size = le32(format + 12);
    // Everything the data block depends on is checked before it is allocated.
    if (!buffer_format_ok(sample_rate, bits, channels) || !buffer_size_ok(size))
        return false;
    const u32 left = in->size() - in->position();
    if (size > left) {
        log::error(Channel, "record of \"%s\" holds %u bytes of pcm data, %u announced, ignoring it\n", text, left,
                   size);
        return false;
    }
    mem::Allocator* tmp = mem::tmp_mem();
    void* data = tmp->alloc(size);
    if (data == nullptr) {
        log::error(Channel, "no memory for the %u bytes of \"%s\"\n", size, text);
        return false;
    }
    // The old buffer is touched only after all samples have arrived, so a short read leaves it as
    // it was.
    bool ok = in->read(size, data) == size;
    if (ok) {
        // unload must come first because generate refuses a buffer that already has a name.
        ok = unload() && create_empty(sample_rate, bits, channels, size);
        if (ok)
            ok = fill(data, size);
    }
    tmp->free(data);
    return ok;
}

bool write_buffer_payload(u32 sample_rate, u32 channels, const void* pcm, u32 size, io::OutputStream* out)
{
    if (out == nullptr || pcm == nullptr || !buffer_format_ok(sample_rate, 16, channels) || !buffer_size_ok(size))
        return false;
    // For one second of 44,100 Hz stereo: 1 at byte 0, 44,100 at 4, 16 at 12, 2 at 14 and 176,400
    // at 16; the rest stays zero. These are load's format offsets plus the 4 bytes of the type.
    u8 head[4 + 16 + 16] = {};
    const u32 type = BufferTypePCM;
    const u16 bits = 16, ch = u16(channels);
    std::memcpy(head, &type, 4);
    std::memcpy(head + 4, &sample_rate, 4);
    std::memcpy(head + 12, &bits, 2);
    std::memcpy(head + 14, &ch, 2);
    std::memcpy(head + 16, &size, 4);
    return out->write(head, sizeof(head)) == sizeof(head) && out->write(pcm, size) == size;
}

} // namespace tarnel::audio
