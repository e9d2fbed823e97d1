// da::ParserJSON: reader of JSON text into a da::Tree.
//
// Two stages: a single-pass scanner decodes the text in place into a graph of NaN-boxed 64-bit
// values (da::JsonValue) linked by list nodes from a region allocator, then a conversion walks
// that graph and builds the tree. Numbers become number attributes, strings string attributes,
// true/false bool attributes, null the string "null"; arrays and objects become child nodes
// (array elements named "0", "1", ...), empty ones nothing; the top-level container's entries go
// straight onto the root (a top-level scalar becomes an attribute with the empty name).
//
// Contract: the tree is cleared and filled only when the whole text scanned without error; on
// any error it is left as it was, the message "Json error: %s" is put into the front's error
// text and logged on "ParserJSON", and parse answers false. The scanner never reads past the
// text's terminating 0 byte. At most 32 nested containers. Nothing in the tree points into the
// text or the region: names and texts are copied. One parse runs on the calling thread.
#pragma once
#include "Core/base/Types.h"
#include "Core/da/da_Config.h"

namespace tarnel::io {
class InputStream;
}
namespace tarnel::mem {
class Allocator;
}

namespace tarnel::da {

class Tree;
struct JsonNode;

// A JSON value in 64 bits: an IEEE double, or a tag and a 47-bit payload boxed in a quiet NaN.
class JsonValue {
public:
    enum Tag : u32 {
        tagNumber = 0,
        tagString = 1,
        tagArray = 2,
        tagObject = 3,
        tagTrue = 4,
        tagFalse = 5,
        tagNull = 15,
    };
    static constexpr u64 PayloadMask = 0x7FFFFFFFFFFFull;
    static constexpr u64 BoxBits = 0x7FF8000000000000ull;

    JsonValue() = default;
    explicit JsonValue(f64 number);
    JsonValue(Tag tag, const void* payload);

    bool is_double() const { return i32(u32(_bits >> 32)) < 0x7FF80000 || _bits == BoxBits; }
    Tag tag() const { return is_double() ? tagNumber : Tag((_bits >> 47) & 0xF); }
    u64 payload() const;

    f64 to_number() const;
    const char* to_string() const;
    // First list node of an array or object (null when empty).
    JsonNode* to_node() const;

    u64 bits() const { return _bits; }

private:
    u64 _bits = BoxBits | (u64(tagNull) << 47);
};

// One element of an array or member of an object. Array elements are allocated without the key.
struct JsonNode {
    JsonValue value;
    JsonNode* next;
    const char* key; // object members only
};

class ParserJSON {
public:
    enum Result : u32 {
        resultOk = 0,
        resultBadNumber = 1,
        resultBadString = 2,
        resultBadIdentifier = 3,
        resultStackOverflow = 4,
        resultStackUnderflow = 5,
        resultMismatchBracket = 6,
        resultUnexpectedCharacter = 7,
        resultUnquotedKey = 8,
        resultAllocationFailure = 9,
        resultUnknownError = 10,
    };
    static constexpr u32 MaxDepth = 32;

    explicit ParserJSON(ErrorText* error) : _error(error) {}

    // Reads the rest of the stream and parses it into tree; false with a message.
    bool parse(io::InputStream* in, const char* name, Tree& tree);
    // Scans text (size bytes, text[size] must be 0; decoded in place) and, when it is good and
    // tree is given, replaces the tree's content with it.
    static u32 parse_buffer(char* text, u32 size, Tree* tree);
    // The scanner: the top-level value and the position where the scan stopped.
    static u32 parse_text(char* text, char** end, JsonValue* value, mem::Allocator* allocator);
    // Converts one value named name (null: the top-level value) under node node_id.
    static void to_tree(const char* name, JsonValue value, Tree& tree, u32 node_id);
    static const char* error_text(u32 code);

private:
    ErrorText* _error;
};

} // namespace tarnel::da
