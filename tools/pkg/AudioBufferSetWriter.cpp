// Record writer of the class "AudioBufferSet".
//
// Source: a text list, one semantic a line: the semantic's name, then the names of its sounds
//   impact   hit-a hit-b hit-c
//   engine   engine-loop
// '#' starts a comment; a semantic without sounds is kept (picking it gives no sound).
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "tools/pkg/Writers.h"

#include <cstdio>
#include <sstream>

namespace tarnel::pkg {

bool build_audio_buffer_set(const std::string& source, std::vector<u8>* payload)
{
    std::string text;
    if (!read_file(source, &text))
        return false;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> words = line_words(line);
        if (!words.empty())
            lines.push_back(std::move(words));
    }
    std::vector<std::vector<const char*>> variants(lines.size());
    std::vector<audio::BufferSetEntry> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t w = 1; w < lines[i].size(); ++w)
            variants[i].push_back(lines[i][w].c_str());
        entries.push_back({lines[i][0].c_str(), variants[i].data(), u32(variants[i].size())});
    }
    io::MemOutputStream out;
    if (!audio::write_buffer_set_payload(entries.data(), u32(entries.size()), &out)) {
        std::fprintf(stderr, "pkg: \"%s\" holds more names than a set takes\n", source.c_str());
        return false;
    }
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
