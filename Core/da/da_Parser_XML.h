// da::ParserXML: reader of a small XML subset into a da::Tree.
//
// Accepted: a first line starting with "<?xml " that holds version="1.0" followed by a blank and
// then "?>"; after it elements with attributes (double-quoted values, no entities), nested
// elements, self-closing elements and "<!-- -->" comments (anywhere, also across lines and inside
// values). Not accepted: text content, CDATA, declarations, single quotes, attributes without a
// value, blanks inside a closing tag. Elements become nodes; attribute values become bools
// (true/yes/false/no in any case), numbers (digits with an optional sign and at most one '.'),
// or strings. Names and values hold at most 63 characters; lines are read 2047 characters at a
// time; elements nest at most MaxDepth deep.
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
    static constexpr u32 MaxLine = 2047;
    // Deepest nesting of elements, as in the text reader.
    static constexpr u32 MaxDepth = 256;

    explicit ParserXML(ErrorText* error) : _error(error) {}

    // Reads the stream to its end into tree; true when every line was accepted.
    bool parse(io::InputStream* in, const char* name, Tree& tree);
    // The test of the first line.
    static bool check_header(const char* line);

private:
    // One character outside comments; false when it is refused.
    bool feed(char c);
    bool store_value();
    bool open_element();
    bool unexpected_char(char c);
    bool report(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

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
};

} // namespace tarnel::da
