// The test scene heard through OpenAL Soft's wave-file output: the real executable runs its
// smoke test with the wave writer as its only output, and the file it leaves holds the humming
// machine (220 Hz, spawned from its prototype to the right of the camera) and the streamed music
// (notes from 523 Hz up, on both channels alike).
#include "Core/base/Types.h"
#include "_MainPC/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TARNEL_GAME_EXE
#error "the build names the game executable"
#endif

namespace tarnel::test {
namespace sound_output_test {

struct Heard {
    int exit_code = -1;
    std::string log;
    std::string output;
    std::string wav; // the bytes of the wave writer's file
};

// Runs the smoke test in a fresh folder with OpenAL Soft writing 44.1 kHz 16-bit stereo to a file.
Heard run_with_wave_output()
{
    char pattern[] = "/tmp/sound_output_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::ofstream(dir / "alsoft.conf") << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                                          "hrtf = false\n[wave]\nfile = "
                                       << (dir / "out.wav").string() << "\n";
    Heard heard;
    heard.exit_code = tarnel::test::run_smoketest_in(
        dir, TARNEL_GAME_EXE, "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + (dir / "alsoft.conf").string() + "'");
    heard.output = read_text(dir / "out.txt");
    heard.wav = read_text(dir / "out.wav");
    heard.log = tarnel::test::game_logs(dir);
    std::filesystem::remove_all(dir);
    return heard;
}

u32 le(const std::string& b, size_t at, u32 bytes)
{
    u32 v = 0;
    for (u32 i = 0; i < bytes; ++i)
        v |= u32(u8(b[at + i])) << (8 * i);
    return v;
}

struct Stereo {
    std::vector<float> left, right;
    u32 rate = 0;
};

// The 16-bit stereo samples of the file's data chunk (to the end of the file when the writer
// did not get to finish the chunk's size); empty channels for anything else.
Stereo decode_wav(const std::string& b)
{
    Stereo out;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return out;
    u32 channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        size_t size = le(b, at + 4, 4);
        if (id == "fmt " && at + 24 <= b.size()) {
            channels = le(b, at + 10, 2);
            out.rate = le(b, at + 12, 4);
            bits = le(b, at + 22, 2);
        }
        if (id == "data") {
            if (channels != 2 || bits != 16)
                return Stereo{};
            size = std::min(size, b.size() - at - 8);
            if (size == 0)
                size = b.size() - at - 8;
            for (size_t i = at + 8; i + 4 <= at + 8 + size; i += 4) {
                out.left.push_back(float(i16(le(b, i, 2))) / 32768.0f);
                out.right.push_back(float(i16(le(b, i + 2, 2))) / 32768.0f);
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The mean power at a frequency, over blocks of 2,048 samples (Goertzel's filter per block).
double power_at(const std::vector<float>& x, double hz, u32 rate)
{
    constexpr size_t Block = 2048;
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double sum = 0.0;
    size_t blocks = 0;
    for (size_t from = 0; from + Block <= x.size(); from += Block, ++blocks) {
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < from + Block; ++i) {
            const double s = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        sum += (s1 * s1 + s2 * s2 - k * s1 * s2) / double(Block * Block);
    }
    return blocks > 0 ? sum / double(blocks) : 0.0;
}

} // namespace sound_output_test

using namespace sound_output_test;

TEST(SoundOutput, the_machine_sounds_on_its_side_and_the_music_on_both)
{
    const Heard heard = run_with_wave_output();
    ASSERT_EQ(heard.exit_code, 0) << heard.output;
    ASSERT_NE(heard.log.find("SMOKETEST passed, exiting"), std::string::npos) << heard.log;
    // With an output to open, not even the audio channels warn.
    EXPECT_EQ(log_problems(heard.log, true), "") << heard.log;

    const Stereo s = decode_wav(heard.wav);
    ASSERT_EQ(s.rate, 44100u) << heard.wav.size() << " bytes of output";
    ASSERT_GT(s.left.size(), 44100u / 2) << "less than half a second of output";

    const double hum_left = power_at(s.left, 220.0, s.rate), hum_right = power_at(s.right, 220.0, s.rate);
    EXPECT_GT(hum_right, 1e-4) << "the machine is silent";
    EXPECT_GT(hum_right, 4.0 * hum_left) << "the machine stands to the right of the camera";

    // The four notes of the music; a stereo stream is not placed, so both channels carry it alike.
    for (double hz : {523.25, 659.26, 783.99}) {
        const double l = power_at(s.left, hz, s.rate), r = power_at(s.right, hz, s.rate);
        EXPECT_GT(l, 1e-4) << hz << " Hz: the music is silent";
        EXPECT_NEAR(l / std::max(r, 1e-12), 1.0, 0.2) << hz << " Hz";
    }
}

} // namespace tarnel::test
