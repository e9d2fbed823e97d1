// da::ParserTCB: reader of binary configuration files (.tcb, signature "TCB3") into a da::Tree.
//
// File: a 16-byte header (signature, u32 compression kind 0 stored / 1 LZF / 4 LZ4, u32 packed
// size, u32 unpacked size; the sizes are ignored for kind 0), then the payload, compressed for
// kinds 1 and 4: a name table in its stream form, then the root node. A node is u16 name index,
// u16 attribute count, the attributes (u16 name index, u16 type code, the value by type), u32
// child count and the children. All little-endian, no padding.
//
// Contract: the whole file is checked before the tree is touched: sizes, decompressed length,
// name indices, string lengths, child counts and nesting depth must fit the data and the limits
// below. A bad file fails with the message in the front's error text (also logged on
// "ParserTCB") and leaves the tree as it was; a good one replaces the tree's content. The reader
// holds only the error text; one parse runs on the calling thread.
#pragma once
#include "Core/da/da_Config.h"

namespace tarnel::io {
class InputStream;
}

namespace tarnel::da {

class Tree;

class ParserTCB {
public:
    static constexpr u32 Signature = 0x33424354u; // "TCB3" read as a little-endian u32
    static constexpr u32 HeaderSize = 16;
    // Nodes deeper than this are refused (the reader and the writer recurse per level).
    static constexpr u32 MaxDepth = 256;
    // Largest payload accepted, packed or unpacked.
    static constexpr u32 MaxPayload = 256u << 20;
    // A UTF-16 value is stored as UTF-8 of fewer bytes than this.
    static constexpr u32 MaxUtf8Bytes = 1024;

    // Value type codes of the file (those of da::AttributeType; 9 and above carry no value).
    enum ValueCode : u16 {
        codeNone = 0,
        codeNumber = 1,
        codeBool = 2,
        codeString = 3,
        codeColor = 4,
        codeUTF16String = 5,
        codeDate = 6,
        codeTimespan = 7,
        codeBinaryFloat = 8,
    };

    explicit ParserTCB(ErrorText* error) : _error(error) {}

    // Reads one file from the stream's current position into tree; false with a message.
    bool parse(io::InputStream* in, const char* name, Tree& tree);

private:
    bool fail(const char* name, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    ErrorText* _error;
};

} // namespace tarnel::da
