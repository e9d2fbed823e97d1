// Materials: the global shader parameters that every loaded material shares.
//
// Contract: set_global_param hands a value to every loaded material that declares a Global
// parameter of that name; the value's size follows the parameter's declared type. Answers true
// when some material had it. Main thread.
#pragma once

namespace tarnel::viz3 {

class Material {
public:
    static bool set_global_param(const char* name, const void* value);
};

} // namespace tarnel::viz3
