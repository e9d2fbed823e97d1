// XML subset reader: lines, comments, then a character-driven state machine.
//
// States: 0 between elements, 1 after '/' inside an opening tag, 2 element name, 3 inside an
// opening tag, 4 attribute name, 5 after an attribute name, 6 after '=', 7 attribute value.
#include "Core/da/da_Parser_XML.h"

#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::da {

namespace {

// '\r' is left out because parse_text() turns each line break into '\n' before feed() sees it.
// read_declaration() works on the raw text and tests '\r' itself.
inline bool xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}
inline bool xml_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool xml_name_char(char c)
{
    return xml_letter(c) || core::is_digit(c) || c == '-' || c == ':' || c == '_';
}

// Only a is lowered, so b must be given in lower case: "YES" matches "yes", but a b of "Yes" could
// never match. The last comparison, of the two terminators, makes a prefix such as "tru" differ
// from "true".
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

// Reads the parts in their fixed order and keeps the first cause in why. All reading is bounded by
// end, so the text needs no terminator. Nothing is logged here, which lets check_header() use it
// as a plain test.
const char* ParserXML::read_declaration(const char* text, const char* end, const char** cause)
{
    const char* why = nullptr;
    const char* p = text;
    const auto skip_space = [&p, end] {
        const char* from = p;
        while (p < end && (xml_space(*p) || *p == '\r'))
            ++p;
        return p > from;
    };
    // One pseudo-attribute: name, '=' between optional blanks, a value in single or double
    // quotes; the value lands in [value, value_end).
    const char* value = nullptr;
    const char* value_end = nullptr;
    // On failure p goes back to where the name began, so the caller can try another name at the
    // same place. On success p stands after the closing quote, and the value range points into the
    // text itself. A line feed inside the quotes is refused.
    const auto pseudo = [&](const char* name) {
        const size_t n = std::strlen(name);
        if (size_t(end - p) < n || std::strncmp(p, name, n) != 0)
            return false;
        const char* keep = p;
        p += n;
        skip_space();
        if (p >= end || *p != '=') {
            p = keep;
            return false;
        }
        ++p;
        skip_space();
        if (p >= end || (*p != '"' && *p != '\'')) {
            p = keep;
            return false;
        }
        const char quote = *p++;
        value = p;
        while (p < end && *p != quote && *p != '\n')
            ++p;
        if (p >= end || *p != quote) {
            p = keep;
            return false;
        }
        value_end = p++;
        return true;
    };
    // With any_case the value is raised to upper case, so want must be in upper case: "utf-8"
    // matches "UTF-8". The length is compared first, so "1.01" does not pass for "1.0".
    const auto value_is = [&](const char* want, bool any_case) {
        const size_t n = std::strlen(want);
        if (size_t(value_end - value) != n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            char c = value[i];
            if (any_case && c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c != want[i])
                return false;
        }
        return true;
    };

    if (size_t(end - p) < 5 || std::strncmp(p, "<?xml", 5) != 0) {
        why = "the document does not begin with \"<?xml\"";
    } else {
        p += 5;
        if (!skip_space() || !pseudo("version"))
            why = "no version";
        else if (!value_is("1.0", false))
            why = "only version \"1.0\" is read";
        else {
            // Remembers whether a blank stands before the next attribute, so
            // version="1.0"encoding="UTF-8" fails at the final "?>" test. When encoding is absent
            // the flag stays true and standalone is tried at the same place. An encoding after
            // standalone is refused.
            bool space = skip_space();
            if (space && pseudo("encoding")) {
                if (!value_is("UTF-8", true) && !value_is("US-ASCII", true))
                    why = "only the encoding \"UTF-8\" is read";
                space = skip_space();
            }
            if (why == nullptr && space && pseudo("standalone")) {
                if (!value_is("yes", false) && !value_is("no", false))
                    why = "standalone must be \"yes\" or \"no\"";
                skip_space();
            }
            if (why == nullptr && (size_t(end - p) < 2 || p[0] != '?' || p[1] != '>'))
                why = "the declaration does not end with \"?>\" after its attributes";
        }
    }
    if (cause != nullptr)
        *cause = why;
    // With no cause set, p stands on the '?', and 2 steps over "?>".
    return why == nullptr ? p + 2 : nullptr;
}

bool ParserXML::check_header(const char* line)
{
    return line != nullptr && read_declaration(line, line + std::strlen(line), nullptr) != nullptr;
}

// The answer is always false, so callers can report and refuse in one return statement. Without a
// caller's error text a local one takes the message, and logging and _cause work the same.
bool ParserXML::report(const char* fmt, ...)
{
    ErrorText local;
    ErrorText* out = _error ? _error : &local;
    va_list args;
    va_start(args, fmt);
    out->vformat(fmt, args);
    va_end(args);
    log::error("XMLparser", "%s", out->c_str());
    // The cause without "<name>:<line>  " before it, for the refusal's own text.
    const char* text = out->c_str();
    // "a.xml:3  unexpected character '%'" leaves "unexpected character '%'" in _cause. A message
    // that lacks the name and colon, or the two blanks, is kept whole. Text beyond the size of
    // _cause is cut.
    const size_t n = std::strlen(_name);
    if (std::strncmp(text, _name, n) == 0 && text[n] == ':' && std::strstr(text, "  ") != nullptr)
        text = std::strstr(text, "  ") + 2;
    std::snprintf(_cause, sizeof(_cause), "%s", text);
    const size_t length = std::strlen(_cause);
    if (length > 0 && _cause[length - 1] == '\n')
        _cause[length - 1] = 0;
    return false;
}

bool ParserXML::aborted(i32 column)
{
    // report() writes _cause itself, so the text is copied out before it is passed as an argument.
    // An empty cause means a step refused without reporting, as when add_node() fails, and gives
    // the bare message.
    char cause[sizeof(_cause)];
    std::snprintf(cause, sizeof(cause), "%s", _cause);
    if (cause[0] == 0)
        return report("%s:%i,%i  parsing aborted\n", _name, _line, column);
    return report("%s:%i,%i  parsing aborted: %s\n", _name, _line, column, cause);
}

bool ParserXML::unexpected_char(char c)
{
    return report("%s:%i  unexpected character '%c'\n", _name, _line, c);
}

// The new node hangs from the top of the stack and then becomes the top, so the attributes and
// children that follow go to it. The 256th nested element opens at a count of 256; the next one
// finds 257 and is refused.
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
    // The empty value must be handled before the number test, where 0 digits and no sign would
    // equal a length of 0 and make it a number.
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
    // "-1.5" has 2 digits, a sign and one point, and 2 + 1 + 1 is its length of 4, so it is a
    // number. "1.2.3" has 3 digits but a length of 5, and "1-2" fits the length but has no point;
    // both stay strings.
    u32 digits = 0, points = 0;
    for (u32 i = 0; i < length; ++i) {
        digits += core::is_digit(v[i]) ? 1 : 0;
        points += v[i] == '.' ? 1 : 0;
    }
    const u32 sign = (v[0] == '+' || v[0] == '-') ? 1 : 0;
    // Integers and plain decimals; a lone sign reads as 0.
    if (digits + sign == length || (digits > 0 && length == digits + sign + 1 && points == 1)) {
        // Numbers are held as f32, so whole numbers above 16777216 may be rounded.
        attr->set_number(f32(core::StringUtil::to_float(v)));
        return true;
    }
    attr->set_string(_tree->store_string(v, length));
    return true;
}

// All context between two calls lies in _state, _opening, the three text buffers and the stack. A
// false answer ends the parse: parse_text() turns it into aborted(), and the state is not repaired
// for further input.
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
        // Markup characters out of place are errors of the markup; anything else starts text.
        if (c == '>' || c == '/' || c == '=' || c == '"' || c == '\'')
            return unexpected_char(c);
        return report("%s:%i  text content is not read (found '%c')\n", _name, _line, c);

    case 1:
        if (c == '>') {
            // The root at the bottom must stay, since open_element() takes its parent from the top
            // of the stack.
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
                // The state stays 2 with an empty name, so the closing name is read by the same
                // code as an opening one. _opening tells the two apart at the character that ends
                // the name.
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
            // A closing tag is finished by the first character after its name. In "</a >" the
            // blank already pops the element, and the '>' then reaches state 0, where it is
            // refused.
            _state = 0;
            _opening = true;
            if (_stack.count() <= 1)
                return report("internal error\n");
            // Only the innermost open element can be closed, and case counts: "<a><b></a>" is
            // refused as "b"/"a".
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
            // _tag is kept, so the '>' takes the closing branch above and compares the name with
            // itself. In "<a/b>" the b is appended to the name, and "a"/"ab" is refused as a
            // mismatch.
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
        // Nothing is popped here: the element stays on the stack so that what follows nests in it
        // until its closing tag.
        if (c == '>') {
            _state = 0;
            _in_tag = false;
            return true;
        }
        return unexpected_char(c);

    case 4:
        if (xml_name_char(c))
            return _attr.push(c) || report("%s:%i  attribute name longer than %u characters\n", _name, _line, MaxName);
        // After the blank only more blanks or '=' are accepted, so "<a b c="1">" is refused at the
        // c.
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
        // The quote is the only way out of a value, so '<', '>' and '/' inside it are kept as
        // text. The state returns to 3 because the tag goes on with another attribute, '/' or '>'.
        if (c == '"') {
            _state = 3;
            return store_value();
        }
        if (c == '&')
            return report("%s:%i  entity and character references are not read ('&' in a value)\n", _name, _line);
        // Blanks and line breaks in a value read as spaces, as XML normalises them.
        return _value.push(xml_space(c) ? ' ' : c) ||
               report("%s:%i  attribute value longer than %u characters\n", _name, _line, MaxName);

    default: return report("internal error\n");
    }
}

// The name is kept as a pointer, not copied, so it must stay valid while this parser can still
// report. A null or exhausted stream gives an empty text, which fails at the declaration and
// leaves the tree as it was.
bool ParserXML::parse(io::InputStream* in, const char* name, Tree& tree)
{
    _name = name ? name : "stream";
    _tree = &tree;
    if (in != nullptr)
        io::skip_utf8_bom(in); // a byte-order mark is no part of the document
    _line = 1;
    // The whole document is read as one text, so that no comment, tag or value is cut apart.
    const u32 size = (in != nullptr && in->size() > in->position()) ? in->size() - in->position() : 0;
    if (size > MaxDocument) {
        report("%s  document of %u bytes is larger than %u\n", _name, size, MaxDocument);
        return report("\"%s\" is not a valid XML file, aborting parsing\n", _name);
    }
    // The extra byte holds the terminator. The read may deliver less than size, so got, not size,
    // is the length that gets parsed.
    char* text = size ? static_cast<char*>(mem::tmp_mem()->alloc(size_t(size) + 1)) : nullptr;
    if (size != 0 && text == nullptr)
        return report("%s  no memory for a document of %u bytes\n", _name, size);
    const u32 got = text ? in->read(size, text) : 0;
    if (text)
        text[got] = 0;
    // Names and values reach the tree through the parser's own buffers, not as pointers into text,
    // so the block can be freed on success and on refusal alike.
    const bool ok = parse_text(text ? text : "", got, tree);
    if (text)
        mem::tmp_mem()->free(text);
    return ok;
}

bool ParserXML::parse_text(const char* text, u32 size, Tree& tree)
{
    const char* const end = text + size;
    const char* cause = nullptr;
    const char* p = read_declaration(text, end, &cause);
    if (p == nullptr) {
        report("%s:1  XML declaration: %s\n", _name, cause);
        return report("\"%s\" is not a valid XML file, aborting parsing\n", _name);
    }
    _line = 1;
    for (const char* q = text; q < p; ++q)
        _line += *q == '\n' ? 1 : 0;
    // The declaration may share its line with the first element.
    i32 column = 1;
    // After <?xml version="1.0"?>, which is 21 characters long, an element on the same line starts
    // at column 22. Columns count bytes.
    for (const char* q = p; q > text && q[-1] != '\n'; --q)
        ++column;

    // An earlier parse may have been refused in the middle of a tag, so the machine is set back
    // before it is used again. _attr and _value are reset where they begin.
    _state = 0;
    _tag.reset();
    _in_tag = false;
    _opening = true;
    tree.clear();
    tree.create_root();
    _stack.clear();
    if (_stack.push_back(tree.root_id(), 16) < 0)
        return report("internal error\n");

    // Kept apart from _state, so a comment leaves the machine where it was: "<a<!-- x -->b>" reads
    // as "<ab>".
    bool in_comment = false;
    const auto starts = [&p, end](const char* word) {
        const size_t n = std::strlen(word);
        return size_t(end - p) >= n && std::strncmp(p, word, n) == 0;
    };
    while (p < end) {
        const char c = *p;
        if (c == '\r' || c == '\n') {
            // A line break (LF, CR LF or CR) reaches the state machine as one line feed.
            p += (c == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
            // feed() can refuse without a report, and an older cause must not be quoted then. The
            // line is counted after feed(), so a refused break is reported on the line it ends.
            _cause[0] = 0;
            if (!in_comment && !feed('\n'))
                return aborted(column);
            ++_line;
            column = 1;
            continue;
        }
        // Tested inside comments too. Names and values are handled as C strings, which a NUL would
        // cut short.
        if (c == 0)
            return report("%s:%i,%i  NUL byte in the document, parsing aborted\n", _name, _line, column);
        // All four characters are stepped over, so the dashes of "<!-->" cannot also close the
        // comment. Within a comment the mark means nothing, so comments do not nest.
        if (!in_comment && starts("<!--")) {
            in_comment = true;
            p += 4;
            column += 4;
            continue;
        }
        // Tested in every state, so outside a comment this mark is refused even within a quoted
        // value.
        if (starts("-->")) {
            if (!in_comment)
                return report("%s:%i,%i closing comment without opening one, parsing aborted\n", _name, _line, column);
            in_comment = false;
            p += 3;
            column += 3;
            continue;
        }
        // Comments were taken out above. The longer marks are tested before "<!", which would
        // match them as well.
        if (!in_comment && _state == 0 && c == '<') {
            // What this subset leaves out is named rather than read as a bad element name.
            const char* left_out = starts("<!DOCTYPE")   ? "DOCTYPE declarations are not read"
                                   : starts("<![CDATA[") ? "CDATA sections are not read"
                                   : starts("<?")        ? "processing instructions after the declaration are not read"
                                   : starts("<!")        ? "markup declarations are not read"
                                                         : nullptr;
            if (left_out != nullptr) {
                report("%s:%i  %s\n", _name, _line, left_out);
                return aborted(column);
            }
        }
        _cause[0] = 0;
        if (!in_comment && !feed(c))
            return aborted(column);
        ++p;
        ++column;
    }
    // Elements left open at the end are kept; a tag or a value left open is refused: what it
    // held would be lost without a word.
    if (_state == 7) {
        report("%s:%i  the value of attribute \"%s\" is never closed\n", _name, _line, _attr.text);
        return aborted(column);
    }
    // States 1 to 6 end here, for example "<a" or "<a b=". A text with nothing after its
    // declaration passes and leaves the root alone in the tree.
    if (_state != 0) {
        report("%s:%i  the document ends inside a tag\n", _name, _line);
        return aborted(column);
    }
    return true;
}

} // namespace tarnel::da
