// Record writer of the class "ShaderSet": a text source lists the programs of the set, one a
// line ('#' starts a comment):
//   update_cache on|off                      copy the binaries into the shader cache at load (off)
//   vertex|fragment <name> <file> [NAME=VALUE ...]
// Program files are relative to the source's folder; their includes resolve beside them.
// A source "<file>.mset:<material>" gives the programs of a material instead
// (MaterialSet3Writer.cpp).
#include "Core/mem/MessageList.h"
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::pkg {
namespace {

// Entries go out as they are, with no separator or line end added; those without text are skipped.
void ssw_print_messages(const core::MessageList& messages)
{
    for (u32 i = 0; i < messages.count(); ++i)
        if (messages.entry(i).text != nullptr)
            std::fprintf(stderr, "%s", messages.entry(i).text);
}

} // namespace

// Stops at the first bad line with a message on stderr and returns false. For a text list, the
// payload is assigned only after the last step has succeeded, so a failure leaves it as it was.
bool build_shader_set(const std::string& source, std::vector<u8>* payload)
{
    // The cut keeps ".mset" with the file and drops the colon: "a/b.mset:stone" gives "a/b.mset"
    // and "stone". The last ".mset:" in the source decides.
    if (const size_t at = source.rfind(".mset:"); at != std::string::npos)
        return build_material_shader_set(source.substr(0, at + 5), source.substr(at + 6), payload);
    std::string list;
    if (!read_file(source, &list)) {
        std::fprintf(stderr, "pkg: can't read the shader-set source \"%s\"\n", source.c_str());
        return false;
    }
    const std::string base = folder_of(source);

    rhi::ShaderSetWriter writer;
    std::istringstream lines(list);
    std::string line;
    u32 line_number = 0;
    std::set<std::string> names; // "<kind>:<name>" of every program so far
    while (std::getline(lines, line)) {
        // Counted before empty lines are skipped, so messages give the line's real place in the
        // source, from 1.
        ++line_number;
        const std::vector<std::string> w = line_words(line);
        if (w.empty())
            continue;
        if (w[0] == "update_cache" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            writer.set_update_cache(w[1] == "on");
            continue;
        }
        // 0 means neither keyword. An "update_cache" line with a wrong argument also ends up here
        // and is refused with the same message.
        const u32 kind = w[0] == "vertex" ? rhi::programVertex : w[0] == "fragment" ? rhi::programFragment : 0u;
        if (kind == 0 || w.size() < 3) {
            std::fprintf(stderr,
                         "%s(%u): expected \"vertex|fragment <name> <file> [NAME=VALUE ...]\" or "
                         "\"update_cache on|off\"\n",
                         source.c_str(), line_number);
            return false;
        }
        // The kind is part of the key, so a vertex and a fragment program may share a name; two of
        // one kind may not.
        if (!names.insert(std::to_string(kind) + ":" + w[1]).second) {
            std::fprintf(stderr, "%s(%u): %s program \"%s\" is listed twice, refusing the set\n", source.c_str(),
                         line_number, w[0].c_str(), w[1].c_str());
            return false;
        }
        // Names and values alternate in one flat list: "FOG=2 LIT" becomes FOG, 2, LIT, 1, and
        // add_program gets a count of 4, not 2.
        std::vector<ShortName> defines;
        for (size_t i = 3; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            // Splits at the first '=', so "A=B=C" gives A the value "B=C". Without one, substr
            // takes the whole word as the name.
            const std::string name = w[i].substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string("1") : w[i].substr(eq + 1);
            // Checked before the ShortNames are made, so an overlong word is refused with its line
            // number.
            if (name.empty() || name.size() > ShortName::capacity() || value.size() > ShortName::capacity()) {
                std::fprintf(stderr, "%s(%u): bad define \"%s\" (names and values of 1 to %u characters)\n",
                             source.c_str(), line_number, w[i].c_str(), ShortName::capacity());
                return false;
            }
            defines.emplace_back(name.c_str());
            defines.emplace_back(value.c_str());
        }
        const std::string file = source_path(base, w[2]);
        std::string text;
        if (!read_file(file, &text)) {
            std::fprintf(stderr, "%s(%u): can't read \"%s\"\n", source.c_str(), line_number, file.c_str());
            return false;
        }
        // A fresh list for each program, printed only on failure, so the output concerns just the
        // program that failed.
        core::MessageList messages;
        if (!writer.add_program(kind, w[1].c_str(), text.c_str(), file.c_str(), defines.data(), u32(defines.size()),
                                messages)) {
            ssw_print_messages(messages);
            std::fprintf(stderr, "%s(%u): program \"%s\" not built\n", source.c_str(), line_number, w[1].c_str());
            return false;
        }
    }
    Array<u8> bytes;
    if (!writer.write(bytes)) {
        std::fprintf(stderr, "pkg: no memory for the shader set \"%s\"\n", source.c_str());
        return false;
    }
    // Replaces whatever the payload held; nothing is appended.
    payload->assign(bytes.data(), bytes.data() + bytes.count());
    return true;
}

} // namespace tarnel::pkg
