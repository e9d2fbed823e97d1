// Matrix4: the engine's 4×4 float transform.
//
// Contract: sixteen floats stored row by row (float 4r + c is row r, column c); points are column
// vectors multiplied on the right (x' = m0·x + m1·y + m2·z + m3), so the translation is floats 3,
// 7, 11 and the axes are columns 0-2. A·B applies B first. Element access takes the column first;
// `set` takes its sixteen values column by column. The bottom row is 0 0 0 1 for every transform
// built here and point transforms never read it. Inline value type, no allocation; any thread.
// Inverting a singular matrix is reported and proceeds with the same formula.
#pragma once
#include "Core/math/Matrix3.h"
#include "Core/math/Vector3.h"

namespace tarnel {

struct Matrix4 {
    float m[16];

    // Identity.
    Matrix4() { make_identity(); }

    void clear()
    {
        for (float& e : m)
            e = 0.0f;
    }
    void make_identity()
    {
        clear();
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    static Matrix4 identity() { return Matrix4(); }

    float& at(int col, int row) { return m[4 * row + col]; }
    float get(int col, int row) const { return m[4 * row + col]; }

    // Sixteen values column by column: values 1-4 fill column 0 (the X axis and the bottom-row
    // element below it), ..., values 13-16 the translation column.
    void set(float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3, float c0, float c1,
             float c2, float c3, float d0, float d1, float d2, float d3)
    {
        m[0] = a0;
        m[4] = a1;
        m[8] = a2;
        m[12] = a3;
        m[1] = b0;
        m[5] = b1;
        m[9] = b2;
        m[13] = b3;
        m[2] = c0;
        m[6] = c1;
        m[10] = c2;
        m[14] = c3;
        m[3] = d0;
        m[7] = d1;
        m[11] = d2;
        m[15] = d3;
    }
    void set_uniform_scale(float s)
    {
        clear();
        m[0] = m[5] = m[10] = s;
        m[15] = 1.0f;
    }

    static Matrix4 from_axes(const Vector3& x, const Vector3& y, const Vector3& z)
    {
        Matrix4 r;
        r.set_axes(x, y, z);
        return r;
    }
    static Matrix4 make_translation(float x, float y, float z)
    {
        Matrix4 r;
        r.m[3] = x;
        r.m[7] = y;
        r.m[11] = z;
        return r;
    }
    static Matrix4 scaling(float x, float y, float z)
    {
        Matrix4 r;
        r.m[0] = x;
        r.m[5] = y;
        r.m[10] = z;
        return r;
    }
    // Right-handed rotations (counter-clockwise looking from the positive axis), radians.
    static Matrix4 rotation_x(float a)
    {
        const float c = Mathf::cos(a), s = Mathf::sin(a);
        Matrix4 r;
        r.m[5] = c;
        r.m[6] = -s;
        r.m[9] = s;
        r.m[10] = c;
        return r;
    }
    static Matrix4 rotation_y(float a)
    {
        const float c = Mathf::cos(a), s = Mathf::sin(a);
        Matrix4 r;
        r.m[0] = c;
        r.m[2] = s;
        r.m[8] = -s;
        r.m[10] = c;
        return r;
    }
    static Matrix4 rotation_z(float a)
    {
        const float c = Mathf::cos(a), s = Mathf::sin(a);
        Matrix4 r;
        r.m[0] = c;
        r.m[1] = -s;
        r.m[4] = s;
        r.m[5] = c;
        return r;
    }
    // Rotation by a about the normalised axis (a zero axis is reported).
    static Matrix4 rotation_axis(const Vector3& axis, float a)
    {
        Matrix4 r;
        core::write_axis_rotation<4>(r.m, axis, a);
        return r;
    }

    static void rotation_axis(Matrix4& out, const Vector3& axis, float a) { out = rotation_axis(axis, a); }

    // Orthographic projection: x by 2/w, y by 2/h, z from [np, fp] to [0, 1]. Zero sizes are
    // reported. Returns out.
    static Matrix4& set_orthographic(Matrix4& out, float np, float fp, float w, float h)
    {
        TARNEL_ASSERT(Mathf::abs(w)> 1e-6f);
        TARNEL_ASSERT(Mathf::abs(h)> 1e-6f);
        TARNEL_ASSERT(Mathf::abs(fp-np) > 1e-6f);
        out.clear();
        out.m[0] = 2.0f / w;
        out.m[5] = 2.0f / h;
        out.m[10] = 1.0f / (fp - np);
        out.m[11] = np / (np - fp);
        out.m[15] = 1.0f;
        return out;
    }
    // Perspective projection from the horizontal and vertical fields of view (radians); clip w is
    // view z and depth runs 0 at the near plane to 1 at the far plane. Returns out.
    static Matrix4& set_perspective(Matrix4& out, float np, float fp, float h, float v)
    {
        const float sh = Mathf::sin(0.5f * h), sv = Mathf::sin(0.5f * v);
        const float sx = Mathf::cos(0.5f * h) / (sh > 1e-6f ? sh : 1e-6f);
        const float sy = Mathf::cos(0.5f * v) / (sv > 1e-6f ? sv : 1e-6f);
        const float q = fp / (fp - np > 1e-6f ? fp - np : 1e-6f);
        out.clear();
        out.m[0] = sx;
        out.m[5] = sy;
        out.m[10] = q;
        out.m[11] = -q * np;
        out.m[14] = 1.0f;
        return out;
    }

    Vector3 get_translation() const { return Vector3(m[3], m[7], m[11]); }
    void set_translation(const Vector3& t)
    {
        m[3] = t.x;
        m[7] = t.y;
        m[11] = t.z;
    }
    void set_position(float x, float y, float z)
    {
        m[3] = x;
        m[7] = y;
        m[11] = z;
    }
    void translate(float x, float y, float z)
    {
        m[3] += x;
        m[7] += y;
        m[11] += z;
    }

    Vector3 get_axis_x() const { return Vector3(m[0], m[4], m[8]); }
    Vector3 get_axis_y() const { return Vector3(m[1], m[5], m[9]); }
    Vector3 get_axis_z() const { return Vector3(m[2], m[6], m[10]); }
    void get_axes(Vector3& x, Vector3& y, Vector3& z) const
    {
        x = get_axis_x();
        y = get_axis_y();
        z = get_axis_z();
    }
    // Writes the upper 3×3 by columns; translation and bottom row stay.
    void set_axes(const Vector3& x, const Vector3& y, const Vector3& z)
    {
        m[0] = x.x;
        m[4] = x.y;
        m[8] = x.z;
        m[1] = y.x;
        m[5] = y.y;
        m[9] = y.z;
        m[2] = z.x;
        m[6] = z.y;
        m[10] = z.z;
    }
    void set_diagonal3(const Vector3& v)
    {
        m[0] = v.x;
        m[5] = v.y;
        m[10] = v.z;
    }
    // Lengths of the three axis columns.
    Vector3 get_scale() const { return Vector3(get_axis_x().length(), get_axis_y().length(), get_axis_z().length()); }
    // Normalises each axis column longer than Epsilon; returns the lengths (also into out).
    Vector3 extract_scale(Vector3* out = nullptr)
    {
        const Vector3 s = get_scale();
        const float len[3] = {s.x, s.y, s.z};
        for (int c = 0; c < 3; ++c) {
            if (len[c] > Mathf::Epsilon) {
                const float inv = 1.0f / len[c];
                m[c] *= inv;
                m[4 + c] *= inv;
                m[8 + c] *= inv;
            }
        }
        if (out)
            *out = s;
        return s;
    }

    // this ← a·this, full 4×4 (a may be this matrix).
    void premultiply(const Matrix4& a)
    {
        float r[16];
        for (int row = 0; row < 4; ++row) {
            const float* ar = a.m + 4 * row;
            for (int col = 0; col < 4; ++col)
                r[4 * row + col] = ar[0] * m[col] + ar[1] * m[4 + col] + ar[2] * m[8 + col] + ar[3] * m[12 + col];
        }
        for (int i = 0; i < 16; ++i)
            m[i] = r[i];
    }
    // a·b: b applied first.
    static Matrix4 multiplied(const Matrix4& a, const Matrix4& b)
    {
        Matrix4 r = b;
        r.premultiply(a);
        return r;
    }
    static void multiplied(Matrix4& out, const Matrix4& a, const Matrix4& b) { out = multiplied(a, b); }
    // out = a·b for affine matrices; out must be a third matrix. b's bottom row is not read.
    static void mul_affine(const Matrix4& a, const Matrix4& b, Matrix4& out)
    {
        TARNEL_ASSERT(&out != &a && &out != &b);
        for (int row = 0; row < 3; ++row) {
            const float* ar = a.m + 4 * row;
            for (int col = 0; col < 3; ++col)
                out.m[4 * row + col] = ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col];
            out.m[4 * row + 3] = ar[0] * b.m[3] + ar[1] * b.m[7] + ar[2] * b.m[11] + ar[3];
        }
        out.m[12] = out.m[13] = out.m[14] = 0.0f;
        out.m[15] = 1.0f;
    }
    // A direction through the upper 3×3 only.
    Vector3 rotate_vector3(const Vector3& v) const
    {
        return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                       m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }

    // Full expansion (cofactors along row 0).
    float determinant() const
    {
        return m[0] * cofactor(0, 0) + m[1] * cofactor(0, 1) + m[2] * cofactor(0, 2) + m[3] * cofactor(0, 3);
    }
    // (-1)^(row + col) times the determinant of the 3×3 minor without that row and column.
    float cofactor(int row, int col) const
    {
        float minor[9];
        int k = 0;
        for (int r = 0; r < 4; ++r) {
            if (r == row)
                continue;
            for (int c = 0; c < 4; ++c)
                if (c != col)
                    minor[k++] = m[4 * r + c];
        }
        const float d = core::determinant3(minor);
        return ((row + col) & 1) ? -d : d;
    }
    bool is_singular(float* det = nullptr) const { return core::matrix_is_singular(*this, det); }
    // The adjugate divided by the determinant, written straight into out (which must not be this
    // matrix); false, after the report, when the matrix is singular.
    bool inverted(Matrix4& out) const
    {
        TARNEL_ASSERT(&out != this);
        float det = 0.0f;
        TARNEL_ASSERT(!is_singular( &det ));
        const float inv = 1.0f / det;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[4 * r + c] = cofactor(c, r) * inv;
        return Mathf::abs(det) >= Mathf::Epsilon;
    }

    // Bases. from_forward_up: Z = f, X = u × f, Y = f × X (all normalised, silent on zero).
    static void from_forward_up(Matrix4& out, const Vector3& f, const Vector3& u);
    // Up (0, 1, 0), or (0, 1, 1) when f lies along the Y axis.
    static void from_forward(Matrix4& out, const Vector3& f);
    // Identity with Z = b (not normalised), Y = b × a, X = (b × a) × b (both normalised).
    static void look_at_basis(const Vector3& a, const Vector3& b, Matrix4& out);
    // Rebuilds t's rotation so that its X (mode 0), Y (1) or Z (2) axis equals r's, keeping t's
    // turn about that axis; any other mode zeroes the axes. Translation stays.
    static void align_axes(int mode, const Matrix4& r, Matrix4& t);
    // Euler angles of a[i][j] by axis-order code (frame bit 0, repetition bit 1, parity bit 2,
    // first axis bits 3-4); (x, y, z, code).
    static void euler_by_order(const float a[4][4], int code, float out[4]);
    // Scale removed, then order code 12 (flag set) or 0; returns the negated angles.
    static Vector3 to_euler(const Matrix4& mat, bool flag);
    // Rotation slerped between a's and b's (through quaternions, scale lost); translation lerped
    // with t unclamped. Defined with the quaternion.
    static void slerp_rotation(const Matrix4& a, const Matrix4& b, float t, Matrix4& out);
};

inline void Vector3::transform_by(const Matrix4& mat)
{
    const float* e = mat.m;
    const float nx = e[0] * x + e[1] * y + e[2] * z + e[3];
    const float ny = e[4] * x + e[5] * y + e[6] * z + e[7];
    const float nz = e[8] * x + e[9] * y + e[10] * z + e[11];
    x = nx;
    y = ny;
    z = nz;
}

inline Vector3 Vector3::transformed(const Vector3& v, const Matrix4& mat)
{
    Vector3 r = v;
    r.transform_by(mat);
    return r;
}

} // namespace tarnel
