// Cg generator: writes Cg for one stage from a parsed tree.
//
// Contract: as the HLSL generator (sl_GeneratorHLSL.h), whose forms it shares, with these
// differences: no preamble line; semantics translate to Cg's (SV_POSITION -> POSITION,
// SV_TARGETn -> COLORn, VPOS/VFACE of fragment inputs to system values); a fragment input field
// with semantic POSITION must already carry the system value SV_POSITION from an earlier
// generation over the same tree, else generation fails with a message; a buffer becomes one
// uniform line holding its first field, bound with BUFFER[n]; samplers become uniform textures
// on TEXUNITn and are sampled with texNN( <name>_texture ...). Multisample samplers have no Cg
// form and fail the generation. One thread.
#pragma once
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"

namespace tarnel::sl {

class GeneratorCG : public GeneratorHLSL {
public:
    explicit GeneratorCG(Array<char>* output = nullptr) : GeneratorHLSL(output, cg_forms) {}

protected:
    void write_preamble() override {}
    const char* translate_semantic(const char* semantic, bool output) const override;
    bool assign_parameter_field(StructField* field, bool output) override;
    void output_structure(const Struct* structure, i32 indent) override;
    void output_buffer(const Buffer* buffer, i32 indent) override;
    void output_sampler_declaration(const Declaration* declaration) override;
    void write_identifier(const IdentifierExpression* identifier) override;
    void write_member_access(const MemberAccess* access) override;
    void write_lod_opening(bool lod_2d, const char* sampler) override;
    bool output_special_texture_call(const char* function, const Expression* first, const char* sampler,
                                     BaseType kind) override;
};

} // namespace tarnel::sl
