// 1,000 states played frame by frame through one 200-key channel: the channel's forward cursor
// against finding each frame's segment by binary search over the keys.
#include "Engine/Animation/ani_Channel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tarnel;

namespace {

constexpr u32 KeyCount = 200;
constexpr u32 StateCount = 1000;
constexpr f32 Frame = 1.0f / 60.0f;

void build(ani2::Channel* c)
{
    c->reset(ani2::Channel::dataFloat1, ani2::Channel::interpLinear);
    for (u32 k = 0; k < KeyCount; ++k)
        c->add_key(f32(k) * 0.1f, f32((k * 37) % 11));
}

// The value at time t found by binary search, as an evaluator without a cursor would.
f32 value_by_search(const ani2::Channel& c, f32 t)
{
    const ani2::Channel::Key* first = c.key(0);
    const ani2::Channel::Key* last = first + c.key_count();
    const ani2::Channel::Key* k2 =
        std::upper_bound(first, last, t, [](f32 time, const ani2::Channel::Key& k) { return time < k.time; });
    if (k2 == first)
        return first->v[0];
    if (k2 == last)
        return (last - 1)->v[0];
    const ani2::Channel::Key* k1 = k2 - 1;
    const f32 u = (t - k1->time) / (k2->time - k1->time);
    return k1->v[0] + u * (k2->v[0] - k1->v[0]);
}

void BM_ForwardCursor(benchmark::State& st)
{
    ani2::Channel c;
    build(&c);
    std::vector<ani2::Channel::State> states(StateCount);
    for (u32 i = 0; i < StateCount; ++i) {
        c.init_state(&states[i]);
        c.advance(f32(i) * 0.019f, &states[i]); // players spread over the channel
    }
    f32 sum = 0.0f;
    for (auto _ : st) {
        for (ani2::Channel::State& s : states) {
            if (s.time > c.duration())
                c.init_state(&s);
            c.advance(Frame, &s);
            sum += s.value[0];
        }
    }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * StateCount);
}
BENCHMARK(BM_ForwardCursor);

void BM_BinarySearch(benchmark::State& st)
{
    ani2::Channel c;
    build(&c);
    std::vector<f32> times(StateCount);
    for (u32 i = 0; i < StateCount; ++i)
        times[i] = f32(i) * 0.019f;
    f32 sum = 0.0f;
    for (auto _ : st) {
        for (f32& t : times) {
            if (t > c.duration())
                t = 0.0f;
            t += Frame;
            sum += value_by_search(c, t);
        }
    }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * StateCount);
}
BENCHMARK(BM_BinarySearch);

} // namespace

BENCHMARK_MAIN();
