// The typed reads of a level-logic object's variables (markers and triggers): each variable is a
// name, a type code (VarType), 32 value bits (a float as its bits, a bool 0/1) and the text of a
// string variable.
//
// Contract: Owner derives from VarReads<Owner> and answers var_count() and var_data() (its
// variables, friend access is enough) and names in Owner::VarIndexCheck the assertion an index at
// or past the count reports; such an index answers an empty value.
#pragma once
#include "Core/base/Types.h"
#include "Core/log/Assert.h"

#include <cstring>

namespace tarnel::l3d {

template <class Owner>
class VarReads {
public:
    const char* var_name(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        return v ? v->name : nullptr;
    }
    u32 var_type(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        return v ? v->type : 0;
    }
    i32 var_int(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        return v ? i32(u32(v->value)) : 0;
    }
    float var_float(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        float f = 0.0f;
        if (v) {
            const u32 bits = u32(v->value);
            std::memcpy(&f, &bits, 4);
        }
        return f;
    }
    bool var_bool(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        return v && v->value != 0;
    }
    const char* var_string(u32 var_i) const
    {
        const auto* v = var_at(var_i);
        return v ? v->text : nullptr;
    }

private:
    auto var_at(u32 var_i) const
    {
        const Owner& owner = static_cast<const Owner&>(*this);
        if (var_i >= owner.var_count()) {
            core::report_assertion(Owner::VarIndexCheck, "", __FILE__, __LINE__, true);
            return decltype(owner.var_data())(nullptr);
        }
        return owner.var_data() + var_i;
    }
};

} // namespace tarnel::l3d
