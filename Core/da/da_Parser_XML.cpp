// XML subset reader: lines, comments, then a character-driven state machine.
//
// States: 0 between elements, 1 after '/' inside an opening tag, 2 element name, 3 inside an
// opening tag, 4 attribute name, 5 after an attribute name, 6 after '=', 7 attribute value.
#include "Core/da/da_Parser_XML.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/base/Stream.h"

#include <cstdarg>
#include <cstring>

namespace tarnel::da {

namespace {

inline bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool xml_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool xml_name_char(char c)
{
    return xml_letter(c) || core::is_digit(c) || c == '-' || c == ':' || c == '_';
}

bool xml_equal_nocase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

} // namespace

bool ParserXML::check_header(const char* line)
{
    if (line == nullptr || std::strncmp(line, "<?xml ", 6) != 0)
        return false;
    const char* version = std::strstr(line, "version=\"1.0\" ");
    const char* close = std::strstr(line, "?>");
    return version != nullptr && close != nullptr && close > version;
}

bool ParserXML::report(const char* fmt, ...)
{
    ErrorText local;
    ErrorText* out = _error ? _error : &local;
    va_list args;
    va_start(args, fmt);
    out->vformat(fmt, args);
    va_end(args);
    log::error("XMLparser", "%s", out->c_str());
    return false;
}

bool ParserXML::unexpected_char(char c) { return report("%s:%i  unexpected character '%c'\n", _name, _line, c); }

bool ParserXML::open_element()
{
    // The stack holds the root below the open elements.
    if (_stack.count() > MaxDepth)
        return report("%s:%i  elements nested too deep (at most %u)\n", _name, _line, MaxDepth);
    const u32 parent = *_stack.back();
    const u32 id = _tree->add_node(parent, _tag.text, _tag.length);
    if (id == Tree::InvalidId)
        return false;
    return _stack.push_back(id, 16) >= 0;
}

bool ParserXML::store_value()
{
    Attribute* attr = _tree->add_attribute(*_stack.back(), _attr.text, _attr.length, nullptr);
    if (attr == nullptr)
        return false;
    const char* v = _value.text;
    const u32 length = _value.length;
    if (length == 0) {
        attr->set_string(_tree->store_string(""));
        return true;
    }
    if (xml_equal_nocase(v, "true") || xml_equal_nocase(v, "yes")) {
        attr->set_bool(true);
        return true;
    }
    if (xml_equal_nocase(v, "false") || xml_equal_nocase(v, "no")) {
        attr->set_bool(false);
        return true;
    }
    u32 digits = 0, points = 0;
    for (u32 i = 0; i < length; ++i) {
        digits += core::is_digit(v[i]) ? 1 : 0;
        points += v[i] == '.' ? 1 : 0;
    }
    const u32 sign = (v[0] == '+' || v[0] == '-') ? 1 : 0;
    // Integers and plain decimals; a lone sign reads as 0.
    if (digits + sign == length || (digits > 0 && length == digits + sign + 1 && points == 1)) {
        attr->set_number(f32(core::StringUtil::to_float(v)));
        return true;
    }
    attr->set_string(_tree->store_string(v, length));
    return true;
}

bool ParserXML::feed(char c)
{
    switch (_state) {
    case 0:
        if (xml_space(c))
            return true;
        if (c == '<') {
            _tag.reset();
            _state = 2;
            return true;
        }
        return unexpected_char(c);

    case 1:
        if (c == '>') {
            if (_stack.count() <= 1)
                return report("internal error\n");
            _stack.resize(_stack.count() - 1);
            _state = 0;
            return true;
        }
        return unexpected_char(c);

    case 2:
        if (_tag.length == 0) {
            if (c == '/') {
                _opening = false;
                return true;
            }
            if (xml_letter(c))
                return _tag.push(c) || report("%s:%i  node name longer than %u characters\n", _name, _line, MaxName);
            return report("%s:%i  node name cannot start with '%c'\n", _name, _line, c);
        }
        if (xml_name_char(c))
            return _tag.push(c) || report("%s:%i  node name longer than %u characters\n", _name, _line, MaxName);
        if (c == '>' || xml_space(c)) {
            if (_opening) {
                if (!open_element())
                    return false;
                _tag.reset();
                if (c == '>') {
                    _state = 0;
                    _in_tag = false;
                } else {
                    _state = 3;
                    _in_tag = true;
                    _attr.reset();
                }
                return true;
            }
            _state = 0;
            _opening = true;
            if (_stack.count() <= 1)
                return report("internal error\n");
            Node* top = _tree->node(*_stack.back());
            if (top == nullptr || std::strcmp(top->name(), _tag.text) != 0)
                return report("opening/closing node mismatch: \"%s\"/\"%s\"\n", top ? top->name() : "", _tag.text);
            _stack.resize(_stack.count() - 1);
            return true;
        }
        if (c == '/') {
            if (!_opening)
                return false;
            // "<name/>": the element is added now and closed by the '>' that follows.
            if (!open_element())
                return false;
            _opening = false;
            return true;
        }
        return unexpected_char(c);

    case 3:
        if (xml_space(c))
            return true;
        if (xml_letter(c)) {
            _attr.reset();
            _attr.push(c);
            _state = 4;
            return true;
        }
        if (c == '/') {
            _state = 1;
            return true;
        }
        if (c == '>') {
            _state = 0;
            _in_tag = false;
            return true;
        }
        return unexpected_char(c);

    case 4:
        if (xml_name_char(c))
            return _attr.push(c) ||
                   report("%s:%i  attribute name longer than %u characters\n", _name, _line, MaxName);
        if (xml_space(c)) {
            _state = 5;
            return true;
        }
        if (c == '=') {
            _state = 6;
            return true;
        }
        return unexpected_char(c);

    case 5:
        if (xml_space(c))
            return true;
        if (c == '=') {
            _state = 6;
            return true;
        }
        return unexpected_char(c);

    case 6:
        if (xml_space(c))
            return true;
        if (c == '"') {
            _value.reset();
            _state = 7;
            return true;
        }
        return unexpected_char(c);

    case 7:
        if (c == '"') {
            _state = 3;
            return store_value();
        }
        return _value.push(c) ||
               report("%s:%i  attribute value longer than %u characters\n", _name, _line, MaxName);

    default:
        return report("internal error\n");
    }
}

bool ParserXML::parse(io::InputStream* in, const char* name, Tree& tree)
{
    _name = name ? name : "stream";
    _tree = &tree;
    char line[MaxLine + 1];
    line[0] = 0;
    if (in != nullptr) {
        io::skip_utf8_bom(in); // a byte-order mark is no part of the header
        in->read_line(sizeof(line), line);
    }
    if (in == nullptr || !check_header(line))
        return report("\"%s\" is not a valid XML file, aborting parsing\n", _name);

    _line = 1;
    _state = 0;
    _tag.reset();
    _in_tag = false;
    _opening = true;
    tree.clear();
    tree.create_root();
    _stack.clear();
    if (_stack.push_back(tree.root_id(), 16) < 0)
        return report("internal error\n");

    bool in_comment = false;
    while (!in->eof()) {
        const u32 n = in->read_line(sizeof(line), line);
        ++_line;
        u32 i = 0;
        i32 column = 1;
        while (i < n) {
            if (!in_comment && std::strncmp(line + i, "<!--", 4) == 0) {
                in_comment = true;
                i += 4;
                column += 4;
                continue;
            }
            if (std::strncmp(line + i, "-->", 3) == 0) {
                if (!in_comment)
                    return report("%s:%i,%i closing comment without opening one, parsing aborted\n", _name, _line,
                                  column);
                in_comment = false;
                i += 3;
                column += 3;
                continue;
            }
            if (!in_comment && !feed(line[i]))
                return report("%s:%i,%i  parsing aborted\n", _name, _line, column);
            ++i;
            ++column;
        }
    }
    return true;
}

} // namespace tarnel::da
