// Music streamed from OGG Vorbis files by one worker of the core thread pool.
//
// Contract: the main thread creates streams through the device and drives them by posting
// commands (a ring of 32 records; a full ring blocks the poster until the worker takes one);
// the worker owns the decoders, sources and buffers of all streams. Each stream decodes into
// two AL buffers of 65,536 bytes that take turns in its source's queue, created at the file's
// own rate; music loops for as long as it plays. Volumes are not commands: post_volume leaves
// a pending volume that the worker applies at its next turn, so a volume refresh never waits.
// A stream is deleted by the worker on its release command (the device's
// destroy_music_stream); records for it that are still queued are dropped. The worker runs
// between start_music_streamer and stop_music_streamer. Errors log on "MusicStreamOGG" and
// "OGGStream".
#pragma once
#include "Engine/Audio/audio_MusicStream.h"

#include <atomic>

typedef struct OggVorbis_File OggVorbis_File;

namespace tarnel::audio {

class Buffer;
class Device;
class GainSource;

// The decoder of one stream over an engine input stream.
class OggStream {
public:
    static constexpr const char* Channel = "OGGStream";

    OggStream() = default;
    ~OggStream() { release(); }
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // Opens the decoder and the decode buffer of length bytes; false (released) on failure.
    bool setup(io::InputStream* in, u32 length);
    // Fills the decode buffer; false when the data ended first (the rest stays zero).
    bool decode();
    bool rewind();
    void release();

    const u8* data() const { return _buffer; }
    u32 length() const { return _length; }
    // Whether a link of the file has the format the output was set up for (stereo, the rate).
    bool same_format(int link) const;
    u32 sample_rate() const { return _rate; }
    bool at_end() const { return _end; }

private:
    u8* _buffer = nullptr;
    u32 _length = 0;
    int _bitstream = 0;
    bool _end = true;
    u32 _rate = 0;
    OggVorbis_File* _file = nullptr;
    io::InputStream* _in = nullptr;
};

class MusicStreamOGG final : public MusicStream {
public:
    static constexpr const char* Channel = "MusicStreamOGG";
    static constexpr u32 BufferBytes = 65536;

    enum Code : u32 {
        CodeOpen = 1,
        CodeClose = 2,
        CodePlay = 3,
        CodeStop = 4,
        CodePause = 5,
        CodeRestart = 6,
        CodeRelease = 7
    };
    enum State : u32 { Closed = 0, Waiting = 1, Playing = 2, Paused = 3, Resuming = 4 };

    explicit MusicStreamOGG(Device* device);
    ~MusicStreamOGG() override;

    bool is_playing() override { return _state.load() == Playing; }
    bool is_open() override { return _opened.load(); }
    bool play() override;
    void stop() override;
    bool pause() override;
    void open(io::InputStream* in) override;
    void close() override;
    void restart() override;
    bool post_volume(float value) override;

    u32 state() const { return _state.load(); }
    float applied_volume() const { return _applied_volume; }
    GainSource* source() const { return _source; }

    // Worker side.
    void run_command(u32 code, uintptr_t value);
    void turn();
    void do_stop();

private:
    void do_open(io::InputStream* in);
    void do_close();
    void do_play();
    void apply_volume(float value);
    bool create_buffers();
    void start();
    void refill();
    // Decodes the next block, wrapping to the beginning at the end of the data, into buffer.
    bool decode_into(Buffer* buffer);
    void delete_buffers();

    Device* _device;
    OggStream _decoder;
    io::InputStream* _input = nullptr;
    u32 _buffer_index = 0;
    GainSource* _source = nullptr;
    Buffer* _buffer1 = nullptr;
    Buffer* _buffer2 = nullptr;
    float _applied_volume = 0.5f;
    std::atomic<u32> _state{Closed};
    std::atomic<bool> _opened{false};
    std::atomic<bool> _volume_pending{false};
    std::atomic<float> _pending_volume{1.0f};
};

// Posts a command for a stream to the worker (main thread).
void post_music_command(MusicStreamOGG* stream, u32 code, uintptr_t value);
void start_music_streamer();
void stop_music_streamer();
bool music_streamer_running();
// Waits for a whole turn of the worker begun after the call (main thread; no wait when it does
// not run): what was posted is taken and the streams are refilled.
void sync_music_streamer();

} // namespace tarnel::audio
