// Writes the seed corpus of store_state_fuzz into the folder given as the only argument (made
// when missing): states made with the state writer (the local user alone, achievements, boards
// of both sorts with equal scores, names holding quotes, escapes and bytes above 127, the
// extreme scores and ids).
#include "Core/io/io_MemStream.h"
#include "Platform/store/store_State.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

bool write_seed(const std::filesystem::path& path, const store::State& s)
{
    io::MemOutputStream out;
    store::write_state(s, &out);
    store::State back;
    if (!store::read_state(out.data(), out.size(), path.c_str(), back)) {
        std::fprintf(stderr, "fuzz_store_state_seeds: the reader refuses the seed %s\n", path.c_str());
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_store_state_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    store::State alone;
    alone.local_user = 1;
    alone.users = {{1, "pilot"}};

    store::State full = alone;
    full.build_id = 486;
    full.achievements = {{"ACH_FIRST_FLIGHT", false}, {"ACH_SURVIVOR", true}};
    full.users.push_back({2, "Rook \"the\" \\ $(x) */ #"});
    full.users.push_back({0xFFFFFFFFFFFFFFFFull, "\xC3\xA9\xE2\x82\xAC\x01\n"});
    store::StateBoard survival;
    survival.name = "survival0";
    survival.entries = {{2, 0x7FFFFFFF}, {1, 500}, {0xFFFFFFFFFFFFFFFFull, 500}};
    store::StateBoard stat;
    stat.name = "stat0";
    stat.sort = store::SortMethod::ascending;
    stat.display = store::DisplayType::milliseconds;
    stat.entries = {{1, i32(0x80000000u)}, {2, 0}};
    full.boards = {survival, stat};

    store::State empty_board = alone;
    empty_board.boards.push_back(store::StateBoard{});
    empty_board.boards.back().name = std::string(27, 'b');

    bool ok = write_seed(dir / "alone.tc", alone);
    ok = write_seed(dir / "full.tc", full) && ok;
    ok = write_seed(dir / "empty-board.tc", empty_board) && ok;
    return ok ? 0 : 1;
}
