// What the tests of the built content share: the entity types and blocks of the prototype files, and the
// package builder's listing of a package with the (class, name) pairs of its records.
#pragma once

#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace tarnel::test {

// The whole of a file ("" when it does not open).
inline std::string content_file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
}

// One prototype of the prototype files: its entity type and the text of its `entity` block.
struct PrototypeBlock {
    std::string type, text;
};

// The prototypes of the prototype files (".tc") in the folder: each `entity` block with the
// `type:s = "..."` directly inside it (the parts' own types lie deeper), the files in name order.
inline std::vector<PrototypeBlock> prototype_blocks_in(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tc")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<PrototypeBlock> blocks;
    for (const std::filesystem::path& file : files) {
        const std::string text = content_file_text(file);
        int depth = 0;
        bool comment = false;
        size_t open = 0;
        PrototypeBlock block;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (comment) {
                comment = c != '\n';
                continue;
            }
            if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                comment = true;
            } else if (c == '{') {
                if (depth++ == 0)
                    open = i;
            } else if (c == '}') {
                if (--depth == 0 && !block.type.empty()) {
                    block.text = text.substr(open, i + 1 - open);
                    blocks.push_back(block);
                    block = PrototypeBlock();
                }
            } else if (depth == 1 && text.compare(i, 10, "type:s = \"") == 0) {
                const size_t end = text.find('"', i + 10);
                if (end != std::string::npos)
                    block.type = text.substr(i + 10, end - i - 10);
            }
        }
    }
    return blocks;
}

// The entity types of the prototype files in the folder, in the order of prototype_blocks_in.
inline std::vector<std::string> prototype_types_in(const std::filesystem::path& folder)
{
    std::vector<std::string> types;
    for (const PrototypeBlock& b : prototype_blocks_in(folder))
        types.push_back(b.type);
    return types;
}

// The package builder's listing ("pkg list") of the package; "" when it does not run.
inline std::string package_listing(const std::filesystem::path& pkg, const std::filesystem::path& package)
{
    const TempDir made("content-listing");
    if (made.path.empty())
        return "";
    const std::filesystem::path dir = made.path;
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + pkg.string() + "' list '" + package.string() +
                                "' > '" + (dir / "out.txt").string() + "' 2>&1";
    std::string text;
    if (std::system(command.c_str()) == 0)
        text = content_file_text(dir / "out.txt");
    std::filesystem::remove_all(dir);
    return text;
}

// The (class, name) pairs of the records in a listing ("  <class> <id> <name> ..." a record).
inline std::set<std::pair<std::string, std::string>> listed_records(const std::string& listing)
{
    std::set<std::pair<std::string, std::string>> records;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) != 0)
            continue;
        std::istringstream words(line);
        std::string cls, id, name;
        if (words >> cls >> id >> name)
            records.insert({cls, name});
    }
    return records;
}

} // namespace tarnel::test
