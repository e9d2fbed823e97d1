// Parser: tokens, types, top-level statements, structures, buffers, functions, declarations,
// statements, attributes, scopes and the state blocks with their state tables.
#include "Engine/ShaderLang/sl_Parser.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_Intrinsic.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <cstring>

namespace tarnel::sl {

// ---- state tables ----------------------------------------------------------------------------

namespace {

// Turns the token stream into tree nodes by recursive descent and stops at the first error. parse
// loops over top-level statements, and the functions below it take the tokens they recognise and
// link their nodes into the parent's lists; expressions are left to parse_expression. Structures,
// functions and variables are entered in lists as they are met, so a lookup finds only what came
// earlier in the text. Their names are interned in the tree and compared by pointer. The state
// blocks share one reader, which is driven by the tables at the top.
const StateValue sl_bool_values[] = {{"False", 0}, {"True", 1}, {nullptr, 0}};
// Both this list and sl_float_values hold just the end entry. parse_state_value tells them apart
// by address and reads a literal instead of a name, so a state has to refer to these very arrays
// and not to another empty list.
const StateValue sl_integer_values[] = {{nullptr, 0}};
const StateValue sl_float_values[] = {{nullptr, 0}};
const StateValue sl_blend_values[] = {{"Zero", 1},
                                      {"One", 2},
                                      {"SrcColor", 3},
                                      {"InvSrcColor", 4},
                                      {"SrcAlpha", 5},
                                      {"InvSrcAlpha", 6},
                                      {"DestAlpha", 7},
                                      {"InvDestAlpha", 8},
                                      {"DestColor", 9},
                                      {"InvDestColor", 10},
                                      {"SrcAlphaSat", 11},
                                      {"BothSrcAlpha", 12},
                                      {"BothInvSrcAlpha", 13},
                                      {"BlendFactor", 14},
                                      {"InvBlendFactor", 15},
                                      {"SrcColor2", 16},
                                      {"InvSrcColor2", 17},
                                      {nullptr, 0}};
const StateValue sl_blend_op_values[] = {{"Add", 1}, {"Subtract", 2}, {"RevSubtract", 3},
                                         {"Min", 4}, {"Max", 5},      {nullptr, 0}};
const StateValue sl_compare_values[] = {{"Never", 1},        {"Less", 2},    {"Equal", 3},
                                        {"LessEqual", 4},    {"Greater", 5}, {"NotEqual", 6},
                                        {"GreaterEqual", 7}, {"Always", 8},  {nullptr, 0}};
const StateValue sl_cull_values[] = {{"None", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0}};
const StateValue sl_stencil_op_values[] = {{"Keep", 1},   {"Zero", 2}, {"Replace", 3}, {"IncrSat", 4}, {"DecrSat", 5},
                                           {"Invert", 6}, {"Incr", 7}, {"Decr", 8},    {nullptr, 0}};
// The values are bits that parse_color_mask_value joins with or: Red | Blue gives 1 | 4 = 5. X, Y,
// Z and W are second names for the bits of Red, Green, Blue and Alpha.
const StateValue sl_color_mask_values[] = {{"False", 0}, {"Red", 1}, {"Green", 2}, {"Blue", 4}, {"Alpha", 8},
                                           {"X", 1},     {"Y", 2},   {"Z", 4},     {"W", 8},    {nullptr, 0}};
const StateValue sl_fill_values[] = {{"Point", 1}, {"Wireframe", 2}, {"Solid", 3}, {nullptr, 0}};
const StateValue sl_address_values[] = {{"Wrap", 1},   {"Mirror", 2},     {"Clamp", 3},
                                        {"Border", 4}, {"MirrorOnce", 5}, {nullptr, 0}};
const StateValue sl_filter_values[] = {{"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}, {nullptr, 0}};

// The lists from here on belong to pipeline_states and have their own numbering. LessEqual is 0
// here and 4 in sl_compare_values, and a cull mode of None is 0 here and 1 in sl_cull_values, so a
// stored value has meaning only together with its table.
const StateValue sl_depth_func_values[] = {{"LessEqual", 0}, {"Less", 1},   {"Equal", 2},
                                           {"Greater", 3},   {"Always", 4}, {nullptr, 0}};
const StateValue sl_stencil_mode_values[] = {{"Disabled", 0}, {"Set", 1}, {"Test", 2}, {nullptr, 0}};
const StateValue sl_pipeline_cull_values[] = {{"None", 0}, {"Back", 1}, {"Front", 2}, {nullptr, 0}};
const StateValue sl_pipeline_fill_values[] = {{"Solid", 0}, {"Wireframe", 1}, {nullptr, 0}};
const StateValue sl_blend_mode_values[] = {{"Disabled", 0}, {"AlphaBlend", 1}, {"Add", 2},  {"Mixed", 3},
                                           {"Multiply", 4}, {"Multiply2", 5},  {nullptr, 0}};

} // namespace

// The states a pass accepts: the name expected in the source, the code stored in the assignment
// and the list of permitted values. A null list marks a state whose value is a compile statement.
// Names are matched without regard to case.
const EffectState effect_states[] = {
    {"VertexShader", 0, nullptr},
    {"PixelShader", 0, nullptr},
    {"AlphaBlendEnable", 27, sl_bool_values},
    {"SrcBlend", 19, sl_blend_values},
    {"DestBlend", 20, sl_blend_values},
    {"BlendOp", 171, sl_blend_op_values},
    {"SeparateAlphaBlendEanble", 206, sl_bool_values},
    {"SrcBlendAlpha", 207, sl_blend_values},
    {"DestBlendAlpha", 208, sl_blend_values},
    {"BlendOpAlpha", 209, sl_blend_op_values},
    {"AlphaTestEnable", 15, sl_bool_values},
    {"AlphaRef", 24, sl_integer_values},
    {"AlphaFunc", 25, sl_compare_values},
    {"CullMode", 22, sl_cull_values},
    {"ZEnable", 7, sl_bool_values},
    {"ZWriteEnable", 14, sl_bool_values},
    {"ZFunc", 23, sl_compare_values},
    {"StencilEnable", 52, sl_bool_values},
    {"StencilFail", 53, sl_stencil_op_values},
    {"StencilZFail", 54, sl_stencil_op_values},
    {"StencilPass", 55, sl_stencil_op_values},
    {"StencilFunc", 56, sl_compare_values},
    {"StencilRef", 57, sl_integer_values},
    {"StencilMask", 58, sl_integer_values},
    {"StencilWriteMask", 59, sl_integer_values},
    {"TwoSidedStencilMode", 185, sl_bool_values},
    {"CCW_StencilFail", 186, sl_stencil_op_values},
    {"CCW_StencilZFail", 187, sl_stencil_op_values},
    {"CCW_StencilPass", 188, sl_stencil_op_values},
    {"CCW_StencilFunc", 189, sl_compare_values},
    {"ColorWriteEnable", 168, sl_color_mask_values},
    {"FillMode", 8, sl_fill_values},
    {"MultisampleAlias", 161, sl_bool_values},
    {"MultisampleMask", 162, sl_integer_values},
    {"ScissorTestEnable", 174, sl_bool_values},
    {"SlopeScaleDepthBias", 175, sl_float_values},
    {"DepthBias", 195, sl_float_values},
};
const u32 effect_state_count = u32(sizeof(effect_states) / sizeof(effect_states[0]));

// The code is 0 throughout, so the assignments of a pipeline are told apart by state_name, which
// parse_state_assignment fills from this table.
const EffectState pipeline_states[] = {
    {"VertexShader", 0, nullptr},
    {"PixelShader", 0, nullptr},
    {"DepthWrite", 0, sl_bool_values},
    {"DepthEnable", 0, sl_bool_values},
    {"DepthFunc", 0, sl_depth_func_values},
    {"StencilMode", 0, sl_stencil_mode_values},
    {"CullMode", 0, sl_pipeline_cull_values},
    {"FillMode", 0, sl_pipeline_fill_values},
    {"MultisampleEnable", 0, sl_bool_values},
    {"PolygonOffset", 0, sl_bool_values},
    {"BlendMode", 0, sl_blend_mode_values},
    {"ColorWrite", 0, sl_bool_values},
    {"AlphaWrite", 0, sl_bool_values},
    {"AlphaTest", 0, sl_bool_values},
};
const u32 pipeline_state_count = u32(sizeof(pipeline_states) / sizeof(pipeline_states[0]));

const EffectState sampler_states[] = {
    {"AddressU", 1, sl_address_values},       {"AddressV", 2, sl_address_values},
    {"AddressW", 3, sl_address_values},       {"MagFilter", 5, sl_filter_values},
    {"MinFilter", 6, sl_filter_values},       {"MipFilter", 7, sl_filter_values},
    {"MipMapLodBias", 8, sl_float_values},    {"MaxMipLevel", 9, sl_integer_values},
    {"MaxAnisotropy", 10, sl_integer_values}, {"sRGBTexture", 11, sl_bool_values},
};
const u32 sampler_state_count = u32(sizeof(sampler_states) / sizeof(sampler_states[0]));

static_assert(sizeof(effect_states) / sizeof(effect_states[0]) == 37);
static_assert(sizeof(pipeline_states) / sizeof(pipeline_states[0]) == 14);
static_assert(sizeof(sampler_states) / sizeof(sampler_states[0]) == 10);

// ---- parser --------------------------------------------------------------------------------

Parser::Parser(const char* file_name, const char* text, size_t length)
    : _tokenizer(file_name, text, length), _user_types(mem::tmp_mem()), _variables(mem::tmp_mem()),
      _functions(mem::tmp_mem())
{
    init_intrinsics();
}

void Parser::init_intrinsics()
{
    // The sl:: prefix is needed: inside the class the plain name means this member, which would
    // call itself without end.
    sl::init_intrinsics();
}

// Reads top-level statements until the end of the text and gives up at the first one that fails.
// Statements appended before that stay in the tree, so a false answer can leave a partly filled
// root.
bool Parser::parse(Tree* tree)
{
    TARNEL_ASSERT(tree);
    if (!tree)
        return false;
    // Has to be set before the first statement is read, since names are interned and nodes are
    // made through _tree.
    _tree = tree;
    Root* root = tree->get_root();
    Statement* last = nullptr;
    while (!accept(Token_EndOfStream)) {
        Statement* statement = nullptr;
        if (!parse_top_level_statement(statement))
            return false;
        // A lone ';', a blending preset and a write mask succeed without a statement node; the
        // last two are stored in the root instead.
        if (!statement)
            continue;
        append_node(root->statement, last, statement, &Statement::next_statement);
    }
    // An error reported by the tokenizer ends the stream like the end of the text does.
    return !_tokenizer.has_error();
}

// ---- tokens --------------------------------------------------------------------------------

namespace {

// Takes the current token when it is of kind token, after read has stored its value.
template <class Read>
bool sl_accept_token(Tokenizer& tokenizer, i32 token, Read&& read)
{
    if (tokenizer.get_token() != token)
        return false;
    // The value belongs to the current token, so it is read before next moves on.
    read();
    tokenizer.next();
    return true;
}

// The entry of a value list whose name matches text ignoring case, or null.
const StateValue* sl_find_state_value(const StateValue* values, const char* text)
{
    for (const StateValue* v = values; v->name; ++v)
        if (string_equal_no_case(v->name, text))
            return v;
    return nullptr;
}

} // namespace

bool Parser::accept(i32 token)
{
    if (_tokenizer.get_token() != token)
        return false;
    _tokenizer.next();
    return true;
}

// Like accept, but a mismatch is reported with the wanted and the current token. The current token
// stays unread.
bool Parser::expect(i32 token)
{
    if (accept(token))
        return true;
    char want[256];
    char near[256];
    get_token_name(token, want);
    _tokenizer.get_token_name(near);
    _tokenizer.report_error("syntax error: expected '%s' near '%s'", want, near);
    return false;
}

// The name is interned by add_string, which later lets find_variable, find_user_type and the
// search of _functions compare pointers instead of characters.
bool Parser::accept_identifier(const char*& identifier)
{
    return sl_accept_token(_tokenizer, Token_Identifier,
                           [&] { identifier = _tree->add_string(_tokenizer.get_identifier()); });
}

bool Parser::expect_identifier(const char*& identifier)
{
    if (accept_identifier(identifier))
        return true;
    report_expected_identifier();
    identifier = _tree->add_string("");
    return false;
}

void Parser::report_expected_identifier()
{
    char near[256];
    _tokenizer.get_token_name(near);
    _tokenizer.report_error("syntax error: expected identifier near '%s'", near);
}

// Matches a word that arrives as an ordinary identifier, such as linear or centroid. Case matters
// here, unlike for state names.
bool Parser::accept_text(const char* text)
{
    if (_tokenizer.get_token() != Token_Identifier || std::strcmp(_tokenizer.get_identifier(), text) != 0)
        return false;
    _tokenizer.next();
    return true;
}

// Takes pipeline or stage as the start of a block only while no structure has that name. Once one
// is declared, the word is left unread and parse_top_level_statement goes on to read it as a type.
bool Parser::accept_block_word(const char* word)
{
    if (_tokenizer.get_token() != Token_Identifier || std::strcmp(_tokenizer.get_identifier(), word) != 0)
        return false;
    if (_tree->contains_string(word) && find_user_type(_tree->add_string(word)))
        return false;
    _tokenizer.next();
    return true;
}

bool Parser::accept_float(float& value)
{
    return sl_accept_token(_tokenizer, Token_FloatLiteral, [&] { value = _tokenizer.get_float(); });
}

bool Parser::accept_half(float& value)
{
    return sl_accept_token(_tokenizer, Token_HalfLiteral, [&] { value = _tokenizer.get_float(); });
}

bool Parser::accept_int(i32& value)
{
    return sl_accept_token(_tokenizer, Token_IntLiteral, [&] { value = _tokenizer.get_int(); });
}

// Used at the head of the loops that wait for a closing token. Without it a missing '}' would
// surface as an error about whatever the loop tried to read next at the end of the text.
bool Parser::check_for_unexpected_end(i32 token)
{
    if (_tokenizer.get_token() != Token_EndOfStream)
        return false;
    char name[256];
    get_token_name(token, name);
    _tokenizer.report_error("unexpected end of file while looking for '%s'", name);
    return true;
}

// The name is written to a local buffer that is gone after the return, so the interned copy is
// handed out. Interning also makes the result fit for find_user_type.
const char* Parser::stage_keyword_name(i32 token)
{
    char name[256];
    get_token_name(token, name);
    return _tree->add_string(name);
}

const char* Parser::get_file_name()
{
    return _tree->add_string(_tokenizer.get_file_name());
}

// ---- types and declarations ----------------------------------------------------------------

bool Parser::accept_type(bool allow_void, Type& type, bool with_flags)
{
    // Modifiers may come in any order and number, and their bits add up in type.flags. With
    // with_flags false they are not skipped, so the type itself has to come first.
    if (with_flags) {
        for (;;) {
            i32 token = _tokenizer.get_token();
            if (token == Token_Const)
                type.flags |= TypeFlag_Const;
            else if (token == Token_Static)
                type.flags |= TypeFlag_Static;
            else if (token == Token_Property)
                type.flags |= TypeFlag_Property;
            else if (token == Token_Uniform || token == Token_Inline) {
            } else if (accept_text("linear")) {
                // accept_text has already moved past the word, so the loop continues without the
                // next call at its end, which would drop one more token.
                type.flags |= TypeFlag_Linear;
                continue;
            } else if (accept_text("centroid")) {
                type.flags |= TypeFlag_Centroid;
                continue;
            } else if (accept_text("nointerpolation")) {
                type.flags |= TypeFlag_NoInterpolation;
                continue;
            } else if (accept_text("noperspective")) {
                type.flags |= TypeFlag_NoPerspective;
                continue;
            } else if (accept_text("sample")) {
                type.flags |= TypeFlag_Sample;
                continue;
            } else
                break;
            // Reached by the keyword branches, whose token is still current. uniform and inline
            // are taken here too, but leave no flag.
            _tokenizer.next();
        }
    }

    i32 token = _tokenizer.get_token();
    // The keyword tokens and BaseType have to keep the same order from float on, because the type
    // is computed from the distance: index 0 gives BaseType_Float and index 1 the value one above
    // it.
    if (token >= Token_Float && token <= Token_Sampler2DMS) {
        i32 index = token - Token_Float;
        // sampler and sampler2D are the same type; the rest follow the keyword order.
        if (token == Token_Sampler)
            type.base_type = BaseType_Sampler2D;
        else
            type.base_type = BaseType(BaseType_Float + index);
        type.type_name = nullptr;
        _tokenizer.next();
        return true;
    }
    if (allow_void && token == Token_Void) {
        type.base_type = BaseType_Void;
        type.type_name = nullptr;
        _tokenizer.next();
        return true;
    }
    if (token == Token_Identifier || (token >= Token_VertexIn && token <= Token_FragmentOut)) {
        // Only a known structure name is a type; look it up without interning new words.
        const char* text = token == Token_Identifier ? _tokenizer.get_identifier() : stage_keyword_name(token);
        if (_tree->contains_string(text)) {
            const char* interned = _tree->add_string(text);
            if (find_user_type(interned)) {
                type.base_type = BaseType_UserDefined;
                type.type_name = interned;
                _tokenizer.next();
                return true;
            }
        }
    }
    return false;
}

// Brackets are optional, so a missing '[' counts as success. For float a[] an allowed empty pair
// sets array and leaves array_size null; for float a[4] array_size holds the expression.
bool Parser::parse_array_brackets(bool allow_unsized_array, Type& type)
{
    if (!accept('['))
        return true;
    type.array = true;
    type.array_size = nullptr;
    if (allow_unsized_array && accept(']'))
        return true;
    if (!parse_expression(type.array_size))
        return false;
    return expect(']');
}

bool Parser::accept_declaration(bool allow_unsized_array, Type& type, const char*& name)
{
    if (!accept_type(false, type, true))
        return false;
    if (!expect_identifier(name))
        return false;
    return parse_array_brackets(allow_unsized_array, type);
}

bool Parser::expect_declaration(bool allow_unsized_array, Type& type, const char*& name)
{
    if (accept_declaration(allow_unsized_array, type, name))
        return true;
    _tokenizer.report_error("expected declaration");
    return false;
}

// ---- top-level statements ------------------------------------------------------------------

bool Parser::parse_top_level_statement(Statement*& statement)
{
    statement = nullptr;
    Attribute* attributes = nullptr;
    if (!parse_attributes(attributes))
        return false;

    bool ok = true;
    // Keywords that open a block are tried before accept_type, because the remaining cases,
    // functions and globals, begin with a type.
    i32 token = _tokenizer.get_token();
    if (accept(Token_Struct)) {
        const char* name;
        if (!expect_identifier(name))
            return false;
        if (find_user_type(name)) {
            _tokenizer.report_error("struct %s already defined", name);
            return false;
        }
        ok = parse_struct(StructKind_Plain, name, statement);
    } else if (token >= Token_VertexIn && token <= Token_FragmentOut && !find_user_type(stage_keyword_name(token))) {
        // The first use of a stage keyword defines its structure; later ones name the type.
        const char* name = stage_keyword_name(token);
        _tokenizer.next();
        // The stage keywords and the structure kinds have to follow the same order, as the
        // distance from Token_VertexIn picks the kind: distance 0 gives StructKind_VertexIn.
        ok = parse_struct(StructKind(StructKind_VertexIn + (token - Token_VertexIn)), name, statement);
    } else if (token == Token_CBuffer || token == Token_TBuffer) {
        _tokenizer.next();
        ok = parse_buffer(statement);
    } else if (accept(Token_Technique)) {
        ok = parse_technique(statement);
    } else if (accept_block_word("pipeline")) {
        ok = parse_pipeline(statement);
    } else if (accept_block_word("stage")) {
        ok = parse_stage(statement);
    } else if (accept(Token_Blending)) {
        ok = expect(';');
    } else if (accept(Token_BlendingPreset)) {
        ok = parse_blending_preset();
    } else if (accept(Token_WriteMask)) {
        ok = parse_color_mask();
    } else {
        Type type;
        if (accept_type(true, type, true)) {
            const char* name;
            if (!expect_identifier(name))
                return false;
            if (_tokenizer.get_token() == '(')
                ok = parse_function(type, name, statement);
            else if (type.base_type == BaseType_UserDefined &&
                     find_user_type(type.type_name)->struct_kind != StructKind_Plain) {
                _tokenizer.report_error("global variable '%s' of stage structure type '%s' is not supported", name,
                                        type.type_name);
                return false;
            } else
                ok = parse_global(type, name, statement);
        } else {
            // Neither a block nor a type: a lone ';' is taken, for example one after a technique's
            // closing brace, and anything else is a syntax error.
            ok = expect(';');
        }
    }
    // Attributes are read before the kind of statement is known, so they are attached here, once
    // there is a node to hold them.
    if (ok && statement)
        statement->attributes = attributes;
    return ok;
}

bool Parser::parse_struct(StructKind kind, const char* name, Statement*& statement)
{
    Struct* structure = _tree->add_node<Struct>(get_file_name(), get_line_number());
    if (!structure)
        return false;
    structure->name = name;
    structure->struct_kind = kind;
    // Entered before the fields are read, so from here on the name is a type. For a stage keyword
    // this is what turns its later uses into a type name.
    _user_types.push_back(structure);
    statement = structure;

    if (!expect('{'))
        return false;
    StructField* last = nullptr;
    while (!accept('}')) {
        if (check_for_unexpected_end('}'))
            return false;
        StructField* field = nullptr;
        if (!parse_field(field))
            return false;
        TARNEL_ASSERT(field);
        append_node(structure->field, last, field, &StructField::next_field);
    }
    return expect(';');
}

bool Parser::parse_field(StructField*& field)
{
    Attribute* attributes = nullptr;
    if (!parse_attributes(attributes))
        return false;
    field = _tree->add_node<StructField>(get_file_name(), get_line_number());
    if (!field)
        return false;
    field->attributes = attributes;
    if (!expect_declaration(false, field->type, field->name))
        return false;
    if (accept(':')) {
        if (!expect_identifier(field->semantic))
            return false;
    }
    return expect(';');
}

// Reads the part after cbuffer or tbuffer: a name, an optional ': register(name)' and declarations
// in braces. No scope is opened, so the fields are declared as globals and can be used by name in
// the functions that follow.
bool Parser::parse_buffer(Statement*& statement)
{
    Buffer* buffer = _tree->add_node<Buffer>(get_file_name(), get_line_number());
    if (!buffer)
        return false;
    statement = buffer;
    if (!expect_identifier(buffer->name))
        return false;
    if (accept(':')) {
        if (!expect(Token_Register) || !expect('(') || !expect_identifier(buffer->register_name) || !expect(')'))
            return false;
    }
    if (!expect('{'))
        return false;
    Statement* last = nullptr;
    while (!accept('}')) {
        if (check_for_unexpected_end('}'))
            return false;
        Declaration* field = nullptr;
        if (!parse_declaration(field))
            return false;
        if (!field) {
            _tokenizer.report_error("Expected variable declaration");
            return false;
        }
        if (!expect(';'))
            return false;
        // float a, b; is one chain: b hangs on a by next_declaration, and a alone is linked to the
        // next declaration line by next_statement.
        append_node(buffer->field, last, field, &Statement::next_statement);
    }
    return expect(';');
}

bool Parser::parse_function(const Type& return_type, const char* name, Statement*& statement)
{
    Function* function = _tree->add_node<Function>(get_file_name(), get_line_number());
    if (!function)
        return false;
    statement = function;
    function->name = name;
    function->return_type = return_type;
    if (!expect('('))
        return false;
    // The scope starts before the parameters so that they are visible in the body and vanish with
    // it. From here on failures go through ok instead of an early return, so that end_scope runs
    // on every path.
    begin_scope();
    bool ok = parse_arguments(function);
    if (ok && accept(':'))
        ok = expect_identifier(function->semantic);
    if (ok) {
        // Entered before the body, so the function may call itself.
        _functions.push_back(function);
        ok = expect('{') && parse_block(function->statement, return_type);
    }
    end_scope();
    return ok;
}

bool Parser::parse_global(const Type& type, const char* name, Statement*& statement)
{
    Declaration* declaration = _tree->add_node<Declaration>(get_file_name(), get_line_number());
    if (!declaration)
        return false;
    statement = declaration;
    declaration->name = name;
    declaration->type = type;
    if (!parse_array_brackets(true, declaration->type))
        return false;
    if (accept(':')) {
        if (_tokenizer.get_token() == '"') {
            _tokenizer.read_quoted();
            if (_tokenizer.get_token() != Token_Identifier)
                return false;
            declaration->annotation = _tree->add_string(_tokenizer.get_identifier());
            _tokenizer.next();
        }
    }
    declare_variable(name, declaration->type);
    if (!parse_declaration_assignment(declaration))
        return false;
    return expect(';');
}

bool Parser::parse_arguments(Function* function)
{
    Argument* last = nullptr;
    i32 count = 0;
    while (!accept(')')) {
        if (check_for_unexpected_end(')'))
            return false;
        // The comma is asked for before the second and later parameters, so in (float a, ) the
        // comma is taken and expect_declaration then reports the missing parameter.
        if (count > 0 && !expect(','))
            return false;
        Argument* argument = _tree->add_node<Argument>(get_file_name(), get_line_number());
        if (!argument)
            return false;
        // uniform has to be taken here, because accept_type would skip it without recording it.
        // One modifier is accepted, and it has to stand before const and the other type flags.
        if (accept(Token_Uniform))
            argument->modifier = ArgumentModifier_Uniform;
        else if (accept(Token_In))
            argument->modifier = ArgumentModifier_In;
        else if (accept(Token_Out))
            argument->modifier = ArgumentModifier_Out;
        else if (accept(Token_InOut))
            argument->modifier = ArgumentModifier_Inout;
        if (!expect_declaration(true, argument->type, argument->name))
            return false;
        declare_variable(argument->name, argument->type);
        if (accept(':') && !expect_identifier(argument->semantic))
            return false;
        if (accept('=') && !parse_expression(argument->default_value))
            return false;
        append_node(function->argument, last, argument, &Argument::next_argument);
        ++count;
    }
    function->num_arguments = count;
    return true;
}

// The form after '=' depends on the type: an array needs a list in braces, a sampler needs
// sampler_state with a state block, and other types take an expression. Arrays are tested first,
// so an array of samplers takes the brace list.
bool Parser::parse_declaration_assignment(Declaration* declaration)
{
    if (!accept('='))
        return true;
    if (declaration->type.array) {
        if (!expect('{'))
            return false;
        i32 count = 0;
        return parse_argument_list('}', true, declaration->assignment, count);
    }
    if (IsSamplerType(declaration->type.base_type)) {
        if (!expect(Token_SamplerState))
            return false;
        return parse_sampler_state(declaration->assignment);
    }
    return parse_expression(declaration->assignment);
}

// Has three outcomes: true with a chain of declarations, true with null when no type follows, and
// false after a failure. parse_statement relies on the second to fall back to an expression. The
// closing ';' is left to the caller.
bool Parser::parse_declaration(Declaration*& declaration)
{
    declaration = nullptr;
    const char* file_name = get_file_name();
    i32 line = get_line_number();
    Type type;
    if (!accept_type(false, type, true))
        return true;
    Declaration* last = nullptr;
    do {
        Declaration* node = _tree->add_node<Declaration>(file_name, line);
        if (!node)
            return false;
        // Each name gets its own copy of the type, so in float a[2], b; the brackets of a do not
        // turn b into an array.
        node->type = type;
        if (!expect_identifier(node->name) || !parse_array_brackets(true, node->type))
            return false;
        // Visible from here on, so the name's own initializer and the declarators after the comma
        // can refer to it.
        declare_variable(node->name, node->type);
        if (!parse_declaration_assignment(node))
            return false;
        append_node(declaration, last, node, &Declaration::next_declaration);
        file_name = get_file_name();
        line = get_line_number();
    } while (accept(','));
    return true;
}

// ---- statements ----------------------------------------------------------------------------

bool ParserNesting::enter()
{
    // The counter lives in the parser, so nested calls add up in it. MaxNesting levels are allowed
    // and the next one is refused; the limit keeps deeply nested input from exhausting the call
    // stack of this recursive parser.
    if (++_parser._nesting <= MaxNesting)
        return true;
    _parser._tokenizer.report_error("nesting too deep (more than %u levels)", MaxNesting);
    return false;
}

// Reads one statement of any kind. A lone ';' succeeds with statement left null, and callers have
// to expect that: parse_block leaves it out of its list, and the body of an if or a for stays
// null.
bool Parser::parse_statement(Statement*& statement, const Type& return_type)
{
    statement = nullptr;
    ParserNesting nesting(*this);
    if (!nesting.enter())
        return false;
    if (accept(';'))
        return true;
    // Attributes may precede a statement of any kind, but just the if and for nodes store them.
    Attribute* attributes = nullptr;
    if (!parse_attributes(attributes))
        return false;

    const char* file_name = get_file_name();
    i32 line = get_line_number();

    if (accept(Token_If)) {
        IfStatement* node = _tree->add_node<IfStatement>(file_name, line);
        if (!node)
            return false;
        statement = node;
        node->attributes = attributes;
        if (!expect('(') || !parse_expression(node->condition) || !expect(')'))
            return false;
        if (!parse_statement_or_block(node->statement, return_type))
            return false;
        if (accept(Token_Else))
            return parse_statement_or_block(node->else_statement, return_type);
        return true;
    }
    if (accept(Token_For)) {
        ForStatement* node = _tree->add_node<ForStatement>(file_name, line);
        if (!node)
            return false;
        statement = node;
        node->attributes = attributes;
        if (!expect('('))
            return false;
        // Opened before the header so that the loop variable ends with the loop; a body in braces
        // opens a second scope inside this one.
        begin_scope();
        // The first part has to declare a variable, since a null initialization ends the chain. ok
        // holds the result so that end_scope runs after a failure as well.
        bool ok = parse_declaration(node->initialization) && node->initialization && expect(';') &&
                  parse_expression(node->condition) && expect(';') && parse_expression(node->increment) &&
                  expect(')') && parse_statement_or_block(node->statement, return_type);
        end_scope();
        return ok;
    }
    if (accept('{')) {
        BlockStatement* node = _tree->add_node<BlockStatement>(file_name, line);
        if (!node)
            return false;
        statement = node;
        begin_scope();
        bool ok = parse_block(node->statement, return_type);
        end_scope();
        return ok;
    }
    if (accept(Token_Discard)) {
        statement = _tree->add_node<DiscardStatement>(file_name, line);
        return statement && expect(';');
    }
    if (accept(Token_Break)) {
        statement = _tree->add_node<BreakStatement>(file_name, line);
        return statement && expect(';');
    }
    if (accept(Token_Continue)) {
        statement = _tree->add_node<ContinueStatement>(file_name, line);
        return statement && expect(';');
    }
    if (accept(Token_Return)) {
        ReturnStatement* node = _tree->add_node<ReturnStatement>(file_name, line);
        if (!node)
            return false;
        statement = node;
        if (accept(';'))
            return true;
        if (!parse_expression(node->expression) || !check_type_cast(node->expression->expression_type, return_type))
            return false;
        return expect(';');
    }

    // A declaration is tried first: a word is read as a type if it names a known structure,
    // otherwise the statement is an expression. For x = 1; declaration stays null and an
    // expression node is made.
    Declaration* declaration = nullptr;
    if (!parse_declaration(declaration))
        return false;
    if (declaration) {
        statement = declaration;
    } else {
        ExpressionStatement* node = _tree->add_node<ExpressionStatement>(file_name, line);
        if (!node)
            return false;
        statement = node;
        if (!parse_expression(node->expression))
            return false;
    }
    return expect(';');
}

bool Parser::parse_statement_or_block(Statement*& statement, const Type& return_type)
{
    // A '{' makes a block statement with its own scope.
    return parse_statement(statement, return_type);
}

// Reads up to and including the closing '}'. The opening one and the scope are the caller's task,
// which lets a function keep its parameters and its body in one scope.
bool Parser::parse_block(Statement*& first, const Type& return_type)
{
    Statement* last = nullptr;
    while (!accept('}')) {
        if (check_for_unexpected_end('}'))
            return false;
        Statement* statement = nullptr;
        if (!parse_statement(statement, return_type))
            return false;
        if (!statement)
            continue;
        append_node(first, last, statement, &Statement::next_statement);
    }
    return true;
}

bool Parser::parse_attributes(Attribute*& first)
{
    // Moves to the end of a list that already has entries, so that new attributes follow them;
    // with an empty list last stays null.
    Attribute* last = first;
    while (last && last->next_attribute)
        last = last->next_attribute;
    while (accept('[')) {
        Attribute* attribute = _tree->add_node<Attribute>(get_file_name(), get_line_number());
        if (!attribute)
            return false;
        attribute->attribute_type = AttributeKind_Unknown;
        do {
            // Several names in one group: the last one stays.
            if (!expect_identifier(attribute->name))
                return false;
        } while (accept(','));
        if (!expect(']'))
            return false;
        append_node(first, last, attribute, &Attribute::next_attribute);
    }
    return true;
}

bool Parser::parse_blending_preset()
{
    if (!accept('=')) {
        _tokenizer.report_error("expected '=' after blending_preset\n");
        return false;
    }
    const char* name;
    if (!accept_identifier(name)) {
        _tokenizer.report_error("expected identifier after blending_preset = \n");
        return false;
    }
    BlendingPreset* preset = _tree->add_node<BlendingPreset>(get_file_name(), get_line_number());
    if (!preset)
        return false;
    if (string_equal_no_case(name, "alpha"))
        preset->preset = BlendingPreset_Alpha;
    else if (string_equal_no_case(name, "additive"))
        preset->preset = BlendingPreset_Additive;
    else if (string_equal_no_case(name, "subtractive"))
        preset->preset = BlendingPreset_Subtractive;
    else
        preset->preset = BlendingPreset_Opaque;
    // The preset goes to the root and not into the statement list, so a second one in the text
    // replaces the first.
    _tree->get_root()->blending_preset = preset;
    return expect(';');
}

bool Parser::parse_color_mask()
{
    const char* name;
    if (!accept('=') || !accept_identifier(name))
        return false;
    WriteMask* write_mask = _tree->add_node<WriteMask>(get_file_name(), get_line_number());
    if (!write_mask)
        return false;
    _tree->get_root()->write_mask[0] = write_mask;
    if (string_equal_no_case(name, "none")) {
        write_mask->mask = 0;
    } else if (string_equal_no_case(name, "all")) {
        write_mask->mask = 15;
    } else {
        // Letters may come in any order and repeat, as their bits are joined with or: rgb gives 1
        // | 2 | 4 = 7, and a alone gives 8. The words none and all are tested before, because
        // their letters would be read as components here.
        write_mask->mask = 0;
        for (const char* c = name; *c; ++c) {
            switch (*c) {
            case 'r':
            case 'R': write_mask->mask |= 1; break;
            case 'g':
            case 'G': write_mask->mask |= 2; break;
            case 'b':
            case 'B': write_mask->mask |= 4; break;
            case 'a':
            case 'A': write_mask->mask |= 8; break;
            default: _tokenizer.report_error("syntax error: unsupported color-mask component \"%c\"", *c); return false;
            }
        }
    }
    return expect(';');
}

// ---- state blocks --------------------------------------------------------------------------

bool Parser::parse_technique(Statement*& statement)
{
    Technique* technique = _tree->add_node<Technique>(get_file_name(), get_line_number());
    if (!technique)
        return false;
    statement = technique;
    if (!expect_identifier(technique->name) || !expect('{'))
        return false;
    Pass* last = nullptr;
    while (!accept('}')) {
        if (check_for_unexpected_end('}'))
            return false;
        if (!accept(Token_Pass))
            return false;
        Pass* pass = nullptr;
        if (!parse_pass(pass))
            return false;
        TARNEL_ASSERT(pass);
        append_node(technique->passes, last, pass, &Pass::next_pass);
        ++technique->num_passes;
    }
    return true;
}

bool Parser::parse_pass(Pass*& pass)
{
    pass = _tree->add_node<Pass>(get_file_name(), get_line_number());
    if (!pass)
        return false;
    // The name is optional, so the result is ignored and an unnamed pass keeps its default name.
    accept_identifier(pass->name);
    if (!expect('{'))
        return false;
    return parse_state_list(effect_states, effect_state_count, pass->num_state_assignments, pass->state_assignments);
}

bool Parser::parse_pipeline(Statement*& statement)
{
    Pipeline* pipeline = _tree->add_node<Pipeline>(get_file_name(), get_line_number());
    if (!pipeline)
        return false;
    statement = pipeline;
    accept_identifier(pipeline->name);
    if (!expect('{'))
        return false;
    return parse_state_list(pipeline_states, pipeline_state_count, pipeline->num_state_assignments,
                            pipeline->state_assignments);
}

bool Parser::parse_stage(Statement*& statement)
{
    Stage* stage = _tree->add_node<Stage>(get_file_name(), get_line_number());
    if (!stage)
        return false;
    statement = stage;
    if (!expect_identifier(stage->name) || !expect('{') || !expect('{'))
        return false;
    // A stage body declares no result type, so its return statements are checked against void.
    Type void_type;
    void_type.base_type = BaseType_Void;
    begin_scope();
    bool ok = parse_block(stage->statement, void_type);
    end_scope();
    return ok;
}

bool Parser::parse_sampler_state(Expression*& expression)
{
    SamplerState* sampler_state = _tree->add_node<SamplerState>(get_file_name(), get_line_number());
    if (!sampler_state)
        return false;
    expression = sampler_state;
    if (!expect('{'))
        return false;
    // sampler_state { MinFilter = Linear; } becomes one assignment with state 6 and value 2, held
    // by the node that serves as the sampler's initializer expression.
    return parse_state_list(sampler_states, sampler_state_count, sampler_state->num_state_assignments,
                            sampler_state->state_assignments);
}

// Shared by pass, pipeline and sampler blocks, which differ in the table. The caller has taken
// '{'; the closing '}' is taken here. num rises with the list, so starting from 0 it ends as the
// list's length.
bool Parser::parse_state_list(const EffectState* table, u32 count, i32& num, StateAssignment*& first)
{
    StateAssignment* last = nullptr;
    while (!accept('}')) {
        if (check_for_unexpected_end('}'))
            return false;
        StateAssignment* assignment = nullptr;
        if (!parse_state_assignment(table, count, assignment))
            return false;
        TARNEL_ASSERT(assignment);
        append_node(first, last, assignment, &StateAssignment::next_state_assignment);
        ++num;
    }
    return true;
}

bool Parser::parse_state_assignment(const EffectState* table, u32 count, StateAssignment*& assignment)
{
    const char* file_name = get_file_name();
    i32 line = get_line_number();
    if (_tokenizer.get_token() != Token_Identifier) {
        report_expected_identifier();
        return false;
    }
    const EffectState* state = nullptr;
    for (u32 i = 0; i < count && !state; ++i) {
        if (string_equal_no_case(table[i].name, _tokenizer.get_identifier()))
            state = &table[i];
    }
    if (!state) {
        _tokenizer.report_error("syntax error: unexpected identifier '%s'", _tokenizer.get_identifier());
        return false;
    }
    _tokenizer.next();
    assignment = _tree->add_node<StateAssignment>(file_name, line);
    if (!assignment)
        return false;
    // The table's spelling is stored, not the one in the source: in a pass, cullmode = ccw; gives
    // the name CullMode, code 22 and value 3.
    assignment->state_name = state->name;
    assignment->state = state->code;
    if (!expect('=') || !parse_state_value(*state, assignment))
        return false;
    return expect(';');
}

// The list a state refers to decides how its value is read: null means compile, the two empty
// lists mean a literal, the bool and mask lists have their own rules, and the others need one of
// their names. The ';' stays for parse_state_assignment.
bool Parser::parse_state_value(const EffectState& state, StateAssignment* assignment)
{
    // Preset for the branches that succeed without writing a value, such as compile and the
    // keyword false.
    assignment->i_value = 0;
    const StateValue* values = state.values;

    if (!values) {
        if (_tokenizer.get_token() != Token_Identifier) {
            report_expected_identifier();
            return false;
        }
        if (std::strcmp(_tokenizer.get_identifier(), "compile") != 0) {
            _tokenizer.report_error("syntax error: unexpected identifier '%s' expected compile statement",
                                    _tokenizer.get_identifier());
            return false;
        }
        // The compile statement is checked by its first word and then passed over; no part of it
        // is stored. The loop stops in front of the ';', and the test for the end of the text
        // keeps it from running on when there is none.
        while (_tokenizer.get_token() != ';' && _tokenizer.get_token() != Token_EndOfStream)
            _tokenizer.next();
        return true;
    }
    if (values == sl_integer_values) {
        if (accept_int(assignment->i_value))
            return true;
        _tokenizer.report_error("Syntax error: expected integer near '%s'", _tokenizer.get_identifier());
        assignment->i_value = 0;
        return false;
    }
    if (values == sl_float_values) {
        if (accept_float(assignment->f_value))
            return true;
        _tokenizer.report_error("Syntax error: expected float near '%s'", _tokenizer.get_identifier());
        assignment->i_value = 0;
        return false;
    }
    if (values == sl_bool_values) {
        // The language's own true and false are keywords, not names of the list.
        if (accept(Token_True)) {
            assignment->i_value = 1;
            return true;
        }
        if (accept(Token_False))
            return true;
        if (_tokenizer.get_token() == Token_Identifier) {
            if (const StateValue* v = sl_find_state_value(values, _tokenizer.get_identifier())) {
                assignment->i_value = v->value;
                _tokenizer.next();
                return true;
            }
        }
        i32 value;
        // Numbers count as well, reduced to 0 or 1: ZEnable = 5 stores 1.
        if (accept_int(value)) {
            assignment->i_value = value != 0 ? 1 : 0;
            return true;
        }
        _tokenizer.report_error("Syntax error: expected bool near '%s'", _tokenizer.get_identifier());
        return false;
    }
    if (values == sl_color_mask_values)
        return parse_color_mask_value(state, assignment);

    if (_tokenizer.get_token() != Token_Identifier) {
        report_expected_identifier();
        return false;
    }
    if (const StateValue* v = sl_find_state_value(values, _tokenizer.get_identifier())) {
        assignment->i_value = v->value;
        _tokenizer.next();
        return true;
    }
    _tokenizer.report_error("Syntax error: unexpected value '%s' for state '%s'", _tokenizer.get_identifier(),
                            state.name);
    return false;
}

// Joins names and numbers separated by '|': Red | Green | 8 gives 1 | 2 | 8 = 11. False adds 0, so
// on its own it gives an empty mask.
bool Parser::parse_color_mask_value(const EffectState& state, StateAssignment* assignment)
{
    i32 mask = 0;
    do {
        i32 value;
        if (accept_int(value)) {
            mask |= value;
        } else if (_tokenizer.get_token() == Token_Identifier) {
            // An unknown name adds nothing.
            if (const StateValue* v = sl_find_state_value(state.values, _tokenizer.get_identifier()))
                mask |= v->value;
            _tokenizer.next();
        } else {
            _tokenizer.report_error("Syntax error: expected color mask near '%s'", _tokenizer.get_identifier());
            assignment->i_value = 0;
            return false;
        }
    } while (accept('|'));
    assignment->i_value = mask;
    return true;
}

// ---- scopes --------------------------------------------------------------------------------

void Parser::begin_scope()
{
    // An entry with a null name marks where the scope starts. Declared variables carry a name, so
    // a lookup passes over the marker.
    Variable marker = {nullptr, Type()};
    _variables.push_back(marker);
}

// Drops entries from the end up to and including the latest marker, which undoes one begin_scope.
// With a, marker, b, c in the list, c, b and the marker go and a stays.
void Parser::end_scope()
{
    i32 count = i32(_variables.count());
    while (count > 0) {
        --count;
        bool marker = _variables[u32(count)].name == nullptr;
        _variables.erase(u32(count));
        if (marker)
            break;
    }
    TARNEL_ASSERT(count >= 0);
}

void Parser::declare_variable(const char* name, const Type& type)
{
    // The two counts are equal as long as no scope is open. begin_scope adds a marker and thereby
    // stops the counting: with 3 globals and a marker the list holds 4, so locals leave
    // _num_globals at 3 until end_scope brings the list back to 3.
    if (_variables.count() == _num_globals)
        ++_num_globals;
    Variable variable = {name, type};
    _variables.push_back(variable);
}

bool Parser::find_variable(const char* name, Type& type, bool& global) const
{
    // Searches from the newest entry back, so an inner variable hides an outer one of the same
    // name.
    for (u32 i = _variables.count(); i-- > 0;) {
        const Variable& variable = _variables[i];
        if (variable.name == name) {
            type = variable.type;
            global = i < _num_globals;
            return true;
        }
    }
    return false;
}

Struct* Parser::find_user_type(const char* name) const
{
    for (u32 i = 0; i < _user_types.count(); ++i) {
        if (_user_types[i]->name == name)
            return _user_types[i];
    }
    return nullptr;
}

// The user's functions are searched before the intrinsics, so a user function named lerp hides the
// built-in one. The first function of a name is returned whatever its parameters are, and for an
// intrinsic that is the first record of its run.
const Function* Parser::find_function(const char* name) const
{
    for (u32 i = 0; i < _functions.count(); ++i) {
        if (_functions[i]->name == name)
            return _functions[i];
    }
    const Intrinsic* intrinsic = nullptr;
    u32 count = 0;
    if (find_intrinsics(name, intrinsic, count))
        return &intrinsic->function;
    return nullptr;
}

} // namespace tarnel::sl
