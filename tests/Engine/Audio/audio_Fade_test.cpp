// The fade of a source, measured in the samples of a loopback device.
#include "AudioTestSupport.h"

#include "Engine/Audio/audio_GainRegistry.h"

namespace tarnel::test {
namespace {

constexpr u32 Step = 441; // one 10 ms frame of the sound layer

class SourceFade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.ok);
        buffer = make_buffer(out.device, constant_samples(44100, 16384));
        ASSERT_TRUE(buffer);
        source = static_cast<audio::SourceAL*>(out.device.create_source());
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->attach_buffer(buffer.get()));
        ASSERT_TRUE(source->set_looping(true));
        ASSERT_TRUE(source->play());
        // The first samples settle the mixer; the level after them is the full level.
        out.render(Step * 4);
        full = peak(out.render(Step));
        ASSERT_GT(full, 0.1f);
    }
    void TearDown() override
    {
        if (source)
            out.device.destroy_source(source);
        buffer.reset();
    }

    // Renders count samples in frames, sending the gain before each as the sound layer does;
    // answers the level of the last frame relative to the full level.
    float play_frames(u32 count)
    {
        float last = 0.0f;
        for (u32 done = 0; done < count; done += Step) {
            audio::GainRegistry::apply(source, 1.0f);
            last = peak(out.render(Step)) / full;
        }
        return last;
    }

    LoopbackDevice out;
    std::unique_ptr<audio::BufferAL> buffer;
    audio::SourceAL* source = nullptr;
    float full = 0.0f;
};

TEST_F(SourceFade, fade_out_of_one_second_reaches_silence_after_44100_samples)
{
    source->fade_out(1.0f);
    EXPECT_NEAR(play_frames(22050), 0.5f, 0.02f);
    EXPECT_FALSE(source->is_fade_done());
    play_frames(22050 - Step);
    EXPECT_FALSE(source->is_fade_done());
    play_frames(Step);
    EXPECT_TRUE(source->is_fade_done());
    EXPECT_FLOAT_EQ(source->fade_level(), 0.0f);
    EXPECT_EQ(play_frames(Step * 2), 0.0f);
}

TEST_F(SourceFade, a_fade_the_other_way_starts_from_the_level_reached)
{
    source->fade_out(1.0f);
    play_frames(11025);
    source->fade_in(1.0f);
    EXPECT_NEAR(source->fade_level(), 0.75f, 0.001f);
    EXPECT_NEAR(play_frames(Step), 0.75f, 0.02f);
    // The whole second from 0.75 up.
    EXPECT_NEAR(play_frames(22050 - Step), 0.875f, 0.02f);
    play_frames(22050 - Step);
    EXPECT_FALSE(source->is_fade_done());
    play_frames(Step);
    EXPECT_TRUE(source->is_fade_done());
    EXPECT_NEAR(play_frames(Step * 2), 1.0f, 0.001f);

    // Out of a fade-in that has reached 0.25: from 0.25 to silence in 44,100 samples.
    source->stop();
    source->play();
    source->fade_in(1.0f);
    play_frames(11025);
    source->fade_out(1.0f);
    EXPECT_NEAR(source->fade_level(), 0.25f, 0.001f);
    EXPECT_NEAR(play_frames(22050), 0.125f, 0.02f);
    play_frames(22050);
    EXPECT_TRUE(source->is_fade_done());
    EXPECT_EQ(play_frames(Step * 2), 0.0f);
}

TEST_F(SourceFade, a_second_fade_the_same_way_changes_nothing)
{
    source->fade_in(1.0f);
    play_frames(22050);
    source->fade_in(2.0f);
    EXPECT_NEAR(source->fade_level(), 0.5f, 0.001f);
    play_frames(22050);
    EXPECT_TRUE(source->is_fade_done());
}

TEST_F(SourceFade, stop_resets_the_fade_to_full_level)
{
    source->fade_out(1.0f);
    play_frames(33075);
    ASSERT_NEAR(source->fade_level(), 0.25f, 0.001f);
    ASSERT_TRUE(source->stop());
    EXPECT_TRUE(source->is_fade_done());
    EXPECT_FLOAT_EQ(source->fade_level(), 1.0f);
    ASSERT_TRUE(source->play());
    out.render(Step * 4);
    EXPECT_NEAR(play_frames(Step), 1.0f, 0.001f);
}

// The library hands back the oldest processed buffer whatever name is passed; the source must
// not write it into the buffer object it was given.
TEST_F(SourceFade, unqueue_keeps_the_names_of_the_buffers)
{
    out.device.destroy_source(source);
    source = static_cast<audio::SourceAL*>(out.device.create_source());
    ASSERT_NE(source, nullptr);
    auto first = make_buffer(out.device, constant_samples(6144, 1000));
    auto second = make_buffer(out.device, constant_samples(6144, 2000));
    ASSERT_TRUE(first && second);
    const u32 first_name = first->al_name(), second_name = second->al_name();
    ASSERT_TRUE(source->queue_buffer(first.get()));
    ASSERT_TRUE(source->queue_buffer(second.get()));
    ASSERT_TRUE(source->play());
    out.render(6144 + Step);
    ASSERT_EQ(source->processed_count(), 1u);
    EXPECT_TRUE(source->unqueue_buffer(second.get()));
    EXPECT_EQ(first->al_name(), first_name);
    EXPECT_EQ(second->al_name(), second_name);
    EXPECT_EQ(source->queued_count(), 1u);

    // The second buffer is still playing: unqueueing everything fails quietly and leaves it.
    open_recorded_log();
    EXPECT_FALSE(source->unqueue_all());
    EXPECT_EQ(source->queued_count(), 1u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(count_lines('E', nullptr, ""), 0);
    out.render(6144);
    EXPECT_TRUE(source->unqueue_all());
    EXPECT_EQ(source->queued_count(), 0u);
}

} // namespace
} // namespace tarnel::test
