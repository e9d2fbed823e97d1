// Random numbers: TinyMT32 against a straight transcription of its definition, exact chances,
// weighted picks and the combined congruential generator.
#include "Core/math/Random.h"
#include "Core/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

// The generator written out from its definition, independent of the engine's code.
struct ReferenceTinyMT {
    // The state is four words, of which the top bit of s[0] is never used: advance masks it off.
    uint32_t s[4];
    static constexpr uint32_t m1 = 0xdeadbeaf, m2 = 0xdeadbabe, tm = 0xaaaaaaaa;

    explicit ReferenceTinyMT(uint32_t seed)
    {
        s[0] = seed;
        s[1] = m1;
        s[2] = m2;
        s[3] = tm;
        // Seven steps run round the four words: i = 4 comes back to s[0] and mixes in s[3]. Each
        // step reads the word the previous one changed, so the order matters.
        for (int i = 1; i < 8; i++)
            s[i & 3] ^= uint32_t(i) + UINT32_C(1812433253) * (s[(i - 1) & 3] ^ (s[(i - 1) & 3] >> 30));
        // From an all-zero state advance would only produce zeros, so fixed words replace it. The
        // mask leaves out the unused top bit, which could not help.
        if ((s[0] & 0x7fffffff) == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) {
            s[0] = 0x54;
            s[1] = 0x49;
            s[2] = 0x4e;
            s[3] = 0x59;
        }
        // Eight steps are thrown away before the first draw; leaving them out would shift the
        // whole sequence.
        for (int i = 0; i < 8; i++)
            advance();
    }
    void advance()
    {
        uint32_t x, y;
        y = s[3];
        x = (s[0] & 0x7fffffff) ^ s[1] ^ s[2];
        x ^= (x << 1);
        y ^= (y >> 1) ^ x;
        // The words move down one place. s[1] must take the old s[2] before s[2] is overwritten,
        // and the XORs with m1 and m2 come after the move.
        s[0] = s[1];
        s[1] = s[2];
        s[2] = x ^ (y << 10);
        s[3] = y;
        if (y & 1) {
            s[1] ^= m1;
            s[2] ^= m2;
        }
    }
    uint32_t u32()
    {
        advance();
        uint32_t t1 = s[0] + (s[2] >> 8);
        // The low bit of the sum decides whether tm is mixed in. The state itself is not changed
        // by this.
        return (t1 & 1) ? (s[3] ^ t1 ^ tm) : (s[3] ^ t1);
    }
    float f01()
    {
        union {
            uint32_t u;
            float f;
        } conv;
        // The top 23 bits become the fraction of a float between 1 and 2, and subtracting 1 moves
        // it to [0, 1). A draw of 0x80000000 gives the bits 0x3fc00000, which is 1.5, and so
        // returns 0.5.
        conv.u = (u32() >> 9) | 0x3f800000u;
        return conv.f - 1.0f;
    }
    bool chance(float p)
    {
        // A draw picks one of 2^32 equal slices of [0, 1). A p at or below the slice gives false,
        // one at or above its end gives true, and one inside it is stretched to the full range and
        // decided by another draw. With p = 1e-12 and a draw of 0, p becomes about 0.0043 for the
        // next round.
        for (;;) {
            float u = float(u32()) * (1.0f / 4294967296.0f);
            if (p <= u)
                return false;
            if (p >= u + 1.0f / 4294967296.0f)
                return true;
            p = (p - u) * 4294967296.0f;
        }
    }
};

// Numerical Recipes' ran2, transcribed with its own constants.
struct ReferenceRan2 {
    long idum, idum2 = 123456789, iy = 0, iv[32];
    explicit ReferenceRan2(long seed)
    {
        // Zero would stay zero under multiplication, so it becomes 1. A negative seed counts by
        // its size, so -5 and 5 give the same sequence.
        idum = seed == 0 ? 1 : (seed < 0 ? -seed : seed);
        idum2 = idum;
        // Of the 40 steps the first eight, j = 39 to 32, only warm up; the other 32 fill the table
        // from the top down to iv[0].
        for (int j = 32 + 7; j >= 0; j--) {
            long k = idum / 53668;
            idum = 40014 * (idum - k * 53668) - k * 12211;
            if (idum < 0)
                idum += 2147483563;
            if (j < 32)
                iv[j] = idum;
        }
        iy = iv[0];
    }
    float next()
    {
        long k = idum / 53668;
        // Computes 40014 * idum modulo 2147483563 without forming the large product. It works
        // because 40014 * 53668 + 12211 = 2147483563; a negative result is put right by adding the
        // modulus once.
        idum = 40014 * (idum - k * 53668) - k * 12211;
        if (idum < 0)
            idum += 2147483563;
        k = idum2 / 52774;
        idum2 = 40692 * (idum2 - k * 52774) - k * 3791;
        if (idum2 < 0)
            idum2 += 2147483399;
        // The divisor is 67108862, so the largest iy, 2147483562, gives 31 and j stays inside the
        // table.
        int j = int(iy / (1 + 2147483562 / 32));
        iy = iv[j] - idum2;
        // The slot is refilled only after its old value has gone into iy; the other way round
        // would lose the shuffled value.
        iv[j] = idum;
        // Lifts iy back to at least 1, so the result is never 0.
        if (iy < 1)
            iy += 2147483562;
        float temp = float((1.0 / 2147483563) * iy);
        // The cap keeps the result below 1 even when the conversion to float rounds up.
        return temp > 1.0f - 1.2e-7f ? 1.0f - 1.2e-7f : temp;
    }
};

} // namespace

TEST(Random, matches_the_transcribed_generator)
{
    for (u32 seed : {0u, 1u, 12345u, 0xbabababau, 0xffffffffu}) {
        Random r;
        r.seed(seed);
        ReferenceTinyMT ref(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(r.next_u32(), ref.u32()) << "seed " << seed << " draw " << i;
        // The float draws continue the same two sequences, so this also checks that both sides
        // have used up the same number of draws. The comparison is exact, without a tolerance.
        for (int i = 0; i < 2000; ++i) {
            const float f = r.next01();
            ASSERT_EQ(f, ref.f01());
            ASSERT_GE(f, 0.0f);
            ASSERT_LT(f, 1.0f);
        }
    }
}

TEST(Random, repeats_a_sequence_from_its_seed_or_saved_state)
{
    Random a, b;
    a.seed(77);
    b.seed(77);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(a.next_u32(), b.next_u32());
    u8 state[28];
    ASSERT_EQ(Random::state_size(), 28u);
    // The state is taken after ten draws, so c has to continue with the eleventh and not start
    // over.
    a.get_state(state);
    Random c;
    EXPECT_FALSE(c.is_seeded());
    c.set_state(state);
    EXPECT_TRUE(c.is_seeded());
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(a.next_u32(), c.next_u32());
    // The saved state is the four status words, then mat1, mat2, tmat.
    u32 words[7];
    std::memcpy(words, state, sizeof(words));
    EXPECT_EQ(words[4], 0xdeadbeafu);
    EXPECT_EQ(words[5], 0xdeadbabeu);
    EXPECT_EQ(words[6], 0xaaaaaaaau);
}

TEST(Random, seeds_itself_with_a_fixed_default_on_first_draw)
{
    Random fresh, seeded;
    seeded.seed(0xbabababa);
    EXPECT_EQ(fresh.next_int(1000), seeded.next_int(1000));
    EXPECT_EQ(fresh.next_float(2.0f), seeded.next_float(2.0f));
    EXPECT_EQ(fresh.range(-1.0f, 1.0f), seeded.range(-1.0f, 1.0f));

    Random unseeded_chance, chance_seeded;
    // An unseeded chance starts from a different default, 0xabababab, than the other draws, which
    // use 0xbabababa.
    chance_seeded.seed(0xabababab);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(unseeded_chance.chance(0.5f), chance_seeded.chance(0.5f));

    // reset makes the next draw seed again, so the sequence starts over.
    Random r;
    const i32 first = r.next_int(1 << 20);
    r.next_int(5);
    r.reset();
    EXPECT_FALSE(r.is_seeded());
    EXPECT_EQ(r.next_int(1 << 20), first);
    r.reset();
    // After reset the generator counts as unseeded, so ensure_seeded really applies the 9 and
    // gives the same sequence as seed(9).
    r.ensure_seeded(9);
    Random nine;
    nine.seed(9);
    EXPECT_EQ(r.next_u32(), nine.next_u32());
}

TEST(Random, next_int_stays_below_n)
{
    Random r;
    r.seed(3);
    for (i32 n : {1, 2, 7, 1000}) {
        for (int i = 0; i < 5000; ++i) {
            const i32 v = r.next_int(n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
        }
    }
    // A range of zero is accepted and answers 0, the one case where the result is not below n.
    EXPECT_EQ(r.next_int(0), 0);
}

TEST(Random, chance_refines_draws_exactly)
{
    // The decisions follow the transcribed rule draw for draw, including probabilities finer
    // than one 32-bit draw.
    for (float p : {0.0f, 1.0f, 0.5f, 0.3f, 1e-12f, 0.99999994f, 2.3283064e-10f}) {
        // Both sides start again from seed 21 for each probability. They stay together only if
        // they use the same number of draws per decision, so one extra or missing refinement shows
        // up in later rounds.
        Random r;
        r.seed(21);
        ReferenceTinyMT ref(21);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(r.chance(p), ref.chance(p)) << p;
    }
    // The frequency of a 0.3 chance, within five standard deviations.
    Random r;
    r.seed(5);
    const int n = 200000;
    int hits = 0;
    for (int i = 0; i < n; ++i)
        hits += r.chance(0.3f);
    // The tolerance is 5 * sqrt(0.21 / 200000), about 0.005.
    EXPECT_NEAR(double(hits) / n, 0.3, 5 * std::sqrt(0.3 * 0.7 / n));
    EXPECT_FALSE(r.chance(0.0f));
    EXPECT_TRUE(r.chance(1.0f));
    EXPECT_FALSE(r.chance(std::nanf("")));
}

TEST(WeightedRandom, stores_cumulative_shares)
{
    core::WeightedRandom w;
    // The sum is 4, so the shares 0.25, 0.25 and 0.5 add up to 0.25, 0.5 and 1.
    const f32 weights[] = {1, 1, 2};
    w.set_weights(weights);
    ASSERT_EQ(w.weight_count(), 3u);
    EXPECT_FLOAT_EQ(w.cumulative(0), 0.25f);
    EXPECT_FLOAT_EQ(w.cumulative(1), 0.5f);
    EXPECT_FLOAT_EQ(w.cumulative(2), 1.0f);
}

TEST(WeightedRandom, picks_with_the_given_weights)
{
    struct Case {
        std::vector<f32> weights;
        std::vector<double> shares;
    } cases[] = {
        {{1, 0, 1}, {0.5, 0.0, 0.5}},   {{5}, {1.0}},
        {{1, 1, 2}, {0.25, 0.25, 0.5}}, {{1, 2, 3, 4}, {0.1, 0.2, 0.3, 0.4}},
        {{0, 0}, {0.5, 0.5}},  // no positive sum: alike
        {{-3, 1}, {0.0, 1.0}}, // negative weights count as none
    };
    for (const Case& c : cases) {
        core::WeightedRandom w;
        w.set_weights(c.weights);
        const int n = 100000;
        std::vector<int> hits(c.weights.size());
        for (int i = 0; i < n; ++i) {
            const i32 k = w.next();
            ASSERT_GE(k, 0);
            ASSERT_LT(k, i32(hits.size()));
            ++hits[u32(k)];
        }
        for (size_t k = 0; k < hits.size(); ++k) {
            // A share of 0 must never be picked at all. The others get five standard deviations,
            // about 0.008 for a share of 0.5; the added 1e-9 keeps the tolerance above zero when
            // the share is 1 and the deviation vanishes.
            const double p = c.shares[k];
            if (p == 0.0)
                EXPECT_EQ(hits[k], 0) << k;
            else
                EXPECT_NEAR(double(hits[k]) / n, p, 5 * std::sqrt(p * (1 - p) / n) + 1e-9) << k;
        }
    }
}

TEST(WeightedRandom, never_repeats_with_no_repeat)
{
    core::WeightedRandom w;
    // With two weights and no repeats, the picks must alternate whatever the weights are.
    const f32 two[] = {3, 1};
    w.set_weights(two);
    w.enable_no_repeat();
    i32 previous = w.next();
    for (int i = 0; i < 100; ++i) {
        const i32 k = w.next();
        ASSERT_NE(k, previous);
        previous = k;
    }
    // One index holding every share cannot avoid repeating; the pick still returns.
    const f32 lopsided[] = {1, 0, 0};
    w.set_weights(lopsided);
    w.enable_no_repeat();
    EXPECT_EQ(w.next(), 0);
    EXPECT_EQ(w.next(), 0);
    // A single weight clears no-repeat.
    const f32 one[] = {1};
    w.set_weights(one);
    w.enable_no_repeat();
    EXPECT_EQ(w.next(), 0);
    EXPECT_EQ(w.next(), 0);
}

TEST(WeightedRandom, advances_by_a_drawn_number_of_picks)
{
    const f32 weights[] = {1, 2, 3};
    core::WeightedRandom a, b;
    a.seed(8);
    b.seed(8);
    a.set_weights(weights);
    b.set_weights(weights);
    Random g, copy;
    g.seed(4);
    copy.seed(4);
    a.advance_random(&g, 10);
    // copy has the same seed as g, so it foretells the number advance_random draws. b then makes
    // that many picks by hand and must end at the same place as a.
    const i32 k = copy.next_int(10);
    for (i32 i = 0; i < k; ++i)
        b.next();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(a.next(), b.next());

    core::WeightedRandom empty;
    empty.advance_random(&g, 10); // no weights: nothing
    // g and copy have each made one draw so far, so they agree here only if the empty picker took
    // nothing from g.
    EXPECT_EQ(g.next_u32(), copy.next_u32());
}

TEST(WeightedRandom, reports_missing_weights)
{
    // The recorder has to exist before the calls whose assertions it is asked about.
    test::AssertRecorder asserts;
    core::WeightedRandom w;
    // Picking before any weights are set raises an assertion and answers -1, which is not a valid
    // index.
    EXPECT_EQ(w.pick(), -1);
    EXPECT_TRUE(asserts.saw("_inited"));
    w.set_weights({});
    EXPECT_TRUE(asserts.saw("weight.count()"));
    EXPECT_EQ(w.weight_count(), 0u);
}

TEST(LcgRandom, follows_the_published_generator_for_every_seed_form)
{
    // The seeds cover zero, both signs and -2147483647, the lowest i32 whose size still fits in an
    // i32.
    for (i32 seed : {1, 0, -5, 5, 424242, -2147483647}) {
        core::LcgRandom r;
        r.seed(seed);
        ReferenceRan2 ref(seed);
        for (int i = 0; i < 1000; ++i) {
            const f32 v = r.next();
            ASSERT_EQ(v, ref.next()) << seed << " " << i;
            ASSERT_GT(v, 0.0f);
            ASSERT_LE(v, 0.99999988f);
        }
    }
    core::LcgRandom zero, one, minus, plus;
    zero.seed(0);
    one.seed(1);
    minus.seed(-5);
    plus.seed(5);
    for (int i = 0; i < 10; ++i) {
        // Equal sequences show that seed 0 acts as 1 and that the sign of a seed is dropped.
        ASSERT_EQ(zero.next(), one.next());
        ASSERT_EQ(minus.next(), plus.next());
    }
}
