// Music streams through the worker, heard on a loopback device: commands, pauses, loops,
// rates and volumes. The OGG files are made in memory by the music tool's encoder.
#include "AudioTestSupport.h"
#include "Core/io_TestSupport.h"

#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "tools/OggEncode.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tarnel::test {
namespace {

using namespace std::chrono_literals;

// seconds of a 441 Hz tone (after lead seconds of silence), at rate, as OGG.
std::vector<u8> ogg_tone(double seconds, u32 rate = 44100, u32 channels = 2, double lead = 0.0, u32 serial = 0x7A7E1)
{
    const size_t frames = size_t((seconds + lead) * rate);
    std::vector<i16> samples(frames * channels);
    for (size_t i = size_t(lead * rate); i < frames; ++i)
        for (u32 c = 0; c < channels; ++c)
            samples[i * channels + c] = i16(12000 * std::sin(2 * 3.14159265 * 441.0 * double(i) / rate));
    std::vector<u8> ogg;
    EXPECT_TRUE(tool::encode_ogg(samples.data(), frames, channels, rate, 0.5f, &ogg, serial));
    return ogg;
}

// Waits for the worker's own progress; the limit (20 s) is only a net for a worker that stopped.
template <class Pred>
bool wait_for(Pred pred)
{
    for (int i = 0; i < 20000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class Music : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.ok);
        open_recorded_log();
        audio::start_music_streamer();
    }
    void TearDown() override
    {
        for (audio::MusicStream* s : streams)
            out.device.destroy_music_stream(s, nullptr);
        audio::stop_music_streamer();
    }

    // The file's bytes and its input stream live until the fixture ends, after the worker let
    // go of every stream.
    io::MemInputStream* input(std::vector<u8> ogg)
    {
        files.push_back(std::make_unique<std::vector<u8>>(std::move(ogg)));
        inputs.push_back(std::make_unique<io::MemInputStream>(files.back()->data(), u32(files.back()->size())));
        return inputs.back().get();
    }
    audio::MusicStreamOGG* make(std::vector<u8> ogg)
    {
        io::MemInputStream* in = input(std::move(ogg));
        auto* s = static_cast<audio::MusicStreamOGG*>(out.device.create_music_stream());
        streams.push_back(s);
        s->open(in);
        return s;
    }

    // Renders seconds of output in 20 ms steps, each once the worker has refilled every buffer
    // the steps before it played out (the output's clock is the test's: a busy machine makes
    // the worker late, never the music); answers the left channel.
    // A stream the fixture does not own (the test releases it itself) is waited for as well.
    std::vector<float> listen(double seconds, audio::MusicStreamOGG* also = nullptr)
    {
        std::vector<float> all;
        const u32 step = 882;
        for (u32 done = 0; done < u32(seconds * 44100); done += step) {
            EXPECT_TRUE(wait_for([&] { return worker_caught_up() && (also == nullptr || caught_up(also)); }))
                << "the worker did not refill in time";
            const std::vector<float> part = out.render(step);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    // Every playing stream has both its buffers queued and none played out: a refill that has
    // taken a played buffer off the queue and not yet put it back leaves one queued and none
    // played, and rendering then would run the source dry, a gap no music holds.
    bool worker_caught_up() const
    {
        for (audio::MusicStream* m : streams)
            if (!caught_up(static_cast<audio::MusicStreamOGG*>(m)))
                return false;
        return true;
    }
    static bool caught_up(audio::MusicStreamOGG* s)
    {
        return s->state() != audio::MusicStreamOGG::Playing || s->source() == nullptr ||
               (s->source()->processed_count() == 0 && s->source()->queued_count() == 2);
    }
    static float level(const std::vector<float>& s, double from, double to)
    {
        return peak(s, size_t(from * 44100), size_t(to * 44100));
    }

    LoopbackDevice out;
    std::vector<std::unique_ptr<std::vector<u8>>> files;
    std::vector<std::unique_ptr<io::MemInputStream>> inputs;
    std::vector<audio::MusicStream*> streams;
};

TEST_F(Music, plays_only_once_open_and_pauses_and_stops)
{
    io::MemInputStream& in = *input(ogg_tone(2.0, 44100, 2, 0.2));
    auto* s = static_cast<audio::MusicStreamOGG*>(out.device.create_music_stream());
    streams.push_back(s);
    s->play();
    // Two volume changes the worker applied in turn: the second was posted once a turn had run
    // after the play, so the worker has taken the play before it applied the second.
    for (float v : {0.5f, 1.0f}) {
        s->post_volume(v);
        ASSERT_TRUE(wait_for([&] { return s->applied_volume() == v; }));
    }
    EXPECT_FALSE(s->is_playing());
    EXPECT_FALSE(s->is_open());

    s->open(&in);
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    std::vector<float> heard = listen(0.5);
    EXPECT_LT(level(heard, 0.0, 0.15), 0.01f);
    EXPECT_GT(level(heard, 0.25, 0.5), 0.1f);

    s->pause();
    ASSERT_TRUE(wait_for([&] { return s->state() == audio::MusicStreamOGG::Paused; }));
    EXPECT_LT(level(listen(0.1), 0.0, 0.1), 0.01f);
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    EXPECT_GT(level(listen(0.4), 0.25, 0.4), 0.1f);

    // Stopped and played again: from the start, with its silent lead.
    s->stop();
    ASSERT_TRUE(wait_for([&] { return s->state() == audio::MusicStreamOGG::Closed; }));
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    heard = listen(0.5);
    EXPECT_LT(level(heard, 0.0, 0.15), 0.01f);
    EXPECT_GT(level(heard, 0.25, 0.5), 0.1f);

    // Paused, closed, opened and played: it plays (the paused buffers were let go). The state
    // reads Playing until the worker takes the pause: the close is waited for first.
    s->pause();
    s->close();
    ASSERT_TRUE(wait_for([&] { return s->state() == audio::MusicStreamOGG::Closed; }));
    s->open(&in);
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    EXPECT_GT(level(listen(0.5), 0.25, 0.5), 0.1f);
    EXPECT_EQ(count_lines('E', nullptr, ""), 0);
    s->stop();
    ASSERT_TRUE(wait_for([&] { return s->state() == audio::MusicStreamOGG::Closed; }));
}

TEST_F(Music, short_music_loops_and_keeps_its_own_rate)
{
    auto* loop = make(ogg_tone(0.5));
    loop->play();
    ASSERT_TRUE(wait_for([&] { return loop->is_playing(); }));
    const std::vector<float> heard = listen(1.0);
    EXPECT_GT(level(heard, 0.1, 0.45), 0.1f);
    EXPECT_LT(level(heard, 0.55, 0.7), 0.01f); // the zeros behind the end of the data
    EXPECT_GT(level(heard, 0.8, 0.95), 0.1f);  // and the music again
    loop->stop();
    ASSERT_TRUE(wait_for([&] { return loop->state() == audio::MusicStreamOGG::Closed; }));

    auto* other_rate = make(ogg_tone(1.0, 48000));
    other_rate->play();
    ASSERT_TRUE(wait_for([&] { return other_rate->is_playing(); }));
    const std::vector<float> second = listen(1.3);
    // The first 20 ms of silence mark the end of the music.
    size_t quiet = 0, end = 0;
    for (size_t i = 0; i < second.size() && end == 0; ++i) {
        quiet = std::fabs(second[i]) < 0.001f ? quiet + 1 : 0;
        if (quiet == 882)
            end = i - 881;
    }
    EXPECT_NEAR(double(end) / 44100.0, 1.0, 0.03);
}

TEST_F(Music, refuses_a_mono_file)
{
    auto* s = make(ogg_tone(0.5, 44100, 1));
    s->play();
    // The worker opens the file: wait for its refusal rather than for a fixed time.
    ASSERT_TRUE(wait_for([&] { return count_lines('E', "MusicStreamOGG", "failed to initialize OGG stream\n") > 0; }));
    EXPECT_FALSE(s->is_open());
    EXPECT_FALSE(s->is_playing());
    EXPECT_EQ(count_lines('E', "OGGStream", "Invalid channel count. non-stereo ogg\n"), 1);
    EXPECT_EQ(count_lines('E', "MusicStreamOGG", "failed to initialize OGG stream\n"), 1);
}

// Links of another format were once played as the first link's format: such a file is refused;
// links of one format play.
TEST_F(Music, a_chained_file_plays_its_links_only_when_they_share_the_format)
{
    struct Case {
        u32 rate, channels;
        const char* refusal;
    };
    const Case cases[] = {
        {22050, 2, "chained file: link 2 is 2 channel(s) at 22050 Hz, the first 2 at 44100 Hz; refused\n"},
        {44100, 1, "chained file: link 2 is 1 channel(s) at 44100 Hz, the first 2 at 44100 Hz; refused\n"},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = ogg_tone(0.3);
        const std::vector<u8> second = ogg_tone(0.3, c.rate, c.channels, 0.0, 2);
        file.insert(file.end(), second.begin(), second.end());
        auto* s = make(file);
        s->play();
        ASSERT_TRUE(wait_for([&] { return count_lines('E', "OGGStream", c.refusal) > 0; })) << c.refusal;
        ASSERT_TRUE(wait_for([&] { return count_lines('E', "MusicStreamOGG", "failed to initialize OGG stream\n") > 0; }));
        EXPECT_FALSE(s->is_playing());
        EXPECT_FALSE(s->is_open());
        open_recorded_log(); // each case counts its own lines
    }

    // Two links of the same format are not refused: the file plays.
    std::vector<u8> file = ogg_tone(0.3);
    const std::vector<u8> second = ogg_tone(0.3, 44100, 2, 0.0, 2);
    file.insert(file.end(), second.begin(), second.end());
    auto* s = make(file);
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    EXPECT_GT(level(listen(0.3), 0.05, 0.25), 0.1f);
    EXPECT_EQ(count_lines('E', nullptr, ""), 0);
}

// A file that is no OGG Vorbis stream is refused by its name.
TEST_F(Music, a_bad_file_is_refused_by_its_name)
{
    io::MemInputStream* in = input(std::vector<u8>(4096, 0x5A));
    auto* s = static_cast<audio::MusicStreamOGG*>(out.device.create_music_stream());
    streams.push_back(s);
    s->set_source_name("music/broken.ogg");
    s->open(in);
    ASSERT_TRUE(wait_for([&] {
        return count_lines('E', "MusicStreamOGG", "\"music/broken.ogg\": failed to initialize OGG stream\n") > 0;
    }));
    EXPECT_FALSE(s->is_open());
}

TEST_F(Music, volumes_reach_the_worker_without_commands)
{
    auto* s = make(ogg_tone(1.0));
    EXPECT_FLOAT_EQ(s->volume(), 1.0f);
    EXPECT_FLOAT_EQ(s->applied_volume(), 0.5f);
    audio::refresh_volumes();
    ASSERT_TRUE(wait_for([&] { return s->applied_volume() == 1.0f; }));
    s->set_volume(0.25f);
    ASSERT_TRUE(wait_for([&] { return s->applied_volume() == 0.25f; }));
    s->set_volume(2.0f);
    EXPECT_FLOAT_EQ(s->volume(), 2.0f);
    ASSERT_TRUE(wait_for([&] { return s->applied_volume() == 1.0f; }));
    // The end of a fade-out a hair below 0 (as the music player's easing can give it) is silence
    // on the worker, not a gain the library refuses.
    RecordingOutput::clear();
    s->set_volume(-0.0005f);
    ASSERT_TRUE(wait_for([&] { return s->applied_volume() == 0.0f; }));
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());

    // Far more streams than command records, and a refresh per UI step: nothing waits.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !finished; ++i)
            std::this_thread::sleep_for(10ms);
        if (!finished) {
            std::fprintf(stderr, "volume refreshes over 40 streams did not finish\n");
            std::abort();
        }
    });
    const std::vector<u8> ogg = ogg_tone(0.5);
    for (int i = 0; i < 40; ++i)
        make(ogg);
    for (int i = 0; i < 100; ++i)
        audio::set_music_volume(i % 2 ? 0.5f : 0.6f);
    finished = true;
    watchdog.join();
    audio::set_music_volume(1.0f);
}

// The player moves the music volume while the music plays: what is heard follows at once, with
// no new play or volume of the stream's own.
TEST_F(Music, the_music_volume_reaches_a_stream_already_playing)
{
    auto* s = make(ogg_tone(2.0));
    audio::refresh_volumes();
    ASSERT_TRUE(wait_for([&] { return s->applied_volume() == 1.0f; }));
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); }));
    const float full = level(listen(0.4), 0.2, 0.4);
    ASSERT_GT(full, 0.1f);
    audio::set_music_volume(0.25f);
    const float quiet = level(listen(0.4), 0.2, 0.4);
    audio::set_music_volume(1.0f);
    EXPECT_NEAR(quiet, full * 0.25f, full * 0.03f);
    s->stop();
    ASSERT_TRUE(wait_for([&] { return s->state() == audio::MusicStreamOGG::Closed; }));
}

// The release closes a stream the disk file system opened; closing it again is refused.
TEST_F(Music, release_closes_the_file_through_the_disk_file_system)
{
    // A folder of its own: no other run on the machine writes or removes this file.
    const TempDir dir;
    ASSERT_FALSE(dir.path.empty()) << "no temporary folder";
    const std::string path = dir / "music.ogg";
    write_bytes(path, [] {
        const std::vector<u8> ogg = ogg_tone(0.5);
        return std::string(ogg.begin(), ogg.end());
    }());
    io::FileSystem* disk = io::FileSystem::get(0);
    io::InputStream* in = disk->open_read(path.c_str());
    ASSERT_NE(in, nullptr) << path << " did not open";
    const u32 before = audio::GainRegistry::stream_count();
    auto* s = static_cast<audio::MusicStreamOGG*>(out.device.create_music_stream());
    s->open(in);
    s->play();
    ASSERT_TRUE(wait_for([&] { return s->is_playing(); })) << "the file's music never played";
    EXPECT_GT(level(listen(0.3, s), 0.1, 0.3), 0.1f) << "the file's music was not heard";
    out.device.destroy_music_stream(s, in);
    ASSERT_TRUE(wait_for([&] { return audio::GainRegistry::stream_count() == before; }))
        << "the released stream stayed in the registry";
    RecordingOutput::clear();
    disk->close(in);
    EXPECT_EQ(count_lines('W', "FileSystemHDD", "attempt to close not open file"), 1);
}

TEST_F(Music, drops_commands_for_a_released_stream)
{
    const u32 before = audio::GainRegistry::stream_count();
    auto* s = static_cast<audio::MusicStreamOGG*>(out.device.create_music_stream());
    out.device.destroy_music_stream(s, nullptr);
    // Queued behind the release in the same turn: it must not reach the deleted stream.
    audio::post_music_command(s, audio::MusicStreamOGG::CodePlay, 0);
    audio::post_music_command(s, audio::MusicStreamOGG::CodeClose, 0);
    EXPECT_TRUE(wait_for([&] { return audio::GainRegistry::stream_count() == before; }));

    // A stream made next (the heap may hand it the same address) takes its commands.
    auto* next = make(ogg_tone(1.0));
    next->play();
    EXPECT_TRUE(wait_for([&] { return next->is_playing(); }));
}

} // namespace
} // namespace tarnel::test
