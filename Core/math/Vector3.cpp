// Vector3 printing.
#include "Core/math/Vector3.h"
#include "Core/log/Log.h"

namespace tarnel {

void Vector3::print(const char* label) const
{
    // A null label prints as an empty prefix, since %s needs a string.
    log::print("%s{ %.4f %.4f %.4f }\n", label ? label : "", (double)x, (double)y, (double)z);
}

} // namespace tarnel
