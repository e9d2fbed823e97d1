// da::WriterTCB: writes a da::Tree as a binary configuration file (.tcb) that da::ParserTCB reads
// back into an equal tree.
//
// Contract: node names, attribute names and string values share one name table, so each
// distinct text is stored once. Compression kinds: 0 stored, 1 LZF, 4 LZ4. Binary floats are
// written as numbers (the format keeps no separate type for them); every other type comes back
// as it went. What the reader would refuse is refused here (false, logged on "WriterTCB"): more
// than 65535 distinct texts, more than 65535 attributes on a node, nesting deeper than
// ParserTCB::MaxDepth, a UTF-16 value of 1024 UTF-8 bytes or more, or a file above
// ParserTCB::MaxPayload. Nothing reaches the output stream unless the whole file was built.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::da {

class Tree;

class WriterTCB {
public:
    // Writes the whole tree (the root's attributes and children) with the compression kind.
    static bool write(const Tree& tree, io::OutputStream* out, u32 compression);
};

} // namespace tarnel::da
