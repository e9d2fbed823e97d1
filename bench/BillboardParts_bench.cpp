// The core's per-frame walk with the Billboard and SegmentBillboard pools allocated (1,024
// records each; every record's frame animation is in the walk's list, idle until played) and 32
// animations playing, against a walk over a list that holds only the 32 playing ones (what
// joining the list on play and leaving it on stop would give). Both run the same animations.
#include "Core/base/Array.h"
#include "Core/base/Updatable.h"
#include "Core/da/TimedValue.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace tarnel;

namespace {

constexpr u32 PlayingCount = 32;

struct Pools {
    Array<Updatable*> playing;

    Pools()
    {
        // The first allocation builds a pool's storage: every record is constructed then.
        const game::Handle s = game::SegmentBillboardPool::alloc();
        if (s == game::InvalidHandle)
            std::abort();
        game::SegmentBillboardPool::free(s);
        for (u32 i = 0; i < PlayingCount; ++i) {
            const game::Handle h = game::BillboardPool::alloc();
            if (h == game::InvalidHandle)
                std::abort();
            core::TimedValue& a = game::BillboardPool::get(h)->animation();
            a.setup(0.0f, 3.0f, core::AnimationLoop, 800, 0);
            a.restart();
            playing.push_back(&a, 32);
        }
    }
};

Pools& pools()
{
    static Pools p;
    return p;
}

void BM_WalkWithIdlePools(benchmark::State& state)
{
    pools();
    for (auto _ : state)
        Updatable::update_all(16.0f);
    state.counters["members"] = double(Updatable::member_count());
}
BENCHMARK(BM_WalkWithIdlePools);

void BM_WalkPlayingOnly(benchmark::State& state)
{
    Array<Updatable*>& list = pools().playing;
    for (auto _ : state) {
        // The walk's own loop over a list of the playing members only.
        for (Updatable* u : list) {
            if (u == nullptr || !u->active)
                continue;
            u->update(u->unscaled ? 16.0f : 16.0f);
        }
        Updatable::compact();
        benchmark::ClobberMemory();
    }
    state.counters["members"] = double(list.count());
}
BENCHMARK(BM_WalkPlayingOnly);

} // namespace

BENCHMARK_MAIN();
