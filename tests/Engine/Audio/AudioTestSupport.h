// Shared by the audio tests: OpenAL Soft's null output, a loopback device whose samples the
// tests render and measure, and small sample blocks.
#pragma once
#include "Core/RecordedLog.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Engine/Audio/audio_BufferAL.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_OutputCapture.h"
#include "Engine/Audio/audio_SourceAL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarnel::test {

// Before the library's first call: no sound card is needed.
inline void use_null_audio_output()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_CONF", "/dev/null", 1);
}

// A configuration node ("audio" unless named) with number and flag attributes, and its "audio"
// child when a module node needs one.
struct AudioConfig {
    da::Tree tree;
    u32 node = da::Tree::InvalidId;
    u32 audio_child = da::Tree::InvalidId;

    explicit AudioConfig(const char* name = "audio")
    {
        tree.create_root();
        node = tree.add_node(tree.root_id(), name);
    }
    AudioConfig& number(const char* key, float value)
    {
        da::Utility::set_float(&tree, node, key, value);
        return *this;
    }
    AudioConfig& flag(const char* key, bool value)
    {
        da::Utility::set_bool(&tree, node, key, value);
        return *this;
    }
    AudioConfig& audio(const char* key, float value)
    {
        if (audio_child == da::Tree::InvalidId)
            audio_child = tree.add_node(node, "audio");
        da::Utility::set_float(&tree, audio_child, key, value);
        return *this;
    }
    const da::Node* get() const { return tree.node(node); }
};

// A test suite sharing one device on the null output, made before its first test.
class NullOutputSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        use_null_audio_output();
        device = new audio::DeviceAL();
        ASSERT_TRUE(device->init(nullptr));
        // The probe's worker logs its info dump: done before the first test reads the log.
        device->wait_for_buffer_probe();
    }
    static void TearDownTestSuite()
    {
        device->shutdown();
        delete device;
        device = nullptr;
    }

    static inline audio::DeviceAL* device = nullptr;
};

// The loopback device (the sound capture's opener) renders 44.1 kHz stereo float samples on request.
inline const ALCint* loopback_attributes()
{
    static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_STEREO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_FLOAT_SOFT,
                                        ALC_OUTPUT_LIMITER_SOFT,
                                        ALC_FALSE,
                                        0};
    return attributes;
}

// A device on the loopback output, initialised (with hardware off, so no named device is tried).
class LoopbackDevice {
public:
    LoopbackDevice()
    {
        use_null_audio_output();
        device.set_opener(audio::DeviceOpener{audio::OutputCapture::open_loopback, loopback_attributes()});
        AudioConfig config;
        config.flag("hardware", false);
        ok = device.init(config.get());
        device.wait_for_buffer_probe();
    }
    ~LoopbackDevice() { device.shutdown(); }

    // Renders count frames; answers the left channel.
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

// Mono 16-bit samples of one constant value: the output level is the source's gain times a
// fixed panning factor.
inline std::vector<i16> constant_samples(u32 count, i16 value)
{
    return std::vector<i16>(count, value);
}

// A buffer of the device holding the samples (mono or stereo interleaved), at 44.1 kHz.
inline std::unique_ptr<audio::BufferAL> make_buffer(audio::Device& device, const std::vector<i16>& samples,
                                                    u32 channels = 1)
{
    std::unique_ptr<audio::BufferAL> buffer(static_cast<audio::BufferAL*>(device.create_buffer("test buffer")));
    const u32 size = u32(samples.size() * 2);
    if (!buffer->create_empty(44100, 16, channels, size) || !buffer->fill(samples.data(), size))
        return nullptr;
    return buffer;
}

inline float peak(const std::vector<float>& samples, size_t from = 0, size_t to = size_t(-1))
{
    float m = 0.0f;
    for (size_t i = from; i < samples.size() && i < to; ++i)
        m = std::max(m, std::fabs(samples[i]));
    return m;
}

} // namespace tarnel::test
