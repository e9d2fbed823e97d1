// 3D sounds on the null output: range, gains, velocities, the return of sources, debug spheres.
#include "AudioSoundSupport.h"

#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_World3D.h"

namespace tarnel::test {
namespace {

using audio::Sound3D;

// Runs 3D sounds against a started World3D and reads the outcome from the source each sound holds.
// A test binds a buffer with create(), takes a source with attach_source() and then calls
// update_sounds_3d() with a time step and the listener's position. That update starts the sound,
// sends its gain and velocity and takes the source back from a finished sound. The counts of the
// one SourceManager show whether a source was given back. The gain boost and the debug drawer
// belong to no single sound, so they are put back after use.
class Sound3DTest : public SoundSuite {
protected:
    void SetUp() override { ASSERT_TRUE(audio::World3D::instance().start(nullptr)); }
    void TearDown() override
    {
        // The boost is static and would carry over into the sounds of the next test.
        Sound3D::set_gain_boost(0.0f);
        audio::World3D::instance().stop();
        SoundSuite::TearDown();
    }
};

TEST_F(Sound3DTest, starts_within_its_distance_and_plays_on_outside)
{
    Sound3D sound;
    ASSERT_TRUE(sound.create("sfx/hum"));
    // Looping keeps the end of the buffer from changing the state between the updates.
    sound.looped = 1;
    ASSERT_TRUE(sound.attach_source());
    const Vector3 far(2500.0f, 0.0f, 0.0f);
    // 2500 is outside the sound's default distance and 1999 just inside it: out of range the sound
    // keeps its source but does not start.
    audio::update_sounds_3d(0.02f, far);
    EXPECT_EQ(sound.state(), Sound3D::Attached);
    EXPECT_FALSE(sound.source()->is_playing());
    audio::update_sounds_3d(0.02f, Vector3(1999.0f, 0.0f, 0.0f));
    EXPECT_EQ(sound.state(), Sound3D::Playing);
    EXPECT_TRUE(sound.source()->is_playing());
    // The distance decides only about the start, so a sound that already plays goes on at 2500.
    audio::update_sounds_3d(0.02f, far);
    EXPECT_EQ(sound.state(), Sound3D::Playing);
    EXPECT_TRUE(sound.source()->is_playing());
}

TEST_F(Sound3DTest, plays_at_boost_times_master_times_gain)
{
    audio::World3D::instance().set_master_gain(0.5f);
    Sound3D::set_gain_boost(5.0f);
    Sound3D sound;
    ASSERT_TRUE(sound.create("sfx/hum"));
    sound.set_gain(0.8f);
    sound.looped = 1;
    ASSERT_TRUE(sound.attach_source());
    // The boost is not in the gain before the first update: 0.5 x 0.8 = 0.4.
    EXPECT_FLOAT_EQ(sound.source()->own_gain_a(), 0.4f);
    audio::update_sounds_3d(0.02f, Vector3());
    audio::update_sounds_3d(0.02f, Vector3());
    // The boost counts on top of 1: (1 + 5) x 0.5 x 0.8 = 2.4, and the sound's own gain is not cut
    // at 1.
    EXPECT_FLOAT_EQ(sound.source()->own_gain_a(), 2.4f);
}

TEST_F(Sound3DTest, sends_velocity_unless_static_or_without_elapsed_time)
{
    struct Case {
        bool is_static;
        float dt;
        float expected_vx;
    };
    // A move of 10 units in 0.5 s gives 20 units per second. A static sound sends 0, and so does a
    // step of 0 s, for which no speed can be worked out.
    const Case cases[] = {{false, 0.5f, 20.0f}, {true, 0.5f, 0.0f}, {false, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        Sound3D sound;
        ASSERT_TRUE(sound.create("sfx/hum"));
        sound.looped = 1;
        sound.set_static(c.is_static);
        ASSERT_TRUE(sound.attach_source());
        // This update makes the origin the last known position, so the move below counts as a step
        // of 10 units.
        audio::update_sounds_3d(0.02f, Vector3());
        sound.set_position(Vector3(10.0f, 0.0f, 0.0f));
        audio::update_sounds_3d(c.dt, Vector3());
        Vector3 at, v;
        sound.source()->position(&at);
        sound.source()->velocity(&v);
        // The position arrives in all three cases; only the velocity is held back.
        EXPECT_FLOAT_EQ(at.x, 10.0f) << c.is_static << " " << c.dt;
        EXPECT_FLOAT_EQ(v.x, c.expected_vx) << c.is_static << " " << c.dt;
    }
}

TEST_F(Sound3DTest, a_finished_sound_gives_its_source_back_and_a_looped_one_keeps_it)
{
    Sound3D once, looped;
    ASSERT_TRUE(once.create("sfx/hum"));
    ASSERT_TRUE(looped.create("sfx/hum"));
    looped.looped = 1;
    ASSERT_TRUE(once.attach_source());
    ASSERT_TRUE(looped.attach_source());
    audio::update_sounds_3d(0.02f, Vector3());
    // The source is stopped directly, as at the end of its buffer, so the sound learns of it only
    // in its next update.
    once.source()->stop();
    looped.source()->stop();
    audio::update_sounds_3d(0.02f, Vector3());
    EXPECT_EQ(once.state(), Sound3D::Idle);
    EXPECT_EQ(once.source(), nullptr);
    EXPECT_NE(looped.source(), nullptr);
    // The one source left is the looped sound's, which goes back through release_source().
    EXPECT_EQ(audio::SourceManager::instance().allocated_count(), 1u);
    EXPECT_TRUE(looped.release_source());
    EXPECT_EQ(audio::SourceManager::instance().allocated_count(), 0u);
}

// The release of the sources (the audio world's stop) took them from under the sounds that held
// them: their next update went through a destroyed source.
TEST_F(Sound3DTest, the_release_of_the_sources_takes_them_back_from_every_sound)
{
    Sound3D playing, attached;
    audio::Sound flat;
    ASSERT_TRUE(playing.create("sfx/hum"));
    ASSERT_TRUE(attached.create("sfx/hum"));
    playing.looped = 1;
    ASSERT_TRUE(playing.attach_source());
    audio::update_sounds_3d(0.02f, Vector3());
    ASSERT_EQ(playing.state(), Sound3D::Playing);
    // A fade is under way when the sources go, so is_fade_done() below shows that the release ends
    // it as well.
    playing.fade_out(1.0f);
    attached.max_distance = 1.0f;
    // No update runs between here and the release, which therefore meets a sound that holds a
    // source but has not started it.
    ASSERT_TRUE(attached.attach_source());
    ASSERT_TRUE(flat.create("ui/click"));
    ASSERT_TRUE(flat.play());
    EXPECT_EQ(audio::SourceManager::instance().allocated_count(), 3u);

    EXPECT_TRUE(audio::SourceManager::instance().release());
    for (const Sound3D* sound : {&playing, &attached}) {
        EXPECT_EQ(sound->source(), nullptr);
        EXPECT_EQ(sound->state(), Sound3D::Idle);
        EXPECT_TRUE(sound->is_fade_done());
    }
    EXPECT_EQ(flat.source(), nullptr);
    // A 2D sound ends as Finished, while the 3D sounds return to Idle and can attach again.
    EXPECT_EQ(flat.state(), audio::Sound::Finished);
    // The sources are destroyed, not merely marked as free.
    EXPECT_EQ(audio::SourceManager::instance().source_count(), 0u);
    audio::update_sounds_3d(0.02f, Vector3());
    audio::update_sounds(Vector3());
    EXPECT_EQ(playing.source(), nullptr);
    // Played again, a sound takes one of the sources made anew.
    ASSERT_TRUE(playing.attach_source());
    EXPECT_EQ(audio::SourceManager::instance().allocated_count(), 1u);
}

TEST_F(Sound3DTest, a_stereo_buffer_is_refused_and_an_empty_name_unbinds_quietly)
{
    Sound3D sound;
    RecordingOutput::clear();
    EXPECT_FALSE(sound.create("ui/click"));
    EXPECT_EQ(count_lines('E', "Sound3D", "can't create 3d-sound from non-mono buffer \"ui/click\" (2 channels)"), 1);
    EXPECT_FALSE(sound.has_buffer());
    // A refused buffer leaves the sound unbound, and without a buffer it gets no source.
    EXPECT_FALSE(sound.attach_source());
    EXPECT_EQ(sound.source(), nullptr);
    EXPECT_FALSE(sound.create("sfx/none"));
    // An empty name unbinds without a lookup, so a part that starts a reused sound afresh logs nothing.
    ASSERT_TRUE(sound.create("sfx/hum"));
    RecordingOutput::clear();
    // The cast gives both list elements one type; a bare nullptr beside a string literal would
    // leave the list's type undeduced.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(sound.create(none));
        EXPECT_FALSE(sound.has_buffer());
    }
    EXPECT_TRUE(RecordingOutput::lines().empty());
}

struct RecordingDrawer : audio::SoundDebugDrawer {
    struct Sphere {
        float radius;
        Vector3 colour;
    };
    std::vector<Sphere> spheres;
    void wire_sphere(const Vector3&, float radius, const Vector3& colour) override
    {
        spheres.push_back({radius, colour});
    }
};

TEST_F(Sound3DTest, draws_its_spheres_only_through_an_installed_drawer_in_mode_2)
{
    Sound3D sound;
    ASSERT_TRUE(sound.create("sfx/hum"));
    sound.set_ref_distance(5.0f);
    sound.debug_draw(2); // no drawer: nothing happens
    RecordingDrawer drawer;
    // The drawer is a local object known by its address, so it has to be uninstalled before the
    // test returns.
    audio::set_sound_debug_drawer(&drawer);
    sound.debug_draw(1);
    EXPECT_TRUE(drawer.spheres.empty());
    sound.debug_draw(2);
    // Without a source there is one sphere of radius 2000; with one there are two, the first at
    // the reference distance of 5.
    ASSERT_EQ(drawer.spheres.size(), 1u);
    EXPECT_FLOAT_EQ(drawer.spheres[0].radius, 2000.0f);
    EXPECT_FLOAT_EQ(drawer.spheres[0].colour.z, 0.5f);
    // The drawer only appends, so the earlier sphere has to go before the next count.
    drawer.spheres.clear();
    ASSERT_TRUE(sound.attach_source());
    sound.debug_draw(2);
    ASSERT_EQ(drawer.spheres.size(), 2u);
    EXPECT_FLOAT_EQ(drawer.spheres[0].radius, 5.0f);
    EXPECT_FLOAT_EQ(drawer.spheres[1].colour.y, 1.0f);
    audio::set_sound_debug_drawer(nullptr);
}

} // namespace
} // namespace tarnel::test
