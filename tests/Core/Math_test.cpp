// Scalar math, 16-bit floats, vectors and colours.
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "Core/math/Vector4.h"
#include "MathTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace tarnel;
using test::AssertTrap;

namespace {

// Copies the bytes so that the bit pattern can be compared; as floats, -0.0 and 0.0 are equal and
// the sign would go unnoticed.
u32 bits_of(float f)
{
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

} // namespace

TEST(Mathf, constants_derive_from_the_truncated_pi)
{
    // The two literals are different floats, so exact comparisons tell which one the constants and
    // conversions are built on.
    EXPECT_EQ(Mathf::Pi, 3.141592f);
    EXPECT_NE(Mathf::Pi, 3.14159265f);
    EXPECT_EQ(Mathf::deg_to_rad(1.0f), 3.141592f / 180.0f);
    EXPECT_FLOAT_EQ(Mathf::deg_to_rad(1.0f), 0.017453289f);
    EXPECT_FLOAT_EQ(Mathf::rad_to_deg(1.0f), 57.29579f);
}

TEST(Mathf, clamp_keeps_values_within_its_tolerance)
{
    struct Case {
        float x, lo, hi, expected;
    };
    // Values less than about 0.001 outside the range come back unchanged: 1.0005 stays, 1.001
    // becomes 1. A result may therefore lie slightly outside lo and hi, and code that needs strict
    // bounds can't rely on this clamp.
    const Case cases[] = {
        {1.0005f, 0.0f, 1.0f, 1.0005f},   {1.001f, 0.0f, 1.0f, 1.0f}, {-0.001f, 0.0f, 1.0f, 0.0f},
        {-0.0009f, 0.0f, 1.0f, -0.0009f}, {0.5f, 0.0f, 1.0f, 0.5f},   {5.0f, 0.0f, 1.0f, 1.0f},
        {-5.0f, -2.0f, 2.0f, -2.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::clamp(c.x, c.lo, c.hi), c.expected) << c.x;
    // The tolerance can be given: with 1e-6 an excess of 5e-7 passes and one of 1e-5 is cut.
    EXPECT_EQ(Mathf::clamp_eps(1.0000005f, 0.0f, 1.0f, 1e-6f), 1.0000005f);
    EXPECT_EQ(Mathf::clamp_eps(1.00001f, 0.0f, 1.0f, 1e-6f), 1.0f);
    // in_range allows the same slack as clamp, so a value that clamp lets through also counts as
    // inside.
    EXPECT_TRUE(Mathf::in_range(-0.0009f, 0.0f, 1.0f));
    EXPECT_TRUE(Mathf::in_range(1.0009f, 0.0f, 1.0f));
    EXPECT_FALSE(Mathf::in_range(1.002f, 0.0f, 1.0f));
}

TEST(Mathf, wrap_moves_by_whole_periods_and_keeps_the_upper_end)
{
    struct Case {
        float x, lo, hi, expected;
    };
    // 725 drops two periods to 5, and -370 gains one to -10. The value 360 stays instead of
    // becoming 0, as both ends belong to the range.
    const Case cases[] = {
        {370.0f, 0.0f, 360.0f, 10.0f}, {360.0f, 0.0f, 360.0f, 360.0f}, {-10.0f, 0.0f, 360.0f, 350.0f},
        {0.0f, 0.0f, 360.0f, 0.0f},    {725.0f, 0.0f, 360.0f, 5.0f},   {-370.0f, -180.0f, 180.0f, -10.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Mathf::wrap(c.x, c.lo, c.hi), c.expected, 1e-4f) << c.x;

    AssertTrap trap;
    // A range without width has no period to move by; the assertion is reported and the value
    // comes back as it was.
    EXPECT_EQ(Mathf::wrap(5.0f, 1.0f, 1.0f), 5.0f);
    EXPECT_EQ(trap.last, "period >= Epsilon");
}

TEST(Mathf, wrap_of_far_or_infinite_values_ends)
{
    // Neighbouring floats near 1e30 are about 7.6e22 apart, so subtracting 360 changes nothing and
    // a loop that did so would never end. The result only has to land in the range.
    const float w = Mathf::wrap(1e30f, 0.0f, 360.0f);
    EXPECT_GE(w, 0.0f);
    EXPECT_LE(w, 360.0f);
    EXPECT_NEAR(Mathf::wrap(3600.5f, 0.0f, 360.0f), 0.5f, 1e-3f);
    EXPECT_TRUE(std::isnan(Mathf::wrap(INFINITY, 0.0f, 360.0f)));
}

TEST(Mathf, acos_and_sqrt_report_bad_arguments_and_go_on)
{
    AssertTrap trap;
    // Rounding can push a cosine just past 1. Within the tolerance this gives 0 without an
    // assertion, where the library acos would give NaN.
    EXPECT_EQ(Mathf::acos(1.0000005f), 0.0f);
    EXPECT_EQ(trap.count, 0);
    // Further out the argument is reported but still treated as -1, which gives the truncated Pi.
    EXPECT_EQ(Mathf::acos(-2.0f), 3.141592f);
    EXPECT_EQ(trap.last, "Mathf::abs(val)-1.0f < Epsilon");
    EXPECT_EQ(trap.count, 1);
    // The square root reports its argument too, but does not replace it, so the result is NaN.
    EXPECT_TRUE(std::isnan(Mathf::sqrt(-1.0f)));
    EXPECT_EQ(trap.last, "val > -Epsilon");
    EXPECT_EQ(trap.count, 2);
}

TEST(Mathf, signs_and_easing_curves)
{
    // sign has no zero result, and even -0.0 counts as positive. sign_eps returns 0 near zero:
    // 5e-7 is near enough, -2e-6 is not.
    EXPECT_EQ(Mathf::sign(-0.0f), 1);
    EXPECT_EQ(Mathf::sign(-3.0f), -1);
    EXPECT_EQ(Mathf::sign_eps(5e-7f), 0);
    EXPECT_EQ(Mathf::sign_eps(-2e-6f), -1);
    // The third argument is the change, not the end: at t = 1 the curve reaches 2 + 3 = 5.
    EXPECT_EQ(Mathf::ease_out_quint(1.0f, 2.0f, 3.0f), 5.0f);
    EXPECT_EQ(Mathf::smootherstep_lerp(0.5f, 0.0f, 1.0f), 0.5f);
    // Here the third argument is the end: 3 * 0.0625 - 2 * 0.015625 = 0.15625, and 2 + 0.15625 * 4
    // = 2.625.
    EXPECT_EQ(Mathf::smooth_step(0.25f, 2.0f, 6.0f), 2.625f);
    EXPECT_EQ(Mathf::ease_in_quad(0.5f, 0.0f, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::inverse_lerp(3.0f, 2.0f, 6.0f), 0.25f);
    EXPECT_FLOAT_EQ(Mathf::log(8.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::exp(Mathf::log(5.0f)), 5.0f);
}

TEST(Mathf, half_float_table)
{
    struct Case {
        float f;
        u16 h;
    };
    // Conversions that hold both ways.
    const Case exact[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800}, {65504.0f, 0x7BFF}, {6.103515625e-05f, 0x0400},
    };
    // The table includes the largest finite half, 65504, and the smallest normal one, 2^-14.
    for (const Case& c : exact) {
        EXPECT_EQ(Mathf::float_to_half(c.f), c.h) << c.f;
        EXPECT_EQ(Mathf::half_to_float(c.h), c.f) << c.h;
    }
    // One way: truncation, flush to zero and saturation.
    EXPECT_EQ(Mathf::float_to_half(65536.0f), 0x7C00);
    // The sign of zero is lost on the way to a half, though half_to_float keeps it for 0x8000.
    EXPECT_EQ(Mathf::float_to_half(-0.0f), 0);
    // 1e-5 is below 2^-14, so it becomes zero rather than a subnormal half. The way back does read
    // subnormals: 0x0001 is 2^-24.
    EXPECT_EQ(Mathf::float_to_half(1e-5f), 0);
    // Halves near 1 are 1/1024 apart, about 0.00098, so rounding would have given 0x3C01.
    EXPECT_EQ(Mathf::float_to_half(1.0009f), 0x3C00); // truncated, not rounded
    EXPECT_EQ(Mathf::float_to_half(INFINITY), 0x7C00);
    EXPECT_EQ(Mathf::half_to_float(0x0001), 1.0f / 16777216.0f);
    EXPECT_EQ(Mathf::half_to_float(0x03FF), 1023.0f / 16777216.0f);
    EXPECT_EQ(bits_of(Mathf::half_to_float(0x8000)), 0x80000000u);
    EXPECT_TRUE(std::isinf(Mathf::half_to_float(0x7C00)));
    EXPECT_TRUE(std::isnan(Mathf::half_to_float(0x7E00)));
}

TEST(Vector3, normalisation_forms_and_products)
{
    EXPECT_EQ(Vector3::normalized_copy(Vector3()), Vector3());
    // Vectors this short come back unchanged instead of being divided by a tiny length.
    EXPECT_EQ(Vector3::normalized_copy(Vector3(1e-7f, 0.0f, 0.0f)), Vector3(1e-7f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3::normalized_copy(Vector3(0.0f, 3.0f, 4.0f)), Vector3(0.0f, 0.6f, 0.8f));
    {
        AssertTrap trap;
        // Unlike normalized_copy, this form asserts on a zero length. Dividing by zero asserts as
        // well, and both then carry on, so the trap counts two.
        Vector3::normalized(Vector3());
        EXPECT_EQ(trap.last, "Mathf::abs(len) > 0.0f");
        Vector3 v(1.0f, 2.0f, 3.0f);
        v /= 0.0f;
        EXPECT_EQ(trap.last, "Mathf::abs( f ) > 0.0f");
        EXPECT_EQ(trap.count, 2);
    }
    const Vector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Vector3::cross(x, y), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Vector3::dot(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f)), 32.0f);
    EXPECT_EQ(Vector3(3.0f, 4.0f, 12.0f).length(), 13.0f);
}

TEST(Vector2, normalized_copy_and_in_place)
{
    // normalized returns a copy and leaves a zero vector at zero; normalize changes the vector
    // itself.
    EXPECT_EQ(Vector2(0.0f, 0.0f).normalized().x, 0.0f);
    Vector2 v(3.0f, 4.0f);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    Vector2 a(1.0f, 2.0f), b(3.0f, 4.0f);
    Vector2::swap(a, b);
    EXPECT_EQ(a.x, 3.0f);
    EXPECT_EQ(b.y, 2.0f);
}

TEST(Vector4, normalize_leaves_tiny_vectors_and_lerp_clamps)
{
    Vector4 tiny(1e-7f, 0.0f, 0.0f, 0.0f);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-7f);
    const Vector4 a(0.0f, 0.0f, 0.0f, 0.0f), b(2.0f, 4.0f, 6.0f, 8.0f);
    EXPECT_EQ(Vector4::lerp_clamped(a, b, 0.5f).y, 2.0f);
    // A factor of 3 is treated as 1, so the result is b.
    EXPECT_EQ(Vector4::lerp_clamped(a, b, 3.0f).w, 8.0f);
    EXPECT_EQ(Vector4::dot4(b, b), 120.0f);
}

TEST(Color, packing_and_unpacking)
{
    // Red is the lowest byte and alpha the highest: 0x80FF0000 has alpha 0x80, blue 0xFF and no
    // green or red.
    const Color c(0x80FF0000u);
    EXPECT_EQ(c.r(), 0.0f);
    EXPECT_EQ(c.g(), 0.0f);
    EXPECT_EQ(c.b(), 1.0f);
    EXPECT_EQ(c.a(), 128.0f / 255.0f);

    struct Case {
        Color c;
        u32 packed;
    };
    // Channels are multiplied by 255 and truncated: 0.5 gives 127.5 and so 0x7F, 0.999 gives 254.7
    // and so 0xFE. NaN packs as 0.
    const Case cases[] = {
        {Color(1.0f, 0.5f, 0.0f, 1.0f), 0xFF007FFFu},
        {Color(0.999f, 0.0f, 0.0f, 0.0f), 0x000000FEu},
        // Out-of-range channels saturate in their own byte instead of spilling into the next.
        {Color(1.5f, 0.0f, 0.0f, 1.0f), 0xFF0000FFu},
        {Color(-0.5f, 2.0f, 0.0f, 1.0f), 0xFF00FF00u},
        {Color(NAN, 0.0f, 0.0f, 1.0f), 0xFF000000u},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.c.to_rgba32(), k.packed) << std::hex << k.packed;

    // Packing truncates, so a byte that came back from the division by 255 even slightly too small
    // would drop by one. Each byte has to survive the round trip.
    for (u32 p : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0x80FF7F01u})
        EXPECT_EQ(Color(p).to_rgba32(), p) << std::hex << p;
}

TEST(Color, constructors_clamp_and_adjust_stays_in_range)
{
    const Color f = Color::from_floats(1.2f, -0.5f, 0.5f, 1.0f);
    EXPECT_EQ(f.r(), 1.0f);
    EXPECT_EQ(f.g(), 0.0f);
    EXPECT_EQ(f.b(), 0.5f);
    // Bytes are divided by 255, so 51 becomes 0.2, and alpha is filled in as 1.
    const Color b = Color::from_rgb8(255, 0, 51);
    EXPECT_EQ(b.r(), 1.0f);
    EXPECT_FLOAT_EQ(b.b(), 0.2f);
    EXPECT_EQ(b.a(), 1.0f);
    Color s;
    s.set_alpha(7.0f);
    EXPECT_EQ(s.a(), 1.0f);

    // No change at hue 0, full saturation and value (the matrix is near the identity).
    const Color same = Color::adjust(0.2f, 0.4f, 0.6f, 0.3f, 0.0f, 1.0f, 1.0f);
    EXPECT_NEAR(same.r(), 0.2f, 2e-3f);
    EXPECT_NEAR(same.g(), 0.4f, 2e-3f);
    EXPECT_NEAR(same.b(), 0.6f, 2e-3f);
    // Alpha bypasses the colour matrix, so it is compared exactly.
    EXPECT_EQ(same.a(), 0.3f);
    // A hue turn of saturated blue overshoots the matrix's range; the result is clamped.
    for (float hue : {0.0f, 60.0f, 120.0f, 180.0f, 240.0f, 300.0f}) {
        const Color c = Color::adjust(0.0f, 0.0f, 1.0f, 1.0f, hue, 1.0f, 1.0f);
        for (float v : {c.r(), c.g(), c.b()}) {
            EXPECT_GE(v, 0.0f) << hue;
            EXPECT_LE(v, 1.0f) << hue;
        }
    }
}
