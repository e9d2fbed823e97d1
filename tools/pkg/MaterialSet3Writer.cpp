// Record writer of the class "MaterialSet3" and the material route of the "ShaderSet" writer.
// A ".mset" source lists the text configuration files of a set, one a line ('#' starts a
// comment):
//   register on|off      the set adds itself when streamed in (off)
//   <file>.tc            a "v3_Material" definition or a "v3_MaterialPreset" description
// Files are relative to the list's folder. Presets find their material among the set's
// definitions. A shader-set source "<file>.mset:<material>" gives that material's programs for
// every combination of its pins' values (at most 64), named and defined as material variants
// name and define them, with update_cache on; program files are relative to the list's folder.
#include "Core/mem/MessageList.h"
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"
#include "Engine/Visualization30/v3_MaterialSetWriter.h"
#include "tools/pkg/Writers.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace tarnel::pkg {
namespace {

// Upper limit on the product of the pins' value counts; exactly 64 still passes, as the test
// against it is "greater than".
constexpr u32 mset_max_combinations = 64;

// The first word of a text configuration file: the name of its root block.
std::string mset_root_name(const std::string& text)
{
    // Skips white space and whole-line or trailing comments opened by # or //. The inner loop
    // stops on the newline itself, which the white-space branch then consumes. "# wood\n
    // v3_Material {" yields "v3_Material".
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '#' || (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else {
            break;
        }
    }
    // Takes letters, digits and underscores only. A text that is empty, all comments or begins
    // with another character gives an empty name, which read_material_list reports as an unknown
    // root. The casts matter because the character tests are undefined for negative char values.
    size_t end = i;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
    return text.substr(i, end - i);
}

// Shared by both kinds of definition; T needs set_defaults and load_from_stream. On failure the
// object may be half loaded, so callers must give up the list that already holds it.
template <class T>
bool mset_load(const std::string& path, const std::string& text, T& out)
{
    // Defaults come before the load, because afterwards they would overwrite what was read.
    out.set_defaults();
    io::MemInputStream in(text.data(), u32(text.size()));
    if (!out.load_from_stream(&in)) {
        std::fprintf(stderr, "pkg: can't read \"%s\"\n", path.c_str());
        return false;
    }
    return true;
}

// Entries without text are skipped. The text goes through "%s", so a percent sign in a shader
// message is not taken as a format, and no newline is added.
void mset_print(const core::MessageList& messages)
{
    for (u32 i = 0; i < messages.count(); ++i)
        if (messages.entry(i).text != nullptr)
            std::fprintf(stderr, "%s", messages.entry(i).text);
}

} // namespace

// Looks the preset up by its uid alone, then its material by the preset's material_uid. Both
// results point into objects owned by the list and are valid only as long as it is. On false,
// *desc may be set while *def is null, so test the return value and not the pointers.
bool find_list_preset(const MaterialList& list, const std::string& uid, const std::string& source,
                      const viz3::MaterialPresetDesc** desc, const viz3::MaterialDef** def)
{
    *desc = nullptr;
    *def = nullptr;
    // The loop runs on after a match, so among presets of equal uid under different materials the
    // last one listed is taken.
    for (const auto& p : list.presets)
        if (std::string(p->uid.c_str()) == uid)
            *desc = p.get();
    for (const auto& d : list.materials)
        if (*desc != nullptr && d->uid == (*desc)->material_uid)
            *def = d.get();
    if (*desc == nullptr || *def == nullptr) {
        std::fprintf(stderr, "pkg: %s: preset \"%s\" (or its material) is not in the list\n", source.c_str(),
                     uid.c_str());
        return false;
    }
    return true;
}

// Appends to the list in source order and stops at the first error, leaving what was read so far
// in it; the builders below then discard it. That a preset's material exists is not checked here,
// but by find_list_preset or the set writer.
bool read_material_list(const std::string& source, MaterialList* out)
{
    std::string list;
    if (!read_file(source, &list)) {
        std::fprintf(stderr, "pkg: can't read the material-set source \"%s\"\n", source.c_str());
        return false;
    }
    const std::string base = folder_of(source);
    std::istringstream lines(list);
    std::string line;
    std::set<std::string> listed;
    // The count advances on blank and comment lines too, so messages give the line as an editor
    // shows it.
    for (u32 line_number = 1; std::getline(lines, line); ++line_number) {
        const std::vector<std::string> w = line_words(line);
        if (w.empty())
            continue;
        // Only the exact two-word form is a switch, and the last one wins. "register maybe" falls
        // through to the error below, while "register" alone is treated as a file name.
        if (w[0] == "register" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            out->register_flag = w[1] == "on";
            continue;
        }
        if (w.size() != 1) {
            std::fprintf(stderr, "%s(%u): expected \"<file>.tc\" or \"register on|off\"\n", source.c_str(),
                         line_number);
            return false;
        }
        const std::string file = source_path(base, w[0]);
        // Compares resolved paths as text. Should one file get past under two spellings, the uid
        // checks below still refuse its second copy.
        if (!listed.insert(file).second) {
            std::fprintf(stderr, "%s(%u): \"%s\" is listed twice, refusing the set\n", source.c_str(), line_number,
                         file.c_str());
            return false;
        }
        std::string text;
        if (!read_file(file, &text))
            return false;
        // The root block decides how the file is loaded; its extension is not looked at.
        const std::string root = mset_root_name(text);
        if (root == "v3_Material") {
            out->materials.push_back(std::make_unique<viz3::MaterialDef>());
            if (!mset_load(file, text, *out->materials.back()))
                return false;
            // Compares the new last entry with those before it, so the first material is compared
            // with nothing. Unique uids let later lookups match one material at most.
            for (size_t i = 0; i + 1 < out->materials.size(); ++i)
                if (out->materials[i]->uid == out->materials.back()->uid) {
                    std::fprintf(stderr, "%s(%u): material \"%s\" of \"%s\" is already in the set, refusing it\n",
                                 source.c_str(), line_number, out->materials.back()->uid.c_str(), file.c_str());
                    return false;
                }
        } else if (root == "v3_MaterialPreset") {
            out->presets.push_back(std::make_unique<viz3::MaterialPresetDesc>());
            if (!mset_load(file, text, *out->presets.back()))
                return false;
            const viz3::MaterialPresetDesc& p = *out->presets.back();
            // A preset is identified by uid and material together: "red" may exist for both "wood"
            // and "metal", but not twice for "wood".
            for (size_t i = 0; i + 1 < out->presets.size(); ++i)
                if (out->presets[i]->uid == p.uid && out->presets[i]->material_uid == p.material_uid) {
                    std::fprintf(stderr, "%s(%u): preset \"%s/%s\" of \"%s\" is already in the set, refusing it\n",
                                 source.c_str(), line_number, p.material_uid.c_str(), p.uid.c_str(), file.c_str());
                    return false;
                }
        } else {
            std::fprintf(stderr, "%s(%u): \"%s\" holds \"%s\", not \"v3_Material\" or \"v3_MaterialPreset\"\n",
                         source.c_str(), line_number, file.c_str(), root.c_str());
            return false;
        }
    }
    return true;
}

bool build_material_set3(const std::string& source, std::vector<u8>* payload)
{
    rhi::register_enums();
    MaterialList list;
    if (!read_material_list(source, &list))
        return false;
    viz3::MaterialSetWriter writer;
    writer.set_register(list.register_flag);
    // Materials all go in before the first preset, so a preset may stand above its material in the
    // source.
    for (const auto& d : list.materials)
        if (!writer.add_material(*d)) {
            std::fprintf(stderr, "pkg: material \"%s\" of \"%s\" not written\n", d->uid.c_str(), source.c_str());
            return false;
        }
    for (const auto& p : list.presets)
        if (!writer.add_preset(*p)) {
            std::fprintf(stderr, "pkg: preset \"%s/%s\" of \"%s\" not written (is its material in the list?)\n",
                         p->material_uid.c_str(), p->uid.c_str(), source.c_str());
            return false;
        }
    Array<u8> bytes;
    if (!writer.write(bytes))
        return false;
    // The payload is replaced only here, so a failed build leaves the caller's bytes as they were.
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

bool build_material_shader_set(const std::string& mset, const std::string& material, std::vector<u8>* payload)
{
    rhi::register_enums();
    MaterialList list;
    if (!read_material_list(mset, &list))
        return false;
    // Points into the list, which therefore has to outlive the loops below.
    const viz3::MaterialDef* def = nullptr;
    for (const auto& d : list.materials)
        if (material == d->uid.c_str())
            def = d.get();
    if (def == nullptr) {
        std::fprintf(stderr, "pkg: \"%s\" has no material \"%s\"\n", mset.c_str(), material.c_str());
        return false;
    }
    // A material without pins keeps the count of 1 and gets its programs once, with an empty
    // signature.
    u32 combinations = 1;
    for (u32 k = 0; k < def->pin.count(); ++k) {
        const u32 n = def->pin[k].value.count();
        // An empty pin would make the product 0 and lead to no programs at all, so it is refused
        // by name.
        if (n == 0) {
            std::fprintf(stderr, "pkg: pin \"%s\" of \"%s\" has no values\n", def->pin[k].uid.c_str(),
                         material.c_str());
            return false;
        }
        combinations *= n;
        // Tested after each pin, so the product entering a multiplication is at most 64. Pins of
        // 4, 4 and 4 values give 64 and pass; a fourth with 2 values gives 128 and is refused.
        if (combinations > mset_max_combinations) {
            std::fprintf(stderr, "pkg: material \"%s\" has more than %u pin combinations\n", material.c_str(),
                         mset_max_combinations);
            return false;
        }
    }
    viz3::Material* mat = viz3::Material::create();
    if (mat == nullptr)
        return false;
    // Destroys the material on each return from here on.
    std::unique_ptr<viz3::Material, void (*)(viz3::Material*)> owner(mat, viz3::Material::destroy);
    // Has to be set before the loop, which asks the material for program names and pin values.
    mat->definition() = *def;

    rhi::ShaderSetWriter writer;
    writer.set_update_cache(true);
    // Kind and name of the programs already added, across all passes and combinations.
    std::set<std::string> done;
    const std::string base = folder_of(mset);
    for (u32 c = 0; c < combinations; ++c) {
        // Combination c picks value (c / stride) % count of each pin, the last pin fastest.
        std::vector<u32> signature(def->pin.count());
        std::vector<ShortName> defines;
        // Reads c as a mixed-radix number. With pins of 2 and 3 values, c = 4 gives the last pin 4
        // % 3 = 1 and leaves 4 / 3 = 1, so the first pin gets 1 % 2 = 1. The signature stores the
        // ids of the chosen defines, not these positions.
        u32 rest = c;
        for (u32 k = def->pin.count(); k-- > 0;) {
            const u32 n = def->pin[k].value.count();
            signature[k] = def->pin[k].value[rest % n].define.id();
            rest /= n;
        }
        // Builds a flat run of name, value, name, value. A pin P with values A and B, B chosen,
        // adds A 1 B 2 P B. The count given to add_program is of single entries, 6 here, not of
        // pairs.
        for (u32 k = 0; k < def->pin.count(); ++k) {
            const viz3::MaterialDef::Pin& pin = def->pin[k];
            for (u32 j = 0; j < pin.value.count(); ++j) {
                defines.push_back(pin.value[j].define);
                defines.emplace_back(std::to_string(j + 1).c_str());
            }
            defines.push_back(pin.uid);
            // The result is used without a null test because the id was taken from this same pin's
            // values above.
            defines.push_back(mat->find_value(k, signature[k])->define);
        }
        const viz3::Signature sig{signature.data(), u32(signature.size())};
        for (u32 p = 0; p < def->pass.count(); ++p)
            for (u32 kind : {u32(rhi::programVertex), u32(rhi::programFragment)}) {
                const char* src =
                    kind == rhi::programVertex ? def->pass[p].vprog_src.c_str() : def->pass[p].fprog_src.c_str();
                viz3::Material::ProgramName name;
                mat->program_name(src, sig, name);
                // Combinations or passes that lead to the same name share one program, built with
                // the defines of the first to reach it. The kind is in the key so that a vertex
                // and a fragment program of equal name are both built.
                if (!done.insert(std::to_string(kind) + name.c_str()).second)
                    continue;
                const std::string file = source_path(base, src);
                std::string text;
                if (!read_file(file, &text))
                    return false;
                core::MessageList messages;
                // Messages are printed only when the program fails; those of a successful build
                // are dropped.
                if (!writer.add_program(kind, name.c_str(), text.c_str(), file.c_str(), defines.data(),
                                        u32(defines.size()), messages)) {
                    mset_print(messages);
                    std::fprintf(stderr, "pkg: program \"%s\" of material \"%s\" not built\n", name.c_str(),
                                 material.c_str());
                    return false;
                }
            }
    }
    Array<u8> bytes;
    if (!writer.write(bytes))
        return false;
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
