// The gain registry: the volumes scale every registered source by its category, at apply and
// at every refresh.
#include "AudioTestSupport.h"

#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_MusicStream.h"

namespace tarnel::test {
namespace {

// Every test gets a fresh source on the suite's device and leaves all three volumes at 1.
class Gains : public NullOutputSuite {
protected:
    void SetUp() override
    {
        source = static_cast<audio::SourceAL*>(device->create_source());
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override
    {
        device->destroy_source(source);
        // The volumes outlive the fixture, so without this reset the next test would start with
        // its gains already scaled.
        audio::set_master_volume(1.0f);
        audio::set_sfx_volume(1.0f);
        audio::set_music_volume(1.0f);
    }

    // Reads the gain back from the AL source itself. No valid gain is negative, so a read that
    // fails leaves -1 and cannot match an expected value.
    float sent(audio::SourceAL* s)
    {
        ALfloat v = -1.0f;
        alGetSourcef(s->al_name(), AL_GAIN, &v);
        return v;
    }

    audio::SourceAL* source = nullptr;
};

TEST_F(Gains, a_refresh_sends_the_new_volume_unasked)
{
    audio::set_master_volume(0.5f);
    audio::set_sfx_volume(0.8f);
    audio::GainRegistry::apply(source, 1.0f);
    // Own gain 1.0 x master 0.5 x effects 0.8 = 0.4.
    EXPECT_FLOAT_EQ(sent(source), 0.4f);
    audio::set_sfx_volume(1.0f);
    EXPECT_FLOAT_EQ(sent(source), 0.5f);

    audio::set_master_volume(1.0f);
    // At full volumes the pair stands at 0.2 and 0.6. Halving the master gives 0.1 and 0.3, and
    // 0.3 is what the AL source then carries.
    audio::GainRegistry::apply_pair(source, 0.2f, 0.6f);
    audio::set_master_volume(0.5f);
    EXPECT_FLOAT_EQ(source->effective_gain_a(), 0.1f);
    EXPECT_FLOAT_EQ(source->effective_gain_b(), 0.3f);
    EXPECT_FLOAT_EQ(sent(source), 0.3f);

    // The music volume set on a music source that already has its gain.
    audio::set_master_volume(1.0f);
    source->set_category(audio::CategoryMusic);
    audio::GainRegistry::apply(source, 0.5f);
    EXPECT_FLOAT_EQ(sent(source), 0.5f);
    // The refresh scales the source's own gain, 0.5 x 0.4 = 0.2, with no second apply.
    audio::set_music_volume(0.4f);
    EXPECT_FLOAT_EQ(sent(source), 0.2f);
}

TEST_F(Gains, each_category_follows_its_volume)
{
    // Categories 1 and 3 expect master x effects, 0.5 x 0.8 = 0.4; category 2 expects master x
    // music, 0.5 x 0.4 = 0.2. Categories 7 and 0 stay at 1.0, untouched even by the master.
    struct Case {
        i32 category;
        float want;
    };
    // master 0.5, effects 0.8, music 0.4.
    const Case cases[] = {{1, 0.4f}, {2, 0.2f}, {3, 0.4f}, {7, 1.0f}, {0, 1.0f}};
    audio::set_master_volume(0.5f);
    audio::set_sfx_volume(0.8f);
    audio::set_music_volume(0.4f);
    for (const Case& c : cases) {
        source->set_category(c.category);
        audio::GainRegistry::apply(source, 1.0f);
        // The master ends at the 0.5 the table assumes, so the same value must hold after the
        // refreshes as after apply.
        audio::set_master_volume(1.0f);
        audio::set_master_volume(0.5f);
        EXPECT_FLOAT_EQ(sent(source), c.want) << c.category;
    }
}

// A source that never got a gain (its AL source could not be made) must not send garbage at a
// refresh: its own gains start at full.
TEST_F(Gains, a_source_never_applied_refreshes_to_its_category_factor)
{
    audio::SourceAL fresh(device);
    audio::set_master_volume(0.5f);
    EXPECT_FLOAT_EQ(fresh.effective_gain_a(), 0.5f);
    EXPECT_FLOAT_EQ(fresh.effective_gain_b(), 0.5f);
}

TEST_F(Gains, sources_and_streams_leave_the_registry)
{
    // Records the volumes posted to it; the other overrides are inert because no playback is
    // needed.
    struct Stream final : audio::MusicStream {
        bool is_playing() override { return false; }
        bool is_open() override { return false; }
        bool play() override { return true; }
        void stop() override {}
        bool pause() override { return true; }
        void open(io::InputStream*) override {}
        void close() override {}
        void restart() override {}
        bool post_volume(float value) override
        {
            posted.push_back(value);
            return true;
        }
        std::vector<float> posted;
    };
    // Counts are compared with these, since the fixture's own source is already registered.
    const u32 sources = audio::GainRegistry::source_count();
    const u32 streams = audio::GainRegistry::stream_count();
    {
        // The inner scope destroys both objects before the final counts, which shows that
        // destruction alone unregisters them.
        Stream stream;
        audio::SourceAL other(device);
        EXPECT_EQ(audio::GainRegistry::source_count(), sources + 1);
        EXPECT_EQ(audio::GainRegistry::stream_count(), streams + 1);
        stream.set_volume(2.0f);
        audio::refresh_volumes();
        // One post comes from set_volume and one from the refresh; an extra post would fail too.
        EXPECT_EQ(stream.posted, (std::vector<float>{2.0f, 2.0f}));
    }
    EXPECT_EQ(audio::GainRegistry::source_count(), sources);
    EXPECT_EQ(audio::GainRegistry::stream_count(), streams);
}

} // namespace
} // namespace tarnel::test
