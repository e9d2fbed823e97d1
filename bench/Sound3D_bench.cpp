// The per-frame update of the 3D sounds with 64 playing sounds, once with 1,024 idle sounds in
// the list as well (every pooled Sound3D part record holds one, in use or not) and once with
// only the 64: what idle sounds in the list cost the update. Null output of the sound library.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Audio/audio_World3D.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace tarnel;

namespace {

constexpr int PlayingCount = 64;
constexpr int IdleCount = 1024;

struct World {
    // Owned here for the life of the program, so the same 64 sounds play in both benchmarks.
    std::vector<std::unique_ptr<audio::Sound3D>> playing;

    World()
    {
        // Set before the audio system starts, since OpenAL Soft picks its output when it opens.
        // The empty configuration keeps a user's own settings out, and the 1 replaces values
        // already in the environment.
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        if (!audio::System::instance().start(nullptr) || !audio::World3D::instance().start(nullptr))
            std::abort();
        rc::PackageWriter writer;
        // 8000 samples of two bytes make the 16000 bytes passed below, about 0.18 seconds at 44100
        // Hz.
        std::vector<i16> samples(8000, 100);
        io::MemOutputStream payload;
        audio::write_buffer_payload(44100, 1, samples.data(), 16000, &payload);
        writer.add_record("AudioBuffer", "bench/hum", 2, payload.data(), payload.size());
        io::MemOutputStream package;
        writer.write(&package);
        io::MemInputStream in(package.data(), package.size());
        if (!rc::cache().load_package_from_stream(&in, "bench"))
            std::abort();
        for (int i = 0; i < PlayingCount; ++i) {
            auto sound = std::make_unique<audio::Sound3D>();
            sound->create("bench/hum");
            // Without looping, so short a sound would end during the measurement and no longer
            // count as playing.
            sound->looped = 1;
            sound->set_position(Vector3(float(i), 0.0f, 10.0f));
            // All 64 must get a source, or the benchmark would measure fewer playing sounds than
            // it says.
            if (!sound->attach_source())
                std::abort();
            playing.push_back(std::move(sound));
        }
        // One update ahead of the timing, so that work done only on a sound's first update is not
        // measured.
        audio::update_sounds_3d(0.016f, Vector3());
    }
};

World& world()
{
    static World w;
    return w;
}

void run(benchmark::State& state, int idle)
{
    // Comes first, as it starts the audio system before any idle sound is made.
    World& w = world();
    std::vector<std::unique_ptr<audio::Sound3D>> idle_sounds;
    for (int i = 0; i < idle; ++i) {
        idle_sounds.push_back(std::make_unique<audio::Sound3D>());
        // These get a position but no buffer and no source, which is what makes them idle.
        idle_sounds.back()->set_position(Vector3(float(i), 0.0f, 3000.0f));
    }
    float x = 0.0f;
    for (auto _ : state) {
        // Shifts the position passed to the update each time, so no two successive updates start
        // from the same distances.
        x += 0.01f;
        audio::update_sounds_3d(0.016f, Vector3(x, 0.0f, 0.0f));
    }
    // Shows the real length of the list: 64 + 1024 = 1088 is expected with the idle sounds and 64
    // without.
    state.counters["sounds"] = double(audio::sounds_3d().count());
    benchmark::DoNotOptimize(w.playing.size());
}

void BM_Update3D_WithIdle(benchmark::State& state)
{
    run(state, IdleCount);
}

void BM_Update3D_PlayingOnly(benchmark::State& state)
{
    run(state, 0);
}

} // namespace

BENCHMARK(BM_Update3D_WithIdle);
BENCHMARK(BM_Update3D_PlayingOnly);
BENCHMARK_MAIN();
