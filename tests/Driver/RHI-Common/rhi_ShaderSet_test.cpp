/*
 * Exercises the ShaderSet record from both ends: ShaderSetWriter produces payloads that are read
 * back, while hand-laid bytes check the reader without help from the writer. Helpers build a
 * program entry, wrap a payload in a record header and compare two programs field by field; the
 * fixture registers the class, loads packages and unloads them again. Data runs from entry or
 * shader text to payload, to record or package, to stream_in, and then to lookups, the shader
 * cache, pipeline states and the printed dump. Log output and the shader cache are shared state,
 * so tests clear the log before checking it and compare cache counts with an earlier reading.
 */
#include "Core/mem/MessageList.h"
#include "Core/base/NameTable.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "RhiTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

// Tests that compile real programs read tinted.*.fx and lit.*.fx from here, so renaming those
// shaders or changing their properties, inputs or outputs can break expectations below.
const fs::path sset_shader_dir = fs::path(TARNEL_SOURCE_DIR) / "content" / "shaders";

// Opened in binary mode so the text arrives byte for byte. A file that cannot be opened yields an
// empty string rather than an error, so a wrong path shows up only later, where the text is used.
std::string sset_read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Joins the collected messages for failure output. An entry may have a null text, which counts as
// empty because appending a null pointer to a std::string is undefined.
std::string sset_messages(const core::MessageList& list)
{
    std::string all;
    for (u32 i = 0; i < list.count(); ++i)
        all += list.entry(i).text != nullptr ? list.entry(i).text : "";
    return all;
}

// A record stream: the 20-byte header of the given version, then the payload.
std::string sset_record(u8 version, const std::string& payload)
{
    rc::RecordHeader h;
    // The size field counts CountedSize plus the payload, while the buffer below reserves the full
    // RecordHeader::Size; the two constants serve different purposes and must not be swapped.
    h.size = rc::RecordHeader::CountedSize + u32(payload.size());
    h.class_id = core::hash_string("ShaderSet");
    h.data_version = version;
    h.unpacked_size = u32(payload.size());
    std::string bytes(rc::RecordHeader::Size, '\0');
    h.store(reinterpret_cast<u8*>(bytes.data()));
    return bytes + payload;
}

// A failed write is reported without stopping the test, since a function that returns a value
// cannot use ASSERT. The bytes are copied with their count, so zero bytes inside the payload
// survive.
std::string sset_payload(const rhi::ShaderSetWriter& w)
{
    Array<u8> bytes;
    EXPECT_TRUE(w.write(bytes));
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.count());
}

// A hand-made entry with every field away from its default.
rhi::ShaderSet::Shader sset_entry(const char* name, u32 kind, const std::string& code)
{
    rhi::ShaderSet::Shader s;
    s.name = name;
    s.kind = kind;
    s.set_code(code.data(), u32(code.size()));
    s.buffers.resize(2);
    // The first number is the register count, here 3 and 64, which the dump test expects back as
    // reg.count; the other two are id and scope.
    s.buffers[0] = {3, 7, 1};
    s.buffers[1] = {64, 9, 2};
    rhi::ShaderProp p;
    p.name = "gloss";
    p.type = 0;
    p.count = 1;
    p.scope = 1;
    p.scope_name = "Surface";
    p.buffer = 0;
    // Register 2 with component 3 is the w part of the third register, so the dump prints this
    // property as 2.w.
    p.reg = 2;
    p.comp = 3;
    p.value[0] = 0.25f;
    // First and last of the sixteen values are set, so a reader or writer that handles just the
    // leading ones is caught by the comparison.
    p.value[15] = -4.0f;
    p.script = "wobble";
    p.ui_editor = "slider";
    p.ui_slider_min = -1.0f;
    p.ui_slider_max = 8.5f;
    p.ui_hidden = true;
    p.indirection = "time_of_day";
    s.props.push_back(p);
    rhi::ShaderProp bones;
    bones.name = "bones";
    bones.type = 3;
    bones.count = 64;
    bones.big_array = true;
    bones.scope = 2;
    bones.scope_name = "Bones";
    bones.buffer = 1;
    // For this array property comp carries the number of registers, 64 float4 values making 64,
    // and not a component index as it does for gloss.
    bones.comp = 64;
    s.props.push_back(bones);
    rhi::ShaderSet::Sampler smp;
    smp.name = "diffuse_map";
    smp.slot = 0;
    s.samplers.push_back(smp);
    smp.name = "normal_map";
    smp.slot = 1;
    s.samplers.push_back(smp);
    if (kind == rhi::programVertex) {
        s.layout.add_element(1, 0, 1, 3);
        s.layout.add_element(3, 0, 5, 4);
        // Elements go to the stream opened last, so the two before this call land in stream 0 and
        // the one after it in stream 1. Strides follow: 12 + 4 = 16 bytes for the first and 16 for
        // the second, as the dump test expects. Moving this line changes both.
        s.layout.add_stream(2);
        s.layout.add_element(4, 1, 1, 4);
    } else {
        // Target 0 stays at its defaults while 1 and 2 differ in factors, mask and flags, so
        // targets that get mixed up or shifted by one do not compare equal.
        s.blend_count = 3;
        s.blend[1].set_blend_enabled(true);
        s.blend[1].set_color(0, 2, 3);
        s.blend[1].set_alpha(0, 1, 0);
        s.blend[2].set_blend_enabled(true);
        s.blend[2].set_color(1, 1, 1);
        s.blend[2].set_alpha(1, 5, 4);
        s.blend[2].set_write_mask(5);
        s.blend[2].flags |= 0x10;
    }
    return s;
}

// Sizes and counts use ASSERT because the memcmp or loop behind each would otherwise run past the
// shorter side. In a helper, ASSERT leaves only the helper; the calling test carries on with its
// next statement.
void sset_expect_equal(const rhi::ShaderSet::Shader& a, const rhi::ShaderSet::Shader& b)
{
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    ASSERT_EQ(a.code_size, b.code_size);
    EXPECT_EQ(std::memcmp(a.code, b.code, a.code_size), 0);
    ASSERT_EQ(a.buffers.count(), b.buffers.count());
    for (u32 i = 0; i < a.buffers.count(); ++i) {
        EXPECT_EQ(a.buffers[i].reg_count, b.buffers[i].reg_count);
        EXPECT_EQ(a.buffers[i].id, b.buffers[i].id);
        EXPECT_EQ(a.buffers[i].scope, b.buffers[i].scope);
    }
    ASSERT_EQ(a.props.count(), b.props.count());
    for (u32 i = 0; i < a.props.count(); ++i) {
        const rhi::ShaderProp& p = a.props[i];
        const rhi::ShaderProp& q = b.props[i];
        EXPECT_STREQ(p.name.c_str(), q.name.c_str());
        // The id is compared as well as the text, so a name that reads the same but was given
        // another id on loading is noticed.
        EXPECT_EQ(p.name.id(), q.name.id());
        EXPECT_EQ(p.type, q.type);
        EXPECT_EQ(p.count, q.count);
        EXPECT_EQ(p.big_array, q.big_array);
        EXPECT_EQ(p.scope, q.scope);
        EXPECT_STREQ(p.scope_name.c_str(), q.scope_name.c_str());
        EXPECT_EQ(p.buffer, q.buffer);
        EXPECT_EQ(p.reg, q.reg);
        EXPECT_EQ(p.comp, q.comp);
        // Compared as raw bytes, so the floats must match bit for bit; 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(p.value, q.value, sizeof(p.value)), 0);
        EXPECT_STREQ(p.script.c_str(), q.script.c_str());
        EXPECT_STREQ(p.ui_editor.c_str(), q.ui_editor.c_str());
        EXPECT_EQ(p.ui_slider_min, q.ui_slider_min);
        EXPECT_EQ(p.ui_slider_max, q.ui_slider_max);
        EXPECT_EQ(p.ui_hidden, q.ui_hidden);
        EXPECT_STREQ(p.indirection.c_str(), q.indirection.c_str());
    }
    ASSERT_EQ(a.samplers.count(), b.samplers.count());
    for (u32 i = 0; i < a.samplers.count(); ++i) {
        EXPECT_STREQ(a.samplers[i].name.c_str(), b.samplers[i].name.c_str());
        EXPECT_EQ(a.samplers[i].slot, b.samplers[i].slot);
    }
    EXPECT_TRUE(a.layout == b.layout);
    ASSERT_EQ(a.blend_count, b.blend_count);
    for (u32 i = 0; i < a.blend_count; ++i) {
        EXPECT_EQ(a.blend[i].color_blend, b.blend[i].color_blend) << "target " << i;
        EXPECT_EQ(a.blend[i].flags, b.blend[i].flags) << "target " << i;
        EXPECT_EQ(a.blend[i].alpha_src(), b.blend[i].alpha_src()) << "target " << i;
        EXPECT_EQ(a.blend[i].alpha_dst(), b.blend[i].alpha_dst()) << "target " << i;
    }
}

// Record bytes written field by field as the format lays them out, with the offset of every
// field a hostile variant changes.
struct SsetBytes {
    std::string bytes;
    std::map<std::string, u32> at;

    void u32_(u32 v, const char* label = nullptr)
    {
        if (label != nullptr)
            at[label] = u32(bytes.size());
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
    void u16_(u16 v, const char* label = nullptr)
    {
        if (label != nullptr)
            at[label] = u32(bytes.size());
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    void u8_(u8 v) { bytes.push_back(char(v)); }
    // Overwrites in place and leaves the length alone, so later offsets stay valid. There is no
    // bounds check: the offset must come from a label and the width must match the field, hence
    // the separate 16-bit form.
    void put(u32 offset, u32 v) { std::memcpy(bytes.data() + offset, &v, 4); }
    void put16(u32 offset, u16 v) { std::memcpy(bytes.data() + offset, &v, 2); }
};

// One vertex and one fragment program; names: 0 "vs", 1 "fs", 2 "tint", 3 "", 4 "diffuse".
SsetBytes sset_hand_record()
{
    SsetBytes r;
    // Each name is zero-terminated and padded to a multiple of four: 4 + 4 + 8 + 4 + 8 = 28 bytes.
    // Index 3 is the empty name, used below for fields without text. sizeof also counts the
    // terminator the compiler adds, hence the minus one.
    const char names[] = "vs\0\0fs\0\0tint\0\0\0\0\0\0\0\0diffuse\0";
    r.u32_(sizeof(names) - 1);
    r.u32_(5, "name count");
    r.bytes.append(names, sizeof(names) - 1);
    r.u32_(0, "update_cache");
    r.u32_(2, "shader count");
    for (u32 shader = 0; shader < 2; ++shader) {
        const bool vertex = shader == 0;
        const std::string tag = vertex ? "vs " : "fs ";
        r.u32_(vertex ? 1 : 2);
        // The loop index doubles as the name index, because "vs" and "fs" are the first two
        // entries of the table. The label is built as a temporary, which is fine since the map
        // copies it into its own key.
        r.u32_(shader, (tag + "name").c_str());
        r.u32_(6, (tag + "code size").c_str());
        // Six bytes of code with no padding after them, so the fields that follow are not aligned
        // to four bytes and have to be read bytewise.
        r.bytes.append("GL45ab", 6);
        r.u32_(1, (tag + "buffer count").c_str());
        // The buffer size is stored in bytes: 32 bytes are 2 registers of 16, which is what the
        // reader is expected to report.
        r.u16_(32);
        r.u16_(0);
        r.u16_(1);
        r.u16_(0);
        r.u32_(1, (tag + "property count").c_str());
        r.u32_(0);
        // Property name 2 is "tint". With its sixteen values and the fields up to the indirection
        // name a property takes 124 bytes, the bulk of each program.
        r.u32_(2, (tag + "property name").c_str());
        r.u8_(3);
        r.u8_(1);
        r.u16_(1);
        r.u32_(0);
        r.u32_(3, (tag + "scope name").c_str());
        r.u8_(0);
        r.u8_(1);
        r.u8_(0);
        r.u8_(0);
        for (int i = 0; i < 16; ++i)
            r.u32_(0);
        r.u32_(0);
        r.u32_(3, (tag + "script").c_str());
        r.u32_(0);
        r.u32_(0);
        r.u32_(3, (tag + "editor").c_str());
        r.u32_(0);
        r.u32_(0);
        r.u32_(0);
        r.u32_(3, (tag + "indirection").c_str());
        r.u32_(1, (tag + "sampler count").c_str());
        r.u32_(0);
        // Sampler names are 16-bit indices, unlike the other names in the record, so a hostile
        // value for this field has to be written with put16.
        r.u16_(4, (tag + "sampler name").c_str());
        r.u16_(0);
        // The three counts of the tail are present for both kinds, with zero where a kind has no
        // data. Leaving one out would shift the fields behind it.
        r.u32_(vertex ? 1 : 0, (tag + "stream count").c_str());
        if (vertex) {
            const u8 stream[4] = {0, 1, 1, 0};
            r.bytes.append(reinterpret_cast<const char*>(stream), 4);
        }
        r.u32_(vertex ? 1 : 0, (tag + "element count").c_str());
        if (vertex) {
            const u8 element[4] = {1, 0, 1, 3};
            r.bytes.append(reinterpret_cast<const char*>(element), 4);
        }
        r.u32_(vertex ? 0 : 1, (tag + "blend count").c_str());
        if (!vertex) {
            const u8 target[8] = {15, 1, 0, 2, 3, 1, 0, 0};
            r.bytes.append(reinterpret_cast<const char*>(target), 8);
        }
    }
    return r;
}

// Shares its name with the class under test, so inside these tests the real one must be spelled
// rhi::ShaderSet.
class ShaderSet : public RhiTest {
protected:
    // The base is set up first and the class registered after it, so packages can build sets. The
    // log is cleared last, which lets a test count its own errors exactly.
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::register_shader_set_class();
        forget();
    }
    // Runs in the reverse order of SetUp. Packages go first, because their sets must be gone
    // before the class that made them is unregistered.
    void TearDown() override
    {
        for (const std::string& p : packages)
            rc::cache().unload_package(p.c_str());
        rhi::unregister_shader_set_class();
        RhiTest::TearDown();
    }

    // Loads a package holding the given ShaderSet payloads (name, payload).
    bool load(const char* package, const std::vector<std::pair<std::string, std::string>>& sets)
    {
        rc::PackageWriter w;
        for (const auto& [name, payload] : sets)
            w.add_record("ShaderSet", name.c_str(), 13, payload.data(), u32(payload.size()));
        io::MemOutputStream out;
        if (!w.write(&out))
            return false;
        bytes.emplace_back(reinterpret_cast<const char*>(out.data()), out.size());
        io::MemInputStream in(bytes.back().data(), u32(bytes.back().size()));
        // Noted before the load is tried, so TearDown also unloads a package whose load failed
        // halfway.
        packages.push_back(package);
        return rc::cache().load_package_from_stream(&in, package);
    }
    // The handle resolves to a void*, which is first taken as HandleObject* and only then cast
    // down. Going straight from void* to ShaderSet* would skip any pointer adjustment between base
    // and derived class.
    static rhi::ShaderSet* set_named(const char* name)
    {
        void* object = core::HandleTable::resolve(rhi::ShaderSet::find_by_name(name));
        return static_cast<rhi::ShaderSet*>(static_cast<HandleObject*>(object));
    }
    // Joins the pieces logged at level 'p' in the order they came, so a check does not depend on
    // how a line was split over several calls.
    static std::string printed()
    {
        std::string all;
        for (const LogLine& l : RecordingOutput::of_level('p'))
            all += l.text;
        return all;
    }

    // Names to unload in TearDown, in load order. A test that calls the cache directly has to add
    // its package here itself.
    std::vector<std::string> packages;
    // Keeps the bytes of each written package for the life of the test, since the output stream
    // they came from ends with load().
    std::vector<std::string> bytes;
};

// Versions 12 and 14 are both refused, so the check is for equality with 13 and not for a minimum.
// The first goes straight through stream_in, the second through a package.
TEST_F(ShaderSet, refuses_a_record_of_another_data_version)
{
    rhi::ShaderSet set("old-set");
    const std::string record = sset_record(12, sset_hand_record().bytes);
    io::MemInputStream in(record.data(), u32(record.size()));
    EXPECT_FALSE(set.stream_in(&in));
    ASSERT_EQ(RecordingOutput::of_level('E').size(), 1u);
    EXPECT_EQ(RecordingOutput::of_level('E')[0].channel, "rhi.ShaderSet");
    EXPECT_EQ(RecordingOutput::of_level('E')[0].text,
              "version mismatch in \"old-set\": need 13, got 12; package must be rebuilt\n");

    // Through a package the set is not built at all.
    rhi::ShaderSetWriter w;
    rc::PackageWriter pw;
    const std::string payload = sset_payload(w);
    pw.add_record("ShaderSet", "stale", 14, payload.data(), u32(payload.size()));
    io::MemOutputStream out;
    ASSERT_TRUE(pw.write(&out));
    io::MemInputStream pin(out.data(), out.size());
    packages.push_back("Stale");
    rc::cache().load_package_from_stream(&pin, "Stale");
    EXPECT_TRUE(logged('E', "version mismatch in \"stale\": need 13, got 14; package must be rebuilt\n"));
    // The local set above is still alive at this point, yet zero is expected: the pool counts the
    // sets it holds itself, and the stale record must not have left one there.
    EXPECT_EQ(rhi::shader_set_pool().count(), 0u);
}

TEST_F(ShaderSet, reads_the_record_in_its_field_order)
{
    rhi::ShaderSet set("hand");
    const std::string record = sset_record(13, sset_hand_record().bytes);
    io::MemInputStream in(record.data(), u32(record.size()));
    ASSERT_TRUE(set.stream_in(&in));
    // The reader must stop exactly at the end. Stopping short or running over would mean that some
    // field was read with the wrong width.
    EXPECT_EQ(in.position(), in.size());
    u32 count = 0;
    const rhi::ShaderSet::Shader* s = set.shaders(count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(s[0].name, "vs");
    EXPECT_EQ(s[0].code_size, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s[0].code), 6), "GL45ab");
    EXPECT_EQ(s[0].buffers[0].reg_count, 2u); // 32 bytes
    EXPECT_EQ(s[0].buffers[0].scope, 1u);
    EXPECT_STREQ(s[0].props[0].name.c_str(), "tint");
    EXPECT_EQ(s[0].props[0].type, 3u);
    EXPECT_EQ(s[0].props[0].reg, 1u);
    EXPECT_STREQ(s[0].samplers[0].name.c_str(), "diffuse");
    EXPECT_EQ(s[0].layout.element_count(), 1u);
    EXPECT_EQ(s[0].layout.element_components(0), 3u);
    EXPECT_EQ(s[1].blend_count, 1u);
    EXPECT_TRUE(s[1].blend[0].blend_enabled());
    // The factors 2 and 3 stand at byte offsets 3 and 4 of the eight-byte target, so a shift
    // within the target shows up here.
    EXPECT_EQ(s[1].blend[0].color_src(), 2u);
    EXPECT_EQ(s[1].blend[0].color_dst(), 3u);
    EXPECT_EQ(s[1].blend[0].alpha_src(), 1u);
    // Compares addresses and not contents: the lookup returns the entry inside the set's own
    // array, not a copy.
    EXPECT_EQ(set.find_in_set(2, "fs"), &s[1]);
    EXPECT_EQ(set.find_in_set(1, "fs"), nullptr); // kind compared
    EXPECT_EQ(set.find_in_set(2, "FS"), nullptr); // case-sensitive
}

// Each case changes one field of a sound record and expects a refusal, a fitting message, an empty
// set and no memory left behind. Then the sound record is cut off at each length from 0 to 443 of
// its 444 bytes.
TEST_F(ShaderSet, refuses_hostile_records_and_keeps_nothing)
{
    struct Case {
        const char* field;
        u32 value;
        bool wide; // a u32 field (else u16)
        const char* says;
    };
    // Values sit at the edge or far outside. Name 5 is the first index beyond the five names, and
    // 1000 properties of 124 bytes far exceed the record. 0x20000000 buffers of 8 bytes come to
    // 2^32, which wraps to 0 in 32 bits, so a size check done in 32-bit arithmetic would let them
    // pass.
    const Case cases[] = {
        {"shader count", 0x10000000u, true, "cannot fit"},
        {"vs name", 5, true, "outside the name table"},
        {"fs name", 0xFFFFFFFFu, true, "outside the name table"},
        {"vs code size", 0x7FFFFFFFu, true, "claims 2147483647 bytes"},
        {"fs code size", 100000, true, "claims 100000 bytes"},
        {"vs buffer count", 0x20000000u, true, "buffers"},
        {"fs property count", 1000, true, "properties"},
        {"vs property count", 0xFFFFFFFFu, true, "properties"},
        {"vs property name", 9, true, "outside the name table"},
        {"fs scope name", 5, true, "outside the name table"},
        {"vs script", 77, true, "outside the name table"},
        {"fs editor", 6, true, "outside the name table"},
        {"vs indirection", 1u << 31, true, "outside the name table"},
        {"fs sampler count", 0x40000000u, true, "samplers"},
        {"vs sampler name", 5, false, "outside the name table"},
        {"vs stream count", 3, true, "vertex layout"},
        {"vs element count", 17, true, "vertex layout"},
        {"fs blend count", 5, true, "blend targets (at most 4)"},
        {"fs blend count", 0xFFFFFFFFu, true, "blend targets (at most 4)"},
    };
    for (const Case& c : cases) {
        SsetBytes r = sset_hand_record();
        // Guards against a misspelt field name. Without it, operator[] below would insert the
        // label with offset 0 and the case would damage the name table size instead.
        ASSERT_EQ(r.at.count(c.field), 1u) << c.field;
        if (c.wide)
            r.put(r.at[c.field], c.value);
        else
            r.put16(r.at[c.field], u16(c.value));
        const std::string record = sset_record(13, r.bytes);
        // Taken before the inner block opens and compared after it closes, when the set has been
        // destroyed. Whatever a refused read allocated must have been freed by then.
        const u32 live = mem::std_mem()->statistics().live;
        {
            rhi::ShaderSet set("hostile");
            io::MemInputStream in(record.data(), u32(record.size()));
            // Cleared for each case, so a message from the previous one cannot satisfy the check.
            forget();
            EXPECT_FALSE(set.stream_in(&in)) << c.field << " = " << c.value;
            EXPECT_TRUE(logged('E', c.says)) << c.field << " = " << c.value;
            // Starts at 1 so that the zero expected below has to be written by the call.
            u32 count = 1;
            set.shaders(count);
            EXPECT_EQ(count, 0u) << c.field;
        }
        EXPECT_EQ(mem::std_mem()->statistics().live, live) << c.field;
    }
    asserts.reset();

    // Every truncation of a sound record is refused.
    const std::string full = sset_record(13, sset_hand_record().bytes);
    for (u32 length = 0; length < full.size(); ++length) {
        const u32 live = mem::std_mem()->statistics().live;
        {
            rhi::ShaderSet set("short");
            io::MemInputStream in(full.data(), length);
            forget();
            EXPECT_FALSE(set.stream_in(&in)) << "length " << length;
            EXPECT_FALSE(RecordingOutput::of_level('E').empty()) << "length " << length;
        }
        EXPECT_EQ(mem::std_mem()->statistics().live, live) << "length " << length;
    }
    asserts.reset();
}

// The damaged blend count lies 12 bytes before the end, after the first program and nearly all of
// the second have been read without trouble. A reader that replaced its content while reading
// would already have lost the old programs by then.
TEST_F(ShaderSet, a_refused_rebuild_keeps_the_old_content)
{
    rhi::ShaderSet set("kept");
    const std::string good = sset_record(13, sset_hand_record().bytes);
    io::MemInputStream in(good.data(), u32(good.size()));
    ASSERT_TRUE(set.stream_in(&in));
    SsetBytes bad = sset_hand_record();
    bad.put(bad.at["fs blend count"], 9);
    const std::string record = sset_record(13, bad.bytes);
    io::MemInputStream bad_in(record.data(), u32(record.size()));
    EXPECT_FALSE(set.stream_in(&bad_in));
    u32 count = 0;
    const rhi::ShaderSet::Shader* s = set.shaders(count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(s[1].name, "fs");
}

// Sends two hand-made and four compiled programs through writer and reader. The hand-made ones
// fill fields with unusual values, the compiled ones bring the tables real sources produce.
TEST_F(ShaderSet, a_written_record_reads_back_equal)
{
    rhi::ShaderSetWriter w;
    // The explicit length of 11 keeps the three zero bytes and the "abc" behind them; without it
    // the string would end after five bytes.
    const rhi::ShaderSet::Shader vs = sset_entry("hand-vs", rhi::programVertex, std::string("GL45\x03\0\0\0abc", 11));
    const rhi::ShaderSet::Shader fs = sset_entry("hand-fs", rhi::programFragment, std::string(3000, 'q'));
    ASSERT_TRUE(w.add(vs));
    ASSERT_TRUE(w.add(fs));
    core::MessageList messages;
    const char* const files[] = {"tinted.vs.fx", "tinted.fs.fx", "lit.vs.fx", "lit.fs.fx"};
    for (const char* file : files) {
        const u32 kind = std::strstr(file, ".vs.") != nullptr ? rhi::programVertex : rhi::programFragment;
        const fs::path path = sset_shader_dir / file;
        ASSERT_TRUE(w.add_program(kind, file, sset_read_text(path).c_str(), path.c_str(), nullptr, 0, messages))
            << file << "\n"
            << sset_messages(messages);
    }
    const std::string record = sset_record(13, sset_payload(w));
    rhi::ShaderSet set("written");
    io::MemInputStream in(record.data(), u32(record.size()));
    ASSERT_TRUE(set.stream_in(&in));
    EXPECT_EQ(in.position(), in.size());
    u32 count = 0;
    const rhi::ShaderSet::Shader* s = set.shaders(count);
    ASSERT_EQ(count, w.count());
    for (u32 i = 0; i < count; ++i) {
        SCOPED_TRACE(s[i].name);
        rhi::ShaderSet::Shader expected = w.shader(i);
        // Programs come back in the order they were added, so indices 0 and 1 are the hand-made
        // ones and index i from 2 on belongs to files[i - 2].
        expected.name = i == 0 ? "hand-vs" : i == 1 ? "hand-fs" : files[i - 2];
        sset_expect_equal(s[i], expected);
    }
    // Also compared with the original entries, since the loop above measures against the writer's
    // copies and would miss a change made by add() itself.
    sset_expect_equal(s[0], vs);
    sset_expect_equal(s[1], fs);

    // Compiled programs carry the platform's binary and the source's tables.
    const rhi::ShaderSet::Shader* tinted_fs = set.find_in_set(rhi::programFragment, "tinted.fs.fx");
    ASSERT_NE(tinted_fs, nullptr);
    ASSERT_GT(tinted_fs->code_size, 4u);
    EXPECT_EQ(std::memcmp(tinted_fs->code, "GL45", 4), 0);
    ASSERT_EQ(tinted_fs->props.count(), 1u);
    EXPECT_STREQ(tinted_fs->props[0].name.c_str(), "tint");
    EXPECT_EQ(tinted_fs->props[0].scope, 1u);
    ASSERT_EQ(tinted_fs->buffers.count(), 1u);
    // The single property tint fits in one register, so the buffer holds exactly one.
    EXPECT_EQ(tinted_fs->buffers[0].reg_count, 1u);
    EXPECT_EQ(tinted_fs->blend_count, 4u);
    const rhi::ShaderSet::Shader* tinted_vs = set.find_in_set(rhi::programVertex, "tinted.vs.fx");
    ASSERT_NE(tinted_vs, nullptr);
    ASSERT_EQ(tinted_vs->layout.element_count(), 2u);
    EXPECT_EQ(tinted_vs->layout.element_semantic(1), 3u);
    EXPECT_EQ(tinted_vs->layout.element_type(1), 5u);
    EXPECT_EQ(tinted_vs->blend_count, 0u);
}

// Compiles one source twice, with and without a define, and then offers programs and entries that
// must be turned down. The final count of 2 shows that a refused one leaves nothing behind in the
// writer.
TEST_F(ShaderSet, writer_puts_defines_in_front_and_refuses_what_the_record_cannot_hold)
{
    rhi::ShaderSetWriter w;
    core::MessageList messages;
    const char* source = "#if TWO_PROPS\n[shared] property float a;\n#endif\n[shared] property float b;\n"
                         "fragment_in { float4 col : COLOR0; };\n"
                         "fragment_out { float4 color : SV_TARGET; };\n"
                         "fragment_out main(fragment_in i) { fragment_out o; o.color = i.col * b; return o; }\n";
    // Name and value are separate array elements, so one define counts as 2. Passing 1 below cuts
    // the pair in half and is refused.
    const ShortName defines[2] = {"TWO_PROPS", "1"};
    ASSERT_TRUE(w.add_program(rhi::programFragment, "with", source, nullptr, defines, 2, messages))
        << sset_messages(messages);
    // With no define, TWO_PROPS evaluates to 0 in the #if, property a drops out and one property
    // remains.
    ASSERT_TRUE(w.add_program(rhi::programFragment, "without", source, nullptr, nullptr, 0, messages))
        << sset_messages(messages);
    EXPECT_EQ(w.shader(0).props.count(), 2u);
    EXPECT_EQ(w.shader(1).props.count(), 1u);
    EXPECT_FALSE(w.add_program(rhi::programFragment, "odd", source, nullptr, defines, 1, messages));
    EXPECT_FALSE(w.add_program(3, "kind", source, nullptr, nullptr, 0, messages));
    EXPECT_FALSE(w.add_program(rhi::programFragment, "broken", "fragment_out main(", nullptr, nullptr, 0, messages));

    rhi::ShaderSet::Shader s = sset_entry("too-many", rhi::programFragment, "GL45");
    s.blend_count = 5;
    EXPECT_FALSE(w.add(s));
    s = sset_entry("wide-buffer", rhi::programFragment, "GL45");
    // Sizes are stored as 16-bit byte counts: 4096 registers of 16 bytes are 65536, one more than
    // fits, while 4095 would give 65520.
    s.buffers[0].reg_count = 4096;
    EXPECT_FALSE(w.add(s));
    s = sset_entry("wide-prop", rhi::programFragment, "GL45");
    s.props[1].comp = 256; // float4x4 bones[64]: 256 registers do not fit the byte
    EXPECT_FALSE(w.add(s));
    EXPECT_EQ(w.count(), 2u);
}

// Three ways are covered: loading a record without the flag leaves the cache alone, loading one
// with it copies each binary, and an explicit request for a package copies them whatever the flag
// says.
TEST_F(ShaderSet, copies_binaries_into_the_shader_cache_only_when_the_record_asks)
{
    rhi::ShaderSetWriter off;
    off.add(sset_entry("sset-off-vs", rhi::programVertex, "GL45off"));
    rhi::ShaderSetWriter on;
    on.set_update_cache(true);
    on.add(sset_entry("sset-on-vs", rhi::programVertex, "GL45on-vertex"));
    on.add(sset_entry("sset-on-fs", rhi::programFragment, std::string(1234567, 'x')));
    // Later counts are taken relative to this one, so entries already in the cache do not matter.
    const u32 before = rhi::ShaderCache::entry_count();
    ASSERT_TRUE(load("CacheOff", {{"off", sset_payload(off)}}));
    EXPECT_EQ(rhi::ShaderCache::entry_count(), before);
    EXPECT_FALSE(logged('i', "updating"));
    Array<u8> found;
    EXPECT_FALSE(rhi::ShaderCache::find("sset-off-vs", found));

    forget();
    ASSERT_TRUE(load("CacheOn", {{"on", sset_payload(on)}}));
    EXPECT_EQ(rhi::ShaderCache::entry_count(), before + 2);
    EXPECT_TRUE(logged('i', "updating 2 shader-binaries :\n"));
    // Sizes are printed with an apostrophe between groups of three digits: 13 is the length of
    // "GL45on-vertex", and 1234567 becomes 1'234'567.
    EXPECT_EQ(printed(), "      13 \"sset-on-vs\"\n  1'234'567 \"sset-on-fs\"\n");
    ASSERT_TRUE(rhi::ShaderCache::find("sset-on-vs", found));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data()), found.count()), "GL45on-vertex");
    ASSERT_TRUE(rhi::ShaderCache::find("sset-on-fs", found));
    EXPECT_EQ(found.count(), 1234567u);

    // A whole package on request, whatever its records say.
    forget();
    EXPECT_EQ(rhi::ShaderSet::update_cache_from_package("CacheOff"), 1u);
    EXPECT_TRUE(logged('i', "updated 1 shader-binaries\n"));
    ASSERT_TRUE(rhi::ShaderCache::find("sset-off-vs", found));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data()), found.count()), "GL45off");
    // Each binary knows where it came from, for the messages about building it.
    EXPECT_STREQ(rhi::ShaderCache::origin_of(rhi::programVertex, "sset-off-vs"),
                 "package \"CacheOff\", record \"off\"");
    // A binary copied while its record loads names just the record; one copied by the package
    // request above names the package too.
    EXPECT_STREQ(rhi::ShaderCache::origin_of(rhi::programVertex, "sset-on-vs"), "record \"on\"");
    EXPECT_STREQ(rhi::ShaderCache::origin_of(rhi::programVertex, "sset-absent-vs"), "");
}

// Follows two compiled programs from writer to package to cache, then creates a pipeline state
// that refers to them by name alone. The cached bytes are compared with those in the set first, so
// a failure there is told apart from one in the pipeline.
TEST_F(ShaderSet, pipeline_states_take_the_programs_a_set_copied_into_the_cache)
{
    rhi::ShaderSetWriter w;
    w.set_update_cache(true);
    core::MessageList messages;
    const fs::path vs_path = sset_shader_dir / "tinted.vs.fx";
    const fs::path fs_path = sset_shader_dir / "tinted.fs.fx";
    ASSERT_TRUE(w.add_program(rhi::programVertex, "sset-pipe-vs", sset_read_text(vs_path).c_str(), vs_path.c_str(),
                              nullptr, 0, messages))
        << sset_messages(messages);
    ASSERT_TRUE(w.add_program(rhi::programFragment, "sset-pipe-fs", sset_read_text(fs_path).c_str(), fs_path.c_str(),
                              nullptr, 0, messages))
        << sset_messages(messages);
    ASSERT_TRUE(load("Pipe", {{"pipe", sset_payload(w)}}));
    const rhi::ShaderSet::Shader* vs = rhi::ShaderSet::find_shader("sset-pipe-vs");
    ASSERT_NE(vs, nullptr);
    Array<u8> cached;
    ASSERT_TRUE(rhi::ShaderCache::find("sset-pipe-vs", cached));
    ASSERT_EQ(cached.count(), vs->code_size);
    EXPECT_EQ(std::memcmp(cached.data(), vs->code, vs->code_size), 0);

    rhi::PipelineDesc desc;
    // The layout is taken from the loaded set and not built by hand, so the stride of 16 checked
    // at the end also covers the layout's way through the record.
    desc.vertex_layout = vs->layout;
    desc.vertex_program = "sset-pipe-vs";
    desc.fragment_program = "sset-pipe-fs";
    forget();
    const Handle state = rhi::create_pipeline_state(desc);
    EXPECT_NE(state, InvalidHandle);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_EQ(rhi::pipeline_stream_stride(state, 0), 16u);
}

// find_shader takes a name without a kind, so with "shared-name" present in both sets as different
// kinds, the set listed first by the cache decides the result.
TEST_F(ShaderSet, finds_programs_across_sets_in_the_cache_order)
{
    rhi::ShaderSetWriter a;
    a.add(sset_entry("shared-name", rhi::programVertex, "GL45from-a"));
    a.add(sset_entry("only-a", rhi::programFragment, "GL45a"));
    rhi::ShaderSetWriter b;
    b.add(sset_entry("shared-name", rhi::programFragment, "GL45from-b"));
    b.add(sset_entry("only-b", rhi::programVertex, "GL45b"));
    ASSERT_TRUE(load("FindA", {{"set-a", sset_payload(a)}}));
    ASSERT_TRUE(load("FindB", {{"set-b", sset_payload(b)}}));

    Array<rc::Resource*> listed;
    ASSERT_EQ(rc::cache().list_class_resources(ShortName("ShaderSet"), &listed), 2u);
    const auto* first = static_cast<rhi::ShaderSet*>(listed[0]);
    const rhi::ShaderSet::Shader* hit = rhi::ShaderSet::find_shader("shared-name");
    ASSERT_NE(hit, nullptr);
    // Avoids assuming which set is listed first. Were the hit taken from the second set, asking
    // the first for that name and kind would give null, because the two programs differ in kind.
    EXPECT_EQ(hit, first->find_in_set(hit->kind, "shared-name"));
    EXPECT_EQ(rhi::ShaderSet::find_shader("only-b"), set_named("set-b")->find_in_set(1, "only-b"));
    EXPECT_EQ(rhi::ShaderSet::find_shader("only-a"), set_named("set-a")->find_in_set(2, "only-a"));
    EXPECT_EQ(rhi::ShaderSet::find_shader("ONLY-A"), nullptr);
    EXPECT_EQ(rhi::ShaderSet::find_by_name("missing"), InvalidHandle);
}

// Looks for each expected line anywhere in the output, so extra lines are allowed and their order
// is not checked, apart from the sampler check at the end.
TEST_F(ShaderSet, dump_lists_properties_buffers_layout_and_blending)
{
    rhi::ShaderSetWriter w;
    w.add(sset_entry("dump-vs", rhi::programVertex, std::string(1500, 'v')));
    w.add(sset_entry("dump-fs", rhi::programFragment, "GL45"));
    ASSERT_TRUE(load("Dump", {{"dumped", sset_payload(w)}}));
    rhi::ShaderSet* set = set_named("dumped");
    ASSERT_NE(set, nullptr);
    forget();
    set->dump();
    const std::string text = printed();
    const std::string expected[] = {
        "  dumped\n",
        "    shaders (2) :\n",
        "      [00] \"dump-vs\"  code-size = 1'500\n",
        "        properties (2) :\n",
        "          gloss" + std::string(19, ' ') + "buf#0  -  2.w  (shared, Surface) <indirect>\n",
        "          bones" + std::string(19, ' ') + "buf#1  -  0, 64 x float4  (unique, Bones) \n",
        "        buffers (2) :\n",
        "          buf#0  reg.count = 3\n",
        "          buf#1  reg.count = 64\n",
        "        vertex-layout:\n",
        "          stream[0] (vertex)  stride= 16\n",
        "          stream[1] (instance)  stride= 16\n",
        "      [01] \"dump-fs\"  code-size = 4\n",
        "        samplers (2) :\n",
        "          [1] \"normal_map\"\n",
        "        blending :\n",
        "          [0] none (opaque)\n",
        "          [1] dst x InvSrcAlpha  +  src x SrcAlpha\n",
        "          [2] dst x One  -  src x One\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    // Both programs have two samplers, but the dump lists them just for the fragment one. The
    // first sampler heading after [00] must therefore be the same as the first after [01]; one
    // printed for the vertex program would come earlier.
    EXPECT_EQ(text.find("samplers (2) :\n", text.find("[00]")), text.find("samplers (2) :\n", text.find("[01]")));
}

// The long name is shortened on reading and not refused: 40 characters go in and
// "a_property_name_of_forty_ch" comes out. Index 0 is "p", so each name field left at zero reads
// as "p", including the indirection checked at the end.
TEST_F(ShaderSet, a_long_property_name_keeps_its_first_27_characters)
{
    SsetBytes r;
    const std::string name = "a_property_name_of_forty_characters_long";
    std::string text = std::string("p\0\0\0", 4) + name;
    // Room for the terminator, then rounded up to a multiple of four: 40 characters take 44 bytes,
    // which with the 4 of "p" makes 48.
    text.resize(4 + (name.size() + 4) / 4 * 4, '\0');
    r.u32_(u32(text.size()));
    r.u32_(2);
    r.bytes += text;
    r.u32_(0);
    r.u32_(1);
    r.u32_(2);
    r.u32_(0); // kind 2, name "p"
    r.u32_(0); // no code
    r.u32_(0); // no buffers
    r.u32_(1);
    r.u32_(0);
    r.u32_(1); // the long name
    r.u32_(0);
    r.u32_(0);
    r.u32_(0); // scope name "p"
    r.u32_(0);
    for (int i = 0; i < 16; ++i)
        r.u32_(0);
    for (u32 i = 0; i < 8; ++i)
        r.u32_(0); // skipped, script, flags, skipped, editor, slider range, skipped
    r.u32_(0);     // indirection "p"
    // Four empty counts close the program: samplers, streams, elements and blend targets. They
    // have to be there even when nothing follows them.
    r.u32_(0);
    r.u32_(0);
    r.u32_(0);
    r.u32_(0);
    const std::string record = sset_record(13, r.bytes);
    rhi::ShaderSet set("long");
    io::MemInputStream in(record.data(), u32(record.size()));
    ASSERT_TRUE(set.stream_in(&in));
    u32 count = 0;
    const rhi::ShaderSet::Shader* s = set.shaders(count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(s[0].props[0].name.c_str()), name.substr(0, 27));
    EXPECT_STREQ(s[0].props[0].indirection.c_str(), "p");
}

} // namespace
} // namespace tarnel::test
