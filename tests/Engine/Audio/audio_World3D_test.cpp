// The "AudioWorld3D" module on the null output (master gain, the listener) and audio scenes.
#include "AudioRecordSupport.h"
#include "AudioSoundSupport.h"

#include "Core/da/da_Enum.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_Listener.h"
#include "Engine/Audio/audio_Scene.h"
#include "Engine/Audio/audio_World3D.h"

#include <cstring>
#include <string>

namespace tarnel::test {
namespace {

using audio::World3D;

// Starts and stops the World3D module on top of the running audio system and checks what it sets
// on the device, the listener and the resource classes. The scene tests need neither: they build a
// record in memory with scene_payload(), read it with load() and look at the resulting lists, or
// at the refusal of a damaged record. TearDown stops the world before the base class's teardown,
// since the world works on the listener and sources of the system's device.
class AudioWorld : public SoundSuite {
protected:
    void TearDown() override
    {
        World3D::instance().stop();
        SoundSuite::TearDown();
    }
    // Fetched anew at each call, because the listener belongs to the device and is there only
    // while the system runs.
    static audio::Listener* listener() { return audio::System::instance().audio_device()->listener(); }
    static bool class_registered(const char* name)
    {
        return rc::cache().find_class(core::hash_string(name)) != nullptr;
    }
};

TEST_F(AudioWorld, clamps_the_configured_master_gain)
{
    struct Case {
        bool given;
        float value, kept;
    };
    // The first row leaves the key out and gets the default of 1; 3 and -1 are cut to 1 and 0.
    const Case cases[] = {{false, 0.0f, 1.0f}, {true, 3.0f, 1.0f}, {true, -1.0f, 0.0f}, {true, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        AudioConfig node("AudioWorld3D");
        if (c.given)
            node.number("master_gain", c.value);
        ASSERT_TRUE(World3D::instance().start(node.get()));
        EXPECT_FLOAT_EQ(World3D::instance().master_gain(), c.kept) << c.value;
        // The master gain takes effect as the listener's gain, so both must hold the clamped
        // value.
        EXPECT_FLOAT_EQ(listener()->gain(), c.kept) << c.value;
        EXPECT_TRUE(World3D::instance().stop());
    }
}

TEST_F(AudioWorld, sets_the_listener_and_the_classes_up_and_takes_them_down)
{
    ASSERT_TRUE(World3D::instance().start(nullptr));
    Vector3 forward, up;
    ASSERT_TRUE(listener()->orientation(&forward, &up));
    EXPECT_FLOAT_EQ(forward.z, 1.0f);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    audio::Device* device = audio::System::instance().audio_device();
    EXPECT_FLOAT_EQ(device->speed_of_sound(), 343.3f);
    EXPECT_EQ(device->distance_model(), u32(audio::DistanceInverseClamped));
    EXPECT_TRUE(class_registered("AudioScene"));
    EXPECT_TRUE(class_registered("AudioBufferSet"));
    EXPECT_TRUE(da::Enum::is_registered("audio.AmbientMusic3D.VolumeType"));
    audio::SoundDesc desc;
    desc.name = "ui/click";
    // A 2D sound is still playing at the stop, so the checks below show that the pool and the
    // sources are really emptied.
    ASSERT_NE(audio::SoundPool::start(desc), 0u);
    EXPECT_TRUE(World3D::instance().stop());
    EXPECT_FALSE(class_registered("AudioScene"));
    EXPECT_FALSE(class_registered("AudioBufferSet"));
    EXPECT_EQ(audio::SoundPool::size(), 0u);
    EXPECT_EQ(audio::SourceManager::instance().source_count(), 0u);
}

TEST_F(AudioWorld, gives_the_listener_the_camera_velocity)
{
    ASSERT_TRUE(World3D::instance().start(nullptr));
    audio::ListenerView camera;
    camera.position = Vector3(0.0f, 0.0f, 5.0f);
    // The second argument is a point in time, not a step. The first update has no earlier position
    // to compare with, so the velocity is 0 although the camera is away from the origin.
    World3D::instance().update_listener(&camera, 2.0f);
    Vector3 v;
    listener()->velocity(&v);
    EXPECT_FLOAT_EQ(v.length(), 0.0f); // the first update after start
    camera.position = Vector3(10.0f, 0.0f, 5.0f);
    World3D::instance().update_listener(&camera, 2.5f);
    listener()->velocity(&v);
    // 10 units between the times 2.0 and 2.5 give 20 units per second.
    EXPECT_NEAR(v.length(), 20.0f, 1e-4f);
    // No time has passed, so the velocity falls to 0 instead of being divided by zero.
    World3D::instance().update_listener(&camera, 2.5f); // same instant: no velocity
    listener()->velocity(&v);
    EXPECT_FLOAT_EQ(v.length(), 0.0f);
    Vector3 at;
    listener()->position(&at);
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.z, 5.0f);
}

std::vector<u8> scene_payload(std::vector<const char*> ambient, std::vector<const char*> music)
{
    io::MemOutputStream out;
    // EXPECT is used because an ASSERT can only stand in a function that returns nothing.
    EXPECT_TRUE(audio::write_scene_payload(ambient.data(), u32(ambient.size()), music.data(), u32(music.size()), &out));
    return bytes_of(out);
}

bool load(audio::AudioScene* scene, const std::vector<u8>& record)
{
    // The stream reads the caller's bytes, which have to live until load() returns.
    io::MemInputStream in(record.data(), u32(record.size()));
    return scene->load(&in);
}

TEST(AudioSceneRecord, round_trips_and_dumps)
{
    open_recorded_log();
    audio::AudioScene scene("scenes/cave");
    ASSERT_TRUE(load(&scene, audio_record(2, scene_payload({}, {"music/calm", "music/chase"}))));
    RecordingOutput::clear();
    scene.dump(0);
    std::string text;
    // The dump may come as several log lines; joined, only its whole text counts.
    for (const LogLine& l : RecordingOutput::of_level('p'))
        text += l.text;
    EXPECT_EQ(text, "  [AudioScene] \"scenes/cave\":\n    0 ambient-sounds:\n    2 music streams:\n"
                    "    [000] music/calm\n    [001] music/chase\n");

    // The second scene fills both lists, to show that names land in the right list and keep their
    // order.
    audio::AudioScene both("scenes/both");
    ASSERT_TRUE(load(&both, audio_record(2, scene_payload({"amb/wind", "amb/drip"}, {"music/calm"}))));
    ASSERT_EQ(both.ambient().count(), 2u);
    EXPECT_STREQ(both.ambient()[1].name, "amb/drip");
    ASSERT_EQ(both.music().count(), 1u);
    EXPECT_STREQ(both.music()[0].name, "music/calm");
}

TEST(AudioSceneRecord, refuses_bad_records)
{
    open_recorded_log();
    const std::vector<u8> good = scene_payload({"amb/wind"}, {"music/calm"});
    audio::AudioScene old("scenes/old");
    EXPECT_FALSE(load(&old, audio_record(1, good)));
    // The good payload is used here, so only the version number can be the ground for refusal.
    EXPECT_EQ(count_lines('E', "AudioScene", "version mismatch in \"scenes/old\": need 2, got 1"), 1);

    const std::vector<u8> base = audio_record(2, good);
    // The payload begins with the size of its name table, from which the places to damage are
    // worked out.
    const u32 names_size = *reinterpret_cast<const u32*>(good.data());
    const u32 n_at = rc::RecordHeader::Size + 8 + names_size;
    // The good record has a single ambient entry, so the music count follows one entry after the
    // ambient count.
    const u32 m_at = n_at + 4 + audio::AudioScene::AmbientSize;
    struct Case {
        const char* what;
        u32 at;
        u32 value;
    };
    // 36 x 0x71C71C72 and 52 x 0x4EC4EC4F wrap to small numbers in 32 bits.
    const Case cases[] = {{"ambient count whose product wraps", n_at, 0x71C71C72u},
                          {"music count whose product wraps", m_at, 0x4EC4EC4Fu},
                          {"ambient count beyond the record", n_at, 3},
                          {"name outside the table", n_at + 4, 5}};
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so exactly one field is wrong at a time.
        std::vector<u8> bad = base;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        audio::AudioScene scene("scenes/bad");
        EXPECT_FALSE(load(&scene, bad)) << c.what;
        // A capacity of 0 shows that the bad count was refused before any memory was taken for the
        // list.
        EXPECT_EQ(scene.ambient().capacity(), 0u) << c.what;
        EXPECT_EQ(scene.music().capacity(), 0u) << c.what;
    }
}

} // namespace
} // namespace tarnel::test
