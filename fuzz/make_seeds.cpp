// Writes the generated seed corpora of the fuzz targets with the project's own writers:
// fuzz_make_seeds <folder> makes <folder>/<target>/<seed> for every target that reads binary
// data (and the large text inputs), among them every input that once found a fault. The small
// text seeds are kept in the tree (fuzz/corpus/<target>/). Exit 0 when every seed was written.
#include "Core/base/CoreObject.h"
#include "Core/base/Date.h"
#include "Core/base/Timespan.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Writer_TC.h"
#include "Core/da/da_Writer_TCB.h"
#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_PackageWriter.h"
#include "Core/script/script_LuaScript.h"
#include "Driver/Input/input_Os.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Driver/RHI-Common/rhi_TextureRecords.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "Engine/Audio/audio_Scene.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_SpineData.h"
#include "Engine/Game/parts/g_EntityPart_Animation.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_FixedConstraint.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Game/parts/g_EntityPart_SegmentBillboard.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_XformAnimation.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_CollisionGeometry.h"
#include "Engine/Physics20/phys_CollisionShape.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Utility/Image/Image32.h"
#include "Engine/Visualization30/Effect/ps_EffectSystem.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/cam_FreeLook.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_SkeletalMeshWriter.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticMeshWriter.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "Platform/sdl/input_SdlGamepads.h"
#include "Quarn/quarn_DynMusicDef.h"
#include "Quarn/quarn_EntityPart_HUDDesc.h"
#include "Quarn/quarn_EntityPart_HealthDesc.h"
#include "Quarn/quarn_EntityPart_LookAtDesc.h"
#include "Quarn/quarn_EntityPart_PlacementDesc.h"
#include "Quarn/quarn_EntityPart_PlayerCtrlDesc.h"
#include "Quarn/quarn_EntityPart_WeaponDesc.h"
#include "fuzz/AnimationSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PartDescFuzz.h"
#include "fuzz/PhysicsSeeds.h"
#include "fuzz/RecordFuzz.h"
#include "fuzz/SpineSeeds.h"
#include "tools/OggEncode.h"

#include <cmath>
#include "Engine/Game/g_WorldSegment.h"
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"
#include "Engine/Game/parts/g_SimulatedMotionDesc.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Logic3D/l3d_TriggerSet.h"
#include "Quarn/quarn_Level.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;
namespace fs = std::filesystem;

namespace {

// Set once by main from the command line before the first seed function runs. put joins its paths
// to it, and image_seeds does the same for the PNG that it writes itself.
fs::path g_out;
// Starts true, is cleared at the first failure and is not raised again, so one failed seed decides
// the exit code while the run goes on to later seeds. Where a writer's result is folded in, the
// call stands left of &&, so it still runs and fills its stream after an earlier failure.
bool g_ok = true;

// Makes the target's folder when it is absent and replaces a seed of the same name. Bytes are
// written by length in binary mode, so zero bytes and line ends stay as they are. A target name is
// a folder name here, and seeds of one target need different names or the later one overwrites the
// earlier.
void put(const char* target, const std::string& name, const std::string& bytes)
{
    const fs::path dir = g_out / target;
    // The error code is not looked at: it picks the overload that does not throw. When the folder
    // could not be made, the file does not open either, and the stream test below reports the
    // seed.
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s/%s\n", target, name.c_str());
        g_ok = false;
    }
}

std::string text_of(const io::MemOutputStream& out)
{
    // Copies by size and not up to a zero, so it serves binary records as well as text. The result
    // no longer depends on the stream.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Little-endian fields, one after the other.
struct Bytes {
    // The bytes built so far. The methods return the object itself, so fields are chained in file
    // order and the finished string is taken from here at the end of the chain.
    std::string data;
    Bytes& u8v(u8 v)
    {
        data.push_back(char(v));
        return *this;
    }
    // Copies the first two bytes of the value as they lie in memory, and u32v does the same with
    // four. The fields are therefore little-endian because the host is; on a big-endian host both
    // would have to swap.
    Bytes& u16v(u16 v) { return raw(&v, 2); }
    Bytes& u32v(u32 v) { return raw(&v, 4); }
    Bytes& raw(const void* p, size_t n)
    {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Appends the letters without the closing zero, which suits magic words such as "TCB3" or
    // "BM". Text that holds a zero inside would end there; raw with a size takes such bytes.
    Bytes& text(const char* s) { return raw(s, std::strlen(s)); }
    Bytes& fill(size_t n, u8 v)
    {
        data.append(n, char(v));
        return *this;
    }
};

// ---- configuration trees

void sample_tree(da::Tree& t)
{
    // The root comes first because the nodes below are hung under root_id. Nodes are passed on by
    // number, so a child needs the number that add_node returned for its parent.
    t.create_root();
    const u32 config = t.add_node(t.root_id(), "config");
    const u32 video = t.add_node(config, "video");
    t.add_attribute(video, "fullscreen")->set_bool(false);
    const u32 window = t.add_node(video, "window");
    t.add_attribute(window, "width")->set_number(800);
    t.add_attribute(window, "height")->set_number(600.5f);
    const u32 app = t.add_node(config, "application");
    // The tree stores the text first and the attribute receives what store_string returns. The
    // title holds double quotes and a line break, so the text writer cannot put it down between
    // plain quotes unchanged.
    t.add_attribute(app, "title")->set_string(t.store_string("Hollow \"Skyline\"\nsecond line"));
    // The escapes are the two UTF-8 bytes of an accented e on both sides of a t. A hex escape runs
    // on while hex digits follow, and t is none, so the text needs no split here; a letter from a
    // to f in that place would be swallowed.
    t.add_attribute(app, "wide")->set_utf16(t.store_utf8_as_utf16("wide \xC3\xA9t\xC3\xA9"));
    t.add_attribute(app, "tint")->set_color(0x80FF2010u);
    // 0.1 has no finite binary form, so a value kept as its bits and one rounded through short
    // decimal text can differ. This attribute covers the first kind, while set_number above covers
    // plain numbers.
    t.add_attribute(app, "exact")->set_binary_float(0.1f);
    t.add_attribute(app, "saved")->set_date(1700000000123456ull);
    t.add_attribute(app, "played")->set_timespan(93784005006ull);
    // No set call follows, so this attribute has a name and no value. The node below it is the
    // matching case for nodes: it has an empty name, no attributes and no children.
    t.add_attribute(app, "unset");
    t.add_node(app, "");
}

// Trees whose text once read back as another tree (trees[0] and the four after it).
constexpr u32 SeedTreeCount = 5;

// The parameter is a reference to an array of exactly SeedTreeCount trees, so an array of another
// length does not compile. A tree added here needs the constant raised with it; config_seeds
// numbers its files by the same index.
void seed_trees(da::Tree (&trees)[SeedTreeCount])
{
    sample_tree(trees[0]);
    trees[1].create_root();
    // A node name that begins with an opening bracket, a character that the text form could take
    // for syntax rather than for part of a name.
    trees[1].add_attribute(trees[1].add_node(trees[1].root_id(), "[list"), "v")->set_number(1);
    trees[2].create_root();
    {
        const u32 b = trees[2].add_node(trees[2].root_id(), "b");
        // An attribute with an empty name but a real value. The next two hold a line feed and a
        // carriage return, separately, since a reader that treats both as a line end would not
        // give back the same strings.
        trees[2].add_attribute(b, "")->set_string(trees[2].store_string("no name"));
        trees[2].add_attribute(b, "lf")->set_string(trees[2].store_string("one\ntwo"));
        trees[2].add_attribute(b, "cr")->set_string(trees[2].store_string("one\rtwo"));
    }
    trees[3].create_root();
    {
        const u32 b = trees[3].add_node(trees[3].root_id(), "b");
        // Names of 62 and 63 characters, one apart, so a limit that lies between them shows up as
        // one attribute surviving and the other not. The text "62" records the length of its own
        // name.
        trees[3].add_attribute(b, std::string(62, 'x').c_str())->set_string(trees[3].store_string("62"));
        trees[3].add_attribute(b, std::string(63, 'y').c_str())->set_date(1700000000000000ull);
    }
    trees[4].create_root();
    // One unit above the date in trees[3], which ends in zeros. A writer that drops the low digits
    // of a date would turn this one into the other.
    trees[4].add_attribute(trees[4].add_node(trees[4].root_id(), "d"), "when")->set_date(1700000000000001ull);
}

void config_seeds()
{
    // Each tree is written in three forms: text, a stored binary and an LZ4 binary. Each form goes
    // to the target of its own reader and, under the same name, to the config target. Tree 0 gives
    // writer-0.tc and two writer-0-<kind>.tcb files, where <kind> is the number of the
    // compression.
    da::Tree trees[SeedTreeCount];
    seed_trees(trees);
    for (u32 n = 0; n < SeedTreeCount; ++n) {
        const da::Tree& t = trees[n];
        io::MemOutputStream text;
        if (da::WriterTC::write(t, &text, nullptr)) {
            put("tc", "writer-" + std::to_string(n) + ".tc", text_of(text));
            put("config", "writer-" + std::to_string(n) + ".tc", text_of(text));
        }
        for (u32 kind : {u32(io::CompressionStored), u32(io::CompressionLz4)}) {
            io::MemOutputStream binary;
            if (da::WriterTCB::write(t, &binary, kind)) {
                const std::string name = "writer-" + std::to_string(n) + "-" + std::to_string(kind) + ".tcb";
                put("tcb", name, text_of(binary));
                put("config", name, text_of(binary));
            }
        }
    }
    // Sixteen packed bytes that claimed to unpack to 200 MB once had that block allocated.
    const std::string overclaimed =
        Bytes().text("TCB3").u32v(io::CompressionLz4).u32v(16).u32v(200u << 20).fill(16, 0x0B).data;
    // Four fields of four bytes and 16 packed bytes make a file of 32 bytes, while the unpacked
    // size it states is 200 << 20 = 209,715,200. A reader has to weigh that number against the
    // data before it allocates.
    put("tcb", "overclaimed-unpacked.tcb", overclaimed);
    put("config", "overclaimed-unpacked.tcb", overclaimed);
    // 24,000 nested elements once overflowed the stack of every walk over the tree.
    std::string deep = "<?xml version=\"1.0\" ?>\n";
    // The elements are opened one inside the other and then closed, with no line break between
    // them. Three and four bytes per element give 24,000 * 7 = 168,000 bytes on one line, so the
    // seed strains line handling as well as nesting depth.
    for (int i = 0; i < 24000; ++i)
        deep += "<e>";
    for (int i = 0; i < 24000; ++i)
        deep += "</e>";
    put("xml", "deep-24000.xml", deep);
    put("config", "deep-24000.xml", deep);
    // Comments and tags across the 2,048th character of a line were once cut by the line reader.
    const std::string cut = "<?xml version=\"1.0\"?>\n<!--" + std::string(2040, ' ') + "--><a v=\"1\"/>\n" +
                            std::string(2044, ' ') + "<element long=\"value\"/>";
    put("xml", "across-line-cut.xml", cut);
}

// ---- archives

void archive_seeds()
{
    // The entries cover LZ4, LZF and plain storage. The 3,000 equal letters pack to very little,
    // so the two packed entries are far smaller than the size they state.
    io::ArchiveWriter w;
    const std::string param(3000, 'p');
    w.add("config/param.tc", param.data(), u32(param.size()), io::CompressionLz4);
    // The sizes are given by hand and leave out the closing zero: "stored!" is 7 bytes and
    // "second" further down is 6.
    w.add("config/a.tc", "stored!", 7, io::CompressionStored);
    w.add("config/sub/b.tc", param.data(), u32(param.size()), io::CompressionLzf);
    // This path differs from config/a.tc in letter case alone and has other content. A lookup that
    // ignores case finds two entries for one name, one that heeds case finds two files.
    w.add("Config/A.tc", "second", 6, io::CompressionStored);
    io::MemOutputStream out;
    if (w.write(&out))
        put("archive", "writer.tarc", text_of(out));
    // An archive without entries is the lower bound of the tables: the reader meets counts of zero
    // and no file data.
    io::ArchiveWriter empty;
    io::MemOutputStream none;
    if (empty.write(&none))
        put("archive", "empty.tarc", text_of(none));
}

// ---- records

std::string texture_payload(u32 w, u32 h, u32 type = rhi::texture2D, u32 levels = 1, bool block = false)
{
    // A cube texture has six faces and its levels are listed face by face: the levels of face 0,
    // then those of face 1 and so on. A 2 x 2 cube with two levels therefore hands the writer 12
    // blocks.
    const u32 faces = type == rhi::textureCube ? 6 : 1;
    std::vector<std::vector<u8>> data;
    std::vector<const void*> pointers;
    std::vector<u32> sizes;
    const u32 format = block ? rhi::fmtDXT1 : rhi::fmtA8R8G8B8;
    for (u32 f = 0; f < faces; ++f)
        for (u32 l = 0; l < levels; ++l) {
            // The size comes from the library's own level formula, so block formats get the right
            // length too. The fill byte tells blocks apart: face 1, level 1 is 0x40 + 8 + 1 =
            // 0x49. The values stay distinct while a texture has at most 8 levels.
            data.emplace_back(size_t(rhi::texture3_level_bytes(format, w, h, l)), u8(0x40 + f * 8 + l));
            sizes.push_back(u32(data.back().size()));
        }
    // The pointers are gathered in the order of the sizes, so that entry n of both lists describes
    // the same level. The source below receives plain pointers into these local vectors, which
    // have to stay unchanged until the payload is written.
    for (const auto& d : data)
        pointers.push_back(d.data());
    const u8 aux[2 * 2 * 12] = {1, 2, 3};
    rhi::Texture3Source src;
    src.type = type;
    src.format = format;
    src.width = w;
    src.height = h;
    src.level_count = levels;
    src.block = block;
    src.levels = pointers.data();
    src.sizes = sizes.data();
    // The textures that are not block-compressed also carry two auxiliary entries from a buffer of
    // 2 * 2 * 12 = 48 bytes, whose first three bytes are 1, 2 and 3 and the rest zero. Block
    // textures state a count of 0, and the pointer is set all the same.
    src.aux_count = block ? 0 : 2;
    src.aux = aux;
    io::MemOutputStream out;
    rhi::write_texture3_payload(src, &out);
    return text_of(out);
}

// A Texture3 of 32767 x 32767 texels without their bytes: it once made a 4.7 GB texture.
std::string huge_texture_payload()
{
    // The fields are put down by hand because write_texture3_payload takes the level data along
    // with the sizes. They add up to 24 bytes, and no texel follows.
    return Bytes()
        .u16v(rhi::texture2D)
        .u8v(0)
        .u8v(0)
        .u32v(rhi::fmtA8R8G8B8)
        .u16v(0x7FFF)
        .u16v(0x7FFF)
        .u32v(1)
        .u32v(0)
        .u32v(0)
        .data;
}

std::string atlas_payload()
{
    // The first page has the name of a texture record in package_seeds, while the second has no
    // record there. A package read from that seed holds an atlas with one page present and one
    // missing.
    const char* pages[] = {"hud.atlas:0", "hud.atlas:1"};
    // Two images share the name "button" with different rectangles, which makes a duplicate key
    // for the reader's lookup. The counts 2 and 3 in the call below belong to these two arrays and
    // have to follow them when a row is added.
    const rhi::AtlasRecordImage images[] = {
        {"button", 0, 0.0f, 0.0f, 0.5f, 0.5f, false},
        {"icon", 1, 0.25f, 0.25f, 1.0f, 1.0f, true},
        {"button", 1, 0.0f, 0.5f, 0.5f, 1.0f, false},
    };
    io::MemOutputStream out;
    rhi::write_texture_atlas3_payload(pages, 2, images, 3, &out);
    return text_of(out);
}

std::string shader_set_payload()
{
    rhi::ShaderSetWriter w;
    rhi::ShaderSet::Shader s;
    s.name = "fuzz-vs";
    s.kind = 1;
    const char code[] = "#version 450\nvoid main() {}\n";
    // sizeof counts the closing zero of the text, so 29 bytes are handed over for 28 characters of
    // source. The size has to come from an array: with a pointer, sizeof would give the pointer's
    // own size.
    s.set_code(code, sizeof(code));
    s.buffers.resize(1);
    s.buffers[0].reg_count = 4;
    w.add(s);
    // The second shader has a name, a kind and a blend count but no code and no buffers, so the
    // set mixes a full entry with a nearly empty one.
    rhi::ShaderSet::Shader f;
    f.name = "fuzz-fs";
    f.kind = 2;
    f.blend_count = 1;
    w.add(f);
    io::MemOutputStream out;
    w.write(&out);
    return text_of(out);
}

// The record targets take a byte of their own in front of the payload (0: the class's version).
void record_seeds()
{
    // Built from a count and a character, since a string made from the literal "\0" would end at
    // the zero and be empty. Without this byte the target would take the first payload byte for
    // the version and read the remainder shifted by one.
    const std::string version = std::string(1, '\0');
    put("texture3", "plain", version + texture_payload(4, 4));
    // Four levels are the full chain of an 8 x 4 texture: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    put("texture3", "mips", version + texture_payload(8, 4, rhi::texture2D, 4));
    put("texture3", "cube", version + texture_payload(2, 2, rhi::textureCube, 2));
    put("texture3", "block", version + texture_payload(8, 8, rhi::texture2D, 1, true));
    put("texture3", "huge-without-pixels", version + huge_texture_payload());
    put("atlas", "pages-and-images", version + atlas_payload());
    put("shaderset", "two-programs", version + shader_set_payload());
}

std::string package_bytes(const rc::PackageWriter& w)
{
    // The writer is taken as const and packed afresh on each call, so one writer can be turned
    // into bytes more than once; package_seeds does so for its main package.
    io::MemOutputStream out;
    w.write(&out);
    return text_of(out);
}

void package_seeds()
{
    rc::PackageWriter all;
    // The payloads stay in named strings because add_record receives a pointer and a size. The
    // page has the full chain of an 8 x 8 texture: sides of 8, 4, 2 and 1.
    const std::string tex = texture_payload(4, 4);
    const std::string page = texture_payload(8, 8, rhi::texture2D, 4);
    const std::string atlas = atlas_payload();
    const std::string set = shader_set_payload();
    // The package has a reference beside its records, to a name that none of the records carries.
    all.add_reference("fuzz-missing");
    all.add_record(rhi::Texture3::ClassName, "stone", u8(rhi::Texture3Version), tex.data(), u32(tex.size()));
    // The records use different packing: LZ4 here, LZF for the atlas and the call's default for
    // the other two. One package thus leads a reader through its unpacking paths as well as its
    // classes.
    all.add_record(rhi::Texture3::ClassName, "hud.atlas:0", u8(rhi::Texture3Version), page.data(), u32(page.size()),
                   io::CompressionLz4);
    all.add_record(rhi::TextureAtlas::ClassName, "hud.atlas", u8(rhi::TextureAtlas3Version), atlas.data(),
                   u32(atlas.size()), io::CompressionLzf);
    all.add_record(rhi::ShaderSet::ClassName, "shaders", u8(rhi::ShaderSet::DataVersion), set.data(), u32(set.size()));
    put("package", "every-class.tp2", package_bytes(all));
    // Cut short: inside the resource table, at half its size, one byte before its end. Each is
    // refused whole, none of its records entered.
    const std::string whole = package_bytes(all);
    // The cut has to fall inside the resource table, so 40 bytes is tied to the package's layout.
    // A change of the header or the table sizes needs a new look at this number.
    put("package", "every-class-cut-in-its-tables.tp2", whole.substr(0, 40));
    put("package", "every-class-cut-at-half.tp2", whole.substr(0, whole.size() / 2));
    put("package", "every-class-cut-by-one-byte.tp2", whole.substr(0, whole.size() - 1));
    // Spoiled with the layout whole, so that the names no longer resolve: the name text's letters
    // flipped in case, and the entries' name indexes reversed.
    const auto word = [](const std::string& b, size_t at) {
        // Copies the four bytes instead of casting the pointer, because the name text may be of a
        // length that leaves later fields unaligned. It does not test the offset, so it suits
        // bytes which the writer above has just made.
        u32 v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    // The walk follows sizes stored in the package. The word at 12 is the length of what lies
    // between the 16-byte header and the names. The names begin with the length of their text and
    // four more bytes, then the text. The entry count follows directly, and entries of 16 bytes
    // start 4 bytes after it.
    const size_t names_at = 16 + word(whole, 12);
    const size_t text_at = names_at + 8, count_at = text_at + word(whole, names_at);
    const u32 count = word(whole, count_at);
    std::string flipped = whole;
    // Bit 0x20 is the difference between the two cases of an ASCII letter: 's' is 0x73 and 'S' is
    // 0x53. The loop stays within the name text and no length changes, so the offsets of the
    // package remain true and the damage is limited to the names.
    for (size_t i = text_at; i < count_at; ++i)
        if ((flipped[i] >= 'a' && flipped[i] <= 'z') || (flipped[i] >= 'A' && flipped[i] <= 'Z'))
            flipped[i] = char(flipped[i] ^ 0x20);
    put("package", "every-class-names-flipped-in-case.tp2", flipped);
    std::string reversed = whole;
    // Swaps from both ends towards the middle: with four entries, 0 trades with 3 and 1 with 2.
    // Bytes 8 to 11 of an entry hold its name index and the other twelve stay in place. With a
    // count of 0, count - 1 wraps to the largest value, and the test of count keeps the body from
    // running.
    for (u32 i = 0, j = count - 1; count > 0 && i < j; ++i, --j)
        for (size_t k = 8; k < 12; ++k)
            std::swap(reversed[count_at + 4 + i * 16 + k], reversed[count_at + 4 + j * 16 + k]);
    put("package", "every-class-name-indexes-reversed.tp2", reversed);

    // Once loaded whole (4.7 GB zeroed) from 96 bytes.
    rc::PackageWriter huge;
    const std::string huge_tex = huge_texture_payload();
    huge.add_record(rhi::Texture3::ClassName, "huge", u8(rhi::Texture3Version), huge_tex.data(), u32(huge_tex.size()));
    put("package", "huge-texture-without-pixels.tp2", package_bytes(huge));

    // The resource table names ShaderSet, the record's header Texture3: it once outlived its
    // package and was destroyed after the texture table at exit.
    rc::PackageWriter mismatch;
    mismatch.add_record(rhi::Texture3::ClassName, "stone", u8(rhi::Texture3Version), tex.data(), u32(tex.size()));
    std::string bytes = package_bytes(mismatch);
    // The package stores classes as hashes of their names, so the table entry is found by
    // searching for the hash. The search string is built with a length of 4 because a hash may
    // contain a zero byte.
    const u32 texture_id = core::hash_string(rhi::Texture3::ClassName);
    const u32 set_id = core::hash_string(rhi::ShaderSet::ClassName);
    const size_t entry = bytes.find(std::string(reinterpret_cast<const char*>(&texture_id), 4));
    if (entry != std::string::npos) {
        // Changes the first place where the id stands, which is the resource table's entry, and
        // leaves the later one in the record's own header. The two ids then disagree while sizes
        // and offsets remain right.
        std::memcpy(bytes.data() + entry, &set_id, 4);
        put("package", "record-of-another-class.tp2", bytes);
    }
}

// ---- images

void image_seeds()
{
    img::Image32 image;
    std::vector<u8> pixels(8 * 4 * 4);
    // 8 * 4 pixels of 4 bytes are 128 bytes. The steps of 7 wrap at 256: byte 36 is 252 and byte
    // 37 is 259 - 256 = 3. The picture is therefore not one flat colour.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = u8(i * 7);
    image.allocate(8, 4, pixels.data());
    // write_png opens the file itself, so put is not used for this seed, and the folder and the
    // error message are handled here. The file is then read back, as the two damaged images are
    // made from its bytes.
    const fs::path png = g_out / "image" / "writer.png";
    std::error_code ec;
    fs::create_directories(png.parent_path(), ec);
    if (!image.write_png(png.string().c_str())) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", png.string().c_str());
        g_ok = false;
    }
    // The written PNG with an image-data chunk that claims 2 GB, and with a header of 8192 x 8192
    // pixels over the same few bytes: the decoder once allocated both before reading any data.
    std::ifstream written(png, std::ios::binary);
    // The extra parentheses round the first iterator matter: without them the line would declare a
    // function named bytes. The default-made second iterator marks the end of the file.
    std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // A PNG has 8 bytes of signature and a header chunk of 4 + 4 + 13 + 4 = 25 bytes, so the next
    // chunk's length is at 33 and its type at 37. The test makes sure that image data comes
    // directly after the header before bytes are replaced at fixed places; otherwise the run
    // fails.
    if (bytes.size() > 41 && bytes.compare(37, 4, "IDAT") == 0) {
        std::string overlong = bytes;
        // PNG numbers are big-endian: 7F FF FF FF is 2,147,483,647, the largest chunk length the
        // format allows. The explicit count of 4 and equal lengths on both sides keep the rest of
        // the file in place.
        overlong.replace(33, 4, "\x7F\xFF\xFF\xFF", 4);
        put("image", "idat-past-the-end.png", overlong);
        std::string oversized = bytes;
        // Width and height are the first two fields of the header chunk, at 16 and 20. 00 00 20 00
        // is 0x2000 = 8192. The replacement is made with a length of 8 since its first byte is
        // already a zero.
        oversized.replace(16, 8, std::string("\0\0\x20\0\0\0\x20\0", 8));
        put("image", "8192-square-of-few-bytes.png", oversized);
    } else {
        std::fprintf(stderr, "fuzz_make_seeds: %s has no image data where expected\n", png.string().c_str());
        g_ok = false;
    }
    // Twenty-three bytes of JPEG whose frame header named 37 MB of pixels, once allocated whole.
    const u8 short_jpeg[] = {0xFF, 0x00, 0x02, 0x00, 0x00, 0xDF, 'E',  'x',  'i',  'f',  0xFF, 0x00,
                             0x01, 0x04, 0x00, 0x24, 0x08, 0x08, 0xFD, 0x40, 0xFF, 0xCF, 0x08};
    put("image", "jpeg-header-only.jpg", Bytes().raw(short_jpeg, sizeof(short_jpeg)).data);
    // Uncompressed and run-length TGA, a 24-bit BMP and a Radiance HDR, field by field.
    Bytes tga;
    // An 18-byte TGA header: no id text, no colour map, type 2 (uncompressed colour), five unused
    // bytes of map data, origin 0/0, 2 x 2 pixels of 32 bits. 2 * 2 * 4 = 16 pixel bytes follow,
    // so a change of size or depth needs the fill changed too.
    tga.u8v(0).u8v(0).u8v(2).fill(5, 0).u16v(0).u16v(0).u16v(2).u16v(2).u8v(32).u8v(0x28).fill(16, 0x7F);
    put("image", "plain.tga", tga.data);
    Bytes rle;
    rle.u8v(0).u8v(0).u8v(10).fill(5, 0).u16v(0).u16v(0).u16v(4).u16v(1).u8v(24).u8v(0x20);
    // Type 10 above stands for run-length colour data. The high bit of 0x83 marks a run and the
    // low seven bits give its length less one, 3 + 1 = 4. The three bytes after it are the one
    // 24-bit pixel repeated, which fills the 4 x 1 picture exactly.
    rle.u8v(0x83).u8v(1).u8v(2).u8v(3);
    put("image", "rle.tga", rle.data);
    Bytes bmp;
    const u32 row = 8; // two 24-bit pixels padded to four bytes
    // The file header takes 14 bytes and the information header 40, so the pixels start at 54, and
    // the stated file size is 54 + 2 * 8 = 70.
    bmp.text("BM").u32v(54 + row * 2).u32v(0).u32v(54);
    // The 40-byte header: its own size, 2 x 2 pixels, one plane, 24 bits, no compression, 16 bytes
    // of pixels, 2835 pixels per metre both ways and no palette.
    bmp.u32v(40).u32v(2).u32v(2).u16v(1).u16v(24).u32v(0).u32v(row * 2).u32v(2835).u32v(2835).u32v(0).u32v(0);
    bmp.fill(row * 2, 0x55);
    put("image", "plain.bmp", bmp.data);
    Bytes hdr;
    // Four pixels of four bytes follow the size line. The format uses run-length rows for widths
    // from 8 upwards, so a picture 2 pixels wide is read as flat data.
    hdr.text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n").fill(16, 0x80);
    put("image", "flat.hdr", hdr.data);
}

// A seed its reader refuses would start the fuzzer from the first refusal only: such a seed
// fails the run.
void check(bool read_back, const char* target, const std::string& name)
{
    // Called with the result of reading a seed back, or of a writer's step. It reports and clears
    // g_ok but leaves a file that put has already written, so a failed run can still be looked
    // into on disk.
    if (!read_back) {
        std::fprintf(stderr, "fuzz_make_seeds: the reader refuses the seed %s/%s\n", target, name.c_str());
        g_ok = false;
    }
}

// ---- animation: channels, a channel set and clips of both layouts

void animation_seeds()
{
    fuzz::AnimationSeeds seeds;
    u32 n = 0;
    // Each channel is written, stored and read by a fresh object. The names are numbers in the
    // order of the list, so putting a new channel in the middle of it renames the seeds behind it.
    for (const ani2::Channel* c : seeds.all) {
        io::MemOutputStream out;
        g_ok = c->write(&out) && g_ok;
        const std::string name = "seed" + std::to_string(n++);
        put("animchannel", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        ani2::Channel back;
        check(back.read(&in), "animchannel", name);
    }

    io::MemOutputStream set_out;
    g_ok = ani2::ChannelSet::write(&set_out, seeds.euler()) && g_ok;
    put("animchannelset", "euler", text_of(set_out));
    io::MemInputStream set_in(set_out.data(), u32(set_out.size()));
    ani2::ChannelSet set;
    check(set.read(&set_in), "animchannelset", "euler");

    // The clip is written once in each of its two layouts, which take different paths through the
    // reader. The object that reads back is not told the layout; it has to find it in the record.
    for (u32 layout : {1u, 2u}) {
        io::MemOutputStream out;
        g_ok = ani2::Clip::write_record(&out, seeds.clip(layout)) && g_ok;
        const std::string name = "layout" + std::to_string(layout);
        put("animclip", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        ani2::Clip back("seed");
        check(back.load(&in), "animclip", name);
    }
}

// ---- sound: buffer records and OGG music of a generated tone

std::vector<i16> tone(u32 frames, u32 channels, u32 rate)
{
    // Samples are interleaved: those of one frame lie side by side, so channel c of frame i is at
    // i * channels + c. Channel 0 is a sine of 440 Hz and channel 1 of 550 Hz, which makes swapped
    // channels noticeable. The peak of 12000 is well inside the 32767 of a 16-bit sample.
    std::vector<i16> samples(size_t(frames) * channels);
    for (u32 i = 0; i < frames; ++i)
        for (u32 c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = i16(12000.0 * std::sin(6.2831853 * (440.0 + 110.0 * c) * i / rate));
    return samples;
}

void audio_seeds()
{
    for (u32 channels : {1u, 2u}) {
        // Mono gets 6144 * 2 = 12,288 frames and stereo 3072 * 2 = 6,144 frames, so both have
        // 12,288 samples or 24,576 bytes. The size passed to the writer is in bytes, hence the
        // count times 2.
        const std::vector<i16> pcm = tone(6144 / channels * 2, channels, 22050);
        io::MemOutputStream payload;
        if (!audio::write_buffer_payload(22050, channels, pcm.data(), u32(pcm.size() * 2), &payload)) {
            std::fprintf(stderr, "fuzz_make_seeds: the AudioBuffer writer refused its seed\n");
            g_ok = false;
            continue;
        }
        // The payload gets the class name and version in front through fuzz::record, so this
        // target reads a whole record and not a version byte followed by a payload.
        put("audiobuffer", channels == 1 ? "mono" : "stereo",
            fuzz::record(audio::BufferClassName, u8(audio::BufferRecordVersion), payload.data(), payload.size()));
    }
    // Buffer sets of one, two and four variants, and scenes with and without records.
    {
        const char* one[] = {"impact_a"};
        const char* two[] = {"engine_a", "engine_b"};
        const char* four[] = {"step_a", "step_b", "step_c", "step_d"};
        // Each row gives a name, its list and the length of that list, and the length has to match
        // the array above. A count of 1 writes the first row alone, and 3 writes the lot.
        const audio::BufferSetEntry entries[] = {{"impact", one, 1}, {"engine", two, 2}, {"step", four, 4}};
        for (u32 count : {1u, 3u}) {
            io::MemOutputStream payload;
            if (!audio::write_buffer_set_payload(entries, count, &payload)) {
                std::fprintf(stderr, "fuzz_make_seeds: the AudioBufferSet writer refused its seed\n");
                g_ok = false;
                continue;
            }
            put("audiobufferset", "set-" + std::to_string(count),
                fuzz::record(audio::AudioBufferSet::ClassName, u8(audio::BufferSetRecordVersion), payload.data(),
                             payload.size()));
        }
        const char* ambient[] = {"wind", "rain"};
        const char* music[] = {"theme"};
        // The scenes have 0, 1 or 2 ambient sounds from the front of the list, and a music track
        // from n = 1 on. At n = 0 both counts are zero while the pointers are still valid, which
        // gives the record without entries.
        for (u32 n : {0u, 1u, 2u}) {
            io::MemOutputStream payload;
            if (!audio::write_scene_payload(ambient, n, music, n > 0 ? 1 : 0, &payload)) {
                std::fprintf(stderr, "fuzz_make_seeds: the AudioScene writer refused its seed\n");
                g_ok = false;
                continue;
            }
            put("audioscene", "scene-" + std::to_string(n),
                fuzz::record(audio::AudioScene::ClassName, u8(audio::SceneRecordVersion), payload.data(),
                             payload.size()));
        }
    }
    for (u32 channels : {2u, 1u}) {
        const u32 rate = 22050;
        // Half a second: 11,025 frames. The encoder gets the frame count and not the sample count,
        // so the same number serves mono and stereo.
        const std::vector<i16> pcm = tone(rate / 2, channels, rate);
        std::vector<u8> ogg;
        if (!tool::encode_ogg(pcm.data(), rate / 2, channels, rate, 0.1f, &ogg)) {
            std::fprintf(stderr, "fuzz_make_seeds: the OGG encoder refused its seed\n");
            g_ok = false;
            continue;
        }
        const std::string bytes(ogg.begin(), ogg.end());
        const std::string name = channels == 1 ? "mono.ogg" : "stereo.ogg";
        put("music", name, bytes);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        audio::OggStream decoder;
        // Music is stereo: the mono file is the seed of the refusal.
        check(decoder.setup(&in, audio::MusicStreamOGG::BufferBytes) == (channels == 2), "music", name);
        // The cut file is made from the stereo one because the mono file is already refused for
        // its channel count, which would hide how the decoder deals with data that ends early.
        if (channels == 2)
            put("music", "cut.ogg", bytes.substr(0, bytes.size() / 2));
    }
}

// ---- pad reports: one raw HID input as the SDL adapter hands it on (buttons in bytes 0-3,
// usages 0x30-0x35 as 16-bit values, then the hat)

void gamepad_seeds()
{
    // One row describes a whole input: the button bits, the value given to the six axes, the hat
    // and the number of reports packed behind one header.
    struct Report {
        const char* name;
        u32 buttons;
        u16 value;
        u8 hat;
        u32 count;
    };
    const Report reports[] = {
        {"rest", 0, 32768, 8, 1}, {"pressed", 0x3FF, 65535, 2, 1}, {"low", 0x81, 0, 7, 1}, {"two", 0x5, 1000, 0, 2}};
    for (const Report& r : reports) {
        // The header's length is taken from the structures, so size follows them. The fields in
        // front of the reports are written by hand: 4 + 4 + 4 + 4 + 8 + 4 + 4 = 32 bytes. Both
        // have to agree, or the stated size would not be the size of the data.
        constexpr u32 hid = u32(offsetof(input::RawInput, hid) + offsetof(input::RawHid, raw_data));
        const u32 size = hid + input::sdl::PadReportSize * r.count;
        Bytes b;
        b.u32v(input::RIM_TYPEHID).u32v(size).u32v(0x1000).u32v(0).fill(8, 0); // the fuzz host's one pad
        b.u32v(input::sdl::PadReportSize).u32v(r.count);
        // A report is 4 bytes of buttons, 6 * 2 of axes and 1 of hat, 17 in all, which
        // PadReportSize has to match. The first report gives the six axes one value; the second
        // adds the axis number, so "two" goes from 1000 six times to 1000, 1001 and on to 1005.
        for (u32 i = 0; i < r.count; ++i) {
            b.u32v(r.buttons);
            for (u32 v = 0; v < 6; ++v)
                b.u16v(u16(r.value + v * i));
            b.u8v(r.hat);
        }
        put("gamepad", r.name, b.data);
    }
}

// ---- script records

void lua_script_seeds()
{
    // The third text has a zero in its middle and is made with its length, 8 + 1 + 4 = 13; without
    // it the string would end after "print(1)".
    const std::string texts[] = {"", "local t = {1, 2, 3}\nreturn #t\n", std::string("print(1)\0tail", 13)};
    const char* names[] = {"empty", "table", "zero"};
    for (u32 i = 0; i < 3; ++i) {
        std::vector<u8> payload;
        write_lua_script_payload(texts[i].data(), u32(texts[i].size()), &payload);
        // The seed starts with the zero that picks the class's version. The same bytes, that zero
        // included, go into versioned_record below, so the read-back takes the way of a fuzzer
        // input and not a shortcut of its own.
        const std::string seed = std::string(1, '\0') + std::string(payload.begin(), payload.end());
        put("luascript", names[i], seed);
        const std::string bytes = fuzz::versioned_record(LuaScript::ClassName, LuaScript::FormatVersion,
                                                         reinterpret_cast<const u8*>(seed.data()), seed.size());
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        LuaScript back("seed");
        // The length is compared as well as the load. A reader that stops at the first zero would
        // load the third script without complaint but report 8 characters in place of 13.
        check(back.load(&in) && back.text_size() == texts[i].size(), "luascript", names[i]);
    }
}

// ---- physics: collision geometry, clip meshes and collision descriptions

void physics_seeds()
{
    // Lives outside the loop because source() is called on it in both passes. The passes differ in
    // the optional block: none with a size of 0, then the 8 letters of "trailing" without their
    // closing zero.
    const fuzz::SquareGeometry square;
    const char block[] = "trailing";
    for (u32 with_block : {0u, 1u}) {
        phys::CollisionGeometrySource g = square.source();
        g.block = with_block ? block : nullptr;
        g.block_size = with_block ? 8 : 0;
        io::MemOutputStream out;
        g_ok = phys::CollisionGeometry::write_record(&out, g) && g_ok;
        const std::string name = with_block ? "square-block" : "square";
        put("collisiongeometry", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        phys::CollisionGeometry back("seed");
        check(back.load(&in), "collisiongeometry", name);
    }

    const fuzz::TaggedClip tagged;
    for (u32 full : {0u, 1u}) {
        // The empty mesh is a default-made source, so the writer and the reader also meet counts
        // of zero. Both passes have to load.
        const phys::ClipMeshSource m = full ? tagged.source() : phys::ClipMeshSource();
        io::MemOutputStream out;
        g_ok = phys::ClipMesh::write_record(&out, m) && g_ok;
        const std::string name = full ? "tagged" : "empty";
        put("clipmesh", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        phys::ClipMesh back("seed");
        check(back.load(&in), "clipmesh", name);
    }

    // Descriptions in text; the names are those the fuzz target registers.
    fuzz::register_collision_desc_names();
    // The names used with set_from_string below have to be registered first. The counts cover no
    // shape, one and several, and the mask is set for three shapes alone, so the other two files
    // show the default mask.
    for (u32 shapes : {0u, 1u, 3u}) {
        phys::CollisionDesc desc;
        desc.set_defaults();
        desc.group.set_from_string("player");
        if (shapes == 3)
            desc.mask.set_from_string("static,enemy");
        desc.shape.set_count(shapes);
        for (u32 i = 0; i < shapes; ++i) {
            // The first shape has type 8 and the ones after it take i + 1, so three shapes have
            // the types 8, 2 and 3. Size and offset grow with the index, which keeps the shapes
            // distinct in the text.
            desc.shape[i].type.set_value(i == 0 ? 8 : i + 1);
            desc.shape[i].extent.x = 1.0f + float(i);
            desc.shape[i].offset.y = 0.25f * float(i);
            desc.shape[i].rotation.z = 45.0f;
        }
        io::MemOutputStream out;
        // The block's name and braces are printed here because print_attributes is asked for the
        // attributes alone. The name has to be the one that load_from_stream looks for, which the
        // check at the end of the pass confirms.
        out.printf("CollisionDesc\n{\n");
        phys::CollisionDesc::print_attributes(&desc, 0, &out);
        out.printf("}\n");
        const std::string name = "shapes-" + std::to_string(shapes);
        put("collisiondesc", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        phys::CollisionDesc back;
        back.set_defaults();
        check(back.load_from_stream(&in) && back.shape.count() == shapes, "collisiondesc", name);
    }
}

// ---- entity configuration files

// Entity prototypes as the game writes them: parts of the framework's classes, variables, tags,
// reloadable types and the pool sizes of the entity system's node.
void entity_seeds()
{
    da::Tree t;
    t.create_root();
    // Stores the string in the tree and sets it as an attribute, for the many text attributes
    // below. It takes the node by number, so the result of add_node can be passed straight in.
    const auto text = [&t](u32 node, const char* name, const char* value) {
        t.add_attribute(node, name)->set_string(t.store_string(value));
    };
    const u32 drone = t.add_node(t.root_id(), "entity");
    text(drone, "type", "drone");
    text(drone, "tags", "enemy,flying");
    text(drone, "spawn_event", "drone.spawned");
    t.add_attribute(drone, "life_duration")->set_number(2.5f);
    const u32 var = t.add_node(drone, "var");
    t.add_attribute(var, "speed")->set_number(12.0f);
    text(var, "name", "drone");
    t.add_attribute(var, "armed")->set_bool(true);
    const u32 debug = t.add_node(drone, "part");
    text(debug, "type", "Debug");
    text(debug, "id", "dbg");
    const u32 brain = t.add_node(drone, "part");
    text(brain, "type", "Behaviour");
    text(brain, "class_id", "{Dummy}");
    // Pool sizes are attributes of one node: a default and one per part type. The one for Debug is
    // negative, so a reader that turns it into an unsigned size without a test would ask for a
    // huge pool.
    const u32 sizes = t.add_node(drone, "part_pool_size");
    t.add_attribute(sizes, "default")->set_number(64.0f);
    t.add_attribute(sizes, "Debug")->set_number(-3.0f);
    // A prototype with a part of type "Gizmo", and a part that has no attributes, thus no type to
    // look up.
    const u32 odd = t.add_node(t.root_id(), "entity");
    text(odd, "type", "odd");
    text(t.add_node(odd, "part"), "type", "Gizmo");
    t.add_node(odd, "part");
    // A second prototype named "drone", so the type is defined twice in one file. Its variables
    // stand in a node called "vars", while the first one uses "var".
    const u32 again = t.add_node(t.root_id(), "entity");
    text(again, "type", "drone");
    const u32 vars = t.add_node(again, "vars");
    t.add_attribute(vars, "speed")->set_number(3.0f);
    const u32 many = t.add_node(t.root_id(), "entity");
    text(many, "type", "many");
    // Twenty-five parts on a single prototype, against one to three on the others, so that a limit
    // on parts per entity can be reached.
    for (int i = 0; i < 25; ++i)
        text(t.add_node(many, "part"), "type", "Debug");
    // The effect and sound parts, with values their checks refuse or cap.
    const u32 fx = t.add_node(t.root_id(), "entity");
    text(fx, "type", "sparkler");
    const u32 vfx_part = t.add_node(fx, "part");
    text(vfx_part, "type", "VisualFX");
    text(vfx_part, "vfx_type", "spark");
    t.add_attribute(vfx_part, "pre_update_duration")->set_number(1e9f);
    t.add_attribute(vfx_part, "fadeout_duration")->set_number(0.5f);
    t.add_attribute(vfx_part, "bound_radius")->set_number(0.0f);
    const u32 ps_part = t.add_node(fx, "part");
    text(ps_part, "type", "ParticleSystem");
    text(ps_part, "ps_class", "effect");
    t.add_attribute(ps_part, "initial_life_time")->set_number(2.5f);
    const u32 sound = t.add_node(fx, "part");
    text(sound, "type", "Sound3D");
    // The list mixes both separators, has a blank after the comma and an empty item between the
    // two semicolons, so splitting it has to deal with trimming and with items of no length.
    text(sound, "rc_name_list", "a, b;;c");
    text(sound, "initial_semantic", "impact");
    t.add_attribute(sound, "auto_play")->set_bool(true);

    io::MemOutputStream tc;
    if (da::WriterTC::write(t, &tc, nullptr))
        put("entity", "writer.tc", text_of(tc));
    io::MemOutputStream tcb;
    if (da::WriterTCB::write(t, &tcb, io::CompressionStored))
        put("entity", "writer.tcb", text_of(tcb));
}

// Effect descriptions: one file per emitter type, each effect with every effector and the debug
// renderer, and a host-space part beside it.
void effect_seeds()
{
    // The emitters, effectors and renderers below are created by name, so the types are registered
    // before the first effect is built.
    vfx::register_types();
    const char* emitters[] = {"Point", "Ray", "Line", "Omni", "Cylinder", "Cone"};
    const char* effectors[] = {"Kinematics",    "Orbit",         "Attract",       "AlphaEnvelope",   "ColorRandom",
                               "ColorEnvelope", "AngleEnvelope", "ScaleEnvelope", "VelocityEnvelope"};
    for (const char* type : emitters) {
        vfx::Effect e;
        e.add_part();
        e.add_part();
        e.part(0)->max_particle_count = 200;
        e.part(1)->host_space = true;
        e.part(1)->sort_mode = 1;
        vfx::Emitter* m = e.add_emitter(0, type);
        vfx::Emitter* shot = e.add_emitter(1, type);
        // A name that finds no emitter gives null. This is reported as a failed seed, and the loop
        // goes on with the next type instead of writing to a missing object.
        if (m == nullptr || shot == nullptr) {
            check(false, "effect", type);
            continue;
        }
        m->rate = 30.0f;
        m->burst_count = 3;
        shot->single_shot = true;
        shot->burst_count = 20;
        // The first eight effectors go to part 0 and the ninth, VelocityEnvelope, to part 1 with a
        // second ColorRandom. The limits 8 and [8] go with the length of the list, so a new
        // effector needs both looked at.
        for (u32 i = 0; i < 8; ++i)
            e.add_effector(0, effectors[i]);
        e.add_effector(1, effectors[8]);
        e.add_effector(1, "ColorRandom");
        e.add_renderer(0, "Debug");
        e.add_renderer(1, "Debug");
        // Besides the debug renderer the two parts get different ones, a billboard and a ribbon,
        // so a single file leads through both descriptions.
        e.add_renderer(0, "Billboard");
        e.add_renderer(1, "Ribbon");
        da::Tree tree;
        tree.create_root();
        vfx::write_effect_description(&tree, tree.root_id(), type, e);
        io::MemOutputStream text;
        check(da::WriterTC::write(tree, &text, nullptr), "effect", type);
        put("effect", std::string(type) + ".effect", text_of(text));
    }
}

// Particle-system sub-class files of the "effect" class: the common keys and an effect uid, as
// text and binary trees.
void particle_system_seeds()
{
    // The second uid is empty, which stands for a system that names no effect. Its files are
    // called "effect-empty", since the bare uid would leave a name that ends in a dash.
    const char* uids[] = {"spark", ""};
    for (const char* uid : uids) {
        da::Tree tree;
        tree.create_root();
        check(ps::EffectSystem::write_settings(&tree, tree.root_id(), uid), "particlesystem", uid);
        const std::string name = std::string("effect-") + (uid[0] != 0 ? uid : "empty");
        io::MemOutputStream tc;
        if (da::WriterTC::write(tree, &tc, nullptr))
            put("particlesystem", name + ".tc", text_of(tc));
        io::MemOutputStream tcb;
        if (da::WriterTCB::write(tree, &tcb, io::CompressionStored))
            put("particlesystem", name + ".tcb", text_of(tcb));
    }
}

// ---- material sets

// The fuzz target's material (no passes, pin LOOK of PLAIN and SHINY) and a set over it.
void material_set_seeds()
{
    // Registered ahead of the definitions and presets, which are filled and written further down.
    rhi::register_enums();
    viz3::MaterialDef def;
    def.set_defaults();
    def.uid = "fuzz_mat";
    def.pass.set_count(0);
    def.pin.set_count(1);
    def.pin[0].uid = "LOOK";
    def.pin[0].def_value = "PLAIN";
    def.pin[0].value.set_count(2);
    def.pin[0].value[0].define = "PLAIN";
    def.pin[0].value[1].define = "SHINY";
    // A copy of the first definition, pin included, that is then renamed and given two passes. The
    // set therefore holds one material without passes and one with them. A later change to def
    // does not reach this copy.
    viz3::MaterialDef other = def;
    other.uid = "fuzz_other";
    other.pass.set_count(2);
    other.pass[0].uid = "main";
    other.pass[0].vprog_src.assign("none.vs");
    other.pass[1].uid = "glow";
    other.pass[1].options.wireframe = true;

    viz3::MaterialPresetDesc p;
    p.set_defaults();
    p.uid = "seed";
    p.material_uid = "fuzz_mat";
    p.base_uid = "seed_base";
    p.signature.pin.set_count(1);
    p.signature.pin[0].uid = "LOOK";
    // The signature picks SHINY where the material's default is PLAIN, so a reader which ignores
    // the signature would end up with another variant.
    p.signature.pin[0].value = "SHINY";
    p.property.set_count(2);
    p.property[0].uid = "Tint";
    p.property[0].value.assign("#FF800040");
    p.property[1].uid = "Gloss";
    p.property[1].value.assign("0.5, 1, 2");
    p.param.set_count(1);
    p.param[0].uid = "k";
    p.param[0].property_uid = "Tint";
    p.param[0].value.assign("1,2,3,4");
    p.texture.set_count(1);
    p.texture[0].sampler_uid = "diffuse";
    p.texture[0].resource_uid.assign("none");
    // Copied from p after p is complete, then renamed and given an empty base, which ends the
    // chain: "seed" builds on "seed_base" and that one on nothing. With p's own base_uid left in,
    // it would name itself as its base.
    viz3::MaterialPresetDesc base = p;
    base.uid = "seed_base";
    base.base_uid = "";

    viz3::MaterialSetWriter w;
    // The calls are joined by &&, so the first refusal stops the others and is reported once.
    // "seed" goes in before the preset it builds on, so the file also covers a base that comes
    // after its user.
    check(w.add_material(def) && w.add_material(other) && w.add_preset(p) && w.add_preset(base), "materialset",
          "writer");
    Array<u8> payload;
    check(w.write(payload), "materialset", "write");
    const std::string seed = std::string(1, '\0') + std::string(payload.data(), payload.data() + payload.count());
    put("materialset", "set", seed);
    // Every name's letters flipped in case: the presets' material, signature and textures no
    // longer resolve, and each preset is refused with its cause.
    std::string flipped = seed;
    // Runs over the whole seed and not over a name table as in package_seeds, so bytes of other
    // fields change as well when their value is that of a letter. The length stays the same and
    // the leading version byte, being zero, is not touched.
    for (char& c : flipped)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            c = char(c ^ 0x20);
    put("materialset", "set-names-flipped-in-case", flipped);
    viz3::MaterialSetWriter empty;
    Array<u8> none;
    check(empty.write(none), "materialset", "empty");
    put("materialset", "empty", std::string(1, '\0') + std::string(none.data(), none.data() + none.count()));
}

// ---- geometry records: a skinned quad with 16- or 32-bit indices or none, with and without
// CPU copies, and a plain position strip

void geometry_seeds()
{
    // Called ahead of the loop because the check at its end reads a viz3::Mesh back, which takes a
    // device; the null one stands in for it.
    fuzz::null_device();
    struct Seed {
        const char* name;
        bool blend;
        u32 index_size; // 0: not indexed
        u32 flags;
    };
    // The rows vary bone indices, index width and CPU copies. An index size of 0 means a mesh
    // without indices and switches several fields below at once.
    const Seed seeds[] = {{"skinned-16", true, 2, viz3::Mesh::keepCpuCopies},
                          {"skinned-32", true, 4, viz3::Mesh::keepCpuCopies},
                          {"gpu-only-16", true, 2, 0},
                          {"positions-unindexed", false, 0, viz3::Mesh::keepCpuCopies}};
    for (const Seed& seed : seeds) {
        viz3::GeometrySource src;
        src.flags = seed.flags;
        src.layout.add_stream(rhi::VertexLayout::VertexData);
        // The position takes 12 bytes, and the bone indices add 4, so a vertex has 12 or 16 bytes.
        // The bytes appended per vertex below must follow this layout in order and size.
        src.layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        if (seed.blend)
            src.layout.add_element(rhi::VertexLayout::BlendIndex, 0, rhi::VertexLayout::Uint8, 4);
        Bytes vertices;
        const f32 pos[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
        for (u32 v = 0; v < 6; ++v) {
            vertices.raw(pos[v], 12);
            if (seed.blend)
                vertices.u8v(u8(v % 2)).u8v(1).u8v(0).u8v(0);
        }
        Bytes indices;
        // Four triangles over a ladder of six vertices. The index bytes are built even for the
        // mesh without indices, but are not handed to the source there.
        const u32 tris[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
        for (u32 i : tris) {
            if (seed.index_size == 4)
                indices.u32v(i);
            else
                indices.u16v(u16(i));
        }
        viz3::Mesh::Element elements[2];
        elements[0].triangle_count = 2;
        elements[0].bones.push_back(0);
        elements[0].bones.push_back(1);
        // With indices, the second element takes the two triangles that start at index 6. Without
        // them, the first element covers vertices 0 to 5 and the second one triangle from vertex
        // 3, so both stay inside the six vertices.
        elements[1].triangle_count = seed.index_size ? 2 : 1;
        elements[1].first_index = seed.index_size ? 6 : 0;
        elements[1].base_vertex = seed.index_size ? 0 : 3;
        elements[1].material_index = 1;
        src.vertex_count = 6;
        // The source gets pointers into vertices, indices and elements, so these have to outlive
        // the write and must not grow after this point. The sizes are in bytes: 72 or 96 for the
        // vertices, 24 or 48 for the indices.
        src.vertex_data = vertices.data.data();
        src.vertex_data_size = u32(vertices.data.size());
        src.index_data = seed.index_size ? indices.data.data() : nullptr;
        src.index_data_size = seed.index_size ? u32(indices.data.size()) : 0;
        // The width stays 2 when there are no indices; the null data and the size of 0 are what
        // mark that case.
        src.index_size = seed.index_size ? seed.index_size : 2;
        src.elements = elements;
        src.element_count = 2;
        io::MemOutputStream out;
        if (!viz3::write_geometry_record(src, &out)) {
            std::fprintf(stderr, "fuzz_make_seeds: the geometry writer refused its seed\n");
            g_ok = false;
            continue;
        }
        put("geometry", seed.name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        viz3::Mesh back;
        check(back.stream_in(in) && back.element_count() == 2, "geometry", seed.name);
    }
}

// ---- free-look tunings: the defaults and a changed one, as the description writes them
void freelook_seeds()
{
    // The first tuning is left as its constructor makes it, and the second changes three values,
    // so comparing the two files shows how a changed field is written.
    cam::FreeLook::Desc tunings[2];
    tunings[1].velocity = 0.05f;
    tunings[1].threshold = 0.02f;
    tunings[1].keyboard_delta = 25.0f;
    for (int i = 0; i < 2; ++i) {
        io::MemOutputStream text;
        da::TypeOf<cam::FreeLook::Desc>::get().write_text(&tunings[i], &text);
        put("freelook", "tuning-" + std::to_string(i) + ".tc", text_of(text));
    }
}

} // namespace

// ---- level logic: world segments, graph sets, marker sets and trigger sets

void level_logic_seeds()
{
    // The read-back is an argument of the call and has therefore already run when the file is
    // written. A refused seed is still stored and then reported, so it can be examined.
    const auto keep = [](const char* target, const char* name, const io::MemOutputStream& out, bool loaded) {
        put(target, name, text_of(out));
        check(loaded, target, name);
    };
    {
        da::Tree t;
        t.create_root();
        const u32 proto = t.add_node(t.root_id(), "entity_prototype");
        t.add_attribute(proto, "type")->set_string(t.store_string("seed.crate"));
        // One variable is a number and the other text, told apart by is_float. The counts set
        // below have to match the arrays, since the source receives bare pointers.
        game::WorldSegmentSource::Var vars[2];
        vars[0].name = "speed";
        vars[0].is_float = true;
        vars[0].value = 2.5f;
        vars[1].name = "kind";
        vars[1].text = "red";
        game::WorldSegmentSource::Spawner sp[2];
        sp[0].type = sp[1].type = "seed.crate";
        sp[0].name = "a";
        sp[1].name = "b";
        // The first spawner has both variables and the second has none. Both use the type whose
        // prototype was put in the tree above, so the segment refers to nothing outside itself.
        sp[0].var_count = 2;
        const game::WorldSegmentSource::Link link{1, 0};
        game::WorldSegmentSource s;
        s.uid = 9;
        s.prototypes = &t;
        s.vars = vars;
        s.var_count = 2;
        s.spawners = sp;
        s.spawner_count = 2;
        s.links = &link;
        s.link_count = 1;
        io::MemOutputStream out;
        // The source points at the local tree, variables, spawners and link, which is why the
        // record is written inside the same block that made them.
        g_ok = game::WorldSegmentData::write_record(&out, s) && g_ok;
        io::MemInputStream in(out.data(), u32(out.size()));
        game::WorldSegmentData back("seed");
        keep("worldsegment", "segment", out, back.load(&in));
    }
    {
        Curve c[2];
        const Vector3 p[3] = {Vector3(0, 0, 0), Vector3(5, 1, 0), Vector3(10, 0, 0)};
        // The straight curve uses the first two of the three points and the Bezier curve all
        // three, so the two curve kinds also differ in their number of points.
        c[0].add_linear(p, 2);
        c[1].add_bezier(p, 3);
        const Curve* list[2] = {&c[0], &c[1]};
        // Two numbers per edge, the nodes it joins: edge 0 is 0, 1 and edge 1 is 1, 0. Node 0
        // lists edge 1 and then edge 0, and node 1 the reverse, which closes the loop. The node
        // lists and the edge table describe the same links and have to be changed together.
        const u32 edges[4] = {0, 1, 1, 0};
        const u32 e0[1] = {0}, e1[1] = {1};
        l3d::GraphSource::Node nodes[2];
        nodes[0] = {e1, 1, e0, 1};
        nodes[1] = {e0, 1, e1, 1};
        l3d::GraphSource g;
        g.name = "path";
        g.id = 3;
        g.curves = list;
        g.curve_count = 2;
        g.edges = edges;
        g.edge_count = 2;
        g.nodes = nodes;
        g.node_count = 2;
        io::MemOutputStream out;
        g_ok = l3d::GraphSet::write_record(&out, &g, 1) && g_ok;
        io::MemInputStream in(out.data(), u32(out.size()));
        l3d::GraphSet back("seed");
        keep("graphset", "loop", out, back.load(&in));
    }
    {
        // A variable has a place for a number and one for text, and its kind tells which counts.
        // The text one has a 0 and "Crate", the boolean a 1 and no text. The second marker has
        // neither group nor variables.
        l3d::MarkerSource::Var v[2] = {{"type", l3d::VarString, 0, "Crate"}, {"on", l3d::VarBool, 1, nullptr}};
        l3d::MarkerSource m[2];
        m[0].name = "Entity";
        m[0].group = "props";
        m[0].vars = v;
        m[0].var_count = 2;
        m[1].name = "locator_begin";
        io::MemOutputStream out;
        g_ok = l3d::MarkerSet::write_record(&out, m, 2) && g_ok;
        io::MemInputStream in(out.data(), u32(out.size()));
        l3d::MarkerSet back("seed");
        keep("markerset", "markers", out, back.load(&in));
    }
    {
        // A tile's markup: its locators, typed, macro-typed, scaled and always-spawn spots, a
        // spot twice, a spot naming two macros of 16 types each, and two no-spawn volumes.
        l3d::MarkerSource::Var typed[2] = {{"type", l3d::VarString, 0, "obstacles"},
                                           {"keep_scale", l3d::VarBool, 1, nullptr}};
        // The key is in capitals here and in small letters elsewhere, and the value names two
        // types in one text, so both the comparison of keys and the splitting of values are
        // covered.
        l3d::MarkerSource::Var plain[1] = {{"TYPE", l3d::VarString, 0, "crate;pylon"}};
        l3d::MarkerSource::Var always[2] = {{"type", l3d::VarString, 0, "beacon"},
                                            {"always_spawn", l3d::VarBool, 1, nullptr}};
        // An "always_spawn" given as the integer 2 instead of a boolean, on a spot that has no
        // type.
        l3d::MarkerSource::Var untyped_always[1] = {{"always_spawn", l3d::VarInt, 2, nullptr}};
        l3d::MarkerSource::Var many[1] = {{"type", l3d::VarString, 0, "many;more;x"}};
        l3d::MarkerSource::Var not_text[1] = {{"type", l3d::VarInt, 7, nullptr}};
        l3d::MarkerSource m[11];
        const char* groups[11] = {"locator_begin", "locator_end", "locator_end_b", "locator_start", "Entity", "Entity",
                                  "Entity",        "Entity",      "Entity",        "nospawn",       "nospawn"};
        // This table, the groups and the counts are read with the same index. Markers 0 to 3 are
        // locators, 4 to 8 entity spots, and 9 and 10 no-spawn volumes. An entry added to one
        // table has to be added to the other two and to the size of 11.
        l3d::MarkerSource::Var* vars[11] = {nullptr, nullptr,        nullptr, nullptr,  typed,  plain,
                                            always,  untyped_always, many,    not_text, nullptr};
        const u32 var_counts[11] = {0, 0, 0, 0, 2, 1, 2, 1, 1, 1, 0};
        for (u32 i = 0; i < 11; ++i) {
            m[i].name = groups[i];
            m[i].group = groups[i];
            m[i].id = i + 1;
            m[i].vars = vars[i];
            m[i].var_count = var_counts[i];
            // The x values repeat -1, 0, 1 while z rises by 2 per marker, so no two share a place
            // until the code below arranges it. Marker 4 is at x = 0, z = 8 with an extent of 0.5,
            // and marker 7 has 1.25.
            m[i].position[0] = f32(i % 3) - 1.0f;
            m[i].position[2] = f32(i) * 2.0f;
            m[i].extent[0] = m[i].extent[1] = m[i].extent[2] = 0.5f + 0.25f * f32(i % 4);
        }
        // Both end locators are set to z = 20, and the second is moved to x = 3, so a tile has two
        // ends side by side.
        m[1].position[2] = 20.0f;
        m[2].position[2] = 20.0f;
        m[2].position[0] = 3.0f;
        // Takes away the variable that the table gave this volume, so both no-spawn volumes are
        // without any. Pointer and count are cleared together.
        m[9].vars = nullptr;
        m[9].var_count = 0;
        // m[8] repeats m[4]'s place with a "type" that is no text: the duplicate.
        m[8].vars = not_text;
        m[8].var_count = 1;
        // Marker 4's place is copied and not written out again, so the two spots stay equal when
        // the formula above changes.
        m[8].position[0] = m[4].position[0];
        m[8].position[1] = m[4].position[1];
        m[8].position[2] = m[4].position[2];
        io::MemOutputStream out;
        g_ok = l3d::MarkerSet::write_record(&out, m, 11) && g_ok;
        io::MemInputStream in(out.data(), u32(out.size()));
        l3d::MarkerSet back("seed");
        keep("quarn_markup", "tile", out, back.load(&in));
        // The spots alone, m[8] moved and naming the two macros of 16 types.
        io::MemOutputStream spots;
        // The markers are used again after the first record has been written. Marker 8 gets its
        // list of macros back and z = 30, so it no longer lies on marker 4. Starting at m + 4 with
        // 7 entries leaves out the four locators.
        m[8].vars = many;
        m[8].position[2] = 30.0f;
        g_ok = l3d::MarkerSet::write_record(&spots, m + 4, 7) && g_ok;
        io::MemInputStream spots_in(spots.data(), u32(spots.size()));
        l3d::MarkerSet spots_back("seed");
        keep("quarn_markup", "spots", spots, spots_back.load(&spots_in));
    }
    {
        // The trigger has a text and an integer variable, an action with a text on entering, and
        // nothing set for leaving.
        l3d::TriggerSource::Var v[2] = {{"label", l3d::VarString, 0, "door"}, {"n", l3d::VarInt, 4, nullptr}};
        l3d::TriggerSource t;
        t.name = "gate";
        t.shape = 1;
        t.enter_action = 1;
        t.enter_text = "opened";
        t.flags = 3;
        t.vars = v;
        t.var_count = 2;
        io::MemOutputStream out;
        g_ok = l3d::TriggerSet::write_record(&out, &t, 1) && g_ok;
        io::MemInputStream in(out.data(), u32(out.size()));
        l3d::TriggerSet back("seed");
        keep("triggerset", "gate", out, back.load(&in));
    }
}

// The pass-less material the mesh targets resolve their presets against.
void seed_passless_def(viz3::MaterialDef& def)
{
    // static_seeds and skeletal_seeds both build their presets on this definition and repeat its
    // uid in material_uid. A change of the uid has to be made in the three places.
    def.set_defaults();
    def.uid = "fuzz_static_mat";
    def.pass.set_count(0);
    def.pin.set_count(0);
}

// ---- static records: a two-element quad strip with two presets of a pass-less material, and
// scenes of placed meshes (with and without placements)
void static_seeds()
{
    fuzz::null_device();
    rhi::register_enums();
    viz3::MaterialDef def;
    seed_passless_def(def);
    viz3::MaterialPresetDesc p;
    p.set_defaults();
    p.uid = "static_seed";
    p.material_uid = "fuzz_static_mat";
    p.property.set_count(1);
    p.property[0].uid = "Tint";
    p.property[0].value.assign("#FF8000");
    const f32 pos[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
    // Twelve indices make four triangles, and each of the two elements takes two of them: the
    // second starts at index 6. Its material_index of 1 needs a second preset in the mesh.
    const u16 tris[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    viz3::Mesh::Element elements[2];
    elements[0].triangle_count = 2;
    elements[1].triangle_count = 2;
    elements[1].first_index = 6;
    elements[1].material_index = 1;
    viz3::GeometrySource g;
    g.flags = viz3::Mesh::keepCpuCopies;
    g.layout.add_stream(rhi::VertexLayout::VertexData);
    g.layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
    g.vertex_count = 6;
    g.vertex_data = pos;
    g.vertex_data_size = sizeof(pos);
    g.index_data = tris;
    g.index_data_size = sizeof(tris);
    g.index_size = 2;
    g.elements = elements;
    g.element_count = 2;
    viz3::StaticMeshWriter mw;
    mw.set_geometry(g);
    // The same preset is added twice, which gives the two entries that the elements' material
    // indexes 0 and 1 need. The read-back below expects a count of 2, so equal presets may not be
    // merged.
    check(mw.add_preset(p, def) && mw.add_preset(p, def), "staticmesh", "presets");
    // The box spans the strip's corners from 0, 0, 0 to 1, 2, 0. The sphere sits at its centre,
    // and the distance to a corner is about 1.12, so a radius of 1.2 takes the strip in.
    mw.set_bounds(core::Sphere(0.5f, 1, 0, 1.2f), AABB(0, 0, 0, 1, 2, 0));
    Array<u8> payload;
    check(mw.write(payload), "staticmesh", "write");
    // The seed is the bare payload behind a version byte of zero. The read-back below uses
    // write_record instead, because stream_in expects the complete record.
    put("staticmesh", "strip", std::string(1, '\0') + std::string(payload.data(), payload.data() + payload.count()));
    {
        // The reader resolves the presets against the material table, as the fuzz target's does.
        viz3::Material* m = viz3::Material::create();
        // The material has to be filled and added to the table before stream_in runs below, or the
        // presets would find no material with their uid. It stays there after this block.
        m->definition() = def;
        viz3::Material::add(m);
        Array<u8> record;
        check(mw.write_record(record), "staticmesh", "record");
        io::MemInputStream in(record.data(), record.count());
        viz3::StaticMesh back("seed");
        check(back.stream_in(&in) && back.preset_count() == 2 && back.mesh().element_count() == 2, "staticmesh",
              "strip");
    }

    viz3::StaticSceneWriter sw;
    sw.set_scene_user_value(0.5f);
    // Three placements of two mesh names: "strip" comes first and last with "other" between. The
    // reader should report 3 placed meshes, so repeated names may not collapse into one. The
    // second matrix has a rotation and a scale that differs per axis.
    check(sw.add_mesh("strip", Matrix4::make_translation(1, 2, 3)) &&
              sw.add_mesh("other", Matrix4::multiplied(Matrix4::rotation_y(0.7f), Matrix4::scaling(1, 2, 3))) &&
              sw.add_mesh("strip", Matrix4()),
          "staticscene", "meshes");
    Array<u8> scene;
    check(sw.write(scene), "staticscene", "write");
    put("staticscene", "three", std::string(1, '\0') + std::string(scene.data(), scene.data() + scene.count()));
    {
        Array<u8> record;
        check(sw.write_record(record), "staticscene", "record");
        io::MemInputStream in(record.data(), record.count());
        viz3::StaticScene back("seed");
        check(back.stream_in(&in) && back.placed_count() == 3, "staticscene", "three");
    }
    // A writer that nothing was added to gives the scene without placements, where the reader
    // meets counts of zero.
    viz3::StaticSceneWriter none;
    Array<u8> empty;
    check(none.write(empty), "staticscene", "empty");
    put("staticscene", "empty", std::string(1, '\0') + std::string(empty.data(), empty.data() + empty.count()));
}

// ---- skeletal records: the bent tube rig (parent-first) with sockets on a bone and on none, the
// same chain listed tip first, and the rig's skinned tube with two presets of the pass-less material
void skeletal_seeds()
{
    viz3::MeshSkeletonWriter rig;
    viz3::make_bent_tube_skeleton(rig);
    // The name "grip" is used for two sockets on different bones, which makes a lookup by name
    // ambiguous. Bone 2 is the last one of the rig, and -2 is the case without a bone.
    check(rig.add_socket("grip", 2, Vector3(0, 0.5f, 0), Vector3(0.3f, 0, 0)) &&
              rig.add_socket("grip", 1, Vector3(), Vector3()) &&
              rig.add_socket("ground", -2, Vector3(0, -1, 0), Vector3()),
          "meshskeleton", "sockets");
    viz3::MeshSkeletonWriter reversed;
    const Matrix4 step = Matrix4::multiplied(Matrix4::make_translation(0, 1, 0), Matrix4::rotation_z(0.4f));
    // Parents are given by position: tip hangs on 1, mid on 2 and base has -1 for none. A child
    // thus names a parent that is added after it, so a reader cannot build the bones in one pass
    // from front to back. The alias "root" points at position 2, the base.
    reversed.add_bone("tip", 1, step, "right", 1);
    reversed.add_bone("mid", 2, step, "left", 0);
    reversed.add_bone("base", -1, Matrix4());
    reversed.add_alias("root", 2);
    const std::pair<const char*, viz3::MeshSkeletonWriter*> skeletons[2] = {{"rig", &rig}, {"reversed", &reversed}};
    for (const auto& [name, writer] : skeletons) {
        // Both forms come from the same writer: the payload becomes the seed, and the full record
        // is read back. Both skeletons have three bones, which is what the check compares.
        Array<u8> payload, record;
        check(writer->write(payload) && writer->write_record(record), "meshskeleton", name);
        put("meshskeleton", name, std::string(1, '\0') + std::string(payload.data(), payload.data() + payload.count()));
        io::MemInputStream in(record.data(), record.count());
        viz3::MeshSkeleton back("seed");
        check(back.stream_in(&in) && back.bone_count() == 3, "meshskeleton", name);
    }

    viz3::MaterialDef def;
    seed_passless_def(def);
    viz3::MaterialPresetDesc p;
    p.set_defaults();
    p.uid = "skin_seed";
    p.material_uid = "fuzz_static_mat";
    viz3::SkinnedTube tube;
    // The tube is skinned to the rig, so the rig's bones have to be in place by now. The tube
    // object has to stay alive while the mesh writer uses its source.
    check(viz3::make_bent_tube_mesh(rig, tube), "skeletalmesh", "tube");
    tube.cpu_copies = true;
    viz3::SkeletalMeshWriter mw;
    const i32 part = mw.add_part("body", tube.source(), "hull");
    // The part has to be number 0, since the calls that follow address it by that number. The
    // order matters: each skin is added and then its preset. The first refusal ends the chain and
    // is reported once.
    check(part == 0 && mw.add_skin(0, "default") && mw.add_preset(0, p, def) && mw.add_skin(0, "spare") &&
              mw.add_preset(0, p, def) && mw.set_skeleton("rig"),
          "skeletalmesh", "parts");
    mw.set_bounds(tube.sphere(), tube.box);
    Array<u8> payload, record;
    check(mw.write(payload) && mw.write_record(record), "skeletalmesh", "write");
    put("skeletalmesh", "tube", std::string(1, '\0') + std::string(payload.data(), payload.data() + payload.count()));
    io::MemInputStream in(record.data(), record.count());
    viz3::SkeletalMesh back("seed");
    check(back.stream_in(&in) && back.part_count() == 1, "skeletalmesh", "tube");
}

// ---- physical part descriptions

// RigidBody descriptions (static, dynamic with shapes, kinematic scaled) each followed by a
// FixedConstraint description, all through the descriptions' text writer.
void physical_part_seeds()
{
    // The body types are set by name below, so their names are registered first.
    phys::RigidBody::register_types();
    const char* const types[] = {"bodyStatic", "bodyDynamic", "bodyKinematic"};
    for (u32 k = 0; k < 3; ++k) {
        // The description is built inside an aligned buffer on the stack. Nothing is freed for it,
        // but no destructor runs by itself either: the calls at the end of the pass are part of
        // its lifetime, and a return or continue added in between would skip them.
        alignas(game::RigidBodyPart::Desc) unsigned char body_at[sizeof(game::RigidBodyPart::Desc)] = {};
        auto* body = new (body_at) game::RigidBodyPart::Desc();
        body->set_defaults();
        body->body.type.set_by_name(types[k]);
        body->body.mass = 1.0f + float(k);
        body->body.angular_factor.y = 0.0f;
        body->inherit_entity_scale = k == 2;
        // The number of shapes is the loop index: none for the static body, one of type 8 for the
        // dynamic one, and types 8 and 1 for the kinematic one, the second set 1 higher than the
        // first.
        body->collision.shape.set_count(k);
        for (u32 i = 0; i < k; ++i) {
            body->collision.shape[i].type.set_value(i == 0 ? 8 : 1);
            body->collision.shape[i].offset.y = float(i);
        }
        alignas(game::FixedConstraintPart::Desc) unsigned char joint_at[sizeof(game::FixedConstraintPart::Desc)] = {};
        auto* joint = new (joint_at) game::FixedConstraintPart::Desc();
        joint->set_defaults();
        joint->part1 = ShortName("a");
        // Both ends of the joint have a name in the dynamic case alone. In the other two the
        // second is empty, so the reader also meets a joint with one named part.
        joint->part2 = ShortName(k == 1 ? "b" : "");
        io::MemOutputStream out;
        // Both blocks go into one stream, the body first. && keeps the joint from being written
        // after a refused body, and the check then reports the pair as one seed.
        const bool written = da::TypeOf<game::RigidBodyPart::Desc>::get().write_text(body, &out) &&
                             da::TypeOf<game::FixedConstraintPart::Desc>::get().write_text(joint, &out);
        const std::string name = types[k];
        check(written, "physicalpartdesc", name);
        put("physicalpartdesc", name, text_of(out));
        // Destroyed in the reverse order of construction, as the compiler would do for plain
        // locals.
        joint->~Desc();
        body->~Desc();
    }
}

// The 2D skeletal model: its atlas, its skeleton and SpineModel records of it (the first byte of a
// record seed picks the record's version), and skeleton data in the refused binary form alone and
// in a record.
// ---- keyframed-motion descriptions

// A default description and one with a small node tree and time points, written as text.
void keyframed_motion_seeds()
{
    game::KeyframedMotionDesc::register_enums();
    // With 0 nodes the time points are 0 as well, which leaves the plain default description. With
    // 3 nodes there are 2 time points.
    for (u32 nodes : {0u, 3u}) {
        game::KeyframedMotionDesc d;
        d.reset();
        d.uid = ShortName("seed");
        d.node.set_count(nodes);
        for (u32 i = 0; i < nodes; ++i) {
            d.node[i].index = i32(i);
            // The first node has no parent and the others hang on node 0, which gives a root with
            // two children. A parent has a lower index than its children here.
            d.node[i].parent_i = i == 0 ? -1 : 0;
            d.node[i].rc_name = "clip";
        }
        d.time_point.set_count(nodes ? 2 : 0);
        io::MemOutputStream out;
        da::TypeOf<game::KeyframedMotionDesc>::get().write_text(&d, &out);
        const std::string name = "nodes-" + std::to_string(nodes);
        put("keyframedmotion", name, text_of(out));
        io::MemInputStream in(out.data(), u32(out.size()));
        game::KeyframedMotionDesc back;
        // The reading object starts from reset values too, so fields that the text does not set
        // have known contents. The node count is then compared with the one written.
        back.reset();
        check(back.load_from_stream(&in) && back.node.count() == nodes, "keyframedmotion", name);
    }
}

// ---- simulated-motion descriptions

// A default description and a three-body chain with one constraint of each kind, written as text.
void simulated_motion_seeds()
{
    // These three calls come before the first description is made: it holds bodies, collision
    // shapes and motion blends whose types are registered here.
    phys::RigidBody::register_types();
    game::KeyframedMotionPartClass::instance().set_pool_size(1); // registers "game.MotionBlend"
    game::SimulatedMotionDesc::register_types();
    for (u32 bodies : {0u, 3u}) {
        alignas(game::SimulatedMotionDesc) unsigned char at[sizeof(game::SimulatedMotionDesc)] = {};
        auto* d = new (at) game::SimulatedMotionDesc();
        d->set_defaults();
        d->target = ShortName("mesh");
        d->body.set_count(bodies);
        const char* const ids[3] = {"root", "mid", "tip"};
        // A body and its joint have the same name, taken from ids, so the constraints below can
        // refer to bodies by these texts. The table has three names and bodies may not go beyond
        // that.
        for (u32 i = 0; i < bodies; ++i) {
            d->body[i].id = ShortName(ids[i]);
            d->body[i].joint_uid = ShortName(ids[i]);
            d->body[i].local_xform.offset.y = 0.5f;
            d->body[i].collision.shape.set_count(1);
        }
        // The constraints name bodies, so they are added when there are some. The hinge joins root
        // and mid, the point constraint mid and tip, and the twist constraint root and tip, which
        // closes the chain into a ring.
        if (bodies > 0) {
            d->hinge_constraint.set_count(1);
            d->hinge_constraint[0].body1_id = ShortName("root");
            d->hinge_constraint[0].body2_id = ShortName("mid");
            d->point_constraint.set_count(1);
            d->point_constraint[0].body1_id = ShortName("mid");
            d->point_constraint[0].body2_id = ShortName("tip");
            d->twist_constraint.set_count(1);
            d->twist_constraint[0].body1_id = ShortName("root");
            d->twist_constraint[0].body2_id = ShortName("tip");
        }
        io::MemOutputStream out;
        const bool written = da::TypeOf<game::SimulatedMotionDesc>::get().write_text(d, &out);
        const std::string name = "bodies-" + std::to_string(bodies);
        check(written, "simulatedmotion", name);
        put("simulatedmotion", name, text_of(out));
        d->~SimulatedMotionDesc();
    }
}

void spine_seeds()
{
    const std::string atlas = fuzz::SpineSeedAtlas;
    const std::string skeleton = fuzz::SpineSeedSkeleton;
    put("spineatlas", "seed.atlas", atlas);
    put("spinejson", "seed.json", skeleton);
    // The length of 3 is given because the second byte is a zero, at which a string made from the
    // bare literal would end.
    put("spinejson", "binary-form.skel", std::string("\x02\x00\x01", 3));
    // Builds a record around the given skeleton text with the atlas captured from outside. The
    // source gets pointers into both strings, so the payload is written before the lambda returns.
    // The result starts with a zero byte, which picks the record's version.
    auto record = [&](const std::string& json) {
        const char* names[2] = {"seed", "spare"};
        game::SpineDataSource src;
        src.names = names;
        src.name_count = 2;
        src.tag_index = 1;
        src.atlas = atlas.data();
        src.atlas_size = u32(atlas.size());
        src.skeleton = json.data();
        src.skeleton_size = u32(json.size());
        src.value = 0.5f;
        io::MemOutputStream out;
        game::SpineData::write_payload(&out, src);
        return std::string(1, '\0') + std::string(reinterpret_cast<const char*>(out.data()), out.size());
    };
    put("spinemodel", "model", record(skeleton));
    // The same three bytes as in the file above, now inside an otherwise good record, so the
    // refusal has to come from the skeleton reader and not from the record's own checks.
    put("spinemodel", "binary-form", record(std::string("\x02\x00\x01", 3)));
}

// Collider descriptions (solid, phantom with events and actions) and Projectile descriptions
// (ray, homing with tags, a curve of four points), through the descriptions' text writer.
void contact_part_seeds()
{
    // The tag set has to exist before a tag is added to it, and "target" has to be a known tag
    // before set_from_string uses it for the homing projectile.
    game::EnsureEntityTagSet();
    game::RegisterEntityTag("target");
    for (u32 k = 0; k < 2; ++k) {
        alignas(game::ColliderPart::Desc) unsigned char collider_at[sizeof(game::ColliderPart::Desc)] = {};
        auto* collider = new (collider_at) game::ColliderPart::Desc();
        collider->set_defaults();
        // The first pass leaves both descriptions at their defaults but for the projectile's
        // contact event. The second sets events and actions, and two shapes of types 8 and 1.
        if (k == 1) {
            collider->enter_event = ShortName("gate.enter");
            collider->leave_behaviour.target_other_entity = true;
            collider->leave_behaviour.action = ShortName("leave");
            collider->collision.shape.set_count(2);
            collider->collision.shape[0].type.set_value(8);
            collider->collision.shape[1].type.set_value(1);
        }
        alignas(game::ProjectilePart::Desc) unsigned char shot_at[sizeof(game::ProjectilePart::Desc)] = {};
        auto* shot = new (shot_at) game::ProjectilePart::Desc();
        shot->set_defaults();
        shot->contact_event = ShortName("shot.hit");
        if (k == 1) {
            shot->targeting.enabled = true;
            shot->targeting.entity_tags.set_from_string("target");
            // Four points with times 0 to 3 and energies 1, 0.75, 0.5 and 0.25. The times rise and
            // the energies fall in equal steps, so a swapped or lost point is easy to see in the
            // text.
            shot->decay.point.set_count(4);
            for (u32 i = 0; i < 4; ++i) {
                shot->decay.point[i].time = f32(i);
                shot->decay.point[i].energy = 1.0f - 0.25f * f32(i);
            }
        }
        io::MemOutputStream out;
        const bool written = da::TypeOf<game::ColliderPart::Desc>::get().write_text(collider, &out) &&
                             da::TypeOf<game::ProjectilePart::Desc>::get().write_text(shot, &out);
        const std::string name = k == 0 ? "defaults" : "busy";
        check(written, "contactpartdesc", name);
        put("contactpartdesc", name, text_of(out));
        // The projectile was made last and goes first. Both calls have to stay behind the writing,
        // which reads the two objects.
        shot->~Desc();
        collider->~Desc();
    }
}

// ---- BreakableMesh part descriptions

// A default description and one with a target, filter groups and body settings, as text.
void breakable_mesh_seeds()
{
    // The registry is shared by the whole run, and physics_seeds has already registered collision
    // names through its own helper, so the set is made here only when it is not there yet. The tag
    // follows, since it needs its set.
    if (!da::TagSet::is_registered("CollisionGroup"))
        da::TagSet::register_type("CollisionGroup");
    da::TagSet::register_tag("CollisionGroup", "debris");
    for (u32 k = 0; k < 2; ++k) {
        alignas(game::BreakableMeshPart::Desc) unsigned char at[sizeof(game::BreakableMeshPart::Desc)] = {};
        auto* d = new (at) game::BreakableMeshPart::Desc();
        d->set_defaults();
        // The second pass names one tag as both group and mask, so the body belongs to the group
        // it collides with.
        if (k == 1) {
            d->target = ShortName("mesh");
            d->body.group.set_from_string("debris");
            d->body.mask.set_from_string("debris");
            d->body.gravity = 4.5f;
            d->body.friction = 0.8f;
        }
        io::MemOutputStream out;
        const bool written = da::TypeOf<game::BreakableMeshPart::Desc>::get().write_text(d, &out);
        const std::string name = k == 0 ? "defaults" : "debris";
        check(written, "breakablemeshdesc", name);
        put("breakablemeshdesc", name, text_of(out));
        d->~Desc();
    }
}

// ---- billboard part descriptions

// A Billboard description (default, then one with a preset, props and animation) followed by a
// SegmentBillboard description (default, then one bound to two sockets), through the text writer.
void billboard_part_seeds()
{
    // The blend modes are set by name below, so the enumerations have to be registered before the
    // first description is filled.
    viz3::register_shading_enums();
    for (u32 k = 0; k < 2; ++k) {
        alignas(game::BillboardPart::Desc) unsigned char bb_at[sizeof(game::BillboardPart::Desc)] = {};
        auto* bb = new (bb_at) game::BillboardPart::Desc();
        bb->set_defaults();
        alignas(game::SegmentBillboardPart::Desc) unsigned char sb_at[sizeof(game::SegmentBillboardPart::Desc)] = {};
        auto* sb = new (sb_at) game::SegmentBillboardPart::Desc();
        sb->set_defaults();
        if (k == 1) {
            // The image name ends in a star, which sets it apart from the plain names used for the
            // material.
            bb->image = ShortName("fx.spark*");
            bb->blending.set_by_name("Additive");
            bb->color = 0x80FF8040u;
            bb->material.material_uid = ShortName("fx");
            bb->material.preset_uid = ShortName("glow");
            bb->material.prop.set_count(2);
            bb->material.prop[0].uid = ShortName("Tint");
            // Property values are texts and not numbers. The first holds four parts divided by
            // blanks, where the material seeds use commas, and the second a single number.
            bb->material.prop[0].value.assign("1 0.5 0 1");
            bb->material.prop[1].uid = ShortName("Gloss");
            bb->material.prop[1].value.assign("0.25");
            bb->animation.play_once = true;
            bb->animation.frame_rate = 10.0f;
            // Two socket names in one text, divided by a comma, so the reader has to split it to
            // find both ends of the segment.
            sb->attach.locator.assign("grip_l,grip_r");
            sb->blending.set_by_name("Alpha");
            sb->size.length = 3.0f;
        }
        io::MemOutputStream out;
        const bool written = da::TypeOf<game::BillboardPart::Desc>::get().write_text(bb, &out) &&
                             da::TypeOf<game::SegmentBillboardPart::Desc>::get().write_text(sb, &out);
        const std::string name = k == 0 ? "defaults" : "animated";
        // Both blocks read back over fresh defaults.
        alignas(game::BillboardPart::Desc) unsigned char back_at[sizeof(game::BillboardPart::Desc)] = {};
        auto* back = new (back_at) game::BillboardPart::Desc();
        back->set_defaults();
        io::MemInputStream in(out.data(), u32(out.size()));
        // The property count tells a real read from one that merely left the defaults alone: 0 in
        // the first pass and 2 in the second. The result is kept in a variable, so back can be
        // destroyed before it is reported.
        const bool read = written && back->load_from_stream(&in) && back->material.prop.count() == (k == 1 ? 2u : 0u);
        back->~Desc();
        check(read, "billboardpartdesc", name);
        put("billboardpartdesc", name, text_of(out));
        sb->~Desc();
        bb->~Desc();
    }
}

// ---- animation part descriptions

// An XformAnimation, an Animation and a SkeletalTracker description (defaults, then set ones with
// targets and an axis), through the text writer; each reads back.
void animation_part_seeds()
{
    // The axis of the tracker is set by name further down, which needs the names registered first.
    core::Core::register_enums();
    for (u32 k = 0; k < 2; ++k) {
        alignas(game::XformAnimationPart::Desc) unsigned char xa_at[sizeof(game::XformAnimationPart::Desc)] = {};
        auto* xa = new (xa_at) game::XformAnimationPart::Desc();
        xa->set_defaults();
        alignas(game::AnimationPart::Desc) unsigned char an_at[sizeof(game::AnimationPart::Desc)] = {};
        auto* an = new (an_at) game::AnimationPart::Desc();
        an->set_defaults();
        alignas(game::SkeletalTrackerPart::Desc) unsigned char tr_at[sizeof(game::SkeletalTrackerPart::Desc)] = {};
        auto* tr = new (tr_at) game::SkeletalTrackerPart::Desc();
        tr->set_defaults();
        if (k == 1) {
            xa->rc_name = ShortName("bob");
            xa->looped = true;
            xa->initial_state.play = true;
            an->rc_name = ShortName("glow");
            an->target.set_count(3);
            // The target ids are "b1", "b2" and "band". They share a first letter, and two of them
            // differ in the last character alone, so comparing a shortened name would confuse
            // them.
            for (u32 i = 0; i < 3; ++i)
                an->target[i].id = ShortName(i == 0 ? "b1" : i == 1 ? "b2" : "band");
            tr->target = ShortName("body");
            tr->bone_name = ShortName("neck");
            tr->axis.set_by_name("Z");
            tr->blend_duration = 0.5f;
        }
        io::MemOutputStream out;
        bool read = da::TypeOf<game::XformAnimationPart::Desc>::get().write_text(xa, &out) &&
                    da::TypeOf<game::AnimationPart::Desc>::get().write_text(an, &out) &&
                    da::TypeOf<game::SkeletalTrackerPart::Desc>::get().write_text(tr, &out);
        alignas(game::AnimationPart::Desc) unsigned char back_at[sizeof(game::AnimationPart::Desc)] = {};
        auto* back = new (back_at) game::AnimationPart::Desc();
        back->set_defaults();
        io::MemInputStream in(out.data(), u32(out.size()));
        // The stream holds three blocks and the animation's is the second, so the load has to pass
        // over the one in front. The number of targets is compared with the original: 0 or
        // whatever the defaults hold in the first pass, 3 in the second.
        read = read && back->load_from_stream(&in) && back->target.count() == an->target.count();
        back->~Desc();
        const std::string name = k == 0 ? "defaults" : "targets";
        check(read, "animationpartdesc", name);
        put("animationpartdesc", name, text_of(out));
        tr->~Desc();
        an->~Desc();
        xa->~Desc();
    }
}

// ---- gameplay part descriptions and the music definition

// The seven gameplay records through the text writer, each text read back: one seed of the
// defaults, one of set values (shots, groups and fragments, checked values out of range).
void gameplay_desc_seeds()
{
    fuzz::register_collision_desc_names();
    for (u32 k = 0; k < 2; ++k) {
        // Each MadeDesc owns one description and offers it through a pointer that may be null. The
        // objects are made anew in each pass, so nothing set in the second can come from the
        // first.
        fuzz::MadeDesc<quarn::PlayerCtrlDesc> ctrl;
        fuzz::MadeDesc<quarn::WeaponDesc> weapon;
        fuzz::MadeDesc<quarn::LookAtDesc> look;
        fuzz::MadeDesc<quarn::HealthDesc> health;
        fuzz::MadeDesc<quarn::HudDesc> hud;
        fuzz::MadeDesc<quarn::PlacementDesc> place;
        fuzz::MadeDesc<quarn::DynMusicDef> music;
        // Tested before the first use, since the code below follows the seven pointers without a
        // further look. A missing one ends the function, so later passes are left out as well, and
        // the run fails.
        if (!ctrl.desc || !weapon.desc || !look.desc || !health.desc || !hud.desc || !place.desc || !music.desc) {
            g_ok = false;
            return;
        }
        if (k == 1) {
            ctrl.desc->movement.run.left_motion = ShortName("left");
            ctrl.desc->touch.ctrl_zone.move_width = 0.75f; // mended when read
            ctrl.desc->death_fall.ground.duration = 0.0f;
            ctrl.desc->collision.shape.set_count(2);
            ctrl.desc->collision.group.set_from_string("player");
            // Four shots, of which the last one alone differs from its defaults. A reader that
            // drops or reorders entries would lose or move that value.
            weapon.desc->firing.burst_mode.shot.set_count(4);
            weapon.desc->firing.burst_mode.shot[3].deviation = 2.5f;
            weapon.desc->firing.auto_mode.shot.set_count(1);
            weapon.desc->shot.attach_locator.name.assign("barrel");
            weapon.desc->firing.blast_mode.projectile_type = ShortName("pellet");
            look.desc->motion = ShortName("aim");
            health.desc->max_hp = 250;
            hud.desc->fade.min_distance = 5.0f;
            place.desc->snap_to_ground = true;
            music.desc->groups.set_count(2);
            music.desc->groups[0].semantic = ShortName("menu");
            music.desc->groups[0].fragments.set_count(2);
            music.desc->groups[0].fragments[0].file.assign("music/menu-1.ogg");
            // A file name with blanks and double quotes, which the text writer has to escape and
            // the reader to restore. The second group below has a name and no fragments.
            music.desc->groups[0].fragments[1].file.assign("music/menu \"2\".ogg");
            music.desc->groups[1].semantic = ShortName("pause");
        }
        io::MemOutputStream out;
        // Seven blocks are written one after the other into one stream. The chain stops at the
        // first refusal, so a seed counts as written when the seven are in it.
        const bool written = da::TypeOf<quarn::PlayerCtrlDesc>::get().write_text(ctrl.desc, &out) &&
                             da::TypeOf<quarn::WeaponDesc>::get().write_text(weapon.desc, &out) &&
                             da::TypeOf<quarn::LookAtDesc>::get().write_text(look.desc, &out) &&
                             da::TypeOf<quarn::HealthDesc>::get().write_text(health.desc, &out) &&
                             da::TypeOf<quarn::HudDesc>::get().write_text(hud.desc, &out) &&
                             da::TypeOf<quarn::PlacementDesc>::get().write_text(place.desc, &out) &&
                             da::TypeOf<quarn::DynMusicDef>::get().write_text(music.desc, &out);
        fuzz::MadeDesc<quarn::DynMusicDef> back;
        fuzz::MadeDesc<quarn::WeaponDesc> weapon_back;
        io::MemInputStream in(out.data(), u32(out.size()));
        // A second stream over the same bytes, because the first load has moved the other one's
        // position. The weapon is the second block and the music definition the last, so each load
        // has to find its own among the others.
        io::MemInputStream again(out.data(), u32(out.size()));
        const bool read =
            written && back.desc && weapon_back.desc && back.desc->load_from_stream(&in) &&
            back.desc->groups.count() == music.desc->groups.count() && weapon_back.desc->load_from_stream(&again) &&
            weapon_back.desc->firing.burst_mode.shot.count() == weapon.desc->firing.burst_mode.shot.count();
        const std::string name = k == 0 ? "defaults" : "set";
        check(read, "gameplaydesc", name);
        put("gameplaydesc", name, text_of(out));
    }
}

// ---- level descriptions

// The two-section Level (one env prefab, one entity-type macro, the first section with one
// environment and one spawner of one spawn type with one variable) and a Level with each array
// full at its depth, through the text writer.
void level_seeds()
{
    // The levels live on the heap and are made once: their arrays are nested five deep, which is a
    // lot for a stack frame. reset at the start of each pass takes away what the previous one
    // left.
    auto level = std::make_unique<quarn::Level>();
    auto back = std::make_unique<quarn::Level>();
    for (u32 k = 0; k < 2; ++k) {
        quarn::Level& l = *level;
        l.reset();
        if (k == 0) {
            l.env_prefab.set_count(1);
            // The section below names its prefab by this uid. The second section gets no contents,
            // so it shows the defaults inside a level that is otherwise filled.
            l.env_prefab[0].uid = "tile-a";
            l.entity_type_macro.set_count(1);
            l.entity_type_macro[0].name = "flyers";
            l.entity_type_macro[0].value = "drone;wasp";
            l.section.set_count(2);
            quarn::Level::Section& first = l.section[0];
            first.environment.set_count(1);
            first.environment[0].prefab = "tile-a";
            first.environment[0].weight = 2;
            first.entity.set_count(1);
            first.entity[0].type.set_count(1);
            first.entity[0].type[0].id = "drone";
            first.entity[0].type[0].var.set_count(1);
            first.entity[0].type[0].var[0].name = "hp";
            first.entity[0].type[0].var[0].value = 3.0f;
        } else {
            // One buffer serves the generated names in turn, so a field has to hold its own copy
            // by the time the next name is printed. The longest prefix with a ten-digit number and
            // the closing zero fits in 32 bytes.
            char text[32];
            l.env_prefab.set_count(quarn::Level::MaxEnvPrefabs);
            for (u32 i = 0; i < l.env_prefab.count(); ++i) {
                std::snprintf(text, sizeof(text), "prefab-%u", i);
                l.env_prefab[i].uid = text;
                l.env_prefab[i].marker_set = "markers-a;markers-b";
                l.env_prefab[i].world_limit_offset.x_max = 0.5f * float(i);
            }
            l.entity_type_macro.set_count(quarn::Level::MaxEntityTypeMacros);
            for (u32 i = 0; i < l.entity_type_macro.count(); ++i) {
                std::snprintf(text, sizeof(text), "macro-%u", i);
                l.entity_type_macro[i].name = text;
                l.entity_type_macro[i].value = "drone,wasp;mite";
            }
            // Each array is full along one path through the nesting: every section, the first
            // section's environments and spawners, the first spawner's types and the first
            // type's variables. Full at every depth at once would be a megabyte of text, which
            // the fuzzer would read a dozen times a second.
            l.section.set_count(quarn::Level::MaxSections);
            for (u32 i = 0; i < l.section.count(); ++i) {
                quarn::Level::Section& s = l.section[i];
                s.length = 100.0f + float(i);
                // True for the last section alone. The check after the read-back compares this
                // flag, which also shows that the last section was reached.
                s.is_last = i + 1 == l.section.count();
                s.environment.set_count(i == 0 ? quarn::Level::MaxEnvironments : 1);
                for (u32 e = 0; e < s.environment.count(); ++e) {
                    // The remainder keeps the number below MaxEnvPrefabs, so the section names a
                    // prefab defined above even when i + e goes past the end and starts again at
                    // 0.
                    std::snprintf(text, sizeof(text), "prefab-%u", (i + e) % quarn::Level::MaxEnvPrefabs);
                    s.environment[e].prefab = text;
                    s.environment[e].weight = i32(e + 1);
                }
                s.entity.set_count(i == 0 ? quarn::Level::MaxSpawners : 1);
                for (u32 e = 0; e < s.entity.count(); ++e) {
                    quarn::Level::Spawner& spawner = s.entity[e];
                    spawner.period = 0.25f * float(e + 1);
                    // Set on spawners 1, 3, 5 and so on, so a full section has both states side by
                    // side.
                    spawner.spotless_spawn.enabled = (e & 1) != 0;
                    spawner.type.set_count(i == 0 && e == 0 ? quarn::Level::MaxSpawnTypes : 1);
                    for (u32 t = 0; t < spawner.type.count(); ++t) {
                        std::snprintf(text, sizeof(text), "type-%u", t);
                        spawner.type[t].id = text;
                        spawner.type[t].var.set_count(i == 0 && e == 0 && t == 0 ? quarn::Level::MaxVars : 1);
                        for (u32 v = 0; v < spawner.type[t].var.count(); ++v) {
                            std::snprintf(text, sizeof(text), "var-%u", v);
                            spawner.type[t].var[v].name = text;
                            // The values start at -2.5 and rise by 1, so negative and positive
                            // fractions both occur once there are four variables or more.
                            spawner.type[t].var[v].value = float(v) - 2.5f;
                        }
                    }
                }
            }
        }
        io::MemOutputStream out;
        const bool written = da::TypeOf<quarn::Level>::get().write_text(&l, &out);
        const std::string name = k == 0 ? "two-sections" : "full";
        back->reset();
        io::MemInputStream in(out.data(), out.size());
        // The order of the tests matters: the section counts are compared before sections are
        // looked up by index in the object read back. Both passes have at least two sections or
        // the maximum, so indexes 0 and count - 1 exist.
        check(written && back->load_from_stream(&in) && back->section.count() == l.section.count() &&
                  back->section[0].entity.count() == l.section[0].entity.count() &&
                  back->section[l.section.count() - 1].is_last == l.section[l.section.count() - 1].is_last,
              "level", name);
        put("level", name, text_of(out));
    }
}

int main(int argc, char** argv)
{
    // A wrong call ends with 2, which a script can tell from the 1 of a run in which a seed
    // failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <folder>\n");
        return 2;
    }
    fuzz::quiet();
    // Has to stand before the seed functions, which build their paths from it.
    g_out = argv[1];
    config_seeds();
    archive_seeds();
    record_seeds();
    package_seeds();
    image_seeds();
    animation_seeds();
    audio_seeds();
    gamepad_seeds();
    lua_script_seeds();
    physics_seeds();
    entity_seeds();
    effect_seeds();
    particle_system_seeds();
    material_set_seeds();
    geometry_seeds();
    freelook_seeds();
    level_logic_seeds();
    // Comes before skeletal_seeds on purpose of order: it puts the material "fuzz_static_mat" into
    // the table and sets up the null device, while skeletal_seeds names that material without
    // adding it.
    static_seeds();
    skeletal_seeds();
    physical_part_seeds();
    spine_seeds();
    contact_part_seeds();
    billboard_part_seeds();
    animation_part_seeds();
    keyframed_motion_seeds();
    simulated_motion_seeds();
    breakable_mesh_seeds();
    gameplay_desc_seeds();
    level_seeds();
    // The failures were already printed where they happened; here they are reduced to one exit
    // code.
    return g_ok ? 0 : 1;
}
