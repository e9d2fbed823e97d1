// pkg: builds a package from a list of records, or lists the content of one.
//
//   pkg build <package> <record-list>
//   pkg list <package>
//   pkg --help | -h | --version
//
// A record list is a text file, one item a line ('#' starts a comment):
//   ref <package>                     a package this one needs
//   <class> <name> <source> [options]  one record
// Options: version=N (the data version), store | lzf | lz4 (the packing, LZ4 by default),
// streamable, force-stream-in. A class with a record writer below turns its source into the
// payload and gives its own version; for any other class the source file is the payload as it
// stands and version= is required. Sources are relative to the list's folder. Records keep the
// list's order, except that TextureAtlas3 records follow all others (an atlas looks its page
// textures up when it loads). A Font2 record is baked from a ".font" source (see Font2Writer.cpp)
// and brings its page textures "<list>.font:<page>" as Texture3 records in front of it.
// Exit code 0 on success, 1 when building or reading fails (the reason on standard error), 2 on a
// usage error.
#include "Core/base/Name.h"
#include "Core/base/NameTable.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_PackageWriter.h"
#include "tools/OutputFile.h"
#include "tools/ToolSupport.h"
#include "Engine/Utility/Image/Image32.h"
#include "tools/pkg/Writers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

// A per-class record writer: builds the payload of a record from its source file.
struct ClassWriter {
    const char* class_name;
    u8 format_version;
    bool (*build)(const std::string& source, std::vector<u8>* payload);
};

// The classes whose records are built from sources rather than copied.
const std::vector<ClassWriter>& class_writers()
{
    static const std::vector<ClassWriter> writers = {
        {"AudioBuffer", 2, pkg::build_audio_buffer},
        {"AudioBufferSet", 1, pkg::build_audio_buffer_set},
        {"AudioScene", 2, pkg::build_audio_scene},
        {"ShaderSet", 13, pkg::build_shader_set},
        {"Texture3", 4, pkg::build_texture3},
        {"TextureAtlas3", 6, pkg::build_texture_atlas3},
        {"LuaScript", 9, pkg::build_lua_script},
        {"Animation2", 7, pkg::build_animation2},
        {"CollisionGeometry2", 3, pkg::build_collision_geometry2},
        {"MaterialSet3", 10, pkg::build_material_set3},
        {"WorldSegment", 6, pkg::build_world_segment},
        {"GraphSet2", 4, pkg::build_graph_set2},
        {"MarkerSet2", 6, pkg::build_marker_set2},
        {"TriggerSet2", 5, pkg::build_trigger_set2},
        {"StaticMesh3", 13, pkg::build_static_mesh3},
        {"StaticScene3", 1, pkg::build_static_scene3},
        {"MeshSkeleton", 5, pkg::build_mesh_skeleton},
        {"SkeletalMesh3", 9, pkg::build_skeletal_mesh3},
        {"SpineModel", 1, pkg::build_spine_model},
    };
    return writers;
}

// Class names a listing can show by name (the ids of other classes are shown alone).
const char* const KnownClasses[] = {
    "ShaderSet",    "Texture3",    "TextureAtlas3",  "MaterialSet3", "StaticMesh3",        "SkeletalMesh3",
    "StaticScene3", "ClipMesh2",   "MeshSkeleton",   "Font2",        "CollisionGeometry2", "Animation2",
    "SpineModel",   "AudioBuffer", "AudioBufferSet", "AudioScene",   "LuaScript",          "WorldSegment",
    "GraphSet2",    "MarkerSet2",  "TriggerSet2",
};

constexpr const char* kUsage = "usage: pkg build <package> <record-list>\n"
                               "       pkg list <package>\n"
                               "       pkg png <image.ptex> <image.png>\n";

constexpr int kFailed = tool::ExitBadData;

int build(const char* package, const char* list_path)
{
    std::string list_text;
    if (!pkg::read_file(list_path, &list_text))
        return kFailed;
    std::istringstream list(list_text);
    const std::string base = pkg::folder_of(list_path);
    // Atlases find their page textures when they load, so their records go after all others.
    struct Item {
        u32 line_no;
        std::vector<std::string> w;
    };
    std::vector<Item> items;
    std::string line;
    for (u32 line_no = 1; std::getline(list, line); ++line_no)
        if (std::vector<std::string> w = pkg::line_words(line); !w.empty())
            items.push_back(Item{line_no, std::move(w)});
    std::stable_partition(items.begin(), items.end(), [](const Item& i) { return i.w[0] != "TextureAtlas3"; });
    rc::PackageWriter writer;
    for (const Item& item : items) {
        const u32 line_no = item.line_no;
        const std::vector<std::string>& w = item.w;
        if (w[0] == "ref") {
            if (w.size() != 2 || !writer.add_reference(w[1].c_str())) {
                std::fprintf(stderr, "pkg: %s(%u): bad reference\n", list_path, line_no);
                return kFailed;
            }
            continue;
        }
        if (w.size() < 3) {
            std::fprintf(stderr, "pkg: %s(%u): expected <class> <name> <source> [options]\n", list_path, line_no);
            return kFailed;
        }
        int version = -1;
        u32 kind = io::CompressionLz4;
        u8 flags = 0;
        for (size_t i = 3; i < w.size(); ++i) {
            const std::string& o = w[i];
            if (tool::compression_from_word(o.c_str(), &kind))
                continue;
            if (o.rfind("version=", 0) == 0) {
                char* end = nullptr;
                const long v = std::strtol(o.c_str() + 8, &end, 10);
                if (end == o.c_str() + 8 || *end != 0 || v < 0 || v > 255) {
                    std::fprintf(stderr, "pkg: %s(%u): bad version \"%s\"\n", list_path, line_no, o.c_str());
                    return kFailed;
                }
                version = int(v);
            } else if (o == "streamable") {
                flags |= rc::RecordStreamable;
            } else if (o == "force-stream-in") {
                flags |= rc::RecordForceStreamIn;
            } else {
                std::fprintf(stderr, "pkg: %s(%u): unknown option \"%s\"\n", list_path, line_no, o.c_str());
                return kFailed;
            }
        }
        const std::string source = pkg::source_path(base, w[2]);
        std::vector<u8> payload;
        const ClassWriter* cw = nullptr;
        for (const ClassWriter& c : class_writers())
            if (w[0] == c.class_name)
                cw = &c;
        if (w[0] == "Font2") {
            // A font list bakes its own page textures, written in front of it.
            std::vector<std::vector<u8>> pages;
            if (!pkg::build_font2(w[1], source, &payload, &pages)) {
                std::fprintf(stderr, "pkg: %s(%u): cannot build Font2 \"%s\" from \"%s\"\n", list_path, line_no,
                             w[1].c_str(), source.c_str());
                return kFailed;
            }
            for (size_t p = 0; p < pages.size(); ++p) {
                const std::string page_name = w[1] + ".font:" + std::to_string(p);
                if (!writer.add_record("Texture3", page_name.c_str(), 4, pages[p].data(), u32(pages[p].size()), kind,
                                       0)) {
                    std::fprintf(stderr, "pkg: %s(%u): cannot add \"%s\"\n", list_path, line_no, page_name.c_str());
                    return kFailed;
                }
            }
            if (version < 0)
                version = 7;
        } else if (cw != nullptr) {
            if (!cw->build(source, &payload)) {
                std::fprintf(stderr, "pkg: %s(%u): cannot build %s \"%s\" from \"%s\"\n", list_path, line_no,
                             w[0].c_str(), w[1].c_str(), source.c_str());
                return kFailed;
            }
            if (version < 0)
                version = cw->format_version;
        } else {
            if (version < 0) {
                std::fprintf(stderr, "pkg: %s(%u): class \"%s\" needs version=N\n", list_path, line_no, w[0].c_str());
                return kFailed;
            }
            if (!pkg::read_file(source, &payload)) {
                std::fprintf(stderr, "pkg: %s(%u): cannot read \"%s\"\n", list_path, line_no, source.c_str());
                return kFailed;
            }
        }
        if (payload.size() > 0xF0000000u || !writer.add_record(w[0].c_str(), w[1].c_str(), u8(version), payload.data(),
                                                               u32(payload.size()), kind, flags)) {
            std::fprintf(stderr, "pkg: %s(%u): cannot add \"%s\"\n", list_path, line_no, w[1].c_str());
            return kFailed;
        }
    }
    io::MemOutputStream bytes;
    std::string why;
    if (!writer.write(&bytes)) {
        std::fprintf(stderr, "pkg: failed to write \"%s\"\n", package);
        return kFailed;
    }
    if (!tool::write_output(package, bytes.data(), bytes.size(), &why)) {
        std::fprintf(stderr, "pkg: %s\n", why.c_str());
        return kFailed;
    }
    std::printf("%s: %u records\n", package, writer.count());
    return 0;
}

const char* class_label(u32 id)
{
    for (const char* name : KnownClasses)
        if (core::hash_string(name) == id)
            return name;
    for (const ClassWriter& c : class_writers())
        if (core::hash_string(c.class_name) == id)
            return c.class_name;
    return "?";
}

int fail_list(const char* package, const char* what)
{
    std::fprintf(stderr, "pkg: \"%s\": %s\n", package, what);
    return kFailed;
}

int list(const char* package)
{
    std::vector<u8> bytes;
    if (!pkg::read_file(package, &bytes))
        return kFailed;
    if (bytes.size() > 0xFFFFFFFFu)
        return fail_list(package, "too large");
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    auto left = [&]() { return in.size() - in.position(); };
    u8 head[rc::PackageHeaderSize];
    if (in.read(sizeof(head), head) != sizeof(head) || std::memcmp(head, rc::PackageSignature, 4) != 0)
        return fail_list(package, "not a package");
    u16 version, year;
    std::memcpy(&version, head + 4, 2);
    std::memcpy(&year, head + 6, 2);
    std::printf("%s: compiled %04u-%02u-%02u at %02u:%02u with TRC %u.%03u\n", package, year, head[8], head[9],
                head[10], head[11], u32(version >> 12), u32(version & 0xFFF));
    if (left() < 4)
        return fail_list(package, "truncated");
    const u32 ref_size = in.read_u32();
    if (ref_size >= rc::MaxReferenceBytes || ref_size > left())
        return fail_list(package, "bad reference table");
    std::vector<char> refs(ref_size + 1, 0);
    in.read(ref_size, refs.data());
    for (u32 at = 0; at < ref_size;) {
        const u32 len = u32(strnlen(refs.data() + at, ref_size - at));
        if (len)
            std::printf("  needs %s\n", refs.data() + at);
        at += (len + 4) & ~3u;
    }
    NameTable names(mem::string_mem());
    if (left() < 8 || !names.read(&in))
        return fail_list(package, "bad name table");
    if (left() < 4)
        return fail_list(package, "truncated");
    const u32 count = in.read_u32();
    if (count > left() / rc::Package::EntrySize)
        return fail_list(package, "bad resource table");
    std::vector<u32> name_index(count);
    for (u32 i = 0; i < count; ++i) {
        u8 raw[rc::Package::EntrySize];
        in.read(sizeof(raw), raw);
        std::memcpy(&name_index[i], raw + 8, 4);
    }
    if (left() < 4)
        return fail_list(package, "truncated");
    const u32 data_size = in.read_u32();
    u64 consumed = 0, packed_total = 0, unpacked_total = 0;
    u32 shown = 0;
    for (u32 i = 0; consumed < data_size; ++i) {
        u8 raw[rc::RecordHeader::Size];
        if (in.read(sizeof(raw), raw) != sizeof(raw))
            return fail_list(package, "data block ends early");
        rc::RecordHeader h;
        h.parse(raw);
        if (h.size < rc::RecordHeader::CountedSize || consumed + 4 + u64(h.size) > data_size ||
            h.packed_size() > left())
            return fail_list(package, "bad record size");
        const char* name = i < count ? names.get(name_index[i]) : nullptr;
        std::printf("  %-12s %08X %-20s v%-3u %-6s %10u %10u %s%s%s\n", class_label(h.class_id), h.class_id,
                    name ? name : "<no name>", h.data_version, tool::compression_name(h.compression), h.unpacked_size,
                    h.packed_size(), (h.flags & rc::RecordStreamable) ? "streamable " : "",
                    (h.flags & rc::RecordForceStreamIn) ? "force-stream-in" : "", i < count ? "" : " (no entry)");
        in.skip(h.packed_size());
        consumed += 4 + u64(h.size);
        packed_total += h.packed_size();
        unpacked_total += h.unpacked_size;
        ++shown;
    }
    std::printf("%u records, %llu bytes, %llu packed\n", shown, (unsigned long long)unpacked_total,
                (unsigned long long)packed_total);
    return 0;
}

// A generated image written as a PNG file (the start-up splash, which the program paints without
// the render device).
int png(const char* source, const char* out)
{
    img::Image32 image;
    if (!pkg::build_procedural_image(source, &image))
        return kFailed;
    io::MemOutputStream bytes;
    std::string why;
    if (!image.write_png(&bytes)) {
        std::fprintf(stderr, "pkg: cannot write \"%s\"\n", out);
        return kFailed;
    }
    if (!tool::write_output(out, bytes.data(), bytes.size(), &why)) {
        std::fprintf(stderr, "pkg: %s\n", why.c_str());
        return kFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return tool::guarded_main("pkg", [&] {
        tool::CommandWords cl;
        const int done = tool::read_command_line(argc, argv, {"pkg", kUsage}, &cl);
        if (done >= 0)
            return done;
        const tool::ToolLogSession session;
        const std::vector<const char*>& w = cl.words;
        if (w.size() == 3 && std::strcmp(w[0], "build") == 0)
            return build(w[1], w[2]);
        if (w.size() == 2 && std::strcmp(w[0], "list") == 0)
            return list(w[1]);
        if (w.size() == 3 && std::strcmp(w[0], "png") == 0)
            return png(w[1], w[2]);
        return tool::usage(kUsage, false);
    });
}
