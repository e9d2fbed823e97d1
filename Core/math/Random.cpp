// TinyMT32, weighted picks and the combined congruential generator.
#include "Core/math/Random.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"

#include <cmath>
#include <cstring>

namespace tarnel {
namespace core {

namespace {
// Produces pseudo-random numbers from two independent families of generator. TinyMT32 advances
// four state words per draw; Random wraps one and calls ensure_seeded before drawing, while
// WeightedRandom owns another and maps its draws onto a table of running weight sums.
// WeightedRandom needs set_weights before it can pick, and its next adds repeat avoidance on top
// of pick. LcgRandom stands apart, combining two congruential sequences through a shuffle table
// that seed fills.
constexpr u32 RandomTinyMask = 0x7fffffffu;
constexpr f32 RandomTwoToMinus32 = 2.3283064365386963e-10f;
constexpr f32 RandomTwoTo32 = 4294967296.0f;
} // namespace

void TinyMT32::init(u32 seed)
{
    mat1 = Mat1;
    mat2 = Mat2;
    tmat = TMat;
    status[0] = seed;
    status[1] = mat1;
    status[2] = mat2;
    status[3] = tmat;
    // Mixes each word from its predecessor, treating the four words as a ring, so the seed reaches
    // all of them.
    for (u32 i = 1; i < 8; ++i) {
        const u32 prev = status[(i - 1) & 3];
        status[i & 3] ^= i + 1812433253u * (prev ^ (prev >> 30));
    }
    // step maps this state to all zeros and would stay there. The top bit of status[0] is left out
    // because step masks it away.
    if ((status[0] & RandomTinyMask) == 0 && status[1] == 0 && status[2] == 0 && status[3] == 0) {
        status[0] = 'T';
        status[1] = 'I';
        status[2] = 'N';
        status[3] = 'Y';
    }
    // Discards eight steps so that early draws are further from the raw seed.
    for (u32 i = 0; i < 8; ++i)
        step();
}

void TinyMT32::step()
{
    u32 y = status[3];
    u32 x = (status[0] & RandomTinyMask) ^ status[1] ^ status[2];
    x ^= x << 1;
    y ^= (y >> 1) ^ x;
    status[0] = status[1];
    status[1] = status[2];
    status[2] = x ^ (y << 10);
    status[3] = y;
    // The low bit of y decides whether the two matrix constants are folded in.
    if (y & 1) {
        status[1] ^= mat1;
        status[2] ^= mat2;
    }
}

u32 TinyMT32::next_u32()
{
    step();
    const u32 t1 = status[0] + (status[2] >> 8);
    u32 result = status[3] ^ t1;
    if (t1 & 1)
        result ^= tmat;
    return result;
}

f32 TinyMT32::next01()
{
    // The top 23 bits become the mantissa of a float in [1, 2), so subtracting 1 gives [0, 1): a
    // draw of 0x80000000 becomes 1.5, then 0.5.
    const u32 bits = (next_u32() >> 9) | 0x3f800000u;
    f32 f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

bool TinyMT32::chance(f32 p)
{
    // NaN fails both comparisons below and would keep the loop running forever.
    if (std::isnan(p))
        return false;
    for (;;) {
        const f32 u = f32(next_u32()) * RandomTwoToMinus32;
        if (p <= u)
            return false;
        if (p >= u + RandomTwoToMinus32)
            return true;
        // p lies between u and u + 2^-32, so its offset is rescaled into the chance for another
        // draw: a quarter of the way in becomes 0.25.
        p = (p - u) * RandomTwoTo32;
    }
}

} // namespace core

// ---- Random

Random& Random::global()
{
    // Callers share one sequence, so a draw by one changes what the next receives.
    static Random instance;
    return instance;
}

void Random::seed(u32 seed)
{
    _state.init(seed);
    _flags |= SeededBit;
}

void Random::get_state(void* out) const
{
    // Copies the raw state, so out must have room for sizeof(_state) bytes.
    if (out)
        std::memcpy(out, &_state, sizeof(_state));
}

void Random::set_state(const void* in)
{
    if (!in)
        return;
    std::memcpy(&_state, in, sizeof(_state));
    _flags |= SeededBit;
}

u32 Random::next_u32()
{
    ensure_seeded();
    return _state.next_u32();
}

f32 Random::next01()
{
    ensure_seeded();
    return _state.next01();
}

i32 Random::next_int(i32 n)
{
    ensure_seeded();
    // The draw is below 1 and the cast truncates, so a positive n gives 0 to n - 1: n = 6 with a
    // draw of 0.5 gives 3.
    return i32(_state.next01() * f32(n));
}

f32 Random::next_float(f32 max)
{
    ensure_seeded();
    return _state.next01() * max;
}

f32 Random::range(f32 min, f32 max)
{
    // Reversed bounds work too: range(5, 2) with a draw of 0.5 gives 3.5.
    return min + next_float(max - min);
}

bool Random::chance(f32 p)
{
    ensure_seeded(ChanceSeed);
    return _state.chance(p);
}

// ---- WeightedRandom

namespace core {

WeightedRandom::WeightedRandom() : _weights(mem::tmp_mem())
{
    // The fixed seed makes every new instance repeat the same sequence until seed is called.
    _state.init(Random::ChanceSeed);
}

void WeightedRandom::seed(u32 seed)
{
    _state.init(seed);
}

void WeightedRandom::set_weights(std::span<const f32> weights)
{
    if (weights.empty()) {
        if (report_assertion("weight.count()", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    const u32 n = u32(weights.size());
    if (!_weights.resize(n)) {
        log::error("Random", "out of memory for %u weights, ignoring them\n", n);
        return;
    }
    if (n == 1) {
        _weights[0] = 1.0f;
    } else {
        f32 sum = 0.0f;
        // Negative and NaN weights both fail the comparison and count as zero.
        for (f32 w : weights)
            sum += w > 0.0f ? w : 0.0f;
        const bool equal = !(sum > 0.0f) || std::isinf(sum);
        if (equal)
            log::warning("Random", "weights without a positive finite sum, picking all %u alike\n", n);
        f32 running = 0.0f;
        for (u32 i = 0; i < n; ++i) {
            const f32 w = weights[i] > 0.0f ? weights[i] : 0.0f;
            // Stores running sums, so weights 1 and 3 become 0.25 and 1.0.
            running += equal ? 1.0f / f32(n) : w / sum;
            _weights[i] = running;
        }
    }
    if (n < 2)
        _flags &= ~NoRepeatBit;
    _previous = -1;
    _flags |= InitedBit;
}

void WeightedRandom::enable_no_repeat()
{
    // Has no effect until at least two weights are set, so call it after set_weights.
    if (_weights.count() >= 2)
        _flags |= NoRepeatBit;
}

i32 WeightedRandom::pick()
{
    const bool _inited = (_flags & InitedBit) != 0;
    TARNEL_ASSERT(_inited);
    if (!_inited)
        return -1;
    const u32 n = _weights.count();
    if (n == 1)
        return 0;
    const f32* c = _weights.data();
    f32 u = f32(_state.next_u32()) * RandomTwoToMinus32;
    // The search stops at n - 2 because the last bucket takes whatever remains; rounding in its
    // stored sum does not matter here.
    u32 lo = 0, hi = n - 2;
    while (hi > lo) {
        // Midpoint without the overflow lo + hi could have: 2 and 5 give 0 + 3 = 3.
        const u32 mid = (lo & hi) + ((lo ^ hi) >> 1);
        if (u >= c[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    const f32 e = u + RandomTwoToMinus32;
    if (c[lo] >= e)
        return i32(lo);
    // The draw's interval [u, e) straddles bucket ends: settle it by further exact trials.
    for (;;) {
        // The chance is the part of the remaining interval that belongs to this bucket. If u is
        // already past the end of bucket n - 2, the chance is negative, the trial fails and the
        // last index is returned.
        if (_state.chance((c[lo] - u) / (e - u)))
            return i32(lo);
        u = c[lo];
        ++lo;
        if (lo == n - 1)
            return i32(n - 1);
        if (c[lo] >= e)
            return i32(lo);
    }
}

i32 WeightedRandom::next()
{
    i32 index = pick();
    if ((_flags & NoRepeatBit) && _previous >= 0 && u32(_previous) < _weights.count()) {
        // When every other index has no share left a repeat cannot be avoided.
        const u32 p = u32(_previous);
        const f32 share = _weights[p] - (p > 0 ? _weights[p - 1] : 0.0f);
        // Redrawing until the index differs keeps the other weights in proportion.
        if (share < 1.0f)
            while (index == _previous)
                index = pick();
    }
    _previous = index;
    return index;
}

void WeightedRandom::advance_random(Random* generator, u32 count)
{
    if (!(_flags & InitedBit) || _weights.count() == 0)
        return;
    Random& g = generator ? *generator : Random::global();
    // Skips 0 to count - 1 picks. Going through next also moves _previous, so repeat avoidance
    // carries on from the last skipped pick.
    const i32 k = g.next_int(i32(count));
    for (i32 i = 0; i < k; ++i)
        next();
}

// ---- LcgRandom

namespace {
constexpr i32 LcgM1 = 2147483563, LcgA1 = 40014, LcgQ1 = 53668, LcgR1 = 12211;
constexpr i32 LcgM2 = 2147483399, LcgA2 = 40692, LcgQ2 = 52774, LcgR2 = 3791;

// Computes a * s mod m within 32 bits, relying on m = a * q + r with r < q. For the first set, s =
// 53668 gives k = 1 and -12211, and adding m gives 2147471352, which is a * q.
inline i32 lcg_advance(i32 s, i32 a, i32 q, i32 r, i32 m)
{
    const i32 k = s / q;
    s = a * (s - k * q) - k * r;
    if (s < 0)
        s += m;
    return s;
}
} // namespace

void LcgRandom::seed(i32 seed)
{
    i64 s = seed;
    // Zero would map to itself forever, so seed 0 acts as seed 1.
    if (s == 0)
        s = 1;
    else if (s < 0)
        s = -s;
    if (s > 0x7fffffff)
        s = 0x7fffffff; // the magnitude of the most negative seed
    _s1 = i32(s);
    _s2 = _s1;
    // The first eight values are dropped; the next 32 fill the table from the top down.
    for (i32 j = 32 + 7; j >= 0; --j) {
        _s1 = lcg_advance(_s1, LcgA1, LcgQ1, LcgR1, LcgM1);
        if (j < 32)
            _table[j] = _s1;
    }
    _last = _table[0];
}

f32 LcgRandom::next()
{
    _s1 = lcg_advance(_s1, LcgA1, LcgQ1, LcgR1, LcgM1);
    _s2 = lcg_advance(_s2, LcgA2, LcgQ2, LcgR2, LcgM2);
    // _last is at most LcgM1 - 1, so the quotient stays within 0 to 31.
    const i32 j = _last / 67108862;
    _last = _table[j] - _s2;
    _table[j] = _s1;
    // Brings the difference back into 1 to LcgM1 - 1, which the next table index depends on.
    if (_last < 1)
        _last += LcgM1 - 1;
    const f32 result = f32(f64(_last) * 4.656613057391769e-10);
    // Rounding to f32 can lift the largest values to 1.0; the cap keeps results below it.
    constexpr f32 Highest = 0.99999988f;
    return result > Highest ? Highest : result;
}

} // namespace core
} // namespace tarnel
