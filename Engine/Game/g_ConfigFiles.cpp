/*
 * Reads the files that match a pattern from the first file system that lists any, parses each into
 * a short-lived tree and hands that tree to the caller.
 */
#include "Engine/Game/g_ConfigFiles.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"

#include <algorithm>
#include <cstring>

namespace tarnel::game {

u32 ParseConfigFiles(const char* pattern, ConfigFileVisit visit)
{
    if (pattern == nullptr || visit == nullptr)
        return 0;
    for (u32 slot : {3u, 0u}) {
        io::FileSystem* fs = io::FileSystem::get(slot);
        io::NameList files;
        if (fs == nullptr || !fs->list_files(pattern, &files) || files.count() == 0)
            continue;
        std::sort(files.begin(), files.end(),
                  [](const Array<char>& a, const Array<char>& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
        const bool from_archive = slot == 3;
        u32 parsed = 0;
        for (const Array<char>& file : files) {
            // Tree and parser last for one file, so visit must copy whatever it wants to keep.
            da::Tree tree;
            da::DataParser parser;
            parser.set_flags(from_archive ? 1 : 0);
            if (!parser.parse_file(file.c_str(), tree))
                continue;
            visit(tree, file.c_str(), from_archive);
            ++parsed;
        }
        // Returns even with parsed at 0: matching archive files that all fail to parse still end
        // the search before the disk.
        return parsed;
    }
    return 0;
}

} // namespace tarnel::game
