// Binary configuration reader. The payload is walked twice over one bounds-checked cursor: the
// first walk only checks it, the second fills the tree, so a bad file never half-replaces a
// tree.
#include "Core/da/da_Parser_TCB.h"

#include "Core/log/Log.h"
#include "Core/base/NameTable.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"

#include <cstdarg>
#include <cstring>

namespace tarnel::da {

namespace {

// A read cursor over the payload that never passes its end.
struct TcbCursor {
    const u8* begin;
    const u8* at;
    const u8* end;

    u32 offset() const { return u32(at - begin); }
    bool has(u32 n) const { return u32(end - at) >= n; }
    u32 left() const { return u32(end - at); }

    template <typename T>
    T take()
    {
        T v;
        std::memcpy(&v, at, sizeof(T));
        at += sizeof(T);
        return v;
    }
};

// Why a walk stopped; the message is formatted by the parser.
struct TcbFault {
    const char* fmt = nullptr;
    u32 a = 0;
    u32 b = 0;
    u32 c = 0;
};

// Reads (build: also adds) one node with its attributes and children. parent InvalidId stands
// for the root, which the tree already has. With tree null nothing is added.
class TcbNodeReader {
public:
    TcbNodeReader(TcbCursor cursor, const NameTable& names, Tree* tree) : _c(cursor), _names(names), _tree(tree) {}

    bool read_node(u32 parent, u32 depth)
    {
        if (depth > ParserTCB::MaxDepth)
            return fault("nodes nested deeper than %u levels at offset %u\n", ParserTCB::MaxDepth, _c.offset());
        if (!_c.has(4))
            return truncated();
        const u32 name_at = _c.offset();
        const u16 name_index = _c.take<u16>();
        const u16 attr_count = _c.take<u16>();

        u32 id = 0;
        if (parent == Tree::InvalidId) {
            if (_tree)
                id = _tree->root_id();
        } else {
            const char* name = _names.get(name_index);
            if (name == nullptr)
                return bad_index(name_index, name_at);
            if (_tree) {
                id = _tree->add_node(parent, name);
                if (id == Tree::InvalidId)
                    return fault("failed to add a node at offset %u\n", name_at);
            }
        }

        for (u32 i = 0; i < attr_count; ++i)
            if (!read_attribute(id))
                return false;

        if (!_c.has(4))
            return truncated();
        const u32 count_at = _c.offset();
        const u32 child_count = _c.take<u32>();
        // Every node takes at least 8 bytes.
        if (child_count > _c.left() / 8)
            return fault("child count %u at offset %u exceeds the data\n", child_count, count_at);
        for (u32 i = 0; i < child_count; ++i)
            if (!read_node(id, depth + 1))
                return false;
        return true;
    }

    const TcbCursor& cursor() const { return _c; }
    const TcbFault& last_fault() const { return _fault; }

private:
    bool read_attribute(u32 node_id)
    {
        if (!_c.has(4))
            return truncated();
        const u32 at = _c.offset();
        const u16 name_index = _c.take<u16>();
        const u16 code = _c.take<u16>();
        const char* name = _names.get(name_index);
        if (name == nullptr)
            return bad_index(name_index, at);

        Attribute* attr = nullptr;
        if (_tree) {
            attr = _tree->add_attribute(node_id, name);
            if (attr == nullptr)
                return fault("failed to add an attribute at offset %u\n", at);
        }
        switch (code) {
        case ParserTCB::codeNumber:
        case ParserTCB::codeBinaryFloat: {
            if (!_c.has(4))
                return truncated();
            const f32 v = _c.take<f32>();
            if (attr)
                attr->set_number(v);
            return true;
        }
        case ParserTCB::codeBool: {
            if (!_c.has(4))
                return truncated();
            const u32 v = _c.take<u32>();
            if (attr)
                attr->set_bool(v != 0);
            return true;
        }
        case ParserTCB::codeString: {
            if (!_c.has(4))
                return truncated();
            const u32 index_at = _c.offset();
            const u32 index = _c.take<u32>();
            const char* text = _names.get(index);
            if (text == nullptr)
                return bad_index(index, index_at);
            if (attr)
                attr->set_string(_tree->store_string(text));
            return true;
        }
        case ParserTCB::codeColor: {
            if (!_c.has(4))
                return truncated();
            const u8* rgba = _c.at;
            _c.at += 4;
            if (attr)
                attr->set_color(u32(rgba[0]) | u32(rgba[1]) << 8 | u32(rgba[2]) << 16 | u32(rgba[3]) << 24);
            return true;
        }
        case ParserTCB::codeUTF16String: {
            if (!_c.has(4))
                return truncated();
            const u32 length_at = _c.offset();
            const u32 n = _c.take<u32>();
            if (n >= ParserTCB::MaxUtf8Bytes)
                return fault("text of %u bytes at offset %u is too long (at most %u)\n", n, length_at,
                             ParserTCB::MaxUtf8Bytes - 1);
            if (!_c.has(n))
                return truncated();
            if (attr) {
                char utf8[ParserTCB::MaxUtf8Bytes];
                std::memcpy(utf8, _c.at, n);
                utf8[n] = 0;
                attr->set_utf16(_tree->store_utf8_as_utf16(utf8));
            }
            _c.at += n;
            return true;
        }
        case ParserTCB::codeDate:
        case ParserTCB::codeTimespan: {
            if (!_c.has(8))
                return truncated();
            const u64 v = _c.take<u64>();
            if (attr) {
                if (code == ParserTCB::codeDate)
                    attr->set_date(v);
                else
                    attr->set_timespan(v);
            }
            return true;
        }
        default:
            // Type 0 and unknown codes carry no value: the attribute stays without one.
            return true;
        }
    }

    bool fault(const char* fmt, u32 a = 0, u32 b = 0, u32 c = 0)
    {
        _fault = TcbFault{fmt, a, b, c};
        return false;
    }
    bool truncated() { return fault("node data ends early at offset %u\n", _c.offset()); }
    bool bad_index(u32 index, u32 at)
    {
        return fault("name index %u at offset %u is outside the name table (%u names)\n", index, at, _names.count());
    }

    TcbCursor _c;
    const NameTable& _names;
    Tree* _tree;
    TcbFault _fault;
};

// Frees a "TmpMem" block on every way out.
struct TcbBlock {
    void* p = nullptr;
    ~TcbBlock()
    {
        if (p)
            mem::tmp_mem()->free(p);
    }
};

} // namespace

bool ParserTCB::fail(const char* name, const char* fmt, ...)
{
    ErrorText local;
    ErrorText* text = _error ? _error : &local;
    va_list args;
    va_start(args, fmt);
    text->vformat(fmt, args);
    va_end(args);
    const char* s = text->c_str();
    const size_t n = std::strlen(s);
    log::error("ParserTCB", "%s: %s%s", name ? name : "stream", s, (n && s[n - 1] == '\n') ? "" : "\n");
    return false;
}

bool ParserTCB::parse(io::InputStream* in, const char* name, Tree& tree)
{
    if (in == nullptr)
        return fail(name, "no stream to read");

    // No more than the stream holds is asked for: a file stream reads all it is asked or nothing,
    // and a short file is told by its own size.
    u8 head[HeaderSize];
    const u32 size = in->size();
    const u32 at = in->position();
    const u32 held = size > at ? size - at : 0;
    const u32 got = held > 0 ? in->read(held < HeaderSize ? held : HeaderSize, head) : 0;
    if (got >= 4 && std::memcmp(head, "TCB3", 4) != 0)
        return fail(name, "invalid signature : expected TCB3 but got %c%c%c%c", head[0], head[1], head[2], head[3]);
    if (got < HeaderSize)
        return fail(name, "file of %u bytes is shorter than the %u-byte header\n", size, HeaderSize);
    u32 kind, packed, unpacked;
    std::memcpy(&kind, head + 4, 4);
    std::memcpy(&packed, head + 8, 4);
    std::memcpy(&unpacked, head + 12, 4);

    const u32 start = in->position();
    const u32 left = in->size() > start ? in->size() - start : 0;

    TcbBlock block;
    const u8* payload = nullptr;
    u32 payload_size = 0;
    if (kind == io::CompressionStored) {
        // The sizes are not used: the payload runs to the end of the stream at most.
        payload_size = left < MaxPayload ? left : MaxPayload;
        payload = in->direct_pointer(payload_size);
        if (payload == nullptr && payload_size != 0) {
            block.p = mem::tmp_mem()->alloc(payload_size);
            if (block.p == nullptr)
                return fail(name, "failed to alloc %u bytes buffers\n", payload_size);
            if (in->read(payload_size, block.p) != payload_size)
                return fail(name, "failed to read %u bytes of data\n", payload_size);
            payload = static_cast<const u8*>(block.p);
        }
    } else {
        // The sum is formed in 64 bits and both sizes are held to the limit, so the block size
        // cannot wrap; the packed bytes must also be in the stream.
        if (u64(packed) + u64(unpacked) > u64(MaxPayload) || packed == 0 || unpacked == 0 || packed > left)
            return fail(name, "packed size %u and unpacked size %u do not fit the file (%u bytes after the header)\n",
                        packed, unpacked, left);
        // Nor is a block allocated for more than the packed bytes can decode to.
        if (u64(unpacked) > io::unpack_bound(packed))
            return fail(name, "packed size %u cannot unpack to %u bytes\n", packed, unpacked);
        block.p = mem::tmp_mem()->alloc(size_t(packed) + unpacked);
        if (block.p == nullptr)
            return fail(name, "failed to alloc %u bytes buffers\n", packed);
        u8* src = static_cast<u8*>(block.p);
        u8* dst = src + packed;
        if (in->read(packed, src) != packed)
            return fail(name, "failed to read %u bytes of data\n", packed);
        // io::decompress answers true only for a block that fills exactly unpacked bytes.
        if (!io::decompress(kind, src, packed, dst, unpacked))
            return fail(name, "failed to decompress data\n");
        payload = dst;
        payload_size = unpacked;
    }

    NameTable names(mem::string_mem());
    u32 names_size = 0;
    {
        if (payload_size < 8)
            return fail(name, "failed to read name-table");
        io::MemInputStream names_in(payload, payload_size);
        if (!names.read(&names_in))
            return fail(name, "failed to read name-table");
        names_size = names_in.position();
    }

    const TcbCursor nodes{payload, payload + names_size, payload + payload_size};
    TcbNodeReader check(nodes, names, nullptr);
    if (!check.read_node(Tree::InvalidId, 0)) {
        const TcbFault& f = check.last_fault();
        return fail(name, f.fmt, f.a, f.b, f.c);
    }

    tree.clear();
    tree.create_root();
    TcbNodeReader build(nodes, names, &tree);
    if (!build.read_node(Tree::InvalidId, 0)) {
        const TcbFault& f = build.last_fault();
        return fail(name, f.fmt, f.a, f.b, f.c);
    }
    if (kind == io::CompressionStored) {
        // The stream is left just after the tree. A tree that ends the stream is skipped to rather
        // than sought to: streams take a position at their end as out of range.
        const u32 end = start + build.cursor().offset();
        if (end < in->size())
            in->seek(end);
        else if (end > in->position())
            in->skip(end - in->position());
    }
    return true;
}

} // namespace tarnel::da
