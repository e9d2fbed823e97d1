// A volume refresh (the game sets the music volume every UI step) over 64 sources of a device
// on the library's null output, against the same alSourcef calls made directly on their names.
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_SourceAL.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace tarnel;

namespace {

constexpr int SourceCount = 64;

struct Sources {
    audio::DeviceAL device;
    std::vector<audio::SourceAL*> sources;
    std::vector<ALuint> names;

    Sources()
    {
        // Set before init, because OpenAL Soft reads this variable when it picks its output; set
        // later, it would not keep the run off real sound hardware.
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!device.init(nullptr))
            std::abort();
        for (int i = 0; i < SourceCount; ++i) {
            auto* s = static_cast<audio::SourceAL*>(device.create_source());
            if (s == nullptr)
                std::abort();
            // Odd indices become music and even ones effects, so the 64 sources split into 32 of
            // each.
            s->set_category(i % 2 ? audio::CategoryMusic : audio::CategoryEffects);
            sources.push_back(s);
            names.push_back(s->al_name());
        }
    }
    ~Sources()
    {
        for (audio::SourceAL* s : sources)
            device.destroy_source(s);
        device.shutdown();
    }
};

Sources& sources()
{
    // Built on the first call and shared by both benchmarks, so they work on the same 64 sources.
    static Sources s;
    return s;
}

void BM_VolumeRefresh(benchmark::State& state)
{
    // Called only to have the device and sources exist before the timed loop starts.
    sources();
    float volume = 0.5f;
    for (auto _ : state) {
        // Each iteration passes a value different from the last: 0.5, 0.51 and so on until one
        // exceeds 0.9, then 0.5 again.
        volume = volume > 0.9f ? 0.5f : volume + 0.01f;
        audio::set_music_volume(volume);
    }
    state.SetItemsProcessed(state.iterations() * SourceCount);
}
BENCHMARK(BM_VolumeRefresh);

void BM_DirectGainCalls(benchmark::State& state)
{
    const std::vector<ALuint>& names = sources().names;
    float volume = 0.5f;
    for (auto _ : state) {
        volume = volume > 0.9f ? 0.5f : volume + 0.01f;
        // Sets all 64 names, whatever their source's category.
        for (ALuint name : names)
            alSourcef(name, AL_GAIN, volume);
    }
    state.SetItemsProcessed(state.iterations() * SourceCount);
}
BENCHMARK(BM_DirectGainCalls);

} // namespace

BENCHMARK_MAIN();
