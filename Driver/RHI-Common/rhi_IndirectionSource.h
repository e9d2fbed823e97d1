// Indirection sources: named objects that compute the value of an indirect material property
// (a property annotated "indirection") from a parameter list, and the registry that finds them.
//
// Contract: a source holds its description (viz3::MaterialPropertyIndirection: uid, up to 8
// scalar and up to 4 colour parameters) and an evaluator it does not own. list_params empties
// out and lists every colour parameter first (kind 1, the colour's bytes / 255, byte 0 red),
// then every scalar parameter (kind 0, (def_value, 0, 0, 0)), and answers the number listed.
// evaluate hands the list to the evaluator and converts its float to u32: values up to 2^32 - 1
// convert exactly as truncation gives them (2^31 and above included); NaN and values below 0
// give 0, values of 2^32 and above give 0xFFFFFFFF. The registry is keyed by the hash of the
// source's uid, does not own its sources and starts empty; nothing in the engine adds to it yet.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::viz3 {

// The description of one indirection source, as material data declares it.
struct MaterialPropertyIndirection : da::Serializable<MaterialPropertyIndirection> {
    struct Float1Param : da::Serializable<Float1Param> {
        TARNEL_REFLECT(Float1Param, "float1_param", "float1_param")
        {
            t.add("name", &Float1Param::name, "");
            t.add("def_value", &Float1Param::def_value, 0.0f);
        }
        ShortName name;
        f32 def_value = 0.0f;
    };
    struct ColorParam : da::Serializable<ColorParam> {
        TARNEL_REFLECT(ColorParam, "color_param", "color_param")
        {
            t.add("name", &ColorParam::name, "");
            t.add_color("def_value", &ColorParam::def_value, 0xFFFFFFFFu);
        }
        ShortName name;
        u32 def_value = 0; // byte 0 red, 1 green, 2 blue, 3 alpha; the declared default is white
    };

    TARNEL_REFLECT(MaterialPropertyIndirection, "v3_MaterialPropertyIndirection", "v3_MaterialPropertyIndirection")
    {
        t.add("uid", &MaterialPropertyIndirection::uid, "");
        t.add_array(&MaterialPropertyIndirection::float1_param);
        t.add_array(&MaterialPropertyIndirection::color_param);
    }

    ShortName uid;
    CArray<Float1Param, 8> float1_param;
    CArray<ColorParam, 4> color_param;
};

} // namespace tarnel::viz3

namespace tarnel::rhi {

// One parameter as a source lists it.
struct IndirectionParam {
    enum Kind : u32 { kindScalar = 0, kindColor = 1 };
    ShortName name;
    u32 kind = kindScalar;
    f32 value[4] = {};
};

// Computes a property value from a parameter list.
class IndirectionEvaluator {
public:
    virtual ~IndirectionEvaluator() = default;
    virtual f32 evaluate(const IndirectionParam* params, u32 count) = 0;
};

class IndirectionSource {
public:
    explicit IndirectionSource(IndirectionEvaluator* evaluator = nullptr) : _evaluator(evaluator) {}

    viz3::MaterialPropertyIndirection& desc() { return _desc; }
    const viz3::MaterialPropertyIndirection& desc() const { return _desc; }
    void set_evaluator(IndirectionEvaluator* evaluator) { _evaluator = evaluator; }

    u32 list_params(Array<IndirectionParam>& out) const;
    // The evaluator's answer as u32 (see the contract); 0 without an evaluator.
    u32 evaluate(const IndirectionParam* params, u32 count) const;
    u32 evaluate(const Array<IndirectionParam>& params) const { return evaluate(params.data(), params.count()); }

private:
    viz3::MaterialPropertyIndirection _desc;
    IndirectionEvaluator* _evaluator;
};

class IndirectionRegistry {
public:
    // The source registered under the hash of name, or null.
    static IndirectionSource* find(const ShortName& name);
    // Registers a source under the hash of its uid; false for an empty uid or a taken hash.
    static bool add(IndirectionSource* source);
    // Removes the source when it is the one registered under its uid.
    static void remove(IndirectionSource* source);
    static u32 count();
};

// The float-to-u32 conversion of evaluate.
u32 indirection_value_to_u32(f32 value);
// Offers the create functions of the description types to the factory table.
void register_indirection_types();

} // namespace tarnel::rhi
