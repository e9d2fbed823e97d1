// The sound the game makes, rendered by the game's own clock into a wave file: the audio device
// opened on OpenAL Soft's loopback output, and after each frame as many sample frames rendered as
// the frame's milliseconds hold. What is written follows the game's time, not the machine's, so a
// listener (a test) hears the same sound whatever the load.
//
// Contract: open makes the file (through the link-refusing writer) with a 16-bit stereo PCM header
// whose sizes are patched at close; render(device, ms) adds ms of sound to the time written and
// renders what is due in blocks of at most BlockFrames sample frames, waiting before each block for
// the music streamer to take its commands and refill its streams (so music never runs dry in the
// capture); the data written so far is on disk after each render, its header's sizes are those of
// an empty file until close. An error of the file is said once on "AudioSystem" and ends the
// capture. Main thread.
#pragma once
#include "Core/base/Types.h"
#include "Engine/Audio/audio_AL.h"

#include <cstdio>

namespace tarnel::audio {

class OutputCapture {
public:
    // About 93 ms at 44.1 kHz: well inside the music stream's queue of two buffers.
    static constexpr u32 BlockFrames = 4096;

    OutputCapture() = default;
    ~OutputCapture() { close(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // The loopback opener's parts: the default device only (named devices are not opened), and
    // the context attributes of the format render writes.
    static ALCdevice* open_loopback(const char* name);
    static const ALCint* loopback_attributes();

    bool open(const char* path, u32 sample_rate);
    bool is_open() const { return _file != nullptr; }
    void render(ALCdevice* device, float milliseconds);
    void close();

    // Sample frames written so far.
    u64 frames_written() const { return _frames; }

private:
    void fail(const char* what);

    std::FILE* _file = nullptr;
    u32 _rate = 0;
    double _due = 0.0; // sample frames the frames' time has asked for, written or not
    u64 _frames = 0;
    i16 _block[BlockFrames * 2] = {};
};

} // namespace tarnel::audio
