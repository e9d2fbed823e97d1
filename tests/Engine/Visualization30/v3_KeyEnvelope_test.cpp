// Key envelopes as the visual effects play them: one key holds, landing exactly on a key blends
// to that key from the one before it, and past the last key the cursor stops, time included.
#include "Core/math/Envelope.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

struct KeyEnvelopeFour {
    Envelope4 env{keys, 4};
    Envelope4::Key keys[4];
};

TEST(KeyEnvelope, one_key_holds_and_a_cursor_stops_past_the_last_key)
{
    KeyEnvelopeFour one;
    ASSERT_TRUE(one.env.add_key(0.5f, 0.1f, 0.2f, 0.3f, 0.4f));
    Envelope4::Cursor c;
    one.env.begin(c);
    EXPECT_EQ(c.time, 0.5f);
    one.env.advance(10.0f, c);
    EXPECT_EQ(c.value[3], 0.4f);
    EXPECT_EQ(c.time, 0.5f);

    KeyEnvelopeFour e;
    e.env.add_key(0.0f, 0, 0, 0, 0);
    e.env.add_key(1.0f, 1, 2, 3, 4);
    e.env.add_key(2.0f, 0, 0, 0, 8);
    e.env.begin(c);
    // Exactly onto the middle key: still before it, blended with f = 1.
    e.env.advance(1.0f, c);
    EXPECT_EQ(c.index, 0u);
    EXPECT_EQ(c.value[0], 1.0f);
    EXPECT_EQ(c.value[3], 4.0f);
    e.env.advance(0.5f, c);
    EXPECT_EQ(c.index, 1u);
    EXPECT_EQ(c.value[3], 6.0f);
    // Past the end: the last value, then nothing moves, time included.
    e.env.advance(5.0f, c);
    EXPECT_EQ(c.value[3], 8.0f);
    EXPECT_EQ(c.index, 2u);
    const float t = c.time;
    e.env.advance(1.0f, c);
    EXPECT_EQ(c.time, t);
    EXPECT_EQ(c.value[3], 8.0f);
}

} // namespace
} // namespace tarnel::test
