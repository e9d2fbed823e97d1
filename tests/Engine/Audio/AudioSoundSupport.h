// Shared by the sound tests: the audio system started on the null output with a package of
// buffers loaded through the cache.
#pragma once
#include "AudioTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Audio/audio_System.h"

namespace tarnel::test {

// The audio system with "ui/click" (stereo) and "sfx/hum" (mono) in the cache; the sound pool
// and the source manager are torn down after each test.
class SoundSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        use_null_audio_output();
        open_recorded_log();
        ASSERT_TRUE(audio::System::instance().start(nullptr));
        rc::PackageWriter writer;
        add_buffer(&writer, "ui/click", 2);
        add_buffer(&writer, "sfx/hum", 1);
        io::MemOutputStream package;
        ASSERT_TRUE(writer.write(&package));
        io::MemInputStream in(package.data(), package.size());
        ASSERT_TRUE(rc::cache().load_package_from_stream(&in, "sounds"));
    }
    static void TearDownTestSuite()
    {
        rc::cache().unload_package("sounds");
        audio::System::instance().stop();
    }
    void TearDown() override
    {
        audio::SoundPool::destroy_all();
        audio::SourceManager::instance().release();
        audio::set_master_volume(1.0f);
        audio::set_sfx_volume(1.0f);
    }
    static void add_buffer(rc::PackageWriter* writer, const char* name, u32 channels)
    {
        std::vector<i16> samples(size_t(8000) * channels, 100);
        io::MemOutputStream payload;
        ASSERT_TRUE(audio::write_buffer_payload(44100, channels, samples.data(), u32(samples.size() * 2), &payload));
        ASSERT_TRUE(writer->add_record("AudioBuffer", name, 2, payload.data(), payload.size()));
    }
};

} // namespace tarnel::test
