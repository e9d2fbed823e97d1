// Matrices in resource records: the images of the x, y and z axes, then the translation, four
// floats each. Matrix4 keeps rows with the translation in the last column, so a record matrix
// read as one block would come out transposed; these turn one form into the other.
#pragma once
#include "Core/math/Matrix4.h"

namespace tarnel::viz3 {

inline Matrix4 matrix_from_record(const f32 rec[16])
{
    Matrix4 m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m.m[4 * r + c] = rec[4 * c + r];
    return m;
}

inline void matrix_to_record(const Matrix4& m, f32 rec[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            rec[4 * c + r] = m.m[4 * r + c];
}

} // namespace tarnel::viz3
