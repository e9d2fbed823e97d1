// Sources and the listener on the library's null output: coordinates, clamps and the results
// of setters.
#include "AudioTestSupport.h"

#include "Engine/Audio/audio_Listener.h"

#include <cmath>
#include <limits>

namespace tarnel::test {
namespace {

// Sets values on one source of the null output and reads them back from the OpenAL library itself,
// past the engine's own getters. This shows what was really sent: the sign of z, the clamped
// value, or nothing when the library refused it. Each test gets a fresh source from the suite's
// device and gives it back in TearDown. The listener belongs to the device and is not renewed
// here, so a test that moves it puts it back.
class SourceOnNullOutput : public NullOutputSuite {
protected:
    void SetUp() override
    {
        source = static_cast<audio::SourceAL*>(device->create_source());
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override { device->destroy_source(source); }

    float al_float(ALenum param)
    {
        // If the query fails, the library leaves v alone, and -1 equals none of the values the
        // tests expect.
        ALfloat v = -1.0f;
        alGetSourcef(source->al_name(), param, &v);
        return v;
    }

    audio::SourceAL* source = nullptr;
};

TEST_F(SourceOnNullOutput, negates_z_both_ways)
{
    // The member pointers let one loop check three setter and getter pairs against the library's
    // parameter.
    struct Case {
        ALenum param;
        bool (audio::SourceAL::*set)(const Vector3&);
        void (audio::SourceAL::*get)(Vector3*);
    };
    const Case cases[] = {
        {AL_POSITION, &audio::SourceAL::set_position, &audio::SourceAL::position},
        {AL_VELOCITY, &audio::SourceAL::set_velocity, &audio::SourceAL::velocity},
        {AL_DIRECTION, &audio::SourceAL::set_direction, &audio::SourceAL::direction},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE((source->*c.set)(Vector3(1.0f, 2.0f, 3.0f)));
        // Reading the raw value matters: a setter and getter that both left z alone would also
        // agree with each other. Here z = 3 must arrive as -3 and come back as 3.
        ALfloat sent[3] = {};
        alGetSourcefv(source->al_name(), c.param, sent);
        EXPECT_EQ(Vector3(sent[0], sent[1], sent[2]), Vector3(1.0f, 2.0f, -3.0f)) << c.param;
        Vector3 back;
        (source->*c.get)(&back);
        EXPECT_EQ(back, Vector3(1.0f, 2.0f, 3.0f)) << c.param;
    }

    audio::Listener* listener = device->listener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->set_position(Vector3(4.0f, 5.0f, 6.0f)));
    // The orientation query fills six floats, forward and then up, so the array is larger than the
    // position needs.
    ALfloat sent[6] = {};
    alGetListenerfv(AL_POSITION, sent);
    EXPECT_EQ(Vector3(sent[0], sent[1], sent[2]), Vector3(4.0f, 5.0f, -6.0f));
    ASSERT_TRUE(listener->set_orientation(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f)));
    alGetListenerfv(AL_ORIENTATION, sent);
    // The engine's forward is +z, which becomes -z, the library's own default direction.
    EXPECT_EQ(Vector3(sent[0], sent[1], sent[2]), Vector3(0.0f, 0.0f, -1.0f));
    Vector3 forward, up;
    ASSERT_TRUE(listener->orientation(&forward, &up));
    EXPECT_EQ(forward, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(up, Vector3(0.0f, 1.0f, 0.0f));
    // TearDown destroys only the source, so the listener is moved back to the origin here.
    listener->set_position(Vector3());
}

TEST_F(SourceOnNullOutput, clamps_what_it_sends)
{
    struct Case {
        const char* what;
        bool (*set)(audio::SourceAL*, float);
        ALenum param;
        float value, sent;
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in Case.
    auto pitch = [](audio::SourceAL* s, float v) { return s->set_pitch(v); };
    auto max_distance = [](audio::SourceAL* s, float v) { return s->set_max_distance(v); };
    auto reference = [](audio::SourceAL* s, float v) { return s->set_reference_distance(v); };
    // The two pair setters put the tested value on either side of a fixed 0.2. The louder of the
    // two is sent, clamped to 1: 0.2 and 0.7 give 0.7, 0.2 and 3.0 give 1, and -0.0005 and 0.2
    // give 0.2.
    auto pair_second = [](audio::SourceAL* s, float v) { return s->set_gain_pair(0.2f, v); };
    auto pair_first = [](audio::SourceAL* s, float v) { return s->set_gain_pair(v, 0.2f); };
    auto cone_gain = [](audio::SourceAL* s, float v) { return s->set_cone_outer_gain(v); };
    auto gain = [](audio::SourceAL* s, float v) { return s->set_gain(v); };
    const Case cases[] = {
        // A fade's last step a hair below 0 (the engine's clamp lets it through) is 0 for the
        // library, which refuses a negative gain; a hair above 1 and not a number the same way.
        {"gain", gain, AL_GAIN, -0.0005f, 0.0f},
        {"gain", gain, AL_GAIN, -1.2e-7f, 0.0f},
        {"gain", gain, AL_GAIN, 1.0005f, 1.0f},
        {"gain", gain, AL_GAIN, NAN, 0.0f},
        {"gain pair", pair_first, AL_GAIN, -0.0005f, 0.2f},
        {"pitch", pitch, AL_PITCH, 10.0f, 5.0f},
        {"pitch", pitch, AL_PITCH, 0.0f, 0.1f},
        {"max distance", max_distance, AL_MAX_DISTANCE, 5000.0f, 2000.0f},
        {"max distance", max_distance, AL_MAX_DISTANCE, -3.0f, 0.0f},
        {"reference distance", reference, AL_REFERENCE_DISTANCE, 2500.0f, 2000.0f},
        {"gain pair", pair_second, AL_GAIN, 0.7f, 0.7f},
        {"gain pair", pair_first, AL_GAIN, 0.7f, 0.7f},
        {"gain pair", pair_second, AL_GAIN, 3.0f, 1.0f},
        {"cone outer gain", cone_gain, AL_CONE_OUTER_GAIN, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // A clamped value is still a success: the setter answers true although the library got
        // another number.
        ASSERT_TRUE(c.set(source, c.value)) << c.what;
        EXPECT_FLOAT_EQ(al_float(c.param), c.sent) << c.what << " " << c.value;
    }
}

TEST_F(SourceOnNullOutput, setters_answer_what_the_library_says)
{
    open_recorded_log();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN position or distance reaches the library and is refused there, unlike a NaN gain,
    // which is sent as 0.
    EXPECT_FALSE(source->set_position(Vector3(nan, 0.0f, 0.0f)));
    EXPECT_FALSE(source->set_reference_distance(nan));
    EXPECT_FALSE(source->set_max_distance(nan));
    EXPECT_EQ(count_lines('E', "AudioSourceAL", "failed to set source position:\nAn invalid value"), 1);
    EXPECT_EQ(count_lines('E', "AudioSourceAL", "failed to set ref distance:\n"), 1);
    EXPECT_EQ(count_lines('E', "AudioSourceAL", "failed to set max distance:\n"), 1);
    // OpenAL keeps an error until it is read. The setters have to fetch it, or the next call would
    // be blamed for it.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(source->set_position(Vector3(1.0f, 0.0f, 0.0f)));
}

TEST_F(SourceOnNullOutput, play_does_not_restart_a_playing_source)
{
    auto buffer = make_buffer(*device, constant_samples(44100, 1000));
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(source->attach_buffer(buffer.get()));
    ASSERT_TRUE(source->play());
    // Far from the start, so that a restart would show as an offset near 0.
    ASSERT_TRUE(source->set_sample_offset(30000));
    // The library restarts a source that is told to play while playing, so play() must not pass
    // this second call on.
    ASSERT_TRUE(source->play());
    // Not an exact match, because the offset may move on between the calls.
    EXPECT_GE(source->sample_offset(), 30000);
    EXPECT_EQ(source->state(), u32(audio::StatePlaying));
    // The library does not change the buffer of a playing source, nor delete a buffer still
    // attached. So the order is stop, detach, and then the buffer's end at the close of the scope.
    ASSERT_TRUE(source->stop());
    ASSERT_TRUE(source->detach_buffer());
}

} // namespace
} // namespace tarnel::test
