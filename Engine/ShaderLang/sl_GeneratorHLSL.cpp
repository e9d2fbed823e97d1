// HLSL generator.
//
// Sections: type names and small helpers; generation and semantics; statements; declarations
// and parameters; expressions.
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_Message.h"
#include "Engine/ShaderLang/sl_Parser.h"
#include <cstdio>
#include <cstring>

namespace tarnel::sl {

namespace {

// A null answer means the attribute kind has no written form here; output_statements then leaves
// the attribute out and still writes its statement.
const char* sl_hlsl_attribute_text(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind_Unroll: return "unroll";
    case AttributeKind_Branch: return "branch";
    case AttributeKind_Flatten: return "flatten";
    default: return nullptr;
    }
}

} // namespace

// The spaces on both sides belong to the text, so a caller can put it straight between two
// operands. An op outside the table gives null.
const char* get_binary_op_text(BinaryOp op)
{
    // Indexed by the BinaryOp value itself, so the entries must stay in the enum's order, with
    // BinaryOp_DivAssign last. A new operator needs its text at the matching place, and the bound
    // in the return below must move if it comes after that one.
    static const char* const texts[] = {
        " && ", " || ", " + ", " - ", " * ", " / ", " < ",  " > ",  " <= ", " >= ",
        " == ", " != ", " & ", " | ", " ^ ", " = ", " += ", " -= ", " *= ", " /= ",
    };
    return op >= 0 && op <= BinaryOp_DivAssign ? texts[op] : nullptr;
}

// The prefix and postfix forms of ++ and -- share one text, so the caller has to decide from the
// op on which side of the operand it goes. Null for a value outside the enum.
const char* get_unary_op_text(UnaryOp op)
{
    switch (op) {
    case UnaryOp_Negative: return "-";
    case UnaryOp_Positive: return "+";
    case UnaryOp_Not: return "!";
    case UnaryOp_PreIncrement:
    case UnaryOp_PostIncrement: return "++";
    case UnaryOp_PreDecrement:
    case UnaryOp_PostDecrement: return "--";
    case UnaryOp_BitNot: return "~";
    }
    return nullptr;
}

// Never null, so the result can go straight into a %s format: a user-defined type without a name
// and a base type outside the table both come out as "?".
const char* get_hlsl_type_name(const Type& type)
{
    if (type.base_type == BaseType_UserDefined)
        return type.type_name ? type.type_name : "?";
    // Guards the table lookup below: base_type is used directly as the index into base_type_desc.
    if (type.base_type >= BaseType_Void && type.base_type <= BaseType_Sampler2DMS)
        return base_type_desc[type.base_type].type_name;
    return "?";
}

const LanguageForms hlsl_forms = {"HLSL", get_hlsl_type_name, false, "(", ")("};
// Differs from hlsl_forms only in the name, which is what messages such as the one in
// fail_without_form print.
const LanguageForms cg_forms = {"Cg", get_hlsl_type_name, false, "(", ")("};

// Recognises an expression that is directly the name of a global sampler, and gives that name and
// the sampler's kind. Everything else gives null, including a null expression, a sampler parameter
// and a sampler inside a larger expression. kind is written only on success, so a caller must test
// the name before reading it.
const char* GeneratorHLSL::global_sampler(const Expression* expression, BaseType& kind)
{
    if (!expression || expression->node_type != node_IdentifierExpression)
        return nullptr;
    const IdentifierExpression* identifier = static_cast<const IdentifierExpression*>(expression);
    if (!identifier->is_global || !IsSamplerType(identifier->expression_type.base_type))
        return nullptr;
    kind = identifier->expression_type.base_type;
    return identifier->name;
}

void GeneratorHLSL::fail_without_form(const char* what, const char* name)
{
    fail("%s '%s' has no %s form\n", what, name ? name : "", _language.name);
}

// ---- generation and semantics ----------------------------------------------------------------

bool GeneratorHLSL::generate(Tree* tree, Target target, const char* entry_name, u32 options)
{
    begin_generation(tree, entry_name, target, options);
    _edit_tree = tree;

    bool ok = false;
    if (tree) {
        write_preamble();
        Function* entry = tree->find_function(entry_name);
        if (!entry) {
            print_message("can't find entry-point function named \"%s\"\n", entry_name ? entry_name : "");
        } else if (assign_semantics(entry)) {
            output_statements(tree->get_root()->statement, 0);
            ok = !_failed;
        }
    }
    // Reached on every path, with a null tree or a missing entry too, so begin_generation is
    // always paired with end_generation and no pointer to the caller's tree is kept.
    _edit_tree = nullptr;
    end_generation();
    return ok;
}

void GeneratorHLSL::write_preamble()
{
    // In HLSL, < on two float3 values compares per component and yields a bool3, so the helper
    // needs no loop or swizzle.
    _writer.write_line(0, "bool3 less_than( float3 x, float3 y ) { return x < y; }");
}

// Maps a source semantic to its system-value name for the current stage and direction; null means
// there is no such name and sv_semantic stays empty. The match is exact and case-sensitive. For
// example COLOR1 on a fragment output gives SV_Target1, while the same semantic on a vertex output
// or a fragment input gives null.
const char* GeneratorHLSL::translate_semantic(const char* semantic, bool output) const
{
    if (!semantic)
        return nullptr;
    // In the vertex stage only the output position has a system value; vertex inputs always give
    // null.
    if (_target == Target_VertexShader) {
        if (output && std::strcmp(semantic, "POSITION") == 0)
            return "SV_Position";
        return nullptr;
    }
    if (output) {
        if (std::strcmp(semantic, "DEPTH") == 0)
            return "SV_Depth";
        if (std::strcmp(semantic, "COLOR") == 0)
            return "SV_Target";
        if (std::strcmp(semantic, "COLOR0") == 0)
            return "SV_Target0";
        if (std::strcmp(semantic, "COLOR1") == 0)
            return "SV_Target1";
        if (std::strcmp(semantic, "COLOR2") == 0)
            return "SV_Target2";
        if (std::strcmp(semantic, "COLOR3") == 0)
            return "SV_Target3";
        return nullptr;
    }
    if (std::strcmp(semantic, "VPOS") == 0)
        return "SV_Position";
    if (std::strcmp(semantic, "VFACE") == 0)
        return "SV_IsFrontFace";
    return nullptr;
}

// Sets the marks of one field of a structure parameter; assign_semantics calls it only for fields
// that have a semantic. A fragment input field with POSITION, in any letter case, is hidden, so
// write_structure leaves it out. A false answer would end assign_semantics and make generate fail,
// but this form accepts every field.
bool GeneratorHLSL::assign_parameter_field(StructField* field, bool output)
{
    field->hidden = _target == Target_FragmentShader && !output && string_equal_no_case(field->semantic, "POSITION");
    field->sv_semantic = translate_semantic(field->semantic, output);
    return true;
}

// Handles the entry's own return semantic, then the fields of the structure it returns, then its
// parameters. It must run before anything is written, since structures are usually declared ahead
// of the entry function and are written from these marks.
bool GeneratorHLSL::assign_semantics(Function* entry)
{
    entry->sv_semantic = translate_semantic(entry->semantic, true);

    if (entry->return_type.base_type == BaseType_UserDefined) {
        if (Struct* result = _edit_tree->find_struct(entry->return_type.type_name)) {
            // Fields that receive a system-value semantic go to the end, in reverse order.
            StructField* kept = nullptr;
            // Points at the link where the next kept field goes: at first kept itself, later the
            // next_field of the last kept field. That way an empty list needs no special case.
            StructField** kept_tail = &kept;
            StructField* moved = nullptr;
            // Splits the fields into two lists. Kept fields are appended, so their order stands;
            // moved ones are pushed on the front, which reverses them. For a fragment result with
            // COLOR0, COLOR1 and DEPTH all three move and come out as DEPTH, COLOR1, COLOR0; for a
            // vertex result with POSITION then TEXCOORD0, the TEXCOORD0 field comes first and
            // POSITION last.
            for (StructField* field = result->field; field;) {
                // Read before the field is relinked, because both branches below overwrite
                // next_field.
                StructField* next = field->next_field;
                if (field->semantic) {
                    field->hidden = false;
                    field->sv_semantic = translate_semantic(field->semantic, true);
                }
                if (field->semantic && field->sv_semantic) {
                    field->next_field = moved;
                    moved = field;
                } else {
                    // Cuts the field off its old successor. Without this the kept list could still
                    // run into a field that has been moved, and the end of the list would not be
                    // null as the assertion below requires.
                    field->next_field = nullptr;
                    *kept_tail = field;
                    kept_tail = &field->next_field;
                }
                field = next;
            }
            TARNEL_ASSERT(*kept_tail == nullptr);
            *kept_tail = moved;
            // When every field was moved, kept_tail still pointed at kept, so kept now holds the
            // moved list and the structure loses no field.
            result->field = kept;
        }
    }

    for (Argument* argument = entry->argument; argument; argument = argument->next_argument) {
        // Only out counts as output here; an inout parameter gets the semantics of an input.
        bool output = argument->modifier == ArgumentModifier_Out;
        if (argument->semantic)
            argument->sv_semantic = translate_semantic(argument->semantic, output);
        // The fields matter only for structure parameters; a scalar or vector parameter carries
        // its semantic on the argument itself, which was handled just above.
        if (argument->type.base_type != BaseType_UserDefined)
            continue;
        Struct* structure = _edit_tree->find_struct(argument->type.type_name);
        if (!structure)
            continue;
        for (StructField* field = structure->field; field; field = field->next_field) {
            if (!field->semantic)
                continue;
            field->hidden = false;
            if (!assign_parameter_field(field, output))
                return false;
        }
    }
    return true;
}

// ---- statements ------------------------------------------------------------------------------

void GeneratorHLSL::output_statements(const Statement* statement, i32 indent)
{
    // Walks the sibling chain, so one call writes a whole block, and a null statement writes
    // nothing. A hidden statement is skipped together with its attributes.
    for (; statement; statement = statement->next_statement) {
        if (statement->hidden)
            continue;
        for (const Attribute* attribute = statement->attributes; attribute; attribute = attribute->next_attribute) {
            if (const char* text = sl_hlsl_attribute_text(attribute->attribute_type))
                _writer.write_line_at(indent, attribute->file_name, attribute->line, "[%s]", text);
        }
        output_statement(statement, indent);
    }
}

// Writes one statement without following next_statement; that is left to output_statements, which
// calls back here for nested bodies such as a function's, one indent deeper.
void GeneratorHLSL::output_statement(const Statement* statement, i32 indent)
{
    const char* file = statement->file_name;
    const i32 line = statement->line;
    switch (statement->node_type) {
    case node_Declaration:
        _writer.begin_line(indent, file, line);
        output_declaration(static_cast<const Declaration*>(statement));
        // Closes the line for output_declaration, which writes no semicolon of its own after the
        // last declarator.
        _writer.end_line(";");
        break;
    case node_Struct: output_structure(static_cast<const Struct*>(statement), indent); break;
    case node_Buffer: output_buffer(static_cast<const Buffer*>(statement), indent); break;
    case node_Function: {
        const Function* function = static_cast<const Function*>(statement);
        _writer.begin_line(indent, file, line);
        _writer.write_format("%s %s(", get_hlsl_type_name(function->return_type), function->name);
        output_arguments(function->argument);
        if (const char* semantic = written_semantic(function->semantic, function->sv_semantic))
            _writer.write_format(") : %s {", semantic);
        else
            _writer.write(") {");
        _writer.end_line();
        output_statements(function->statement, indent + 1);
        _writer.write_line(indent, "};");
        break;
    }
    case node_DiscardStatement: _writer.write_line_at(indent, file, line, "discard;"); break;
    default:
        // Expression statements, break, continue, return, if, for, blocks and state blocks:
        // written alike by every target.
        write_shared_statement(statement, indent, nullptr);
        break;
    }
}

void GeneratorHLSL::output_structure(const Struct* structure, i32 indent)
{
    write_structure(structure, indent, structure->struct_kind == StructKind_FragmentIn);
}

// With ensure_position, a structure in which no field has the source semantic SV_POSITION gets a
// position member written as its first line. A fragment input whose POSITION field was hidden by
// assign_parameter_field therefore still declares a position. The member exists only in the
// written text; the tree is not changed.
void GeneratorHLSL::write_structure(const Struct* structure, i32 indent, bool ensure_position)
{
    const char* file = structure->file_name;
    const i32 line = structure->line;
    _writer.write_line_at(indent, file, line, "struct");
    _writer.write_line_at(indent, file, line, "%s", structure->name);
    _writer.write_line_at(indent, file, line, "{");
    if (ensure_position) {
        bool has_position = false;
        for (const StructField* field = structure->field; field; field = field->next_field)
            has_position = has_position || string_equal_no_case(field->semantic, "SV_POSITION");
        if (!has_position)
            _writer.write_line(indent + 1, "float4 position : SV_POSITION;");
    }
    for (const StructField* field = structure->field; field; field = field->next_field) {
        if (field->hidden)
            continue;
        _writer.begin_line(indent + 1, field->file_name, field->line);
        output_declaration_type(field->type);
        // No register and no initialiser are passed: a structure member is written with its name,
        // array size and semantic only.
        output_declaration_body(field->type, field->name, written_semantic(field->semantic, field->sv_semantic),
                                nullptr, nullptr);
        _writer.end_line(";");
    }
    _writer.write_line(indent, "};");
}

// Members are written one to a line with their own register and default value, but without a
// semantic. Entries of the list that are hidden or are not declarations are skipped, which also
// makes the cast below valid.
void GeneratorHLSL::output_buffer(const Buffer* buffer, i32 indent)
{
    _writer.begin_line(indent, buffer->file_name, buffer->line);
    _writer.write_format("cbuffer %s", buffer->name);
    if (buffer->register_name)
        _writer.write_format(" : register(%s)", buffer->register_name);
    _writer.end_line();
    _writer.write_line(indent, "{");
    for (const Statement* statement = buffer->field; statement; statement = statement->next_statement) {
        if (statement->hidden || statement->node_type != node_Declaration)
            continue;
        const Declaration* field = static_cast<const Declaration*>(statement);
        _writer.begin_line(indent + 1, field->file_name, field->line);
        output_declaration_type(field->type);
        output_declaration_body(field->type, field->name, nullptr, field->register_name, field->assignment);
        _writer.end_line(";");
    }
    _writer.write_line(indent, "};");
}

// ---- declarations and parameters -------------------------------------------------------------

void GeneratorHLSL::output_declaration_type(const Type& type)
{
    if (type.flags & TypeFlag_Const)
        _writer.write("const ");
    if (type.flags & TypeFlag_Static)
        _writer.write("static ");
    if (type.flags & TypeFlag_Centroid)
        _writer.write("centroid ");
    if (type.flags & TypeFlag_Linear)
        _writer.write("linear ");
    if (type.flags & TypeFlag_NoInterpolation)
        _writer.write("nointerpolation ");
    if (type.flags & TypeFlag_NoPerspective)
        _writer.write("noperspective ");
    if (type.flags & TypeFlag_Sample)
        _writer.write("sample ");
    _writer.write_format("%s ", get_hlsl_type_name(type));
}

// Writes what follows the type, in the order HLSL expects: name, array brackets, semantic,
// register, initialiser. Null parts are left out, which lets structure fields, buffer members,
// variables and parameters share this code.
void GeneratorHLSL::output_declaration_body(const Type& type, const char* name, const char* semantic,
                                            const char* register_name, const Expression* assignment)
{
    _writer.write(name);
    if (type.array) {
        // An array may carry a semantic ("float4 v[2] : TEXCOORD0"): it follows the brackets.
        _writer.write("[");
        // An array without a size keeps its empty brackets.
        if (type.array_size)
            write_expression(type.array_size);
        _writer.write("]");
    }
    if (semantic)
        _writer.write_format(" : %s", semantic);
    if (register_name)
        _writer.write_format(" : register(%s)", register_name);
    // An initialiser on a sampler is dropped. For an array the expression is the head of a list
    // and goes in braces, so two values a and b for w[2] are written as an initialiser list, not
    // as a single expression.
    if (assignment && !IsSamplerType(type.base_type)) {
        _writer.write(" = ");
        if (type.array) {
            _writer.write("{ ");
            write_expression_list(assignment);
            _writer.write(" }");
        } else {
            write_expression(assignment);
        }
    }
}

// Writes the type once, from the first declarator, and then each declarator after a comma, so
// "float a, b" stays one statement. Samplers leave early because one sampler can become two
// objects of different types.
void GeneratorHLSL::output_declaration(const Declaration* declaration)
{
    if (IsSamplerType(declaration->type.base_type)) {
        output_sampler_declaration(declaration);
        return;
    }
    output_declaration_type(declaration->type);
    for (const Declaration* d = declaration; d; d = d->next_declaration) {
        if (d != declaration)
            _writer.write(", ");
        output_declaration_body(d->type, d->name, d->semantic, d->register_name, d->assignment);
    }
}

// Splits a sampler into a texture and a sampler state named after it with _texture and _sampler,
// the names that write_identifier and the lookup functions use; the suffixes have to change in all
// of them together. A sampler s on register s3 becomes "Texture2D s_texture : register(t3);
// SamplerState s_sampler : register(s3)". The closing semicolon comes from output_statement.
void GeneratorHLSL::output_sampler_declaration(const Declaration* declaration)
{
    const char* texture_type = "Texture2D";
    const char* state_type = "SamplerState";
    switch (declaration->type.base_type) {
    case BaseType_Sampler3D: texture_type = "Texture3D"; break;
    case BaseType_SamplerCube: texture_type = "TextureCube"; break;
    case BaseType_Sampler2DShadow: state_type = "SamplerComparisonState"; break;
    case BaseType_Sampler2DMS:
        texture_type = "Texture2DMS<float4>";
        // A null state type selects the second form below: a single texture object under the plain
        // name, as Load takes no sampler state.
        state_type = nullptr;
        break;
    default: break;
    }
    const char* name = declaration->name;
    // A negative index means that no usable s register was given; the objects are then written
    // without a register clause.
    i32 index = register_index(declaration->register_name, 's');
    if (state_type) {
        if (index >= 0)
            _writer.write_format("%s %s_texture : register(t%d); %s %s_sampler : register(s%d)", texture_type, name,
                                 index, state_type, name, index);
        else
            _writer.write_format("%s %s_texture; %s %s_sampler", texture_type, name, state_type, name);
    } else {
        if (index >= 0)
            _writer.write_format("%s %s : register(t%d)", texture_type, name, index);
        else
            _writer.write_format("%s %s", texture_type, name);
    }
}

// A parameter's default value goes through as its initialiser. A modifier outside the four cases
// writes no keyword.
void GeneratorHLSL::output_arguments(const Argument* argument)
{
    for (const Argument* a = argument; a; a = a->next_argument) {
        if (a != argument)
            _writer.write(", ");
        switch (a->modifier) {
        case ArgumentModifier_In: _writer.write("in "); break;
        case ArgumentModifier_Out: _writer.write("out "); break;
        case ArgumentModifier_Inout: _writer.write("inout "); break;
        case ArgumentModifier_Uniform: _writer.write("uniform "); break;
        default: break;
        }
        output_declaration_type(a->type);
        output_declaration_body(a->type, a->name, written_semantic(a->semantic, a->sv_semantic), nullptr,
                                a->default_value);
    }
}

// ---- expressions -----------------------------------------------------------------------------

void GeneratorHLSL::write_identifier(const IdentifierExpression* identifier)
{
    BaseType kind;
    const char* name = global_sampler(identifier, kind);
    // kind has no value when name is null, so it may be read only behind this test.
    switch (name ? kind : BaseType_Unknown) {
    case BaseType_Sampler:
    case BaseType_Sampler2D:
    case BaseType_Sampler3D:
    case BaseType_SamplerCube: _writer.write_format("%s_texture.Sample( %s_sampler ", name, name); break;
    case BaseType_Sampler2DShadow: _writer.write_format("%s_texture.SampleCmp( %s_sampler ", name, name); break;
    default:
        // Multisample textures have no sampler: the texture object itself.
        _writer.write(identifier->name);
        break;
    }
}

// The parentheses keep the access on the whole object: without them a sum a + b with field x would
// be written so that x applies to b alone.
void GeneratorHLSL::write_member_access(const MemberAccess* access)
{
    _writer.write("(");
    write_expression(access->object);
    _writer.write_format(").%s", access->field);
}

// True means the call is dealt with, either written or refused with a message; false means nothing
// was written and write_call must write it as an ordinary call. A path that returns false
// therefore must not write anything first.
bool GeneratorHLSL::output_texture_call(const FunctionCall* call)
{
    const char* function = call->function->name;
    const Expression* first = call->argument;
    BaseType kind = BaseType_Unknown;
    const char* sampler = global_sampler(first, kind);
    if (string_equal(function, "tex2D") || string_equal(function, "texCUBE") || string_equal(function, "tex3D")) {
        // The sampler identifier writes the opening of the lookup.
        if (!sampler)
            return false;
        // The list starts with the sampler itself, whose form from write_identifier opens the
        // call, so a tex2D of s at uv becomes "s_texture.Sample( s_sampler , uv)" apart from
        // spacing.
        write_expression_list(first);
        _writer.write(")");
        return true;
    }
    const bool lod_2d = string_equal(function, "tex2Dlod");
    if (lod_2d || string_equal(function, "texCUBElod")) {
        if (!sampler) {
            // Refused with the reason rather than written as a call the target does not know.
            fail("'%s' takes a global sampler as its first argument: this call has no %s form\n", function,
                 _language.name);
            // True although nothing was written, so that write_call does not also write the
            // refused call by its source name.
            return true;
        }
        write_lod_opening(lod_2d, sampler);
        // Starts after the sampler, because write_lod_opening has already written it; going
        // through write_identifier here would open a Sample call inside the SampleLevel call.
        // first is not null, since a sampler was found in it.
        for (const Expression* e = first->next_expression; e; e = e->next_expression) {
            _writer.write(", ");
            write_expression(e);
        }
        _writer.write(")");
        return true;
    }
    return output_special_texture_call(function, first, sampler, kind);
}

// Both lookups get the same text, as SampleLevel exists on 2D and cube textures alike; the caller
// writes the arguments and the closing parenthesis.
void GeneratorHLSL::write_lod_opening(bool lod_2d, const char* sampler)
{
    (void)lod_2d;
    _writer.write_format("%s_texture.SampleLevel( %s_sampler ", sampler, sampler);
}

// Handles the lookups that also depend on the sampler's kind. When the kind does not match or the
// sampler is not global, it writes nothing and gives false, so the call falls back to an ordinary
// one.
bool GeneratorHLSL::output_special_texture_call(const char* function, const Expression* first, const char* sampler,
                                                BaseType kind)
{
    if (string_equal(function, "tex2Dcmp") && sampler && kind == BaseType_Sampler2DShadow && first->next_expression) {
        // The coordinate holds the location in xy and the reference value in z.
        const Expression* coordinate = first->next_expression;
        // With sampler s and coordinate p the result is "s_texture.SampleCmp( s_sampler , (p).xy,
        // (p).z)". The parentheses let p be a compound expression.
        _writer.write_format("%s_texture.SampleCmp( %s_sampler , (", sampler, sampler);
        write_expression(coordinate);
        _writer.write(").xy, (");
        write_expression(coordinate);
        _writer.write(").z)");
        return true;
    }
    if (string_equal(function, "tex2DMSfetch") && sampler && kind == BaseType_Sampler2DMS) {
        // Uses the name without a suffix, matching the single object that
        // output_sampler_declaration writes for a multisample sampler.
        _writer.write_format("%s.Load(", sampler);
        write_expression_list(first->next_expression);
        _writer.write(")");
        return true;
    }
    return false;
}

void GeneratorHLSL::write_call(const FunctionCall* call)
{
    if (!output_texture_call(call))
        write_call_of(call->function->name, call, false);
}

} // namespace tarnel::sl
