// Matrices and quaternions: layout, rotation sense, product order, inverses and conversions.
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "MathTestSupport.h"
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace tarnel;
using test::AssertTrap;
using test::expect_near;

namespace {

// The diagonal of a 4x4 matrix sits at indices 0, 5, 10 and 15, the multiples of 5, so those
// expect 1 and the rest 0.
void expect_identity(const Matrix4& m, float eps)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f, eps) << "element " << i;
}

// The same rotation: q or its negation.
void expect_same_rotation(const Quaternion& a, const Quaternion& b, float eps = 1e-5f)
{
    // A negative four-component dot product means the two lie on opposite halves of the sphere, so
    // b is flipped before comparing. With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the dot is -1, s
    // is -1 and w compares 1 with 1.
    const float s = Quaternion::dot4(a, b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
    EXPECT_NEAR(a.w, s * b.w, eps);
}

} // namespace

TEST(Matrix4, layout_is_row_major_with_column_vectors)
{
    // Sixteen different values make each element tell where its argument went.
    Matrix4 m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Values go column by column; storage is row by row.
    EXPECT_EQ(m.m[0], 1.0f);
    // The second argument is row 1 of column 0, stored at 4 * 1 + 0.
    EXPECT_EQ(m.m[4], 2.0f);
    EXPECT_EQ(m.m[12], 4.0f);
    EXPECT_EQ(m.m[1], 5.0f);
    EXPECT_EQ(m.m[3], 13.0f);
    // Column 3, row 0 is stored at 4 * 0 + 3, the same element as m[3].
    EXPECT_EQ(m.get(3, 0), 13.0f); // column first
    // The translation is column 3, read from m[3], m[7] and m[11]; the Y axis is column 1, read
    // from m[1], m[5] and m[9].
    EXPECT_EQ(m.get_translation(), Vector3(13.0f, 14.0f, 15.0f));
    EXPECT_EQ(m.get_axis_y(), Vector3(5.0f, 6.0f, 7.0f));

    const Matrix4 t = Matrix4::make_translation(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(t.m[3], 1.0f);
    EXPECT_EQ(t.m[7], 2.0f);
    EXPECT_EQ(t.m[11], 3.0f);
    // A point picks up the translation, (1, 1, 1) + (1, 2, 3); rotate_vector3 uses the 3x3 part
    // alone and leaves a direction as it was.
    EXPECT_EQ(Vector3::transformed(Vector3(1.0f, 1.0f, 1.0f), t), Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(t.rotate_vector3(Vector3(1.0f, 1.0f, 1.0f)), Vector3(1.0f, 1.0f, 1.0f));
}

TEST(Matrix4, rotations_are_right_handed)
{
    const float q = 0.5f * Mathf::Pi;
    struct Case {
        Matrix4 m;
        Vector3 from, to;
    };
    // Positive quarter turns must carry X to Y, Y to Z and Z to X. The axis of length 2 shows that
    // rotation_axis doesn't need a unit axis, and a third of a turn about (1, 1, 1) cycles the
    // axes, so X again lands on Y.
    const Case cases[] = {
        {Matrix4::rotation_z(q), {1, 0, 0}, {0, 1, 0}},
        {Matrix4::rotation_x(q), {0, 1, 0}, {0, 0, 1}},
        {Matrix4::rotation_y(q), {0, 0, 1}, {1, 0, 0}},
        {Matrix4::rotation_axis(Vector3(0, 0, 2), q), {1, 0, 0}, {0, 1, 0}},
        {Matrix4::rotation_axis(Vector3(1, 1, 1), 2.0f * Mathf::Pi / 3.0f), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
        expect_near(Vector3::transformed(c.from, c.m), c.to);

    // An angle that is no quarter turn compares every element, so a missed normalisation of the
    // length 2 axis would show as a scale or a wrong angle.
    const Matrix4 a = Matrix4::rotation_axis(Vector3(0, 0, 2), 0.7f), z = Matrix4::rotation_z(0.7f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], z.m[i], 1e-6f);
    const Matrix3 r3 = Matrix3::rotation_axis(Vector3(0, 0, 1), q);
    expect_near(Vector3::rotated_by(Vector3(1, 0, 0), r3), Vector3(0, 1, 0));
}

TEST(Matrix4, product_applies_the_right_operand_first)
{
    // Scaling comes first: (1, 1, 1) becomes (2, 2, 2), then the shift gives (3, 2, 2). The other
    // order would give (4, 2, 2).
    const Matrix4 ts = Matrix4::multiplied(Matrix4::make_translation(1, 0, 0), Matrix4::scaling(2, 2, 2));
    EXPECT_EQ(Vector3::transformed(Vector3(1, 1, 1), ts), Vector3(3, 2, 2));

    const Matrix4 a = Matrix4::multiplied(Matrix4::rotation_z(0.3f), Matrix4::make_translation(1, 2, 3));
    const Matrix4 b = Matrix4::multiplied(Matrix4::rotation_x(1.1f), Matrix4::scaling(1, 2, 3));
    Matrix4 affine;
    // Both operands have 0, 0, 0, 1 as their last row, which is the case where the affine product
    // has to agree with the full one.
    Matrix4::mul_affine(a, b, affine);
    const Matrix4 full = Matrix4::multiplied(a, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(affine.m[i], full.m[i], 1e-5f);

    // Premultiplying by itself squares the matrix.
    Matrix4 sq = Matrix4::rotation_z(0.4f);
    // Here the operand is also the destination. Writing elements while still reading them would
    // mix old and new values; two turns of 0.4 must make one of 0.8.
    sq.premultiply(sq);
    const Matrix4 twice = Matrix4::rotation_z(0.8f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(sq.m[i], twice.m[i], 1e-6f);
}

TEST(Matrix4, inverse_times_matrix_is_identity)
{
    // The fixed seed makes the generator produce the same sequence on each run, so a failure can
    // be repeated.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 200; ++n) {
        Vector3 axis(u(rng), u(rng), u(rng));
        // A very short random axis gives a poorly defined direction, so it is replaced by Y.
        if (axis.length() < 0.1f)
            axis = Vector3(0, 1, 0);
        const Matrix4 r = Matrix4::rotation_axis(axis, 3.0f * u(rng));
        // Each factor lies between 1.25 - 0.75 = 0.5 and 1.25 + 0.75 = 2, which keeps the
        // determinant well away from zero.
        const Matrix4 s = Matrix4::scaling(1.25f + 0.75f * u(rng), 1.25f + 0.75f * u(rng), 1.25f + 0.75f * u(rng));
        const Matrix4 t = Matrix4::make_translation(10 * u(rng), 10 * u(rng), 10 * u(rng));
        Matrix4 m = Matrix4::multiplied(t, Matrix4::multiplied(r, s));
        // Element 1 is row 0, column 1, so y leaks into x. The axes stop being perpendicular, and
        // an inverse that merely transposed the rotation would fail.
        m.m[1] += 0.2f * u(rng); // a little shear
        Matrix4 inv;
        EXPECT_TRUE(m.inverted(inv));
        // Both orders are tested, as the inverse has to work from the left and from the right.
        expect_identity(Matrix4::multiplied(inv, m), 2e-5f);
        expect_identity(Matrix4::multiplied(m, inv), 2e-4f);

        // The three axes form the same sheared 3x3 part without the translation, so Matrix3 is
        // tested on equally general input.
        Matrix3 m3 = Matrix3::from_axes(m.get_axis_x(), m.get_axis_y(), m.get_axis_z());
        Matrix3 i3;
        EXPECT_TRUE(m3.inverted(i3));
        const Matrix3 p = Matrix3::multiplied(i3, m3);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(p.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 2e-5f);
    }
}

TEST(Matrix4, singular_matrices_are_reported)
{
    float det = 0.0f;
    // Singular means a determinant close to zero, not just zero itself: 1e-7 is reported and 0.001
    // is not. The determinant is written out in both cases.
    EXPECT_TRUE(Matrix4::scaling(1e-7f, 1, 1).is_singular(&det));
    EXPECT_FLOAT_EQ(det, 1e-7f);
    EXPECT_FALSE(Matrix4::scaling(0.001f, 1, 1).is_singular(&det));
    EXPECT_FLOAT_EQ(det, 0.001f);
    // Inverting a singular matrix reports an assertion and then returns false; the trap records
    // the expression.
    AssertTrap trap;
    Matrix4 out;
    EXPECT_FALSE(Matrix4::scaling(0, 1, 1).inverted(out));
    // The recorded text is compared character by character, so the spaces inside the parentheses
    // count. The Matrix3 expression below has none.
    EXPECT_EQ(trap.last, "!is_singular( &det )");
    Matrix3 z;
    z.scale_by(0.0f);
    Matrix3 o3;
    EXPECT_FALSE(z.inverted(o3));
    EXPECT_EQ(trap.last, "!is_singular(&det)");
}

TEST(Matrix4, scale_access_and_bases)
{
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(0.5f), Matrix4::scaling(2, 3, 0));
    Vector3 s;
    // The scale is taken out of the matrix as well as returned: X goes back to unit length. The Z
    // axis has length 0 and must stay zero, where dividing by its length would give NaN.
    m.extract_scale(&s);
    expect_near(s, Vector3(2, 3, 0));
    EXPECT_EQ(m.get_axis_z(), Vector3(0, 0, 0));
    EXPECT_NEAR(m.get_axis_x().length(), 1.0f, 1e-6f);

    Matrix4 f;
    // The input has length 5 and must come out as a unit Z axis. It also points along Y, where a
    // cross product with a Y up vector would be zero, so the other two axes need another way to be
    // found.
    Matrix4::from_forward(f, Vector3(0, 5, 0));
    expect_near(f.get_axis_z(), Vector3(0, 1, 0));
    EXPECT_NEAR(f.get_axis_x().length(), 1.0f, 1e-6f);
    EXPECT_NEAR(f.get_axis_y().length(), 1.0f, 1e-6f);
    EXPECT_NEAR(Vector3::dot(f.get_axis_x(), f.get_axis_y()), 0.0f, 1e-6f);
    EXPECT_NEAR(Vector3::dot(f.get_axis_x(), f.get_axis_z()), 0.0f, 1e-6f);

    Matrix4 basis;
    // For these perpendicular unit inputs the first comes back as X and the second as Z, and Y
    // completes a right-handed set as Z x X.
    Matrix4::look_at_basis(Vector3(1, 0, 0), Vector3(0, 0, 1), basis);
    expect_near(basis.get_axis_z(), Vector3(0, 0, 1));
    expect_near(basis.get_axis_x(), Vector3(1, 0, 0));
    expect_near(basis.get_axis_y(), Vector3(0, 1, 0));

    const Matrix4 r = Matrix4::rotation_axis(Vector3(1, 2, 3), 0.9f);
    for (int mode = 0; mode < 3; ++mode) {
        // t already has the axes of r, so aligning it in each of the three modes must change
        // nothing but rounding.
        Matrix4 t = r;
        t.set_position(4, 5, 6);
        Matrix4::align_axes(mode, r, t);
        for (int i = 0; i < 11; ++i) {
            // Elements 3 and 7 hold the x and y translation, and the loop stops before 11, which
            // holds z. The position is compared separately and exactly, since aligning may not
            // touch it.
            if (i == 3 || i == 7)
                continue;
            EXPECT_NEAR(t.m[i], r.m[i], 1e-5f) << "mode " << mode << " element " << i;
        }
        EXPECT_EQ(t.get_translation(), Vector3(4, 5, 6));
    }
}

TEST(Matrix4, euler_and_projections)
{
    float a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float e[4];
    // The identity gives three zero angles, and e[3] hands back the order number that was passed
    // in, 0 here and 12 below.
    Matrix4::euler_by_order(a, 0, e);
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(e[2], 0.0f);
    EXPECT_EQ(e[3], 0.0f);
    Matrix4::euler_by_order(a, 12, e);
    EXPECT_EQ(e[3], 12.0f);
    const Vector3 rx = Matrix4::to_euler(Matrix4::rotation_x(0.3f), false);
    // Only the size of the angle is fixed here; its sign is left open.
    EXPECT_NEAR(Mathf::abs(rx.x), 0.3f, 1e-5f);
    EXPECT_NEAR(rx.y, 0.0f, 1e-6f);

    Matrix4 o;
    // Depth runs from 1 to 11 and maps to 0 to 1, not -1 to 1. The view is 4 wide and 2 high, so x
    // = 2 lands on 1 and y = -1 on -1.
    Matrix4::set_orthographic(o, 1.0f, 11.0f, 4.0f, 2.0f);
    Vector3 p = Vector3::transformed(Vector3(2.0f, -1.0f, 11.0f), o);
    expect_near(p, Vector3(1.0f, -1.0f, 1.0f));
    p = Vector3::transformed(Vector3(0.0f, 0.0f, 1.0f), o);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

TEST(Quaternion, product_order_and_rotation_sense_match_the_matrices)
{
    Quaternion qz, qx;
    Quaternion::from_axis_angle(Vector3(0, 0, 1), 0.5f * Mathf::Pi, &qz);
    Quaternion::from_axis_angle(Vector3(1, 0, 0), 0.5f * Mathf::Pi, &qx);
    expect_near(qz.rotate(Vector3(1, 0, 0)), Vector3(0, 1, 0));
    // qz·qx turns by qx first: x stays, then goes to y.
    const Quaternion zx = qz * qx;
    expect_near(zx.rotate(Vector3(0, 1, 0)), qz.rotate(qx.rotate(Vector3(0, 1, 0))));
    // qx carries Y to Z, which lies on the axis of qz and stays there. The opposite order would
    // end at (-1, 0, 0).
    expect_near(zx.rotate(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    Matrix4 m;
    // The quaternion product and the matrix product must use the same operand order, or converting
    // after multiplying would differ from multiplying after converting.
    Quaternion::to_matrix4(zx, &m);
    const Matrix4 prod =
        Matrix4::multiplied(Matrix4::rotation_z(0.5f * Mathf::Pi), Matrix4::rotation_x(0.5f * Mathf::Pi));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], prod.m[i], 1e-6f);
    Vector3 v;
    // The axis has length 3 and must still give a pure turn, without scaling the vector.
    Quaternion::rotate_about_axis(Vector3(1, 0, 0), Vector3(0, 0, 3), 0.5f * Mathf::Pi, &v);
    expect_near(v, Vector3(0, 1, 0));
}

TEST(Quaternion, matrix_round_trip_through_all_four_branches)
{
    const float half = 0.5f * Mathf::Pi;
    // The diagonal of a 3x3 rotation sums to 1 + 2 cos(angle): about 0.17 for the turn of 2.0,
    // still positive, and -1 for a half turn, or 0 once the fourth diagonal 1 is counted.
    struct Case {
        Vector3 axis;
        float angle;
    };
    // A small turn takes the trace branch; half turns about axes near X, Y and Z leave a zero
    // trace and take the branch of their largest diagonal element.
    const Case cases[] = {
        {{1, 2, 3}, 0.4f},     {{0, 1, 0}, 2.0f},           {{1, 0, 0}, 2 * half}, {{1, 0.3f, 0.2f}, 2 * half},
        {{0, 1, 0}, 2 * half}, {{0.3f, 1, 0.2f}, 2 * half}, {{0, 0, 1}, 2 * half}, {{0.2f, 0.3f, 1}, 2 * half},
    };
    for (const Case& c : cases) {
        Quaternion q;
        const Vector3 n = Vector3::normalized(c.axis);
        // Built exactly so that a half turn has w = 0.
        const float s = c.angle == 2 * half ? 1.0f : Mathf::sin(0.5f * c.angle);
        // Pi is truncated here, so the cosine of half a half turn would leave about 3e-7 instead
        // of 0. The equality test is exact because the table stores the same expression, 2 * half.
        const float w = c.angle == 2 * half ? 0.0f : Mathf::cos(0.5f * c.angle);
        q = Quaternion(n.x * s, n.y * s, n.z * s, w);
        Matrix3 m3;
        Quaternion::to_matrix3(q, &m3);
        Quaternion back;
        Quaternion::from_matrix3(m3, &back);
        // A matrix can't tell q from -q, so the conversion may return either sign.
        expect_same_rotation(back, q);
        Matrix4 m4;
        Quaternion::to_matrix4(q, &m4);
        Quaternion::from_matrix4(m4, &back);
        expect_same_rotation(back, q);
    }
    Quaternion id;
    Quaternion::from_matrix4(Matrix4(), &id);
    EXPECT_EQ(id.w, 1.0f);
    Quaternion hx;
    // The diagonal 1, -1, -1 is an exact half turn about X, so the result can be compared without
    // a tolerance.
    Quaternion::from_matrix4(Matrix4::scaling(1, -1, -1), &hx);
    EXPECT_EQ(hx.x, 1.0f);
    EXPECT_EQ(hx.w, 0.0f);
    Matrix3 m;
    // With x, y and z at zero the matrix is the identity, even though the quaternion has length 2.
    Quaternion::to_matrix3(Quaternion(0, 0, 0, 2), &m);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m[i], (i % 4 == 0) ? 1.0f : 0.0f);
}

TEST(Quaternion, slerp_takes_the_short_way)
{
    Quaternion a, b;
    Quaternion::from_axis_angle(Vector3(0, 0, 1), 0.0f, &a);
    Quaternion::from_axis_angle(Vector3(0, 0, 1), 0.5f * Mathf::Pi, &b);
    const Quaternion neg_b(-b.x, -b.y, -b.z, -b.w);
    // b and its negation are the same rotation, so both must give the 45 degree turn. Without the
    // sign correction the path to neg_b would pass through -135 degrees and give (-0.707, -0.707,
    // 0).
    for (const Quaternion& target : {b, neg_b}) {
        const Quaternion mid = Quaternion::slerp(a, target, 0.5f);
        const Vector3 v = mid.rotate(Vector3(1, 0, 0));
        expect_near(v, Vector3(0.70710677f, 0.70710677f, 0.0f));
    }
    // A negated copy of the same rotation interpolates nowhere.
    const Quaternion na(-a.x, -a.y, -a.z, -a.w);
    expect_same_rotation(Quaternion::slerp(a, na, 0.3f), a);
    // Equal inputs have no angle between them, and dividing by its sine would give NaN.
    expect_same_rotation(Quaternion::slerp(b, b, 0.5f), b);
    // A factor above 1 stops at the second rotation instead of turning on.
    expect_same_rotation(Quaternion::slerp(a, b, 2.0f), b);

    Matrix4 out;
    Matrix4 ma = Matrix4::make_translation(0, 0, 0), mb = Matrix4::rotation_z(0.5f * Mathf::Pi);
    mb.set_position(2, 0, 0);
    // The position is interpolated along a line, from 0 to 2 giving 1, while the axes turn by half
    // of the quarter turn.
    Matrix4::slerp_rotation(ma, mb, 0.5f, out);
    expect_near(out.get_translation(), Vector3(1, 0, 0));
    expect_near(out.rotate_vector3(Vector3(1, 0, 0)), Vector3(0.70710677f, 0.70710677f, 0.0f));
}

TEST(Quaternion, rotation_between_two_vectors_and_euler)
{
    // Opposite vectors have a zero cross product and so no axis of their own; for X the half turn
    // is made about Y.
    const Quaternion h = Quaternion::from_two_vectors(Vector3(1, 0, 0), Vector3(-1, 0, 0));
    expect_same_rotation(h, Quaternion(0, 1, 0, 0));
    // Only directions count: lengths 2 and 5 along the same axis need no turn.
    expect_same_rotation(Quaternion::from_two_vectors(Vector3(0, 2, 0), Vector3(0, 5, 0)), Quaternion());
    const Quaternion r = Vector3::rotation_between(Vector3(0, 0, 1), Vector3(0, 1, 0));
    expect_near(r.rotate(Vector3(0, 0, 1)), Vector3(0, 1, 0));
    // A zero vector has no direction, and the answer is an all-zero quaternion, not the identity.
    // Callers can recognise it by its length.
    const Quaternion zero = Vector3::rotation_between(Vector3(), Vector3(1, 0, 0));
    EXPECT_EQ(zero.length_sq(), 0.0f);

    float attitude = 0, heading = 0, bank = 0;
    // Here x * y + z * w is 0.5, the pole where heading and bank turn about the same axis. Bank is
    // set to 0 and heading takes the whole turn, 2 * atan2(x, w), which is pi.
    Quaternion::to_euler(Quaternion(0.70710677f, 0.70710677f, 0, 0), &attitude, &heading, &bank);
    EXPECT_NEAR(heading, 3.14159265f, 1e-6f);
    EXPECT_EQ(attitude, 0.5f * Mathf::Pi);
    EXPECT_EQ(bank, 0.0f);
}
