// The "AudioSystem" module on the library's null output: start and stop, the device's
// configuration node, the "AudioBuffer" class and the volumes read from the module's node.
#include "AudioTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "Engine/Audio/audio_System.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnel::test {
namespace {

// A module node "AudioSystem".
struct ModuleNode : AudioConfig {
    ModuleNode() : AudioConfig("AudioSystem") {}
};

// SetUp selects the null output and opens the log but leaves the system stopped; each test calls
// start() itself, with a node or with nullptr for the defaults. The system, the resource cache and
// the volumes are shared by the process, so TearDown puts back what a test may have changed.
class AudioSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_null_audio_output();
        open_recorded_log();
    }
    void TearDown() override
    {
        // Also reached when the test has stopped the system already; stop() then just answers
        // false.
        audio::System::instance().stop();
        // A capture path left set would make the next start write a file instead of using the null
        // output.
        audio::System::instance().set_capture_file(nullptr);
        audio::set_master_volume(1.0f);
        audio::set_sfx_volume(1.0f);
        audio::set_music_volume(1.0f);
    }
    // Finds out by asking for a resource: a class that is not registered logs "unknown
    // resource-class", while a registered one does not. The call clears the recorded lines, so
    // lines logged earlier have to be checked before it.
    static bool buffer_class_registered()
    {
        RecordingOutput::clear();
        rc::cache().find_resource(ShortName("AudioBuffer"), HString("probe"));
        return count_lines('E', nullptr, "unknown resource-class") == 0;
    }
};

TEST_F(AudioSystem, starts_its_device_with_defaults_and_reads_the_volumes)
{
    struct Case {
        float given, kept;
    };
    // 1.5 and -0.2 are cut to 1 and 0, but 1.0005 is kept: the engine's clamp lets a value a hair
    // outside the range through.
    const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {1.0005f, 1.0005f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        ModuleNode node;
        node.number("master_volume", c.given).number("music_volume", 0.5f);
        audio::System& system = audio::System::instance();
        ASSERT_TRUE(system.start(node.get()));
        EXPECT_FLOAT_EQ(audio::master_volume(), c.kept) << c.given;
        EXPECT_FLOAT_EQ(audio::music_volume(), 0.5f);
        // The node has no effects volume, so the default of 1 stays.
        EXPECT_FLOAT_EQ(audio::sfx_volume(), 1.0f);
        ASSERT_NE(system.audio_device(), nullptr);
        EXPECT_EQ(system.audio_device()->sample_rate(), 44100u);
        EXPECT_EQ(system.audio_device()->max_mono_voices(), 64u);
        EXPECT_EQ(system.audio_device()->class_hash, core::hash_string("AudioDeviceAL"));
        EXPECT_TRUE(audio::music_streamer_running());
        EXPECT_TRUE(buffer_class_registered());
        // Stopping takes the music streamer and the buffer class down with the device, and each
        // turn of the loop starts them again.
        EXPECT_TRUE(system.stop());
        EXPECT_FALSE(audio::music_streamer_running());
        EXPECT_FALSE(buffer_class_registered());
        audio::set_master_volume(1.0f);
    }
}

TEST_F(AudioSystem, a_refused_sample_rate_starts_the_device_at_the_default)
{
    ModuleNode node;
    node.number("master_volume", 0.3f).audio("sample_rate", 0);
    audio::System& system = audio::System::instance();
    EXPECT_TRUE(system.start(node.get()));
    // The refused rate costs only itself: the rest of the node is still read and the modules still
    // run.
    EXPECT_FLOAT_EQ(audio::master_volume(), 0.3f);
    EXPECT_TRUE(buffer_class_registered());
    EXPECT_TRUE(audio::music_streamer_running());
    EXPECT_TRUE(system.stop());
    // The second stop finds nothing running and answers false.
    EXPECT_FALSE(system.stop());
}

TEST_F(AudioSystem, buffers_load_through_the_cache_from_its_device)
{
    ASSERT_TRUE(audio::System::instance().start(nullptr));
    rc::PackageWriter writer;
    std::vector<i16> samples(8000, 100);
    io::MemOutputStream payload;
    // 8000 mono samples of two bytes each make the 16000 bytes of data.
    ASSERT_TRUE(audio::write_buffer_payload(44100, 1, samples.data(), 16000, &payload));
    ASSERT_TRUE(writer.add_record("AudioBuffer", "sfx/hum", 2, payload.data(), payload.size()));
    io::MemOutputStream package;
    ASSERT_TRUE(writer.write(&package));
    io::MemInputStream in(package.data(), package.size());
    ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "hum"));
    const Handle ref = audio::AudioBuffer::find("sfx/hum");
    audio::Buffer* buffer = audio::Buffer::resolve(ref);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->data_size(), 16000u);
    // The id is the hash of the name, and both ways of asking must lead to the same handle.
    EXPECT_EQ(audio::AudioBuffer::find_by_id(core::hash_string("sfx/hum")), ref);
    // The cache outlives the test, so the package is unloaded here, while the device behind its
    // buffer still runs.
    rc::cache().unload_package("hum");
}

// Without a device the class is not registered: a sound asking for its buffer gets none without
// an error line each time; on a device a missing name still warns.
TEST_F(AudioSystem, without_a_device_buffers_are_none_and_asking_logs_nothing)
{
    RecordingOutput::clear();
    EXPECT_EQ(audio::AudioBuffer::find("sfx/hum"), InvalidHandle);
    EXPECT_EQ(audio::AudioBuffer::find_by_id(core::hash_string("sfx/hum")), InvalidHandle);
    EXPECT_EQ(audio::AudioBufferSet::find("sfx/set"), InvalidHandle);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_TRUE(RecordingOutput::of_level('W').empty());

    ASSERT_TRUE(audio::System::instance().start(nullptr));
    // Drops the lines of the start, so that the count below is of the lookup alone.
    RecordingOutput::clear();
    EXPECT_EQ(audio::AudioBuffer::find("sfx/none"), InvalidHandle);
    EXPECT_EQ(count_lines('W', nullptr, "resource \"sfx/none\" not found"), 1);
}

// Reads a little-endian number whatever the machine's byte order: the bytes 44 AC 00 00 give
// 0xAC44 = 44100. The cast to u8 comes first because a signed char of 0x80 or more would spread
// its sign over the upper bits. The caller makes sure that four bytes follow the offset.
u32 le32(const std::string& bytes, size_t at)
{
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i)
        v |= u32(u8(bytes[at + i])) << (8 * i);
    return v;
}

// A capture renders exactly the frames' time, at short and long frames alike, and its header
// holds the sizes once the system stops; a capture that cannot be written leaves the game silent.
TEST_F(AudioSystem, a_capture_file_holds_the_frames_time_of_sound)
{
    TempDir dir("audio-capture");
    audio::System& system = audio::System::instance();
    system.set_capture_file((dir / "capture.wav").c_str());
    ASSERT_TRUE(system.start(nullptr));
    EXPECT_FALSE(system.is_silent());
    EXPECT_EQ(count_lines('i', nullptr, "sound captured at 44100 Hz"), 1);
    // The fraction has to carry over from frame to frame: cut to 689 each, 64 updates would give
    // 44096 sample frames, not 44100.
    for (int i = 0; i < 64; ++i)
        system.update(1000.0f / 64.0f); // 689.0625 sample frames each: one second in all
    const auto written = std::filesystem::file_size(dir / "capture.wav");
    // A 44-byte header, then four bytes per sample frame: two channels of 16 bits.
    EXPECT_EQ(written, 44u + 44100u * 4u) << "the samples are on disk frame by frame";
    for (int i = 0; i < 3; ++i)
        system.update(160.0f);
    // The file is read only after the stop, which writes the final sizes into the header.
    EXPECT_TRUE(system.stop());
    std::ifstream in(dir / "capture.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 160 ms at 44100 Hz are 7056 sample frames, so the total is 44100 + 21168 = 65268.
    const u32 frames = 44100 + 3 * 7056;
    ASSERT_EQ(bytes.size(), 44u + frames * 4u);
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    // The sizes follow the WAV layout: the RIFF size leaves out its own first 8 bytes, 44 - 8 =
    // 36, and the one at offset 40 counts the samples alone.
    EXPECT_EQ(le32(bytes, 4), 36 + frames * 4);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 40), frames * 4);

    RecordingOutput::clear();
    // The folder does not exist, so the file cannot be opened.
    system.set_capture_file((dir / "no-folder/capture.wav").c_str());
    ASSERT_TRUE(system.start(nullptr));
    EXPECT_TRUE(system.is_silent());
    EXPECT_EQ(count_lines('E', nullptr, "cannot write the sound capture"), 1);
    // Updating must also work when there is no file to render into.
    system.update(160.0f);
}

} // namespace
} // namespace tarnel::test
