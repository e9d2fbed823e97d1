// Sounds as text end to end: tonegen renders a description to WAV, pkg turns the WAV (or the
// description itself) into an "AudioBuffer" record, the cache loads the package into buffers of a loopback device, and the
// samples it plays are measured.
#include "Core/io/io_MemStream.h"
#include "support/TempDir.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "Engine/Audio/AudioTestSupport.h"
#include "tools/WavFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#ifndef TARNEL_TONEGEN_EXE
#error "the build names the tonegen executable"
#endif

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// Runs the sound tools as separate processes in a temporary folder and checks what they leave
// behind. Each test writes its text inputs with write(), then calls run() for one tool after
// another, so that a later tool reads the file an earlier one made. What is measured depends on
// the test: samples rendered from a loaded package, samples of the WAV, decoded blocks of an Ogg
// stream, or the exit code and message of a refusal. The runs of a test share out.txt, so each one
// replaces the text of the one before.
class SoundsFromText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops here without a folder: with an empty dir the tests would write their files
        // relative to the current directory.
        ASSERT_FALSE(temp.path.empty());
        dir = temp.path;
        open_recorded_log();
    }

    void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Runs a tool in dir; its exit code, and what it printed.
    int run(const char* exe, const std::string& args, std::string* printed)
    {
        // The quotes keep a folder or tool path with spaces in one piece, while args stays
        // unquoted so that the shell splits it into words. Input comes from /dev/null, so a tool
        // that reads it gets end of file instead of waiting.
        const std::string command =
            "cd '" + dir.string() + "' && '" + exe + "' " + args + " > out.txt 2>&1 < /dev/null";
        const int status = std::system(command.c_str());
        std::stringstream s;
        s << std::ifstream(dir / "out.txt").rdbuf();
        *printed = s.str();
        // The status is that of the shell, which passes on the tool's exit code. Anything but a
        // normal exit, a failure of system() included, becomes -1, which matches no code the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir temp{"tarnel-tonegen"};
    fs::path dir;
};

// Frequency of a signal from its rising zero crossings.
double frequency(const std::vector<float>& s, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (first < 0)
                first = int(i);
            last = int(i);
            ++crossings;
        }
    // n crossings span n - 1 periods: crossings at samples 100, 200 and 300 at 44100 Hz give 2 *
    // 44100 / 200 = 441 Hz. With fewer than two there is no period to measure, and the answer is
    // 0.
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

TEST_F(SoundsFromText, a_described_tone_plays_from_its_package)
{
    write("beep.tone", "# a beep\nrate 44100\ntone 0.5 441 amp=0.5\nsilence 0.1\n");
    write("records.list", "AudioBuffer sfx/beep beep.wav\nAudioBuffer sfx/same beep.tone\n");
    std::string printed;
    ASSERT_EQ(run(TARNEL_TONEGEN_EXE, "beep.tone beep.wav", &printed), 0) << printed;
    ASSERT_EQ(run(TARNEL_PKG_EXE, "build sounds.tp2 records.list", &printed), 0) << printed;

    LoopbackDevice out;
    ASSERT_TRUE(out.ok);
    rc::ResourcePoolOf<audio::BufferAL> pool;
    ASSERT_TRUE(rc::cache().register_class(&pool));
    rc::cache().add_search_root(dir.c_str());
    ASSERT_TRUE(rc::cache().load_package("sounds"));
    auto* buffer = static_cast<audio::BufferAL*>(pool.get(HString("sfx/beep")));
    ASSERT_NE(buffer, nullptr);
    // 0.5 s of tone and 0.1 s of silence are 26460 samples of two bytes each, 52920 bytes.
    EXPECT_EQ(buffer->data_size(), u32(44100 * 0.6 * 2));
    EXPECT_EQ(buffer->channels(), 1u);
    // The description itself makes the same record.
    auto* same = static_cast<audio::BufferAL*>(pool.get(HString("sfx/same")));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->data_size(), buffer->data_size());

    audio::GainSource* source = out.device.create_source();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->attach_buffer(buffer->handle()));
    ASSERT_TRUE(source->play());
    // The first render covers exactly the 0.5 s of tone. The second takes 0.2 s: the described
    // silence and 0.1 s past the end of the buffer, where nothing may sound either.
    const std::vector<float> tone = out.render(22050);
    const std::vector<float> after = out.render(8820);
    EXPECT_NEAR(frequency(std::vector<float>(tone.begin() + 1000, tone.end()), 44100.0), 441.0, 2.0);
    EXPECT_GT(peak(tone, 1000), 0.2f);
    EXPECT_LT(peak(after, 1000), 0.001f);
    // The source goes first, while the buffer attached to it still exists. The cache was given the
    // address of a local pool, so the class is unregistered before that pool goes out of scope.
    EXPECT_TRUE(out.device.destroy_source(source));
    rc::cache().unload_package("sounds");
    rc::cache().unregister_class(&pool);
    pool.destroy_all();
    EXPECT_EQ(count_lines('E', nullptr, ""), 0);
}

TEST_F(SoundsFromText, tonegen_renders_what_the_description_says)
{
    write("s.tone", "channels 2\nrate 8000\nnoise 0.5 amp=1 seed=7\ntone 0.25 1000 to=2000 wave=square release=0.25\n");
    std::string printed;
    ASSERT_EQ(run(TARNEL_TONEGEN_EXE, "s.tone s.wav", &printed), 0) << printed;
    std::stringstream s;
    s << std::ifstream(dir / "s.wav", std::ios::binary).rdbuf();
    const std::string bytes = s.str();
    tool::Wav wav;
    std::string why;
    ASSERT_TRUE(tool::read_wav(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &wav, &why)) << why;
    EXPECT_EQ(wav.sample_rate, 8000u);
    EXPECT_EQ(wav.channels, 2u);
    // 0.5 s of noise and 0.25 s of tone at 8000 Hz are 4000 + 2000 frames, with two interleaved
    // samples to a frame.
    ASSERT_EQ(wav.samples.size(), size_t(6000 * 2));
    int noise_peak = 0;
    // The first 8000 samples are the 4000 noise frames; stepping by two compares left with right
    // in each. At amp=1 the peak must come close to the 16-bit limit of 32767.
    for (size_t i = 0; i < 8000; i += 2) {
        EXPECT_EQ(wav.samples[i], wav.samples[i + 1]);
        noise_peak = std::max(noise_peak, std::abs(int(wav.samples[i])));
    }
    EXPECT_GT(noise_peak, 30000);
    // The release ends the square tone at silence.
    EXPECT_LT(std::abs(int(wav.samples.back())), 200);
}

TEST_F(SoundsFromText, refuses_bad_descriptions_and_sounds_too_short_for_a_buffer)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The line number in a message is that of the offending line: 40 s of silence alone is
    // accepted, and the second line, which brings the sum to 70 s, is the one reported. A
    // description with no sound at all has no such line, so its message carries no number.
    const Case cases[] = {
        {"tone 1\n", "line 1: expected the frequency"},
        {"rate 44100\nbeep 1\n", "line 2: unknown item \"beep\""},
        {"tone 1 30000\n", "line 1: expected the frequency"},
        {"noise 0\n", "line 1: expected the length"},
        {"tone 1 440 wave=fuzz\n", "line 1: bad option \"wave=fuzz\""},
        {"silence 40\nsilence 30\n", "line 2: the sound would play longer than 60 seconds"},
        {"# nothing\n", "no tone, noise or silence"},
    };
    std::string printed;
    for (const Case& c : cases) {
        write("bad.tone", c.text);
        EXPECT_EQ(run(TARNEL_TONEGEN_EXE, "bad.tone bad.wav", &printed), 1) << c.text;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // tonegen accepts this sound and only pkg refuses it: 0.1 s at 44100 Hz is 4410 samples, or
    // 8820 bytes, below the 12288 a buffer needs.
    write("short.tone", "tone 0.1 440\n");
    write("records.list", "AudioBuffer sfx/short short.wav\n");
    ASSERT_EQ(run(TARNEL_TONEGEN_EXE, "short.tone short.wav", &printed), 0) << printed;
    EXPECT_EQ(run(TARNEL_PKG_EXE, "build short.tp2 records.list", &printed), 1);
    EXPECT_NE(printed.find("holds 8820 bytes of samples; a buffer takes 12288 up to below 4194304"), std::string::npos)
        << printed;
}

// Music from text: a described tone, encoded by oggenc, opens as a stereo stream of its rate.
TEST_F(SoundsFromText, oggenc_makes_music_the_streams_play)
{
    write("theme.tone", "rate 48000\ntone 1.0 441 amp=0.5\n");
    std::string printed;
    ASSERT_EQ(run(TARNEL_TONEGEN_EXE, "theme.tone theme.wav", &printed), 0) << printed;
    ASSERT_EQ(run(TARNEL_OGGENC_EXE, "theme.wav theme.ogg", &printed), 0) << printed;
    EXPECT_NE(printed.find("48000 frames at 48000 Hz"), std::string::npos) << printed;
    std::stringstream s;
    s << std::ifstream(dir / "theme.ogg", std::ios::binary).rdbuf();
    const std::string ogg = s.str();
    io::MemInputStream in(ogg.data(), u32(ogg.size()));
    audio::OggStream decoder;
    ASSERT_TRUE(decoder.setup(&in, audio::MusicStreamOGG::BufferBytes));
    EXPECT_EQ(decoder.sample_rate(), 48000u);
    u32 blocks = 0;
    while (decoder.decode())
        ++blocks;
    // A decoded frame takes 4 bytes, 16 bits for each of two channels, although the description is
    // mono. The division rounds down, so a remainder smaller than a block is not expected as one.
    EXPECT_EQ(blocks, 48000u * 4 / audio::MusicStreamOGG::BufferBytes);

    // Unlike pkg, oggenc takes no description, only a rendered WAV.
    EXPECT_EQ(run(TARNEL_OGGENC_EXE, "theme.tone theme2.ogg", &printed), 1);
    EXPECT_NE(printed.find("not a RIFF WAVE file"), std::string::npos) << printed;
}

} // namespace
} // namespace tarnel::test
