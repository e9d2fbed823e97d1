// da::ParserXML: reader of a small XML subset into a da::Tree.
//
// Accepted: the XML declaration (version "1.0", optional encoding UTF-8 and standalone), then, on
// the same line or later ones, elements with attributes (double-quoted values, no entities),
// nested elements, self-closing elements and "<!-- -->" comments (anywhere, also across lines
// and inside values). Refused, each with its line and cause: text content, CDATA, DOCTYPE and
// other declarations, processing instructions, entity references, NUL bytes; also single-quoted
// values, attributes without a value, blanks inside a closing tag. Elements become nodes;
// attribute values become bools (true/yes/false/no in any case), numbers (digits with an
// optional sign and at most one '.'), or strings; blanks and line breaks in a value read as
// spaces. Names and values hold at most 63 characters; the document is read whole (at most
// MaxDocument bytes); elements nest at most MaxDepth deep.
//
// Contract: the tree is cleared once the header line is accepted; a later error leaves what was
// built so far. Every error is formatted into the front's error text and logged on "XMLparser";
// parse then answers false. Elements still open at the end are kept without a message. One
// parse runs on the calling thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/da/da_Config.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::da {

class Tree;

class ParserXML {
public:
    static constexpr u32 MaxName = 63;
    // Largest document read (it is read whole).
    static constexpr u32 MaxDocument = 16u << 20;
    // Deepest nesting of elements, as in the text reader.
    static constexpr u32 MaxDepth = 256;

    explicit ParserXML(ErrorText* error) : _error(error) {}

    // Reads the stream to its end into tree; true when every line was accepted.
    bool parse(io::InputStream* in, const char* name, Tree& tree);
    // The test of the XML declaration at the start of a text.
    static bool check_header(const char* line);
    // Reads the declaration at text: "<?xml", version "1.0", optional encoding (UTF-8) and
    // standalone, optional blanks, "?>". Answers the first character after it, or null with the
    // cause in *cause.
    static const char* read_declaration(const char* text, const char* end, const char** cause);

private:
    bool parse_text(const char* text, u32 size, Tree& tree);
    // One character outside comments; false when it is refused.
    bool feed(char c);
    bool store_value();
    bool open_element();
    bool unexpected_char(char c);
    bool report(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The refusal at a column: "parsing aborted" with the cause reported since the last one.
    bool aborted(i32 column);

    struct Text {
        u32 length = 0;
        char text[MaxName + 1] = {};

        bool push(char c)
        {
            if (length >= MaxName)
                return false;
            text[length++] = c;
            text[length] = 0;
            return true;
        }
        void reset()
        {
            length = 0;
            text[0] = 0;
        }
    };

    i32 _line = 0;
    const char* _name = "stream";
    u32 _state = 0;
    Text _tag;
    Text _attr;
    Text _value;
    bool _in_tag = false;
    bool _opening = true;
    Tree* _tree = nullptr;
    Array<u32> _stack;
    ErrorText* _error;
    char _cause[256] = {}; // the last report's text without its place and line end
};

} // namespace tarnel::da
