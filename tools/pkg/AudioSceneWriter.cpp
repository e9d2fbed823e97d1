// Record writer of the class "AudioScene".
//
// Source: a text list, one record a line: its kind and its name
//   ambient  amb/wind
//   music    music/calm
// '#' starts a comment. The bytes of a record behind its name are written as zeros.
#include "Core/io/io_MemStream.h"
#include "Engine/Audio/audio_Scene.h"
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_audio_scene(const std::string& source, std::vector<u8>* payload)
{
    SourceLines lines;
    if (!read_source_lines(source, &lines))
        return false;
    std::vector<std::string> names;
    std::vector<bool> is_music;
    for (u32 number = 1; number <= lines.size(); ++number) {
        const std::vector<std::string>& words = lines[number - 1];
        if (words.empty())
            continue;
        if (words.size() != 2 || (words[0] != "ambient" && words[0] != "music")) {
            std::fprintf(stderr, "pkg: \"%s\" line %u: want \"ambient <name>\" or \"music <name>\"\n", source.c_str(),
                         number);
            return false;
        }
        names.push_back(words[1]);
        is_music.push_back(words[0] == "music");
    }
    std::vector<const char*> ambient, music;
    for (size_t i = 0; i < names.size(); ++i)
        (is_music[i] ? music : ambient).push_back(names[i].c_str());
    io::MemOutputStream out;
    if (!audio::write_scene_payload(ambient.data(), u32(ambient.size()), music.data(), u32(music.size()), &out)) {
        std::fprintf(stderr, "pkg: \"%s\" holds more names than a scene takes\n", source.c_str());
        return false;
    }
    payload->assign(out.data(), out.data() + out.size());
    return true;
}

} // namespace tarnel::pkg
