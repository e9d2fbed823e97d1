// The enemies' sounds as the game ships them: the lightning turret's crackle and the launch
// effects' one-shots are mono buffers of the data package (a 3D sound takes nothing else), named
// by their prototypes; played on OpenAL Soft's loopback output the crackle keeps sounding while
// it loops and every launch sound ends by itself.
#include "Core/rc/rc_Cache.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_GainSource.h"

#include <gtest/gtest.h>

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TARNEL_CONTENT_DIR
#error "the build names the directory of the built content"
#endif

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// OpenAL Soft's loopback output: 44.1 kHz stereo float samples rendered on request.
class Loopback {
public:
    Loopback()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                            ALC_STEREO_SOFT,
                                            ALC_FORMAT_TYPE_SOFT,
                                            ALC_FLOAT_SOFT,
                                            ALC_OUTPUT_LIMITER_SOFT,
                                            ALC_FALSE,
                                            0};
        // Only the default device opens, and that is the loopback one.
        device.set_opener(audio::DeviceOpener{
            [](const char* name) { return name == nullptr ? alcLoopbackOpenDeviceSOFT(nullptr) : nullptr; },
            attributes});
        ok = device.init(nullptr);
    }
    ~Loopback() { device.shutdown(); }

    // The left channel of the next count frames.
    std::vector<float> render(u32 count)
    {
        std::vector<float> frames(size_t(count) * 2);
        alcRenderSamplesSOFT(device.al_device(), frames.data(), ALCsizei(count));
        std::vector<float> left(count);
        for (u32 i = 0; i < count; ++i)
            left[i] = frames[size_t(i) * 2];
        return left;
    }

    audio::DeviceAL device;
    bool ok = false;
};

float peak(const std::vector<float>& samples, size_t from = 0, size_t to = size_t(-1))
{
    float m = 0.0f;
    for (size_t i = from; i < samples.size() && i < to; ++i)
        m = std::max(m, std::fabs(samples[i]));
    return m;
}

// The text of a prototype: from its type line to the next entity.
std::string prototype_text(const fs::path& file, const std::string& type)
{
    std::ifstream in(file);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t at = text.find("{\n  type:s = \"" + type + "\"");
    if (at == std::string::npos)
        return "";
    const size_t end = text.find("\nentity", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct Cue {
    const char* type;  // the prototype that plays it
    const char* sound; // its buffer
    bool looped;
    f32 seconds; // the buffer's length
};

const Cue kCues[] = {
    {"LightningTurret-1", "lightning-crackle", true, 1.0f},
    {"Rocket-Launch", "rocket-launch", false, 0.63f},
    {"Shot-R-S4", "shot-r-s4", false, 0.23f},
    {"Grenade-Launch", "grenade-launch", false, 0.33f},
};

TEST(EnemySounds, prototypes_name_their_cues_the_crackle_waits_for_its_bolt)
{
    const fs::path entity = fs::path(TARNEL_CONTENT_DIR) / "config" / "entity" / "turrets.tc";
    for (const Cue& c : kCues) {
        const std::string text = prototype_text(entity, c.type);
        ASSERT_FALSE(text.empty()) << c.type;
        EXPECT_NE(text.find("rc_name:s = \"" + std::string(c.sound) + "\""), std::string::npos) << c.type;
        EXPECT_EQ(text.find("is_looped:b = true") != std::string::npos, c.looped) << c.type;
        // The behaviour starts the crackle with its bolt; the launches play as they are spawned.
        EXPECT_EQ(text.find("auto_play:b = true") != std::string::npos, !c.looped) << c.type;
    }
}

TEST(EnemySounds, the_crackle_loops_on_and_the_launches_end_on_the_loopback_output)
{
    Loopback out;
    ASSERT_TRUE(out.ok);
    rc::ResourcePoolOf<audio::BufferAL> pool;
    ASSERT_TRUE(rc::cache().register_class(&pool));
    rc::cache().add_search_root(TARNEL_CONTENT_DIR);
    ASSERT_TRUE(rc::cache().load_package("Vesk-Data"));
    constexpr u32 Rate = 44100;
    for (const Cue& c : kCues) {
        auto* buffer = static_cast<audio::BufferAL*>(pool.get(HString(c.sound)));
        ASSERT_NE(buffer, nullptr) << c.sound;
        EXPECT_EQ(buffer->channels(), 1u) << c.sound;
        EXPECT_NEAR(f32(buffer->data_size()) / (2.0f * Rate), c.seconds, 0.01f) << c.sound;

        audio::GainSource* source = out.device.create_source();
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->attach_buffer(buffer->handle()));
        ASSERT_TRUE(source->set_looping(c.looped));
        ASSERT_TRUE(source->play());
        const std::vector<float> first = out.render(u32(c.seconds * Rate));
        EXPECT_GT(peak(first), 0.1f) << c.sound;
        if (c.looped) {
            // Two more rounds later every tenth of a second still sounds (no gap at the seam).
            out.render(2 * Rate);
            const std::vector<float> later = out.render(Rate);
            for (u32 k = 0; k < 10; ++k)
                EXPECT_GT(peak(later, k * Rate / 10, (k + 1) * Rate / 10), 0.05f) << c.sound << " tenth " << k;
        } else {
            const std::vector<float> after = out.render(Rate / 5);
            EXPECT_LT(peak(after, 2000), 0.001f) << c.sound;
        }
        EXPECT_TRUE(out.device.destroy_source(source));
    }
    rc::cache().unload_package("Vesk-Data");
    rc::cache().unregister_class(&pool);
    pool.destroy_all();
}

} // namespace
} // namespace tarnel::test
