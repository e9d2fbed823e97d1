// The package builder's per-class record writers: each turns one source file into the payload
// of a record of its class, at the class's data version, and answers false (with a message on
// standard error) when the source cannot be turned into a record.
#pragma once
#include "Core/base/Types.h"
#include "Core/io/io_MemStream.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::img {
class Image32;
}

namespace tarnel::viz3 {
class MeshSkeletonWriter;
struct MaterialDef;
struct MaterialPresetDesc;
} // namespace tarnel::viz3

namespace tarnel::pkg {

// Source-file helpers shared by the list reader and the writers.
// The whole regular file; false, with the reason on standard error, when it cannot be read
// (a folder included).
bool read_file(const std::string& path, std::string* out);
bool read_file(const std::string& path, std::vector<u8>* out);
// The folder part of a path with its separator ("" for a bare name).
std::string folder_of(const std::string& path);
// A name from a source file: absolute as it stands, else relative to the source's folder.
std::string source_path(const std::string& folder, const std::string& name);
// The words of one line of a text source; '#' starts a comment.
std::vector<std::string> line_words(const std::string& line);
// The words of every line of a text source, blank lines included (line n at n - 1), read whole
// before any is used so that the records built from them may point into them; false, with the
// reason on standard error, when the file cannot be read.
using SourceLines = std::vector<std::vector<std::string>>;
bool read_source_lines(const std::string& source, SourceLines* lines);
// A finite number / an unsigned integer (decimal or 0x hex) of one word; false when the word is not one.
bool word_float(const std::string& word, float* out);
bool word_u32(const std::string& word, u32* out);
// The n numbers after a line's keyword (exactly n words follow it); false otherwise.
bool words_floats(const std::vector<std::string>& words, float* out, size_t n);
// Reports a bad line of a text source as "pkg: <source>(<line>): <what>"; always false.
bool line_fail(const std::string& source, u32 line_no, const char* what);
// The bad-line report of the mesh and scene writers, "pkg: <source>:<line>: <why>", for the line
// the writer is at; always false.
struct LineReport {
    const std::string& source;
    const u32& line;
    bool operator()(const char* why) const;
};
// A typed level-logic variable "int|float|bool|string <value>": its type code (1-4) and its value
// bits (float bits, bool 0/1 from true/false; strings keep 0, the caller takes the word).
bool word_typed_value(const std::string& type, const std::string& value, u32* type_code, u64* bits);
// The tail of a writer whose items each carry a list of variables (vars[i] belongs to items[i]):
// points every item at its list and writes the items with Set::write_payload; false, with
// "<what> do not make a record" as the source's message, when they do not.
template <class Set, class Item, class Var>
bool write_items_with_vars(const std::string& source, std::vector<Item>& items, std::deque<std::vector<Var>>& vars,
                           const char* what, std::vector<u8>* payload)
{
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].vars = vars[i].data();
        items[i].var_count = u32(vars[i].size());
    }
    io::MemOutputStream out;
    if (!Set::write_payload(&out, items.data(), u32(items.size()))) {
        const std::string why = std::string(what) + " do not make a record";
        return line_fail(source, 0, why.c_str());
    }
    payload->assign(out.data(), out.data() + out.size());
    return true;
}
// Decodes an image file with the image module; false, with a message, when it cannot.
bool load_image(const std::string& path, img::Image32* out);
// The pixels a generated ".ptex" source describes (ProceduralTexture.cpp).
bool build_procedural_image(const std::string& source, img::Image32* out);

bool build_audio_buffer(const std::string& source, std::vector<u8>* payload);
bool build_animation2(const std::string& source, std::vector<u8>* payload);
bool build_audio_buffer_set(const std::string& source, std::vector<u8>* payload);
bool build_audio_scene(const std::string& source, std::vector<u8>* payload);
bool build_shader_set(const std::string& source, std::vector<u8>* payload);
// The files of a ".mset" list (see MaterialSet3Writer.cpp).
struct MaterialList {
    bool register_flag = false;
    std::vector<std::unique_ptr<viz3::MaterialDef>> materials;
    std::vector<std::unique_ptr<viz3::MaterialPresetDesc>> presets;
};
bool read_material_list(const std::string& source, MaterialList* out);
// The list's preset of that uid and its material's definition; false, with a message naming the
// source, when either is missing.
bool find_list_preset(const MaterialList& list, const std::string& uid, const std::string& source,
                      const viz3::MaterialPresetDesc** desc, const viz3::MaterialDef** def);
bool build_material_set3(const std::string& source, std::vector<u8>* payload);
// The shader set of one material of a ".mset" list: every pin combination's programs.
bool build_material_shader_set(const std::string& mset, const std::string& material, std::vector<u8>* payload);
// A ".mesh" source (see StaticMesh3Writer.cpp) and a ".scene" source (StaticScene3Writer.cpp).
bool build_static_mesh3(const std::string& source, std::vector<u8>* payload);
bool build_static_scene3(const std::string& source, std::vector<u8>* payload);
// A ".skel" source (see MeshSkeletonWriter.cpp) and a ".skmesh" source (SkeletalMesh3Writer.cpp).
// Fills the writer from a ".skel" source; false, with the line on standard error, when it does not read.
bool read_skeleton_source(const std::string& source, viz3::MeshSkeletonWriter* out);
bool build_mesh_skeleton(const std::string& source, std::vector<u8>* payload);
bool build_skeletal_mesh3(const std::string& source, std::vector<u8>* payload);
bool build_texture3(const std::string& source, std::vector<u8>* payload);
bool build_texture_atlas3(const std::string& source, std::vector<u8>* payload);
bool build_lua_script(const std::string& source, std::vector<u8>* payload);
// A ".spine" source (see SpineModelWriter.cpp).
bool build_spine_model(const std::string& source, std::vector<u8>* payload);
bool build_world_segment(const std::string& source, std::vector<u8>* payload);
bool build_graph_set2(const std::string& source, std::vector<u8>* payload);
bool build_marker_set2(const std::string& source, std::vector<u8>* payload);
bool build_trigger_set2(const std::string& source, std::vector<u8>* payload);
bool build_collision_geometry2(const std::string& source, std::vector<u8>* payload);
// A font list "list" from a ".font" source: the Font2 payload and the Texture3 payloads of its
// pages, in page order (named "<list>.font:<page>").
bool build_font2(const std::string& list, const std::string& source, std::vector<u8>* payload,
                 std::vector<std::vector<u8>>* pages);

} // namespace tarnel::pkg
