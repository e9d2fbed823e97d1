// Matrix4 bases, axis locking and Euler-angle extraction: the rarely called, longer operations.
#include "Core/math/Matrix4.h"

namespace tarnel {

// Builds rotation bases from directions by cross products, fits one matrix's axes to another's,
// and reads Euler angles back out. from_forward only picks an up vector for from_forward_up, and
// to_euler hands a scale-free copy to euler_by_order. The basis builders need two directions that
// are not parallel, since parallel ones have a zero cross product and leave no side axis.
void Matrix4::from_forward_up(Matrix4& out, const Vector3& f, const Vector3& u)
{
    const Vector3 side = Vector3::cross(u, f);
    const Vector3 z = Vector3::normalized_copy(f);
    const Vector3 x = Vector3::normalized_copy(side);
    const Vector3 y = Vector3::normalized_copy(Vector3::cross(f, side));
    out = from_axes(x, y, z);
}

void Matrix4::from_forward(Matrix4& out, const Vector3& f)
{
    // The usual up vector would be parallel to such an f. The limits are absolute, so a tiny f of
    // any direction also gets the tilted up.
    const bool along_y = Mathf::abs(f.x) < Mathf::Epsilon && Mathf::abs(f.z) < Mathf::Epsilon;
    from_forward_up(out, f, along_y ? Vector3(0.0f, 1.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f));
}

void Matrix4::look_at_basis(const Vector3& a, const Vector3& b, Matrix4& out)
{
    out.make_identity();
    // X becomes a with its part along b removed: b = (0, 0, 1) and a = (0, 1, 0) give X = (0, 1,
    // 0), Y = (-1, 0, 0).
    const Vector3 ba = Vector3::cross(b, a);
    out.set_axes(Vector3::normalized_copy(Vector3::cross(ba, b)), Vector3::normalized_copy(ba), b);
}

void Matrix4::align_axes(int mode, const Matrix4& r, Matrix4& t)
{
    Vector3 x, y, z, tx, ty, tz;
    r.get_axes(x, y, z);
    t.get_axes(tx, ty, tz);
    Vector3 nx, ny, nz;
    switch (mode) {
    case 0: {
        // Projects t's Z onto the plane across r's X, which relies on r's axes being unit length
        // and perpendicular; nz ends up along p.
        const Vector3 p = z * Vector3::dot(tz, z) + y * Vector3::dot(tz, y);
        nx = x;
        ny = Vector3::cross(p, x);
        nz = Vector3::cross(nx, ny);
        break;
    }
    case 1: {
        const Vector3 p = z * Vector3::dot(tz, z) + x * Vector3::dot(tz, x);
        ny = y;
        nx = Vector3::cross(y, p);
        nz = Vector3::cross(nx, ny);
        break;
    }
    case 2: {
        const Vector3 p = x * Vector3::dot(tx, x) + y * Vector3::dot(tx, y);
        nz = z;
        ny = Vector3::cross(z, p);
        nx = Vector3::cross(ny, z);
        break;
    }
    default: break;
    }
    t.set_axes(Vector3::normalized_copy(nx), Vector3::normalized_copy(ny), Vector3::normalized_copy(nz));
}

void Matrix4::euler_by_order(const float a[4][4], int code, float out[4])
{
    static const unsigned char first_axis[4] = {0, 1, 2, 0};
    static const unsigned char next_axis[4] = {1, 2, 0, 1};
    const int i = first_axis[(code >> 3) & 3];
    const int parity = (code >> 2) & 1;
    const bool repeated = ((code >> 1) & 1) != 0;
    const bool rotating = (code & 1) != 0;
    // Odd parity swaps j and k: code 12 gives i, j, k = 1, 0, 2 and code 0 gives 0, 1, 2.
    const int j = next_axis[i + parity];
    const int k = next_axis[i + 1 - parity];
    float x, y, z;
    if (repeated) {
        const float sy = (float)std::sqrt((double)(a[i][j] * a[i][j] + a[i][k] * a[i][k]));
        if ((double)sy > 0.00016) {
            x = Mathf::atan2(a[i][j], a[i][k]);
            y = Mathf::atan2(sy, a[i][i]);
            z = Mathf::atan2(a[j][i], -a[k][i]);
        } else {
            x = Mathf::atan2(-a[j][k], a[j][j]);
            y = Mathf::atan2(sy, a[i][i]);
            z = 0.0f;
        }
    } else {
        const float cy = (float)std::sqrt((double)(a[i][i] * a[i][i] + a[j][i] * a[j][i]));
        // Near cy = 0 the first and last turns share an axis, so the other branch puts their
        // combined turn in x and zeroes z.
        if ((double)cy > 0.00016) {
            x = Mathf::atan2(a[k][j], a[k][k]);
            y = Mathf::atan2(-a[k][i], cy);
            z = Mathf::atan2(a[j][i], a[i][i]);
        } else {
            x = Mathf::atan2(-a[j][k], a[j][j]);
            y = Mathf::atan2(-a[k][i], cy);
            z = 0.0f;
        }
    }
    if (parity) {
        x = -x;
        y = -y;
        z = -z;
    }
    if (rotating) {
        const float s = x;
        x = z;
        z = s;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = (float)code;
}

Vector3 Matrix4::to_euler(const Matrix4& mat, bool flag)
{
    Matrix4 copy = mat;
    copy.extract_scale();
    float a[4][4];
    // get takes the column first, so a is the transpose, the inverse rotation. The negation on
    // return undoes that: rotation_x(0.5) gives -0.5 in e[0] and 0.5 in the result.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = copy.get(i, j);
    float e[4];
    euler_by_order(a, flag ? 12 : 0, e);
    // Angles follow the code's axis order: with flag set, the result's x is the turn about Y and
    // its y the turn about X.
    return Vector3(-e[0], -e[1], -e[2]);
}

} // namespace tarnel
