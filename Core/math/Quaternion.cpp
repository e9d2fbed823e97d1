// Quaternion operations that are declared with the vector and matrix types.
#include "Core/math/Quaternion.h"

namespace tarnel {

Quaternion Vector3::rotation_between(const Vector3& a, const Vector3& b)
{
    return Quaternion::from_two_vectors(a, b);
}

void Matrix4::slerp_rotation(const Matrix4& a, const Matrix4& b, float t, Matrix4& out)
{
    Quaternion qa, qb;
    Quaternion::from_matrix4(a, &qa);
    Quaternion::from_matrix4(b, &qb);
    Quaternion::to_matrix4(Quaternion::slerp(qa, qb, t), &out);
    const Vector3 ta = a.get_translation();
    out.set_translation(ta + (b.get_translation() - ta) * t);
}

} // namespace tarnel
