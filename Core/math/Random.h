// Random numbers: TinyMT32 generators (Random, core::WeightedRandom) and L'Ecuyer's combined
// generator with a Bays-Durham shuffle (core::LcgRandom).
//
// Contract: small value objects that carry their own state, so each user has an independent,
// reproducible sequence; a seed fixes it and the 28-byte state can be saved and restored.
// A Random is unseeded until seed, set_state or its first draw; a draw from an unseeded generator
// first seeds it with a fixed default (0xbabababa, or 0xabababab for chance), so generators that
// are never seeded explicitly all give the same sequence. Not thread-safe: one user thread each;
// the global generator belongs to the main thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

#include <span>

namespace tarnel {

namespace core {

// TinyMT32 state: four status words, then the parameters mat1, mat2 and tmat (28 bytes).
struct TinyMT32 {
    u32 status[4];
    u32 mat1;
    u32 mat2;
    u32 tmat;

    static constexpr u32 Mat1 = 0xdeadbeafu;
    static constexpr u32 Mat2 = 0xdeadbabeu;
    static constexpr u32 TMat = 0xaaaaaaaau;

    // Sets the engine's parameters and initialises the status from seed.
    void init(u32 seed);
    void step();
    // One step, tempered.
    u32 next_u32();
    // One step as a float in [0, 1) from the tempered value's top 23 bits.
    f32 next01();
    // True with probability p, exact beyond the resolution of one 32-bit draw.
    bool chance(f32 p);
};
static_assert(sizeof(TinyMT32) == 28, "the saved generator state is 28 bytes");

} // namespace core

class Random {
public:
    static constexpr u32 DefaultSeed = 0xbabababau;
    static constexpr u32 ChanceSeed = 0xababababu;

    Random() = default;

    // The program's shared generator (main thread).
    static Random& global();

    void seed(u32 seed);
    // Back to unseeded: the next draw seeds again with the default.
    void reset() { _flags &= ~SeededBit; }
    // Seeds with seed unless already seeded.
    void ensure_seeded(u32 seed = DefaultSeed)
    {
        if (!(_flags & SeededBit))
            this->seed(seed);
    }
    bool is_seeded() const { return (_flags & SeededBit) != 0; }

    // The 28-byte state; set_state marks the generator seeded.
    void get_state(void* out) const;
    void set_state(const void* in);
    static constexpr u32 state_size() { return sizeof(core::TinyMT32); }

    u32 next_u32();
    // Uniform in [0, 1).
    f32 next01();
    // Truncation of next01 * n: 0 to n - 1 for n >= 1, 0 for n = 0.
    i32 next_int(i32 n);
    // next01 * max.
    f32 next_float(f32 max);
    // min + next_float(max - min).
    f32 range(f32 min, f32 max);
    // True with probability p.
    bool chance(f32 p);

private:
    static constexpr u8 SeededBit = 1;
    core::TinyMT32 _state{};
    u8 _flags = 0;
};

namespace core {

// Picks indices with given relative weights, optionally never the same index twice in a row.
class WeightedRandom {
public:
    // Empty weights on "TmpMem", seeded with 0xabababab.
    WeightedRandom();

    void seed(u32 seed);
    // Stores the cumulative shares of the weights (negative weights count as 0; weights that sum
    // to 0 count as equal). An empty list is reported ("weight.count()") and changes nothing.
    void set_weights(std::span<const f32> weights);
    // No index twice in a row, once at least 2 weights are set.
    void enable_no_repeat();
    // One weighted pick; -1 when no weights are set ("_inited").
    i32 pick();
    // A pick that honours no-repeat, remembered as the previous index.
    i32 next();
    // Makes k = generator.next_int(count) picks and drops them (the global Random when generator
    // is null); nothing without weights.
    void advance_random(Random* generator, u32 count);
    // advance_random over the number of weights.
    void skip_random(Random* generator) { advance_random(generator, _weights.count()); }

    u32 weight_count() const { return _weights.count(); }
    // Cumulative share of weights 0 to i.
    f32 cumulative(u32 i) const { return i < _weights.count() ? _weights[i] : 0.0f; }

private:
    static constexpr u8 InitedBit = 1;
    static constexpr u8 NoRepeatBit = 2;

    TinyMT32 _state{};
    Array<f32> _weights;
    i32 _previous = -1;
    u8 _flags = 0;
};

// L'Ecuyer's combination of two multiplicative congruential generators with a 32-entry
// Bays-Durham shuffle table; the script environment's generator.
class LcgRandom {
public:
    LcgRandom() { seed(1); }
    // 0 counts as 1, a negative seed as its magnitude.
    void seed(i32 seed);
    // Uniform in (0, 1), at most 0.99999988.
    f32 next();

private:
    i32 _s1 = 1;
    i32 _s2 = 1;
    i32 _last = 0;
    i32 _table[32] = {};
};

} // namespace core
} // namespace tarnel
