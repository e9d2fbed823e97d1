// Matrix3: a 3×3 float matrix for rotations and 2D transforms.
//
// Contract: nine floats stored row by row (float 3r + c is row r, column c); vectors are columns
// multiplied on the right (v' = M·v), so the axes are columns 0-2. A·B applies B first. Element
// access takes the column first. Inline value type, no allocation; any thread. Inverting a singular
// matrix is reported and proceeds with the same formula (non-finite elements).
#pragma once
#include "Core/math/Vector3.h"

namespace tarnel {

namespace core {
// Writes the 3×3 right-handed rotation by angle about the normalised axis (a zero axis is
// reported) into the rows of m that start Stride floats apart; other floats are left alone.
template <int Stride>
inline void write_axis_rotation(float* m, const Vector3& axis, float angle)
{
    const Vector3 n = Vector3::normalized(axis);
    const float c = Mathf::cos(angle), s = Mathf::sin(angle), t = 1.0f - c;
    const float x = n.x, y = n.y, z = n.z;
    float* r0 = m;
    float* r1 = m + Stride;
    float* r2 = m + 2 * Stride;
    r0[0] = x * x * t + c;
    r0[1] = x * y * t - z * s;
    r0[2] = x * z * t + y * s;
    r1[0] = x * y * t + z * s;
    r1[1] = y * y * t + c;
    r1[2] = y * z * t - x * s;
    r2[0] = x * z * t - y * s;
    r2[1] = y * z * t + x * s;
    r2[2] = z * z * t + c;
}
// Determinant of the 3×3 matrix stored row by row in e[0..8].
inline float determinant3(const float* e)
{
    return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[1] * (e[3] * e[8] - e[5] * e[6]) + e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// |det| < Epsilon for a matrix with determinant(); the determinant goes to det when given.
template <class M>
inline bool matrix_is_singular(const M& mat, float* det)
{
    const float d = mat.determinant();
    if (det)
        *det = d;
    return Mathf::abs(d) < Mathf::Epsilon;
}
} // namespace core

struct Matrix3 {
    float m[9];

    // Identity.
    Matrix3() { make_identity(); }

    void make_identity()
    {
        for (float& e : m)
            e = 0.0f;
        m[0] = m[4] = m[8] = 1.0f;
    }
    static Matrix3 identity() { return Matrix3(); }

    float& at(int col, int row) { return m[3 * row + col]; }
    float at(int col, int row) const { return m[3 * row + col]; }

    // Nine values column by column: 1-3 fill column 0, 4-6 column 1, 7-9 column 2.
    void set(float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2)
    {
        m[0] = a0;
        m[3] = a1;
        m[6] = a2;
        m[1] = b0;
        m[4] = b1;
        m[7] = b2;
        m[2] = c0;
        m[5] = c1;
        m[8] = c2;
    }
    static Matrix3 from_axes(const Vector3& x, const Vector3& y, const Vector3& z)
    {
        Matrix3 r;
        r.set(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
        return r;
    }
    static void from_columns(Matrix3& out, const Vector3& a, const Vector3& b, const Vector3& c)
    {
        out = from_axes(a, b, c);
    }
    // Right-handed rotation by angle about the normalised axis (a zero axis is reported).
    static Matrix3 rotation_axis(const Vector3& axis, float angle)
    {
        Matrix3 r;
        core::write_axis_rotation<3>(r.m, axis, angle);
        return r;
    }

    // this ← a·this.
    void premultiply(const Matrix3& a)
    {
        float r[9];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r[3 * row + col] =
                    a.m[3 * row] * m[col] + a.m[3 * row + 1] * m[3 + col] + a.m[3 * row + 2] * m[6 + col];
        for (int i = 0; i < 9; ++i)
            m[i] = r[i];
    }
    static Matrix3 multiplied(const Matrix3& a, const Matrix3& b)
    {
        Matrix3 r = b;
        r.premultiply(a);
        return r;
    }
    static Vector3 transform(const Matrix3& mat, const Vector3& v)
    {
        const float* e = mat.m;
        return Vector3(e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
                       e[6] * v.x + e[7] * v.y + e[8] * v.z);
    }
    Vector3 transform_vector(const Vector3& v) const { return transform(*this, v); }
    void scale_by(float s)
    {
        for (float& e : m)
            e *= s;
    }

    float determinant() const { return core::determinant3(m); }
    // |det| < Epsilon; the determinant goes to det when given.
    bool is_singular(float* det = nullptr) const { return core::matrix_is_singular(*this, det); }
    // The adjugate divided by the determinant into out (which may be this matrix); false, after
    // the report, when the matrix is singular.
    bool inverted(Matrix3& out) const
    {
        float det = 0.0f;
        TARNEL_ASSERT(!is_singular(&det));
        const bool singular = Mathf::abs(det) < Mathf::Epsilon;
        float r[9];
        r[0] = m[4] * m[8] - m[5] * m[7];
        r[1] = m[2] * m[7] - m[1] * m[8];
        r[2] = m[1] * m[5] - m[2] * m[4];
        r[3] = m[5] * m[6] - m[3] * m[8];
        r[4] = m[0] * m[8] - m[2] * m[6];
        r[5] = m[2] * m[3] - m[0] * m[5];
        r[6] = m[3] * m[7] - m[4] * m[6];
        r[7] = m[1] * m[6] - m[0] * m[7];
        r[8] = m[0] * m[4] - m[1] * m[3];
        const float inv = 1.0f / det;
        for (int i = 0; i < 9; ++i)
            out.m[i] = r[i] * inv;
        return !singular;
    }
};

inline Vector3 Vector3::rotated_by(const Vector3& v, const Matrix3& m)
{
    return Matrix3::transform(m, v);
}

} // namespace tarnel
