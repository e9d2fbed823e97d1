// Binary configuration files: writer and reader round trips, hand-made files, hostile files.
#include "Core/da/da_Parser_TCB.h"
#include "Core/da/da_Writer_TCB.h"

#include "Core/base/NameTable.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using Bytes = std::vector<u8>;

// A tree with every attribute type, nested nodes and repeated texts.
void build_sample(da::Tree& t)
{
    // Clearing first lets the helper be used on a tree that already holds something.
    t.clear();
    t.create_root();
    const u32 root = t.root_id();
    t.add_attribute(root, "version")->set_number(3.5f);
    const u32 video = t.add_node(root, "video");
    t.add_attribute(video, "fullscreen")->set_bool(true);
    t.add_attribute(video, "windowed")->set_bool(false);
    // The same text is stored under two attributes, so the writer meets a repeated string as well
    // as the repeated node name further down.
    t.add_attribute(video, "title")->set_string(t.store_string("Hollow"));
    t.add_attribute(video, "again")->set_string(t.store_string("Hollow"));
    t.add_attribute(video, "empty")->set_string(t.store_string(""));
    // The four bytes 80, FF, 40 and 20 all differ, so a swap of any two channels on the way
    // through the file would show.
    t.add_attribute(video, "tint")->set_color(0x80FF4020u);
    // The text covers both uneven cases of the conversion between UTF-16 and UTF-8: the accented
    // letter is one unit and two bytes, the character beyond U+FFFF is two units and four bytes.
    t.add_attribute(video, "label")->set_utf16(t.store_utf16(u"caf\u00e9 \U0001F600"));
    t.add_attribute(video, "blank")->set_utf16(t.store_utf16(u""));
    t.add_attribute(video, "saved")->set_date(1700000000123456ull);
    t.add_attribute(video, "delay")->set_timespan(2500000ull);
    t.add_attribute(video, "exact")->set_binary_float(-0.1f);
    // No setter is called, so the attribute keeps its name and has no value. It must survive the
    // round trip as well.
    t.add_attribute(video, "unset");
    const u32 mode = t.add_node(video, "mode");
    t.add_attribute(mode, "width")->set_number(1920);
    t.add_node(mode, "video"); // a name used twice
    t.add_node(root, "audio");
}

// Trees equal node by node; binary floats come back as numbers.
void expect_same(const da::Node* a, const da::Node* b, const std::string& path = "/")
{
    // A failed ASSERT leaves this call only. The caller's loop goes on with the next sibling, so
    // one run can report differences in several branches, and path tells them apart.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->name(), b->name()) << path;
    ASSERT_EQ(a->attribute_count(), b->attribute_count()) << path;
    for (u32 i = 0; i < a->attribute_count(); ++i) {
        const da::Attribute* x = a->attribute(i);
        const da::Attribute* y = b->attribute(i);
        const std::string where = path + "." + x->name_text();
        EXPECT_STREQ(x->name_text(), y->name_text()) << where;
        // The expected type is that of the source after the one change the format makes: a binary
        // float is read back as a number. The mapped type also drives the switch, so both sides
        // are compared through value.number.
        const u32 type = x->type() == da::typeBinaryFloat ? u32(da::typeNumber) : x->type();
        ASSERT_EQ(type, y->type()) << where;
        switch (type) {
        case da::typeNumber: EXPECT_EQ(x->value.number, y->value.number) << where; break;
        case da::typeBool: EXPECT_EQ(x->as_bool(), y->as_bool()) << where; break;
        case da::typeString: EXPECT_STREQ(x->as_string(), y->as_string()) << where; break;
        case da::typeColor: EXPECT_EQ(x->as_color(), y->as_color()) << where; break;
        case da::typeUTF16String:
            EXPECT_EQ(std::u16string(x->as_utf16()), std::u16string(y->as_utf16())) << where;
            break;
        case da::typeDate:
        case da::typeTimespan: EXPECT_EQ(x->as_date_or_timespan(), y->as_date_or_timespan()) << where; break;
        // An attribute without a value ends up here; its name and type have been compared above
        // and there is nothing more to check.
        default: break;
        }
    }
    ASSERT_EQ(a->child_count(), b->child_count()) << path;
    for (u32 i = 0; i < a->child_count(); ++i)
        expect_same(a->child(i), b->child(i), path + a->child(i)->name() + "/");
}

Bytes write_tcb(const da::Tree& t, u32 kind)
{
    // The bytes are copied out because the stream ends with this function. EXPECT is used since
    // ASSERT would need a function returning void.
    io::MemOutputStream out;
    EXPECT_TRUE(da::WriterTCB::write(t, &out, kind));
    return Bytes(out.data(), out.data() + out.size());
}

// A tree holding one node "keep", to see that failed reads leave it alone.
void build_marker(da::Tree& t)
{
    t.clear();
    t.create_root();
    t.add_node(t.root_id(), "keep");
}

bool is_marker(const da::Tree& t)
{
    // The count of 2 is the root plus "keep". It is tested first, so node 1 is not asked for in a
    // tree that lacks it.
    return t.node_count() == 2 && std::strcmp(t.node(1)->name(), "keep") == 0;
}

class TcbTest : public IoTest {
protected:
    // The reader works on the fixture's error, so a message from an earlier read can still be in
    // it when the next one starts.
    bool read(const Bytes& file, da::Tree& tree)
    {
        io::MemInputStream in(file.data(), u32(file.size()));
        da::ParserTCB reader(&error);
        return reader.parse(&in, "test.tcb", tree);
    }
    // A read that must fail: the message is in the error text and the log, the tree untouched.
    void expect_refused(const Bytes& file, const char* message_part)
    {
        // Each refused read gets a new marker tree. The log and the error text are both emptied
        // before the read, so a message left by an earlier case cannot make this one pass. The
        // message is searched as a part, which lets callers leave out sizes and prefixes.
        da::Tree t;
        build_marker(t);
        forget();
        error.assign("");
        EXPECT_FALSE(read(file, t)) << message_part;
        EXPECT_TRUE(is_marker(t)) << message_part;
        EXPECT_NE(std::string(error.c_str()).find(message_part), std::string::npos) << "error text: " << error.c_str();
        EXPECT_TRUE(logged('E', message_part)) << message_part;
    }

    da::ErrorText error;
};

TEST_F(TcbTest, round_trips_every_type_with_each_compression_kind)
{
    da::Tree source;
    build_sample(source);
    for (u32 kind : {io::CompressionStored, io::CompressionLzf, io::CompressionLz4}) {
        const Bytes file = write_tcb(source, kind);
        // The header is 16 bytes: the four signature characters and then three 32-bit values,
        // namely the kind, the packed size and the unpacked size.
        ASSERT_GE(file.size(), 16u);
        EXPECT_EQ(std::memcmp(file.data(), "TCB3", 4), 0);
        u32 stored_kind;
        // The kind is copied out bytewise, because a byte vector gives no promise of alignment for
        // a 32-bit read through a cast pointer.
        std::memcpy(&stored_kind, file.data() + 4, 4);
        EXPECT_EQ(stored_kind, kind);

        // Through the front, which recognises the signature.
        da::Tree back;
        io::MemInputStream in(file.data(), u32(file.size()));
        da::DataParser front;
        ASSERT_TRUE(front.parse_stream(&in, back)) << "kind " << kind << ": " << front.error_text().c_str();
        expect_same(source.root(), back.root());
        // expect_same already allows for this change of type; the line states it outright for the
        // tree that was read.
        EXPECT_EQ(back.find_attribute_by_path("/video/exact")->type(), u32(da::typeNumber));
        EXPECT_TRUE(texts('E').empty());
    }
}

TEST_F(TcbTest, reads_files_from_disk_through_the_front)
{
    da::Tree source;
    build_sample(source);
    TempDir dir;
    for (u32 kind : {io::CompressionStored, io::CompressionLz4}) {
        const Bytes file = write_tcb(source, kind);
        // The name ends in .tc although the content is binary, so the test passes only if the
        // front goes by the signature and not by the extension. The kind in the name keeps the two
        // files apart.
        const std::string path = dir / ("sample" + std::to_string(kind) + ".tc");
        write_bytes(path, std::string(file.begin(), file.end()));
        da::Tree back;
        da::DataParser front;
        ASSERT_TRUE(front.parse_file(path.c_str(), back)) << front.error_text().c_str();
        expect_same(source.root(), back.root());
    }
}

TEST_F(TcbTest, equal_texts_are_stored_once)
{
    da::Tree t;
    t.create_root();
    for (int i = 0; i < 50; ++i)
        t.add_attribute(t.add_node(t.root_id(), "item"), "kind")->set_string(t.store_string("a fairly long text"));
    // The file has to be stored without compression, or the text could not be searched for in its
    // bytes.
    const Bytes file = write_tcb(t, io::CompressionStored);
    const std::string all(file.begin(), file.end());
    // The first and the last place of the text are the same, so 50 attributes share one copy.
    EXPECT_EQ(all.find("a fairly long text"), all.rfind("a fairly long text"));
}

// ---- Hand-made files

class TcbFile {
public:
    // The position of a name in this list is the index that the node data refers to: the first is
    // 0. Indices are not checked here, which lets a test name one that does not exist.
    explicit TcbFile(std::initializer_list<const char*> names) : _names(names.begin(), names.end()) {}
    // The bytes of v are appended as they lie in memory, and the type of the argument sets the
    // width. A plain int literal would add four bytes where a u16 needs two, so callers cast.
    // Returning the object allows records to be chained in file order.
    template <typename T>
    TcbFile& put(T v)
    {
        const u8* p = reinterpret_cast<const u8*>(&v);
        _nodes.insert(_nodes.end(), p, p + sizeof(T));
        return *this;
    }
    TcbFile& bytes(const char* text, u32 n)
    {
        _nodes.insert(_nodes.end(), text, text + n);
        return *this;
    }
    // Node header and its attribute records are put by the caller in order.
    TcbFile& node(u16 name, u16 attrs) { return put(name).put(attrs); }
    // A record is the name index and the type code, two bytes each. The value, if the type has
    // one, must be put directly after it.
    TcbFile& attr(u16 name, u16 type) { return put(name).put(type); }
    // The count comes after the node's last attribute and before its first child. A leaf needs
    // children(0) too, or the data ends early.
    TcbFile& children(u32 n) { return put(n); }

    // The payload is the name table followed at once by the node data. The names are added in the
    // order of the list, which is what makes their positions valid as indices.
    Bytes payload() const
    {
        NameTable names(mem::tmp_mem());
        for (const std::string& n : _names)
            names.add(n.c_str());
        io::MemOutputStream out;
        names.write(&out);
        Bytes p(out.data(), out.data() + out.size());
        p.insert(p.end(), _nodes.begin(), _nodes.end());
        return p;
    }
    // The sizes go into the header just as they are given and are not compared with the payload,
    // so a test can claim what it likes. The payload itself follows unpacked, whatever kind says.
    Bytes file(u32 kind = 0, u32 packed = 0, u32 unpacked = 0, const char* sig = "TCB3") const
    {
        Bytes f(sig, sig + 4);
        for (u32 v : {kind, packed, unpacked})
            f.insert(f.end(), reinterpret_cast<const u8*>(&v), reinterpret_cast<const u8*>(&v) + 4);
        const Bytes p = payload();
        f.insert(f.end(), p.begin(), p.end());
        return f;
    }
    // The payload packed with kind; sizes set in the header.
    Bytes packed_file(u32 kind, u32 claimed_unpacked = 0) const
    {
        const Bytes p = payload();
        // The buffer starts at the largest size that packing may need and is cut to the n bytes
        // really produced, so that nothing follows the packed block in the file.
        Bytes packed(io::compress_bound(kind, u32(p.size())));
        const u32 n = io::compress(kind, p.data(), u32(p.size()), packed.data(), u32(packed.size()));
        packed.resize(n);
        Bytes f{'T', 'C', 'B', '3'};
        // A claimed size of 0 stands for the true one, so a false claim has to be some other
        // number.
        for (u32 v : {kind, n, claimed_unpacked ? claimed_unpacked : u32(p.size())})
            f.insert(f.end(), reinterpret_cast<const u8*>(&v), reinterpret_cast<const u8*>(&v) + 4);
        f.insert(f.end(), packed.begin(), packed.end());
        return f;
    }

private:
    std::vector<std::string> _names;
    Bytes _nodes;
};

TEST_F(TcbTest, reads_values_by_their_type_codes)
{
    // names: 0 "root", 1 "a", 2 "b", 3 "c", 4 "d", 5 "e", 6 "child", 7 "text"
    TcbFile f({"root", "a", "b", "c", "d", "e", "child", "text"});
    f.node(0, 5);
    // A bool takes four bytes in the file and 2 counts as true, as the check further down shows.
    f.attr(1, 2).put(u32(2)); // bool from 2
    f.attr(2, 0);             // no value
    // The records for the codes 0 and 9 carry no value bytes. If the reader skipped some for the
    // unknown code, it would lose its place and the attributes after it would come out wrong.
    f.attr(3, 9);             // unknown code: no value either
    f.attr(4, 5).put(u32(0)); // empty UTF-16 text
    f.attr(5, 3).put(u32(7)); // string from the name table
    f.children(1).node(6, 2);
    f.attr(1, 8).put(2.5f); // binary float read as a number
    // The lowest byte comes first, so 10 20 30 40 in the file is read as 0x40302010.
    f.attr(2, 4).bytes("\x10\x20\x30\x40", 4);
    f.children(0);

    da::Tree t;
    ASSERT_TRUE(read(f.file(), t)) << error.c_str();
    const da::Node* root = t.root();
    ASSERT_EQ(root->attribute_count(), 5u);
    EXPECT_STREQ(root->name(), "/"); // the root's name index is ignored
    EXPECT_TRUE(root->find_attribute("a")->as_bool());
    EXPECT_EQ(root->find_attribute("b")->type(), u32(da::typeNone));
    EXPECT_EQ(root->find_attribute("c")->type(), u32(da::typeNone));
    EXPECT_EQ(std::u16string(root->find_attribute("d")->as_utf16()), u"");
    EXPECT_STREQ(root->find_attribute("e")->as_string(), "text");
    const da::Node* child = t.find_node("/child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->find_attribute("a")->type(), u32(da::typeNumber));
    EXPECT_EQ(child->find_attribute("a")->as_number(), 2.5f);
    EXPECT_EQ(child->find_attribute("b")->as_color(), 0x40302010u);
}

TEST_F(TcbTest, refuses_bad_headers_and_payloads)
{
    // This is the smallest tree with a child. It reads without an error, so each refusal below
    // comes from the header put before it or the way it is packed.
    TcbFile good({"root", "n"});
    good.node(0, 0).children(1).node(1, 0).children(0);
    const Bytes payload = good.payload();
    const u32 size = u32(payload.size());

    expect_refused(good.file(0, 0, 0, "TCB2"), "invalid signature : expected TCB3 but got TCB2");
    // Kind 2 is none of the three kinds the writer offers, and the sizes are right, so the kind
    // alone causes the refusal. The sum tried next, 0xFFFFFFF0 and 0x20, would leave just 0x10 in
    // 32 bits.
    expect_refused(good.file(2, size, size), "failed to decompress data\n");
    // The block size would wrap in 32 bits.
    expect_refused(good.file(4, 0xFFFFFFF0u, 0x20u), "do not fit the file");
    // An unpacked size the packed bytes could never decode to is refused before any block is
    // allocated for it.
    expect_refused(good.file(4, size, 200u << 20), "cannot unpack to");
    expect_refused(good.file(1, size, size * 255 + 65), "cannot unpack to");
    // More packed bytes claimed than the file holds.
    expect_refused(good.file(1, size + 1, size), "do not fit the file");
    // A packed block that decodes to fewer bytes than claimed.
    expect_refused(good.packed_file(io::CompressionLz4, size + 8), "failed to decompress data\n");
    // Here the claim is one byte smaller than what the block decodes to, the opposite of the case
    // before. The decoded size has to match exactly.
    expect_refused(good.packed_file(io::CompressionLzf, size - 1), "failed to decompress data\n");
    expect_refused(Bytes{'T', 'C', 'B', '3', 0, 0}, "shorter than the 16-byte header");
    // The header is complete and its zero sizes pass for a stored file, so the read gets as far as
    // the name table and finds no bytes for it.
    expect_refused(Bytes{'T', 'C', 'B', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "failed to read name-table");

    // Kind 0 with both sizes 0, and the packed kinds, read fine.
    da::Tree t;
    // The three reads share one tree, and the check for "/n" looks at the result of the last.
    EXPECT_TRUE(read(good.file(), t));
    EXPECT_TRUE(read(good.packed_file(io::CompressionLzf), t));
    EXPECT_TRUE(read(good.packed_file(io::CompressionLz4), t));
    EXPECT_NE(t.find_node("/n"), nullptr);
}

TEST_F(TcbTest, refuses_node_data_that_does_not_fit)
{
    struct Case {
        const char* what;
        TcbFile file;
        const char* message;
    };
    // Each case is pushed with its name table and then given its node data in place, through
    // cases.back(). The indices used are past the end of their tables; for "string index" it is
    // the nearest one, 2 in a table of two names.
    std::vector<Case> cases;
    cases.push_back({"node name", TcbFile({"root"}), "name index 5"});
    cases.back().file.node(0, 0).children(1).node(5, 0).children(0);
    cases.push_back({"attribute name", TcbFile({"root"}), "name index 9"});
    cases.back().file.node(0, 1).attr(9, 1).put(1.0f).children(0);
    cases.push_back({"string index", TcbFile({"root", "s"}), "name index 2"});
    cases.back().file.node(0, 1).attr(1, 3).put(u32(2)).children(0);
    // The 1024 bytes are all there, so it is the length itself that is refused. The next case is
    // the reverse: a permitted length of 40 with 5 bytes behind it.
    cases.push_back({"long text", TcbFile({"root", "s"}), "text of 1024 bytes"});
    cases.back().file.node(0, 1).attr(1, 5).put(u32(1024)).bytes(std::string(1024, 'x').c_str(), 1024).children(0);
    cases.push_back({"text past the end", TcbFile({"root", "s"}), "ends early"});
    cases.back().file.node(0, 1).attr(1, 5).put(u32(40)).bytes("short", 5);
    cases.push_back({"child count", TcbFile({"root", "n"}), "child count 1000000"});
    cases.back().file.node(0, 0).children(1000000).node(1, 0).children(0);
    cases.push_back({"attribute count", TcbFile({"root", "n"}), "ends early"});
    cases.back().file.node(0, 60000).attr(1, 0).children(0);
    {
        TcbFile deep({"root", "n"});
        deep.node(0, 0);
        // Each round gives the current node one child and then writes that child's header; the
        // final children(0) closes the deepest. The root is not counted, so this makes MaxDepth +
        // 1 levels below it, one more than allowed.
        for (u32 i = 0; i < da::ParserTCB::MaxDepth + 1; ++i)
            deep.children(1).node(1, 0);
        deep.children(0);
        cases.push_back({"depth", std::move(deep), "nested deeper than 256"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is tried stored and packed, so the same check must hold for data taken from
        // the file and for data that was unpacked first.
        expect_refused(c.file.file(), c.message);
        expect_refused(c.file.packed_file(io::CompressionLz4), c.message);
    }

    // Exactly at the depth limit still reads.
    TcbFile limit({"root", "n"});
    limit.node(0, 0);
    for (u32 i = 0; i < da::ParserTCB::MaxDepth; ++i)
        limit.children(1).node(1, 0);
    limit.children(0);
    da::Tree t;
    EXPECT_TRUE(read(limit.file(), t)) << error.c_str();
    EXPECT_EQ(t.node_count(), da::ParserTCB::MaxDepth + 1);
}

TEST_F(TcbTest, every_truncation_of_a_file_is_refused)
{
    da::Tree source;
    build_sample(source);
    for (u32 kind : {io::CompressionStored, io::CompressionLz4}) {
        const Bytes file = write_tcb(source, kind);
        // The loop covers each proper prefix, from no bytes up to one short of the whole. Cuts
        // below 16 hit the header, later ones the name table, the nodes or the packed block. The
        // full length is left out because it reads without an error.
        for (size_t n = 0; n < file.size(); ++n) {
            const Bytes cut(file.begin(), file.begin() + n);
            da::Tree t;
            build_marker(t);
            EXPECT_FALSE(read(cut, t)) << "kind " << kind << ", " << n << " of " << file.size() << " bytes";
            EXPECT_TRUE(is_marker(t)) << n;
        }
    }
}

TEST_F(TcbTest, writer_refuses_what_the_reader_would)
{
    io::MemOutputStream out;
    da::Tree t;
    EXPECT_FALSE(da::WriterTCB::write(t, &out, 0)); // empty tree
    t.create_root();
    EXPECT_FALSE(da::WriterTCB::write(t, &out, 2)); // unknown kind
    // 400 units make 1200 bytes of UTF-8, past the length the reader accepts. The size in the file
    // counts, not the number of UTF-16 units.
    std::u16string long_text(400, u'\u20ac');       // 3 UTF-8 bytes each
    t.add_attribute(t.root_id(), "w")->set_utf16(t.store_utf16(long_text.c_str()));
    forget();
    EXPECT_FALSE(da::WriterTCB::write(t, &out, 0));
    EXPECT_TRUE(logged('E', "UTF-8 bytes"));

    da::Tree deep;
    deep.create_root();
    u32 id = deep.root_id();
    // The same one level too many as in the reader's depth test, so the two limits have to agree.
    for (u32 i = 0; i < da::ParserTCB::MaxDepth + 1; ++i)
        id = deep.add_node(id, "n");
    EXPECT_FALSE(da::WriterTCB::write(deep, &out, 0));
    // The four refused writes share this stream. It is still empty, so the checks must come before
    // the first byte is put out, and a caller is not left with half a file.
    EXPECT_EQ(out.size(), 0u); // nothing reached the stream
}

} // namespace
} // namespace tarnel::test
