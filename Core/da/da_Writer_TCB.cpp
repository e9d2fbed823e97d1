// Binary configuration writer: nodes are written into one memory stream while their texts
// gather in the name table; the table, then the nodes, form the payload.
#include "Core/da/da_Writer_TCB.h"

#include "Core/log/Log.h"
#include "Core/base/NameTable.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Parser_TCB.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::da {

namespace {

// Turns a tree into the binary form depth-first: each node writes its own fields and then its
// children, and names and string values go to a shared table and leave a 16-bit index behind. The
// table is complete only after the last node, so the traversal has to finish before the table is
// measured or written. Refusals return false at once and unwind the recursion, while failed stream
// writes only clear a flag that each node checks at its end. WriterTCB::write joins table and
// nodes, packs them if asked, and touches the output last.
class TcbNodeWriter {
public:
    explicit TcbNodeWriter(NameTable& names) : _names(names) {}

    // The root comes in at depth 0, so a node at exactly MaxDepth is still accepted and its
    // children are refused. The order of the fields is the format: name index, attribute count,
    // attributes, child count, children.
    bool write_node(const Node& node, u32 depth)
    {
        if (depth > ParserTCB::MaxDepth)
            return fault("node \"%s\" is nested deeper than %u levels\n", node.name(), ParserTCB::MaxDepth);
        const u32 count = node.attribute_count();
        // The count is stored in 16 bits. Without this check 65536 attributes would be written as
        // 0, and the attribute bytes after it would be taken for the child count.
        if (count > 0xFFFFu)
            return fault("node \"%s\" has %u attributes, more than 65535\n", node.name(), count);
        u16 name_index = 0;
        if (!index_of(node.name(), &name_index))
            return false;
        put(name_index);
        put(u16(count));
        for (u32 i = 0; i < count; ++i)
            if (!write_attribute(*node.attribute(i)))
                return false;
        put(node.child_count());
        for (u32 i = 0; i < node.child_count(); ++i)
            if (!write_node(*node.child(i), depth + 1))
                return false;
        // put reports nothing itself, so lost writes surface here. The innermost node that
        // finishes after the failure logs it, and its parents return false without a second line.
        return _ok || fault("out of memory for the node data\n");
    }

    io::MemOutputStream& data() { return _out; }

private:
    // Layout: name index, type code, then a value whose form follows from the code. A bool, for
    // example, takes 2 + 2 + 4 = 8 bytes.
    bool write_attribute(const Attribute& attr)
    {
        u16 name_index = 0;
        if (!index_of(attr.name_text(), &name_index))
            return false;
        put(name_index);
        switch (attr.type()) {
        case typeNumber:
            put(u16(ParserTCB::codeNumber));
            put(attr.value.number);
            break;
        case typeBinaryFloat:
            put(u16(ParserTCB::codeBinaryFloat));
            put(attr.value.number);
            break;
        case typeBool:
            put(u16(ParserTCB::codeBool));
            // The value is reduced to 0 or 1, so a flag held as 5 is written as 1.
            put(u32(attr.value.flag != 0));
            break;
        case typeString: {
            u16 text_index = 0;
            // A null text is stored as the empty text, so the two can't be told apart after
            // reading.
            if (!index_of(attr.value.text ? attr.value.text : "", &text_index))
                return false;
            put(u16(ParserTCB::codeString));
            // The index is widened to 32 bits here, unlike the name index in front of it; dropping
            // the cast would shift everything that follows.
            put(u32(text_index));
            break;
        }
        case typeColor:
            // Red in the low byte: the little-endian u32 is the byte sequence r, g, b, a.
            put(u16(ParserTCB::codeColor));
            put(attr.value.color);
            break;
        case typeUTF16String: {
            char utf8[ParserTCB::MaxUtf8Bytes];
            u32 bytes = 0;
            const utf16_t* text = attr.value.wide ? attr.value.wide : u"";
            // The result is the number of UTF-16 units converted. If it falls short of the full
            // length, the buffer was too small, and the value is refused instead of being stored
            // cut off.
            const u32 units = core::utf16_to_utf8(text, sizeof(utf8), utf8, &bytes);
            if (units != core::utf16_length(text))
                return fault("UTF-16 value \"%s\" takes %u UTF-8 bytes or more\n", attr.name_text(),
                             ParserTCB::MaxUtf8Bytes);
            put(u16(ParserTCB::codeUTF16String));
            // Wide texts are stored in place rather than in the name table, so their byte count
            // has to precede them.
            put(bytes);
            _ok &= _out.write(utf8, bytes) == bytes;
            break;
        }
        case typeDate:
            put(u16(ParserTCB::codeDate));
            put(attr.value.time);
            break;
        case typeTimespan:
            put(u16(ParserTCB::codeTimespan));
            put(attr.value.time);
            break;
        // A type without a case still writes its name index and a code, with no value, so the
        // attribute count written earlier stays right.
        default: put(u16(ParserTCB::codeNone)); break;
        }
        return true;
    }

    // Adds the text to the shared table and gives back its index. The range is checked before
    // narrowing, since index 65536 would become 0 and refer to another text.
    bool index_of(const char* text, u16* out)
    {
        const u32 index = _names.add(text);
        if (index > 0xFFFFu)
            return fault("more than %u distinct names and texts\n", NameTable::MaxNames);
        *out = u16(index);
        return true;
    }

    // Writes the value's bytes as they lie in memory. The argument's type alone decides the field
    // width, which is why callers cast: removing a u16 or u32 cast can change the file layout.
    template <typename T>
    void put(T v)
    {
        _ok &= _out.write(&v, sizeof(T)) == sizeof(T);
    }

    // The implicit this counts as argument 1, hence 2 and 3 in the format attribute. The result is
    // false in every case so that callers can log and refuse in one return; messages are cut to
    // 511 characters.
    __attribute__((format(printf, 2, 3))) bool fault(const char* fmt, ...)
    {
        char text[512];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        log::error("WriterTCB", "%s", text);
        return false;
    }

    NameTable& _names;
    io::MemOutputStream _out;
    // Once false it stays false, because results are only combined with &=.
    bool _ok = true;
};

} // namespace

bool WriterTCB::write(const Tree& tree, io::OutputStream* out, u32 compression)
{
    if (out == nullptr) {
        log::error("WriterTCB", "no stream to write to\n");
        return false;
    }
    if (compression != io::CompressionStored && compression != io::CompressionLzf &&
        compression != io::CompressionLz4) {
        log::error("WriterTCB", "unknown compression kind %u\n", compression);
        return false;
    }
    const Node* root = tree.root();
    if (root == nullptr) {
        log::error("WriterTCB", "the tree is empty, nothing to write\n");
        return false;
    }

    // Declared before the node writer, which keeps a reference to it and so must not outlive it.
    NameTable names(mem::string_mem());
    TcbNodeWriter nodes(names);
    if (!nodes.write_node(*root, 0))
        return false;

    io::MemOutputStream payload;
    // Both sizes are taken only now, since every visited node may have added texts to the table.
    const u32 names_size = names.stream_size();
    const u32 nodes_size = nodes.data().size();
    // The sum is made in 64 bits: two parts of 2 GiB each would add up to 0 in 32 bits and pass.
    // The limit applies to the unpacked payload, even when it is packed afterwards.
    if (u64(names_size) + nodes_size > ParserTCB::MaxPayload) {
        log::error("WriterTCB", "payload of %llu bytes is above the limit of %u\n",
                   (unsigned long long)(u64(names_size) + nodes_size), ParserTCB::MaxPayload);
        return false;
    }
    if (names.write(&payload) != names_size ||
        (nodes_size && payload.write(nodes.data().data(), nodes_size) != nodes_size)) {
        log::error("WriterTCB", "out of memory for a payload of %u bytes\n", names_size + nodes_size);
        return false;
    }
    const u32 unpacked = payload.size();

    const u8* body = payload.data();
    u32 body_size = unpacked;
    void* packed = nullptr;
    if (compression != io::CompressionStored) {
        // A zero bound, a failed allocation and a failed compression all end in body_size 0 and
        // share one error path. There is no fallback to the stored kind.
        const u32 cap = io::compress_bound(compression, unpacked);
        packed = cap ? mem::tmp_mem()->alloc(cap) : nullptr;
        body_size = packed ? io::compress(compression, body, unpacked, packed, cap) : 0;
        if (body_size == 0) {
            if (packed)
                mem::tmp_mem()->free(packed);
            log::error("WriterTCB", "failed to compress %u bytes (kind %u)\n", unpacked, compression);
            return false;
        }
        body = static_cast<const u8*>(packed);
    }

    // Header fields: the mark at 0, the compression kind at 4, the body size at 8 and the unpacked
    // size at 12. For a stored payload the two sizes are equal.
    u8 head[ParserTCB::HeaderSize];
    std::memcpy(head, "TCB3", 4);
    std::memcpy(head + 4, &compression, 4);
    std::memcpy(head + 8, &body_size, 4);
    std::memcpy(head + 12, &unpacked, 4);
    // The body is sent only if the header went out. It may point into packed, so that buffer can
    // be freed only after this line.
    const bool ok = out->write(head, sizeof(head)) == sizeof(head) && out->write(body, body_size) == body_size;
    if (packed)
        mem::tmp_mem()->free(packed);
    if (!ok)
        log::error("WriterTCB", "failed to write %u bytes\n", u32(sizeof(head)) + body_size);
    return ok;
}

} // namespace tarnel::da
