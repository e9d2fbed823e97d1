// The sound pool, the 2D sounds and the source manager on the null output.
#include "AudioSoundSupport.h"

namespace tarnel::test {
namespace {

using audio::Sound;
using audio::SoundPool;
using audio::SourceManager;

// Plays 2D sounds through the SoundPool and checks how entries, play ids and sources are handed
// out and reused. SoundPool::start() takes a description like the one built here and answers a
// play id, or 0 when nothing plays; find() turns the id into the sound while it is live.
// audio::update_sounds() then retires ended or inaudible sounds and frees their sources. The pool,
// the source manager and the effects volume are shared by the whole process, so a test compares
// ids with the ones it was just given.
audio::SoundDesc click(u8 flags = 0)
{
    audio::SoundDesc desc;
    desc.name = "ui/click";
    desc.flags = flags;
    return desc;
}

// Ends a sound's playback as the end of its buffer would.
void end_playback(u32 play_id)
{
    // The ASSERT macros return from this helper only, not from the test that called it.
    Sound* sound = SoundPool::find(play_id);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->source(), nullptr);
    sound->source()->stop();
}

using SoundPoolTest = SoundSuite;

TEST_F(SoundPoolTest, reuses_a_finished_entry_with_a_new_id)
{
    // The play-id counter is the process's: ids follow the last one handed out.
    const u32 first = SoundPool::start(click());
    const u32 second = SoundPool::start(click());
    ASSERT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(SoundPool::size(), 2u);
    EXPECT_EQ(SourceManager::instance().allocated_count(), 2u);
    EXPECT_NE(SoundPool::find(first)->source(), SoundPool::find(second)->source());

    // Both end before the same update, so the two updates below show that they are retired one at
    // a time.
    end_playback(first);
    end_playback(second);
    // The pointer is fetched while the id is still live; it is needed later to recognise the
    // reused entry.
    Sound* first_sound = SoundPool::find(first);
    // One sound is retired per update: the first in list order, then the second.
    audio::update_sounds(Vector3());
    EXPECT_EQ(first_sound->state(), Sound::Finished);
    EXPECT_EQ(SoundPool::find(second)->state(), Sound::Playing);
    audio::update_sounds(Vector3());
    EXPECT_EQ(SoundPool::find(second), nullptr);
    EXPECT_EQ(SourceManager::instance().allocated_count(), 0u);

    const u32 third = SoundPool::start(click());
    EXPECT_EQ(third, second + 1);
    // The id is new but the entry is the first one's, so the pool stays at two.
    EXPECT_EQ(SoundPool::find(third), first_sound);
    EXPECT_EQ(SoundPool::size(), 2u);
}

TEST_F(SoundPoolTest, a_start_that_plays_nothing_keeps_no_entry)
{
    audio::SoundDesc missing;
    missing.name = "ui/none";
    audio::SoundDesc by_unknown_id;
    by_unknown_id.id = 12345;
    // Repeating the failed starts would show an entry left behind: ten attempts must still give a
    // size of 0.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SoundPool::start(missing), 0u);
        EXPECT_EQ(SoundPool::start(by_unknown_id), 0u);
    }
    EXPECT_EQ(SoundPool::size(), 0u);

    // Every source taken: starts answer 0 and the pool stays its size.
    const u32 voices = audio::System::instance().audio_device()->max_mono_voices();
    // Each playing sound holds one source, so this many starts use up the device's voices.
    for (u32 i = 0; i < voices; ++i)
        ASSERT_NE(SoundPool::start(click()), 0u);
    const u32 size = SoundPool::size();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SoundPool::start(click()), 0u);
    EXPECT_EQ(SoundPool::size(), size);
    EXPECT_EQ(SourceManager::instance().allocated_count(), voices);
}

TEST_F(SoundPoolTest, plays_by_id_and_plays_a_mono_buffer_after_the_warning)
{
    audio::SoundDesc by_id;
    // The id of a buffer is the hash of its name, so no name is needed here.
    by_id.id = core::hash_string("ui/click");
    EXPECT_NE(SoundPool::start(by_id), 0u);
    RecordingOutput::clear();
    audio::SoundDesc mono;
    mono.name = "sfx/hum";
    const u32 id = SoundPool::start(mono);
    EXPECT_NE(id, 0u);
    // A 2D sound only warns about a mono buffer and plays it, whereas Sound3D refuses a stereo
    // one.
    EXPECT_EQ(count_lines('W', "Sound", "invalid channel-count in \"sfx/hum\" (1), must be stereo"), 1);
    EXPECT_TRUE(SoundPool::find(id)->source()->is_playing());
}

TEST_F(SoundPoolTest, a_quiet_effects_level_retires_a_playing_sound)
{
    audio::set_sfx_volume(0.005f);
    const u32 id = SoundPool::start(click());
    Sound* sound = SoundPool::find(id);
    // The start does not look at the volume: the sound plays at 0.005 until the first update
    // retires it.
    ASSERT_TRUE(sound->source()->is_playing());
    audio::update_sounds(Vector3());
    EXPECT_EQ(sound->state(), Sound::Finished);
    EXPECT_EQ(SoundPool::find(id), nullptr);
}

TEST_F(SoundPoolTest, a_looped_sound_retired_while_quiet_resumes_when_audible_again)
{
    audio::set_sfx_volume(0.005f);
    const u32 id = SoundPool::start(click(audio::SoundLooped));
    Sound* sound = SoundPool::find(id);
    audio::update_sounds(Vector3(100.0f, 0.0f, 0.0f));
    // A looped sound gives its source back as well, but waits instead of finishing and keeps its
    // play id.
    EXPECT_EQ(sound->state(), Sound::Waiting);
    EXPECT_EQ(sound->source(), nullptr);
    audio::update_sounds(Vector3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(sound->state(), Sound::Waiting);
    // Still waiting: the entry stays taken.
    EXPECT_EQ(SoundPool::find(id), sound);

    // 0.01 already counts as audible, 0.005 does not.
    audio::set_sfx_volume(0.01f);
    audio::update_sounds(Vector3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(sound->state(), Sound::Playing);
    ASSERT_NE(sound->source(), nullptr);
    EXPECT_TRUE(sound->source()->is_looping());
    Vector3 at;
    sound->source()->position(&at);
    // The sound has a newly taken source, which must get the loop flag and the position passed to
    // the update again.
    EXPECT_FLOAT_EQ(at.x, 100.0f);
}

TEST(SourceManagerTest, refuses_a_source_it_does_not_hold)
{
    int unrelated = 0;
    // The pointer leads to an int and serves only as an address that no source has.
    EXPECT_FALSE(SourceManager::instance().free_source(reinterpret_cast<audio::GainSource*>(&unrelated)));
}

} // namespace
} // namespace tarnel::test
