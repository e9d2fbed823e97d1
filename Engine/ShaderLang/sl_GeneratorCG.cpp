// Cg generator: the places where Cg differs from HLSL.
#include "Engine/ShaderLang/sl_GeneratorCG.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <cstdio>
#include <cstring>

namespace tarnel::sl {

// Supplies the Cg spellings for semantics, uniform buffers, samplers and texture lookups. The
// current target and the direction of a field decide which semantic it gets. A global sampler used
// in an expression is written as the start of a lookup call, with its parenthesis left open for
// the code that writes the remaining arguments. Such lookups and the sampler declarations must
// agree on the "_texture" suffix.
const char* GeneratorCG::translate_semantic(const char* semantic, bool output) const
{
    if (!semantic)
        return nullptr;
    if (_target == Target_VertexShader)
        return string_equal_no_case(semantic, "SV_POSITION") ? "POSITION" : nullptr;
    if (output) {
        if (string_equal_no_case(semantic, "SV_TARGET") || string_equal_no_case(semantic, "SV_TARGET0"))
            return "COLOR0";
        if (string_equal_no_case(semantic, "SV_TARGET1"))
            return "COLOR1";
        if (string_equal_no_case(semantic, "SV_TARGET2"))
            return "COLOR2";
        if (string_equal_no_case(semantic, "SV_TARGET3"))
            return "COLOR3";
        // Null tells the caller that the semantic has no translation, so an unlisted name isn't an
        // error here.
        return nullptr;
    }
    if (std::strcmp(semantic, "VPOS") == 0)
        return "SV_Position";
    if (std::strcmp(semantic, "VFACE") == 0)
        return "SV_IsFrontFace";
    return nullptr;
}

bool GeneratorCG::assign_parameter_field(StructField* field, bool output)
{
    // This check has to come before the assignment further down, which replaces the sv_semantic
    // value being tested. On a mismatch the field is left unchanged and false is returned.
    if (_target == Target_FragmentShader && !output && string_equal_no_case(field->semantic, "POSITION")) {
        // Only a vertex generation over the same tree tells that this field is the position.
        if (!string_equal_no_case(field->sv_semantic, "SV_POSITION")) {
            print_message("expected \"SV_POSITION\" semantics for field \"%s\", but got \"%s\"\n", field->name,
                          field->sv_semantic ? field->sv_semantic : "(null)");
            return false;
        }
        field->hidden = true;
    }
    field->sv_semantic = translate_semantic(field->semantic, output);
    return true;
}

void GeneratorCG::output_structure(const Struct* structure, i32 indent)
{
    write_structure(structure, indent, false);
}

void GeneratorCG::output_buffer(const Buffer* buffer, i32 indent)
{
    const Declaration* field = buffer->field;
    TARNEL_ASSERT(field);
    if (!field)
        return;
    _writer.begin_line(indent, buffer->file_name, buffer->line);
    _writer.write("uniform ");
    output_declaration_type(field->type);
    output_declaration_body(field->type, field->name, nullptr, field->register_name, field->assignment);
    // A buffer register "b2" gives " : BUFFER[2]". Without a usable b register the suffix is left
    // out.
    i32 index = register_index(buffer->register_name, 'b');
    if (index >= 0)
        _writer.write_format(" : BUFFER[%d]", index);
    _writer.end_line(";");
}

void GeneratorCG::output_sampler_declaration(const Declaration* declaration)
{
    const char* type = "sampler2D";
    switch (declaration->type.base_type) {
    case BaseType_Sampler3D: type = "sampler3D"; break;
    case BaseType_SamplerCube: type = "samplerCUBE"; break;
    case BaseType_Sampler2DShadow: type = "SamplerComparisonState"; break;
    // The return comes before any text is written, so a multisample sampler leaves no
    // half-finished declaration in the output.
    case BaseType_Sampler2DMS: fail_without_form("multisample sampler", declaration->name); return;
    default: break;
    }
    // A sampler named "albedo" in register "s3" becomes "uniform sampler2D albedo_texture :
    // TEXUNIT3;". No newline is written, so ending the line is left to the caller.
    i32 index = register_index(declaration->register_name, 's');
    if (index >= 0)
        _writer.write_format("uniform %s %s_texture : TEXUNIT%d;", type, declaration->name, index);
    else
        _writer.write_format("uniform %s %s_texture;", type, declaration->name);
}

void GeneratorCG::write_identifier(const IdentifierExpression* identifier)
{
    BaseType kind;
    const char* name = global_sampler(identifier, kind);
    // kind is only read when a name came back, as it has no value of its own before the call. An
    // ordinary identifier therefore takes the default branch and is written by its plain name.
    switch (name ? kind : BaseType_Unknown) {
    case BaseType_Sampler:
    case BaseType_Sampler2D:
    case BaseType_Sampler2DShadow: _writer.write_format("tex%s( %s_texture ", "2D", name); break;
    case BaseType_SamplerCube: _writer.write_format("tex%s( %s_texture ", "CUBE", name); break;
    case BaseType_Sampler3D: _writer.write_format("tex%s( %s_texture ", "3D", name); break;
    default: _writer.write(identifier->name); break;
    }
}

void GeneratorCG::write_member_access(const MemberAccess* access)
{
    write_expression(access->object);
    _writer.write_format(".%s", access->field);
}

void GeneratorCG::write_lod_opening(bool lod_2d, const char* sampler)
{
    // Both formats take exactly one string, the sampler name, and leave the parenthesis open for
    // the coordinate and the closing.
    _writer.write_format(lod_2d ? "tex2Dlod( %s_texture " : "texCUBElod( %s_texture ", sampler);
}

bool GeneratorCG::output_special_texture_call(const char* function, const Expression* first, const char* sampler,
                                              BaseType kind)
{
    // The coordinate is the argument after the sampler, so it must exist before anything is
    // written. A false result means that the output is untouched and the caller can still write
    // the call another way.
    if (string_equal(function, "tex2Dcmp") && sampler && kind == BaseType_Sampler2DShadow && first->next_expression) {
        // A shadow lookup compares against the coordinate's z.
        write_expression(first);
        // Writing the sampler has already opened "tex2D( name_texture ", so this continues that
        // call. For a coordinate uv the whole reads "tex2D( name_texture , (uv).xyz)". The inner
        // parentheses make the swizzle apply to the whole coordinate expression.
        _writer.write(", (");
        write_expression(first->next_expression);
        _writer.write(").xyz)");
        return true;
    }
    return false;
}

} // namespace tarnel::sl
