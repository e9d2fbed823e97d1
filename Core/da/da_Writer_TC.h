// da::WriterTC: writes a da::Tree as text configuration (.tc) that da::ParserTC reads back into
// the same tree (names, types and values).
//
// Contract: blocks are written "name {" ... "}" with four blanks per level, attributes one per line
// with the type suffix the reader needs. What the text form cannot carry is refused (false, the
// reason in problem, nothing written): names longer than 63 characters, names holding a blank, '{',
// '}', '=', a comment mark or starting with '#' or ';', attributes without a name, texts starting
// with a quote or holding "*/", "$(", a backslash before 'n' or at the end, or a carriage return
// not followed by a line feed, wide texts holding a quote, a backslash, a carriage return or a lone
// surrogate (a character past U+FFFF is written in its 4-byte UTF-8 form), values longer than the
// reader takes, numbers, dates and spans whose text reads back as another value, and nesting deeper
// than ParserTC::MaxBlockDepth. A line feed inside a text is written as it stands (the reader keeps
// it), a carriage return with its line feed as "\n". A document whose first bytes past its blanks
// (an unnamed block is written " {") would make the format detection take it for JSON, XML or
// binary configuration starts with a comment line. An attribute without a value is written as the
// empty text.
#pragma once
#include "Core/da/da_Config.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::da {

class Tree;

class WriterTC {
public:
    // Writes the whole tree (the root's attributes and children); problem (may be null) gets the
    // reason of a refusal.
    static bool write(const Tree& tree, io::OutputStream* out, ErrorText* problem);
};

} // namespace tarnel::da
