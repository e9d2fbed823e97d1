// The OpenAL device on the library's null output: voice limits, failed starts, the global
// parameters and errors seen from two threads.
#include "AudioTestSupport.h"
#include "Engine/Audio/audio_AL.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tarnel::test {
namespace {

class DeviceOnNullOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_null_audio_output();
        open_recorded_log();
    }
    void TearDown() override { device.shutdown(); }

    audio::DeviceAL device;
};

TEST_F(DeviceOnNullOutput, gives_at_most_the_configured_and_the_software_voices)
{
    struct Case {
        float mono, stereo;
        u32 want_mono, want_stereo;
    };
    const Case cases[] = {{100, 8, 64, 8}, {16, 8, 16, 8}, {64, 20, 64, 8}, {2, 1, 2, 1}};
    for (const Case& c : cases) {
        AudioConfig config;
        config.flag("hardware", true).number("mono_voices", c.mono).number("stereo_voices", c.stereo);
        audio::DeviceAL d;
        ASSERT_TRUE(d.init(config.get())) << c.mono;
        EXPECT_FALSE(d.is_hardware());
        EXPECT_EQ(d.max_mono_voices(), c.want_mono) << c.mono;
        EXPECT_EQ(d.max_stereo_voices(), c.want_stereo) << c.mono;
        EXPECT_GT(d.max_buffers(), 0u);
        EXPECT_LE(d.max_buffers(), audio::DeviceAL::MaxBufferTrials);
        d.shutdown();
    }
}

// The buffer probe runs on a pool worker after init: the device ends with the count the one-shot
// probe gave (every trial on the null output), whether it is asked for at once, after sources
// were made and freed while the probe ran, or only after a shutdown; the info dump comes once.
TEST_F(DeviceOnNullOutput, the_buffer_probe_after_init_ends_with_the_one_shot_count)
{
    for (const bool ask_at_once : {true, false}) {
        SCOPED_TRACE(ask_at_once);
        RecordingOutput::clear();
        audio::DeviceAL d;
        ASSERT_TRUE(d.init(nullptr));
        if (ask_at_once) {
            EXPECT_EQ(d.max_buffers(), audio::DeviceAL::MaxBufferTrials);
        }
        for (int i = 0; i < 8; ++i) {
            audio::GainSource* source = d.create_source();
            ASSERT_NE(source, nullptr);
            EXPECT_TRUE(d.destroy_source(source));
        }
        EXPECT_EQ(d.source_count(), 8u);
        EXPECT_TRUE(d.shutdown());
        EXPECT_EQ(d.max_buffers(), audio::DeviceAL::MaxBufferTrials);
        EXPECT_EQ(count_lines('i', "AudioDevice", "details:"), 1);
        EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    }
}

// The names init asks the opener for, in order; "Generic Hardware" opens as a device that is not
// hardware, the default device as a loopback device.
std::vector<std::string>& asked_names()
{
    static std::vector<std::string> names;
    return names;
}

ALCdevice* recording_opener(const char* name)
{
    asked_names().push_back(name ? name : "<default>");
    if (name == nullptr || std::string(name) == "Generic Hardware")
        return alcLoopbackOpenDeviceSOFT(nullptr);
    return nullptr;
}

TEST_F(DeviceOnNullOutput, tries_the_output_devices_in_their_order)
{
    struct Case {
        bool hardware;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {false, {"DirectSound", "Generic Software", "MMSYSTEM", "<default>"}},
        {true, {"Generic Hardware", "DirectSound", "Generic Software", "MMSYSTEM", "<default>"}},
    };
    for (const Case& c : cases) {
        asked_names().clear();
        audio::DeviceAL d;
        d.set_opener(audio::DeviceOpener{recording_opener, loopback_attributes()});
        AudioConfig config;
        config.flag("hardware", c.hardware);
        ASSERT_TRUE(d.init(config.get()));
        EXPECT_EQ(asked_names(), c.asked);
        EXPECT_FALSE(d.is_hardware());
        d.shutdown();
    }
}

TEST_F(DeviceOnNullOutput, starts_again_from_the_measured_counts)
{
    AudioConfig config;
    config.number("mono_voices", 12);
    ASSERT_TRUE(device.init(config.get()));
    ASSERT_TRUE(device.shutdown());
    ASSERT_TRUE(device.init(nullptr));
    EXPECT_EQ(device.max_mono_voices(), 12u);
}

TEST_F(DeviceOnNullOutput, a_sample_rate_out_of_range_is_refused_and_the_default_taken)
{
    for (const float rate : {0.0f, -1.0f, 2147483648.0f}) {
        SCOPED_TRACE(rate);
        RecordingOutput::clear();
        AudioConfig config;
        config.number("sample_rate", rate);
        EXPECT_TRUE(device.init(config.get()));
        EXPECT_TRUE(device.is_initialized());
        EXPECT_EQ(device.sample_rate(), 44100u);
        EXPECT_EQ(count_lines('W', nullptr, "sample_rate"), 1);
        EXPECT_TRUE(device.shutdown());
    }
}

TEST_F(DeviceOnNullOutput, answers_the_library_for_global_parameters)
{
    ASSERT_TRUE(device.init(nullptr));
    EXPECT_TRUE(device.set_distance_model(audio::DistanceLinearClamped));
    EXPECT_EQ(device.distance_model(), u32(audio::DistanceLinearClamped));
    EXPECT_TRUE(device.set_distance_model(7));
    EXPECT_EQ(device.distance_model(), u32(audio::DistanceNone));

    EXPECT_FALSE(device.set_doppler_factor(-1.0f));
    EXPECT_EQ(count_lines('E', "AudioDeviceAL", "set doppler factor:\nAn invalid value"), 1);
    EXPECT_TRUE(device.set_doppler_factor(2.0f));
    EXPECT_FLOAT_EQ(device.doppler_factor(), 2.0f);

    // The library has no such capability: both answer false, log nothing and leave no error.
    RecordingOutput::clear();
    EXPECT_FALSE(device.enable_distance_model(true));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(device.distance_model_enabled());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(count_lines('E', nullptr, ""), 0);
}

// A thread that takes the device lock turn after turn, as the buffer probe does, lets a thread
// that blocks on the lock in before its next turn: a call of the other thread waits out two
// turns (the one under way and one begun before the call said it waits), not the run. A call
// whose thread is descheduled between its look at the count and its wait (a loaded machine)
// sees more turns go by, so a few such calls are allowed; a lock that hands itself back to the
// busy thread makes nearly every call wait many turns.
TEST(AudioDeviceLock, a_call_beside_a_busy_thread_waits_two_turns_at_most)
{
    std::atomic<bool> stop{false};
    std::atomic<u64> turns{0};
    std::thread busy([&] {
        while (!stop.load()) {
            audio::al_let_waiters_in();
            audio::AlCall call;
            // A turn holds the lock a while, as a trial's buffer fill does.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < until) {
            }
            turns.fetch_add(1);
        }
    });
    const auto wait_turns = [&](u64 n) {
        const u64 from = turns.load();
        while (turns.load() < from + n)
            std::this_thread::yield();
    };
    wait_turns(5);
    constexpr int Calls = 300;
    u64 worst = 0;
    int late = 0;
    for (int i = 0; i < Calls; ++i) {
        const u64 before = turns.load();
        {
            audio::AlCall call;
            const u64 waited = turns.load() - before;
            worst = std::max(worst, waited);
            if (waited > 2)
                ++late;
            // Nested calls of the thread that holds the lock go on at once.
            audio::al_let_waiters_in();
            audio::AlCall nested;
        }
        wait_turns(2);
    }
    stop = true;
    busy.join();
    EXPECT_LE(late, Calls / 10) << "the longest wait was " << worst << " turns";
}

// The library keeps one error per context: each wrapper must see its own call's error only.
TEST_F(DeviceOnNullOutput, each_thread_sees_only_its_own_errors)
{
    ASSERT_TRUE(device.init(nullptr));
    audio::GainSource* source = device.create_source();
    ASSERT_NE(source, nullptr);
    std::atomic<int> wrong_successes{0}, wrong_failures{0};
    std::thread failing([&] {
        for (int i = 0; i < 3000; ++i)
            if (device.set_doppler_factor(-1.0f))
                ++wrong_successes;
    });
    std::thread valid([&] {
        for (int i = 0; i < 3000; ++i)
            if (!source->set_pitch(1.5f) || !device.set_speed_of_sound(340.0f))
                ++wrong_failures;
    });
    failing.join();
    valid.join();
    EXPECT_EQ(wrong_successes.load(), 0);
    EXPECT_EQ(wrong_failures.load(), 0);
    EXPECT_EQ(count_lines('E', "AudioDeviceAL", "set doppler factor"), 3000);
    EXPECT_EQ(count_lines('E', "AudioSourceAL", ""), 0);
    EXPECT_TRUE(device.destroy_source(source));
}

} // namespace
} // namespace tarnel::test
