// Replays files through a fuzz target as a plain program: `fuzz_replay <target> <file or folder>...`.
// Every file named on the command line, and every file below each folder named there, goes once
// through the target's entry point. An input that once found a fault stays a regression test this
// way. Exit 0 when every input ran (a fault ends the program as it would under the fuzzer), 1 when
// no input was found, 2 when the target is not known.
#include "fuzz/ReplayTargets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool replay(tarnel::fuzz::FuzzEntry entry, const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of its own, so that a read past the end is a read past the block.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    entry(data.empty() ? nullptr : data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using tarnel::fuzz::replay_target_count;
    using tarnel::fuzz::replay_targets;
    tarnel::fuzz::FuzzEntry entry = nullptr;
    for (size_t t = 0; argc > 1 && t < replay_target_count; ++t)
        if (std::strcmp(replay_targets[t].name, argv[1]) == 0)
            entry = replay_targets[t].entry;
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...; the targets:", argv[0]);
        for (size_t t = 0; t < replay_target_count; ++t)
            std::fprintf(stderr, " %s", replay_targets[t].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    unsigned count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                count += replay(entry, f) ? 1 : 0;
        } else if (std::filesystem::is_regular_file(path, ec)) {
            count += replay(entry, path) ? 1 : 0;
        }
    }
    std::printf("replayed %u inputs\n", count);
    return count > 0 ? 0 : 1;
}
