// The package builder's AudioBufferSet and AudioScene writers end to end: the real pkg
// executable turns text lists into records that the classes' pools load through the cache.
#include "Core/base/HString.h"
#include "Core/base/ShortName.h"
#include "Core/io_TestSupport.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_Scene.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnel::test {
namespace {

// Writes small text sources into a temporary directory, has pkg build them into a package, and
// loads that package by name through the shared resource cache. The first test reads the set and
// the scene back and then releases what it registered. The second stays on the builder's side and
// checks only the exit code and the printed message.
TEST(PkgAudio, sets_and_scenes_load_through_the_cache)
{
    TempDir dir;
    write_bytes(dir / "hits.set", "# impacts\nimpact hit-a hit-b  # two\nengine engine-loop\n");
    write_bytes(dir / "cave.scene", "ambient amb/wind\nmusic music/calm\nmusic music/chase\n");
    write_bytes(dir / "audio.list", "AudioBufferSet sets/hits hits.set\nAudioScene scenes/cave cave.scene\n");
    ASSERT_EQ(run_pkg(dir, "build audiopack.tp2 audio.list"), 0) << read_bytes(dir / "out.txt");

    // Both classes are registered before the package loads, because their pools turn its records
    // into objects.
    audio::AudioBufferSet::register_class();
    audio::AudioScene::register_class();
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("audiopack"));
    audio::AudioBufferSet* set = audio::AudioBufferSet::resolve(audio::AudioBufferSet::find("sets/hits"));
    ASSERT_NE(set, nullptr);
    // Two entries, impact and engine: the "# impacts" line and the "# two" tail are comments and
    // add nothing.
    EXPECT_EQ(set->entry_count(), 2u);
    audio::AudioBufferSet::State* state = set->create_state();
    EXPECT_STREQ(set->pick(state, ShortName("engine")), "engine-loop");
    // The copy into a std::string makes the next check compare text, not pointers. Two picks in a
    // row from hit-a and hit-b with one state must differ.
    const std::string first = set->pick(state, ShortName("impact"));
    EXPECT_NE(first, set->pick(state, ShortName("impact")));
    audio::AudioBufferSet::destroy_state(state);

    const auto* scene = static_cast<const audio::AudioScene*>(
        rc::cache().find_resource(ShortName("AudioScene"), HString("scenes/cave")));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->ambient().count(), 1u);
    ASSERT_EQ(scene->music().count(), 2u);
    EXPECT_STREQ(scene->music()[1].name, "music/chase");
    // The package goes before its classes do; set and scene are not used after this.
    rc::cache().unload_package("audiopack");
    audio::AudioScene::unregister_class();
    audio::AudioBufferSet::unregister_class();
}

TEST(PkgAudio, refuses_a_scene_line_of_an_unknown_kind)
{
    TempDir dir;
    write_bytes(dir / "bad.scene", "ambient amb/wind\nvoice speech/hello\n");
    write_bytes(dir / "audio.list", "AudioScene scenes/bad bad.scene\n");
    EXPECT_GT(run_pkg(dir, "build bad.tp2 audio.list"), 0); // exits, with a failure
    EXPECT_NE(read_bytes(dir / "out.txt").find("line 2"), std::string::npos);
}

} // namespace
} // namespace tarnel::test
