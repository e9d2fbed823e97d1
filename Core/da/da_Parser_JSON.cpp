// JSON reader: in-place scanner into NaN-boxed values, then conversion into the tree.
#include "Core/da/da_Parser_JSON.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Tree.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <cstddef>
#include <cstring>

namespace tarnel::da {

// ==== Values

namespace {
constexpr u64 JSON_Value_PayloadMask = JsonValue::PayloadMask;
}

// The double's bits are kept as they are: 1.0 is held as 0x3FF0000000000000. A boxed value has
// 0x7FF8 or more in its top 16 bits with the sign clear, so ordinary numbers, negative ones and
// both infinities never look boxed to is_double.
JsonValue::JsonValue(f64 number)
{
    std::memcpy(&_bits, &number, sizeof(_bits));
}

// The tag goes into bits 47 to 50, just below the quiet NaN pattern, and the pointer into the 47
// bits under it. An empty array (tag 2, null payload) becomes 0x7FF9000000000000. Tag 0 with a
// null payload would be BoxBits itself, which reads back as a number, so numbers go through the
// other constructor.
JsonValue::JsonValue(Tag tag, const void* payload)
{
    // A pointer wider than 47 bits would lose its upper bits to the mask on the next line.
    TARNEL_ASSERT((uint64_t)payload <= JSON_Value_PayloadMask);
    _bits = BoxBits | (u64(tag) << 47) | (u64(uintptr_t(payload)) & PayloadMask);
}

u64 JsonValue::payload() const
{
    TARNEL_ASSERT(!is_double());
    return _bits & PayloadMask;
}

f64 JsonValue::to_number() const
{
    TARNEL_ASSERT(tag() == tagNumber);
    f64 d;
    std::memcpy(&d, &_bits, sizeof(d));
    return d;
}

const char* JsonValue::to_string() const
{
    TARNEL_ASSERT(tag() == tagString);
    return reinterpret_cast<const char*>(uintptr_t(_bits & PayloadMask));
}

JsonNode* JsonValue::to_node() const
{
    TARNEL_ASSERT(tag() == tagArray || tag() == tagObject);
    return reinterpret_cast<JsonNode*>(uintptr_t(_bits & PayloadMask));
}

namespace {

// Character classes of the scanner: whitespace, the delimiters that may end a scalar, and the
// characters that stop the plain run of a string (quote, backslash, controls, DEL).
enum : u8 { JsonSpace = 1, JsonDelim = 2, JsonStringStop = 4 };

// Built at compile time so that the scanner classifies a byte with one lookup. Bytes from 0x80 up
// belong to no class, so UTF-8 sequences inside strings run through unchanged.
struct JsonCharClass {
    u8 bits[256] = {};
    constexpr JsonCharClass()
    {
        for (char c : {'\t', '\n', '\v', '\f', '\r', ' '})
            bits[u8(c)] = JsonSpace | JsonDelim;
        // The terminating 0 counts as a delimiter, so a top-level number or word may end right at
        // the end of the text. It is not whitespace, which is what stops the blank-skipping loop
        // there.
        for (char c : {',', ':', ']', '}', '\0'})
            bits[u8(c)] = JsonDelim;
        // Added with |= because tab, line feed and the other blanks below 0x20 already carry their
        // space and delimiter bits.
        for (u32 c = 0; c < 0x20; ++c)
            bits[c] |= JsonStringStop;
        bits[u8('"')] |= JsonStringStop;
        bits[u8('\\')] |= JsonStringStop;
        bits[0x7F] |= JsonStringStop;
    }
};
constexpr JsonCharClass json_class;

inline bool json_space(char c)
{
    return (json_class.bits[u8(c)] & JsonSpace) != 0;
}
inline bool json_delim(char c)
{
    return (json_class.bits[u8(c)] & JsonDelim) != 0;
}

inline int json_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// List nodes are carved out of region blocks, so one region call serves a block of nodes.
class JsonCarver {
public:
    static constexpr u32 BlockSize = 4096;

    explicit JsonCarver(mem::Allocator* alloc) : _alloc(alloc) {}

    // The memory comes back uninitialised; the caller fills in the fields. size must not exceed
    // BlockSize, since a fresh block is not checked again. With 24-byte members a block serves 170
    // of them (4080 bytes), and the 171st starts a new block.
    JsonNode* take(u32 size)
    {
        // Both pointers start out null, so their distance is 0 and the first call fetches a block.
        // Whatever is left of the old block is abandoned to the region.
        if (u32(_end - _at) < size) {
            _at = _alloc ? static_cast<u8*>(_alloc->alloc(BlockSize)) : nullptr;
            if (_at == nullptr) {
                _end = nullptr;
                return nullptr;
            }
            _end = _at + BlockSize;
        }
        JsonNode* n = reinterpret_cast<JsonNode*>(_at);
        _at += size;
        return n;
    }

private:
    mem::Allocator* _alloc;
    u8* _at = nullptr;
    u8* _end = nullptr;
};

// Decodes the string whose opening quote is at p in place; answers the position after the
// closing quote, or null for a bad string.
char* json_decode_string(char* p)
{
    char* s = p + 1;
    // Most strings hold no escape: run to the end without writing.
    while ((json_class.bits[u8(*s)] & JsonStringStop) == 0)
        ++s;
    // From the first escape on, d writes behind s. No escape produces more bytes than it takes up,
    // so the write position never overtakes unread text.
    char* d = s;
    for (;;) {
        const u8 ch = u8(*s);
        if (ch == '"')
            break;
        if (ch < 0x20 || ch == 0x7F)
            return nullptr; // also the text's end
        if (ch != '\\') {
            *d++ = *s++;
            continue;
        }
        // A backslash right before the text's end makes e the 0 byte, which falls to the default
        // case and returns before anything beyond it is read.
        const char e = s[1];
        s += 2;
        switch (e) {
        case '"':
        case '/':
        case '\\': *d++ = e; break;
        case 'b': *d++ = '\b'; break;
        case 'f': *d++ = '\f'; break;
        case 'n': *d++ = '\n'; break;
        case 'r': *d++ = '\r'; break;
        case 't': *d++ = '\t'; break;
        case 'u': {
            u32 unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = json_hex(s[i]); // a 0 byte is no digit: never past the end
                if (h < 0)
                    return nullptr;
                unit = unit << 4 | u32(h);
            }
            s += 4;
            // Each unit on its own (surrogates are not paired); at most 3 bytes for 6 read.
            if (unit < 0x80) {
                *d++ = char(unit);
            } else if (unit < 0x800) {
                *d++ = char(0xC0 | unit >> 6);
                *d++ = char(0x80 | (unit & 0x3F));
            } else {
                *d++ = char(0xE0 | unit >> 12);
                *d++ = char(0x80 | ((unit >> 6) & 0x3F));
                *d++ = char(0x80 | (unit & 0x3F));
            }
            break;
        }
        default: return nullptr;
        }
    }
    *d = 0;
    // Without escapes the 0 just written has replaced the closing quote, so the text cannot be
    // scanned a second time; s still marks where that quote stood.
    return s + 1;
}

// Matches the rest of a keyword and its delimiter.
inline bool json_word(const char* p, const char* rest)
{
    // A 0 byte in the text differs from every letter of the keyword, so a cut-off word such as
    // "tru" ends the comparison there. The delimiter test then refuses longer words such as
    // "nullx".
    for (; *rest; ++p, ++rest)
        if (*p != *rest)
            return false;
    return json_delim(*p);
}

// Array element names "0", "1", ...
inline void json_index_name(char* buf, u32 i)
{
    // Digits come out lowest first and are reversed below: 120 is collected as "021". A u32 has at
    // most 10 digits, so 12 bytes hold the name and its 0.
    char tmp[12];
    u32 n = 0;
    do {
        tmp[n++] = char('0' + i % 10);
        i /= 10;
    } while (i);
    for (u32 k = 0; k < n; ++k)
        buf[k] = tmp[n - 1 - k];
    buf[n] = 0;
}

constexpr u32 JsonMemberSize = u32(sizeof(JsonNode));
// An element ends where the key would begin, so writing key on an array element would run into the
// next node.
constexpr u32 JsonElementSize = u32(offsetof(JsonNode, key));

} // namespace

// ==== Scanner

u32 ParserJSON::parse_text(char* text, char** end, JsonValue* value, mem::Allocator* allocator)
{
    struct Level {
        JsonValue::Tag tag;
        JsonNode* last; // the ring's last node; its next is the first
        const char* key;
    };
    // Open containers are kept in this fixed array instead of on the call stack. The limit also
    // bounds the recursion of to_tree, which goes one call deeper per container.
    Level stack[MaxDepth];
    i32 pos = -1;
    // True while no value or key has been read since the start, an opening bracket, a comma or a
    // colon; the ',' and ':' cases test it.
    bool separator = true;
    JsonCarver carver(allocator);
    char* dummy_end;
    if (end == nullptr)
        end = &dummy_end;
    char* p = text;
    if (p == nullptr)
        return resultUnknownError;

    // A token that completes a value breaks out of the switch to the code that places it; opening
    // brackets, commas and colons change the state and continue. Since end is set at the start of
    // each token, it points at the offending token after an error.
    for (;;) {
        while (json_space(*p))
            ++p;
        *end = p;
        const char c = *p;
        JsonValue v;
        switch (c) {
        case '"': {
            char* after = json_decode_string(p);
            if (after == nullptr || !json_delim(*after))
                return resultBadString;
            // The value points into the text buffer, so the buffer must outlive the values. The
            // decoded string starts right behind the opening quote.
            v = JsonValue(JsonValue::tagString, p + 1);
            p = after;
            break;
        }
        case '-':
            // This lets "-.5" through, while a number that begins with '.' and no sign is an
            // unexpected character.
            if (!core::is_digit(p[1]) && p[1] != '.')
                return resultBadNumber;
            [[fallthrough]];
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            const char* e = p;
            f64 d = 0.0;
            if (!core::StringUtil::to_float_short(p, &d, &e))
                d = core::StringUtil::to_float(p, &e);
            // Whichever reader took the number, it must end at a delimiter: "12abc" is a bad
            // number, not 12 followed by a word.
            if (!json_delim(*e))
                return resultBadNumber;
            v = JsonValue(d);
            p = const_cast<char*>(e);
            break;
        }
        case 't':
        case 'f':
        case 'n': {
            const char* rest = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
            if (!json_word(p + 1, rest))
                return resultBadIdentifier;
            v = JsonValue(c == 't' ? JsonValue::tagTrue : c == 'f' ? JsonValue::tagFalse : JsonValue::tagNull, nullptr);
            p += 1 + std::strlen(rest);
            break;
        }
        case '[':
        case '{':
            // pos starts at -1, so the 32nd nested container takes index 31 and a 33rd is refused
            // before the array is written.
            if (pos + 1 >= i32(MaxDepth))
                return resultStackOverflow;
            stack[++pos] = Level{c == '[' ? JsonValue::tagArray : JsonValue::tagObject, nullptr, nullptr};
            separator = true;
            ++p;
            continue;
        case ']':
        case '}': {
            if (pos < 0)
                return resultStackUnderflow;
            Level& level = stack[pos];
            if (level.tag != (c == ']' ? JsonValue::tagArray : JsonValue::tagObject))
                return resultMismatchBracket;
            // A key is still waiting for its value, as in {"a":} or {"a"}.
            if (c == '}' && level.key != nullptr)
                return resultUnexpectedCharacter;
            JsonNode* first = nullptr;
            // The ring is cut open here: the last node's next is the first one, and setting it to
            // null leaves a plain list in reading order. An empty container keeps first null.
            if (level.last != nullptr) {
                first = level.last->next;
                level.last->next = nullptr;
            }
            v = JsonValue(level.tag, first);
            // The level is popped before the finished container is placed, so the code after the
            // switch adds it to the enclosing container, or returns it as the top-level value.
            --pos;
            ++p;
            break;
        }
        case ',':
            // Refuses a comma with nothing before it, as in [,1] or [1,,2], and one that follows a
            // key without a value.
            if (separator || (pos >= 0 && stack[pos].key != nullptr))
                return resultUnexpectedCharacter;
            separator = true;
            ++p;
            continue;
        case ':':
            if (separator || pos < 0 || stack[pos].key == nullptr)
                return resultUnexpectedCharacter;
            separator = true;
            ++p;
            continue;
        // The text ended before the top-level value was complete, as in "[1,", or held nothing but
        // blanks.
        case 0: return resultUnknownError;
        default: return resultUnexpectedCharacter;
        }

        separator = false;
        if (pos < 0) {
            if (value)
                *value = v;
            *end = p;
            return resultOk;
        }
        Level& level = stack[pos];
        const bool member = level.tag == JsonValue::tagObject;
        // In an object the first string becomes the key and makes no node; the value after it
        // does. The test is on the pointer, not the text, so the empty string "" also works as a
        // key.
        if (member && level.key == nullptr) {
            if (v.tag() != JsonValue::tagString)
                return resultUnquotedKey;
            level.key = v.to_string();
            continue;
        }
        JsonNode* node = carver.take(member ? JsonMemberSize : JsonElementSize);
        if (node == nullptr)
            return resultAllocationFailure;
        node->value = v;
        if (member) {
            node->key = level.key;
            level.key = nullptr;
        }
        // Only the last node is stored, yet appending takes constant time and keeps the order:
        // after 1, 2, 3 last is the node of 3 and its next is the node of 1.
        if (level.last != nullptr) {
            node->next = level.last->next;
            level.last->next = node;
        } else {
            node->next = node;
        }
        level.last = node;
    }
}

// ==== Conversion

void ParserJSON::to_tree(const char* name, JsonValue value, Tree& tree, u32 node_id)
{
    const char* attr_name = name ? name : "";
    switch (value.tag()) {
    case JsonValue::tagNumber:
        // The tree holds 32-bit floats, so digits beyond their precision are rounded: 16777217 is
        // stored as 16777216.
        if (Attribute* a = tree.add_attribute(node_id, attr_name))
            a->set_number(f32(value.to_number()));
        return;
    case JsonValue::tagString:
        if (Attribute* a = tree.add_attribute(node_id, attr_name))
            a->set_string(tree.store_string(value.to_string()));
        return;
    case JsonValue::tagTrue:
    case JsonValue::tagFalse:
        if (Attribute* a = tree.add_attribute(node_id, attr_name))
            a->set_bool(value.tag() == JsonValue::tagTrue);
        return;
    case JsonValue::tagArray:
    case JsonValue::tagObject: {
        JsonNode* first = value.to_node();
        if (first == nullptr)
            return;
        // The check for an empty container comes first, so no node is added for one. A null name
        // adds no level and puts the entries directly under node_id.
        const u32 target = name ? tree.add_node(node_id, name) : node_id;
        if (target == Tree::InvalidId)
            return;
        if (value.tag() == JsonValue::tagArray) {
            // One buffer serves all elements and is overwritten for the next one, which relies on
            // the tree copying names.
            char index[12];
            u32 i = 0;
            for (JsonNode* n = first; n; n = n->next, ++i) {
                json_index_name(index, i);
                to_tree(index, n->value, tree, target);
            }
        } else {
            for (JsonNode* n = first; n; n = n->next)
                to_tree(n->key, n->value, tree, target);
        }
        return;
    }
    default:
        if (Attribute* a = tree.add_attribute(node_id, attr_name))
            a->set_string(tree.store_string("null"));
        return;
    }
}

// ==== Entry points

u32 ParserJSON::parse_buffer(char* text, u32 size, Tree* tree)
{
    if (text == nullptr || size == 0)
        return resultUnknownError;
    // The list nodes live in this region and go with it on return, so the conversion has to happen
    // inside this function.
    mem::RegionAlloc region(JsonCarver::BlockSize, JsonCarver::BlockSize);
    JsonValue top;
    char* end = nullptr;
    const u32 code = parse_text(text, &end, &top, &region);
    // With a null tree the call only checks the text, though the strings in it are still decoded
    // in place.
    if (code == resultOk && tree != nullptr) {
        tree->clear();
        tree->create_root();
        to_tree(nullptr, top, *tree, tree->root_id());
    }
    return code;
}

const char* ParserJSON::error_text(u32 code)
{
    // Indexed by Result, so the order must match the enum: code 7 gives "unexpected character".
    // Codes beyond the table give the same text as resultUnknownError.
    static const char* const texts[] = {
        "OK",
        "bad number",
        "bad string",
        "bad identifier",
        "stack overflow",
        "stack underflow",
        "mismatch bracket",
        "unexpected character",
        "unquoted key",
        "allocation failuer",
        "unknown error",
    };
    return code < sizeof(texts) / sizeof(texts[0]) ? texts[code] : "unknown error";
}

bool ParserJSON::parse(io::InputStream* in, const char* name, Tree& tree)
{
    u32 code = resultUnknownError;
    if (in != nullptr) {
        // Skipped before the size is taken, so that the mark's bytes are not counted as text still
        // to be read.
        io::skip_utf8_bom(in);
        // The comparison keeps the unsigned subtraction from wrapping when the position is at or
        // past the end; size 0 then ends as an unknown error.
        const u32 size = in->size() > in->position() ? in->size() - in->position() : 0;
        if (size != 0) {
            // One byte more for the terminating 0, added as size_t so that the sum is not done in
            // 32 bits.
            char* text = static_cast<char*>(mem::tmp_mem()->alloc(size_t(size) + 1));
            if (text == nullptr) {
                code = resultAllocationFailure;
            } else {
                // The read may deliver less than asked, so the 0 goes behind the bytes actually
                // received, and got is the length used from here on.
                const u32 got = in->read(size, text);
                text[got] = 0;
                // A NUL byte would end the text early and drop what follows it unread.
                if (const char* nul = static_cast<const char*>(std::memchr(text, 0, got))) {
                    u32 line = 1;
                    for (const char* c = text; c < nul; ++c)
                        line += *c == '\n' ? 1 : 0;
                    mem::tmp_mem()->free(text);
                    ErrorText local;
                    ErrorText* out = _error ? _error : &local;
                    out->format("Json error: NUL byte on line %u", line);
                    log::error("ParserJSON", "%s: %s\n", name ? name : "stream", out->c_str());
                    return false;
                }
                code = parse_buffer(text, got, &tree);
                mem::tmp_mem()->free(text);
            }
        }
    }
    if (code == resultOk)
        return true;
    // Without an error text from the caller the message is built in a local one, so that it can
    // still be logged.
    ErrorText local;
    ErrorText* out = _error ? _error : &local;
    out->format("Json error: %s", error_text(code));
    log::error("ParserJSON", "%s: %s\n", name ? name : "stream", out->c_str());
    return false;
}

} // namespace tarnel::da
