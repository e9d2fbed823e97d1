// Envelope curves at the values the effects rely on, the key ordering, keys at one time, the
// four-component envelope and the "key" children both flavours read and write.
#include "Core/da_TreeTestSupport.h"
#include "Core/math/Envelope.h"
#include <gtest/gtest.h>

#include <string>

using namespace tarnel;

namespace {

// The envelope is built first, from the address of an array whose initialiser runs afterwards.
// Keys are therefore added after construction, as the tests do.
struct ScalarKeys4 {
    Envelope env{keys, 4};
    Envelope::Key keys[4] = {};
};
struct ColorKeys4 {
    Envelope4 env{keys, 4};
    Envelope4::Key keys[4] = {};
};

// Samples with a new cursor. begin puts it on the first key's time and advance adds x to that, so
// x counts from the first key and not from time 0: with keys at 0.5 and 1, x = 0.25 samples at
// 0.75.
template <class Env>
auto sample4(const Env& e, float x)
{
    typename Env::Cursor c;
    e.begin(c);
    e.advance(x, c);
    return c;
}

// The node "e" of a .tc text.
struct EnvelopeText {
    // Members are built in the order of declaration, so tree must stay declared ahead of ok: the
    // initialiser of ok parses into it.
    explicit EnvelopeText(const std::string& text) : ok(tarnel::test::parse_tc(text, tree).ok) {}
    const da::Node* node() const { return tree.root() ? tree.root()->child(0) : nullptr; }
    da::Tree tree;
    bool ok;
};

} // namespace

TEST(EnvelopeCurves, the_values_the_effectors_rely_on)
{
    struct Case {
        i32 kind;
        float from, to, at, expected;
    };
    // OutSquare weighs by t², so going from 1 to 0 at 0.25 gives 1 - 0.0625 = 0.9375. The quintics
    // use 0.5⁵ = 0.03125 and its mirror. Kinds outside the range, 8 and -1, give 0 and not the
    // starting value.
    const Case cases[] = {
        {Envelope::Linear, 1, 0, 0.25f, 0.75f},
        {Envelope::OutSquare, 1, 0, 0.25f, 0.9375f},
        {Envelope::OutQuintic, 0, 1, 0.5f, 0.96875f},
        {Envelope::InQuintic, 0, 1, 0.5f, 0.03125f},
        {Envelope::InElastic, 0, 1, 0.5f, 0.09375f},
        {Envelope::OutElastic, 0, 1, 0.5f, 0.90625f},
        {8, 0, 1, 0.5f, 0.0f},
        {-1, 3, 4, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        ScalarKeys4 e;
        // The kind of a key shapes the segment that leaves it, so the case's kind belongs on the
        // first key.
        e.env.add_key(c.kind, 0.0f, c.from);
        e.env.add_key(Envelope::Linear, 1.0f, c.to);
        EXPECT_NEAR(sample4(e.env, c.at).value, c.expected, 1e-6f) << c.kind;
        // At the last key its own value is taken, which holds even for the kinds without a curve.
        EXPECT_EQ(sample4(e.env, 1.0f).value, c.to) << c.kind;
    }
}

TEST(EnvelopeCurves, keys_at_one_time_take_the_later_value)
{
    // Two keys at 0.5: without care the segment between them divides 0 by 0.
    ScalarKeys4 e;
    e.env.add_key(Envelope::Linear, 0.0f, 0.0f);
    e.env.add_key(Envelope::Linear, 0.5f, 1.0f);
    e.env.add_key(Envelope::Linear, 0.5f, 3.0f);
    e.env.add_key(Envelope::Linear, 1.0f, 5.0f);
    // Coming from before, time 0.5 is reached as the end of the first segment, so the earlier of
    // the two keys answers.
    EXPECT_EQ(sample4(e.env, 0.5f).value, 1.0f); // the end of the first segment
    ScalarKeys4 f;
    f.env.add_key(Envelope::Linear, 0.5f, 1.0f);
    f.env.add_key(Envelope::Linear, 0.5f, 3.0f);
    f.env.add_key(Envelope::Linear, 1.0f, 5.0f);
    // Here the equal keys come first, and begin must settle on the later one, with value 3. A
    // further 0.25 is half way to the key at 1: (3 + 5) / 2 = 4.
    EXPECT_EQ(sample4(f.env, 0.0f).value, 3.0f);
    EXPECT_EQ(sample4(f.env, 0.25f).value, 4.0f);

    ColorKeys4 c;
    c.env.add_key(0.5f, 1, 1, 1, 1);
    c.env.add_key(0.5f, 0, 0, 0, 0);
    c.env.add_key(1.0f, 1, 0, 0, 0);
    // All zeros means that the second key at 0.5 was taken; the first would give ones.
    const auto s = sample4(c.env, 0.0f);
    for (float v : s.value)
        EXPECT_EQ(v, 0.0f);
}

TEST(EnvelopeCurves, the_key_ordering_sorts_and_pulls_equal_times_apart)
{
    ScalarKeys4 e;
    e.env.add_key(Envelope::Linear, 1.0f, 10.0f);
    e.env.add_key(Envelope::BiCubic, 0.0f, 0.0f);
    e.env.add_key(Envelope::Linear, 0.5f, 5.0f);
    e.env.add_key(Envelope::Linear, 0.5f, 5.0f);
    // Sorting alone would leave two keys at 0.5. The second is moved on by 0.0001, so the segment
    // between them has a length to divide by.
    e.env.sort_keys();
    const float times[] = {0.0f, 0.5f, 0.5001f, 1.0f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(e.env.key(i).time, times[i], 1e-7f) << i;
    EXPECT_EQ(e.env.key(0).kind, Envelope::BiCubic); // keys move whole

    // A run of equal times steps on from each shifted key.
    ColorKeys4 c;
    for (int i = 0; i < 3; ++i)
        c.env.add_key(0.25f, float(i), 0, 0, 0);
    // The third key is set against the already shifted second: 0.25 lies before 0.2501 and is
    // moved to 0.2502, which keeps the times rising.
    c.env.sort_keys();
    EXPECT_NEAR(c.env.key(1).time, 0.2501f, 1e-7f);
    EXPECT_NEAR(c.env.key(2).time, 0.2502f, 1e-7f);
}

TEST(EnvelopeCurves, four_components_blend_linearly_and_stop_at_the_last_key)
{
    ColorKeys4 e;
    auto none = sample4(e.env, 0.3f);
    for (float v : none.value)
        EXPECT_EQ(v, 0.0f);
    e.env.add_key(0.0f, 1, 0, 0, 1);
    // With a single key there is nothing to blend towards, so its value holds however far the
    // cursor goes.
    auto one = sample4(e.env, 5.0f);
    EXPECT_EQ(one.value[0], 1.0f);
    EXPECT_EQ(one.value[3], 1.0f);
    e.env.add_key(1.0f, 0, 0, 1, 0);
    const auto mid = sample4(e.env, 0.25f);
    EXPECT_EQ(mid.value[0], 0.75f);
    EXPECT_EQ(mid.value[2], 0.25f);
    EXPECT_EQ(mid.value[3], 0.75f);
    const auto end = sample4(e.env, 3.0f);
    EXPECT_EQ(end.value[2], 1.0f);
    // The cursor rests on the last key and not one past it, so the index remains usable.
    EXPECT_EQ(end.index, 1u);
    EXPECT_TRUE(e.env.add_key(2.0f, 0, 0, 0, 0));
    EXPECT_TRUE(e.env.add_key(3.0f, 0, 0, 0, 0));
    // The array is full at four keys. The refused fifth leaves the count and the last time as they
    // were.
    EXPECT_FALSE(e.env.add_key(4.0f, 9, 9, 9, 9));
    EXPECT_EQ(e.env.count, 4u);
    EXPECT_EQ(e.env.last_time(), 3.0f);
}

TEST(EnvelopeCurves, key_children_read_and_write_both_flavours)
{
    EnvelopeText t("e { key { type = 5 time = 0 val = 1 } key { time = 1 } key { time = 2 val = 3 } "
                   "other { } key { time = 3 val = 4 } key { time = 4 val = 5 } }");
    ASSERT_TRUE(t.ok);
    ScalarKeys4 e;
    e.keys[1].value = 7.0f; // a missing "val" keeps what the slot held
    e.keys[1].kind = 6;     // a missing "type" reads as 0
    // Children not named "key" are passed over and take no slot, so the key at time 3 lands in
    // slot 3.
    e.env.read(t.node());
    ASSERT_EQ(e.env.count, 4u); // the fifth key finds no room
    EXPECT_EQ(e.env.key(0).kind, 5);
    EXPECT_EQ(e.env.key(1).value, 7.0f);
    EXPECT_EQ(e.env.key(1).kind, 0);
    EXPECT_EQ(e.env.key(3).time, 3.0f);

    da::Tree out;
    out.create_root();
    // The "key" children go directly under the given node. The root of this tree can therefore be
    // read back as an envelope node without a child in between.
    ASSERT_TRUE(e.env.write(&out, out.root_id()));
    ScalarKeys4 back;
    back.env.read(out.root());
    ASSERT_EQ(back.env.count, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(back.env.key(i).time, e.env.key(i).time);
        EXPECT_EQ(back.env.key(i).value, e.env.key(i).value);
        EXPECT_EQ(back.env.key(i).kind, e.env.key(i).kind);
    }

    EnvelopeText c("e { key { time = 0 r = 1 g = 0.5 b = 0.25 a = 1 } key { time = 1 a = 0 } }");
    ColorKeys4 col;
    col.env.read(c.node());
    ASSERT_EQ(col.env.count, 2u);
    EXPECT_EQ(col.env.key(0).v[1], 0.5f);
    EXPECT_EQ(col.env.key(1).v[3], 0.0f);
    da::Tree cout;
    cout.create_root();
    ASSERT_TRUE(col.env.write(&cout, cout.root_id()));
    ColorKeys4 cback;
    cback.env.read(cout.root());
    ASSERT_EQ(cback.env.count, 2u);
    EXPECT_EQ(cback.env.key(0).v[2], 0.25f);

    // Reading from no node empties the envelope; the two keys read before do not stay.
    col.env.read(nullptr);
    EXPECT_EQ(col.env.count, 0u);
}
