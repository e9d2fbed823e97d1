/*
 * Converts elapsed game milliseconds into sample frames owed, pulls them from the loopback device
 * and appends them to a WAV file. The file handle is also the open state: open sets it, close and
 * fail clear it, and render does nothing without it. The header goes out first with a data size of
 * zero, and close rewrites it from the frame count that render has kept.
 */
#include "Engine/Audio/audio_OutputCapture.h"

#include "Core/base/OsServices.h"
#include "Core/log/Log.h"
#include "Engine/Audio/audio_AL.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"

#include <algorithm>
#include <cerrno>

namespace tarnel::audio {

namespace {

constexpr const char* Channel = "AudioSystem";
constexpr u32 Channels = 2;
constexpr u32 FrameBytes = Channels * 2;

// Shifts out the low byte first, so the result is the same on a host of either byte order: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00.
void put_le(u8* at, u32 value, u32 bytes)
{
    for (u32 i = 0; i < bytes; ++i)
        at[i] = u8(value >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM file holding data_bytes of samples.
void wave_header(u8 (&h)[44], u32 rate, u32 data_bytes)
{
    static const char* const tags[] = {"RIFF", "WAVE", "fmt ", "data"};
    static const u32 at[] = {0, 8, 12, 36};
    for (u32 i = 0; i < 4; ++i)
        for (u32 c = 0; c < 4; ++c)
            h[at[i] + c] = u8(tags[i][c]);
    // The RIFF size leaves out its own tag and size word, 8 of the 44 header bytes: 176,400 bytes
    // of samples give 176,436.
    put_le(h + 4, 36 + data_bytes, 4);
    put_le(h + 16, 16, 4); // format chunk size
    put_le(h + 20, 1, 2);  // PCM
    put_le(h + 22, Channels, 2);
    put_le(h + 24, rate, 4);
    put_le(h + 28, rate * FrameBytes, 4);
    put_le(h + 32, FrameBytes, 2); // block
    put_le(h + 34, 16, 2);         // bits
    put_le(h + 40, data_bytes, 4);
}

} // namespace

ALCdevice* OutputCapture::open_loopback(const char* name)
{
    return name == nullptr ? alcLoopbackOpenDeviceSOFT(nullptr) : nullptr;
}

const ALCint* OutputCapture::loopback_attributes()
{
    // Stereo shorts must agree with FrameBytes and the i16 block that render passes to the mixer.
    static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                        0};
    return attributes;
}

bool OutputCapture::open(const char* path, u32 sample_rate)
{
    // Completes a capture still running before its handle is overwritten.
    close();
    _file = os::open_private_file(path);
    if (_file == nullptr) {
        char text[160];
        os::errno_text(errno, text, sizeof(text));
        log::error(Channel, "cannot write the sound capture \"%s\": %s\n", path, text);
        return false;
    }
    _rate = sample_rate;
    _due = 0.0;
    _frames = 0;
    u8 header[44];
    wave_header(header, _rate, 0);
    if (std::fwrite(header, sizeof(header), 1, _file) != 1 || std::fflush(_file) != 0) {
        fail("its header");
        return false;
    }
    log::note(Channel, "sound captured at %u Hz into \"%s\"\n", _rate, path);
    return true;
}

void OutputCapture::render(ALCdevice* device, float milliseconds)
{
    // Written as a negated comparison so that NaN is turned away too.
    if (_file == nullptr || device == nullptr || !(milliseconds > 0.0f))
        return;
    // The fraction carries over: at 44,100 Hz two calls of 16 ms bring 705.6 and then 1411.2, so
    // they write 705 and 706 frames.
    _due += double(milliseconds) * double(_rate) / 1000.0;
    // A data chunk holds less than 4 GB: the capture ends before it would pass that.
    const u64 limit = (0xFFFFFFFFull - 36) / FrameBytes;
    while (_frames < u64(_due) && _file != nullptr) {
        const u32 count = u32(std::min<u64>(BlockFrames, u64(_due) - _frames));
        if (_frames + count > limit) {
            fail("its size limit");
            return;
        }
        sync_music_streamer();
        alcRenderSamplesSOFT(device, _block, ALCsizei(count));
        if (std::fwrite(_block, FrameBytes, count, _file) != count) {
            fail("its samples");
            return;
        }
        _frames += count;
    }
    if (_file != nullptr && std::fflush(_file) != 0)
        fail("its samples");
}

void OutputCapture::close()
{
    if (_file == nullptr)
        return;
    u8 header[44];
    // The product fits 32 bits because render stops at its frame limit.
    wave_header(header, _rate, u32(_frames * FrameBytes));
    const bool ok = std::fseek(_file, 0, SEEK_SET) == 0 && std::fwrite(header, sizeof(header), 1, _file) == 1;
    // Closing flushes what is still buffered, so its result counts, and it runs even when the
    // header rewrite failed.
    const bool closed = std::fclose(_file) == 0;
    _file = nullptr;
    if (!ok || !closed)
        log::error(Channel, "the sound capture's header could not be completed\n");
}

// Needs an open file. Clearing the handle makes later render and close calls return at once, so
// the error is logged once.
void OutputCapture::fail(const char* what)
{
    log::error(Channel, "the sound capture could not write %s; the capture ends\n", what);
    std::fclose(_file);
    _file = nullptr;
}

} // namespace tarnel::audio
